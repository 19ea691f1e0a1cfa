/*
 * Runs HVAnimation against a manual clock and checks its curves, its chain of ticks, and how
 * stopping, restarting, completing and disposing end that chain. A start calls the update block
 * once before it returns; later updates need the clock to be advanced first and the main loop to
 * be run afterwards. The tests therefore advance by whole frames of 1/120 s and wait until the
 * tick has left its mark in a counter or a list. The clock and the slow-animation switch are
 * shared by the whole process, so the fixture puts both back after each test.
 */
#include "HVAnimation.h"
#include "TBFoundationDebugGroup.h"
#include "TBDebugSwitchOption.h"

#include "TestSupport.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Clock.h"

#include <gtest/gtest.h>

#include <vector>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// Every test moves a manual clock; the animation's ticks wait for it, not for real time.
class HVAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::Clock::install(clock); }
    void TearDown() override
    {
        // The switch is a global; left on, it would stretch the short durations of later tests to
        // three seconds.
        dbgAnimationSlow = false;
        platform::Clock::install(nullptr);
    }

    // Moves the clock by one frame and lets the tick that was waiting for it run.
    void nextFrame(const std::function<bool()> &arrived)
    {
        // One step equals the frame rate of 120 that the animation reports, so one call makes one
        // tick due.
        clock->advance(1.0 / 120.0);
        ASSERT_TRUE(runMainLoopUntil(arrived));
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

TEST_F(HVAnimationTest, CurvesShapeTheProgress)
{
    struct Case
    {
        std::uint64_t curve;
        double progress;
        double value;
    };
    // Worked values: ease-in-out gives 2 · 0.25² = 0.125 in the first half and 1 - 2 · 0.25² =
    // 0.875 at 0.75. Ease-in squares the progress, 0.5² = 0.25, and ease-out mirrors that to 0.75.
    // The unknown curve 7 acts like the linear one.
    const std::vector<Case> cases = {
        {HVAnimationCurveEaseInOut, 0.5, 0.5},   {HVAnimationCurveEaseInOut, 0.25, 0.125},
        {HVAnimationCurveEaseInOut, 0.75, 0.875}, {HVAnimationCurveEaseInOut, 1.0, 1.0},
        {HVAnimationCurveEaseIn, 0.5, 0.25},     {HVAnimationCurveEaseOut, 0.5, 0.75},
        {HVAnimationCurveLinear, 0.3, 0.3},      {7, 0.3, 0.3},
    };
    for (const Case &c : cases) {
        auto animation = HVAnimation::initWithDuration(2.0, c.curve);
        double seen = -1;
        // The block stops the run on its first call, so no later update can overwrite "seen".
        // Progress still follows the clock after that: 2.0 · 0.25 = 0.5 s of a 2 s animation reads
        // as 0.25.
        animation->startWithUpdateBlock([&](double, bool *stop) {
            seen = animation->currentValue();
            *stop = true;
        });
        clock->advance(2.0 * c.progress);
        EXPECT_DOUBLE_EQ(animation->currentProgress(), c.progress);
        EXPECT_NEAR(animation->currentValue(), c.value, 1e-12) << c.curve << " at " << c.progress;
        EXPECT_DOUBLE_EQ(seen, 0.0);
        animation->dispose();
    }
}

TEST_F(HVAnimationTest, SlowAnimationsStretchShortOnesToThreeSeconds)
{
    struct Case
    {
        bool slow;
        double asked;
        double duration;
    };
    // Three seconds is a lower limit, not a fixed length: 0.25 rises to 3.0 while 5.0 stays. With
    // the switch off the duration is taken as asked.
    for (const Case &c : std::vector<Case>{{true, 0.25, 3.0}, {true, 5.0, 5.0}, {true, 3.0, 3.0},
                                           {false, 0.25, 0.25}, {false, 5.0, 5.0}}) {
        dbgAnimationSlow = c.slow;
        EXPECT_DOUBLE_EQ(HVAnimation(c.asked, HVAnimationCurveLinear).duration(), c.duration);
    }
    EXPECT_DOUBLE_EQ(HVAnimation(1.0, 0).frameRate(), 120.0);
}

TEST_F(HVAnimationTest, TheDebugSwitchJoinsTheFoundationGroupUnderItsDefaultsKey)
{
    // The registration runs before the lookup by type, since the group is then created from the
    // class found there.
    TBFoundationDebugGroup::classRegistration();
    const platform::ClassInfo *groupClass = platform::ClassRegistry::classForType(typeid(TBFoundationDebugGroup));
    ASSERT_TRUE(groupClass);
    const auto group = TBDebugOptionGroup::createGroup(*groupClass);
    ASSERT_TRUE(group);
    const auto option = std::dynamic_pointer_cast<TBDebugSwitchOption>(group->optionWithTitle("Slow Animations"));
    ASSERT_TRUE(option);
    EXPECT_EQ(option->defaultsKey(), "DebugOption dbgAnimationSlow");
    // The option points at the global itself, so switching it changes the value the animations
    // read.
    EXPECT_EQ(option->target(), &dbgAnimationSlow);
    EXPECT_FALSE(dbgAnimationSlow.load());
}

TEST_F(HVAnimationTest, TicksUntilTheDurationThenCompletesOnceAndDisposes)
{
    // 0.0499 · 120 = 5.988, so the sixth frame, at 0.05 s, is the first one past the end. Being
    // just below a whole frame keeps rounding in the clock's sum from adding a seventh.
    auto animation = HVAnimation::initWithDuration(0.0499, HVAnimationCurveEaseInOut); // six frames
    std::vector<double> progress;
    int completions = 0;
    animation->startWithUpdateBlock([&](double p, bool *) { progress.push_back(p); });
    // Setting this after the start is early enough, because the first tick is at progress 0 and
    // cannot complete the run.
    animation->setCompletionBlock([&] { ++completions; });
    // The first tick ran inside the start.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0], 0.0);
    EXPECT_TRUE(animation->isAnimating());

    // The limit of 20 updates ends the loop if the completion does not come.
    while (completions == 0 && progress.size() < 20) {
        const std::size_t before = progress.size();
        nextFrame([&] { return progress.size() > before; });
    }
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(progress.size(), 7u); // 0, then one a frame of 8.33 ms until 1
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_TRUE(animation->isDisposed());
    EXPECT_FALSE(animation->updateBlock());
    EXPECT_FALSE(animation->completionBlock());
    // A finished animation stays "animating" and does not start again.
    EXPECT_TRUE(animation->isAnimating());

    // A whole second passes after the end: no update and no second completion may follow, and the
    // progress stays capped at 1.
    clock->advance(1.0);
    runMainLoopFor(20);
    EXPECT_EQ(progress.size(), 7u);
    EXPECT_EQ(completions, 1);
    EXPECT_LE(animation->currentProgress(), 1.0);
}

TEST_F(HVAnimationTest, AStopFlagOnTheFirstCallEndsTheRunWithoutCompletion)
{
    auto animation = HVAnimation::initWithDuration(0.02, HVAnimationCurveLinear);
    int updates = 0;
    int completions = 0;
    animation->setCompletionBlock([&] { ++completions; });
    animation->startWithUpdateBlock([&](double, bool *stop) {
        ++updates;
        *stop = true;
    });
    // Unlike a finished run, a stopped one is no longer animating and is not disposed, so the test
    // disposes of it itself.
    EXPECT_FALSE(animation->isAnimating());
    clock->advance(1.0);
    runMainLoopFor(30);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(animation->isDisposed());
    animation->dispose();
}

TEST_F(HVAnimationTest, StartingWhileAnimatingChangesNothing)
{
    auto animation = HVAnimation::initWithDuration(1.0, HVAnimationCurveLinear);
    int updates = 0;
    animation->startWithUpdateBlock([&](double, bool *) { ++updates; });
    clock->advance(0.5);
    // The second start neither calls the update block nor moves the start time: the progress stays
    // at 0.5 instead of falling back to 0.
    animation->startAnimation();
    EXPECT_EQ(updates, 1);
    EXPECT_DOUBLE_EQ(animation->currentProgress(), 0.5);
    animation->dispose();
}

// A disposed animation's chain ends at its next tick, which lets the animation go.
TEST_F(HVAnimationTest, ADisposedAnimationStopsTicking)
{
    auto animation = HVAnimation::initWithDuration(1.0, HVAnimationCurveEaseInOut);
    int updates = 0;
    animation->startWithUpdateBlock([&](double, bool *) { ++updates; });
    std::weak_ptr<HVAnimation> weak = animation;
    animation->dispose();
    // Gives up the test's own reference, so that only the scheduled tick can keep the object
    // alive.
    animation.reset();
    EXPECT_FALSE(weak.expired()); // the pending tick still holds it
    clock->advance(1.0 / 120.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return weak.expired(); }));
    EXPECT_EQ(updates, 1);
}

// A restart begins at progress 0 and runs one chain: the tick left over from the stopped run
// ends instead of driving the new run a second time each frame.
TEST_F(HVAnimationTest, ARestartAfterAStopRunsOneChainFromZero)
{
    auto animation = HVAnimation::initWithDuration(1.0, HVAnimationCurveLinear);
    std::vector<double> progress;
    animation->startWithUpdateBlock([&](double p, bool *) { progress.push_back(p); });
    clock->advance(0.2);
    animation->stopAnimation();
    EXPECT_FALSE(animation->isAnimating());
    animation->startAnimation();
    EXPECT_TRUE(animation->isAnimating());
    // Each of the two starts made its own update within the call, hence two entries, both taken at
    // progress 0.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[1], 0.0);

    for (int frame = 1; frame <= 5; ++frame) {
        clock->advance(1.0 / 120.0);
        const std::size_t expected = progress.size() + 1;
        ASSERT_TRUE(runMainLoopUntil([&] { return progress.size() >= expected; }));
        // Waiting for the expected size alone would miss a second chain. This extra time lets a
        // surplus tick add its entry, which the exact comparison then catches.
        runMainLoopFor(5);
        EXPECT_EQ(progress.size(), expected) << "frame " << frame;
    }
    // Counted from the restart: five frames are 5/120 ≈ 0.0417. Had the first run's 0.2 s been
    // kept, the value would be about 0.24.
    EXPECT_NEAR(progress.back(), 5.0 / 120.0, 1e-6);
    animation->stopAnimation();
    clock->advance(1.0 / 120.0);
    runMainLoopFor(10);
    animation->dispose();
}

// Stopped from outside, the tick already scheduled runs one more update, then the chain ends.
TEST_F(HVAnimationTest, AStopFromOutsideLetsThePendingTickRunOnce)
{
    auto animation = HVAnimation::initWithDuration(1.0, HVAnimationCurveLinear);
    int updates = 0;
    animation->startWithUpdateBlock([&](double, bool *) { ++updates; });
    animation->stopAnimation();
    clock->advance(1.0 / 120.0);
    // One update came from the start and one from the tick that was already scheduled when the
    // stop was called.
    ASSERT_TRUE(runMainLoopUntil([&] { return updates == 2; }));
    clock->advance(1.0 / 120.0);
    runMainLoopFor(20);
    EXPECT_EQ(updates, 2);
    animation->dispose();
}

} // namespace
