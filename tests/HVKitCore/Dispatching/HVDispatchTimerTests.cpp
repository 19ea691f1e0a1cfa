/*
 * Checks when a timer runs its block, how a lag or a cancellation changes that, and that a memory
 * warning observer stays silent. Where exact times matter a manual clock is in force: time moves
 * only through advance(), and the main loop must then be turned for a due firing to be handled.
 * The other tests run without that clock and simply turn the loop until the block has run or a
 * short while has passed.
 */
#include "HVDispatchTimer.h"
#include "HVMemoryWarningObserver.h"

#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

} // namespace

TEST(HVDispatchTimer, DelayOfZeroRunsAtTheNextTurnNotInline)
{
    int runs = 0;
    auto timer = HVDispatchTimer::scheduleWithDelay(0, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(timer->useWallTime());
    EXPECT_TRUE(runMainLoopUntil([&] { return runs == 1; }));
}

TEST(HVDispatchTimer, LagPostponesAPendingFiring)
{
    ManualClockScope manual;
    int runs = 0;
    auto timer = HVDispatchTimer::scheduleWithDelay(0.25, [&] { ++runs; });
    // A lag of 0 shows that the planned firing was handled and re-armed. The test must see this
    // before it moves the clock on, or the next firing would be planned from a later time.
    const auto lagConsumed = [&] { return timer->lag() == 0; };

    manual.clock->advance(0.2);
    // Setting a lag leaves the armed firing where it is. The lag is spent when that firing comes:
    // 0.25 + 0.25 gives 0.5, and the second round gives 0.5 + 0.25 = 0.75.
    timer->setLag(0.25);
    manual.clock->advance(0.05); // planned firing at 0.25: re-armed for 0.5
    ASSERT_TRUE(runMainLoopUntil(lagConsumed));
    EXPECT_EQ(timer->interval(), 0.25);
    EXPECT_EQ(runs, 0);

    manual.clock->advance(0.15); // 0.4
    timer->setLag(0.25);
    manual.clock->advance(0.1); // 0.5: re-armed for 0.75
    ASSERT_TRUE(runMainLoopUntil(lagConsumed));
    runMainLoopFor(20);
    EXPECT_EQ(runs, 0);

    // Stops 0.01 short of the new firing time, then goes 0.01 past it, which pins the run to 0.75.
    manual.clock->advance(0.24); // 0.74
    runMainLoopFor(30);
    EXPECT_EQ(runs, 0);
    manual.clock->advance(0.02); // 0.76
    EXPECT_TRUE(runMainLoopUntil([&] { return runs == 1; }));
}

TEST(HVDispatchTimer, CancelOrDisposeKeepsAPendingFiringFromRunning)
{
    struct Case
    {
        const char *name;
        bool dispose;
        double lag;
    };
    const Case cases[] = {
        {"cancel", false, 0},
        {"dispose", true, 0},
        {"dispose with a lag pending", true, 0.5},
        {"cancel with a lag pending", false, 0.5},
    };
    for (const Case &c : cases) {
        ManualClockScope manual;
        int runs = 0;
        auto timer = HVDispatchTimer::scheduleWithDelay(0.1, [&] { ++runs; });
        timer->setLag(c.lag);
        if (c.dispose)
            timer->dispose();
        else
            timer->cancel();
        manual.clock->advance(1);
        runMainLoopFor(30);
        // A firing wrongly re-armed at time 1 with the lag of 0.5 would be due at 1.5; this second
        // step to 2 would expose it.
        manual.clock->advance(1);
        runMainLoopFor(30);
        EXPECT_EQ(runs, 0) << c.name;
        // Cancelling stops the firing but leaves the timer undisposed; only dispose() sets that
        // state.
        EXPECT_EQ(timer->isDisposed(), c.dispose) << c.name;
    }
}

TEST(HVDispatchTimer, RepeatingTimerRunsUntilItsBlockAnswersNo)
{
    ManualClockScope manual;
    int calls = 0;
    std::vector<double> elapsed;
    auto timer = HVDispatchTimer::scheduleRepeatingWithInterval(1.0, [&](double seconds) {
        elapsed.push_back(seconds);
        // Answers true after calls 1 and 2 and false after call 3, which ends the repetition and
        // disposes the timer.
        return ++calls < 3;
    });
    EXPECT_TRUE(timer->repeats());
    for (int i = 1; i <= 4; ++i) {
        manual.clock->advance(1.0);
        // The fourth round already has its 3 calls and returns at once; the turns after the loop
        // would reveal an extra one.
        runMainLoopUntil([&] { return calls >= std::min(i, 3); }, 2000);
    }
    runMainLoopFor(30);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(timer->isDisposed());
    // The block receives the time since scheduling, not since its previous call, so the values
    // grow by 1.0.
    EXPECT_EQ(elapsed, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(HVDispatchTimer, RunsOnItsQueue)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.timer");
    std::atomic<int> onQueue{-1};
    // The block runs on the queue's thread while the main thread polls, hence the atomic; false is
    // stored as 0, distinct from the initial -1.
    auto timer = HVDispatchTimer::scheduleWithDelay(0.01, queue, [&] { onQueue = queue->isCurrentDispatchQueue(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return onQueue.load() != -1; }));
    EXPECT_EQ(onQueue.load(), 1);
}

TEST(HVDispatchTimer, MissingBlockOrBadIntervalArmsNothing)
{
    // With an empty block, and below with a null queue, the caller still gets a timer object and
    // may go on calling it.
    auto noBlock = HVDispatchTimer::scheduleWithDelay(0, TBDispatchBlock());
    ASSERT_TRUE(noBlock);
    auto noQueue = HVDispatchTimer::scheduleWithDelay(0, nullptr, [] {});
    ASSERT_TRUE(noQueue);
    int calls = 0;
    auto zero = HVDispatchTimer::scheduleRepeatingWithInterval(0, [&](double) { ++calls; return true; });
    runMainLoopFor(30);
    EXPECT_EQ(calls, 0);
    zero->dispose();
    noQueue->dispose();
    noQueue->schedule(); // after disposal: reported, nothing armed
    runMainLoopFor(10);
}

TEST(HVMemoryWarningObserver, NeverCallsItsBlock)
{
    bool called = false;
    // The block is bound to the main queue, so the loop turns that follow would run it if anything
    // had queued it.
    auto observer = HVMemoryWarningObserver::observerWithDistatchQueue(TBDispatchQueue::mainQueue(), [&] { called = true; });
    runMainLoopFor(10);
    observer->dispose();
    EXPECT_TRUE(observer->isDisposed());
    EXPECT_FALSE(called);
}
