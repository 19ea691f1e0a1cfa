/*
 * Exercises a map view through its public calls, through grabs of its pixels and through synthetic
 * mouse events, and closes with tests of road widths and of the location status. In the painting
 * tests, Delegate hands the view a SolidRenderer for an overlay, the view fills its tiles from it,
 * and the test runs the main loop until the pixels or counters are as expected, because tiles
 * arrive later than the call that asks for them. The renderers' counters and colour are atomic so
 * that the test can read and change them while tiles are drawn. Geometry, ordering and annotation
 * tests need no such wait and check the result straight after the call.
 */
#include "Platform/Location/LocationManager.h"
#include "Platform/MapKit/AnnotationView.h"
#include "Platform/MapKit/MapView.h"
#include "Platform/MapKit/MapViewDelegate.h"
#include "Platform/MapKit/PinAnnotationView.h"
#include "Platform/MapKit/PointAnnotation.h"
#include "Platform/MapKit/RoadWidth.h"

#include "TestSupport.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace platform;

namespace {

// Fills each tile with the colour it holds; counts what the view asked.
class SolidRenderer : public OverlayRenderer
{
public:
    explicit SolidRenderer(OverlayPtr overlay, QColor colour)
        : OverlayRenderer(std::move(overlay))
        , _colour(colour.rgba())
    {
    }
    void drawMapRect(const MapRect &mapRect, double, QPainter &context) override
    {
        // Counted before the fill, so a test that sees the expected count can't yet take the tile
        // as finished; the waits on draws therefore also ask hasPendingTiles().
        ++draws;
        // fromRgba() keeps the alpha. The QColor constructor that takes a QRgb would make the
        // colour opaque, and the transparent layers in the tests would then hide what lies below
        // them.
        context.fillRect(rectForMapRect(mapRect), QColor::fromRgba(_colour.load()));
    }
    bool canDrawMapRect(const MapRect &, double) override
    {
        // Questions are counted apart from draws, so a test can tell a renderer that was asked and
        // declined from one that was never asked.
        ++questions;
        return drawable.load();
    }
    // Changes only what the next draw will use. A tile already drawn keeps its picture until
    // setNeedsDisplay() or setNeedsDisplayInMapRect() is called.
    void setColour(QColor colour) { _colour = colour.rgba(); }

    std::atomic<int> draws{0};
    std::atomic<int> questions{0};
    std::atomic<bool> drawable{true};

private:
    std::atomic<QRgb> _colour;
};

// Bounds narrower than the world show whether tiles outside them are left without the overlay: at
// level 1 the eastern tiles begin at x = MapWorldWidth / 2, just where these bounds end.
class HalfOverlay : public Overlay
{
public:
    // The western half of the world only.
    MapRect boundingMapRect() const override { return {{0, 0}, {MapWorldWidth / 2, MapWorldWidth}}; }
};

class Delegate : public MapViewDelegate
{
public:
    OverlayRendererPtr rendererForOverlay(MapView *, const OverlayPtr &overlay) override
    {
        // An overlay that was not registered gives a null pointer, which is how a test makes an
        // overlay without a renderer.
        return renderers.value(overlay.get());
    }
    void regionDidChangeAnimated(MapView *, bool) override { ++regionChanges; }
    void annotationViewDidChangeDragState(MapView *, AnnotationView *, AnnotationView::DragState newState,
                                          AnnotationView::DragState) override
    {
        dragStates.append(newState);
    }
    void didSelectAnnotationView(MapView *, AnnotationView *view) override { selected.append(view); }

    // Keyed by address, so an entry means something only while its overlay lives; the tests hold
    // their overlays in local shared pointers.
    QHash<const Overlay *, OverlayRendererPtr> renderers;
    // Holds the new states in the order they were reported, so a repeated or missing step shows up
    // in a comparison of the whole list.
    QList<AnnotationView::DragState> dragStates;
    QList<AnnotationView *> selected;
    int regionChanges = 0;
};

// Each call renders the widget afresh with its children, so a test can poll it. The point counts
// in pixels of the grabbed image, which match widget coordinates at a device pixel ratio of 1.
QColor probe(QWidget &view, QPoint point)
{
    return view.grab().toImage().pixelColor(point);
}

} // namespace

TEST(MapViewTests, VisibleRectFitsTheBoundsAndIgnoresUnusableRects)
{
    MapView view;
    view.resize(400, 200);
    // The view is twice as wide as high, so the height decides the scale: 1000 map points on 200
    // pixels. The 400 pixels of width then show 2000 points, and the extra 1000 are split evenly,
    // which moves the left edge from 1000 to 500.
    view.setVisibleMapRect({{1000, 1000}, {1000, 1000}});
    // The bounds' aspect, the asked rectangle within, centred.
    EXPECT_EQ(view.visibleMapRect(), MapRect({{500, 1000}, {2000, 1000}}));
    // 400 pixels over 2000 map points, the same as 200 over 1000.
    EXPECT_DOUBLE_EQ(view.zoomScale(), 0.2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The null rectangle, one without width, one with a NaN origin and one of infinite width: each
    // must leave the rectangle set before in place, as no finite scale follows from it.
    for (const MapRect &unusable : {MapRectNull, MapRect{{0, 0}, {0, 100}}, MapRect{{nan, 0}, {10, 10}},
                                    MapRect{{0, 0}, {std::numeric_limits<double>::infinity(), 10}}}) {
        view.setVisibleMapRect(unusable);
        EXPECT_EQ(view.visibleMapRect(), MapRect({{500, 1000}, {2000, 1000}}));
    }
    // Padding: the rectangle fits within the bounds less the insets.
    view.setVisibleMapRect({{1000, 1000}, {1000, 1000}}, QMarginsF(0, 0, 200, 0), false);
    // The right inset of 200 leaves a square of 200 by 200 pixels at the left, which the square
    // rectangle fills exactly.
    EXPECT_EQ(view.rectForMapRect({{1000, 1000}, {1000, 1000}}), QRectF(0, 0, 200, 200));
}

TEST(MapViewTests, ConversionsRoundTrip)
{
    MapView view;
    view.resize(500, 300);
    const MapPoint vienna = mapPointForCoordinate({48.2, 16.37});
    // 10000 by 6000 has the 5:3 aspect of the 500 by 300 view, so nothing is widened and the
    // coordinate in the middle must land on pixel (250, 150).
    view.setVisibleMapRect({{vienna.x - 5000, vienna.y - 3000}, {10000, 6000}});
    const QPointF centre = view.convertCoordinateToPoint({48.2, 16.37}, &view);
    EXPECT_NEAR(centre.x(), 250, 1e-6);
    EXPECT_NEAR(centre.y(), 150, 1e-6);
    // Starts from a pixel away from the centre, so that an error of scale or direction in either
    // conversion can't cancel out by symmetry.
    const LocationCoordinate2D back = view.convertPointToCoordinate(QPointF(123, 45), &view);
    const QPointF again = view.convertCoordinateToPoint(back, &view);
    EXPECT_NEAR(again.x(), 123, 1e-6);
    EXPECT_NEAR(again.y(), 45, 1e-6);
}

TEST(MapViewTests, OverlaysKeepLevelsAndOrder)
{
    MapView view;
    Delegate delegate;
    view.setDelegate(&delegate);
    auto a = std::make_shared<Overlay>();
    auto b = std::make_shared<Overlay>();
    auto c = std::make_shared<Overlay>();
    auto d = std::make_shared<Overlay>();
    // Only this overlay gets a renderer; the others are there for their order, and one of them
    // later shows that a missing renderer is reported as null.
    delegate.renderers.insert(a.get(), std::make_shared<SolidRenderer>(a, Qt::red));
    view.addOverlay(a);
    view.addOverlay(b, OverlayLevel::AboveRoads);
    // The index counts within the level, not within the whole list: 0 puts the overlay ahead of
    // the one added without a level, but still behind both in AboveRoads.
    view.insertOverlay(c, 0, OverlayLevel::AboveLabels);
    view.addOverlay(d, OverlayLevel::AboveRoads);
    EXPECT_EQ(view.overlays(), QList<OverlayPtr>({b, d, c, a}));
    view.exchangeOverlayAtIndex(0, 1, OverlayLevel::AboveRoads);
    EXPECT_EQ(view.overlaysInLevel(OverlayLevel::AboveRoads), QList<OverlayPtr>({d, b}));
    // Swaps across levels: each overlay takes the other's level and place, so {d, b} and {c, a}
    // become {d, a} and {c, b}.
    view.exchangeOverlay(b, a);
    EXPECT_EQ(view.overlays(), QList<OverlayPtr>({d, a, c, b}));
    EXPECT_EQ(view.levelOfOverlay(a.get()), OverlayLevel::AboveRoads);
    EXPECT_EQ(view.rendererForOverlay(a), delegate.renderers.value(a.get()));
    EXPECT_EQ(view.rendererForOverlay(b), nullptr);
    view.removeOverlay(a);
    EXPECT_EQ(view.overlays(), QList<OverlayPtr>({d, c, b}));
    // The delegate still has a renderer for this overlay, so null shows that the view answers for
    // the overlays it holds and doesn't ask the delegate again.
    EXPECT_EQ(view.rendererForOverlay(a), nullptr);
}

TEST(MapViewTests, PaintsRenderersTilesAndRedrawsOnRequestFromAnyThread)
{
    MapView view;
    Delegate delegate;
    view.setDelegate(&delegate);
    // The rectangle set below has the same 2:1 aspect, so it isn't widened and each of the two
    // tiles covers 256 pixels: x up to 255 is western, from 256 on eastern.
    view.resize(512, 256);
    // Two tiles of level 1: the western and eastern half of the northern hemisphere.
    view.setVisibleMapRect({{0, 0}, {MapWorldWidth, MapWorldWidth / 2}});
    auto below = std::make_shared<HalfOverlay>();
    auto above = std::make_shared<Overlay>();
    auto belowRenderer = std::make_shared<SolidRenderer>(below, Qt::red);
    // With alpha 0 the upper layer is drawn and counted but leaves the red below visible.
    auto aboveRenderer = std::make_shared<SolidRenderer>(above, QColor(0, 0, 255, 0));
    delegate.renderers.insert(below.get(), belowRenderer);
    delegate.renderers.insert(above.get(), aboveRenderer);
    view.addOverlay(below, OverlayLevel::AboveRoads);
    view.addOverlay(above);
    view.show();

    // The red pixel alone isn't enough: the upper layer's tiles may still be on their way, and the
    // count taken below must be final.
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return probe(view, {100, 100}) == QColor(Qt::red) && !view.hasPendingTiles(); }));
    // Only the western tile lies within the lower overlay's bounds.
    EXPECT_NE(probe(view, {400, 100}), QColor(Qt::red));
    const int drawn = aboveRenderer->draws.load();

    // A renderer asks from a worker for the eastern tile to be drawn again.
    aboveRenderer->setColour(Qt::blue);
    // The rectangle of one map point lies at the western edge of the eastern half, so it touches a
    // single tile. The main thread waits in join(), so the call must return without needing the
    // main loop.
    std::thread([&] { aboveRenderer->setNeedsDisplayInMapRect({{MapWorldWidth / 2, 0}, {1, 1}}); }).join();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return probe(view, {400, 100}) == QColor(Qt::blue); }));
    // One more draw and no other: the request reached the eastern tile and left the western one
    // alone.
    EXPECT_EQ(aboveRenderer->draws.load(), drawn + 1);
    // The western tile kept its picture: the red below shows through the old transparent one.
    EXPECT_EQ(probe(view, {100, 100}), QColor(Qt::red));
}

TEST(MapViewTests, LayersOfATileShowAsIfDrawnOneAfterTheOther)
{
    MapView view;
    Delegate delegate;
    view.setDelegate(&delegate);
    view.resize(512, 256);
    view.setVisibleMapRect({{0, 0}, {MapWorldWidth, MapWorldWidth / 2}});
    auto bottom = std::make_shared<Overlay>();
    auto middle = std::make_shared<Overlay>();
    auto top = std::make_shared<HalfOverlay>();
    auto bottomRenderer = std::make_shared<SolidRenderer>(bottom, Qt::red);
    auto middleRenderer = std::make_shared<SolidRenderer>(middle, QColor(0, 0, 255, 128));
    auto topRenderer = std::make_shared<SolidRenderer>(top, Qt::green);
    // This opacity belongs to the renderer, not to its colour, so it is applied on top of an
    // opaque green.
    topRenderer->setAlpha(0.5);
    for (const auto &[overlay, renderer] : {std::pair{bottom, bottomRenderer}, {middle, middleRenderer}, {top, topRenderer}}) {
        delegate.renderers.insert(overlay.get(), renderer);
        view.addOverlay(overlay);
    }
    view.show();

    // Red, then half-transparent blue, then green at half opacity (western tile only).
    const auto near = [](QColor a, QColor b) {
        // Blending rounds in 8 bits, so each channel may be off by 2.
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        // The two lower overlays cover both tiles and need two draws each; the top one covers only
        // the western tile and needs one.
        return bottomRenderer->draws.load() >= 2 && middleRenderer->draws.load() >= 2 && topRenderer->draws.load() >= 1
               && !view.hasPendingTiles();
    }));
    // Blue with alpha 128 over red: 255 * 127 / 255 = 127 of red remains, and 128 of blue is
    // added.
    EXPECT_TRUE(near(probe(view, {400, 100}), QColor(127, 0, 128))) << probe(view, {400, 100}).name().toStdString();
    // Half of (127, 0, 128) plus half of (0, 255, 0) gives about (63, 128, 64).
    EXPECT_TRUE(near(probe(view, {100, 100}), QColor(63, 128, 64))) << probe(view, {100, 100}).name().toStdString();
    // No seam where the two tiles meet.
    EXPECT_TRUE(near(probe(view, {255, 100}), QColor(63, 128, 64)));
    EXPECT_TRUE(near(probe(view, {256, 100}), QColor(127, 0, 128)));

    // A new picture of one layer, and a new opacity of another, show at once.
    middleRenderer->setColour(QColor(0, 0, 255, 255));
    middleRenderer->setNeedsDisplay();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return near(probe(view, {400, 100}), QColor(0, 0, 255)); }));
    // Followed by a plain repaint rather than setNeedsDisplay(), so the new opacity must show
    // without the renderer being told to draw again.
    topRenderer->setAlpha(1);
    view.update();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return near(probe(view, {100, 100}), QColor(0, 255, 0)); }));
    EXPECT_TRUE(near(probe(view, {400, 100}), QColor(0, 0, 255)));
}

TEST(MapViewTests, RendererThatCannotDrawIsAskedAgainOnlyWhenItSaysSo)
{
    MapView view;
    Delegate delegate;
    view.setDelegate(&delegate);
    view.resize(256, 256);
    // The whole world in 256 by 256 pixels is a single tile, hence exactly one question below.
    view.setVisibleMapRect(MapRectWorld);
    auto overlay = std::make_shared<Overlay>();
    auto renderer = std::make_shared<SolidRenderer>(overlay, Qt::green);
    renderer->drawable = false;
    delegate.renderers.insert(overlay.get(), renderer);
    view.addOverlay(overlay);
    view.show();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return renderer->questions.load() == 1 && !view.hasPendingTiles(); }));
    view.update();
    // Nothing signals that a question was not asked, so the loop runs on for a while to give a
    // wrong one time to arrive.
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(renderer->questions.load(), 1);
    EXPECT_EQ(renderer->draws.load(), 0);
    // The flag alone tells the view nothing; setNeedsDisplay() is what makes it ask again.
    renderer->drawable = true;
    renderer->setNeedsDisplay();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return probe(view, {128, 128}) == QColor(Qt::green); }));
}

TEST(MapViewTests, AnnotationViewsSitAtTheirCoordinateAndFollowIt)
{
    MapView view;
    view.resize(400, 400);
    view.setCenterCoordinate({10, 10});
    auto annotation = std::make_shared<PointAnnotation>(LocationCoordinate2D{10, 10});
    view.addAnnotation(annotation);
    AnnotationView *mark = view.viewForAnnotation(annotation);
    // With no delegate set, the view makes a pin for the annotation itself, at once and without
    // being shown.
    ASSERT_NE(qobject_cast<PinAnnotationView *>(mark), nullptr);
    // The pin's tip, at its bottom centre, on the coordinate.
    EXPECT_EQ(QRectF(mark->geometry()).center().x(), 200);
    // QRect::bottom() is the last row inside the rectangle, so the lower edge is one further down.
    EXPECT_NEAR(mark->geometry().bottom() + 1, 200, 1);
    const QPoint before = mark->pos();
    // Only the annotation is told of its new place. The view must follow at once, as no main loop
    // runs before the check: 50 pixels right of the centre at 200 and no change in height.
    annotation->setCoordinate(view.convertPointToCoordinate(QPointF(250, 200), &view));
    EXPECT_EQ(mark->pos(), before + QPoint(50, 0));
    view.removeAnnotation(annotation);
    EXPECT_EQ(view.viewForAnnotation(annotation), nullptr);
    EXPECT_TRUE(view.annotations().isEmpty());
}

TEST(MapViewTests, ClickSelectsAndDragMovesADraggableMark)
{
    MapView view;
    Delegate delegate;
    view.setDelegate(&delegate);
    view.resize(400, 400);
    view.setCenterCoordinate({10, 10});
    view.show();
    auto annotation = std::make_shared<PointAnnotation>(LocationCoordinate2D{10, 10});
    view.addAnnotation(annotation);
    AnnotationView *mark = view.viewForAnnotation(annotation);
    // The mark's geometry is relative to its parent, while the mouse events below are sent to the
    // map view and need its coordinates.
    const QPoint onMark = mark->parentWidget()->mapTo(&view, mark->geometry().center());

    QTest::mouseClick(&view, Qt::LeftButton, {}, onMark);
    EXPECT_EQ(view.selectedAnnotations(), QList<AnnotationPtr>({annotation}));
    EXPECT_TRUE(mark->isSelected());
    EXPECT_EQ(delegate.selected, QList<AnnotationView *>({mark}));

    mark->setDraggable(true);
    // Kept to show that dragging a mark leaves the map where it is, unlike a drag on the open map.
    const MapRect visible = view.visibleMapRect();
    QTest::mousePress(&view, Qt::LeftButton, {}, onMark);
    // Two moves, yet the list below holds Dragging once: states are reported when they change, not
    // for each move.
    QTest::mouseMove(&view, onMark + QPoint(30, 10));
    QTest::mouseMove(&view, onMark + QPoint(60, 20));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, onMark + QPoint(60, 20));
    EXPECT_EQ(view.visibleMapRect(), visible);
    EXPECT_EQ(delegate.dragStates, QList<AnnotationView::DragState>({AnnotationView::DragState::Starting,
                                                                     AnnotationView::DragState::Dragging,
                                                                     AnnotationView::DragState::Ending,
                                                                     AnnotationView::DragState::None}));
    // The press was on the middle of the mark, not its tip. The tip must move from (200, 200) by
    // the mouse's (60, 20) and not jump to the pointer.
    const QPointF tip = view.convertCoordinateToPoint(annotation->coordinate(), &view);
    EXPECT_NEAR(tip.x(), 260, 1);
    EXPECT_NEAR(tip.y(), 220, 1);
}

TEST(MapViewTests, DragOnTheOpenMapPans)
{
    MapView view;
    Delegate delegate;
    view.setDelegate(&delegate);
    view.resize(400, 400);
    view.setCenterCoordinate({10, 10});
    view.show();
    // The coordinate under the pointer at the press must still be under it at the release, 50
    // pixels right and 20 down.
    const LocationCoordinate2D under = view.convertPointToCoordinate(QPointF(100, 100), &view);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&view, QPoint(150, 120));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(150, 120));
    const QPointF moved = view.convertCoordinateToPoint(under, &view);
    EXPECT_NEAR(moved.x(), 150, 1e-6);
    EXPECT_NEAR(moved.y(), 120, 1e-6);
}

TEST(MapViewTests, RoadWidthByZoomLevel)
{
    struct Case
    {
        double level;
        double width;
    };
    // In map points: the width on screen divided by the zoom scale.
    for (const Case &c : {Case{3, 1}, Case{10, 1}, Case{12, 2}, Case{15, 3.5}, Case{20, 6}, Case{23, 6}}) {
        // Level 20 is the scale of 1 pixel per map point, and each level below halves it. At level
        // 15 the scale is 1/32, so a road 3.5 pixels wide on screen is 112 map points wide.
        const double scale = std::exp2(c.level - 20);
        EXPECT_DOUBLE_EQ(roadWidthAtZoomScale(scale) * scale, c.width) << c.level;
    }
    // A scale of 0 has no level and can't be divided by, so the width is 0 rather than infinite or
    // NaN.
    EXPECT_EQ(roadWidthAtZoomScale(0), 0);
}

TEST(LocationManagerTests, StatusChangesReachEveryDelegate)
{
    struct Recorder : LocationManagerDelegate
    {
        void didChangeAuthorizationStatus(LocationManager *, int status) override { statuses.append(status); }
        QList<int> statuses;
    };
    // The status is shared by all managers, so it is put back at the end for the tests that
    // follow.
    const int before = LocationManager::authorizationStatus();
    // A settled status: a manager made while it is open would settle it first.
    LocationManager::setAuthorizationStatus(LocationManager::Authorized);
    // Lets the news of this change pass before the delegates are set, so that they record only
    // what comes after.
    moraveltest::runMainLoopFor(10);
    LocationManager first;
    LocationManager second;
    Recorder a;
    Recorder b;
    first.setDelegate(&a);
    second.setDelegate(&b);
    LocationManager::setAuthorizationStatus(LocationManager::Denied);
    // Setting the same status again is no change, so each delegate must hear of Denied once.
    LocationManager::setAuthorizationStatus(LocationManager::Denied);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !a.statuses.isEmpty() && !b.statuses.isEmpty(); }));
    // The wait above ends at the first report; this gives a wrong second one time to arrive.
    moraveltest::runMainLoopFor(10);
    EXPECT_EQ(a.statuses, QList<int>({LocationManager::Denied}));
    EXPECT_EQ(b.statuses, QList<int>({LocationManager::Denied}));
    LocationManager::setAuthorizationStatus(before);
    moraveltest::runMainLoopFor(10);
}
