/*
 * Drives a map background view through frames, zoom levels, centring, layer loading, scrolling and
 * drawing, and checks the numbers and pixels that result. Most tests build a view over a pipeline
 * of flat-coloured tiles that answers at once, then compare the view's grid, the requests the
 * pipeline logged or a rendered image with worked values; the last two use a pipeline that
 * delivers its tiles on demand. The tile pipeline, the user location, the user defaults and the
 * URL handlers are shared by the whole process, so a test that replaces one puts it back before it
 * ends. Where time matters, a manual clock is set up before the view and moved by hand, with short
 * runs of the main loop to let due work happen.
 */
#include "GeoBackgroundView.h"

#include "ColourTilesServer.h"
#include "GeoViewTestPlaces.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "HVUserLocation.h"
#include "LocalTilesServer.h"
#include "LocalizedDistanceFormatter.h"
#include "ManualClockScope.h"
#include "TestSupport.h"
#include "UnitSystemScope.h"
#include "UrlOpeningRecorder.h"

#include "Platform/Foundation/Exception.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The view with its fields at hand, and a record of what the subclasses' hooks are told.
class TestBackgroundView : public GeoBackgroundView
{
public:
    using GeoBackgroundView::GeoBackgroundView;
    using GeoBackgroundView::_zoomLevel;

    // Counts the forced updates and then lets the base class do the real work, so layers and
    // requests behave as in a plain view. Unforced updates pass through uncounted; tests that need
    // those look at the pipeline's request list instead.
    void updateBackgroundMap(bool force) override
    {
        if (force)
            ++forcedUpdates;
        GeoBackgroundView::updateBackgroundMap(force);
    }
    // Records the grid as it stands at each call, which gives a scroll animation one entry per
    // step. The base implementation is not called.
    void updateVisibleElements() override { stepGrids.append(displayGeoRect()); }

    // Tests set this back to 0 after their setup, since building and settling a view may force
    // updates of its own.
    int forcedUpdates = 0;
    QList<GeoRect> stepGrids;
};

using geoviewtest::frankfurt;

// A 300 by 200 view centred on Frankfurt at level 9 with its grid built.
struct ViewFixture
{
    // The order matters: the centre is placed in a view that already has its size, and the grid is
    // then built from both. Without the last call the grid would still be the zero rect that a new
    // view starts with.
    explicit ViewFixture(QSize size = QSize(300, 200))
    {
        view.setFrame(QRectF(QPointF(0, 0), size));
        view.setCenterGeoPoint(frankfurt());
        view.updateDisplayGeoRect();
    }
    // Declared before the view so that the pipeline is installed before the view is constructed
    // and is taken away only after the view is destroyed.
    ColourTilesServerScope tiles;
    TestBackgroundView view;
};

} // namespace

// ---- Frame and transforms ----

TEST(GeoBackgroundViewFrame, ExtendedBoundsAreFiveTimesTheViewCentredOnIt)
{
    TestBackgroundView view;
    view.setFrame(QRectF(0, 0, 300, 200));
    // Five times 300 by 200 is 1500 by 1000, and centring that on the view puts the origin at
    // -(1500 - 300) / 2 = -600 and -(1000 - 200) / 2 = -400. A view without height has no extended
    // area at all, rather than a flat one.
    EXPECT_EQ(view.extendedBounds(), CGRectMake(-600, -400, 1500, 1000));
    view.setFrame(QRectF(0, 0, 300, 0));
    EXPECT_EQ(view.extendedBounds(), CGRectZero);
}

TEST(GeoBackgroundViewFrame, NewViewHasNoGridUntilItIsBuilt)
{
    TestBackgroundView view;
    EXPECT_EQ(view.zoomLevel(), 9);
    EXPECT_EQ(view.boundsGeoRect(), HVZeroGeoRect);
    EXPECT_TRUE(HVIsZeroGeoPoint(view.displayGeoRect().botLeft));
}

TEST(GeoBackgroundViewFrame, GridPutsTheCentreOnTheViewCentreAtTheTileScale)
{
    ViewFixture f;
    // The view is 300 by 200, so its middle is (150, 100). The tile used next comes from tile zoom
    // 9, which is also map level 9 because the tile zoom is 18 minus the level.
    const CGPoint centre = f.view.screenPointForGeoPoint(frankfurt());
    EXPECT_NEAR(centre.x, 150, 1e-9);
    EXPECT_NEAR(centre.y, 100, 1e-9);
    // One tile of tile zoom 9 spans 256 points.
    const GeoRect tile = GeoGrid::geoRectForLocation(frankfurt(), 9);
    const CGRect rect = f.view.screenRectForGeoRect(tile);
    EXPECT_NEAR(rect.size.width, 256, 1e-6);
    EXPECT_NEAR(rect.size.height, 256, 1e-6);
    // View → geo → view is the identity.
    const GeoPoint corner = f.view.geoPointForScreenPoint({10, 190});
    const CGPoint back = f.view.screenPointForGeoPoint(corner);
    EXPECT_NEAR(back.x, 10, 1e-6);
    EXPECT_NEAR(back.y, 190, 1e-6);
    // y-up: north is at the top.
    EXPECT_GT(f.view.geoPointForScreenPoint({150, 190}).lat, frankfurt().lat);
    const GeoRect bounds = f.view.boundsGeoRect();
    EXPECT_TRUE(HVIsGeoPointContainedInGeoRect(frankfurt(), bounds));
}

// ---- Zoom levels ----

TEST(GeoBackgroundViewZoom, LowResLevelIsThreeWiderAndAtMostEleven)
{
    TestBackgroundView view;
    const struct
    {
        long level;
        long lowres;
    } cases[] = {{0, 3}, {5, 8}, {8, 11}, {9, 11}, {10, 11}, {11, 11}, {-3, 0}, {-5, 0}};
    // The result is the level plus 3, held between 0 and 11: 5 gives 8, 9 would give 12 and
    // becomes 11, -5 would give -2 and becomes 0. The field is written directly because the setter
    // would clamp the negative levels before they could be tried.
    for (const auto &c : cases) {
        view._zoomLevel = c.level;
        EXPECT_EQ(view.zoomLevelForLowRes(), c.lowres) << "level " << c.level;
    }
}

TEST(GeoBackgroundViewZoom, LevelsAreClampedAndAnUnchangedLevelDoesNothing)
{
    ViewFixture f;
    f.view.setZoomLevel(-5);
    EXPECT_EQ(f.view.zoomLevel(), 0);
    f.view.setZoomLevel(15);
    EXPECT_EQ(f.view.zoomLevel(), 11);
    // Counted after the view has reached 11, so that setting 11 again is a true repeat. An
    // unchanged level must not make the pipeline reload its data.
    const int reloads = f.tiles.server->reloadDataCount;
    f.view.setZoomLevel(11);
    EXPECT_EQ(f.tiles.server->reloadDataCount, reloads);
}

TEST(GeoBackgroundViewZoom, ZoomKeepsTheLastPointOfInterestInTheMiddle)
{
    ViewFixture f;
    // A point 100 to the right of the middle and 50 above it. Setting the level takes this last
    // point, not the old centre, as the new centre, so it must afterwards be found at (150, 100).
    const GeoPoint interest = f.view.geoPointForScreenPoint({250, 150});
    f.view.setLastGeoPoint(interest);
    f.view.setZoomLevel(8);
    EXPECT_NEAR(f.view.centerGeoPoint().lon, interest.lon, 1e-12);
    EXPECT_NEAR(f.view.centerGeoPoint().lat, interest.lat, 1e-12);
    // The grid is built again around it.
    const CGPoint centre = f.view.screenPointForGeoPoint(interest);
    EXPECT_NEAR(centre.x, 150, 1e-9);
    EXPECT_NEAR(centre.y, 100, 1e-9);
}

TEST(GeoBackgroundViewZoom, ZoomLevelForGeoRectIsTheClosestThatFits)
{
    ViewFixture f(QSize(400, 400));
    // A few metres fit at level 0.
    GeoRect small = HVZeroGeoRect;
    // The rect is 0.0002 degrees on each side, some 22 metres from south to north and less from
    // west to east, so it fits even at the closest level and the answer stops at 0.
    small.botLeft = HVMakeGeoPoint(0, 0, 8.6820, 50.1108);
    small.topRight = HVMakeGeoPoint(0, 0, 8.6822, 50.1110);
    EXPECT_EQ(f.view.zoomLevelForGeoRect(small), 0);
    // A rect 800 tile widths of level 3 across needs a wider level.
    GeoRect europe = HVZeroGeoRect;
    europe.botLeft = HVMakeGeoPoint(0, 0, -10, 35);
    europe.topRight = HVMakeGeoPoint(0, 0, 30, 60);
    // A tile of level 11 has tile zoom 7 and is 360 / 128 = 2.8125 degrees wide. The 40 degrees
    // therefore take about 14.2 tiles or 3640 points, far more than the 400 of the view, so no
    // level closer than 11 can be right.
    const long level = f.view.zoomLevelForGeoRect(europe);
    EXPECT_GE(level, 11);
    // Levels are measured at the rect's centre: the rect fits the view there, and not one level
    // closer.
    GeoRect town = HVZeroGeoRect;
    town.botLeft = HVMakeGeoPoint(0, 0, 8.60, 50.08);
    town.topRight = HVMakeGeoPoint(0, 0, 8.75, 50.15);
    const long fit = f.view.zoomLevelForGeoRect(town);
    // The loop below also tries the level before the found one, so the found level must be above 0
    // for that to exist.
    ASSERT_GT(fit, 0);
    ASSERT_LT(fit, 12);
    const GeoPoint centre = HVGeoRectGetCenter(town);
    for (long level : {fit - 1, fit}) {
        const GeoRect calibration = f.tiles.server->calibrationGeoRectForScreenRect(CGRectMake(0, 0, 400, 400), centre,
                                                                                    level);
        // By width, the 0.15 degrees take about 218 points at level 7 and 437 at level 6, against
        // 400 available, so level 7 fits and level 6 does not. The comparison demands exactly that
        // pattern: fitting at the found level and not fitting one level closer.
        const CGRect rect = GeoUtils::transformedScreenRectForGeoRect(town, calibration);
        EXPECT_EQ(rect.size.width < 400 && rect.size.height < 400, level == fit) << "level " << level;
    }
}

// ---- Centre and last point ----

TEST(GeoBackgroundViewCentre, ACentreWithinTheToleranceChangesNothing)
{
    ViewFixture f;
    GeoPoint centre = f.view.centerGeoPoint();
    const GeoRect grid = f.view.displayGeoRect();
    GeoPoint near = centre;
    // The new point is 0.000005 degrees off on both axes, which still counts as the same place.
    // The x and y are changed far more, to show that they do not turn it into a move; centre and
    // grid must both stay as they were.
    near.lon += 0.000005;
    near.lat -= 0.000005;
    near.x = 77;
    near.y = 66;
    f.view.setCenterGeoPoint(near);
    EXPECT_EQ(f.view.centerGeoPoint(), centre);
    EXPECT_EQ(f.view.displayGeoRect(), grid);
}

TEST(GeoBackgroundViewCentre, AnInvalidCentreIsOnlyLogged)
{
    ViewFixture f;
    const GeoPoint centre = f.view.centerGeoPoint();
    // The second point has a proper longitude but latitude 0, and that alone makes it unusable as
    // a centre. Tests that need a grid on the equator therefore set the display rect directly.
    for (const GeoPoint &invalid : {HVZeroGeoPoint, HVMakeGeoPoint(0, 0, 8.5, 0)}) {
        f.view.setCenterGeoPoint(invalid);
        EXPECT_EQ(f.view.centerGeoPoint(), centre);
    }
}

TEST(GeoBackgroundViewCentre, LastPointOutsideTheNewAreaBecomesTheCentre)
{
    ViewFixture f;
    const GeoPoint inside = f.view.geoPointForScreenPoint({160, 110});
    f.view.setLastGeoPoint(inside);
    GeoPoint moved = frankfurt();
    moved.lon += 0.001;
    // At level 9 a degree of longitude is 256 / 0.703125, about 364 points. This move of 0.001
    // degrees shifts the picture by less than half a point, so the last point, 10 points off the
    // middle, stays in view and is kept.
    f.view.setCenterGeoPoint(moved);
    EXPECT_EQ(f.view.lastGeoPoint().lon, inside.lon);

    GeoPoint far = frankfurt();
    far.lon += 1.0;
    // A whole degree moves the map by about 364 points, which carries the old last point from x
    // 160 to about -204, outside the view. It would be a useless anchor for the next zoom, so the
    // new centre takes its place.
    f.view.setCenterGeoPoint(far);
    EXPECT_EQ(f.view.lastGeoPoint().lon, far.lon);
    EXPECT_EQ(f.view.lastGeoPoint().lat, far.lat);
}

TEST(GeoBackgroundViewCentre, LastPointMustLieInTheWorld)
{
    TestBackgroundView view;
    const struct
    {
        double lat;
        bool stored;
    } cases[] = {{85, true}, {86, false}, {89, false}, {-85, true}, {0, false}};
    for (const auto &c : cases) {
        // Each round first stores a point known to be accepted, so that the longitude afterwards
        // tells whether the second point replaced it: 13.5 if stored, 12.5 if refused. The limit
        // lies between 85 and 86 degrees, as the Web Mercator square ends near 85.05, and latitude
        // 0 is refused as no place.
        view.setLastGeoPoint(HVMakeGeoPoint(0, 0, 12.5, 47.0));
        view.setLastGeoPoint(HVMakeGeoPoint(0, 0, 13.5, c.lat));
        EXPECT_EQ(view.lastGeoPoint().lon == 13.5, c.stored) << "latitude " << c.lat;
    }
}

// The user's location as these tests play it: each request waits until the test answers it with
// the location it chose, reported and then completed.
class AnsweringUserLocation : public HVUserLocation
{
public:
    // Keeps the blocks without calling either, so a request stays open until the test answers it.
    // This lets tests act in between, for example ask again, press the mouse or dispose the view.
    void bestUserLocationWithAccuracy(double accuracy, double timeout, UpdateBlock updateBlock,
                                      CompletionBlock completionBlock) override
    {
        asked.append({accuracy, timeout});
        pending.append({std::move(updateBlock), std::move(completionBlock)});
    }
    void answer(const std::optional<CLLocation> &location)
    {
        // The list is emptied before any block runs. A block that asks for the location again then
        // adds to the new list, where it waits for the next answer instead of disturbing this
        // loop.
        const auto requests = std::exchange(pending, {});
        for (const auto &[update, completion] : requests) {
            bool stop = false;
            // Without a location the update is left out and the request just completes, which is
            // how a search that found nothing ends. The stop flag is handed over because the block
            // expects one, but its value is not looked at.
            if (location)
                update(*location, &stop);
            completion(location);
        }
    }

    // Accuracy and timeout of each request in the order made; unlike the pending blocks, this list
    // is not emptied by an answer.
    QList<QPair<double, double>> asked;
    QList<QPair<UpdateBlock, CompletionBlock>> pending;
};

// Puts the answering service in the shared one's place for a test.
struct AnsweringUserLocationScope
{
    // The member below is initialised before this body runs, so the service already exists when it
    // is installed. The destructor installs null, so nothing of this test's service stays behind
    // as the shared one.
    AnsweringUserLocationScope() { HVUserLocation::setSharedUserLocation(userLocation); }
    ~AnsweringUserLocationScope() { HVUserLocation::setSharedUserLocation(nullptr); }
    std::shared_ptr<AnsweringUserLocation> userLocation = std::make_shared<AnsweringUserLocation>();
};

TEST(GeoBackgroundViewCentre, UserLocationAccuracyChoosesTheLevel)
{
    ColourTilesServerScope tiles;
    AnsweringUserLocationScope service;
    const struct
    {
        double accuracy;
        long level;
    } cases[] = {{150, 4}, {450, 9}, {5000, 11}};
    for (const auto &c : cases) {
        TestBackgroundView view;
        view.setFrame(QRectF(0, 0, 300, 200));
        // Level 7 is none of the expected results, so every case has to change the level to pass.
        view._zoomLevel = 7;
        view.setCenterOnUserLocation();
        // A second request while the first runs is not made.
        view.setCenterOnUserLocation();
        // Still one after two calls. This also relies on the previous case having answered
        // everything it started, since the service is shared by all cases.
        ASSERT_EQ(service.userLocation->pending.size(), 1);
        EXPECT_EQ(service.userLocation->asked.last(), qMakePair(600.0, 20.0));
        // The location takes latitude before longitude, the other way round from HVMakeGeoPoint,
        // hence the swapped look of the checks below. The accuracy in metres picks the level: 150
        // goes close to 4, 450 leads to 9 and 5000 to 11.
        service.userLocation->answer(platform::Location({48.2082, 16.3738}, 0, c.accuracy, -1, std::nullopt));
        EXPECT_EQ(view.zoomLevel(), c.level) << "accuracy " << c.accuracy;
        EXPECT_NEAR(view.centerGeoPoint().lon, 16.3738, 1e-9);
        EXPECT_NEAR(view.centerGeoPoint().lat, 48.2082, 1e-9);
        // After the completion a new request can start.
        view.setCenterOnUserLocation();
        EXPECT_EQ(service.userLocation->pending.size(), 1);
        // Finishes the second request with no location, so that the view goes away with nothing
        // open and the next case starts from an empty list.
        service.userLocation->answer(std::nullopt);
        moraveltest::runMainLoopFor(20);
    }
}

// Better fixes keep arriving while a centring runs. The first ones move the map; once the user
// has pressed on it, a later one leaves it where the user has it.
TEST(GeoBackgroundViewCentre, AFixArrivingAfterTheUsersPressLeavesTheMapWhereItIs)
{
    ColourTilesServerScope tiles;
    AnsweringUserLocationScope service;
    TestBackgroundView view;
    view.setFrame(QRectF(0, 0, 300, 200));
    view.setCenterOnUserLocation();
    ASSERT_EQ(service.userLocation->pending.size(), 1);
    // The blocks are copied out and called by hand, because answering through the service would
    // send one fix and complete at once, while this test needs two fixes within one running
    // request.
    const auto [update, completion] = service.userLocation->pending.first();
    bool stop = false;
    update(platform::Location({48.2082, 16.3738}, 0, 5000, -1, std::nullopt), &stop);
    EXPECT_NEAR(view.centerGeoPoint().lat, 48.2082, 1e-9);
    EXPECT_EQ(view.zoomLevel(), 11);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 100), QPointF(150, 100), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    // With its accuracy of 50 metres this fix would bring the map to level 4 if it were followed.
    // Both the unchanged centre and the level still at 11 show that the press, delivered before
    // it, ended the following.
    update(platform::Location({47.3769, 8.5417}, 0, 50, -1, std::nullopt), &stop);
    EXPECT_NEAR(view.centerGeoPoint().lat, 48.2082, 1e-9);
    EXPECT_NEAR(view.centerGeoPoint().lon, 16.3738, 1e-9);
    EXPECT_EQ(view.zoomLevel(), 11);
    // Ends the running request; as long as it is open, a further call to centre on the user makes
    // no new one.
    completion(std::nullopt);

    // The next centring follows its fixes again.
    view.setCenterOnUserLocation();
    service.userLocation->answer(platform::Location({47.3769, 8.5417}, 0, 50, -1, std::nullopt));
    EXPECT_NEAR(view.centerGeoPoint().lat, 47.3769, 1e-9);
    EXPECT_EQ(view.zoomLevel(), 4);
}

TEST(GeoBackgroundViewCentre, UserLocationReachingADisposedViewIsIgnored)
{
    ColourTilesServerScope tiles;
    AnsweringUserLocationScope service;
    TestBackgroundView view;
    view.setFrame(QRectF(0, 0, 300, 200));
    const GeoPoint centre = view.centerGeoPoint();
    view.setCenterOnUserLocation();
    // Disposing comes between the request and its answer, so the blocks run against a view that
    // has been shut down but not yet destroyed. The main loop then runs for a moment, so that work
    // posted by the answer would also have shown itself.
    view.dispose();
    service.userLocation->answer(platform::Location({48.2082, 16.3738}, 0, 50, -1, std::nullopt));
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(view.centerGeoPoint().lon, centre.lon);
}

// ---- Layers and reloading ----

TEST(GeoBackgroundViewLayers, FiveReloadsInHalfASecondReloadOnceASecondAfterTheLast)
{
    // The clock must be in place before the fixture, so that the view meets manual time from its
    // first moment. The two seconds passed below let updates left over from the setup run out
    // before the count is reset.
    ManualClockScope clock;
    ViewFixture f;
    moraveltest::runMainLoopFor(20);
    clock.advanceSeconds(2);
    moraveltest::runMainLoopFor(20);
    f.view.forcedUpdates = 0;
    // The calls fall at 0, 0.1, 0.2, 0.3 and 0.4 seconds, and the clock stands at 0.5 when the
    // loop ends.
    for (int i = 0; i < 5; ++i) {
        f.view.reloadBackgroundMap(false);
        clock.advanceSeconds(0.1);
        moraveltest::runMainLoopFor(20);
    }
    // 0.5 s after the first call, 0.1 after the last: nothing yet.
    clock.advanceSeconds(0.8);
    moraveltest::runMainLoopFor(20);
    // The time is now 1.3 seconds, which is 1.3 after the first call but only 0.9 after the last.
    // A delay that counted from the first call would have fired already, so a count of zero shows
    // that each call starts the wait again.
    EXPECT_EQ(f.view.forcedUpdates, 0);
    clock.advanceSeconds(0.15);
    // At 1.45 seconds the last call is 1.05 seconds old and the update is due. The limit of this
    // wait only keeps a failing test from hanging. Three more seconds then must not bring a second
    // update, since the five calls share one.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return f.view.forcedUpdates > 0; }, 1000));
    EXPECT_EQ(f.view.forcedUpdates, 1);
    clock.advanceSeconds(3);
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(f.view.forcedUpdates, 1);
}

TEST(GeoBackgroundViewLayers, LayersFollowTheDownloadQualityAndContourSwitch)
{
    ViewFixture f;
    auto defaults = HVUserDefaults::standardUserDefaults();
    const struct
    {
        int quality;
        bool contours;
        bool streets, contourLayer, hillshading;
    } cases[] = {{5, false, false, false, true}, {2, true, true, true, false}, {5, true, false, true, true},
                 {4, true, false, false, false}};
    // In these cases quality 2 brings the street overlay and quality 5 the hill shading. Contours
    // need their switch and also a quality that takes them: with the switch on, 2 and 5 show them
    // and 4 does not.
    for (const auto &c : cases) {
        defaults->setInteger(c.quality, GeoBackgroundView::MapDownloadQualityKey);
        defaults->setBool(c.contours, GeoBackgroundView::MapShowContourQualityKey);
        f.tiles.server->requests.clear();
        f.view.updateBackgroundMap(false);
        const auto asked = [&](long source) {
            return std::any_of(f.tiles.server->requests.cbegin(), f.tiles.server->requests.cend(),
                               [&](const auto &r) { return r.source == source; });
        };
        EXPECT_EQ(asked(MRMapStreetOverlayQuality), c.streets) << c.quality;
        EXPECT_EQ(asked(MRMapContourOverlayQuality), c.contourLayer) << c.quality;
        EXPECT_EQ(asked(MRMapHillshadingOverlayQuality), c.hillshading) << c.quality;
        // The pipeline answers contours and hill shading with an empty set, so a layer that was
        // asked for holds a value without images, and a layer that is switched off holds no value.
        // The check is about that difference, not about pictures.
        EXPECT_EQ(f.view.contourImages().has_value(), c.contourLayer);
        EXPECT_EQ(f.view.hillshadingImages().has_value(), c.hillshading);
        EXPECT_FALSE(f.view.overlayImages().has_value()); // no service answers street overlays
    }
    // The standard defaults outlive this test, so a quality or switch left here would change which
    // layers later tests load.
    defaults->removeObjectForKey(GeoBackgroundView::MapDownloadQualityKey);
    defaults->removeObjectForKey(GeoBackgroundView::MapShowContourQualityKey);
}

TEST(GeoBackgroundViewLayers, BaseLayerAsksWithPlaceholdersAndLowResOnlyBelowLevelNine)
{
    ViewFixture f;
    f.tiles.server->requests.clear();
    f.view.updateBackgroundMap(false);
    ASSERT_FALSE(f.tiles.server->requests.isEmpty());
    // Level 9: the low-res level is 11, another level, so it is asked for without placeholders.
    const auto &requests = f.tiles.server->requests;
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [](const auto &r) { return r.zoomLevel == 11 && !r.withPlaceholders; }));
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [](const auto &r) { return r.zoomLevel == 9 && r.withPlaceholders; }));
    // At level 11 the low-res layer is not asked again and keeps what it held.
    f.view.setZoomLevel(11);
    f.view.updateBackgroundMap(false);
    // At level 11 the low-res level would be 14 but is capped at 11, the same as the base layer's,
    // so loading it again would bring nothing new. The loop below therefore accepts requests for
    // the best-quality map only with placeholders.
    const auto lowres = f.view.lowresImages();
    f.tiles.server->requests.clear();
    f.view.updateBackgroundMap(false);
    for (const auto &r : f.tiles.server->requests)
        EXPECT_TRUE(r.withPlaceholders || r.source != MRMapBestAvailableQuality);
    EXPECT_EQ(f.view.lowresImages().has_value(), lowres.has_value());
    // Level 14 is past the widest level, 11. The pipeline would answer it with an empty set, so
    // the missing value is the view's own answer for a level out of range.
    EXPECT_FALSE(f.view.imagesForSource(MRMapBestAvailableQuality, 14, false).has_value());
}

TEST(GeoBackgroundViewLayers, TransparentServiceEmptiesTheLowResLayer)
{
    ViewFixture f;
    // At level 5 the low-res level is 8, so the two layers differ and the low-res one is filled.
    // It must hold a value first, or its absence at the end would prove nothing.
    f.view.setZoomLevel(5);
    f.view.updateBackgroundMap(false);
    ASSERT_TRUE(f.view.lowresImages().has_value());
    // Replacing the service is enough, because the view asks the pipeline for the current one.
    // Coarse tiles under a transparent map would shine through it, so the layer must be dropped
    // and not merely left unrefreshed.
    f.tiles.server->service = std::make_shared<ColourTilesServer::Service>(
        QVariantMap{{QStringLiteral("Name"), QStringLiteral("Glass")}, {QStringLiteral("WMSOpacity"), QStringLiteral("transparent")}});
    f.view.updateBackgroundMap(false);
    EXPECT_FALSE(f.view.lowresImages().has_value());
}

TEST(GeoBackgroundViewLayers, ReloadDataKeepsHillShadingUntilTheNextUpdate)
{
    ViewFixture f;
    GeoImageSet shading;
    // The pipeline has no hill-shading images, so a base tile stands for one. The set is given to
    // the view twice because the update in between settles this layer afresh according to the
    // quality.
    shading.insert(f.tiles.server->tile(1, 1, 9));
    f.view.setHillshadingImages(shading);
    f.view.updateBackgroundMap(false);
    f.view.setHillshadingImages(shading);
    f.view.reloadData();
    EXPECT_TRUE(f.view.hillshadingImages().has_value());
    EXPECT_FALSE(f.view.contourImages().has_value());
    EXPECT_FALSE(f.view.overlayImages().has_value());
}

TEST(GeoBackgroundViewLayers, ImagesWithinARectTakeTilesInsideTheToleranceOnly)
{
    ViewFixture f;
    EXPECT_FALSE(f.view.geoImagesWithinGeoRect(HVWorldGeoRect, GeoImageSet()).has_value());
    const GeoImagePtr tile = f.tiles.server->tile(268, 168, 9);
    GeoRect rect = tile->geoBounds();
    rect.botLeft.lon += 0.000005;
    rect.topRight.lat -= 0.000005;
    GeoImageSet images;
    images.insert(tile);
    // The rect is 0.000005 degrees smaller than the tile on its west and north sides, so the tile
    // sticks out by that much and is still taken.
    ASSERT_TRUE(f.view.geoImagesWithinGeoRect(rect, images).has_value());
    rect.botLeft.lon += 0.0001;
    // The west edge is now 0.000105 degrees inside the tile, which is beyond the tolerance. With
    // no tile left the answer is no value at all, the same as for the empty set above, and not an
    // empty set.
    EXPECT_FALSE(f.view.geoImagesWithinGeoRect(rect, images).has_value());
}

TEST(GeoBackgroundViewLayers, DeletingCachedMapsSkipsLevelZero)
{
    ViewFixture f;
    HVUserDefaults::standardUserDefaults()->setInteger(4, GeoBackgroundView::MapDownloadQualityKey);
    f.view.deleteBackgoundMapsForAllZoomLevels();
    QList<long> levels;
    for (const auto &r : f.tiles.server->removals)
        levels.append(r.zoomLevel);
    // One removal for each level from 1 to 17, all for the single source in use, followed by one
    // flush of the caches in total rather than one per level.
    EXPECT_EQ(levels.size(), 17);
    EXPECT_EQ(levels.first(), 1);
    EXPECT_EQ(levels.last(), 17);
    EXPECT_EQ(f.tiles.server->flushCount, 1);
    HVUserDefaults::standardUserDefaults()->removeObjectForKey(GeoBackgroundView::MapDownloadQualityKey);
}

TEST(GeoBackgroundViewLayers, PipelineNotificationsUpdateARegisteredView)
{
    ViewFixture f;
    f.view.awakeFromNib();
    // Cleared after the registration, so that whatever is found next was asked because of the
    // notification. The same is done after disposing, when the other of the two notifications must
    // reach nobody.
    f.tiles.server->requests.clear();
    f.tiles.server->post(MapViewTileServerUpdateWhileWaitingForImagesNotification);
    EXPECT_FALSE(f.tiles.server->requests.isEmpty());
    f.view.dispose();
    f.tiles.server->requests.clear();
    f.tiles.server->post(MapViewTileServerUpdateAfterWaitingForImagesNotification);
    EXPECT_TRUE(f.tiles.server->requests.isEmpty());
}

TEST(GeoBackgroundViewLayers, ShiftingMovesGridCentreAndTilesButNoLongitudes)
{
    ViewFixture f;
    f.view.updateBackgroundMap(false);
    ASSERT_TRUE(f.view.backgroundImages().has_value());
    // The pointer leads to the same image object that the view and the pipeline hold, so a shift
    // the view applies can be read from it. The bounds are copied before scrolling to have
    // something to compare with.
    const GeoImagePtr tile = *f.view.backgroundImages()->begin();
    const GeoRect tileBefore = tile->geoBounds();
    const GeoRect before = f.view.displayGeoRect();
    f.view.scrollByPoint({10, 0}, false);
    const GeoRect after = f.view.displayGeoRect();
    // Scrolling by 10 to the right slides the grid 10 to the left under a view that stays in
    // place. The longitudes tied to the grid's corners do not change; the view's middle now falls
    // on a place further east, which is why the centre's longitude grows.
    EXPECT_EQ(after.botLeft.x, before.botLeft.x - 10);
    EXPECT_EQ(after.topRight.x, before.topRight.x - 10);
    EXPECT_EQ(after.botLeft.lon, before.botLeft.lon);
    EXPECT_EQ(after.botLeft.y, before.botLeft.y);
    EXPECT_EQ(tile->geoBounds().botLeft.x, tileBefore.botLeft.x - 10);
    EXPECT_GT(f.view.centerGeoPoint().lon, frankfurt().lon);
    // No offset, no change.
    f.view.scrollByPoint({0, 0}, false);
    EXPECT_EQ(f.view.displayGeoRect(), after);
}

// ---- Scrolling and animation ----

TEST(GeoBackgroundViewScrolling, AnimatedScrollSumsExactlyOverItsMarks)
{
    ManualClockScope clock;
    ViewFixture f;
    // The centre's x and y become the visible centre, where animations start.
    f.view.updateCenterGeoPoint();
    const GeoRect start = f.view.displayGeoRect();
    // Taken before the scroll starts, since the grid moves with every step and the same screen
    // point would later name another place. The target is 100 right and 50 up from the middle of
    // the view.
    const GeoPoint target = f.view.geoPointForScreenPoint({150 + 100, 100 + 50});
    f.view.scrollByPoint({100, 50}, true);
    EXPECT_TRUE(f.view.inScrollAnimation());
    // The limit of 40 turns keeps a stuck animation from running forever: at a twelfth of a second
    // each they cover over three seconds, and the animation needs 25 steps.
    for (int i = 0; i < 40 && f.view.inScrollAnimation(); ++i) {
        clock.advanceSeconds(1.0 / 12);
        moraveltest::runMainLoopFor(5);
    }
    ASSERT_FALSE(f.view.inScrollAnimation());
    ASSERT_EQ(f.view.stepGrids.size(), 25);
    const GeoRect last = f.view.stepGrids.last();
    // The steps must add up to the whole distance, with no remainder lost to rounding. The grid
    // moves against the scroll, so 100 right and 50 up become -100 and -50.
    EXPECT_NEAR(last.botLeft.x - start.botLeft.x, -100, 1e-9);
    EXPECT_NEAR(last.botLeft.y - start.botLeft.y, -50, 1e-9);
    EXPECT_NEAR(f.view.lastGeoPoint().lon, target.lon, 1e-12);
    EXPECT_NEAR(f.view.lastGeoPoint().lat, target.lat, 1e-12);
    EXPECT_NEAR(f.view.centerGeoPoint().lon, target.lon, 1e-9);
}

TEST(GeoBackgroundViewScrolling, CancelWithoutAnimationDoesNothing)
{
    ViewFixture f;
    f.view.forcedUpdates = 0;
    f.view.cancelAnimation();
    // A cancel that did its usual finishing work here would force a needless update of the map.
    EXPECT_EQ(f.view.forcedUpdates, 0);
    EXPECT_FALSE(f.view.inScrollAnimation());
}

TEST(GeoBackgroundViewScrolling, RectInsideTheViewAtTheSameLevelDoesNotAnimate)
{
    ViewFixture f;
    const GeoRect inside = f.view.geoRectForScreenRect(CGRectMake(100, 80, 50, 30));
    // The rect covers x 100 to 150 and y 80 to 110 of a 300 by 200 view and is wholly visible, so
    // there is nowhere to go. The second rect starts at x 500, past the right edge, and does need
    // a scroll.
    f.view.animateToGeoRect(inside, 9);
    EXPECT_FALSE(f.view.inScrollAnimation());
    const GeoRect outside = f.view.geoRectForScreenRect(CGRectMake(500, 80, 50, 30));
    f.view.animateToGeoRect(outside, 9);
    EXPECT_TRUE(f.view.inScrollAnimation());
    f.view.cancelAnimation();
    EXPECT_FALSE(f.view.inScrollAnimation());
}

TEST(GeoBackgroundViewScrolling, AnimatedZoomToAnotherLevelChangesAtOnce)
{
    ViewFixture f(QSize(400, 400));
    GeoRect europe = HVZeroGeoRect;
    europe.botLeft = HVMakeGeoPoint(0, 0, 0, 45);
    europe.topRight = HVMakeGeoPoint(0, 0, 15, 52);
    f.view.zoomToGeoRect(europe, true);
    // Reaching this rect takes a change from level 9, and a scroll animation moves within one
    // level, so the view jumps although animation was asked for. The 15 degrees would need about
    // 1365 points at level 11, more than the 400 there are, so the level stops at its upper limit.
    EXPECT_FALSE(f.view.inScrollAnimation());
    EXPECT_EQ(f.view.zoomLevel(), 11);
    EXPECT_NEAR(f.view.centerGeoPoint().lon, 7.5, 1e-9);
}

TEST(GeoBackgroundViewScrolling, PointsAreBroughtIntoViewByTheRules)
{
    ViewFixture f(QSize(400, 200));
    // 30 points left of the active rect: it lands 100 points inside the left edge.
    GeoPoint left = f.view.geoPointForScreenPoint({-30, 100});
    f.view.scrollGeoPointToVisible(left, false);
    EXPECT_NEAR(f.view.screenPointForGeoPoint(left).x, 100, 1e-6);
    // Halving steps towards the centre, none below an eighth of the size.
    const GeoRect grid = f.view.displayGeoRect();
    f.view.scrollPointToVisible({200 + 40, 100}, false);
    // The point is 40 from the middle of a 400 point wide view. That is under 400 / 8 = 50, so
    // even the full offset is too small a step and the grid stays.
    EXPECT_EQ(f.view.displayGeoRect(), grid);
    f.view.scrollPointToVisible({200 + 200, 100}, false);
    // The point is 200 from the middle and half of that, 100, is well above the least step of 50,
    // so the grid moves by 100.
    EXPECT_NEAR(f.view.displayGeoRect().botLeft.x, grid.botLeft.x - 100, 1e-9);
}

// ---- Drawing and the scale bracket ----

namespace {

// A grid on the equator in which 100 points east measure the distance (metres), or the least
// amount more that the distance function can tell: a measure a hair below 95 m would round to
// 90 m.
GeoRect equatorGridMeasuring(double metres)
{
    // Builds a grid of 1000 by 1000 points from one scale in degrees per point. The scale is the
    // same on both axes, so the search below has a single number to vary.
    const auto grid = [](double degreesPerPoint) {
        GeoRect rect = HVZeroGeoRect;
        rect.botLeft = HVMakeGeoPoint(0, 0, 10.0, 0.0);
        rect.topRight = HVMakeGeoPoint(1000, 1000, 10.0 + 1000 * degreesPerPoint, 1000 * degreesPerPoint);
        return rect;
    };
    const auto measure = [&](double degreesPerPoint) {
        return GeoUtils::distanceBetweenPoint({0, 0}, {100, 0}, grid(degreesPerPoint));
    };
    double low = 0;
    // At 0.001 degrees per point, 100 points are a tenth of a degree, about 11 kilometres on the
    // equator, which is more than any distance the tests ask for. The search needs this upper end
    // to measure enough from the start.
    double high = 1e-3;
    // Each turn halves the interval while the upper end keeps measuring at least the wanted
    // distance; 200 turns go past what a double can tell apart. The upper end is returned because
    // the lower one may fall just short. For a distance of 0 the upper end shrinks to practically
    // nothing.
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (measure(mid) >= metres ? high : low) = mid;
    }
    return grid(high);
}

QImage render(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    // Starts from transparent pixels, so that an area the view fails to paint cannot pass for a
    // white background.
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

} // namespace

TEST(GeoBackgroundViewDrawing, RoundingStepsFollowTheUnitSystem)
{
    {
        UnitSystemScope metric(true);
        // The step grows with the distance: 1234 goes to whole thousands and 95 to whole tens,
        // where the tie goes up to 100. In the other unit system 1234 goes to tens and gives 1230.
        // Half a metre rounds to 0, which leaves nothing to show.
        EXPECT_EQ(GeoBackgroundView::integralDistanceforScaleBracket(1234), 1000);
        EXPECT_EQ(GeoBackgroundView::integralDistanceforScaleBracket(1560), 2000);
        EXPECT_EQ(GeoBackgroundView::integralDistanceforScaleBracket(95), 100);
        EXPECT_EQ(GeoBackgroundView::integralDistanceforScaleBracket(0.5), 0);
    }
    UnitSystemScope imperial(false);
    EXPECT_EQ(GeoBackgroundView::integralDistanceforScaleBracket(1234), 1230);
    EXPECT_EQ(GeoBackgroundView::integralDistanceforScaleBracket(95), 100);
}

TEST(GeoBackgroundViewDrawing, BracketLengthIsTheRoundedDistanceToScale)
{
    UnitSystemScope metric(true);
    TestBackgroundView view;
    view.setFrame(QRectF(0, 0, 400, 300));
    const struct
    {
        double metres;
        double length; // 0: no bracket
        double shown;
    } cases[] = {{1234, 81.0, 1000}, {1560, 128.2, 2000}, {95, 105.3, 100}, {0.5, 0, 0}, {0, 0, 0}};
    for (const auto &c : cases) {
        view.setDisplayGeoRect(equatorGridMeasuring(c.metres));
        // The text and the frame are given values that drawing would replace, so an untouched
        // label proves that no bracket was drawn.
        view.bracketScaleField()->setText(QStringLiteral("before"));
        view.setFrameOfSubview(view.bracketScaleField(), CGRectMake(1, 1, 5, 5));
        render(view);
        const CGRect frame = view.frameOfSubview(view.bracketScaleField());
        if (c.length == 0) {
            EXPECT_EQ(view.bracketScaleField()->text(), QStringLiteral("before")) << c.metres;
            continue;
        }
        EXPECT_NEAR(frame.size.width, c.length, 1.0) << c.metres; // the label's frame is whole points
        // Checks the table against its own rule, the length being 100 points divided by the metres
        // they measure, times the rounded distance: 100 / 1234 * 1000 = 81.0 and 100 / 1560 * 2000
        // = 128.2.
        EXPECT_NEAR(100 / c.metres * c.shown, c.length, 0.05);
        EXPECT_EQ(frame.origin.x, 11);
        EXPECT_EQ(frame.origin.y, 3);
        EXPECT_EQ(view.bracketScaleField()->text(), LocalizedDistanceFormatter::stringForDouble(c.shown));
    }
}

TEST(GeoBackgroundViewDrawing, LegendStyleTwoHasNoBracket)
{
    TestBackgroundView view;
    view.setFrame(QRectF(0, 0, 400, 300));
    // The same distance gets a bracket in the default style, so an untouched label here can be put
    // down to the style.
    view.setDisplayGeoRect(equatorGridMeasuring(1234));
    view.setMapLegendStyle(2);
    view.bracketScaleField()->setText(QStringLiteral("before"));
    render(view);
    EXPECT_EQ(view.bracketScaleField()->text(), QStringLiteral("before"));
}

TEST(GeoBackgroundViewDrawing, TilesAreDrawnInTheirViewRectsAndFadedByTheHilite)
{
    HVUserDefaults::standardUserDefaults()->setInteger(4, GeoBackgroundView::MapDownloadQualityKey);
    ViewFixture f(QSize(600, 400));
    // This style draws no scale bracket, which could otherwise cover some of the pixels probed
    // below.
    f.view.setMapLegendStyle(2);
    f.view.updateBackgroundMap(true);
    ASSERT_TRUE(f.view.backgroundImages().has_value());
    // Compares up to three pixels of a tile with its colour, near two opposite corners and in the
    // middle of its visible part, and returns how many it could check. Staying 4 points inside the
    // tile and the view keeps the probes away from edges, where neighbouring colours may blend.
    const auto probe = [&](const QImage &image, const GeoImagePtr &tile, const QColor &expected) {
        const CGRect rect = CGRectStandardize(f.view.screenRectForGeoRect(tile->geoBounds()));
        const CGRect inside = CGRectMake(std::max(rect.origin.x, 0.0) + 4, std::max(rect.origin.y, 0.0) + 4, 0, 0);
        const double maxX = std::min(CGRectGetMaxX(rect), 600.0) - 4;
        const double maxY = std::min(CGRectGetMaxY(rect), 400.0) - 4;
        int probed = 0;
        for (const CGPoint &p : {inside.origin, CGPoint{maxX, maxY}, CGPoint{(inside.origin.x + maxX) / 2, (inside.origin.y + maxY) / 2}}) {
            // A tile that shows only as a thin strip, or not at all, has its inset corners crossed
            // over or outside the view; such points are skipped.
            if (p.x < 0 || p.y < 0 || p.x >= 600 || p.y >= 400 || p.x > maxX || p.y > maxY)
                continue;
            // View coordinates run upwards and widget pixels downwards, so the point is converted
            // before the image is read. The cap at 399 keeps it within the last pixel row.
            const QPointF w = f.view.widgetPointFromViewPoint(p);
            const QColor pixel = image.pixelColor(int(w.x()), int(std::min(w.y(), 399.0)));
            EXPECT_NEAR(pixel.red(), expected.red(), 2) << p.x << "," << p.y;
            EXPECT_NEAR(pixel.green(), expected.green(), 2) << p.x << "," << p.y;
            EXPECT_NEAR(pixel.blue(), expected.blue(), 2) << p.x << "," << p.y;
            ++probed;
        }
        return probed;
    };
    const QImage full = render(f.view);
    int probed = 0;
    for (const GeoImagePtr &tile : *f.view.backgroundImages()) {
        // The tile is identified by its centre, since a corner lies on the border with its
        // neighbours and rounding could name the wrong one.
        const auto [column, row] = ColourTilesServer::tileOf(HVGeoRectGetCenter(tile->geoBounds()), 9);
        probed += probe(full, tile, ColourTilesServer::colourOfTile(column, row));
    }
    // Guards against a test that passes because every probe was skipped. A tile gives at most
    // three probes, so more than four means that at least two tiles were checked.
    EXPECT_GT(probed, 4);

    f.view.setBackgroundHilite(0.25);
    const QImage faded = render(f.view);
    for (const GeoImagePtr &tile : *f.view.backgroundImages()) {
        const auto [column, row] = ColourTilesServer::tileOf(HVGeoRectGetCenter(tile->geoBounds()), 9);
        const QColor colour = ColourTilesServer::colourOfTile(column, row);
        // At a hilite of 0.25 a quarter of the tile's colour lies over three quarters of white. A
        // red of 200 becomes 255 * 0.75 + 200 * 0.25 = 241.25, so 241.
        const QColor mixed(int(std::lround(255 * 0.75 + colour.red() * 0.25)),
                           int(std::lround(255 * 0.75 + colour.green() * 0.25)),
                           int(std::lround(255 * 0.75 + colour.blue() * 0.25)));
        probe(faded, tile, mixed);
    }

    // Quality 0 shows only the fill.
    HVUserDefaults::standardUserDefaults()->setInteger(0, GeoBackgroundView::MapDownloadQualityKey);
    // Back to full strength, so that white in the middle of the view comes from the missing tiles
    // and not from fading.
    f.view.setBackgroundHilite(1.0);
    const QImage none = render(f.view);
    EXPECT_EQ(none.pixelColor(300, 200), QColor(Qt::white));
    HVUserDefaults::standardUserDefaults()->removeObjectForKey(GeoBackgroundView::MapDownloadQualityKey);
}

TEST(GeoBackgroundViewDrawing, AttributionNamesTheServiceAndItsTermsLink)
{
    ViewFixture f(QSize(600, 400));
    // Drawing fills the attribution's text and places its frame, so it has to come before both the
    // text checks and the click, which aims at the middle of that frame.
    render(f.view);
    const QString html = f.view.serviceInfoField()->text();
    EXPECT_TRUE(html.contains(QStringLiteral("Colour Tiles")));
    EXPECT_TRUE(html.contains(QStringLiteral("http://127.0.0.1:9/terms")));
    EXPECT_TRUE(html.contains(QStringLiteral("(c) Test")));
    // A click in the line opens the terms; the test catches the link instead of a browser.
    UrlOpeningRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "openUrl");
    const CGRect frame = f.view.frameOfSubview(f.view.serviceInfoField());
    const QPointF at = f.view.widgetPointFromViewPoint({CGRectGetMidX(frame), CGRectGetMidY(frame)});
    QMouseEvent press(QEvent::MouseButtonPress, at, f.view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The event is handled before this call returns, so the handler can be removed right after it,
    // while the recorder it points to still exists.
    QCoreApplication::sendEvent(&f.view, &press);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl(QStringLiteral("http://127.0.0.1:9/terms")));
}

TEST(GeoBackgroundViewDrawing, PdfOfARectPutsTheLegendAlongThatRect)
{
    UnitSystemScope metric(true);
    ViewFixture f(QSize(600, 400));
    f.view.updateBackgroundMap(true);
    const QByteArray pdf = f.view.dataWithPDFInsideRect(CGRectMake(100, 50, 300, 200));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_GT(pdf.size(), 1000);
    EXPECT_FALSE(f.view.isDrawingToPDF());
    const CGRect label = f.view.frameOfSubview(f.view.bracketScaleField());
    // The label stands 11 to the right of and 3 above the corner of the printed rect: 100 + 11 and
    // 50 + 3. On screen the same offsets count from the corner of the view, which gives 11 and 3.
    EXPECT_EQ(label.origin.x, 111);
    EXPECT_EQ(label.origin.y, 53);
    // Back on screen the legend runs along the view's bottom edge again.
    EXPECT_EQ(f.view.rectForScaleBracket(), CGRectMake(0, 0, 600, 20));
}

TEST(GeoBackgroundViewScrolling, FrameChangeCancelsTheAnimationAndRebuildsTheGrid)
{
    ViewFixture f;
    f.view.scrollByPoint({100, 0}, true);
    ASSERT_TRUE(f.view.inScrollAnimation());
    // The size changes in the middle of an animation, whose remaining steps were meant for the old
    // grid. It must end at once, and the grid built for the new size puts the centre at half of
    // 500 by 300.
    f.view.setFrame(QRectF(0, 0, 500, 300));
    EXPECT_FALSE(f.view.inScrollAnimation());
    const CGPoint centre = f.view.screenPointForGeoPoint(f.view.centerGeoPoint());
    EXPECT_NEAR(centre.x, 250, 1e-9);
    EXPECT_NEAR(centre.y, 150, 1e-9);
}

TEST(GeoBackgroundViewDrawing, TermsOtherThanWebAddressesAreNeitherLinkedNorOpened)
{
    ViewFixture f(QSize(600, 400));
    f.tiles.server->service = std::make_shared<ColourTilesServer::Service>(
        QVariantMap{{QStringLiteral("Name"), QStringLiteral("Local")}, {QStringLiteral("TermsURL"), QStringLiteral("file:///etc/passwd")}});
    render(f.view);
    const QString html = f.view.serviceInfoField()->text();
    // The name is still shown, followed by its separator, while the address appears nowhere in the
    // text.
    EXPECT_TRUE(html.contains(QStringLiteral("Local - ")));
    EXPECT_FALSE(html.contains(QStringLiteral("passwd")));
    UrlOpeningRecorder recorder;
    // Registered for the scheme of this address, so that an attempt to open it would be recorded
    // and not go to the desktop. The click lands on the same spot that opens the link in the test
    // with a web address.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openUrl");
    const CGRect frame = f.view.frameOfSubview(f.view.serviceInfoField());
    const QPointF at = f.view.widgetPointFromViewPoint({CGRectGetMidX(frame), CGRectGetMidY(frame)});
    QMouseEvent press(QEvent::MouseButtonPress, at, f.view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&f.view, &press);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(recorder.opened.isEmpty());
}

// ---- Over the local pipeline that loads its tiles later, as the program's does ----

TEST(GeoBackgroundViewLocalTiles, TilesArrivingLaterAreShownInTheirViewRects)
{
    HVUserDefaults::standardUserDefaults()->setInteger(4, GeoBackgroundView::MapDownloadQualityKey);
    auto tiles = LocalTilesServer::installNew();
    {
        // The inner block ends the view's life before the pipeline is uninstalled below.
        TestBackgroundView view;
        view.setFrame(QRectF(0, 0, 600, 400));
        view.setMapLegendStyle(2);
        view.setCenterGeoPoint(frankfurt());
        // Registers the view for the pipeline's notifications. This has to happen before the tiles
        // arrive, since it is the notification after loading that makes the view fetch them.
        view.awakeFromNib();
        view.awake();
        // Nothing is cached yet: the base layer waits for its downloads.
        EXPECT_FALSE(tiles->queuedTiles().isEmpty());
        // Delivers the waiting tiles now, at a moment the test chooses. No update is called by
        // hand afterwards, so the images found below got into the view through the notification.
        tiles->loadQueuedTiles();
        EXPECT_GT(tiles->afterWaitingCount(), 0);
        ASSERT_TRUE(view.backgroundImages().has_value());
        ASSERT_FALSE(view.backgroundImages()->isEmpty());

        const QImage image = render(view);
        int probed = 0;
        for (const GeoImagePtr &tile : *view.backgroundImages()) {
            const CGRect rect = CGRectStandardize(view.screenRectForGeoRect(tile->geoBounds()));
            // The middle of a tile may lie outside the view, so it is pulled back to at least 3
            // points inside the edges. If the moved point is then no longer well within the tile,
            // the tile is skipped below.
            const CGPoint centre{std::clamp(CGRectGetMidX(rect), 3.0, 596.0), std::clamp(CGRectGetMidY(rect), 3.0, 396.0)};
            if (centre.x < CGRectGetMinX(rect) + 2 || centre.x > CGRectGetMaxX(rect) - 2
                || centre.y < CGRectGetMinY(rect) + 2 || centre.y > CGRectGetMaxY(rect) - 2)
                continue;
            const QColor expected = LocalTilesServer::colorForTile(
                LocalTilesServer::tileForGeoPoint(HVGeoRectGetCenter(tile->geoBounds()), 9));
            const QPointF at = view.widgetPointFromViewPoint(centre);
            const QColor pixel = image.pixelColor(int(at.x()), int(at.y()));
            EXPECT_NEAR(pixel.red(), expected.red(), 2);
            EXPECT_NEAR(pixel.green(), expected.green(), 2);
            EXPECT_NEAR(pixel.blue(), expected.blue(), 2);
            ++probed;
        }
        EXPECT_GE(probed, 4);
        view.dispose();
    }
    MapViewTilesServer::install(nullptr);
    HVUserDefaults::standardUserDefaults()->removeObjectForKey(GeoBackgroundView::MapDownloadQualityKey);
}

TEST(GeoBackgroundViewLocalTiles, FailedTilesArePlaceholdersOfTheBaseLayerOnly)
{
    auto tiles = LocalTilesServer::installNew();
    // Set before the view exists, so that its very first requests already fail.
    tiles->setFailingTiles([](const LocalTilesServer::Tile &) { return true; });
    {
        TestBackgroundView view;
        view.setFrame(QRectF(0, 0, 600, 400));
        view.setCenterGeoPoint(frankfurt());
        // At level 5 the low-res layer uses level 8 and makes requests of its own. At level 11
        // both levels would be the same and the layer would not be asked for, which would leave
        // nothing to tell the two apart.
        view.setZoomLevel(5);
        view.awakeFromNib();
        view.awake();
        tiles->loadQueuedTiles();
        // Asks once more after the failures are known; the base layer, which asks with
        // placeholders, now gets them for the failed tiles.
        view.updateBackgroundMap(false);
        ASSERT_TRUE(view.backgroundImages().has_value());
        for (const GeoImagePtr &image : *view.backgroundImages())
            EXPECT_TRUE(tiles->isPlaceholderGeoImage(image));
        // Without placeholders the other layers simply lack the failed tiles.
        EXPECT_TRUE(!view.lowresImages() || view.lowresImages()->isEmpty());
        view.dispose();
    }
    MapViewTilesServer::install(nullptr);
}
