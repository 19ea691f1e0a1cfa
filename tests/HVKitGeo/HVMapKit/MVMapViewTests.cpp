/*
 * Runs a map view against two local HTTP servers and a recording delegate, and checks what it
 * draws, requests and reports. The fixture points the shared stub sources at the servers and gives
 * each test its own tile columns. A test that looks at tiles calls serveTiles before it shows the
 * view, since loading needs the answers in place, and makeView lays the view exactly over those
 * tiles. Tests of limits, highlights, stacking and distances use a bare MVMapView that is never
 * shown. Where time matters, a test moves a manual clock and then lets the main loop run.
 */
#include "HVMapKit/MapKitTestSupport.h"

#include "GeoSourceRequestCache.h"
#include "MVLocationManager.h"
#include "MVTileCache.h"

#include "GeoSource/GeoServiceTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/MapKit/AnnotationView.h"
#include "Platform/MapKit/PointAnnotation.h"
#include "ManualClockScope.h"

#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace mapkittest;

namespace {

// The tile paths, the rectangle given to makeView and the expected zoom level all rest on this one
// level, so they change together.
constexpr int Zoom = 12;
constexpr std::int64_t FirstRow = 1390;

// A test's view is local to its body and so is gone before TearDown disposes the manager it was
// built with.
class MVMapViewTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        geoservicetest::simulateReachableNetwork();
        // Tiles left on disk by an earlier run would be shown without a request and upset the
        // request counts.
        QDir(GeoSourceRequestCache::applicationCachesDirectory()).removeRecursively();
        // The stub sources are shared between tests, so each setting is written anew here and
        // nothing a test changed carries over.
        for (StubGeoSource *source : stubSources()) {
            // The covering slots on a server of their own, so that their slow answers never
            // hold up the base's connections.
            source->base = (source == stubSources()[6] ? overlayServer : server).address(QStringLiteral("/tiles"));
            source->features = GeoSourceFeatureImagery;
            source->systemMapType = false;
            source->hidpi = false;
            source->setInitialisationState(GeoSourceStateInitialized);
        }
        manager = GeoSourceManager::create();
        // Tiles no earlier test loaded: the process's download manager remembers answers.
        static std::int64_t nextColumn = 2140;
        // Each test gets a block of four columns and uses the first two: 2140 and 2141, then 2144
        // and 2145. The counter is static because the fixture object is built anew for each test.
        FirstColumn = nextColumn;
        nextColumn += 4;
    }
    void TearDown() override
    {
        // The order matters: loading is cancelled first, then the main loop gets 30 milliseconds
        // to deal with answers still under way, and only then is the manager disposed.
        manager->cancelLoading();
        moraveltest::runMainLoopFor(30);
        manager->dispose();
    }

    // Sets the answers for the 2 × 2 tiles that makeView shows. Layer 0 gets full tiles in one
    // colour; other layers get a picture that covers only a part, so the base stays visible beside
    // it. The colour depends on layer, column and row, so a tile drawn in the wrong place is
    // noticed.
    void serveTiles(std::uint64_t layer, int delayMs = 0)
    {
        for (std::int64_t x = FirstColumn; x < FirstColumn + 2; ++x) {
            for (std::int64_t y = FirstRow; y < FirstRow + 2; ++y) {
                LocalHttpServer::Route route;
                route.body = layer == 0 ? moraveltest::flatPNG(colourOfTile(layer, x, y)) : overlayPNG(colourOfTile(layer, x, y));
                route.headers = {{"Content-Type", "image/png"}};
                route.delayMs = delayMs;
                (layer == 0 ? server : overlayServer).setRoute(tilePath(layer, x, y), route);
            }
        }
    }
    // For example, layer 6 at column 2140 and row 1390 gives /tiles/6/12/2140/1390.png. Routes and
    // request counts both use this, so they cannot drift apart.
    QString tilePath(std::uint64_t layer, std::int64_t x, std::int64_t y)
    {
        return QStringLiteral("/tiles/%1/%2/%3/%4.png").arg(layer).arg(Zoom).arg(x).arg(y);
    }

    // A 512-point view over 2 × 2 tiles of level 12.
    std::unique_ptr<TestMapView> makeView(QSet<std::uint64_t> servedSlots)
    {
        auto view = std::make_unique<TestMapView>(manager, std::move(servedSlots));
        view->setDelegate(&delegate);
        // Sized before the rectangle is set: 2 tiles of 256 points fill 512 exactly, which makes
        // the level 12. With another size the same rectangle would mean another scale. The
        // delegate is already set, so it may record region changes from this set-up.
        view->resize(512, 512);
        view->setVisibleMapRect(mapRectOfTiles(FirstColumn, FirstRow, Zoom, 2, 2));
        return view;
    }

    // Renders the widget afresh and reads one pixel, so it shows what would be painted now and not
    // what was last on the screen.
    static QColor probe(QWidget &view, QPoint point) { return view.grab().toImage().pixelColor(point); }

    LocalHttpServer server;
    LocalHttpServer overlayServer;
    std::shared_ptr<GeoSourceManager> manager;
    RecordingDelegate delegate;
    // First of the two columns used by the current test, set in SetUp.
    std::int64_t FirstColumn = 0;
};

} // namespace

TEST_F(MVMapViewTests, ShowsEachTileInItsRectAndAsksEachLayerOnce)
{
    serveTiles(0);
    serveTiles(6);
    auto view = makeView({0, 6});
    view->show();
    // At another level the view would ask for paths that have no route, and the wait below would
    // only run out of time.
    ASSERT_EQ(view->zoomLevel(), std::uint64_t(Zoom));

    // The base shows in each tile's rect; the roads' square covers each tile's top-left corner.
    auto allDrawn = [&] {
        // Both probes lie in the same 256-point tile: 200, 200 is outside the roads' square and
        // shows the base, 50, 50 is inside it. All four tiles must match in one and the same
        // picture.
        const QImage image = view->grab().toImage();
        for (int column = 0; column < 2; ++column) {
            for (int row = 0; row < 2; ++row) {
                const QPoint corner(column * 256, row * 256);
                if (image.pixelColor(corner + QPoint(200, 200)) != colourOfTile(0, FirstColumn + column, FirstRow + row)
                    || image.pixelColor(corner + QPoint(50, 50)) != colourOfTile(6, FirstColumn + column, FirstRow + row))
                    return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(moraveltest::runMainLoopUntil(allDrawn));
    // Repaints and the view's own redraws ask no layer a second time.
    view->update();
    moraveltest::runMainLoopFor(50);
    for (std::uint64_t layer : {0, 6}) {
        for (std::int64_t x = FirstColumn; x < FirstColumn + 2; ++x) {
            for (std::int64_t y = FirstRow; y < FirstRow + 2; ++y)
                EXPECT_EQ((layer == 0 ? server : overlayServer).requests().count(tilePath(layer, x, y)), 1)
                    << layer << " " << x << " " << y;
        }
    }
    // Two layers of 2 × 2 tiles make 8 requests but only 4 entries: the cache counts tiles, not
    // layers.
    EXPECT_EQ(view->stubOverlay()->tileCache()->count(), 4u);
}

TEST_F(MVMapViewTests, RedrawsAsLayersArrive)
{
    serveTiles(0);
    // The delay of 1.5 seconds leaves time to see the base alone before the roads arrive.
    serveTiles(6, 1500);
    auto view = makeView({0, 6});
    view->show();
    const QPoint base(200, 200);
    const QPoint roads(50, 50);
    // The base arrives first and is shown alone, its colour also under the roads' square.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return probe(*view, base) == colourOfTile(0, FirstColumn, FirstRow); }));
    EXPECT_EQ(probe(*view, roads), colourOfTile(0, FirstColumn, FirstRow));
    // Then the roads, drawn over it without another request for the base.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return probe(*view, roads) == colourOfTile(6, FirstColumn, FirstRow); }));
    EXPECT_EQ(probe(*view, base), colourOfTile(0, FirstColumn, FirstRow));
    EXPECT_EQ(server.requests().count(tilePath(0, FirstColumn, FirstRow)), 1);
}

TEST_F(MVMapViewTests, EnteringWindowsTwiceAddsOneTileOverlay)
{
    // Declared before the two windows and so destroyed after them, which is why the view has to
    // leave its parent at the end.
    auto view = makeView({0});
    QWidget first;
    QWidget second;
    view->setParent(&first);
    first.show();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return view->tileOverlay() != nullptr; }));
    const auto overlay = view->tileOverlay();
    view->setParent(&second);
    // Giving a widget a new parent hides it, so it must be shown again; showing the second window
    // alone would not bring it back.
    view->show();
    second.show();
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(view->overlays().size(), 1);
    EXPECT_EQ(view->tileOverlay(), overlay);
    EXPECT_EQ(view->levelOfOverlay(overlay.get()), platform::OverlayLevel::AboveRoads);
    // A window deletes its children when it is destroyed. Still a child of the second window, the
    // view would be deleted there and once more by its unique_ptr.
    view->setParent(nullptr);
}

TEST_F(MVMapViewTests, ThreeZoomStepsZoomOnceAfterThePause)
{
    ManualClockScope clock;
    auto view = makeView({0});
    view->show();
    ASSERT_EQ(view->zoomLevel(), 12u);
    // Creating and showing the view may already have reported region changes, so only the
    // difference is checked.
    const int changesBefore = delegate.regionChanges;
    for (int i = 0; i < 3; ++i) {
        QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier, QStringLiteral("+"));
        EXPECT_TRUE(view->performKeyEquivalent(&plus));
        // Less than the pause, so the steps add up: 12 becomes 13, 14 and then 15 as pending
        // level, while the shown level stays at 12.
        clock.advanceSeconds(0.3);
        moraveltest::runMainLoopFor(5);
    }
    EXPECT_EQ(view->trailingZoomLevel(), std::optional<std::uint64_t>(15));
    EXPECT_EQ(view->zoomLevel(), 12u);
    // Before this the last press is 0.3 seconds old and nothing has moved; at 0.6 seconds the
    // pause is over. The zoom is animated, so the wait also covers the end of the animation.
    clock.advanceSeconds(0.3);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return view->zoomLevel() == 15 && !view->isAnimatingRegionChange(); }));
    EXPECT_EQ(delegate.regionChanges - changesBefore, 1);
    // The region change cleared the pending level.
    EXPECT_FALSE(view->trailingZoomLevel().has_value());
}

TEST_F(MVMapViewTests, RegionChangeCancelsPendingZoomStep)
{
    ManualClockScope clock;
    auto view = makeView({0});
    view->show();
    view->appendTrailingZoomLevel(1, false);
    // The same rectangle as the one set in makeView. Setting it again is enough to drop the
    // pending step to level 13, which the next second would otherwise carry out.
    view->setVisibleMapRect(mapRectOfTiles(FirstColumn, FirstRow, Zoom, 2, 2));
    clock.advanceSeconds(1);
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(view->zoomLevel(), 12u);
}

TEST_F(MVMapViewTests, ZoomLevelsFromTheVisibleRectangle)
{
    MVMapView view;
    view.resize(1024, 768);
    view.setVisibleMapRect({{0, 0}, {1048576, 786432}});
    // 1024 points over 1,048,576 map points give 1/1024, or 2 to the power -10. A scale of 1
    // belongs to level 20, so this is level 10; half the rectangle doubles the scale and gives
    // level 11.
    EXPECT_DOUBLE_EQ(view.zoomScale(), std::exp2(-10));
    EXPECT_EQ(view.zoomLevel(), 10u);
    view.setVisibleMapRect({{0, 0}, {524288, 393216}});
    EXPECT_EQ(view.zoomLevel(), 11u);

    struct Case
    {
        std::uint64_t asked;
        std::uint64_t shown;
    };
    // Level 21 is the highest: 30 is cut down to it, while 21 and 3 are kept as asked. The centre
    // must hold in each case, also when the level is cut.
    for (const Case &c : {Case{30, 21}, Case{21, 21}, Case{3, 3}}) {
        view.setCenterCoordinate({50, 8}, c.asked, false);
        EXPECT_EQ(view.zoomLevel(), c.shown) << c.asked;
        EXPECT_NEAR(view.centerCoordinate().latitude, 50, 1e-6);
    }
}

TEST_F(MVMapViewTests, ZoomStepsStopAtTheLimits)
{
    MVMapView view;
    view.resize(256, 256);
    view.setCenterCoordinate({50, 8}, 20, false);
    view.appendTrailingZoomLevel(3, false);
    // 20 + 3 would be 23 and stops at 21.
    EXPECT_EQ(view.trailingZoomLevel(), std::optional<std::uint64_t>(21));
    // Clears the pending 21, so that the steps down start from the level set next.
    view.resetTrailingZoomScale();
    view.setCenterCoordinate({50, 8}, 1, false);
    view.appendTrailingZoomLevel(-1, false);
    EXPECT_EQ(view.trailingZoomLevel(), std::optional<std::uint64_t>(0));
    // The level is unsigned, so a further step down from 0 must stop there; a plain subtraction
    // would wrap round to a huge number.
    view.appendTrailingZoomLevel(-1, false);
    EXPECT_EQ(view.trailingZoomLevel(), std::optional<std::uint64_t>(0));
}

TEST_F(MVMapViewTests, GesturesReachTheDelegateExceptOverControls)
{
    auto view = makeView({0});
    view->show();
    view->setShowsCompass(true);
    const QPointF compass = QRectF(view->compassView()->geometry()).center();
    const CGPoint open{100, 300};

    // The fourth argument is the location. Over the compass the gesture is turned down and the
    // delegate hears nothing; the same gesture moved to open map reaches it once.
    UXGesture menu = UXGestureMake(UXGestureTypeContextMenu, UXGesturePhaseRecognized, CGPoint{}, CGPoint{compass.x(), compass.y()}, CGPoint{});
    EXPECT_FALSE(view->interactionWithGesture(menu));
    EXPECT_TRUE(delegate.gestures.isEmpty());
    menu.location = open;
    EXPECT_TRUE(view->interactionWithGesture(menu));
    ASSERT_EQ(delegate.gestures.size(), 1);
    EXPECT_EQ(delegate.gestures[0].first, UXGestureTypeContextMenu);

    UXGesture doubleClick = UXGestureMake(UXGestureTypeDoubleClick, UXGesturePhaseRecognized, CGPoint{}, open, CGPoint{});
    // A double click is not passed on even over open map, so the delegate's list keeps its single
    // entry.
    EXPECT_FALSE(view->interactionWithGesture(doubleClick));
    EXPECT_EQ(delegate.gestures.size(), 1);

    // These eight kinds do go on to the delegate, and with the location unchanged, as the x of 100
    // shows.
    for (std::uint64_t type : {UXGestureTypeHover, UXGestureTypeDown, UXGestureTypeLongPress, UXGestureTypeDrag, UXGestureTypeUp,
                               UXGestureTypeClick, UXGestureTypeDelete, UXGestureTypeCancel}) {
        EXPECT_TRUE(view->interactionWithGesture(UXGestureMake(type, 0, CGPoint{}, open, CGPoint{})));
        EXPECT_EQ(delegate.gestures.last().first, type);
        EXPECT_EQ(delegate.gestures.last().second.x, 100);
    }
}

TEST_F(MVMapViewTests, RedirectedDragRecogniserSendsLongPressDragAndUp)
{
    auto view = makeView({0});
    view->show();
    auto pin = std::make_shared<platform::PointAnnotation>(view->convertViewPointToCoordinate({300, 300}));
    view->addAnnotation(pin);
    platform::AnnotationView *mark = view->viewForAnnotation(pin);
    ASSERT_NE(mark, nullptr);
    mark->setDraggable(true);
    // The mouse events below are sent to the map view and not to the mark, so the mark's centre is
    // needed in the view's coordinates.
    const QPointF onMark = mark->mapTo(view.get(), QRectF(mark->rect()).center());
    QTest::mousePress(view.get(), Qt::LeftButton, {}, onMark.toPoint());
    QTest::mouseMove(view.get(), (onMark + QPointF(30, 0)).toPoint());
    QTest::mouseMove(view.get(), (onMark + QPointF(40, 0)).toPoint());
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, (onMark + QPointF(40, 0)).toPoint());
    QList<std::uint64_t> types;
    for (const auto &gesture : std::as_const(delegate.gestures))
        types.append(gesture.first);
    // A press, two moves and a release give just three gestures, with no click and no second drag
    // among them.
    EXPECT_EQ(types, QList<std::uint64_t>({UXGestureTypeLongPress, UXGestureTypeDrag, UXGestureTypeUp}));
    EXPECT_EQ(delegate.gestures.last().second.x, onMark.x() + 40);
}

TEST_F(MVMapViewTests, HighlightBookkeeping)
{
    MVMapView view;
    view.resize(300, 300);
    auto a = std::make_shared<platform::PointAnnotation>(platform::LocationCoordinate2D{50, 8});
    auto b = std::make_shared<platform::PointAnnotation>(platform::LocationCoordinate2D{50.1, 8});
    view.addAnnotation(a);
    view.addAnnotation(b);
    EXPECT_TRUE(view.highlightedAnnotations().isEmpty());
    view.highlightAnnotation(a, true);
    // Highlighting the same annotation twice must leave one entry, or a single unhighlight would
    // not be enough.
    view.highlightAnnotation(a, true);
    EXPECT_EQ(view.highlightedAnnotations(), QList<platform::AnnotationPtr>({a}));
    EXPECT_TRUE(view.viewForAnnotation(a)->isHighlighted());
    // Not in the list, so nothing changes and the other entry stays.
    view.unhighlightAnnotation(b, true);
    EXPECT_EQ(view.highlightedAnnotations().size(), 1);

    view.setHighlightedAnnotations({b});
    EXPECT_EQ(view.highlightedAnnotations(), QList<platform::AnnotationPtr>({b}));
    // The setter leaves the views as they were; ensure brings a view in line with the list.
    EXPECT_TRUE(view.viewForAnnotation(a)->isHighlighted());
    // The list now holds only the second pin, so the first pin's view loses the highlight it still
    // had.
    view.ensureHighlightAnnotationIfNeeded(a);
    EXPECT_FALSE(view.viewForAnnotation(a)->isHighlighted());
    view.highlightAnnotation(a, false);
    // A newly highlighted annotation goes to the end of the list.
    EXPECT_EQ(view.highlightedAnnotations(), QList<platform::AnnotationPtr>({b, a}));
    view.unhighlightAnnotations({a, b}, false);
    EXPECT_TRUE(view.highlightedAnnotations().isEmpty());
    EXPECT_FALSE(view.viewForAnnotation(b)->isHighlighted());
}

TEST_F(MVMapViewTests, ExchangeSwapsStackingOrder)
{
    MVMapView view;
    view.resize(300, 300);
    auto a = std::make_shared<platform::PointAnnotation>(platform::LocationCoordinate2D{50, 8});
    auto b = std::make_shared<platform::PointAnnotation>(platform::LocationCoordinate2D{50.1, 8});
    auto c = std::make_shared<platform::PointAnnotation>(platform::LocationCoordinate2D{50.2, 8});
    view.addAnnotations({a, b, c});
    // Qt keeps a widget's children in stacking order, the lowest first, so the list of children
    // shows which view lies over which.
    auto order = [&] {
        QList<QObject *> list;
        for (QObject *child : view.annotationContainer()->children())
            list.append(child);
        return list;
    };
    view.exchangeAnnotation(a, c);
    // The two ends trade places and the middle one keeps its own; merely raising the first would
    // have given b, c, a.
    EXPECT_EQ(order(), QList<QObject *>({view.viewForAnnotation(c), view.viewForAnnotation(b), view.viewForAnnotation(a)}));
}

TEST_F(MVMapViewTests, ViewDistanceInMetres)
{
    MVMapView view;
    view.resize(400, 400);
    view.setCenterCoordinate({0, 0}, 10, false);
    // At level 10 on the equator a point is 2^18 / 2^28 of the equator's 40,075 km... per 256.
    const double metresPerPoint = 40075016.686 / (256 * 1024);
    EXPECT_NEAR(view.convertViewDistanceToCoordinateDistance(100), 100 * metresPerPoint, 100 * metresPerPoint * 0.01);
    const CGPoint point = view.convertCoordinateToViewPoint({0, 0});
    EXPECT_NEAR(point.x, 200, 1e-6);
    EXPECT_NEAR(point.y, 200, 1e-6);
    EXPECT_EQ(view.accessibilityAttributeValue(QStringLiteral("AXVisibleChildren")), QVariant());
}

TEST_F(MVMapViewTests, FirstMouseDownAfterResigningIsIgnored)
{
    auto view = makeView({0});
    view->show();
    // Taking the first responder role and giving it up again is what makes the view ignore the
    // next mouse down.
    view->becomeFirstResponder();
    view->resignFirstResponder();
    const platform::MapRect before = view->visibleMapRect();
    auto drag = [&] {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(view.get(), QPoint(160, 100));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(160, 100));
    };
    // The click that brings the map back neither pans nor reaches the gestures.
    drag();
    EXPECT_EQ(view->visibleMapRect(), before);
    // The first drag has used that up, so the very same movement now pans the map.
    drag();
    EXPECT_NE(view->visibleMapRect(), before);
}

TEST_F(MVMapViewTests, PinDropReappliesTheHighlight)
{
    MVMapView view;
    view.resize(300, 300);
    auto pin = std::make_shared<platform::PointAnnotation>(platform::LocationCoordinate2D{50, 8});
    view.addAnnotation(pin);
    // Must come before the notification is posted, since the view listens only while it is first
    // responder.
    view.becomeFirstResponder();
    view.setHighlightedAnnotations({pin});
    platform::AnnotationView *mark = view.viewForAnnotation(pin);
    // The setter changed only the list, so a highlight seen after the post can come only from the
    // notification.
    ASSERT_FALSE(mark->isHighlighted());
    platform::NotificationCenter::defaultCenter().post(MVMapView::AfterPinAnnotationViewDidDropNotification, mark);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return mark->isHighlighted(); }));
    // Without the first responder nobody listens.
    view.resignFirstResponder();
    // The list is emptied so that a view still listening would take the highlight away. That the
    // mark keeps it shows that the second notification had no effect.
    view.setHighlightedAnnotations({});
    platform::NotificationCenter::defaultCenter().post(MVMapView::AfterPinAnnotationViewDidDropNotification, mark);
    moraveltest::runMainLoopFor(20);
    EXPECT_TRUE(mark->isHighlighted());
}
