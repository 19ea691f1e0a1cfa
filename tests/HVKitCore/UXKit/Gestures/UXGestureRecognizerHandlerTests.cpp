/*
 * Feeds hand-made Qt mouse and key events to a gesture handler and checks the exact sequence of
 * gestures the view gets back. In most tests a fixture holds the window, the view and its handler,
 * and its helpers call the handler's entries directly, while the view records what is delivered.
 * Gestures that depend on waiting take two steps: move the manual clock on, then run the main loop
 * so that due timers can deliver. The later tests send events through Qt to a gesture view
 * instead, and cover its key handling, its handler's lifetime and its painting.
 */
#include "UXGestureRecognizerHandler.h"
#include "UXGestureView.h"

#include "HVGeometry.h"

#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "ManualClockScope.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace UXGestureRecognizerHandlerTests {

// A plain widget that takes gestures from a handler: the way any view hooks one up, by handing
// its own Qt events to the handler's entries.
class RecordingView : public QWidget, public UXGestureRecognizerView
{
public:
    using QWidget::QWidget;

    // Notes the event's type during the call, because the helpers below destroy their event as
    // soon as the handler returns. Later checks therefore read eventTypes and leave the stored
    // event pointer alone.
    bool interactionWithGesture(UXGesture gesture) override
    {
        gestures.push_back(gesture);
        eventTypes.push_back(gesture.event ? gesture.event->type() : QEvent::None);
        return answer;
    }
    // Reduces the record to the gesture types, so one comparison covers order, count and the
    // absence of extra gestures.
    std::vector<std::uint64_t> types() const
    {
        std::vector<std::uint64_t> result;
        for (const UXGesture &gesture : gestures)
            result.push_back(gesture.type);
        return result;
    }

    // Must be set before Qt delivers a press to the view. Tests that keep the handler in a local
    // variable leave this empty and call the handler directly.
    std::shared_ptr<UXGestureRecognizerHandler> handler;
    std::vector<UXGesture> gestures;
    // Runs parallel to gestures by index until a test clears gestures, which leaves this list as
    // it was.
    std::vector<QEvent::Type> eventTypes;
    // What the view replies to each gesture. With false, a false result from a mouse entry can
    // mean either "declined" or "not delivered"; tests that must tell these apart set it to true.
    bool answer = false;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton)
            handler->rightMouseDown(event);
        else
            handler->mouseDown(event);
    }
};

// A window of 300 x 200 with the view of 200 x 100 at (10, 20) in it.
struct Fixture
{
    Fixture()
    {
        window.resize(300, 200);
        view = new RecordingView(&window);
        // The expected positions follow from these numbers: local (50, 30) is (60, 50) from the
        // window's top left. Counted from the bottom it is y 100 - 30 = 70 in the view and 200 -
        // 50 = 150 in the window.
        view->setGeometry(10, 20, 200, 100);
        view->setFocusPolicy(Qt::StrongFocus);
        view->handler = UXGestureRecognizerHandler::handlerWithView(view);
        window.show();
        // Key and hover gestures are delivered only while the view has focus, so it is taken here
        // for all tests.
        view->setFocus();
    }
    // Runs before the members are destroyed, so the handler is disposed while the view, a child of
    // window, still exists.
    ~Fixture() { view->handler->dispose(); }

    UXGestureRecognizerHandler &handler() { return *view->handler; }

    // Keeps the local, window and global positions of one event consistent. A move made with the
    // default button counts as a drag; pass Qt::NoButton for a hover move.
    std::unique_ptr<QMouseEvent> mouse(QEvent::Type type, QPointF local, Qt::MouseButton button = Qt::LeftButton,
                                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt reports the buttons held after the event, so a release of the only button leaves
        // none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        const QPointF scene = view->mapTo(&window, local);
        return std::make_unique<QMouseEvent>(type, local, scene, view->mapToGlobal(local), button, buttons,
                                             modifiers);
    }
    // The event lives only until the end of the statement. Whatever the handler needs for a
    // delayed gesture has to be copied during the call.
    bool down(QPointF local, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return handler().mouseDown(mouse(QEvent::MouseButtonPress, local, Qt::LeftButton, modifiers).get());
    }
    bool drag(QPointF local) { return handler().mouseDragged(mouse(QEvent::MouseMove, local).get()); }
    bool up(QPointF local) { return handler().mouseUp(mouse(QEvent::MouseButtonRelease, local).get()); }
    bool keyPress(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return handler().performKeyEquivalent(&event);
    }
    // Lets due timers deliver on the main queue.
    void settle() { runMainLoopFor(30); }

    QWidget window;
    // Owned by window through Qt's parent link, so it is not deleted here.
    RecordingView *view = nullptr;
};

using Types = std::vector<std::uint64_t>;

} // namespace UXGestureRecognizerHandlerTests

using namespace UXGestureRecognizerHandlerTests;

TEST(UXGestureRecognizerHandler, MakeFillsTheRecordAndStampsTheClock)
{
    ManualClockScope manual;
    const UXGesture gesture = UXGestureMake(UXGestureTypeDrag, UXGesturePhaseContinuing, {1, 2}, {3, 4}, {5, 6});
    EXPECT_EQ(gesture.type, UXGestureTypeDrag);
    EXPECT_EQ(gesture.phase, UXGesturePhaseContinuing);
    EXPECT_EQ(gesture.locationInWindow, (CGPoint{1, 2}));
    EXPECT_EQ(gesture.location, (CGPoint{3, 4}));
    EXPECT_EQ(gesture.translation, (CGPoint{5, 6}));
    // The manual clock stands still between the two readings, so the stamp can be compared with
    // the current time.
    EXPECT_DOUBLE_EQ(gesture.timestamp, platform::Date::now().timeIntervalSinceReferenceDate());
    EXPECT_EQ(gesture.clickCount, 0u);
    EXPECT_EQ(gesture.keyCode, 0u);
    EXPECT_EQ(gesture.event, nullptr);
}

// The distance is measured in a straight line from the press and has to be below 1: 0.9 along one
// axis is a click, exactly 1.0 is not.
TEST(UXGestureRecognizerHandler, ReleaseWithinOnePointIsAClick)
{
    struct Case
    {
        QPointF release;
        bool click;
    };
    const Case cases[] = {
        {{50.9, 30}, true},
        {{50, 30.9}, true},
        {{51.0, 30}, false},
        {{50, 29.0}, false},
        {{50.8, 30.8}, false}, // 1.13 points away diagonally
    };
    // A new clock and fixture for each case, otherwise the press of one case could count as the
    // second click of the one before.
    for (const Case &c : cases) {
        ManualClockScope manual;
        Fixture f;
        f.handler().setAcceptedGestures(UXGestureTypeClick);
        f.down({50, 30});
        f.up(c.release);
        if (c.click) {
            ASSERT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp, UXGestureTypeClick}));
            // The phase of the release already tells whether a click was recognized: Recognized
            // here, Continuing in the other branch.
            EXPECT_EQ(f.view->gestures[1].phase, UXGesturePhaseRecognized);
            const UXGesture &click = f.view->gestures[2];
            EXPECT_EQ(click.phase, UXGesturePhaseRecognized);
            // The click gesture itself carries no count; the count is on the down and up gestures.
            EXPECT_EQ(click.clickCount, 0u);
            EXPECT_EQ(click.translation, CGPointZero);
            EXPECT_EQ(f.view->eventTypes[2], QEvent::MouseButtonRelease);
        } else {
            ASSERT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp}));
            EXPECT_EQ(f.view->gestures[1].phase, UXGesturePhaseContinuing);
        }
    }
}

TEST(UXGestureRecognizerHandler, LocationsAreYUpInWindowAndView)
{
    ManualClockScope manual;
    Fixture f;
    f.down({50, 30});
    f.up({53, 26});
    ASSERT_EQ(f.view->gestures.size(), 2u);
    const UXGesture &down = f.view->gestures[0];
    EXPECT_EQ(down.location, (CGPoint{50, 70}));
    EXPECT_EQ(down.locationInWindow, (CGPoint{60, 150}));
    EXPECT_EQ(down.clickCount, 1u);
    EXPECT_EQ(down.phase, UXGesturePhaseBegan);
    EXPECT_EQ(f.view->eventTypes[0], QEvent::MouseButtonPress);
    const UXGesture &up = f.view->gestures[1];
    // The pointer moved 3 to the right and from y 30 to y 26, which is 4 upwards and so positive
    // with y up.
    EXPECT_EQ(up.translation, (CGPoint{3, 4}));
    EXPECT_EQ(up.clickCount, 1u);

    // A flipped view keeps y-down in its own coordinates; the window stays y-up.
    f.view->gestures.clear();
    f.view->setProperty("flipped", true);
    f.down({50, 30});
    // In the flipped view y stays 30 instead of becoming 100 - 30 = 70.
    EXPECT_EQ(f.view->gestures[0].location, (CGPoint{50, 30}));
    EXPECT_EQ(f.view->gestures[0].locationInWindow, (CGPoint{60, 150}));
}

// While double clicks are accepted, a first click can't be told from half a double click, so it is
// held back until the interval has passed without a second press.
TEST(UXGestureRecognizerHandler, SingleClickWaitsOneDoubleClickIntervalWhenDoubleClicksCount)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeClick | UXGestureTypeDoubleClick);
    const double interval = UXGestureRecognizerHandler::doubleClickInterval();
    // Other tests advance by 0.05 to mean "soon after", which holds only if the interval is longer
    // than that.
    ASSERT_GT(interval, 0.05);
    f.down({50, 30});
    f.up({50, 30});
    const double upTime = f.view->gestures[1].timestamp;
    // Running the loop with the clock unmoved shows that the click is really waiting for time and
    // is not just queued.
    f.settle();
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp}));
    manual.clock->advance(interval - 0.01);
    f.settle();
    EXPECT_EQ(f.view->types().size(), 2u);
    // Now 0.01 past the interval, after the check 0.01 short of it.
    manual.clock->advance(0.02);
    ASSERT_TRUE(runMainLoopUntil([&] { return f.view->gestures.size() == 3; }));
    const UXGesture &click = f.view->gestures[2];
    EXPECT_EQ(click.type, UXGestureTypeClick);
    // The delayed click keeps the time of its release, not the time of its delivery.
    EXPECT_DOUBLE_EQ(click.timestamp, upTime);
    // The copy of the release goes with the delayed click.
    EXPECT_EQ(f.view->eventTypes[2], QEvent::MouseButtonRelease);
}

TEST(UXGestureRecognizerHandler, DoubleClickDeliversNoSingleClick)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeClick | UXGestureTypeDoubleClick);
    const double interval = UXGestureRecognizerHandler::doubleClickInterval();
    f.down({50, 30});
    f.up({50, 30});
    manual.clock->advance(interval / 4);
    // Half a point away from the first click still counts as the same place.
    f.down({50.5, 30});
    f.up({50.5, 30});
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp, UXGestureTypeDown, UXGestureTypeUp,
                                      UXGestureTypeDoubleClick}));
    EXPECT_EQ(f.view->gestures[2].clickCount, 2u);
    EXPECT_EQ(f.view->gestures[3].phase, UXGesturePhaseRecognized);
    // Long enough for the first click to come out if the second press had not dropped it; the
    // count has to stay at five.
    manual.clock->advance(interval * 2);
    f.settle();
    EXPECT_EQ(f.view->types().size(), 5u);
}

// Without the double click bit there is nothing to wait for, so the click arrives inside the call
// for the release, with no clock step and no main loop run.
TEST(UXGestureRecognizerHandler, ClickComesAtOnceWithoutDoubleClicks)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeClick);
    f.view->answer = true;
    EXPECT_TRUE(f.down({50, 30}));
    EXPECT_TRUE(f.up({50, 30}));
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp, UXGestureTypeClick}));

    // A second press soon after is a double click, which is not accepted: no click either.
    f.view->gestures.clear();
    manual.clock->advance(0.05);
    f.down({50, 30});
    f.up({50, 30});
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp}));
    // The release is in place but has count 2, and no accepted gesture matches that, so the phase
    // is not Recognized.
    EXPECT_EQ(f.view->gestures[1].phase, UXGesturePhaseContinuing);
}

// The double click goes out with the second release, before the third press is known. The third
// press has count 3, which is neither a click nor a double click.
TEST(UXGestureRecognizerHandler, TripleClickDeliversOnlyDownsAndUps)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeClick | UXGestureTypeDoubleClick);
    for (int i = 0; i < 3; ++i) {
        f.down({50, 30});
        f.up({50, 30});
        manual.clock->advance(0.05);
    }
    manual.clock->advance(1.0);
    f.settle();
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp, UXGestureTypeDown, UXGestureTypeUp,
                                      UXGestureTypeDoubleClick, UXGestureTypeDown, UXGestureTypeUp}));
    EXPECT_EQ(f.view->gestures[5].clickCount, 3u);
}

// A press far from the held-back click starts a new click and must not cancel the old one. Both
// then wait out their interval and arrive in the order they were made.
TEST(UXGestureRecognizerHandler, ClicksAtTwoPlacesAreBothDelivered)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeClick | UXGestureTypeDoubleClick);
    f.down({50, 30});
    f.up({50, 30});
    manual.clock->advance(0.05);
    f.down({150, 70}); // too far for a double click
    f.up({150, 70});
    manual.clock->advance(1.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return f.view->gestures.size() == 6; }));
    // Gives a wrong seventh gesture the chance to show up before the list is compared.
    f.settle();
    ASSERT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp, UXGestureTypeDown, UXGestureTypeUp,
                                      UXGestureTypeClick, UXGestureTypeClick}));
    // Each click keeps the place of its own release: y 100 - 30 = 70 for the first and 100 - 70 =
    // 30 for the second.
    EXPECT_EQ(f.view->gestures[4].location, (CGPoint{50, 70}));
    EXPECT_EQ(f.view->gestures[5].location, (CGPoint{150, 30}));
}

TEST(UXGestureRecognizerHandler, LongPressAfterTheIntervalUnlessReleased)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeLongPress);
    const double interval = f.handler().longPressInterval();
    // Unless set otherwise, the long press waits as long as a double click does.
    EXPECT_DOUBLE_EQ(interval, UXGestureRecognizerHandler::doubleClickInterval());
    f.down({50, 30});
    const double downTime = f.view->gestures[0].timestamp;
    manual.clock->advance(interval - 0.01);
    f.settle();
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown}));
    manual.clock->advance(0.02);
    ASSERT_TRUE(runMainLoopUntil([&] { return f.view->gestures.size() == 2; }));
    const UXGesture &longPress = f.view->gestures[1];
    EXPECT_EQ(longPress.type, UXGestureTypeLongPress);
    EXPECT_EQ(longPress.phase, UXGesturePhaseRecognized);
    EXPECT_EQ(longPress.clickCount, 1u);
    // Time, place and event are those of the press that armed the timer, although delivery comes
    // an interval later.
    EXPECT_DOUBLE_EQ(longPress.timestamp, downTime);
    EXPECT_EQ(longPress.location, (CGPoint{50, 70}));
    EXPECT_EQ(f.view->eventTypes[1], QEvent::MouseButtonPress);
    // Nothing pending any more: a small drag goes through.
    EXPECT_FALSE(f.drag({51, 30}));
    EXPECT_EQ(f.view->types().back(), UXGestureTypeDrag);

    // Released in time: no long press.
    f.up({51, 30});
    f.view->gestures.clear();
    // Puts enough time between the presses that the next one starts a new click count.
    manual.clock->advance(5);
    f.down({50, 30});
    f.up({50, 30});
    manual.clock->advance(interval * 2);
    f.settle();
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeUp}));
}

// A hand that trembles must not cancel a long press, so moves of less than 4 points from the press
// are held back: 3.9 is swallowed, 4 is delivered.
TEST(UXGestureRecognizerHandler, ShortDragsAreSwallowedWhileALongPressIsPending)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeLongPress);
    // The view says yes to everything, so a false result from drag can only mean that the drag was
    // swallowed.
    f.view->answer = true;
    f.down({50, 30});
    EXPECT_FALSE(f.drag({53.9, 30}));
    EXPECT_FALSE(f.drag({50, 33.9}));
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown}));
    // Measured from the press, not from the swallowed drags.
    EXPECT_TRUE(f.drag({50, 34}));
    ASSERT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeDrag}));
    EXPECT_EQ(f.view->gestures[1].translation, (CGPoint{0, -4}));
    EXPECT_EQ(f.view->gestures[1].phase, UXGesturePhaseContinuing);
    EXPECT_EQ(f.view->gestures[1].clickCount, 1u);
    // The delivered drag dropped the long press.
    manual.clock->advance(5);
    f.settle();
    EXPECT_EQ(f.view->types().size(), 2u);
    EXPECT_TRUE(f.drag({50, 35}));
    // Measured from the last delivered drag, y 34 to 35, and no longer from the press.
    EXPECT_EQ(f.view->gestures.back().translation, (CGPoint{0, -1}));
}

// Each delivered drag arms a hold of one second, and the next delivered drag or the release
// cancels it.
TEST(UXGestureRecognizerHandler, DragHoldOneSecondAfterTheLastDrag)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeDragHold);
    f.down({50, 30});
    f.drag({60, 30});
    manual.clock->advance(0.6);
    f.settle();
    f.drag({70, 30}); // starts the second again
    const double dragTime = f.view->gestures.back().timestamp;
    // This is 1.59 seconds after the first drag but only 0.99 after the second, so silence here
    // proves that the second drag restarted the wait.
    manual.clock->advance(0.99);
    f.settle();
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeDrag, UXGestureTypeDrag}));
    // A short drag while the hold is pending is swallowed and does not start it again.
    EXPECT_FALSE(f.drag({72, 30}));
    // 0.99 + 0.02 = 1.01 seconds since the drag to x 70. Had the swallowed drag restarted the
    // wait, only 0.02 would have passed.
    manual.clock->advance(0.02);
    ASSERT_TRUE(runMainLoopUntil([&] { return f.view->gestures.size() == 4; }));
    const UXGesture &hold = f.view->gestures[3];
    EXPECT_EQ(hold.type, UXGestureTypeDragHold);
    EXPECT_EQ(hold.phase, UXGesturePhaseRecognized);
    // The place of the last delivered drag, x 70, not of the swallowed one at x 72.
    EXPECT_EQ(hold.location, (CGPoint{70, 70}));
    EXPECT_EQ(hold.translation, CGPointZero);
    EXPECT_EQ(hold.clickCount, 1u);
    EXPECT_DOUBLE_EQ(hold.timestamp, dragTime);
    EXPECT_EQ(f.view->eventTypes[3], QEvent::MouseMove);

    // A release before the second is up: no hold.
    f.up({72, 30});
    f.view->gestures.clear();
    f.down({50, 30});
    f.drag({60, 30});
    f.up({60, 30});
    manual.clock->advance(2);
    f.settle();
    EXPECT_EQ(f.view->types(), (Types{UXGestureTypeDown, UXGestureTypeDrag, UXGestureTypeUp}));
}

TEST(UXGestureRecognizerHandler, KeyGesturesNeedTheirBitFocusAndNoCommand)
{
    // Two Qt keys can share one gesture type, as Return and Enter do, and then only keyCode tells
    // them apart: 36 and 76.
    struct Case
    {
        int key;
        std::uint64_t type;
        std::uint32_t keyCode;
    };
    const Case cases[] = {
        {Qt::Key_Return, UXGestureTypeReturnKey, 36}, {Qt::Key_Enter, UXGestureTypeReturnKey, 76},
        {Qt::Key_Backspace, UXGestureTypeDelete, 51}, {Qt::Key_Delete, UXGestureTypeDelete, 117},
        {Qt::Key_Escape, UXGestureTypeCancel, 53},    {Qt::Key_Left, UXGestureTypeArrowKey, 123},
        {Qt::Key_Right, UXGestureTypeArrowKey, 124},  {Qt::Key_Down, UXGestureTypeArrowKey, 125},
        {Qt::Key_Up, UXGestureTypeArrowKey, 126},     {Qt::Key_Space, UXGestureTypeSpaceKey, 49},
    };
    ManualClockScope manual;
    Fixture f;
    const std::uint64_t allKeys = UXGestureTypeReturnKey | UXGestureTypeDelete | UXGestureTypeCancel
                                  | UXGestureTypeArrowKey | UXGestureTypeSpaceKey;
    for (const Case &c : cases) {
        f.view->gestures.clear();
        // Sets the full mask again, because the end of each round takes one bit out.
        f.handler().setAcceptedGestures(allKeys);
        // Accepted answers yes even though the view declines.
        f.view->answer = false;
        EXPECT_TRUE(f.keyPress(c.key)) << c.key;
        ASSERT_EQ(f.view->gestures.size(), 1u);
        const UXGesture &gesture = f.view->gestures[0];
        EXPECT_EQ(gesture.type, c.type);
        EXPECT_EQ(gesture.keyCode, c.keyCode);
        EXPECT_EQ(gesture.phase, UXGesturePhaseRecognized);
        // A key press has no place, so both locations hold the void point rather than a zero that
        // could be taken for a corner.
        EXPECT_EQ(gesture.location, CGPointVoid);
        EXPECT_EQ(gesture.locationInWindow, CGPointVoid);
        EXPECT_EQ(f.view->eventTypes[0], QEvent::KeyPress);
        // Command (Ctrl) held: never.
        EXPECT_FALSE(f.keyPress(c.key, Qt::ControlModifier));
        // Its bit not accepted: no.
        f.handler().setAcceptedGestures(allKeys & ~c.type);
        EXPECT_FALSE(f.keyPress(c.key));
        // Still the one gesture from the accepted press; neither refused press reached the view.
        EXPECT_EQ(f.view->gestures.size(), 1u);
    }
    f.handler().setAcceptedGestures(allKeys);
    EXPECT_FALSE(f.keyPress(Qt::Key_A));
    // Not the window's first responder: no.
    auto *other = new QWidget(&f.window);
    other->setFocusPolicy(Qt::StrongFocus);
    // A child added to a window that is already visible stays hidden until shown, and a hidden
    // widget can't take the focus.
    other->show();
    other->setFocus();
    EXPECT_FALSE(f.keyPress(Qt::Key_Return));
    EXPECT_EQ(f.view->gestures.size(), 1u);
}

// The context menu replaces the down gesture, needs no bit in the mask and answers true even
// though the view declines.
TEST(UXGestureRecognizerHandler, ControlClickIsAContextMenu)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeLongPress);
    EXPECT_TRUE(f.down({50, 30}, Qt::MetaModifier));
    ASSERT_EQ(f.view->types(), (Types{UXGestureTypeContextMenu}));
    EXPECT_EQ(f.view->gestures[0].phase, UXGesturePhaseRecognized);
    EXPECT_EQ(f.view->gestures[0].clickCount, 0u);
    EXPECT_EQ(f.view->gestures[0].location, (CGPoint{50, 70}));
    // No long press was armed.
    manual.clock->advance(5);
    f.settle();
    EXPECT_EQ(f.view->gestures.size(), 1u);
}

TEST(UXGestureRecognizerHandler, HoverNeedsTheKeyWindowAndFocus)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeHover);
    // Qt sends moves without a held button only to widgets that track the mouse, so accepting
    // hover has to switch tracking on.
    EXPECT_TRUE(f.view->hasMouseTracking());
    QApplication::setActiveWindow(&f.window);
    // The window system may activate the window later than the call, so the test waits for it
    // before it takes the focus.
    ASSERT_TRUE(runMainLoopUntil([&] { return f.window.isActiveWindow(); }));
    f.view->setFocus();
    f.view->answer = true;
    auto move = f.mouse(QEvent::MouseMove, {20, 10}, Qt::NoButton);
    EXPECT_TRUE(f.handler().mouseMoved(move.get()));
    ASSERT_EQ(f.view->types(), (Types{UXGestureTypeHover}));
    EXPECT_EQ(f.view->gestures[0].phase, UXGesturePhaseBegan);
    EXPECT_EQ(f.view->gestures[0].location, (CGPoint{20, 90}));

    auto *other = new QWidget(&f.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    // The same event as before with only the focus moved, so the focus alone accounts for the
    // refusal.
    EXPECT_FALSE(f.handler().mouseMoved(move.get()));
    EXPECT_EQ(f.view->gestures.size(), 1u);

    // Withdrawn with the bit; the earlier registration is not left behind.
    f.handler().setAcceptedGestures(UXGestureTypeHover | UXGestureTypeClick);
    f.handler().setAcceptedGestures(UXGestureTypeClick);
    EXPECT_FALSE(f.view->hasMouseTracking());
    EXPECT_FALSE(f.window.hasMouseTracking());
    // Hover was set twice, first alone and then together with click. One withdrawal has to leave
    // no entry on the window.
    EXPECT_TRUE(f.window.property("acceptsMouseMovedEventsRegistered").toStringList().isEmpty());
}

// The view has no parent and is never shown. The mask is still remembered, but mouse tracking
// stays off.
TEST(UXGestureRecognizerHandler, MaskWithoutAWindowIsKeptAndRegistersNothing)
{
    RecordingView view;
    auto handler = UXGestureRecognizerHandler::handlerWithView(&view);
    handler->setAcceptedGestures(UXGestureTypeHover | UXGestureTypeClick);
    EXPECT_EQ(handler->acceptedGestures(), UXGestureTypeHover | UXGestureTypeClick);
    EXPECT_FALSE(view.hasMouseTracking());
    handler->dispose();
}

TEST(UXGestureRecognizerHandler, TimersFiringAfterTheViewIsGoneDeliverToNobody)
{
    ManualClockScope manual;
    auto *window = new QWidget;
    auto *view = new RecordingView(window);
    window->show();
    // Held by the test and not by the view, so the handler outlives the view and its timers can
    // still fire.
    auto handler = UXGestureRecognizerHandler::handlerWithView(view);
    handler->setAcceptedGestures(UXGestureTypeLongPress | UXGestureTypeClick | UXGestureTypeDoubleClick);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Arms the long press whose timer comes due after the view is deleted.
    handler->mouseDown(&press);
    // Deletes the view too, as its child; from here on the handler has to report a null view.
    delete window;
    EXPECT_EQ(handler->view(), nullptr);
    manual.clock->advance(5);
    runMainLoopFor(30);
    // A gesture handed over directly must also end quietly with false when there is no view.
    EXPECT_FALSE(handler->commitInteractionWithGesture(
        UXGestureMake(UXGestureTypeClick, UXGesturePhaseRecognized, {}, {}, {})));
    handler->dispose();
}

TEST(UXGestureRecognizerHandler, ResetDropsEveryPendingGesture)
{
    ManualClockScope manual;
    Fixture f;
    f.handler().setAcceptedGestures(UXGestureTypeLongPress | UXGestureTypeDragHold | UXGestureTypeClick
                                    | UXGestureTypeDoubleClick);
    f.down({50, 30});
    f.up({50, 30}); // a click held back
    manual.clock->advance(0.05);
    f.down({150, 70}); // another click elsewhere, and a long press
    // 20 points from the press is beyond the 4 point limit, so this drag is delivered and starts
    // the hold.
    f.drag({150, 90}); // and a drag hold
    f.handler().reset();
    // Cleared after the reset, so whatever is recorded from here on could only come from a timer
    // that survived it.
    f.view->gestures.clear();
    manual.clock->advance(5);
    f.settle();
    EXPECT_TRUE(f.view->gestures.empty());
}

namespace UXGestureRecognizerHandlerTests {

// Sends a mouse event through Qt's own delivery, as the window system would.
void sendMouse(QWidget *view, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // button is the one that changed and buttons are those held afterwards, so a drag is a move
    // with no button and the left one held.
    QMouseEvent event(type, QPointF(local), QPointF(view->mapTo(view->window(), local)),
                      QPointF(view->mapToGlobal(local)), button, buttons, modifiers);
    // sendEvent returns after the event is handled and does not take ownership, which is why an
    // event on the stack will do.
    QApplication::sendEvent(view, &event);
}

// Overrides only the delivery of gestures. The handler and the routing of Qt events come from the
// base class, which is what these tests exercise.
class RecordingGestureView : public UXGestureView
{
public:
    using UXGestureView::UXGestureView;
    bool interactionWithGesture(UXGesture gesture) override
    {
        types.push_back(gesture.type);
        return answer;
    }
    std::vector<std::uint64_t> types;
    bool answer = false;
};

} // namespace UXGestureRecognizerHandlerTests

TEST(UXGestureView, QtEventsReachTheHandler)
{
    ManualClockScope manual;
    QWidget window;
    window.resize(300, 200);
    auto *view = new RecordingGestureView(&window);
    view->setGeometry(10, 20, 200, 100);
    window.show();
    ASSERT_NE(view->gestureHandler(), nullptr);
    view->setAcceptedGestures(UXGestureTypeClick | UXGestureTypeDoubleClick);

    // Qt's order for a double click: press, release, double-click, release.
    sendMouse(view, QEvent::MouseButtonPress, {50, 30}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, {50, 30}, Qt::LeftButton, Qt::NoButton);
    // Qt sends this in place of the second press. The view has to treat it as a press, or the
    // second down and the double click would be missing.
    sendMouse(view, QEvent::MouseButtonDblClick, {50, 30}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, {50, 30}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view->types, (Types{UXGestureTypeDown, UXGestureTypeUp, UXGestureTypeDown, UXGestureTypeUp,
                                  UXGestureTypeDoubleClick}));

    // Control-click: a context menu, and its release is no click.
    view->types.clear();
    manual.clock->advance(5);
    view->setAcceptedGestures(UXGestureTypeClick);
    sendMouse(view, QEvent::MouseButtonPress, {50, 30}, Qt::LeftButton, Qt::LeftButton, Qt::MetaModifier);
    sendMouse(view, QEvent::MouseButtonRelease, {50, 30}, Qt::LeftButton, Qt::NoButton, Qt::MetaModifier);
    // The release is in place and clicks are accepted, yet no click follows, because the press was
    // used up by the context menu.
    EXPECT_EQ(view->types, (Types{UXGestureTypeContextMenu, UXGestureTypeUp}));

    view->types.clear();
    manual.clock->advance(5);
    sendMouse(view, QEvent::MouseButtonPress, {50, 30}, Qt::LeftButton, Qt::LeftButton);
    // 30 points from the press, so the release that follows at the same spot is no click.
    sendMouse(view, QEvent::MouseMove, {80, 30}, Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, {80, 30}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view->types, (Types{UXGestureTypeDown, UXGestureTypeDrag, UXGestureTypeUp}));
}

// A view takes the focus only while its mask asks for gestures that need it, and a key given to an
// outer view is passed down to gesture views inside it.
TEST(UXGestureView, EscapeTakesFocusAndKeysGoToGestureDescendants)
{
    QWidget window;
    auto *outer = new RecordingGestureView(&window);
    // An ordinary widget in between, so the search for gesture views has to go through children
    // that are not gesture views themselves.
    auto *plain = new QWidget(outer);
    auto *inner = new RecordingGestureView(plain);
    window.show();
    EXPECT_FALSE(outer->acceptsFirstResponder());
    inner->setAcceptedGestures(UXGestureTypeCancel);
    EXPECT_TRUE(inner->acceptsFirstResponder());
    EXPECT_EQ(inner->focusPolicy(), Qt::StrongFocus);
    // Needed because key gestures go only to the view that has the focus.
    inner->setFocus();

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(outer->performKeyEquivalent(&escape));
    EXPECT_EQ(inner->types, (Types{UXGestureTypeCancel}));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // No view in the tree has a gesture for this key, so it is left for others to handle.
    EXPECT_FALSE(outer->performKeyEquivalent(&other));

    inner->setAcceptedGestures(0);
    EXPECT_EQ(inner->focusPolicy(), Qt::NoFocus);
}

TEST(UXGestureView, LeavingTheWindowDropsTheHandlerAndItsMask)
{
    QWidget window;
    auto *view = new RecordingGestureView(&window);
    window.show();
    view->setAcceptedGestures(UXGestureTypeClick);
    EXPECT_EQ(view->acceptedGestures(), UXGestureTypeClick);

    // The view has no owner until it is put back below; after that the window deletes it again.
    view->setParent(nullptr);
    EXPECT_EQ(view->gestureHandler(), nullptr);
    EXPECT_EQ(view->acceptedGestures(), 0u);
    view->setParent(&window);
    ASSERT_NE(view->gestureHandler(), nullptr);
    // Coming back to a window makes a new handler with an empty mask, so whoever moves a view has
    // to set its gestures again.
    EXPECT_EQ(view->acceptedGestures(), 0u);
}

TEST(UXGestureView, IsAKitBaseView)
{
    QWidget window;
    window.resize(40, 40);
    auto *view = new RecordingGestureView(&window);
    view->setGeometry(0, 0, 20, 20);
    // Compiles only if the gesture view derives publicly from the base view; the colour is then
    // set through that type.
    UXBaseView *base = view;
    base->setBackgroundColor(Qt::blue);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it gets a known colour before the window is drawn into
    // it.
    image.fill(Qt::white);
    window.render(&image);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::blue));
    // The view covers 20 x 20 of the 40 x 40 window: (10, 10) lies inside it and (30, 30) outside,
    // so the colour must not spill over.
    EXPECT_NE(image.pixelColor(30, 30), QColor(Qt::blue));
    EXPECT_FALSE(base->isFlipped());
}
