/*
 * Checks how a selection in the routes browser spreads to the check point list, the document's
 * controllers, the remembered route identifier and the map preview, and which actions it enables.
 * Most tests open the browser alone with the document as delegate; the two merging tests go
 * through the sources pane, because merging switches that pane to another panel. The fixture
 * supplies the routes "AB" and "ABC". The diary is reached through a shared instance, which the
 * tests replace with a double and must reset afterwards.
 */
#include "SourcesPaneTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "Document/SidePanelDoubles.h"
#include "HVActionToolbarItem.h"
#include "MRRouteCheckPoint.h"
#include "MRTrackPoint.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "Diary/DiaryWindowController.h"

#include "Platform/Foundation/Error.h"

#include <gtest/gtest.h>

namespace RoutesBrowserControllerTestsFile {

using namespace sidepaneltest;
using namespace sourcespanetest;

class RoutesBrowserControllerTest : public ::testing::Test, public SourcesFixture
{
public:
    // Closes only the browser a test opened by itself. Browsers inside the sources pane leave this
    // pointer null and are closed by the fixture's destructor, which runs later.
    void TearDown() override
    {
        if (browser && !browser->isClosed())
            browser->close();
    }

    // The browser on its own, with the document as delegate, opened as the sources pane would.
    void openBrowser()
    {
        browser = MRPanelEditorController::paneControllerWithDelegate<RoutesBrowserController>(document.get());
        browser->open(nullptr);
    }
    void select(const QList<MRRoutePtr> &routes)
    {
        platform::ObjectList objects;
        for (const auto &route : routes)
            objects.append(route);
        browser->routesArrayController()->setSelectedObjects(objects);
    }
    // A route of n sections in a row lists n + 1 check points: A-B gives 2, A-B-C gives 3.
    int checkPointCount() const { return int(browser->routeCheckPointsController()->arrangedObjects().size()); }
    // Asks the browser as a toolbar would, with a throwaway item that carries only the action
    // name.
    bool enabled(const QString &action) const
    {
        HVActionToolbarItem item(QStringLiteral("item"));
        item.setAction(action);
        return browser->validateUserInterfaceItem(&item);
    }

    std::shared_ptr<RoutesBrowserController> browser;
};

} // namespace RoutesBrowserControllerTestsFile

using namespace RoutesBrowserControllerTestsFile;

TEST_F(RoutesBrowserControllerTest, ListsTheDocumentsRoutesAndPreviewsTheSelectedOne)
{
    openBrowser();
    EXPECT_EQ(browser->routesArrayController()->arrangedObjects().size(), 2);
    EXPECT_TRUE(map.isEditable());

    select({abc});
    EXPECT_EQ(browser->selectedRoute(), abc);
    EXPECT_EQ(checkPointCount(), 3); // A, B and C
    EXPECT_EQ(document->map().previewRoute(), abc);
    EXPECT_EQ(map.preview().previewRoute(), abc);
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), abc->identifier());
    EXPECT_EQ(document->routesController()->selectedObjects(), platform::ObjectList{abc});
    for (const char *action : {"playbackCourse:", "sendCourseToGoogleEarth:", "editSelection:", "openTrackInspector:",
                               "addActivityFromRoute:", "deleteSelection:"})
        EXPECT_TRUE(enabled(QString::fromUtf8(action))) << action;

    browser->close();
    EXPECT_FALSE(map.isEditable());
}

TEST_F(RoutesBrowserControllerTest, TwoSelectedRoutesShowNothingYetReachTheDocument)
{
    openBrowser();
    // Starts from a single selection, so that the empty values below show something was cleared
    // and not merely never set.
    select({abc});
    ASSERT_EQ(document->map().previewRoute(), abc);

    select({ab, abc});
    EXPECT_EQ(browser->selectedRoute(), nullptr);
    EXPECT_EQ(checkPointCount(), 0);
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    EXPECT_EQ(map.preview().previewRoute(), nullptr);
    EXPECT_EQ(document->routesController()->selectedObjects().size(), 2);
    for (const char *action : {"playbackCourse:", "sendCourseToGoogleEarth:", "editSelection:", "openTrackInspector:",
                               "addActivityFromRoute:"})
        EXPECT_FALSE(enabled(QString::fromUtf8(action))) << action;
    EXPECT_TRUE(enabled(QStringLiteral("deleteSelection:")));
    EXPECT_FALSE(enabled(QStringLiteral("mergeSelectedNetworkElement:")));
    // An action name the browser does not know is refused, not enabled by default.
    EXPECT_FALSE(enabled(QStringLiteral("somethingElse:")));

    // The single-route actions do nothing with two routes.
    const auto diaryWindow = std::make_shared<sidepaneldoubles::DiaryWindowDouble>();
    // The shared instance outlives the test, so it is reset straight after the call, before any
    // check.
    DiaryWindowController::setSharedInstance(diaryWindow);
    browser->addActivityFromRoute(nullptr);
    DiaryWindowController::setSharedInstance(nullptr);
    EXPECT_TRUE(diaryWindow->routes.isEmpty());

    // Unlike the single-route actions, deleting takes the whole selection; the fixture's two
    // routes are all the model has, so it ends up empty.
    browser->deleteSelection(nullptr);
    EXPECT_TRUE(model->routes().isEmpty());
}

TEST_F(RoutesBrowserControllerTest, ARouteWithoutCoordinatesIsRememberedButNotDrawn)
{
    // A section whose inner points lie outside the geographic range (points of a plane, not
    // of the globe): the route's middle point has no coordinates.
    const auto p = net.add(QStringLiteral("P"), 8.60, 47.40);
    const auto q = net.add(QStringLiteral("Q"), 8.61, 47.40);
    GeoPoint nowhere = p->geoPosition();
    // Degrees of longitude end at 180 and of latitude at 90, so 500 is out of range for both.
    nowhere.lon = 500;
    nowhere.lat = 500;
    // Three unplaced points stand between P and Q, so of the five points the middle one, the
    // third, is unplaced while both ends keep valid positions.
    const auto unplaced = MRSection::sectionWithTrackPoints(
        {p, MRTrackPoint::trackPointWithGeoPosition(nowhere), MRTrackPoint::trackPointWithGeoPosition(nowhere),
         MRTrackPoint::trackPointWithGeoPosition(nowhere), q});
    model->addWayPoint(p);
    model->addWayPoint(q);
    model->addSection(unplaced);
    const auto route = routetest::routeWith(p, {unplaced});
    model->addRoute(route);
    ASSERT_FALSE(route->hasCoordinates());
    openBrowser();

    select({route});
    EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), route->identifier());
    // The document's map and the map view keep separate previews: the first accepts the route, the
    // second stays empty because there is nothing to draw.
    EXPECT_EQ(document->map().previewRoute(), route);
    EXPECT_EQ(map.preview().previewRoute(), nullptr);
}

TEST_F(RoutesBrowserControllerTest, ChangingTheSelectedRoutesPathReloadsItsCheckPoints)
{
    openBrowser();
    select({ab});
    ASSERT_EQ(checkPointCount(), 2);

    // The path changes on the route itself, without a new selection. Three sections in place of
    // one raise the count from 2 to 4.
    ab->replaceSectionsPathWith({net.section(QStringLiteral("A"), QStringLiteral("B")),
                                 net.section(QStringLiteral("B"), QStringLiteral("C")),
                                 net.section(QStringLiteral("C"), QStringLiteral("D"))});
    EXPECT_EQ(browser->selectedRoute(), ab);
    EXPECT_EQ(checkPointCount(), 4);

    // A route that is not selected changes nothing in the list.
    abc->replaceSectionsPathWith({net.section(QStringLiteral("A"), QStringLiteral("B"))});
    // Had the list been reloaded from this route, now a single section, the count would be 2.
    EXPECT_EQ(checkPointCount(), 4);
}

TEST_F(RoutesBrowserControllerTest, OpeningSelectsTheRememberedRouteWhenItStillExists)
{
    // Either route, whichever the list shows first.
    for (const auto &route : {ab, abc}) {
        // Set before opening, since the opening is what looks the identifier up.
        document->model().setLastSelectedRouteIdentifier(route->identifier());
        openBrowser();
        EXPECT_EQ(browser->selectedRoute(), route) << route->name().toStdString();
        // Selecting a route also stores its identifier, so a passing selection of the other route
        // during opening could overwrite the remembered one.
        EXPECT_EQ(document->model().lastSelectedRouteIdentifier(), route->identifier());
        browser->close();
    }

    // The remembered route is gone: the list keeps the selection it has.
    document->model().setLastSelectedRouteIdentifier(QStringLiteral("no such route"));
    openBrowser();
    const platform::ObjectList arranged = browser->routesArrayController()->arrangedObjects();
    ASSERT_FALSE(arranged.isEmpty());
    // The unknown identifier neither empties the selection nor widens it: exactly the first
    // arranged route is selected.
    EXPECT_EQ(browser->routesArrayController()->selectedObjects(), platform::ObjectList{arranged.first()});
}

TEST_F(RoutesBrowserControllerTest, AnActivityFromTheRouteGoesToTheDiaryOrItsErrorToTheUser)
{
    const auto made = std::make_shared<ASActivity>();
    const auto existing = std::make_shared<ASActivity>();
    const platform::Error failure(QStringLiteral("diary"), 7, QVariantMap());
    // The first three fields are what the diary double answers with; the last three are what must
    // follow from them.
    struct Case
    {
        std::shared_ptr<ASActivity> newEntry;
        std::shared_ptr<ASActivity> existingEntry;
        platform::Error failure;
        std::shared_ptr<ASActivity> selected;
        bool broughtForward;
        QList<qint64> errors;
    };
    // In the first case the new entry wins over the existing one, in the second the existing one
    // is selected, and in the third the failure wins although an existing entry is there: nothing
    // is selected or brought forward, and code 7 is presented.
    for (const Case &c : {
             Case{made, existing, {}, made, true, {}},
             // No new entry: the diary has one at that date already.
             Case{nullptr, existing, {}, existing, true, {}},
             Case{nullptr, existing, failure, nullptr, false, {7}},
         }) {
        const auto diaryWindow = std::make_shared<sidepaneldoubles::DiaryWindowDouble>();
        diaryWindow->newEntry = c.newEntry;
        diaryWindow->existingEntry = c.existingEntry;
        diaryWindow->failure = c.failure;
        DiaryWindowController::setSharedInstance(diaryWindow);
        // The document lives through all the cases and collects its errors, while the diary double
        // is made afresh for each.
        document->errors.clear();
        openBrowser();
        select({ab});

        browser->addActivityFromRoute(nullptr);
        // The diary is asked exactly once, also in the case that fails.
        EXPECT_EQ(diaryWindow->routes, QList<MRRoutePtr>{ab});
        EXPECT_EQ(diaryWindow->selected, c.selected);
        EXPECT_EQ(diaryWindow->orderedFrontBy.size(), c.broughtForward ? 1 : 0);
        EXPECT_EQ(document->errors, c.errors);
        browser->close();
    }
    DiaryWindowController::setSharedInstance(nullptr);
}

TEST_F(RoutesBrowserControllerTest, MergingWithoutASectionOrWayPointTellsTheUser)
{
    const auto sources = openSources();
    ASSERT_NE(sources, nullptr);
    sources->showRoute(nullptr);
    RoutesBrowserController *shown = sources->routesBrowser();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->hasSelectedNetworkElement());

    shown->mergeSelectedNetworkElement(nullptr);
    // Exactly one error is presented, with code 0, and the pane stays on the routes panel.
    EXPECT_EQ(document->errors, QList<qint64>{0});
    EXPECT_EQ(sources->currentPanelIndex(), DocumentSourceController::RoutesPanelIndex);
}

TEST_F(RoutesBrowserControllerTest, MergingKeepsTheSelectedSectionAndWayPoint)
{
    const auto sources = openSources();
    ASSERT_NE(sources, nullptr);
    sources->showRoute(nullptr);
    ASSERT_NE(sources->routesBrowser(), nullptr);
    const auto section = net.section(QStringLiteral("B"), QStringLiteral("C"));
    const auto wayPoint = net.at(QStringLiteral("B"));
    // The merge panel double clears both selections when it opens, so finding them afterwards
    // shows that they were put back after the opening.
    model->setSelectedSection(section);
    model->setSelectedWayPoint(wayPoint);
    ASSERT_TRUE(sources->routesBrowser()->hasSelectedNetworkElement());
    const auto before = section->modificationDate();
    // The test clock moves only when advanced; without this step the new modification date could
    // equal the old one and the strict comparison below would fail.
    clock.advanceSeconds(5);

    // The merge panel replaces the browser, which is closed during its own action.
    sources->routesBrowser()->mergeSelectedNetworkElement(nullptr);
    EXPECT_EQ(sources->currentPanelIndex(), DocumentSourceController::TracksPanelIndex);
    EXPECT_EQ(sources->routesBrowser(), nullptr);
    // The factory holds the panel only weakly, so this shows both that the panel was made and that
    // something else keeps it alive.
    EXPECT_FALSE(factory->merge.expired());
    EXPECT_EQ(model->selectedSection(), section);
    EXPECT_EQ(model->selectedWayPoint(), wayPoint);
    EXPECT_GT(section->modificationDate(), before);
    EXPECT_TRUE(document->errors.isEmpty());
}
