/*
 * Drives a map view controller without showing a window and checks its effect on the map view:
 * delegate ties, the timing of display updates, which balloons and labels are hidden, tasks that
 * wait for region changes, and the choice and order of overlays. The tests build a ControlledMap,
 * fill its model or its view, then call updateModelDisplay themselves or let a manual clock and
 * the main loop bring it about. Distances are laid out eastwards along the equator, so a single
 * factor turns metres into degrees of longitude.
 */
#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "MKMapRegionPath.h"
#include "MVClusterAnnotation.h"
#include "MVLandmarkAnnotation.h"
#include "MVMapModel.h"
#include "MVMapView.h"
#include "MVMapViewController.h"
#include "MVPath.h"
#include "MVPathMarker.h"
#include "MVPathMarkerView.h"
#include "MVPathRenderer.h"
#include "MVTileOverlay.h"
#include "MVTileOverlayRenderer.h"

#include "ManualClockScope.h"
#include "OutputCapture.h"
#include "TestSupport.h"
#include "UnitSystemScope.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Location/Location.h"
#include "Platform/MapKit/MapGeometry.h"
#include "Platform/MapKit/TileOverlay.h"
#include "Platform/MapKit/TileOverlayRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// Length of one degree of longitude on the equator, about 40,075,016 / 360. It holds only at
// latitude 0, so tracks and places built with it must stay there; at latitude 60 a degree is half
// as long.
constexpr double ControllerMetresPerDegree = 111319.49;

// A straight track eastwards from longitude 8.0 with a location every 10 metres, both ends
// included: 1500 metres give 151 locations, 9500 give 951. A length that is no multiple of 10 ends
// at the last full step.
GeoLocationTrackPtr controllerTrackEast(double metres)
{
    QList<platform::Location> locations;
    for (double d = 0; d <= metres; d += 10)
        locations.append(platform::Location({0.0, 8.0 + d / ControllerMetresPerDegree}, 400, 5, 5, std::nullopt));
    return GeoLocationTrack::trackWithLocations(locations, QString());
}

// Counts the display passes.
class CountingController : public MVMapViewController
{
public:
    // The base still runs, so views are really hidden and shown. Direct calls from a test are
    // counted just like scheduled ones.
    void updateModelDisplay() override
    {
        ++updates;
        MVMapViewController::updateModelDisplay();
    }
    int updates = 0;
};

// A controller with its own 400 × 400 map view, never shown and so never loading tiles.
struct ControlledMap
{
    ControlledMap()
    {
        // The order matters: the view must exist before it is resized and have its size before it
        // is centred, because the visible rectangle follows from both level and size. At zoom 14 a
        // point is about 9.55 metres here, so 400 points span about 3.8 kilometres.
        controller.ensureMapView();
        view()->resize(400, 400);
        view()->setCenterCoordinate({0.0, 8.02}, 14, false);
    }
    // Runs also when a failed ASSERT leaves the test early, so the controller is disposed before
    // it is destroyed.
    ~ControlledMap() { controller.dispose(); }
    MVMapView *view() const { return controller.mapView(); }

    CountingController controller;
};

// Collects the views in the order in which the path enumerates its markers, so first() belongs to
// the path's first marker. Sub-elements of other kinds, and markers whose view is missing or of
// another class, are left out; callers therefore check the count first.
QList<MVPathMarkerView *> markerViewsOf(MVMapView *view, const MVPathPtr &path)
{
    QList<MVPathMarkerView *> views;
    path->enumerateSubElementsUsingBlock([&](const MVElementPtr &element, std::uint64_t, bool *) {
        if (auto marker = std::dynamic_pointer_cast<MVPathMarker>(element)) {
            if (auto *markerView = qobject_cast<MVPathMarkerView *>(view->viewForAnnotation(marker)))
                views.append(markerView);
        }
    });
    return views;
}

// A landmark's object that ranks itself against others ("compare:"), as place names do.
class RankedPlace : public platform::Object
{
public:
    explicit RankedPlace(int rank = 0)
        : rank(rank)
    {
    }
    int rank;
};

// Registered during static initialisation, before a test runs, so that the operation can be found
// by its name.
const auto rankedPlaceRegistration = platform::ClassRegistration<RankedPlace>(QStringLiteral("RankedLandmarkPlace"))
                                         .operation(QStringLiteral("compare:"), [](RankedPlace &self, const QVariant &other) {
                                             const auto place = std::dynamic_pointer_cast<RankedPlace>(
                                                 other.value<std::shared_ptr<platform::Object>>());
                                             // Gives -1, 0 or 1: rank 2 against rank 1 is 1 - 0 =
                                             // 1, so the lower rank comes first. An object of
                                             // another class counts as equal.
                                             return place ? (self.rank > place->rank) - (self.rank < place->rank) : 0;
                                         });

} // namespace

TEST(MVMapViewControllerTests, ViewAndModelBelongTogether)
{
    ControlledMap map;
    ASSERT_NE(map.view(), nullptr);
    EXPECT_EQ(map.controller.view(), map.view());
    EXPECT_EQ(map.view()->delegate(), &map.controller);
    const auto model = map.controller.mapModel();
    EXPECT_EQ(model->mapView(), map.view());
    // A second call must return the same model, or paths added through one call would be missing
    // from the next.
    EXPECT_EQ(map.controller.mapModel(), model);

    // The controller's gesture hooks decline, so the map view pans and zooms itself.
    EXPECT_FALSE(map.controller.mapViewClickGesture(map.view(), {10, 10}));
    EXPECT_FALSE(map.controller.mapViewContextMenuGesture(map.view(), {10, 10}));

    // Another map view takes the controller as its delegate; the old one lets it go.
    MVMapView other;
    map.controller.migrate_setMapView(&other);
    EXPECT_EQ(other.delegate(), &map.controller);
    EXPECT_EQ(map.controller.view(), &other);
    // The other view is declared after the map and so is destroyed before it. Detaching it here
    // keeps the controller from holding a view that is gone when it is disposed.
    map.controller.migrate_setMapView(nullptr);
}

TEST(MVMapViewControllerTests, AnnotationViewsWithinATenthOfASecondUpdateOnce)
{
    // Comes before the map, so the controller is created, used and disposed under the manual
    // clock. A slow machine then cannot bring the update forward.
    ManualClockScope clock;
    ControlledMap map;
    QList<std::shared_ptr<MVPathMarker>> markers;
    for (int i = 0; i < 10; ++i) {
        auto marker = std::make_shared<MVPathMarker>();
        marker->setCoordinate({0.0, 8.0 + i * 0.001});
        marker->setText(QString::number(i));
        map.view()->addAnnotation(marker);
        markers.append(marker);
        // Ten steps of 0.009 add up to 0.09 seconds, just under the tenth.
        clock.advanceSeconds(0.009);
    }
    // Each view was brought up to date as it came.
    auto *view = qobject_cast<MVPathMarkerView *>(map.view()->viewForAnnotation(markers.last()));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(), QStringLiteral("9"));
    // The main loop turns, but the clock stands at 0.09 seconds, so the pending update must not
    // run yet.
    runMainLoopFor(20);
    EXPECT_EQ(map.controller.updates, 0);
    // Now 0.11 seconds have passed since the first view but only about 0.03 since the last. The
    // wait is counted from the first, and later views do not extend it.
    clock.advanceSeconds(0.02);
    ASSERT_TRUE(runMainLoopUntil([&] { return map.controller.updates == 1; }));
    // A further second shows that the ten additions left no second update behind.
    clock.advanceSeconds(1);
    runMainLoopFor(20);
    EXPECT_EQ(map.controller.updates, 1);

    // A change of the model's paths updates at once.
    map.controller.mapModel()->addPathWithTrack(controllerTrackEast(1500), 1);
    // No loop turn lies in between: the update ran inside addPathWithTrack.
    EXPECT_EQ(map.controller.updates, 2);
}

TEST(MVMapViewControllerTests, PathMarkersAreThinnedOutByZoom)
{
    UnitSystemScope units(true);
    ControlledMap map;
    // The markers stand at the full kilometres, so 9.5 kilometres give the 9 views asserted below.
    const auto path = map.controller.mapModel()->addPathWithTrack(controllerTrackEast(9500), 3);
    struct Case
    {
        std::uint64_t zoomLevel;
        bool someHidden;
        bool allHidden;
    };
    // 1 km is about 26 points at zoom 12 and 420 at 16; a balloon is 28 wide.
    for (const Case &c : {Case{16, false, false}, Case{12, true, false}, Case{11, true, true}}) {
        SCOPED_TRACE(c.zoomLevel);
        // Longitude 8.04 is about 4.45 kilometres along the track, near its middle. At zoom 16 the
        // view spans only about 955 metres, so markers outside it must stay unhidden too.
        map.view()->setCenterCoordinate({0.0, 8.04}, c.zoomLevel, false);
        map.controller.updateModelDisplay();
        const auto views = markerViewsOf(map.view(), path);
        // Thinning out hides views and does not remove them, so the count is the same at each
        // level.
        ASSERT_EQ(views.size(), 9);
        int hidden = 0;
        for (MVPathMarkerView *view : views)
            hidden += view->isHidden() ? 1 : 0;
        // At zoom 12 neighbours 26 points apart overlap by about 2, so some give way, while every
        // second marker is 52 points off and can stay. At zoom 11 they are only about 13 apart,
        // and none is to be shown.
        EXPECT_EQ(hidden > 0, c.someHidden);
        EXPECT_EQ(hidden == views.size(), c.allHidden);
        if (c.allHidden)
            continue;
        // The first marker always stays, and no two shown markers overlap.
        EXPECT_FALSE(views.first()->isHidden());
        // All pairs are compared, not just neighbours: two shown markers could still overlap
        // across a hidden one between them.
        for (qsizetype i = 0; i < views.size(); ++i) {
            for (qsizetype j = i + 1; j < views.size(); ++j) {
                if (!views[i]->isHidden() && !views[j]->isHidden()) {
                    EXPECT_FALSE(views[i]->geometry().intersects(views[j]->geometry())) << i << " " << j;
                }
            }
        }
    }
}

TEST(MVMapViewControllerTests, ImpossibleRegionsLeaveTheMapAlone)
{
    ControlledMap map;
    const platform::MapRect before = map.view()->visibleMapRect();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In turn: a span without height, one without width, a latitude past 90, a longitude past 180
    // and a NaN. The NaN compares false with any limit, so a check of the form "greater than 90"
    // alone would let it through.
    const platform::CoordinateRegion ignored[] = {
        {{0, 8}, {0, 0.1}},
        {{0, 8}, {0.1, 0}},
        {{91, 8}, {0.1, 0.1}},
        {{0, 181}, {0.1, 0.1}},
        {{nan, 8}, {0.1, 0.1}},
    };
    for (const auto &region : ignored) {
        map.controller.setVisibleCoordinateRegion(region, false);
        // Compared exactly, since the region must be ignored as a whole and not clamped to
        // something near it.
        EXPECT_EQ(map.view()->visibleMapRect(), before);
    }
    // A valid region must still move the map, or a setter that did nothing would pass the loop
    // above. The tolerance is a tenth of the span.
    map.controller.setVisibleCoordinateRegion({{10, 20}, {0.1, 0.1}}, false);
    const platform::LocationCoordinate2D centre = map.view()->centerCoordinate();
    EXPECT_NEAR(centre.latitude, 10, 0.01);
    EXPECT_NEAR(centre.longitude, 20, 0.01);
}

TEST(MVMapViewControllerTests, TasksWaitForTheEndOfARegionChange)
{
    ControlledMap map;
    QStringList log;
    // No region change is under way, so the task runs inside this call.
    map.controller.performBeforeOrAfterRegionDidChange([&] { log << QStringLiteral("at once"); });
    EXPECT_EQ(log, QStringList{QStringLiteral("at once")});

    // Called by hand in place of a real pan. Until the matching did-change call the controller
    // counts as tracking and keeps such tasks back.
    map.controller.regionWillChangeAnimated(map.view(), false);
    EXPECT_TRUE(map.controller.isTracking());
    map.controller.performBeforeOrAfterRegionDidChange([&] {
        log << QStringLiteral("after the change");
        // The display update was scheduled first; a task queued now waits for the next change.
        EXPECT_TRUE(map.controller.needsUpdateModelDisplay());
        // Queued while the waiting tasks are being run, it must not join the same round; otherwise
        // a task that queues itself again would never let the round end.
        map.controller.performAfterRegionDidChange([&] { log << QStringLiteral("next change"); });
    });
    EXPECT_EQ(log.size(), 1);
    map.controller.regionDidChangeAnimated(map.view(), false);
    EXPECT_FALSE(map.controller.isTracking());
    EXPECT_EQ(log, (QStringList{QStringLiteral("at once"), QStringLiteral("after the change")}));
    // No will-change call comes first: the did-change call alone runs what is queued.
    map.controller.regionDidChangeAnimated(map.view(), false);
    EXPECT_EQ(log.last(), QStringLiteral("next change"));

    // Dropped tasks never run.
    map.controller.performAfterRegionDidChange([&] { log << QStringLiteral("dropped"); });
    map.controller.disposeRegionDidChangeTasks();
    map.controller.regionDidChangeAnimated(map.view(), false);
    EXPECT_EQ(log.size(), 3);
}

// Coordinates touch if they lie within about ten metres or fall close together on the screen. At
// zoom 20, 9.9 metres are about 66 points yet still touch by distance; 12 metres are too far for
// that and touch only at zoom 12, by their nearness on the screen.
TEST(MVMapViewControllerTests, CoordinatesTouchByDistanceOrOnScreen)
{
    ControlledMap map;
    const platform::LocationCoordinate2D a{0.0, 8.0};
    const platform::LocationCoordinate2D tenMetres{0.0, 8.0 + 9.9 / ControllerMetresPerDegree};
    const platform::LocationCoordinate2D twelveMetres{0.0, 8.0 + 12.0 / ControllerMetresPerDegree};
    struct Case
    {
        std::uint64_t zoomLevel; // 12 m is about 0.3 points at zoom 12, 80 at 20
        bool twelveTouches;
    };
    for (const Case &c : {Case{12, true}, Case{20, false}}) {
        SCOPED_TRACE(c.zoomLevel);
        map.view()->setCenterCoordinate(a, c.zoomLevel, false);
        EXPECT_TRUE(map.controller.isTouchingCoordinateAndCoordinate(a, tenMetres));
        EXPECT_EQ(map.controller.isTouchingCoordinateAndCoordinate(a, twelveMetres), c.twelveTouches);
    }
    // Opened only now, so the captured text comes from the call below. The coordinate 0, 0 lies
    // within the range of degrees but is treated as invalid, and the failed check is written to
    // standard error.
    OutputCapture capture;
    map.controller.isTouchingCoordinateAndCoordinate({0, 0}, a);
    EXPECT_TRUE(capture.standardError().contains("GeoLocationCoordinate2DIsValid(aCoordinate)"));
}

TEST(MVMapViewControllerTests, RenderersByOverlayKindAndTilesBelowPaths)
{
    ControlledMap map;
    // Only handed to the controller and not added to the view, so no tile of this address is
    // needed.
    auto platformTiles = std::make_shared<platform::TileOverlay>(QStringLiteral("http://localhost/{z}/{x}/{y}.png"));
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::TileOverlayRenderer>(map.controller.rendererForOverlay(platformTiles)));
    EXPECT_FALSE(std::dynamic_pointer_cast<MVTileOverlayRenderer>(map.controller.rendererForOverlay(platformTiles)));

    const auto path = map.controller.mapModel()->addPathWithTrack(controllerTrackEast(1500), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<MVPathRenderer>(map.view()->rendererForOverlay(path)));

    // The kit's tile overlay, added after the path in the same level, is moved below it.
    auto tiles = MVTileOverlay::overlayWithMapView(map.view());
    map.view()->addOverlay(tiles, platform::OverlayLevel::AboveRoads);
    EXPECT_TRUE(std::dynamic_pointer_cast<MVTileOverlayRenderer>(map.view()->rendererForOverlay(tiles)));
    // The list runs from bottom to top. Left where they were added, the tiles would come last and
    // cover the path.
    EXPECT_EQ(map.view()->overlaysInLevel(platform::OverlayLevel::AboveRoads),
              (QList<platform::OverlayPtr>{platform::OverlayPtr(tiles), platform::OverlayPtr(path)}));

    // An overlay of a kind the controller does not know is reported and drawn by nobody.
    OutputCapture capture;
    EXPECT_EQ(map.controller.rendererForOverlay(std::make_shared<platform::Overlay>()), nullptr);
    EXPECT_TRUE(capture.standardError().contains("unknown renderer for overlay"));
}

TEST(MVMapViewControllerTests, LandmarkLabelsGiveWayToClustersAndToPlacesRankedFirst)
{
    ControlledMap map;
    const auto model = map.controller.mapModel();
    const platform::LocationCoordinate2D centre{0.0, 8.02};
    // A landmark holds its object weakly: the places live here.
    QList<std::shared_ptr<RankedPlace>> places;
    // Puts a landmark the given metres east of the centre, or west if negative, with an object of
    // the given rank. At zoom 14, 15 metres are about 1.6 points, so two labels collide; 1500
    // metres are about 157, still inside the 200 points on either side of the centre.
    const auto landmarkAt = [&](double eastMetres, int rank) {
        auto landmark = std::make_shared<MVLandmarkAnnotation>();
        landmark->setCoordinate({centre.latitude, centre.longitude + eastMetres / ControllerMetresPerDegree});
        landmark->setText(QStringLiteral("Place %1").arg(rank));
        places.append(std::make_shared<RankedPlace>(rank));
        landmark->setRepresentedObject(places.last());
        model->addLandmarkAnnotation(landmark);
        return landmark;
    };
    // Added in the opposite order of their ranks: the ranking decides, not the order.
    const auto second = landmarkAt(15, 2);
    const auto first = landmarkAt(0, 1);
    const auto alone = landmarkAt(1500, 3);
    // Rank 0 comes before all the others, so when this label is hidden it is the cluster that
    // outweighs it and not the ranking.
    const auto underCluster = landmarkAt(-1500, 0);
    auto cluster = std::make_shared<MVClusterAnnotation>();
    // The same spot as the landmark above. The cluster's square of 100 map points is centred on
    // it; at zoom 14 one point covers 64 map points, so the square is less than 2 points wide.
    const platform::MapPoint clusterPoint =
        platform::mapPointForCoordinate({centre.latitude, centre.longitude - 1500 / ControllerMetresPerDegree});
    cluster->setRegionPath(MKMapRegionPath::initWithMapRect({{clusterPoint.x - 50, clusterPoint.y - 50}, {100, 100}}));
    cluster->setRepresentedObjects({std::make_shared<platform::Object>(), std::make_shared<platform::Object>()});
    model->addClusterAnnotation(cluster);

    map.controller.updateModelDisplay();
    const auto viewOf = [&](const platform::AnnotationPtr &annotation) { return map.view()->viewForAnnotation(annotation); };
    ASSERT_TRUE(viewOf(first) && viewOf(second) && viewOf(alone) && viewOf(underCluster) && viewOf(cluster));
    // The premise of the checks below: without an overlap neither label would have to give way.
    ASSERT_TRUE(viewOf(first)->geometry().intersects(viewOf(second)->geometry()));
    EXPECT_FALSE(viewOf(first)->isHidden());
    EXPECT_TRUE(viewOf(second)->isHidden());
    EXPECT_FALSE(viewOf(alone)->isHidden());
    EXPECT_FALSE(viewOf(cluster)->isHidden());
    EXPECT_TRUE(viewOf(underCluster)->isHidden());

    // Zoomed in far enough, the two ranked places stand apart and both show again.
    map.view()->setCenterCoordinate(centre, 20, false);
    // A label hidden by the earlier pass must come back, so each pass has to decide afresh and not
    // only hide more.
    map.controller.updateModelDisplay();
    ASSERT_FALSE(viewOf(first)->geometry().intersects(viewOf(second)->geometry()));
    EXPECT_FALSE(viewOf(first)->isHidden());
    EXPECT_FALSE(viewOf(second)->isHidden());
}
