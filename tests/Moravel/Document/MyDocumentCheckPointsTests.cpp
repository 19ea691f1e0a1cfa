/*
 * Checks how the document's map display arranges a route's check points, turns them into
 * selections and caches their image. The fixture replaces the base fixture's document with one
 * whose map draws a plain image and counts the renders. A source controller double decides which
 * route is shown, and none is until showRoute() is called. Rendering is delayed through the main
 * task queue, so the image tests move a test clock with advance() instead of waiting.
 */
#include "DocumentWindowFixture.h"
#include "Document/MRDocumentSelection.h"
#include "Document/MRDocumentMap.h"

#include "Document/PreferenceController.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRWayPoint.h"
#include "RouteNetworkFixture.h"
#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace MyDocumentCheckPointsTests {

using documentwindowtest::DocumentWindowTest;
using documentwindowtest::WindowDocument;
using sidepaneldoubles::SourceControllerDouble;

// The map display, drawing a plain image where the check-point map would be rendered and
// counting the renders.
class RenderCountingMap : public MRDocumentMap
{
public:
    // The count and the sizes belong to the document, so a test can read them there without access
    // to the map object.
    RenderCountingMap(MyDocument &document, int &renders, QList<QSizeF> &sizes)
        : MRDocumentMap(document)
        , _renders(renders)
        , _sizes(sizes)
    {
    }
    // Returns an image of exactly the requested size, which lets the test recognise it when it
    // comes back from the cache.
    QImage routeCheckPointMapRepresentation(QSizeF size) override
    {
        ++_renders;
        _sizes.append(size);
        QImage image(size.toSize(), QImage::Format_ARGB32);
        image.fill(Qt::green);
        return image;
    }

private:
    int &_renders;
    QList<QSizeF> &_sizes;
};

// The document, counting the map renders of its check-point image.
class ImageDocument : public WindowDocument
{
public:
    static std::shared_ptr<ImageDocument> make()
    {
        // init() is called on the finished object, so virtual calls made from it reach the
        // overrides of this class, which they would not do from a base constructor.
        auto document = std::make_shared<ImageDocument>();
        document->init();
        // The document and its panel host share this double, so a test changes what is shown by
        // writing to document->sources.
        document->sources = std::make_shared<SourceControllerDouble>();
        document->panelHost().setSourceController(document->sources);
        return document;
    }
    // The map display counts its renders.
    std::unique_ptr<MRDocumentMap> makeMap() override
    {
        return std::make_unique<RenderCountingMap>(*this, renders, sizes);
    }

    int renders = 0;
    QList<QSizeF> sizes;
};

// A route "Walk" over the way points A, B, C and D with turns at B and C; the section B-C is
// named "Ridge path", the others have no comment.
class MyDocumentCheckPointsTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        // The base fixture has already made a document. It is disposed before its place is taken,
        // and the window is then given to the new one.
        document->dispose();
        imageDocument = ImageDocument::make();
        // Both pointers refer to the same document; imageDocument keeps the derived type, through
        // which the render count is read.
        document = imageDocument;
        document->setDocumentWindow(window.get());
        for (const auto &controller : {document->wayPointsController(), document->sectionsController(),
                                       document->routesController()}) {
            // Without these two settings, adding the way points and sections could select
            // something by itself, and a cleared selection might not stay empty. The selection
            // tests need every selection to come from the check point.
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
        model = document->modelController();
        // Each leg changes only one of the two coordinates, so the path bends at right angles at B
        // and at C.
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.30);
        net.add(QStringLiteral("C"), 8.51, 47.31);
        net.add(QStringLiteral("D"), 8.52, 47.31);
        net.section(QStringLiteral("B"), QStringLiteral("C"))->setComment(QStringLiteral("Ridge path"));
        route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        route->setName(QStringLiteral("Walk"));
        // The sections are added as well as the route, since the selection tests look for them in
        // the document's sections controller.
        model->addSections(route->sections());
        model->addRoute(route);
    }

    void showRoute()
    {
        document->sources->shown = SourceControllerDouble::Shown::Routes;
        document->sources->routesBrowserDouble.route = route;
    }

    // Finds the check point by the identity of its way point and returns null if the route has
    // none there.
    std::shared_ptr<MRRouteCheckPoint> checkPointAt(const MRRoute::CheckPoints &points, const char *name) const
    {
        const auto found = std::find_if(points.begin(), points.end(),
                                        [&](const auto &point) { return point->wayPoint() == wp(name); });
        return found == points.end() ? nullptr : *found;
    }

    std::shared_ptr<MRWayPoint> wp(const char *name) const { return net.at(QString::fromUtf8(name)); }

    // The clock has to move before the queue is updated, so that the tasks which have become due
    // in between are run by this call.
    void advance(double seconds)
    {
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    std::shared_ptr<ImageDocument> imageDocument;
    std::shared_ptr<MRModelController> model;
    routetest::RouteNetwork net;
    MRRoutePtr route;
};

// ---- Arrangement ----

TEST_F(MyDocumentCheckPointsTest, ARouteWithoutSpeedIsTimedAtTheDefaultSpeed)
{
    // Makes sure the route starts with no speed of its own, without which the default would not be
    // used.
    ASSERT_EQ(route->primitiveSpeed(), 0);
    const double speed = PreferenceController::sharedInstance()->defaultSpeedValue();
    const auto points = document->map().localizedArrangedCheckPointsForRoute(route, false);
    ASSERT_EQ(points.size(), 4);
    EXPECT_DOUBLE_EQ(route->speed(), speed);
    const auto last = points.last();
    EXPECT_GT(last->distance(), 0);
    // The time follows from distance and speed: a distance of 3000 at speed 1.5 must give 2000,
    // and up to 1.0 either way is accepted.
    EXPECT_NEAR(last->time(), last->distance() / speed, 1.0);

    // A speed of its own stays.
    route->setSpeed(2.0);
    // Arranging again must not replace the route's own speed with the default.
    document->map().localizedArrangedCheckPointsForRoute(route, false);
    EXPECT_DOUBLE_EQ(route->speed(), 2.0);

    EXPECT_TRUE(document->map().localizedArrangedCheckPointsForRoute(nullptr, false).isEmpty());
}

TEST_F(MyDocumentCheckPointsTest, TheDirectionNamesTheTrackOnlyWhenTheFollowingSectionHasAComment)
{
    const auto points = document->map().localizedArrangedCheckPointsForRoute(route, false);
    const platform::Bundle &bundle = platform::Bundle::main();
    // Builds the expected text from the same localised strings, so the test does not depend on the
    // language in use.
    const auto expected = [&](const std::shared_ptr<MRRouteCheckPoint> &point, const char *key) {
        return MRStringWithFormat(bundle.localizedStringForKey(QString::fromUtf8(key)),
                                  {document->messages().longStringForDirection(point->directionSign())});
    };
    const auto b = checkPointAt(points, "B");
    const auto c = checkPointAt(points, "C");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // The section after B is B-C, which has the comment "Ridge path", so B gets the wording with a
    // track. The section after C has no comment, so C gets the plain direction.
    EXPECT_EQ(b->directionDescription(), expected(b, "routeDirectionDescriptionToTrack"));
    EXPECT_EQ(c->directionDescription(), expected(c, "routeDirectionDescriptionToDirection"));
    EXPECT_NE(b->directionDescription(), c->directionDescription());
    // The expected text comes from the same formatter, so equality alone would not reveal a
    // placeholder left unfilled.
    EXPECT_FALSE(b->directionDescription().contains(QStringLiteral("%@")));
}

TEST_F(MyDocumentCheckPointsTest, TheCheckPointOfAWayPointIsTheSelectedOneOrTheShownRoutes)
{
    // No route shown: none.
    EXPECT_EQ(document->map().routeCheckPointForWayPoint(wp("B")), nullptr);
    // B belongs to the network, but that is not enough: the answer depends on the route being
    // shown.
    EXPECT_EQ(document->map().followingRouteSectionForWayPoint(wp("B")), nullptr);

    showRoute();
    const auto b = document->map().routeCheckPointForWayPoint(wp("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->wayPoint(), wp("B"));
    EXPECT_EQ(document->map().followingRouteSectionForWayPoint(wp("B")), net.section(QStringLiteral("B"), QStringLiteral("C")));
    EXPECT_EQ(document->map().followingRouteSectionForWayPoint(wp("D")), nullptr) << "the last has no following section";
    // A way point off the route.
    EXPECT_EQ(document->map().routeCheckPointForWayPoint(net.add(QStringLiteral("X"), 8.6, 47.4)), nullptr);

    // The browser's selected check point is answered as it is.
    const auto selected = route->arrangedRouteCheckPointsWithCompact(false).at(1);
    document->sources->routesBrowserDouble.checkPoint = selected;
    // Compared by pointer, so another check point object for the same way point would not pass.
    EXPECT_EQ(document->map().routeCheckPointForWayPoint(selected->wayPoint()), selected);
}

// ---- Selection ----

TEST_F(MyDocumentCheckPointsTest, ACheckPointSelectsItsWayPointAndFollowingSection)
{
    const auto points = document->map().localizedArrangedCheckPointsForRoute(route, false);
    const auto b = checkPointAt(points, "B");
    const auto d = checkPointAt(points, "D");
    document->map().setSelectionsForCheckPoint(b);
    EXPECT_EQ(model->selectedWayPoint(), wp("B"));
    EXPECT_EQ(document->sectionsController()->selectedObjects(),
              platform::ObjectList{net.section(QStringLiteral("B"), QStringLiteral("C"))});
    EXPECT_EQ(document->map().lastSelectedRouteCheckPoint(), b);

    // The last one has no following section: the section selection is cleared.
    document->map().setSelectionsForCheckPoint(d);
    EXPECT_EQ(model->selectedWayPoint(), wp("D"));
    // B-C was selected in the step before, so an empty selection here shows that it was actively
    // cleared.
    EXPECT_TRUE(document->sectionsController()->selectedObjects().isEmpty());

    // While a route is adjusted, sections are not selected.
    document->selection().setInInteractiveAdjustRouteMode(true);
    // The section selection is already empty at this point, so it stays empty only if selecting B
    // adds no section, while the way point still changes from D to B.
    document->map().setSelectionsForCheckPoint(b);
    EXPECT_EQ(model->selectedWayPoint(), wp("B"));
    EXPECT_TRUE(document->sectionsController()->selectedObjects().isEmpty());
    document->selection().setInInteractiveAdjustRouteMode(false);

    // None: only the remembered check point goes.
    document->map().setSelectionsForCheckPoint(nullptr);
    EXPECT_EQ(document->map().lastSelectedRouteCheckPoint(), nullptr);
    EXPECT_EQ(model->selectedWayPoint(), wp("B"));
}

// ---- Image ----

TEST_F(MyDocumentCheckPointsTest, ReadsWithinTheWaitRenderOneImageKeptUntilInvalidated)
{
    // Nothing to draw without a shown route.
    EXPECT_TRUE(document->map().checkPointImage().isNull());
    // A full second is longer than the wait seen below, so a count of zero means that no render
    // was queued.
    advance(1.0);
    EXPECT_EQ(imageDocument->renders, 0);

    showRoute();
    // The first read only queues the render and answers with a null image.
    EXPECT_TRUE(document->map().checkPointImage().isNull());
    advance(0.3);
    // This read falls inside the wait, 0.3 seconds after the first. It must not add a render of
    // its own: at 0.9 seconds the count is 1, not 2.
    EXPECT_TRUE(document->map().checkPointImage().isNull());
    EXPECT_EQ(imageDocument->renders, 0);
    advance(0.6);
    EXPECT_EQ(imageDocument->renders, 1);
    ASSERT_EQ(imageDocument->sizes.size(), 1);
    EXPECT_EQ(imageDocument->sizes.first(), QSizeF(175, 140));

    // Cached: no more renders.
    EXPECT_EQ(document->map().checkPointImage().size(), QSize(175, 140));
    advance(1.0);
    EXPECT_EQ(imageDocument->renders, 1);

    // Invalidated: the next read queues one new render.
    document->map().updateCheckPointImage(nullptr);
    EXPECT_TRUE(document->map().checkPointImage().isNull());
    advance(0.6);
    EXPECT_EQ(imageDocument->renders, 2);
    EXPECT_FALSE(document->map().checkPointImage().isNull());
}

TEST_F(MyDocumentCheckPointsTest, AClosedDocumentHasNoImage)
{
    showRoute();
    // The result is ignored, as this read serves only to queue the render.
    document->map().checkPointImage();
    advance(0.6);
    // Confirms that an image was there, so that its absence afterwards can be put down to close().
    ASSERT_FALSE(document->map().checkPointImage().isNull());
    document->close();
    EXPECT_TRUE(document->map().checkPointImage().isNull());
}

} // namespace MyDocumentCheckPointsTests
