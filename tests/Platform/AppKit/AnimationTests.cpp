/*
 * Checks which progress marks an Animation reports to its delegate, in what order and at which
 * moment. The fixture puts a manual clock in place of real time. A test moves that clock and then
 * runs the main run loop, and the frames that became due call a recording delegate, whose lists
 * are compared with the expected ones. Stopping, restarting and destroying a run are covered too,
 * also from inside a callback.
 */
#include "Platform/AppKit/Animation.h"

#include "Platform/Foundation/RunLoop.h"

#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>

using platform::Animation;

namespace AnimationTests {

// Records what the animation says, in order: "m<mark>", "end", "stop".
class RecordingDelegate : public platform::AnimationDelegate
{
public:
    QList<float> marks;
    QStringList events;
    // Optional hook for tests that act on the animation from inside a mark. It runs after the mark
    // is recorded, so the mark at which a test stops or destroys the animation still appears in
    // marks.
    std::function<void(Animation &, float)> onMark;

    void animationDidReachProgressMark(Animation &animation, float progress) override
    {
        marks.append(progress);
        events.append(QStringLiteral("m%1").arg(double(progress)));
        if (onMark)
            onMark(animation, progress);
    }
    void animationDidEnd(Animation &) override { events.append(QStringLiteral("end")); }
    void animationDidStop(Animation &) override { events.append(QStringLiteral("stop")); }
};

class AnimationTest : public ::testing::Test
{
protected:
    // Moves the manual clock and lets the main loop run the frames that became due.
    void advance(double seconds)
    {
        // The clock has to move before the loop runs, because only frames due by then are run. It
        // moves in one jump, so a single call can carry a run past several marks.
        time.advanceSeconds(seconds);
        pump();
    }
    static void pump()
    {
        for (int i = 0; i < 3; ++i)
            platform::RunLoop::main().runFor(0);
    }

    // As a fixture member the manual clock is in place before a test body starts an animation, and
    // it stays until the animations local to that body are gone.
    ManualClockScope time;
    RecordingDelegate delegate;
};

const QList<float> nineMarks = Animation::evenlySpacedProgressMarks(9);

} // namespace AnimationTests

using AnimationTests::AnimationTest;

TEST(AnimationMarks, EvenlySpacedMarksEndExactlyAtOne)
{
    const QList<float> marks25 = Animation::evenlySpacedProgressMarks(25);
    ASSERT_EQ(marks25.size(), 25);
    EXPECT_EQ(marks25.first(), 0.0f);
    EXPECT_EQ(marks25.last(), 1.0f);
    // 25 marks leave 24 gaps, so the second mark is 1/24. That has no exact float form, hence the
    // tolerant comparison, while both ends must match exactly.
    EXPECT_FLOAT_EQ(marks25[1], 1.0f / 24.0f);
    EXPECT_EQ(AnimationTests::nineMarks, (QList<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}));
    EXPECT_EQ(Animation::evenlySpacedProgressMarks(1), QList<float>{1.0f});
    EXPECT_TRUE(Animation::evenlySpacedProgressMarks(0).isEmpty());

    Animation animation(1.0, Animation::Linear);
    // 2.0 is clamped to 1.0 and -1.0 to 0.0, and the second 0.5 is dropped, which leaves three
    // marks of the four.
    animation.setProgressMarks({0.5f, 2.0f, -1.0f, 0.5f});
    EXPECT_EQ(animation.progressMarks(), (QList<float>{0.0f, 0.5f, 1.0f})) << "sorted, clamped, once each";
}

TEST(AnimationCurve, EaseInOutIsSlowAtBothEndsAndFastInTheMiddle)
{
    EXPECT_EQ(Animation::valueOnCurve(Animation::EaseInOut, 0.0), 0.0);
    EXPECT_EQ(Animation::valueOnCurve(Animation::EaseInOut, 0.5), 0.5);
    EXPECT_EQ(Animation::valueOnCurve(Animation::EaseInOut, 1.0), 1.0);
    EXPECT_LT(Animation::valueOnCurve(Animation::EaseInOut, 0.25), 0.25);
    EXPECT_GT(Animation::valueOnCurve(Animation::EaseInOut, 0.75), 0.75);
    EXPECT_EQ(Animation::valueOnCurve(Animation::Linear, 0.3), 0.3);
}

TEST_F(AnimationTest, StartReturnsAtOnceAndTheMarksArriveFromTheRunLoopInOrder)
{
    Animation animation(0.7, Animation::EaseInOut);
    animation.setFrameRate(12.0f);
    animation.setProgressMarks(AnimationTests::nineMarks);
    animation.setDelegate(&delegate);

    animation.startAnimation();
    EXPECT_TRUE(animation.isAnimating());
    EXPECT_TRUE(delegate.events.isEmpty()) << "non-blocking: nothing is reported inside the start";

    pump();
    EXPECT_EQ(delegate.marks, QList<float>{0.0f});

    // At 30 % of the time the eased value is 0.18: only the mark 0.125 is passed, where a
    // linear run would have passed 0.25 as well.
    advance(0.21);
    EXPECT_EQ(delegate.marks, (QList<float>{0.0f, 0.125f}));

    // Frames of 1/12 s until the end; every mark once, in order, the last exactly 1.0.
    for (int i = 0; i < 12 && animation.isAnimating(); ++i)
        advance(1.0 / 12.0);
    EXPECT_FALSE(animation.isAnimating());
    EXPECT_EQ(delegate.marks, AnimationTests::nineMarks);
    EXPECT_EQ(delegate.events.last(), "end");
    EXPECT_EQ(animation.currentProgress(), 1.0f);

    advance(1.0);
    EXPECT_EQ(delegate.marks.size(), 9) << "an ended run reports nothing more";
}

TEST_F(AnimationTest, AFrameLateOrAtTheEndReportsEveryMarkItPassed)
{
    Animation animation(0.7, Animation::EaseInOut);
    animation.setFrameRate(12.0f);
    animation.setProgressMarks(AnimationTests::nineMarks);
    animation.setDelegate(&delegate);
    animation.startAnimation();
    // No frame has run yet, and 5 s is far past the duration of 0.7 s. All nine marks are
    // therefore due together, and with the end they make ten events.
    time.advanceSeconds(5.0);
    pump();
    EXPECT_EQ(delegate.marks, AnimationTests::nineMarks);
    EXPECT_EQ(delegate.events.size(), 10);
    EXPECT_EQ(delegate.events.last(), "end");
}

TEST_F(AnimationTest, FramesComeAtTheFrameRate)
{
    Animation animation(1.0, Animation::Linear);
    animation.setProgressMarks({0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
    animation.setDelegate(&delegate);
    // Two frames a second are 0.5 s apart. At 0.3 s the linear progress is already past 0.25, but
    // no frame is due to report it; the frame at 0.5 s then reports both 0.25 and 0.5.
    animation.setFrameRate(2.0f);
    animation.startAnimation();
    pump();
    advance(0.3);
    EXPECT_EQ(delegate.marks, QList<float>{0.0f}) << "the next frame is due at 0.5 s only";
    advance(0.2);
    EXPECT_EQ(delegate.marks, (QList<float>{0.0f, 0.25f, 0.5f}));
}

TEST_F(AnimationTest, StopEndsTheRunAndRestartReportsEveryMarkAgain)
{
    Animation animation(0.7, Animation::Linear);
    animation.setFrameRate(12.0f);
    animation.setProgressMarks(AnimationTests::nineMarks);
    animation.setDelegate(&delegate);
    animation.startAnimation();
    pump();
    advance(0.35);
    animation.stopAnimation();
    EXPECT_FALSE(animation.isAnimating());
    EXPECT_EQ(delegate.events.last(), "stop");
    EXPECT_NEAR(animation.currentProgress(), 0.5f, 1e-6);
    const auto reported = delegate.marks.size();
    advance(1.0);
    EXPECT_EQ(delegate.marks.size(), reported) << "a stopped run reports nothing more";
    animation.stopAnimation();
    EXPECT_EQ(delegate.events.count("stop"), 1) << "stopping an idle animation says nothing";

    // Restarting a running animation stops the old run and begins from 0.
    delegate.marks.clear();
    delegate.events.clear();
    animation.startAnimation();
    pump();
    advance(0.2);
    // The stop of the old run is reported inside this call, while the first mark of the new run
    // waits for the run loop. Clearing the marks afterwards therefore drops those of the old run
    // only.
    animation.startAnimation();
    EXPECT_EQ(delegate.events.last(), "stop");
    delegate.marks.clear();
    advance(1.0);
    EXPECT_EQ(delegate.marks, AnimationTests::nineMarks);
}

TEST_F(AnimationTest, TheDelegateMayStopRestartOrDestroyTheAnimationInsideAMark)
{
    auto animation = std::make_unique<Animation>(0.7, Animation::EaseInOut);
    animation->setProgressMarks(AnimationTests::nineMarks);
    animation->setDelegate(&delegate);

    // The jump to 5 s makes all nine marks due. Stopping at the third must cut the reporting
    // short, so that neither a later mark nor "end" follows.
    delegate.onMark = [](Animation &a, float mark) {
        if (mark == 0.25f)
            a.stopAnimation();
    };
    animation->startAnimation();
    advance(5.0);
    EXPECT_EQ(delegate.marks, (QList<float>{0.0f, 0.125f, 0.25f}));
    EXPECT_EQ(delegate.events.last(), "stop");

    delegate.marks.clear();
    // The hook is held by the delegate, not by the animation, so it outlives the object it
    // destroys. Once it returns, the animation must neither use its own members nor call the
    // delegate again.
    delegate.onMark = [&animation](Animation &, float mark) {
        if (mark == 0.5f)
            animation.reset();
    };
    Animation *raw = animation.get();
    raw->startAnimation();
    advance(5.0);
    EXPECT_EQ(animation, nullptr);
    EXPECT_EQ(delegate.marks.last(), 0.5f) << "nothing after the destroying call";
}

TEST_F(AnimationTest, DestroyingARunningAnimationCancelsItsFrames)
{
    {
        Animation animation(0.7, Animation::EaseInOut);
        animation.setProgressMarks(AnimationTests::nineMarks);
        animation.setDelegate(&delegate);
        // The scope ends before the run loop turns, so even the first frame is still pending.
        // Destruction reports no "stop" either, unlike stopAnimation().
        animation.startAnimation();
    }
    advance(5.0);
    EXPECT_TRUE(delegate.events.isEmpty());
}

TEST_F(AnimationTest, ARunWithoutDurationIsOneFrameOfEveryMark)
{
    Animation animation(0.0, Animation::EaseInOut);
    // Given in descending order, the marks still arrive ascending. The clock need not move, since
    // a run of zero length is over at its first frame.
    animation.setProgressMarks({1.0f, 0.0f});
    animation.setDelegate(&delegate);
    animation.startAnimation();
    pump();
    EXPECT_EQ(delegate.events, (QStringList{"m0", "m1", "end"}));
}
