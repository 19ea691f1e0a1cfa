/*
 * Drives gesture recognizers on a shown view with synthetic mouse events and checks which of them
 * win. The host sends each event synchronously and moves a manual clock forward in small steps,
 * turning the main loop so that the view's repeated detection passes can run. Callbacks append the
 * recognizer's name to one list, which most checks compare with the expected winners. Time in
 * scripts is measured in double-click intervals, so the cases do not depend on the platform's
 * setting. The later tests look at states, pending passes, timeouts, diagnostics and cursor
 * changes directly.
 */
#include "OutputCapture.h"
#include "NSViewUIKit.h"
#include "TestSupport.h"
#include "UIDragGestureRecognizer.h"
#include "UILongPressGestureRecognizer.h"
#include "UITapGestureRecognizer.h"
#include "Platform/Foundation/Clock.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>

#include <map>

namespace GestureRecognizerTests {

using outputcapture::capturedReports;

// A shown view with named recognizers, driven by real mouse events on a manual clock.
struct Host
{
    // Must stay the first member: members are built in order and destroyed in reverse, so the view
    // and its recognizers exist only while the manual clock does.
    ManualClockScope manual;
    NSViewUIKit view;
    std::map<QString, UIGestureRecognizerPtr> byName;
    QStringList recognized;
    QPointF point{50, 50};

    // The size matters to the tests: the starting point 50,50 lies inside the view, and the height
    // of 200 enters the flipped y coordinate of the location test.
    Host()
    {
        view.resize(200, 200);
        view.show();
    }

    // The name selects the kind: "tap" with a digit, "long" or "long0", and a drag for anything
    // else. The order of calls is the order in which the view receives the recognizers.
    void add(const QString &name)
    {
        // The callback holds a pointer to this host, so a host must not be copied or moved once it
        // has recognizers.
        const auto callback = [this, name](UIGestureRecognizer *) { recognized.append(name); };
        UIGestureRecognizerPtr recognizer;
        if (name == "tap1" || name == "tap2" || name == "tap3" || name == "tap0") {
            auto tap = UITapGestureRecognizer::gestureRecognizerWithCallbackBlock(callback);
            // The last character is the number of clicks, so "tap3" requires 3 and "tap0" requires
            // 0.
            tap->setNumberOfTapsRequired(name.right(1).toUInt());
            recognizer = tap;
        } else if (name == "long" || name == "long0") {
            auto longPress = UILongPressGestureRecognizer::gestureRecognizerWithCallbackBlock(callback);
            if (name == "long0")
                longPress->setMinimumPressDuration(0);
            recognizer = longPress;
        } else {
            recognizer = UIDragGestureRecognizer::gestureRecognizerWithCallbackBlock(callback);
        }
        byName[name] = recognizer;
        view.addGestureRecognizer(recognizer);
    }

    // Kept so that a double-click event can carry the stamp of the press it belongs to, as an
    // equal stamp marks both as the same click.
    quint64 lastPressTimestamp = 0;
    // A timestamp of 0 means "take the clock's". The clock's nanoseconds become milliseconds plus
    // 1, so 250 ms gives 251 and a clock at zero still gives a stamp other than 0.
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, quint64 timestamp = 0)
    {
        QMouseEvent event(type, point, view.mapToGlobal(point), button, buttons, Qt::NoModifier);
        event.setTimestamp(timestamp ? timestamp : quint64(manual.clock->monotonicNanoseconds() / 1000000 + 1));
        // sendEvent returns after the view has handled the event, so a test can check the outcome
        // right after down() or up().
        QApplication::sendEvent(&view, &event);
    }
    void down()
    {
        // Computed here and not in send(), because the same value has to be stored and sent.
        lastPressTimestamp = quint64(manual.clock->monotonicNanoseconds() / 1000000 + 1);
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, lastPressTimestamp);
    }
    // Qt's double click: after the press of the same click, with its time stamp.
    void doubleClickAfterPress()
    {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, lastPressTimestamp);
    }
    // Qt's double click in place of the second press.
    void doubleClickAlone() { send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton); }
    void up() { send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }
    // Each move shifts the point by 10 in both directions and keeps it there, so a later release
    // happens at the new place. As in real move events, no button caused the event while the left
    // one is held.
    void move()
    {
        point += QPointF(10, 10);
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    // Lets the time pass in steps of the detection pass, turning the loop so that due passes run.
    void wait(double seconds)
    {
        // Waiting 0.12 seconds advances by 0.05, 0.05 and 0.02. The small bound ends the loop when
        // repeated subtraction leaves a rounding remainder instead of exactly 0. The loop turns
        // before each step as well as after it, so a pass already due does not see the later time.
        for (double left = seconds; left > 1e-9; left -= 0.05) {
            moraveltest::runMainLoopFor(2);
            manual.clock->advance(std::min(0.05, left));
            moraveltest::runMainLoopFor(4);
        }
    }

    // "down", "up", "move", "dbl" (Qt's double click after a press), "dblalone" (in place of the
    // press) and "w<x>": x double-click intervals.
    void run(const QString &script)
    {
        const double d = UIGestureRecognizer::doubleClickInterval();
        // For example "down up w0.5 down" is a click, a pause of half an interval and a second
        // press. A step that matches no branch does nothing, so a misspelled one goes unnoticed.
        for (const QString &step : script.split(' ', Qt::SkipEmptyParts)) {
            if (step == "down")
                down();
            else if (step == "up")
                up();
            else if (step == "move")
                move();
            else if (step == "dbl")
                doubleClickAfterPress();
            else if (step == "dblalone")
                doubleClickAlone();
            else if (step.startsWith('w'))
                wait(step.mid(1).toDouble() * d);
        }
    }
};

struct GestureCase
{
    const char *name;
    QStringList recognizers;
    const char *script;
    // The complete list of callbacks in order, so a gesture recognized twice or a second winner
    // fails the case as well.
    QStringList expected;
};

} // namespace GestureRecognizerTests

using namespace GestureRecognizerTests;

TEST(GestureRecognizers, CommonCombinationsRecognizeTheRightGesture)
{
    // A long press needs the interval plus 0.1 seconds by default, so "w0.5" always falls short of
    // it. With an interval of 0.5 seconds "w2.5" lasts 1.25 seconds, well beyond the 0.6 needed.
    // Taps are recognized at the last press, which is why several scripts end with "down".
    const std::vector<GestureCase> cases = {
        {"single tap at the mouse-down", {"tap1"}, "down", {"tap1"}},
        {"double tap", {"tap2"}, "down up w0.5 down", {"tap2"}},
        {"double tap lacking its second click", {"tap2"}, "down up w1.5 down", {}},
        {"single click is no double tap", {"tap2"}, "down up w2", {}},
        {"triple tap", {"tap3"}, "down up w0.5 down up w0.5 down", {"tap3"}},
        {"double click event after its press is no third click", {"tap3"}, "down up w0.5 down dbl up w2", {}},
        {"double click event in place of the press", {"tap2"}, "down up w0.5 dblalone", {"tap2"}},
        {"triple tap paused too long", {"tap3"}, "down up w0.5 down up w2.5 down", {}},
        {"long press released early is a tap", {"long", "tap1"}, "down w0.5 up", {"tap1"}},
        {"long press held", {"long", "tap1"}, "down w2.5", {"long"}},
        {"long press held then released", {"long", "tap1"}, "down w2.5 up", {"long"}},
        {"drag beats a long press", {"drag", "long"}, "down move up", {"drag"}},
        {"long press beats a drag that never began", {"drag", "long"}, "down w2.5 move up", {"long"}},
        {"tap beats a drag without movement", {"drag", "tap1"}, "down up", {"tap1"}},
        {"drag beats a tap with movement", {"drag", "tap1"}, "down move up", {"drag"}},
        {"drag alone, slowly", {"drag"}, "down w5 move w1 up", {"drag"}},
        {"long press of no duration", {"long0"}, "down w3 up", {}},
        {"tap of no clicks", {"tap0"}, "down up w2", {}},
    };
    for (const GestureCase &gestureCase : cases) {
        // A new host for each case keeps clicks, clock and recognizer states from reaching the
        // next one.
        Host host;
        for (const QString &name : gestureCase.recognizers)
            host.add(name);
        host.run(gestureCase.script);
        // Checked straight after the last step without turning the loop again, so a script has to
        // include any wait its decision needs.
        EXPECT_EQ(host.recognized, gestureCase.expected) << gestureCase.name;
    }
}

TEST(GestureRecognizers, CandidatesAndStatesDuringARecognition)
{
    Host host;
    host.add("long");
    host.add("tap1");
    // Makes the view report its detection passes; the text checked below comes from these reports.
    host.view.setMonitorGesturesEnabled(true);
    const QString trace = capturedReports([&] { host.down(); });
    EXPECT_TRUE(trace.contains("recognizersShortList")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("matchesCount: 2")) << trace.toStdString();
    // Both answer: the tap matches, the long press may; the pass is repeated.
    EXPECT_TRUE(host.view.isDuringGestureRecognition());
    EXPECT_TRUE(host.view.hasPendingDetectionPass());
    // Alone, this tap would be recognized at the press. Here it has to wait, because the long
    // press could still win.
    EXPECT_TRUE(host.recognized.isEmpty());
    // The release rules out the long press, so the tap wins at once and no pass remains pending.
    host.up();
    EXPECT_EQ(host.byName["long"]->state(), UIGestureRecognizerStateCancelled);
    EXPECT_EQ(host.byName["tap1"]->state(), UIGestureRecognizerStateRecognized);
    EXPECT_FALSE(host.view.isDuringGestureRecognition());
    EXPECT_FALSE(host.view.hasPendingDetectionPass());

    // The next press restarts every recognizer, the cancelled one too.
    host.wait(2 * UIGestureRecognizer::doubleClickInterval());
    host.down();
    EXPECT_TRUE(host.byName["long"]->isActive());
    EXPECT_TRUE(host.byName["tap1"]->isActive());
}

TEST(GestureRecognizers, EdgesOfTheHost)
{
    {
        // Without recognizers a press starts neither a recognition nor a repeated pass.
        Host empty;
        empty.down();
        EXPECT_FALSE(empty.view.isDuringGestureRecognition());
        EXPECT_FALSE(empty.view.hasPendingDetectionPass());
    }
    {
        // Two single taps both match: neither wins while nothing changes the answers.
        Host host;
        host.add("tap1");
        // Set up by hand, because add() would turn the name "other" into a drag.
        host.byName["other"] = UITapGestureRecognizer::gestureRecognizerWithCallbackBlock(
            [&](UIGestureRecognizer *) { host.recognized.append("other"); });
        std::static_pointer_cast<UITapGestureRecognizer>(host.byName["other"])->setNumberOfTapsRequired(1);
        host.view.addGestureRecognizer(host.byName["other"]);
        host.down();
        host.wait(0.5);
        EXPECT_TRUE(host.recognized.isEmpty());
        // The tie keeps the pass repeating, so the test ends it through dispose(), which also
        // drops the recognizers.
        EXPECT_TRUE(host.view.hasPendingDetectionPass());
        host.view.dispose();
        EXPECT_FALSE(host.view.hasPendingDetectionPass());
        EXPECT_TRUE(host.view.gestureRecognizers().isEmpty());
    }
    {
        // A drag's begin timeout follows the longest long press, active or not.
        Host host;
        host.add("drag");
        host.add("long");
        // Has no callback at all, yet its duration still counts for the drag's timeout.
        auto second = std::make_shared<UILongPressGestureRecognizer>();
        second->setMinimumPressDuration(2.0);
        host.view.addGestureRecognizer(second);
        host.down();
        // The largest duration among the view's long presses wins: 2.0 here, above the default of
        // the first one.
        EXPECT_DOUBLE_EQ(std::static_pointer_cast<UIDragGestureRecognizer>(host.byName["drag"])->beginDragTimeout(), 2.0);
        host.up();
        host.view.removeGestureRecognizer(host.byName["long"]);
        host.view.removeGestureRecognizer(second);
        host.wait(1);
        host.down();
        // With no long press left in the view the timeout is 3600 seconds, so a slow drag has
        // practically no limit. The value is read after a new press, as the earlier one was still
        // made under the long presses.
        EXPECT_DOUBLE_EQ(std::static_pointer_cast<UIDragGestureRecognizer>(host.byName["drag"])->beginDragTimeout(), 3600.0);
    }
}

TEST(GestureRecognizers, RecognizerBasics)
{
    ManualClockScope manual;
    const double d = UIGestureRecognizer::doubleClickInterval();
    // Both initialisers give a long press its defaults.
    auto fromBlock = UILongPressGestureRecognizer::gestureRecognizerWithCallbackBlock([](UIGestureRecognizer *) {});
    UILongPressGestureRecognizer plain;
    for (const UILongPressGestureRecognizer *longPress : {fromBlock.get(), &plain}) {
        EXPECT_DOUBLE_EQ(longPress->minimumPressDuration(), d + 0.1);
        EXPECT_EQ(longPress->numberOfTapsRequired(), 1u);
        EXPECT_EQ(longPress->numberOfTouchesRequired(), 1u);
    }
    // A callback block counts as one target, while a plainly constructed recognizer has none.
    EXPECT_EQ(fromBlock->targets().size(), 1u);
    EXPECT_TRUE(plain.targets().empty());

    UITapGestureRecognizer tap;
    tap.setNumberOfTapsRequired(2);
    // A new tap is active, does not match yet and may still match. Only the end of the text is
    // compared.
    EXPECT_TRUE(tap.description().endsWith(" active: 1 matchesNow: 0 be_mayMatchInFuture: 1 numberOfTapsRequired: 2"))
        << tap.description().toStdString();

    // A time this small is reported but still stored, as the next check of updateTime shows.
    const QString small = capturedReports([&] { tap.be_takeTime(5); });
    EXPECT_TRUE(small.contains("aTime > 1000 (5 > 1000)")) << small.toStdString();
    EXPECT_DOUBLE_EQ(tap.updateTime(), 5);
    // A null event is reported through the parameter check and does not stop the test.
    const QString missing = capturedReports([&] { tap.be_takeEvent(nullptr); });
    EXPECT_TRUE(missing.contains("#ensure failed for parameter event != nil")) << missing.toStdString();

    int calls = 0;
    auto twice = UITapGestureRecognizer::gestureRecognizerWithCallbackBlock([&](UIGestureRecognizer *) { ++calls; });
    twice->_delayedUpdateGesture();
    // Repeating the update on a recognizer that is already recognized is reported, but the
    // callback runs again, hence the count of 2.
    const QString again = capturedReports([&] { twice->_delayedUpdateGesture(); });
    EXPECT_TRUE(again.contains("_state != UIGestureRecognizerStateRecognized")) << again.toStdString();
    EXPECT_EQ(calls, 2);
    twice->dispose();
    EXPECT_TRUE(twice->targets().empty());
    // dispose() also puts the recognized state back to waiting.
    EXPECT_EQ(twice->state(), UIGestureRecognizerStateWaiting);
}

TEST(GestureRecognizers, CallbackReadsTheLocationInItsView)
{
    Host host;
    // Changed only by the callback, so the checks below also show that the tap was recognized.
    CGPoint location = CGPointVoid;
    auto tap = UITapGestureRecognizer::gestureRecognizerWithCallbackBlock(
        [&](UIGestureRecognizer *recognizer) { location = recognizer->locationInView(&host.view); });
    tap->setNumberOfTapsRequired(1);
    host.view.addGestureRecognizer(tap);
    // Set before the press, since the event takes its position from here: 30 from the left and 40
    // from the top, which becomes 200 - 40 = 160 counted from the bottom.
    host.point = QPointF(30, 40);
    host.down();
    // y-up: 200 high, 40 from the top.
    EXPECT_DOUBLE_EQ(location.x, 30);
    EXPECT_DOUBLE_EQ(location.y, 160);
}

// The reset count tells whether the view acted on a call: it goes to 1 with the first cursor,
// stays there when an equal one is set, and reaches 2 with a different shape.
TEST(GestureRecognizers, SettingTheActiveCursorAgainChangesNothing)
{
    Host host;
    host.view.setCursor(QCursor(Qt::CrossCursor));
    host.view.setCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(host.view.cursorRectResets(), 1);
    EXPECT_EQ(host.view.cursor().shape(), Qt::CrossCursor);
    host.view.setCursor(QCursor(Qt::PointingHandCursor));
    EXPECT_EQ(host.view.cursorRectResets(), 2);
    EXPECT_EQ(host.view.cursor().shape(), Qt::PointingHandCursor);
}
