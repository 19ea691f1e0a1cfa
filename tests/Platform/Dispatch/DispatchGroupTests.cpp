/*
 * Exercises the enter/leave counting of a dispatch group: waiting with a deadline, notifying once
 * the count is back at zero, and a leave without an enter. Semaphores and a hand-driven clock hold
 * work back, so the tests choose which comes first, the end of the work or the deadline. Blocks
 * sent to the main queue run only while the test itself turns the main loop.
 */
#include "DispatchTestSupport.h"
#include "TestSupport.h"

#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace platform;
using dispatchtest::eventually;

TEST(DispatchGroup, WaitAnswersWhetherTheGroupEmptiedBeforeTheDeadline)
{
    dispatchtest::ManualClockScope manual;
    auto group = DispatchGroup::create();
    EXPECT_TRUE(group->wait(DispatchTime::now())) << "an empty group is done at once";

    group->enter();
    // The deadline passes on the manual clock while the work is still out.
    const DispatchTime deadline = DispatchTime::afterSeconds(5);
    auto timedOut = std::async(std::launch::async, [&] { return group->wait(deadline); });
    // Four of the five seconds pass, so the waiter must still block; the next second reaches the
    // deadline exactly.
    manual.clock->advance(4.0);
    EXPECT_EQ(timedOut.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    manual.clock->advance(1.0);
    ASSERT_EQ(timedOut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(timedOut.get());

    // This time the work ends first.
    auto emptied = std::async(std::launch::async, [&] { return group->wait(DispatchTime::afterSeconds(5)); });
    // The manual clock stands still from here on, so only this leave can end the wait, whether it
    // comes before or after the waiter starts.
    group->leave();
    ASSERT_EQ(emptied.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(emptied.get());
}

TEST(DispatchGroup, NotifyRunsOnceAfterTheLastLeave)
{
    auto group = DispatchGroup::create();
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.group.notify"));
    auto gate = DispatchSemaphore::create(0);
    std::atomic<int> work{0};
    std::atomic<int> notified{0};
    int workSeenByNotify = -1;
    for (int i = 0; i < 5; ++i) {
        group->async(DispatchQueue::global(), [&] {
            gate->wait();
            ++work;
        });
    }
    group->notify(queue, [&] {
        workSeenByNotify = work.load();
        ++notified;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(notified.load(), 0);
    for (int i = 0; i < 5; ++i)
        gate->signal();
    ASSERT_TRUE(eventually([&] { return notified.load() == 1; }));
    // The plain int is written before notified is raised, so it is readable once notified shows 1.
    EXPECT_EQ(workSeenByNotify, 5);
    EXPECT_TRUE(group->wait());

    // Notification on an empty group: at once, asynchronously, on the queue (the main queue here).
    bool onMain = false;
    bool ran = false;
    group->notify(DispatchQueue::main(), [&] {
        ran = true;
        onMain = DispatchQueue::isMainThread();
    });
    // The main thread has not returned to its loop yet, so a block that ran already was called
    // inline.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ran; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(notified.load(), 1);
}

TEST(DispatchGroup, UnmatchedLeaveIsIgnored)
{
    auto group = DispatchGroup::create();
    group->leave();
    // The count stays at 0 rather than going to -1; otherwise the enter below would bring it to 0
    // and the group would look empty.
    EXPECT_EQ(group->count(), 0);
    group->enter();
    EXPECT_EQ(group->count(), 1);
    EXPECT_FALSE(group->wait(DispatchTime::afterSeconds(-1)));
}
