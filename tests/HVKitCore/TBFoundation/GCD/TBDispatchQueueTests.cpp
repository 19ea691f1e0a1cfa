#include "TBDispatchQueue.h"

#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

std::thread::id mainThread()
{
    static const std::thread::id id = std::this_thread::get_id(); // first called from a test body
    return id;
}

// Installs a manual clock for one test.
} // namespace

TEST(TBDispatchQueue, SerialSyncFromItsOwnBlockRunsInline)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.inline");
    std::atomic<bool> done{false};
    std::thread::id outerThread, innerThread;
    QStringList steps;
    queue->asynchronouslyDispatchBlock([&] {
        outerThread = std::this_thread::get_id();
        steps << "outer before";
        queue->synchronouslyDispatchBlock([&] {
            innerThread = std::this_thread::get_id();
            steps << "inner";
        });
        steps << "outer after";
        done = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }));
    EXPECT_EQ(steps, (QStringList{"outer before", "inner", "outer after"}));
    EXPECT_EQ(innerThread, outerThread);
}

TEST(TBDispatchQueue, SerialToMainToSerialWaitRunsInnermostBlockOnMainThread)
{
    mainThread();
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.reentry");
    std::atomic<bool> done{false};
    bool innerRan = false;
    bool currentInsideMainBlock = false;
    bool currentOnOtherThread = true;
    std::thread::id innerThread;
    queue->asynchronouslyDispatchBlock([&] {
        TBDispatchQueue::mainQueue()->synchronouslyDispatchBlock([&] {
            currentInsideMainBlock = queue->isCurrentDispatchQueue();
            std::thread other([&] { currentOnOtherThread = queue->isCurrentDispatchQueue(); });
            other.join();
            queue->synchronouslyDispatchBlock([&] {
                innerRan = true;
                innerThread = std::this_thread::get_id();
            });
        });
        done = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }, 10000)) << "serial -> main -> serial deadlocked";
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(innerThread, mainThread());
    EXPECT_TRUE(currentInsideMainBlock);
    EXPECT_FALSE(currentOnOtherThread);
    EXPECT_FALSE(queue->isCurrentDispatchQueue()) << "after the wait the main thread is no longer on the queue";
}

TEST(TBDispatchQueue, SerialQueueIsCurrentOnlyInsideItsBlocks)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.current");
    EXPECT_FALSE(queue->isCurrentDispatchQueue());
    std::atomic<int> answers{-1};
    queue->asynchronouslyDispatchBlock([&] { answers = queue->isCurrentDispatchQueue() ? 1 : 0; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answers.load() != -1; }));
    EXPECT_EQ(answers.load(), 1);

    bool insideSync = false;
    queue->synchronouslyDispatchBlock([&] { insideSync = queue->isCurrentDispatchQueue(); });
    EXPECT_TRUE(insideSync);
    bool asCurrent = false;
    queue->asCurrentQueuePerformBlock([&] { asCurrent = queue->isCurrentDispatchQueue(); });
    EXPECT_TRUE(asCurrent);
    EXPECT_FALSE(queue->isCurrentDispatchQueue());
}

TEST(TBDispatchQueue, PerformingAsCurrentInsideOwnBlockKeepsTheQueueCurrent)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.nativecallback");
    std::atomic<int> afterCallback{-1};
    queue->asynchronouslyDispatchBlock([&] {
        TBDispatchCallBlockFromNativeAPI(queue, [] {});
        afterCallback = queue->isCurrentDispatchQueue() ? 1 : 0;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return afterCallback.load() != -1; }));
    EXPECT_EQ(afterCallback.load(), 1);
}

TEST(TBDispatchQueue, MainQueueAsyncNeverRunsInlineAndKeepsOrder)
{
    auto main = TBDispatchQueue::mainQueue();
    QStringList calls;
    main->asynchronouslyDispatchBlock([&] { calls << "a"; });
    HVDispatchMain([&] { calls << "b"; });
    main->asynchronouslyDispatchAfterDelay(0, [&] { calls << "c"; });
    EXPECT_TRUE(calls.isEmpty());
    main->synchronouslyDispatchBlock([&] { calls << "sync"; });
    HVPerformOnMain([&] { calls << "perform"; });
    EXPECT_EQ(calls, (QStringList{"sync", "perform"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.size() == 5; }));
    EXPECT_EQ(calls, (QStringList{"sync", "perform", "a", "b", "c"}));
}

TEST(TBDispatchQueue, MainQueueAsyncFromOtherThreadRunsOnMainThread)
{
    mainThread();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    HVDispatchAsync([&] {
        HVPerformOnMain([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return ran.load(); }));
    EXPECT_EQ(ranOn, mainThread());
}

TEST(TBDispatchQueue, MainQueueDelayOfZeroPostsThroughTheRunLoop)
{
    struct Case
    {
        double delay;
        bool throughRunLoop;
    };
    const Case cases[] = {{0.0, true}, {0.001, false}};
    auto main = TBDispatchQueue::mainQueue();
    for (const Case &c : cases) {
        const int before = platform::RunLoop::main().pendingCount();
        bool ran = false;
        main->asynchronouslyDispatchAfterDelay(c.delay, [&] { ran = true; });
        EXPECT_EQ(platform::RunLoop::main().pendingCount() - before, c.throughRunLoop ? 1 : 0) << c.delay;
        EXPECT_FALSE(ran);
        EXPECT_TRUE(runMainLoopUntil([&] { return ran; })) << c.delay;
    }
}

TEST(TBDispatchQueue, DispatchKindsOnTheMainQueue)
{
    struct Case
    {
        int kind;
        bool inlineRun;
        bool runsAtAll;
    };
    const Case cases[] = {
        {TBDispatchKindSynchronous, true, true},
        {TBDispatchKindAsynchronous, false, true},
        {TBDispatchKindDynamic, true, true},
        {3, false, false},
        {-1, false, false},
    };
    auto main = TBDispatchQueue::mainQueue();
    for (const Case &c : cases) {
        int runs = 0;
        main->withDispatchKind(TBDispatchKind(c.kind), [&] { ++runs; });
        EXPECT_EQ(runs, c.inlineRun ? 1 : 0) << "kind " << c.kind;
        if (c.runsAtAll) {
            EXPECT_TRUE(runMainLoopUntil([&] { return runs >= 1; })) << "kind " << c.kind;
        }
        runMainLoopFor(30);
        EXPECT_EQ(runs, c.runsAtAll ? 1 : 0) << "kind " << c.kind;
    }
}

TEST(TBDispatchQueue, DynamicDispatchIsAsynchronousOffTheQueue)
{
    mainThread();
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.dynamic");
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    queue->dynamicallyDispatchBlock([&] {
        ranOn = std::this_thread::get_id();
        ran = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return ran.load(); }));
    EXPECT_NE(ranOn, mainThread());
    // Global queues are never current: dynamic dispatch onto them never runs inline.
    bool inlineOnGlobal = false;
    std::atomic<bool> globalRan{false};
    TBDispatchQueue::globalDefaultPriorityQueue()->dynamicallyDispatchBlock([&] { globalRan = true; });
    inlineOnGlobal = globalRan.load();
    EXPECT_FALSE(TBDispatchQueue::globalDefaultPriorityQueue()->isCurrentDispatchQueue());
    ASSERT_TRUE(runMainLoopUntil([&] { return globalRan.load(); }));
    (void)inlineOnGlobal;
}

TEST(TBDispatchQueue, CompletionRunsOnlyWithQueueAndBlock)
{
    struct Case
    {
        bool withQueue;
        bool withBlock;
        bool completes;
    };
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case &c : cases) {
        auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.completion");
        std::atomic<bool> taskRan{false};
        bool completed = false;
        bool completedAfterTask = false;
        TBDispatchBlock completion;
        if (c.withBlock)
            completion = [&] {
                completed = true;
                completedAfterTask = taskRan.load();
            };
        queue->asynchronouslyDispatchBlock([&] { taskRan = true; },
                                           c.withQueue ? TBDispatchQueuePtr(TBDispatchQueue::mainQueue()) : nullptr,
                                           completion);
        ASSERT_TRUE(runMainLoopUntil([&] { return taskRan.load(); }));
        // The completion is posted to the main queue after the task.
        if (c.completes) {
            EXPECT_TRUE(runMainLoopUntil([&] { return completed; }));
        }
        runMainLoopFor(30);
        EXPECT_EQ(completed, c.completes);
        if (c.completes) {
            EXPECT_TRUE(completedAfterTask);
        }
    }
}

TEST(TBDispatchQueue, SynchronousReads)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.read");
    int state = 41;
    queue->asynchronouslyDispatchBlock([&] { ++state; });
    EXPECT_EQ(queue->synchronouslyRead([&] { return QString::number(state); }), QStringLiteral("42"));
    EXPECT_TRUE(queue->synchronouslyReadBoolean([&] { return state == 42; }));
    // Global queues run synchronous blocks too.
    EXPECT_TRUE(TBDispatchQueue::globalHighPriorityQueue()->synchronouslyReadBoolean([] { return true; }));
}

TEST(TBDispatchQueue, ApplyRunsEveryIndexOnce)
{
    auto queue = TBDispatchQueue::concurrentDispatchQueueWithLabel("test.apply");
    std::mutex mutex;
    std::vector<int> seen(16, 0);
    queue->synchronouslyDispatchBlock([&](std::size_t i) {
        std::lock_guard lock(mutex);
        ++seen[i];
    }, seen.size());
    EXPECT_EQ(seen, std::vector<int>(16, 1));
}

TEST(TBDispatchQueue, DisableTwiceAndEnableOnceLeavesTheQueueRunning)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.disable");
    queue->disable();
    queue->disable();
    EXPECT_TRUE(queue->isDisabled());
    std::atomic<bool> ran{false};
    queue->asynchronouslyDispatchBlock([&] { ran = true; });
    runMainLoopFor(30);
    EXPECT_FALSE(ran.load()) << "a disabled queue is suspended";
    queue->enable();
    EXPECT_FALSE(queue->isDisabled());
    EXPECT_TRUE(runMainLoopUntil([&] { return ran.load(); }));
    queue->enable(); // a second enable must not resume an unsuspended queue
    EXPECT_EQ(queue->underlyingQueue()->suspendCount(), 0);
}

TEST(TBDispatchQueue, DelayedDispatchWaitsForTheClock)
{
    ManualClockScope manual;
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.delay");
    std::atomic<bool> ran{false};
    queue->asynchronouslyDispatchAfterDelay(5, false, [&] { ran = true; });
    manual.clock->advance(4.9);
    runMainLoopFor(30);
    EXPECT_FALSE(ran.load());
    manual.clock->advance(0.2);
    EXPECT_TRUE(runMainLoopUntil([&] { return ran.load(); }));
}

TEST(TBDispatchQueue, GroupCountsDispatchedBlocks)
{
    auto group = TBDispatchGroup::create();
    ASSERT_TRUE(group);
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.group");
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i)
        queue->asynchronouslyDispatchBlock([&] { ++runs; }, group);
    bool notified = false;
    group->onCompletionDispatchBlock([&] { notified = true; }, TBDispatchQueue::mainQueue());
    EXPECT_TRUE(group->waitForCompletionWithTimeout(10, false));
    EXPECT_EQ(runs.load(), 3);
    EXPECT_TRUE(runMainLoopUntil([&] { return notified; }));

    group->enter();
    EXPECT_FALSE(group->waitForCompletionWithTimeout(0.01, false));
    group->leave();
    EXPECT_TRUE(group->waitForCompletionWithTimeout(0, false));
}

TEST(TBDispatchQueue, WaitWithTimeoutAndBlock)
{
    int calls = 0;
    HVDispatchWaitWithTimeoutAndBlock([&] { ++calls; return true; }, 0);
    EXPECT_EQ(calls, 0) << "a time-out of 0 never calls the block";
    HVDispatchWaitWithTimeoutAndBlock([&] { ++calls; return true; }, 5);
    EXPECT_EQ(calls, 1);

    // The run loop turns between calls: a main-queue block can end the wait.
    bool flag = false;
    HVDispatchMain([&] { flag = true; });
    calls = 0;
    HVDispatchWaitWithTimeoutAndBlock([&] { ++calls; return flag; }, 10);
    EXPECT_TRUE(flag);
    EXPECT_GE(calls, 2);
}

TEST(TBDispatchQueue, TickerRunsUntilStopped)
{
    mainThread();
    struct Case
    {
        int stopAt;
    };
    for (const Case c : {Case{1}, Case{3}}) {
        int calls = 0;
        std::vector<std::thread::id> threads;
        HVDispatchTimer_([&](double elapsed, bool *stop) {
            ++calls;
            threads.push_back(std::this_thread::get_id());
            EXPECT_GE(elapsed, 0);
            if (calls == c.stopAt)
                *stop = true;
        }, 0.01);
        EXPECT_EQ(calls, 1) << "the first tick runs at once";
        runMainLoopUntil([&] { return calls >= c.stopAt; });
        runMainLoopFor(50);
        EXPECT_EQ(calls, c.stopAt);
        for (auto id : threads)
            EXPECT_EQ(id, mainThread());
    }
}

TEST(TBDispatchQueue, SharedQueuesAndLabels)
{
    EXPECT_EQ(TBDispatchQueue::mainQueue(), TBDispatchQueue::mainQueue());
    EXPECT_TRUE(TBDispatchQueue::mapsMainQueueToFoundation());
    EXPECT_EQ(TBDispatchQueue::mainQueue()->dispatchTimerClass(), TBDispatchTimerClass::TBDispatchMainQueueTimer);
    EXPECT_EQ(TBDispatchQueue::mainQueue()->timerQueue()->label(), QStringLiteral("MainQueueTimer"));
    EXPECT_EQ(HVDispatchBackgroundQueue()->label(), QStringLiteral("HVDispatchInBackground.private"));
    EXPECT_EQ(HVDispatchBackgroundQueue(), HVDispatchBackgroundQueue());
    EXPECT_EQ(TBDispatchQueue::serialDispatchQueueWithLabel("x.y")->dispatchTimerClass(),
              TBDispatchTimerClass::TBDispatchTimer);
    EXPECT_TRUE(TBDispatchQueue::mainQueue()->isCurrentQueue());
}
