/*
 * Exercises the geo view by sending it synthetic mouse, wheel, gesture and key events and reading
 * back its target, centre, zoom level and selection. GeoViewFixture gives a test a view of known
 * size and place over tiles of known colour, and the send helpers deliver events synchronously, so
 * results can be checked on the next line. Work that the view puts off, such as wheel scrolling
 * and failure alerts, needs the main loop to run first. Two conventions run through the tests:
 * view points have y going up while widget positions have it going down, and a smaller zoom level
 * is a closer view.
 */
#include "GeoView.h"

#include "AbstractMapServer.h"
#include "ColourTilesServer.h"
#include "GeoViewTestPlaces.h"
#include "HVObject.h"
#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "TestSupport.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/InputEvents.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace GeoViewTestsFile {

// The view with its fields at hand, counting the forced reloads of its map.
class TestGeoView : public GeoView
{
public:
    using GeoView::GeoView;
    using GeoView::_mouseDownPoint;
    using GeoView::_selectionRect;
    using GeoView::_zoomLevel;

    // Counts first and then lets the real reload happen, so the view behaves as usual. Unforced
    // updates pass uncounted.
    void updateBackgroundMap(bool force) override
    {
        if (force)
            ++forcedUpdates;
        GeoView::updateBackgroundMap(force);
    }
    // Replaces the base method and does not call it: the tests need to know how often the view
    // asked, not the work itself.
    void updateVisibleElements() override { ++visibleUpdates; }

    int forcedUpdates = 0;
    int visibleUpdates = 0;
};

// An observed object with one text key, "location", as the picker's controller offers one.
class LocationModel : public HVObject
{
public:
    QVariant location() const { return _location; }
    // Goes through changeValueForKey so that observers, among them a bound view, learn of the new
    // text.
    void setLocation(const QVariant &location) { changeValueForKey("location", _location, location); }

private:
    QVariant _location;
};

// Runs as a namespace-scope initialiser, before the tests start. It makes "location" readable and
// writable by name, which the value binding relies on when it is given that key path.
const auto locationModelRegistration =
    platform::ClassRegistration<LocationModel, platform::Object>(QStringLiteral("GeoViewTestLocationModel"))
        .property("location", &LocationModel::location, &LocationModel::setLocation);

using geoviewtest::frankfurt;

// A 300 by 200 view centred on Frankfurt at level 9 with its grid built.
struct GeoViewFixture
{
    // Size and centre are set before the display rectangle is updated, so conversions between
    // screen and geo points are valid from a test's first line.
    GeoViewFixture()
    {
        view.setFrame(QRectF(0, 0, 300, 200));
        view.setCenterGeoPoint(frankfurt());
        view.updateDisplayGeoRect();
    }
    // Declared before the view and so destroyed after it: the view never outlives the server its
    // tiles come from.
    ColourTilesServerScope tiles;
    TestGeoView view;
};

// y-up view point → the widget's y-down position.
QPointF at(const GeoView &view, CGPoint point)
{
    return view.widgetPointFromViewPoint(point);
}

// Takes the point in the view's y-up coordinates and sends the event directly, without a window
// system. On release the set of held buttons is empty, because Qt reports the state after the
// event.
void sendMouse(GeoView &view, QEvent::Type type, CGPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF position = at(view, point);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, position, view.mapToGlobal(position), Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(&view, &event);
}

// Tells whether the event was still accepted after delivery, which is how the tests see that the
// view used the key.
bool sendKey(GeoView &view, int key, Qt::KeyboardModifiers modifiers, const QString &text = QString())
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

// The angle is in eighths of a degree, so 120 is one notch of a common wheel; the pixel delta
// stands for a trackpad's finer movement. The position is the middle of the 300 by 200 view.
void sendWheel(GeoView &view, QPoint angleDelta, Qt::KeyboardModifiers modifiers, QPoint pixelDelta = QPoint())
{
    const QPointF position(150, 100);
    QWheelEvent event(position, view.mapToGlobal(position), pixelDelta, angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &event);
}

// Counts the beeps for the length of a test.
struct BeepCounter
{
    BeepCounter() { previous = platform::Application::setBeepHandler([this] { ++beeps; }); }
    ~BeepCounter() { platform::Application::setBeepHandler(previous); }
    int beeps = 0;
    std::function<void()> previous;
};

// Counts one notification of one object.
struct NotificationCounter
{
    // The observer captures this, so the destructor must remove it by its token. Declared after
    // the fixture, a counter also goes before the view it watches.
    NotificationCounter(const QString &name, const void *object)
    {
        token = platform::NotificationCenter::defaultCenter().addObserver(
            name, object, [this](const platform::Notification &) { ++count; });
    }
    ~NotificationCounter() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
    int count = 0;
    platform::NotificationCenter::Token token = 0;
};

} // namespace GeoViewTestsFile

using namespace GeoViewTestsFile;

// ---- Target point ----

TEST(GeoViewTarget, TextSetsTheTargetWithItsAltitudeAndCentresOnIt)
{
    GeoViewFixture f;
    EXPECT_FALSE(f.view.drawsTargetMarker());
    f.view.setValueForTarget(QStringLiteral("7.1,50.2"));
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLongitude(), 7.1);
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLatitude(), 50.2);
    // A text without a third number gives altitude 0.
    EXPECT_EQ(f.view.targetGeoPoint().alt, 0);
    EXPECT_TRUE(f.view.drawsTargetMarker());
    EXPECT_NEAR(f.view.centerGeoPoint().lon, 7.1, 1e-12);
    EXPECT_NEAR(f.view.centerGeoPoint().lat, 50.2, 1e-12);

    f.view.setValueForTarget(QStringLiteral("7.2,50.3,300"));
    EXPECT_EQ(f.view.valueForTarget(), QStringLiteral("7.20000,50.30000,300.000"));
}

TEST(GeoViewTarget, RepeatsWithinTheToleranceNeitherCentreNorReload)
{
    GeoViewFixture f;
    f.view.setTargetGeoPoint(HVMakeGeoPoint(0, 0, 7.1, 50.2));
    // Taken after the first target, whose own reload must not count against the repeat.
    const int reloads = f.view.forcedUpdates;
    const GeoPoint centre = f.view.centerGeoPoint();
    // Both coordinates are off by 0.000009 degrees, about a metre in latitude. The view treats
    // that as the same place and keeps 7.1 rather than the new value.
    f.view.setTargetGeoPoint(HVMakeGeoPoint(0, 0, 7.100009, 50.199991));
    EXPECT_EQ(f.view.forcedUpdates, reloads);
    EXPECT_EQ(f.view.centerGeoPoint(), centre);
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLongitude(), 7.1);
    // A move in one coordinate only is a new target.
    f.view.setTargetGeoPointLatitude(50.3);
    // Latitude moves by 0.1 degrees, well past the tolerance, while longitude stays; one differing
    // coordinate is enough.
    EXPECT_GT(f.view.forcedUpdates, reloads);
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLatitude(), 50.3);
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLongitude(), 7.1);
}

TEST(GeoViewTarget, PointsAndTextsWithoutAPlaceAreIgnored)
{
    GeoViewFixture f;
    // Latitude 91 lies beyond the pole and longitude -181 beyond the date line; both are dropped
    // without a marker appearing.
    f.view.setTargetGeoPoint(HVMakeGeoPoint(0, 0, 7.1, 91));
    f.view.setTargetGeoPoint(HVMakeGeoPoint(0, 0, -181, 50.2));
    EXPECT_FALSE(f.view.drawsTargetMarker());
    f.view.setValueForTarget(QStringLiteral("7.1,50.2"));
    const QString target = f.view.valueForTarget();
    // In "7,5x" the comma separates two parts, and the second is no number. The last two texts are
    // well formed but hold a coordinate of 0, which this view doesn't accept as a place.
    for (const char *text : {"", "7.1", "abc,50.2", "7.1,", "nan,50.2", "7.1,inf", "200,50", "7.1,-95", "7,5x", "0,0", "7.1,0"}) {
        f.view.setValueForTarget(QString::fromLatin1(text));
        EXPECT_EQ(f.view.valueForTarget(), target) << text;
    }
}

TEST(GeoViewTarget, ValueBindingCarriesTheTargetBothWays)
{
    GeoViewFixture f;
    auto model = std::make_shared<LocationModel>();
    model->setLocation(QStringLiteral("7.1,50.2,0"));
    f.view.bind(GeoView::ValueBinding, model, QStringLiteral("location"));
    // Binding delivers the current text at once.
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLongitude(), 7.1);
    model->setLocation(QStringLiteral("8.5,49.9,12"));
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLatitude(), 49.9);
    EXPECT_EQ(f.view.targetGeoPoint().alt, 12);

    // Zooming to a rect that holds the target leaves it; to one that does not, moves it to the
    // rect's centre and tells the bound object.
    GeoRect around = HVZeroGeoRect;
    // Spans 8.4 to 8.6 by 49.8 to 50.0, with the target 8.5,49.9 inside.
    around.botLeft = HVMakeGeoPoint(0, 0, 8.4, 49.8);
    around.topRight = HVMakeGeoPoint(0, 0, 8.6, 50.0);
    f.view.zoomToGeoRect(around, false);
    // The model still has the text exactly as it was set. Had the view written back, it would read
    // with five decimals and an altitude of 12.000.
    EXPECT_EQ(model->location().toString(), QStringLiteral("8.5,49.9,12"));
    GeoRect elsewhere = HVZeroGeoRect;
    elsewhere.botLeft = HVMakeGeoPoint(0, 0, 6.0, 51.0);
    elsewhere.topRight = HVMakeGeoPoint(0, 0, 6.2, 51.2);
    f.view.zoomToGeoRect(elsewhere, false);
    // The centre of 6.0 to 6.2 by 51.0 to 51.2, in the view's own format. The old altitude of 12
    // doesn't carry over to the new target.
    EXPECT_EQ(model->location().toString(), QStringLiteral("6.10000,51.10000,0.000"));
    EXPECT_NEAR(f.view.targetGeoPointLongitude(), 6.1, 1e-9);
    // Ends the link while both view and model still exist.
    f.view.unbind(GeoView::ValueBinding);
}

// ---- Selection rectangle and zoom by mouse ----

TEST(GeoViewSelection, RectangleShowsOnlyPastTenPointsBothWaysThenFollows)
{
    GeoViewFixture f;
    f.view.setDragInteractionMode(GeoView::DragSelectionRectangle);
    sendMouse(f.view, QEvent::MouseButtonPress, {100, 50});
    // The drag is now 8 wide and 40 high. One side past ten points isn't enough, so the drag is
    // under way but its rectangle is still empty.
    sendMouse(f.view, QEvent::MouseMove, {108, 90});
    EXPECT_TRUE(f.view.duringDragSelection());
    EXPECT_EQ(f.view.currentSelectionRect(), CGRectZero);
    // At 30 by 40 both sides pass ten, and the rectangle appears with its origin at the press
    // point.
    sendMouse(f.view, QEvent::MouseMove, {130, 90});
    EXPECT_EQ(f.view.currentSelectionRect(), CGRectMake(100, 50, 30, 40));
    // Once shown, a smaller rect replaces it.
    sendMouse(f.view, QEvent::MouseMove, {95, 45});
    // The pointer is now left of and below the press point, so the origin moves to the pointer:
    // from 95,45 to 100,50 makes 5 by 5. The ten-point rule no longer applies once a rectangle has
    // been shown.
    EXPECT_EQ(f.view.currentSelectionRect(), CGRectMake(95, 45, 5, 5));
    sendMouse(f.view, QEvent::MouseButtonRelease, {95, 45});
    EXPECT_FALSE(f.view.duringDragSelection());
    EXPECT_EQ(f.view._selectionRect, CGRectZero);
    // Coordinates of -1 mean that no press is being tracked.
    EXPECT_EQ(f.view._mouseDownPoint, (CGPoint{-1, -1}));
}

TEST(GeoViewSelection, ClickZoomsInAndOptionClickZoomsOutAroundTheClickedPlace)
{
    GeoViewFixture f;
    f.view.setDragInteractionMode(GeoView::DragZoomRectangle);
    // Read before the click, because zooming recentres the map and the same screen point then
    // means another place.
    const GeoPoint clicked = f.view.geoPointForScreenPoint({200, 150});
    sendMouse(f.view, QEvent::MouseButtonPress, {200, 150});
    EXPECT_TRUE(f.view.isTrackingForZoom());
    // Moves 3 by 2 points, too little for a rectangle, so the release still counts as a click.
    sendMouse(f.view, QEvent::MouseMove, {203, 152});
    sendMouse(f.view, QEvent::MouseButtonRelease, {203, 152});
    EXPECT_FALSE(f.view.isTrackingForZoom());
    EXPECT_EQ(f.view.zoomLevel(), 8);
    // The new centre is the place under the press at 200,150, not under the release at 203,152.
    EXPECT_NEAR(f.view.centerGeoPoint().lon, clicked.lon, 1e-9);
    EXPECT_NEAR(f.view.centerGeoPoint().lat, clicked.lat, 1e-9);

    // Has to be read again here: the first click has changed both centre and level.
    const GeoPoint other = f.view.geoPointForScreenPoint({60, 40});
    sendMouse(f.view, QEvent::MouseButtonPress, {60, 40}, Qt::AltModifier);
    // With Option held the press doesn't start zoom tracking; the step from 8 back to 9 comes from
    // the click alone.
    EXPECT_FALSE(f.view.isTrackingForZoom());
    sendMouse(f.view, QEvent::MouseButtonRelease, {60, 40}, Qt::AltModifier);
    EXPECT_EQ(f.view.zoomLevel(), 9);
    EXPECT_NEAR(f.view.centerGeoPoint().lon, other.lon, 1e-9);
    EXPECT_NEAR(f.view.centerGeoPoint().lat, other.lat, 1e-9);
}

TEST(GeoViewSelection, DraggedRectangleZoomsToFitItAroundItsCentre)
{
    GeoViewFixture f;
    f.view.setDragInteractionMode(GeoView::DragZoomRectangle);
    // The geo rectangle is worked out while the map still stands as it did for the drag, since the
    // release moves it.
    const GeoRect dragged = f.view.geoRectForScreenRect(CGRectMake(100, 60, 60, 40));
    sendMouse(f.view, QEvent::MouseButtonPress, {100, 60});
    sendMouse(f.view, QEvent::MouseMove, {160, 100});
    EXPECT_EQ(f.view._selectionRect, CGRectMake(100, 60, 60, 40));
    // Asked for before the release, so the drag is compared with the view's own answer for this
    // rectangle. The later check that it is below 9 makes sure a real zoom was needed.
    const long expected = f.view.zoomLevelForGeoRect(dragged);
    sendMouse(f.view, QEvent::MouseButtonRelease, {160, 100});
    EXPECT_EQ(f.view.zoomLevel(), expected);
    EXPECT_LT(expected, 9);
    EXPECT_NEAR(f.view.centerGeoPoint().lon, HVGeoRectGetCenter(dragged).lon, 1e-9);
    EXPECT_NEAR(f.view.centerGeoPoint().lat, HVGeoRectGetCenter(dragged).lat, 1e-9);
    EXPECT_EQ(f.view._selectionRect, CGRectZero);
}

TEST(GeoViewSelection, ClickMovesAShownTargetAndZoomChangesResetTheSelection)
{
    GeoViewFixture f;
    NotificationCounter zooms(GeoView::ZoomLevelChangedNotification, &f.view);
    // A click moves the target here because one is already shown; the place is read only after
    // this call, since setting a target recentres the map.
    f.view.setTargetGeoPoint(frankfurt());
    const GeoPoint clicked = f.view.geoPointForScreenPoint({40, 30});
    sendMouse(f.view, QEvent::MouseButtonPress, {40, 30});
    sendMouse(f.view, QEvent::MouseButtonRelease, {40, 30});
    EXPECT_NEAR(f.view.targetGeoPointLongitude(), clicked.lon, 1e-9);
    EXPECT_NEAR(f.view.targetGeoPointLatitude(), clicked.lat, 1e-9);

    f.view.setDragInteractionMode(GeoView::DragSelectionRectangle);
    sendMouse(f.view, QEvent::MouseButtonPress, {100, 50});
    sendMouse(f.view, QEvent::MouseMove, {150, 90});
    // The view is already at level 9, so nothing is announced and the drag goes on.
    f.view.setZoomLevel(9);
    EXPECT_EQ(zooms.count, 0);
    EXPECT_TRUE(f.view.duringDragSelection());
    f.view.setZoomLevel(7);
    EXPECT_EQ(zooms.count, 1);
    // At another level the screen rectangle would cover a different area, and the running drag is
    // dropped with it.
    EXPECT_FALSE(f.view.duringDragSelection());
}

// ---- Drag scrolling ----

TEST(GeoViewScrolling, DragScrollMovesTheMapWithThePointerAndTellsOnce)
{
    GeoViewFixture f;
    NotificationCounter moves(GeoView::CenterGeoPointChangedNotification, &f.view);
    // The place under the pointer at the start; at the end it must be found where the pointer was
    // let go.
    const GeoPoint under = f.view.geoPointForScreenPoint({100, 100});
    const QPointF position = at(f.view, {100, 100});
    // Made by hand because trackForScroll() takes the event that started the scroll. It doesn't go
    // through sendMouse, where the press would be handled by the current drag mode.
    QMouseEvent press(QEvent::MouseButtonPress, position, position, f.view.mapToGlobal(position), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    f.view.trackForScroll(&press);
    EXPECT_TRUE(f.view.isTrackingForScroll());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    sendMouse(f.view, QEvent::MouseMove, {130, 90});
    sendMouse(f.view, QEvent::MouseMove, {160, 80});
    // One update of the visible elements for each move, while the notice of the changed centre is
    // held back until the release.
    EXPECT_EQ(f.view.visibleUpdates, 2);
    EXPECT_TRUE(f.view.inScrollAnimation());
    EXPECT_EQ(moves.count, 0);
    sendMouse(f.view, QEvent::MouseButtonRelease, {160, 80});
    EXPECT_FALSE(f.view.isTrackingForScroll());
    EXPECT_FALSE(f.view.inScrollAnimation());
    // Qt keeps override cursors on an application-wide stack, so a cursor left behind would show
    // in all windows.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(moves.count, 1);
    // The place that was under the pointer went with it.
    const CGPoint now = f.view.screenPointForGeoPoint(under);
    // Two moves of 30 right and 10 down add up: 100 + 60 = 160 across and 100 - 20 = 80 up.
    EXPECT_NEAR(now.x, 160, 1e-6);
    EXPECT_NEAR(now.y, 80, 1e-6);
}

TEST(GeoViewScrolling, KeyHeldScrollEndsAtTheKeyRelease)
{
    GeoViewFixture f;
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Started by a key instead of a mouse press, the scroll shows the open hand and lasts as long
    // as the key is held.
    f.view.trackForScroll(&space);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    sendMouse(f.view, QEvent::MouseButtonPress, {100, 100});
    sendMouse(f.view, QEvent::MouseMove, {110, 100});
    sendMouse(f.view, QEvent::MouseButtonRelease, {110, 100});
    // Letting go of the mouse ends one drag but not the scroll mode, so another drag could follow.
    EXPECT_TRUE(f.view.isTrackingForScroll());
    // The last argument marks an auto-repeat. A held key can produce such releases, and taking one
    // for the real release would end the scroll too early.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(&f.view, &repeat);
    EXPECT_TRUE(f.view.isTrackingForScroll());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&f.view, &release);
    EXPECT_FALSE(f.view.isTrackingForScroll());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---- Wheel and gesture ----

TEST(GeoViewWheel, OptionWheelZoomsOnlyPastOne)
{
    GeoViewFixture f;
    // One notch up steps one level closer, from 9 to 8; one notch down goes back.
    sendWheel(f.view, QPoint(0, 120), Qt::AltModifier);
    EXPECT_EQ(f.view.zoomLevel(), 8);
    sendWheel(f.view, QPoint(0, -120), Qt::AltModifier);
    EXPECT_EQ(f.view.zoomLevel(), 9);
    // Some window systems make Alt + wheel a horizontal turn.
    sendWheel(f.view, QPoint(120, 0), Qt::AltModifier);
    EXPECT_EQ(f.view.zoomLevel(), 8);
    // Pixel deltas of 1 and -1 don't exceed the threshold of one, so the level stays where it is.
    sendWheel(f.view, QPoint(), Qt::AltModifier, QPoint(0, 1));
    sendWheel(f.view, QPoint(), Qt::AltModifier, QPoint(0, -1));
    EXPECT_EQ(f.view.zoomLevel(), 8);
}

TEST(GeoViewWheel, PlainWheelMovesTheMapEveryTenthAndDisposeStopsTheTimer)
{
    // Comes before the fixture so that the view lives wholly under the manual clock, which moves
    // only when the test advances it.
    ManualClockScope clock;
    GeoViewFixture f;
    // Lets work queued while the view was set up run off, so that it doesn't disturb the positions
    // and counts taken below.
    moraveltest::runMainLoopFor(20);
    const CGPoint before = f.view.screenPointForGeoPoint(frankfurt());
    sendWheel(f.view, QPoint(), Qt::NoModifier, QPoint(4, 10));
    sendWheel(f.view, QPoint(), Qt::NoModifier, QPoint(2, 5));
    // Both events are summed before anything moves: 4 + 2 = 6 across and 10 + 5 = 15 down. The y
    // part is negative because view coordinates go up.
    EXPECT_EQ(f.view.scrollState()->offset(), (CGPoint{6, -15}));
    ASSERT_TRUE(f.view.scrollState()->updateTimer());
    // The map hasn't moved yet; the offset waits for the timer.
    EXPECT_EQ(f.view.screenPointForGeoPoint(frankfurt()), before);
    // Just over a tenth of a second, enough for one turn of the update timer.
    clock.advanceSeconds(0.11);
    // The clock is manual but the timer still fires from the main loop, so the loop has to run.
    // The limit of 2000 keeps a missing update from hanging the test.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return f.view.visibleUpdates > 0; }, 2000));
    const CGPoint after = f.view.screenPointForGeoPoint(frankfurt());
    EXPECT_NEAR(after.x - before.x, 6, 1e-9);
    EXPECT_NEAR(after.y - before.y, -15, 1e-9);
    // The timer has used up the offset; if it stayed, the next turn would move the map by it
    // again.
    EXPECT_EQ(f.view.scrollState()->offset(), CGPointZero);
    // The full reload follows a second of wheel silence.
    EXPECT_TRUE(HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(
        QString::asprintf("%p_deferredReloadBackoundMap", static_cast<const void *>(&f.view))));

    f.view.dispose();
    EXPECT_FALSE(f.view.scrollState()->updateTimer());
    const int updates = f.view.visibleUpdates;
    // Puts an offset in by hand after disposal. With the timer gone, half a second passes and
    // nothing picks it up.
    f.view.scrollState()->offset({5, 5});
    clock.advanceSeconds(0.5);
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(f.view.visibleUpdates, updates);
}

TEST(GeoViewWheel, PinchZoomsOnceItsMagnificationPassesTen)
{
    GeoViewFixture f;
    // Builds a two-finger trackpad gesture at the middle of the view. For a zoom event the value
    // is the change in magnification since the last one.
    const auto pinch = [&](Qt::NativeGestureType type, double value) {
        const QPointF position(150, 100);
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, position, position,
                                  f.view.mapToGlobal(position), value, QPointF(), 0);
        QCoreApplication::sendEvent(&f.view, &event);
    };
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, 0.06);
    EXPECT_EQ(f.view.zoomLevel(), 9);
    // 0.06 + 0.05 = 0.11 passes a tenth, or ten in hundredths, where 0.06 alone did not: one level
    // closer.
    pinch(Qt::ZoomNativeGesture, 0.05);
    EXPECT_EQ(f.view.zoomLevel(), 8);
    // Pinching back by 0.08 is not enough for a step the other way.
    pinch(Qt::ZoomNativeGesture, -0.08);
    EXPECT_EQ(f.view.zoomLevel(), 8);
    pinch(Qt::EndNativeGesture, 0);
    pinch(Qt::BeginNativeGesture, 0);
    // A new gesture with -0.11 passes the threshold in one event and steps back out to 9.
    pinch(Qt::ZoomNativeGesture, -0.11);
    EXPECT_EQ(f.view.zoomLevel(), 9);
}

// ---- Keys ----

TEST(GeoViewKeys, CommandDigitsChooseLevelsAndPlusMinusStepOrBeep)
{
    GeoViewFixture f;
    BeepCounter beeps;
    // Pairs of digit and resulting level. The steps are uneven, and 7 and 9 both end at 11.
    const struct
    {
        int key;
        long level;
    } digits[] = {{Qt::Key_1, 1}, {Qt::Key_2, 3}, {Qt::Key_5, 7}, {Qt::Key_7, 11}, {Qt::Key_9, 11}};
    for (const auto &d : digits) {
        // Qt's codes for the digit keys equal their character codes, so the key also serves as the
        // event's text. ControlModifier is the Command key on macOS.
        EXPECT_TRUE(sendKey(f.view, d.key, Qt::ControlModifier, QString(QChar(d.key))));
        EXPECT_EQ(f.view.zoomLevel(), d.level) << d.key - Qt::Key_0;
    }
    // The last digit left the view at level 11, where Minus can't go further out. The key is still
    // accepted, so it doesn't travel on, and the view beeps.
    EXPECT_TRUE(sendKey(f.view, Qt::Key_Minus, Qt::ControlModifier, QStringLiteral("-")));
    EXPECT_EQ(beeps.beeps, 1);
    f.view.setZoomLevel(0);
    // Shift comes along because many keyboards need it for a plus sign. Level 0 is the closest, so
    // this beeps too.
    EXPECT_TRUE(sendKey(f.view, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("+")));
    EXPECT_EQ(f.view.zoomLevel(), 0);
    EXPECT_EQ(beeps.beeps, 2);
    EXPECT_TRUE(sendKey(f.view, Qt::Key_Minus, Qt::ControlModifier, QStringLiteral("-")));
    // Away from the limit the same key works and stays silent: 0 becomes 1 and the count remains
    // 2.
    EXPECT_EQ(f.view.zoomLevel(), 1);
    EXPECT_EQ(beeps.beeps, 2);
    // With Option as well it is no key of the view.
    EXPECT_FALSE(f.view.performKeyEquivalent(
        std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier).get()));
    EXPECT_EQ(f.view.zoomLevel(), 1);
}

TEST(GeoViewKeys, ArrowsScrollHalfAViewOrZoomWithCommandWhenFocused)
{
    GeoViewFixture f;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier);
    // Without focus the view declines the key and leaves it to others; the same event is taken
    // after becomeFirstResponder().
    EXPECT_FALSE(f.view.performKeyMove(&up));
    f.view.becomeFirstResponder();
    EXPECT_TRUE(f.view.performKeyMove(&up));
    EXPECT_EQ(f.view.zoomLevel(), 8);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_TRUE(f.view.performKeyMove(&down));
    EXPECT_EQ(f.view.zoomLevel(), 9);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(f.view.performKeyMove(&right));
    // A plain arrow scrolls by animation instead of jumping, so the test checks that one is
    // running and then cancels it before going on.
    ASSERT_TRUE(f.view.scrollAndScaleAnimation()->isAnimating());
    f.view.cancelAnimation();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(f.view.performKeyMove(&other));
}

TEST(GeoViewKeys, DebugKeyStepsTheCoverageLevelRound)
{
    GeoViewFixture f;
    // Six presses go through 1 to 5 and come back to 0, the level the view started with.
    for (long expected : {1, 2, 3, 4, 5, 0}) {
        EXPECT_TRUE(sendKey(f.view, Qt::Key_D, Qt::ControlModifier, QStringLiteral("d")));
        EXPECT_EQ(f.view.debugLevel(), expected);
    }
}

TEST(GeoViewKeys, VirtualKeyCodesOfTheArrows)
{
    // These are the macOS virtual key codes for the arrow keys; a key outside the table gives
    // VirtualKeyCodeNone.
    EXPECT_EQ(platform::virtualKeyCodeForQtKey(Qt::Key_Left), 123);
    EXPECT_EQ(platform::virtualKeyCodeForQtKey(Qt::Key_Right), 124);
    EXPECT_EQ(platform::virtualKeyCodeForQtKey(Qt::Key_Down), 125);
    EXPECT_EQ(platform::virtualKeyCodeForQtKey(Qt::Key_Up), 126);
    EXPECT_EQ(platform::virtualKeyCodeForQtKey(Qt::Key_A), platform::VirtualKeyCodeNone);
}

// ---- Copy and paste ----

TEST(GeoViewPasteboard, CopyPutsTheTargetAsQuotedTextWithATrailingComma)
{
    GeoViewFixture f;
    f.view.setValueForTarget(QStringLiteral("7.1,50.2"));
    f.view.becomeFirstResponder();
    EXPECT_TRUE(sendKey(f.view, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c")));
    // The clipboard gets six decimals and no altitude, unlike valueForTarget() with its five
    // decimals and third number.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\"7.100000,50.200000\","));
}

TEST(GeoViewPasteboard, PastingAMapLinkSetsTheTargetAndLevelNine)
{
    GeoViewFixture f;
    auto model = std::make_shared<LocationModel>();
    f.view.bind(GeoView::ValueBinding, model, QStringLiteral("location"));
    // Starts away from level 9, so the jump there can be seen.
    f.view.setZoomLevel(3);
    // The link gives latitude before longitude, the reverse of the view's own text. Its z=12 has
    // no say in the level, which becomes 9.
    QGuiApplication::clipboard()->setText(QStringLiteral("https://maps.example.com/maps?ll=50.2,7.1&z=12"));
    f.view.performAction(QStringLiteral("paste:"), nullptr);
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLongitude(), 7.1);
    EXPECT_DOUBLE_EQ(f.view.targetGeoPointLatitude(), 50.2);
    EXPECT_EQ(f.view.zoomLevel(), 9);
    // Pasting counts as a change made in the view, so the bound object is told as well.
    EXPECT_EQ(model->location().toString(), QStringLiteral("7.10000,50.20000,0.000"));
    f.view.unbind(GeoView::ValueBinding);
}

TEST(GeoViewPasteboard, LinksWithoutTwoNumbersInRangeChangeNothing)
{
    GeoViewFixture f;
    f.view.setZoomLevel(3);
    f.view.becomeFirstResponder();
    // The texts fail in turn for having no link, no ll value, one number, a word, latitude 95,
    // longitude 190 and a latitude that is not a number.
    for (const char *text : {"no link at all", "https://maps.example.com/?q=Frankfurt", "https://x/?ll=50.2",
                             "https://x/?ll=abc,7.1", "https://x/?ll=95,7.1", "https://x/?ll=50.2,190",
                             "https://x/?ll=nan,7.1"}) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
        // The key is accepted even when the clipboard holds nothing usable; level 3 and the
        // missing marker show that nothing was applied.
        EXPECT_TRUE(sendKey(f.view, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v")));
        EXPECT_EQ(f.view.zoomLevel(), 3) << text;
        EXPECT_FALSE(f.view.drawsTargetMarker()) << text;
    }
}

// ---- Drawing ----

TEST(GeoViewDrawing, SelectionDimsTheSurroundingAndFramesTheRectangle)
{
    GeoViewFixture f;
    // The target centres the map: its marker sits in the middle of the view.
    f.view.setTargetGeoPoint(f.view.geoPointForScreenPoint({60, 150}));
    f.view.setDragInteractionMode(GeoView::DragSelectionRectangle);
    sendMouse(f.view, QEvent::MouseButtonPress, {100, 50});
    sendMouse(f.view, QEvent::MouseMove, {200, 130});
    QImage image(f.view.size(), QImage::Format_ARGB32);
    // Starts transparent, so a pixel the view failed to paint can't pass for a tile colour.
    image.fill(Qt::transparent);
    f.view.render(&image);
    // y-up view point → image pixel.
    const auto pixel = [&](double x, double y) { return image.pixelColor(int(x), f.view.height() - 1 - int(y)); };
    // Works out which tile covers a view point at level 9 and returns that tile's known colour, so
    // the expected pixels don't depend on where the tile edges fall.
    const auto tileColour = [&](CGPoint point) {
        const auto [column, row] = ColourTilesServer::tileOf(f.view.geoPointForScreenPoint(point), 9);
        return ColourTilesServer::colourOfTile(column, row);
    };
    // Both points lie within the selection, x 100 to 200 and y 50 to 130, and away from its frame
    // and the marker at 150,100.
    for (const CGPoint inside : {CGPoint{120, 70}, CGPoint{185, 120}})
        EXPECT_EQ(pixel(inside.x, inside.y), tileColour(inside)) << inside.x << "," << inside.y;
    for (const CGPoint outside : {CGPoint{250, 40}, CGPoint{40, 170}, CGPoint{150, 160}}) {
        // The dimming halves each colour part: a red of 200 should come out near 100. The
        // tolerance of 2 allows for rounding.
        const QColor dimmed = pixel(outside.x, outside.y);
        const QColor tile = tileColour(outside);
        EXPECT_NEAR(dimmed.red(), tile.red() / 2, 2) << outside.x << "," << outside.y;
        EXPECT_NEAR(dimmed.green(), tile.green() / 2, 2);
        EXPECT_NEAR(dimmed.blue(), tile.blue() / 2, 2);
    }
    // The white outer frame just outside the left edge, the black inner one just inside.
    EXPECT_EQ(pixel(99, 90), QColor(Qt::white));
    // The selection's left edge is at x = 100, so column 99 is the last one outside and column 100
    // the first one inside.
    EXPECT_EQ(pixel(100, 90), QColor(Qt::black));
    // The marker's dark cross-hair runs through the target, level with it.
    // A one-point line on a whole coordinate covers half of the two pixel rows beside it.
    const auto brightness = [&](double y) {
        const QColor c = pixel(164, y);
        return c.red() + c.green() + c.blue();
    };
    // A pixel 14 right of the target and 6 above it shows the bare tile, which makes it a fair
    // reference for the rows at the line.
    EXPECT_EQ(pixel(164, 106), tileColour({164, 106}));
    // Adds up what rows 99 and 100 lose against the reference. With 400 there and 340 in both rows
    // it would be 800 - 680 = 120. Taking both rows together keeps the result steady however the
    // line is shared between them.
    const int darkening = 2 * brightness(106) - brightness(99) - brightness(100);
    EXPECT_GT(darkening, 80);
}

// ---- Map server failure ----

namespace GeoViewTestsFile {

// A server that fails with a reason the geo view shows.
class FailingServer : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return QStringLiteral("failing"); }
    // Offers no map services, so a view asking this server has nothing to load but its error.
    QList<std::shared_ptr<WMSService>> services() override { return {}; }
};

class FailingTilesServer : public ColourTilesServer
{
public:
    // Returns the same server for any place and level, so an error the test sets on it is the one
    // the view meets.
    std::shared_ptr<AbstractMapServer> serverForGeoPoint(const GeoPoint &, long, long) override { return server; }
    std::shared_ptr<FailingServer> server = std::make_shared<FailingServer>();
};

} // namespace GeoViewTestsFile

TEST(GeoViewFailure, AServerFailureWithAReasonIsShownOnceAndCleared)
{
    auto tiles = std::make_shared<FailingTilesServer>();
    MapViewTilesServer::install(tiles);
    {
        // The inner block makes window and view go before the tiles server is uninstalled. The
        // view is declared after its parent window and is therefore destroyed first, which also
        // takes it out of the window's children.
        QWidget window;
        TestGeoView view(QRectF(0, 0, 300, 200), &window);
        window.resize(300, 200);
        window.show();
        view.setCenterGeoPoint(frankfurt());
        // The reason sits in the error's user info under its own key; it is this text, not the
        // code, that the alert shows.
        tiles->server->setError(platform::Error(QStringLiteral("test"), 7,
                                                {{MapServerFailureReasonErrorKey, QStringLiteral("serverBusy")}}));
        view.updateBackgroundMap(true);
        // The update has already taken the error off the server, before the alert is even seen.
        EXPECT_TRUE(tiles->server->isAvailable());
        // Without a strings table the keys stand for themselves. The alert is found by what it
        // says: alerts of other tests may come and go meanwhile.
        QDialog *shown = nullptr;
        // The alert appears from the main loop, not within the update, so the test waits for it.
        // The condition also stores the dialog it finds for use below.
        ASSERT_TRUE(moraveltest::runMainLoopUntil(
            [&] { return (shown = moraveltest::visibleDialogShowing(QStringLiteral("serverBusyDetail"))) != nullptr; }));
        QStringList texts;
        for (const QLabel *label : shown->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("serverBusy"))) << texts.join(QLatin1Char('|')).toStdString();
        // Dismisses the alert as a user would; the wait that follows makes sure it is gone before
        // the next reload is judged.
        shown->reject();
        ASSERT_TRUE(moraveltest::runMainLoopUntil(
            [] { return moraveltest::visibleDialogShowing(QStringLiteral("serverBusy")) == nullptr; }));
        // Told once: the next reload has nothing to tell.
        view.updateBackgroundMap(true);
        // Gives a second alert time to appear, as checking at once would pass even if one were on
        // its way.
        moraveltest::runMainLoopFor(300);
        EXPECT_EQ(moraveltest::visibleDialogShowing(QStringLiteral("serverBusy")), nullptr);
        view.dispose();
    }
    // The installed server is shared by the whole program, so it has to be removed or later tests
    // would get the failing one.
    MapViewTilesServer::install(nullptr);
}
