/*
 * Checks three counters for waiting on asynchronous work, all against real time. One blocks its
 * caller until signals arrive or a limit passes; the two stack counters match pushes with pops
 * and, after a commit, report through a completion whether they timed out. Main-thread cases
 * depend on the main loop being turned, either inside the wait itself or by the helper calls that
 * follow a commit. Results written on other threads go through atomics, with -1 meaning no answer
 * yet.
 */
#include "HVDispatchSemaphore.h"
#include "HVDispatchStackSemaphore.h"
#include "HVStackSemaphore.h"
#include "TBDispatchQueue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <thread>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

TEST(HVDispatchSemaphore, PollingWaitStopsAtOnceOrTimesOut)
{
    int calls = 0;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(HVDispatchSemaphore::waitWithTimeoutStopBlock(10, [&] { ++calls; return true; }));
    EXPECT_EQ(calls, 1);

    // Never satisfied: answers NO once the time is up, serving the main queue meanwhile.
    bool mainBlockRan = false;
    // Queued before the wait begins. Nothing else on this thread turns the main loop before the
    // check, so the block can run only if the wait itself serves the main queue.
    HVDispatchMain([&] { mainBlockRan = true; });
    timer.restart();
    EXPECT_FALSE(HVDispatchSemaphore::waitWithTimeoutStopBlock(0.35, [] { return false; }));
    // The limit of 0.35 is in seconds and the timer counts milliseconds: 350 is expected, and 340
    // leaves 10 for timer rounding.
    EXPECT_GE(timer.elapsed(), 340);
    EXPECT_TRUE(mainBlockRan);

    // A time-out of 0 still asks once.
    calls = 0;
    EXPECT_FALSE(HVDispatchSemaphore::waitWithTimeoutStopBlock(0, [&] { ++calls; return false; }));
    EXPECT_EQ(calls, 1);
}

TEST(HVDispatchSemaphore, PollingWaitOffTheMainThread)
{
    std::atomic<bool> flag{false};
    std::atomic<int> answer{-1};
    std::thread waiter([&] {
        answer = HVDispatchSemaphore::waitWithTimeoutStopBlock(10, [&] { return flag.load(); }) ? 1 : 0;
    });
    // The waiter may or may not have begun polling by now; either order must answer true. The main
    // thread then sits in join(), so this wait cannot depend on the main loop being turned.
    flag = true;
    waiter.join();
    EXPECT_EQ(answer.load(), 1);
}

TEST(HVDispatchSemaphore, MainThreadWaitsCountSignalsFromOtherThreads)
{
    struct Case
    {
        const char *name;
        // Waits announced before any signal is given. With 0 the wait expects a single signal.
        int pushWaits;
        int signalsBefore;
        int signalsAfter;
        bool answer;
    };
    // In "two announced, one comes" the count goes from 2 to 1 and the wait runs out of time. In
    // the last row the signal given before the wait is dropped, so the one announced wait is still
    // open at the end.
    const Case cases[] = {
        {"one expected signal comes", 0, 0, 1, true},
        {"a signal before the wait counts", 0, 1, 0, true},
        {"two announced, two come", 2, 0, 2, true},
        {"two announced, one comes", 2, 0, 1, false},
        {"announced waits ignore earlier signals", 1, 1, 0, false},
    };
    for (const Case &c : cases) {
        // The signalling blocks below capture copies of this shared pointer, so the semaphore
        // outlives the loop body if a signal is still on its way.
        auto semaphore = HVDispatchSemaphore::semaphore();
        for (int i = 0; i < c.pushWaits; ++i)
            semaphore->pushWait();
        for (int i = 0; i < c.signalsBefore; ++i)
            semaphore->signal();
        // The signals leave from a background thread only once the wait turns the main loop:
        // announced waits drop signals that arrive before the wait begins.
        for (int i = 0; i < c.signalsAfter; ++i)
            HVDispatchMain([semaphore] { HVDispatchAsync([semaphore] { semaphore->signal(); }); });
        // A wait that should succeed returns with its last signal, so 10 seconds is just a
        // ceiling. One that should fail uses its whole limit, which is therefore kept short.
        const double timeout = c.answer ? 10 : 0.3;
        EXPECT_EQ(semaphore->waitWithTimeout(timeout, false), c.answer) << c.name;
    }
}

TEST(HVDispatchSemaphore, OffMainThreadWaitsOnThePlatformSemaphore)
{
    std::shared_ptr<HVDispatchSemaphore> semaphore;
    // Made on a background thread, in contrast to the main-thread cases above. The joins here
    // block the main thread, so none of these waits can be helped by the main loop.
    std::thread maker([&] { semaphore = HVDispatchSemaphore::semaphore(); });
    maker.join();
    std::atomic<int> answer{-1};
    std::thread waiter([&] { answer = semaphore->waitWithTimeout(10, false) ? 1 : 0; });
    semaphore->signal();
    waiter.join();
    EXPECT_EQ(answer.load(), 1);

    // Count of 3 with one signal given: one wait succeeds, the two others time out.
    semaphore->signal();
    std::thread counter([&] { answer = semaphore->waitCount(3, 0.3, false) ? 1 : 0; });
    counter.join();
    EXPECT_EQ(answer.load(), 1);
    // The one signal was used up by the count of 3, so both of these waits time out and the answer
    // is 0. Taken together, true from waitCount means that at least one wait succeeded, not that
    // all did.
    std::thread none([&] { answer = semaphore->waitCount(2, 0.1, false) ? 1 : 0; });
    none.join();
    EXPECT_EQ(answer.load(), 0);
}

TEST(HVDispatchStackSemaphore, CompletesOnceWhenTheCountReturnsToZeroOrTimesOut)
{
    struct Case
    {
        const char *name;
        int pushes;
        int popsAfterCommit;
        double timeout;
        bool timedOut;
    };
    const Case cases[] = {
        {"commit with nothing pushed", 0, 0, 10, false},
        {"two pushes popped after the commit", 2, 2, 10, false},
        {"a push never popped", 1, 0, 0.2, true},
    };
    for (const Case &c : cases) {
        auto counter = HVDispatchStackSemaphore::semaphoreWithLabel("test");
        EXPECT_EQ(counter->label(), QStringLiteral("test"));
        for (int i = 0; i < c.pushes; ++i)
            counter->push();
        int calls = 0;
        bool timedOut = false;
        // The variables captured here are plain, not atomic: with no queue given, the test counts
        // on the completion arriving while the main thread turns its loop.
        counter->commitWithTimeout(c.timeout, nullptr, [&](bool flag) {
            ++calls;
            timedOut = flag;
        });
        for (int i = 0; i < c.popsAfterCommit; ++i)
            counter->pop();
        ASSERT_TRUE(runMainLoopUntil([&] { return calls > 0; })) << c.name;
        counter->pop(); // late pops change nothing
        counter->push();
        // Keeps the loop turning after the late pop and push, so that a second completion would
        // show up in the count.
        runMainLoopFor(c.timedOut ? 50 : 300);
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(timedOut, c.timedOut) << c.name;
    }
}

TEST(HVDispatchStackSemaphore, CompletionRunsOnTheGivenQueue)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.completion");
    auto counter = HVDispatchStackSemaphore::semaphoreWithLabel("queue");
    std::atomic<int> onQueue{-1};
    counter->push();
    counter->commitWithTimeout(10, queue, [&](bool) { onQueue = queue->isCurrentDispatchQueue() ? 1 : 0; });
    // Brings the count from 1 to 0 after the commit, so the completion comes from the pop and not
    // from the limit.
    counter->pop();
    ASSERT_TRUE(runMainLoopUntil([&] { return onQueue.load() != -1; }));
    EXPECT_EQ(onQueue.load(), 1);
}

TEST(HVStackSemaphore, CommitCompletesWhenTheLastJobEnds)
{
    auto counter = HVStackSemaphore::semaphore();
    counter->push();
    counter->push();
    int calls = 0;
    // Starts as true so that the later check proves the completion wrote false.
    bool timedOut = true;
    counter->commitWithTimeout(10, [&](bool flag) {
        ++calls;
        timedOut = flag;
    });
    counter->pop();
    runMainLoopFor(20);
    EXPECT_EQ(calls, 0);
    counter->pop();
    ASSERT_TRUE(runMainLoopUntil([&] { return calls == 1; }));
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(counter->isInvalidated());
    EXPECT_EQ(counter->stack(), 0u);
    counter->pop(); // at zero: reported, and the count does not wrap round
    EXPECT_EQ(counter->stack(), 0u);
    EXPECT_TRUE(counter->description().endsWith("\n stack: 0\n invalidated: 1"));
}

TEST(HVStackSemaphore, WaitsSynchronouslyAndReportsTimeOut)
{
    auto done = HVStackSemaphore::semaphore();
    done->push();
    // The pop waits on the main queue while this same thread goes into the wait below. Unless the
    // wait turned the main loop, the pop could not run in time.
    HVDispatchMain([done] { done->pop(); });
    EXPECT_TRUE(done->waitWithTimeout(10));
    EXPECT_FALSE(done->isTimedout());

    auto stuck = HVStackSemaphore::semaphore();
    stuck->setIdentifier("stuck");
    stuck->push();
    platform::Error error;
    const bool completed = stuck->waitWithTimeoutError(0.2, &error);
    // The push is never matched, so an answer of true can only mean that the time-out finished the
    // counter. Either limit may be reached first, hence the error is examined just in this branch.
    if (completed) {
        EXPECT_TRUE(stuck->isTimedout());
        EXPECT_EQ(error.domain(), platform::Error::UrlDomain);
        EXPECT_EQ(error.code(), -1001);
    }
    // Whether or not the time-out arrived within the wait, it arrives.
    EXPECT_TRUE(runMainLoopUntil([&] { return stuck->isTimedout(); }));
    EXPECT_TRUE(stuck->isInvalidated());
}

TEST(HVStackSemaphore, CountersLetGoAfterCommitStillTimeOut)
{
    bool dispatchTimedOut = false;
    bool mainTimedOut = false;
    {
        // Both counters go out of scope right after their commits and are never popped. Something
        // other than the test has to keep them alive until the time-out calls the completions; the
        // flags are declared outside the block because those completions write to them.
        auto counter = HVDispatchStackSemaphore::semaphoreWithLabel("dropped");
        counter->push();
        counter->commitWithTimeout(0.1, nullptr, [&](bool flag) { dispatchTimedOut = flag; });
        auto mainCounter = HVStackSemaphore::semaphore();
        mainCounter->push();
        mainCounter->commitWithTimeout(0.1, [&](bool flag) { mainTimedOut = flag; });
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return dispatchTimedOut && mainTimedOut; }));
}
