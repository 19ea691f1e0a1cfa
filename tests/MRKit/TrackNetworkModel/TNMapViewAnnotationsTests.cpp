// Landmark pins and route paths made from the track network, and pins of a real store's
// landmarks shown on a map.

#include "TNStoreFixture.h"
#include "TrackNetworkModelTestUtilities.h"

#include "OutputCapture.h"
#include "ShotSupport.h"
#include "TestSupport.h"

#include "GeoLocationTrack.h"
#include "HVKeyValueObserver.h"
#include "Image+UXKit.h"
#include "LandmarksModelController.h"
#include "MVLandmarkAnnotation+TNMapViewAnnotations.h"
#include "MVLandmarkAnnotation.h"
#include "MVLandmarkAnnotationView.h"
#include "MVMapModel.h"
#include "MVMapView.h"
#include "MVMapViewController.h"
#include "MVPath+TNMapViewAnnotations.h"
#include "MVPath.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TNValueTypesDisplay.h"

#include "Platform/Graphics/Color.h"

#include <QColor>
#include <QHash>
#include <QImage>

namespace TNMapViewAnnotationsTests {

// The image's pixels at a fixed size, to compare images made apart.
QImage pixels(const QIcon &icon)
{
    // QIcon has no comparison of its own, and two QImages in different formats are unequal, so
    // both sides are brought to one format before they are compared.
    return icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The image a pin should show, looked up from the type number through the shared display table.
// Tests compare against this instead of a stored picture.
QImage landmarkTypeImage(quint64 type)
{
    return pixels(UXKit::imageNamedInBundleWithClass<TNLandmark>(
        TNValueTypesDisplay::sharedInstance()->imageNameForLandmarkType(type, 0)));
}

class TNMapViewAnnotationsTest : public TNStoreFixture
{
protected:
    // Every landmark made here starts at 47.37, 8.54, the position the pin is checked against.
    std::shared_ptr<TNLandmark> landmark(const QString &title, quint64 type)
    {
        auto made = manager->addLandmarkAtCoordinate({47.37, 8.54});
        EXPECT_TRUE(made);
        made->setTitle(title);
        made->setType(type);
        return made;
    }
};

TEST_F(TNMapViewAnnotationsTest, pinFollowsItsLandmarkUntilTheLandmarkIsDeleted)
{
    const auto place = landmark(QStringLiteral("Signpost Waldegg"), 2);
    // The pin keeps the landmark as its represented object and carries an observer on it. That
    // observer brings all later changes over; the test never refreshes the pin.
    const auto pin = TNMapViewAnnotations::annotationForLandmark(place);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->representedObject(), place);
    ASSERT_TRUE(pin->landmarkObserver());
    EXPECT_EQ(pin->landmarkObserver()->observedObject(), place);
    EXPECT_EQ(pin->text(), QStringLiteral("Signpost Waldegg"));
    // The landmark holds its position in index steps of about 8.4e-8 degrees, so the value read
    // back is close to the one set but not equal to it.
    EXPECT_NEAR(pin->coordinate().latitude, 47.37, 1e-6);
    EXPECT_NEAR(pin->coordinate().longitude, 8.54, 1e-6);
    // Without a colour of its own the pin takes the alternate selected-control colour.
    EXPECT_EQ(pin->color(), platform::alternateSelectedControlColor());
    ASSERT_FALSE(pin->image().isNull());
    EXPECT_EQ(pixels(pin->image()), landmarkTypeImage(2));

    // Title, colour, type and position are changed on the landmark alone, and the pin is read
    // straight afterwards. The updates must therefore have arrived by the time each setter
    // returns.
    place->setTitle(QStringLiteral("Signpost Waldegg 1200 m"));
    place->setValueForKey(QColor(30, 140, 60), QStringLiteral("color"));
    place->setType(9);
    place->setCoordinate({47.38, 8.55});
    EXPECT_EQ(pin->text(), QStringLiteral("Signpost Waldegg 1200 m"));
    EXPECT_EQ(pin->color(), QColor(30, 140, 60));
    EXPECT_EQ(pixels(pin->image()), landmarkTypeImage(9));
    EXPECT_NEAR(pin->coordinate().latitude, 47.38, 1e-6);
    EXPECT_NEAR(pin->coordinate().longitude, 8.55, 1e-6);

    // A deleted landmark leaves its pin where it was.
    manager->deleteLandmark(place);
    ASSERT_TRUE(place->isDeleted());
    // The object can still be changed through this pointer after its deletion, which is how the
    // test shows that the pin has stopped listening.
    place->setTitle(QStringLiteral("Gone"));
    EXPECT_EQ(pin->text(), QStringLiteral("Signpost Waldegg 1200 m"));

    // Once the pin goes, nothing of it is left observing the landmark.
    const auto observer = pin->landmarkObserver();
    // The local variable keeps the observer alive after the pin has let go of it, so that its key
    // paths can be counted once it is disposed.
    pin->setLandmarkObserver(nullptr);
    observer->dispose();
    EXPECT_TRUE(observer->keyPaths().isEmpty());
}

TEST_F(TNMapViewAnnotationsTest, missingLandmarkGivesNoPinAndAnInvalidPlaceIsReportedButPinned)
{
    // Has to exist before the calls below, because the failed checks are written to standard error
    // while they run.
    OutputCapture capture;
    EXPECT_FALSE(TNMapViewAnnotations::annotationForLandmark(nullptr));
    // Inserted directly and given no coordinate, which leaves it at an invalid place.
    // addLandmarkAtCoordinate would have supplied one.
    auto nowhere = std::dynamic_pointer_cast<TNLandmark>(insert(QStringLiteral("TNLandmark")));
    ASSERT_TRUE(nowhere);
    nowhere->setTitle(QStringLiteral("Nowhere"));
    const auto pin = TNMapViewAnnotations::annotationForLandmark(nowhere);
    // The two failures end differently: without a landmark there is no pin, while an invalid
    // coordinate is reported and the pin is made all the same.
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->text(), QStringLiteral("Nowhere"));
    // Read once and kept, as both messages are looked for in the same output.
    const QByteArray output = capture.standardError();
    EXPECT_TRUE(output.contains("#ensure failed for landmark != nil")) << output.toStdString();
    EXPECT_TRUE(output.contains("#ensure failed for GeoLocationCoordinate2DIsValid(landmark.coordinate)"))
        << output.toStdString();
}

TEST_F(TNMapViewAnnotationsTest, routePathCarriesTheRouteItsColourAndHalfTheWidths)
{
    auto route = manager->addRoute();
    const QList<platform::Location> course{platform::Location({47.0, 8.0}, 400, 5, 5, std::nullopt),
                                           platform::Location({47.01, 8.0}, 410, 5, 5, std::nullopt),
                                           platform::Location({47.02, 8.01}, 420, 5, 5, std::nullopt)};
    // Course and colour are set before the path is made, so the test shows what is copied at
    // creation. It says nothing about later changes to the route.
    route->setCourseLocations(course);
    route->setValueForKey(QColor(220, 40, 40), QStringLiteral("color"));

    const auto path = TNMapViewAnnotations::annotationForRoute(route);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->representedObject(), route);
    EXPECT_EQ(path->color(), QColor(220, 40, 40));
    // ASSERT, because the loop below indexes the path's course by the size of the original one.
    ASSERT_EQ(path->course().size(), 3);
    for (qsizetype i = 0; i < course.size(); ++i)
        EXPECT_EQ(path->course().at(i).coordinate(), course.at(i).coordinate()) << i;
    // Paths start without widths of their own: half of none is none.
    EXPECT_EQ(path->width(), 0.0);
    EXPECT_EQ(path->border(), 0.0);

    // Opened only now, so that it holds the report about the missing route and nothing from the
    // calls above.
    OutputCapture capture;
    EXPECT_FALSE(TNMapViewAnnotations::annotationForRoute(nullptr));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for route != nil"));
}

// Keeps one pin on the map per landmark the controller reports, as a map screen does.
class PinsOnMap : public LandmarksModelControllerDelegate
{
public:
    explicit PinsOnMap(std::shared_ptr<MVMapModel> model)
        : model(std::move(model))
    {
    }
    void landmarksModelControllerDidChangeLandmark(LandmarksModelController *, const std::shared_ptr<TNLandmark> &landmark) override
    {
        // The controller may report a landmark again after a change. Its pin already follows it
        // through its observer, and a second annotation would show the same place twice.
        if (pins.contains(landmark.get()))
            return;
        auto pin = TNMapViewAnnotations::annotationForLandmark(landmark);
        pins.insert(landmark.get(), pin);
        model->addLandmarkAnnotation(pin);
    }
    void landmarksModelControllerDidRemoveLandmarks(LandmarksModelController *,
                                                    const QList<std::shared_ptr<TNLandmark>> &landmarks) override
    {
        // take() finds the pin and drops its entry in one step, so hash and map model stay in
        // agreement.
        for (const auto &landmark : landmarks)
            model->removeAnnotation(pins.take(landmark.get()));
    }

    std::shared_ptr<MVMapModel> model;
    // Keyed by the bare address, which does not keep the landmark alive. An entry must go when its
    // landmark is removed, or the key would outlive the object.
    QHash<const TNLandmark *, std::shared_ptr<MVLandmarkAnnotation>> pins;
};

TEST_F(TNMapViewAnnotationsTest, pinsOfAStoresLandmarksShowOnTheMapAndFollowATitleChange)
{
    // The landmarks of the test data, saved into the store file and read back from it.
    const platform::XMLDocument gpx = TrackNetworkModelTestUtilities::xmlDocumentWithName(QStringLiteral("Landmarks.gpx"));
    ASSERT_FALSE(gpx.isNull());
    const auto points = gpx.rootElement().elementsForName(QStringLiteral("wpt"));
    ASSERT_EQ(points.size(), 3);
    for (const platform::XMLElement &element : points) {
        // The coordinate comes from the attributes of the waypoint, while name and type are child
        // elements.
        auto landmark = manager->addLandmarkAtCoordinate(
            {element.attributeValue(QStringLiteral("lat")).toDouble(), element.attributeValue(QStringLiteral("lon")).toDouble()});
        ASSERT_TRUE(landmark);
        landmark->setTitle(element.elementsForName(QStringLiteral("name")).value(0).stringValue());
        landmark->setType(TNValueTypesDisplay::sharedInstance()->landmarkTypeForString(
            element.elementsForName(QStringLiteral("type")).value(0).stringValue()));
        // One landmark gets a colour of its own and two do not, so both the chosen and the default
        // colour are seen on the map.
        if (landmark->title() == QStringLiteral("Uetliberg"))
            landmark->setValueForKey(QColor(200, 40, 160), QStringLiteral("color"));
    }
    platform::Error saveError;
    ASSERT_TRUE(manager->save(&saveError)) << saveError.localizedDescription().toStdString();
    // Closing and reopening discards the objects just made; what reaches the map below has been
    // through the file.
    close();
    open();

    MVMapViewController mapController;
    // Creates the map view, so it has to run before the pointer is taken in the next line.
    mapController.ensureMapView();
    MVMapView *mapView = mapController.mapView();
    // The controller's own widget holds the map view in a layout: it is the window, shown off
    // screen at the size the map fills.
    mapController.resize(400, 400);
    mapController.show();
    // The coordinate checks below depend on the view's size, so this first confirms that the
    // layout has filled the window.
    ASSERT_EQ(mapView->size(), QSize(400, 400));
    // Midway between the outermost landmarks: (47.3769 + 47.3512) / 2 is 47.364 and (8.5417 +
    // 8.4917) / 2 is 8.5167, which leaves room for all three.
    mapView->setCenterCoordinate({47.364, 8.5167}, 13, false);
    auto pinsOnMap = std::make_shared<PinsOnMap>(mapController.mapModel());
    auto landmarks = std::make_shared<LandmarksModelController>();
    // The controller gets its store before its delegate, so it has landmarks to report when the
    // delegate is set. From there the path is controller, PinsOnMap, map model and finally, with
    // updateModelDisplay, the views.
    landmarks->configureWithModelManager(manager);
    landmarks->updateWithDelegate(pinsOnMap);
    mapController.updateModelDisplay();

    const auto shown = mapController.mapModel()->landmarks();
    ASSERT_EQ(shown.size(), 3);
    struct Expected
    {
        const char *title;
        double latitude;
        double longitude;
        const char *type;
        QColor color;
    };
    // The values are written out rather than taken from the parsed file, so an error in reading
    // the file, saving or loading shows up as a difference.
    const Expected expected[] = {
        {"Hauptbahnhof", 47.37690, 8.54170, "trailHead", platform::alternateSelectedControlColor()},
        {"Uetliberg", 47.35120, 8.49170, "viewpoint", QColor(200, 40, 160)},
        {"Brunnen am Waldrand", 47.36050, 8.51900, "waterSource", platform::alternateSelectedControlColor()},
    };
    for (const Expected &e : expected) {
        const QString title = QString::fromUtf8(e.title);
        std::shared_ptr<MVLandmarkAnnotation> pin;
        // Matched by title, because the order in which the map lists its pins is not relied on.
        for (const auto &candidate : shown)
            if (candidate->text() == title)
                pin = candidate;
        ASSERT_TRUE(pin) << e.title;
        EXPECT_NEAR(pin->coordinate().latitude, e.latitude, 1e-6) << e.title;
        EXPECT_NEAR(pin->coordinate().longitude, e.longitude, 1e-6) << e.title;
        EXPECT_EQ(pin->color(), e.color) << e.title;
        const quint64 type = TNValueTypesDisplay::sharedInstance()->landmarkTypeForString(QString::fromUtf8(e.type));
        EXPECT_EQ(pixels(pin->image()), landmarkTypeImage(type)) << e.title;
        // The pin's view on the map shows the same.
        auto *view = qobject_cast<MVLandmarkAnnotationView *>(mapView->viewForAnnotation(pin));
        // The view is a separate object from the pin, and the cast gives null both for a missing
        // view and for one of another class.
        ASSERT_NE(view, nullptr) << e.title;
        EXPECT_EQ(view->text(), title);
        EXPECT_EQ(view->color(), e.color);
        EXPECT_EQ(pixels(view->image()), landmarkTypeImage(type)) << e.title;
        EXPECT_FALSE(view->isHidden()) << e.title;
        // Projects the expected position, not the pin's own, and checks that it falls inside the
        // 400 by 400 view.
        const CGPoint at = mapView->convertCoordinateToViewPoint({e.latitude, e.longitude});
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(mapView->size())).contains(QPointF(at.x, at.y))) << e.title;
    }

    // Renaming a landmark in the store renames its pin and the pin's view.
    const auto renamed = std::dynamic_pointer_cast<TNLandmark>(
        manager->allLandmarks().value(0));
    // value(0) gives null for an empty list instead of failing, so that case is caught here.
    ASSERT_TRUE(renamed);
    // The look-up by address works only if the manager hands out the same object that the
    // controller reported.
    const auto pin = pinsOnMap->pins.value(renamed.get());
    ASSERT_TRUE(pin);
    renamed->setTitle(QStringLiteral("Zürich HB"));
    EXPECT_EQ(pin->text(), QStringLiteral("Zürich HB"));
    // Checked before the next updateModelDisplay, so the new title must reach the view by itself.
    auto *view = qobject_cast<MVLandmarkAnnotationView *>(mapView->viewForAnnotation(pin));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(), QStringLiteral("Zürich HB"));
    mapController.updateModelDisplay();
    moraveltest::saveShot(&mapController, QStringLiteral("TNMapViewAnnotations-landmarkPins"));

    // A landmark deleted from the store takes its pin off the map.
    manager->deleteLandmark(renamed);
    // Has the context process the deletion now, so that the controller can report it before the
    // pins are counted.
    context->processPendingChanges();
    // Three landmarks less the deleted one.
    EXPECT_EQ(mapController.mapModel()->landmarks().size(), 2);

    // The controller goes first: it is the source of reports that PinsOnMap passes to the map's
    // model, and the map is disposed of only after it.
    landmarks->dispose();
    mapController.dispose();
}

} // namespace TNMapViewAnnotationsTests
