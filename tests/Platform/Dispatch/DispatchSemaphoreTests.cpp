/*
 * Exercises a counting semaphore and a run-once guard with real threads. Waits are tried with a
 * deadline that is already due, on a helper thread judged through its future, or on pool threads
 * that queued signal blocks must free. The timed case installs a manual clock, so its deadlines
 * pass only when the test advances it, while the limits on the futures run in real time.
 */
#include "DispatchTestSupport.h"

#include "Platform/Dispatch/DispatchOnce.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace platform;

TEST(DispatchSemaphore, CountsSignalsAndWaits)
{
    EXPECT_EQ(DispatchSemaphore::create(-1), nullptr);
    auto semaphore = DispatchSemaphore::create(2);
    EXPECT_TRUE(semaphore->wait(DispatchTime::now()));
    EXPECT_TRUE(semaphore->wait(DispatchTime::now()));
    // The two waits above used up the count of 2. This failed wait must take nothing, or the
    // signal below would bring the value to 0 instead of 1.
    EXPECT_FALSE(semaphore->wait(DispatchTime::now()));
    EXPECT_FALSE(semaphore->signal()) << "nobody waits";
    EXPECT_EQ(semaphore->value(), 1);
    // A deadline in the past does not matter while the count is above zero.
    EXPECT_TRUE(semaphore->wait(DispatchTime::afterSeconds(-1)));
}

TEST(DispatchSemaphore, TimedWaitEndsWhenTheClockPassesTheDeadline)
{
    dispatchtest::ManualClockScope manual;
    auto semaphore = DispatchSemaphore::create(0);
    for (bool wall : {false, true}) {
        SCOPED_TRACE(wall ? "wall clock" : "monotonic clock");
        // Computed before the waiter starts, so the advance of 2.0 lands exactly on the deadline
        // however late the waiter begins to wait.
        const DispatchTime deadline = DispatchTime::afterSeconds(2, wall);
        auto waiter = std::async(std::launch::async, [&] { return semaphore->wait(deadline); });
        EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
        manual.clock->advance(2.0);
        ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(waiter.get());
    }
    // A timed-out wait must leave no debt behind in the count.
    EXPECT_EQ(semaphore->value(), 0);
}

TEST(DispatchSemaphore, SignalWakesAWaiterAndSaysSo)
{
    auto semaphore = DispatchSemaphore::create(0);
    std::atomic<bool> waiting{false};
    auto waiter = std::async(std::launch::async, [&] {
        waiting = true;
        return semaphore->wait();
    });
    ASSERT_TRUE(dispatchtest::eventually([&] { return waiting.load(); }));
    // The waiter may not have reached its wait yet; signal until one signal says it woke it.
    bool woke = false;
    // A signal that comes too early returns false but raises the count, so the waiter passes
    // without blocking. The check on the future ends the loop in that case.
    while (!woke && waiter.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        woke = semaphore->signal();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST(DispatchSemaphore, WaitingPoolThreadsDoNotStarveTheSignallers)
{
    auto semaphore = DispatchSemaphore::create(0);
    constexpr int waiters = 40; // more than the pool runs at once
    std::atomic<int> woken{0};
    for (int i = 0; i < waiters; ++i) {
        DispatchQueue::global()->async([semaphore, &woken] {
            semaphore->wait();
            ++woken;
        });
    }
    // These blocks are queued after 40 blocking ones and at a lower priority, so they get to run
    // only if blocked threads do not use up the pool.
    for (int i = 0; i < waiters; ++i)
        DispatchQueue::global(DispatchPriority::Low)->async([semaphore] { semaphore->signal(); });
    EXPECT_TRUE(dispatchtest::eventually([&] { return woken.load() == waiters; }, 20000));
}

TEST(DispatchOnce, RunsTheBlockOnceAcrossThreads)
{
    DispatchOnce once;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { once.run([&] { ++runs; }); });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(runs.load(), 1);
}
