/*
 * Checks the dispatch queues from the outside: order and exclusion of blocks, synchronous calls
 * that would deadlock if they really waited, suspension, barriers, target queues, parallel loops,
 * exceptions and delayed blocks. Blocks run on pool threads or, for the main queue, on the main
 * thread while the test turns its loop; they report through captured locals, which the test polls
 * with a bound on the waiting. Semaphores hold a queue in a known state, and short sleeps give a
 * block that should not run the time to show itself. Tests that change the shared pool's thread
 * limit put the old value back at their end.
 */
#include "DispatchTestSupport.h"
#include "TestSupport.h"

#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/DispatchWorkerPool.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

using namespace platform;
using dispatchtest::eventually;

namespace {

// Records how many blocks run at once and the most that ever did.
struct Overlap
{
    std::atomic<int> inside{0};
    std::atomic<int> most{0};

    void enter()
    {
        // Raises the high-water mark without a lock. With now 2 and most 1 the exchange stores 2;
        // if another thread stored 3 meanwhile, the failed exchange loads 3 into seen and the loop
        // ends, leaving the higher value.
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --inside; }
};

// Waits (in real time, bounding a hang) until a queue has run everything posted before.
void flush(const DispatchQueuePtr &queue)
{
    std::atomic<bool> reached{false};
    queue->async([&] { reached = true; });
    // On a serial queue the flag can only be set after all earlier blocks have finished. On a
    // timeout the assertion fails the test but returns only from this helper, so the caller goes
    // on.
    ASSERT_TRUE(eventually([&] { return reached.load(); }));
}

} // namespace

TEST(DispatchQueue, SerialQueueRunsBlocksOneAtATimeInOrderOfPosting)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.serial.order"));
    constexpr int producers = 4;
    constexpr int perProducer = 2000;
    Overlap overlap;
    std::mutex mutex;
    std::map<int, std::vector<int>> seen;
    std::atomic<int> ran{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        // p is copied because the loop variable changes while the threads run; the inner block
        // copies p and i for the same reason.
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                queue->async([&, p, i] {
                    overlap.enter();
                    {
                        // The lock keeps the map intact even if blocks did overlap. enter and
                        // leave stand outside it, so the lock cannot hide an overlap from the
                        // count.
                        std::lock_guard lock(mutex);
                        seen[p].push_back(i);
                    }
                    overlap.leave();
                    // Counted last, so a total of 4 * 2000 = 8000 means that every push_back is
                    // done and seen can be read without the lock.
                    ++ran;
                });
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    ASSERT_TRUE(eventually([&] { return ran.load() == producers * perProducer; }));
    EXPECT_EQ(overlap.most.load(), 1);
    // Blocks of different producers may interleave in any way; only the order within one producer
    // is fixed, hence one list for each.
    for (int p = 0; p < producers; ++p) {
        ASSERT_EQ(seen[p].size(), size_t(perProducer));
        for (int i = 0; i < perProducer; ++i)
            ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
}

TEST(DispatchQueue, SyncKeepsItsPlaceAmongAsyncBlocksAndRunsOnTheCallingThread)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.serial.sync"));
    auto gate = DispatchSemaphore::create(0);
    std::vector<int> order;
    queue->async([&] {
        // Keeps the queue busy, so that the block posted next and the sync both have to line up
        // behind this one.
        gate->wait();
        order.push_back(1);
    });
    queue->async([&] { order.push_back(2); });
    std::thread opener([&] {
        // Opens the gate late, so that the sync below most likely waits behind the two blocks;
        // the order holds either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate->signal();
    });
    std::thread::id ranOn;
    // Returns only after its block has run, so order and ranOn can be read right after it. The
    // block runs third, yet on the test's own thread and not on the one that ran the first two.
    queue->sync([&] {
        order.push_back(3);
        ranOn = std::this_thread::get_id();
    });
    opener.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A synchronous dispatch onto a queue that the calling thread holds already would wait for
// itself; it runs the block at once instead.
TEST(DispatchQueue, SyncOntoAQueueTheThreadHoldsRunsAtOnce)
{
    struct Case
    {
        const char *name;
        // The way to dispatch is a parameter, so that the same nested scenario runs for plain and
        // barrier calls on both kinds of queue.
        std::function<void(const DispatchQueuePtr &, const DispatchBlock &)> dispatch;
        DispatchQueue::Kind kind;
    };
    // The concurrent barrier is the sharpest case: a barrier waits for all running blocks, and the
    // calling block is itself one of them.
    const Case cases[] = {
        {"serial sync", [](auto &q, auto &b) { q->sync(b); }, DispatchQueue::Kind::Serial},
        {"serial barrier", [](auto &q, auto &b) { q->syncBarrier(b); }, DispatchQueue::Kind::Serial},
        {"concurrent sync", [](auto &q, auto &b) { q->sync(b); }, DispatchQueue::Kind::Concurrent},
        {"concurrent barrier", [](auto &q, auto &b) { q->syncBarrier(b); }, DispatchQueue::Kind::Concurrent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = c.kind == DispatchQueue::Kind::Serial ? DispatchQueue::createSerial(QStringLiteral("test.reentrant"))
                                                            : DispatchQueue::createConcurrent(QStringLiteral("test.reentrant"));
        std::vector<std::string> steps;
        std::atomic<bool> done{false};
        bool innerSawCurrent = false;
        // Posted asynchronously to get a pool thread that holds the queue; the dispatch inside
        // then targets the queue its own thread is running.
        queue->async([&] {
            steps.push_back("outer");
            c.dispatch(queue, [&] {
                steps.push_back("inner");
                innerSawCurrent = queue->isCurrent();
            });
            steps.push_back("after");
            done = true;
        });
        ASSERT_TRUE(eventually([&] { return done.load(); }));
        // "inner" between the other two shows that the block ran inside the call. Had the call
        // waited for the queue, "after" would never come and the check above would time out.
        EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner", "after"}));
        EXPECT_TRUE(innerSawCurrent);
    }
}

TEST(DispatchQueue, SyncOntoAQueueWhoseTargetTheThreadHoldsRunsAtOnce)
{
    auto target = DispatchQueue::createSerial(QStringLiteral("test.target"));
    auto child = DispatchQueue::createSerial(QStringLiteral("test.child"));
    // From here on the blocks of child run by way of target, so holding target is enough to keep
    // child from running anything elsewhere.
    child->setTargetQueue(target);
    std::atomic<bool> done{false};
    bool ran = false;
    target->async([&] {
        // The thread does not hold child itself, only its target. Waiting for child would mean
        // waiting for target, which is busy with this very block. Both queues must count as
        // current inside.
        child->sync([&] { ran = child->isCurrent() && target->isCurrent(); });
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    EXPECT_TRUE(ran);
}

TEST(DispatchQueue, SyncFromManyPoolThreadsOntoABusySerialQueueDoesNotStarveThePool)
{
    auto &pool = DispatchWorkerPool::shared();
    const int savedLimit = pool.threadLimit();
    // With two threads, two blocked callers are enough to fill the pool, so starvation would show
    // on any machine.
    pool.setThreadLimit(2);

    auto queue = DispatchQueue::createSerial(QStringLiteral("test.busy"));
    auto gate = DispatchSemaphore::create(0);
    // The queue is busy until a block that comes after the waiting callers opens the gate.
    queue->async([&] { gate->wait(); });
    auto group = DispatchGroup::create();
    std::atomic<int> inside{0};
    std::atomic<int> count{0};
    for (int i = 0; i < 10; ++i) {
        group->async(DispatchQueue::global(), [&] {
            // Each of these callers sits on a pool thread while the queue is busy. Ten of them are
            // far more than the limit of two, so the pool must not let waiting callers use up its
            // threads.
            queue->sync([&] {
                // The serial queue admits one block at a time, so the counter must read exactly 1
                // on the way in.
                EXPECT_EQ(++inside, 1);
                ++count;
                --inside;
            });
        });
    }
    // Posted behind the ten callers: if they held every thread, this block would never start, the
    // gate would stay shut and nothing could finish.
    group->async(DispatchQueue::global(), [&] { gate->signal(); });

    // Polls the count instead of calling wait, so that a starved pool ends in a failed check and
    // not in a hang.
    ASSERT_TRUE(eventually([&] { return group->count() == 0; }, 20000)) << "the pool starved";
    EXPECT_EQ(count.load(), 10);
    pool.setThreadLimit(savedLimit);
}

TEST(DispatchQueue, MainQueueRunsBlocksFromManyThreadsOnTheMainThreadInOrderPerThread)
{
    constexpr int threads = 10;
    constexpr int perThread = 100;
    // This map and the two counters below need no lock: the blocks that touch them run on the main
    // thread, the same one that reads them.
    std::map<int, std::vector<int>> seen;
    int offMain = 0;
    int ran = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                DispatchQueue::main()->async([&, t, i] {
                    if (QThread::currentThread() != QCoreApplication::instance()->thread())
                        ++offMain;
                    seen[t].push_back(i);
                    ++ran;
                });
            }
        });
    }
    // Joining before the loop turns cannot deadlock, since async only posts. All 10 * 100 = 1000
    // blocks are then waiting, and the call below works through them.
    for (auto &poster : posters)
        poster.join();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ran == threads * perThread; }));
    EXPECT_EQ(offMain, 0);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(perThread));
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
}

TEST(DispatchQueue, MainQueueFromTheMainThreadSyncRunsAtOnceAndAsyncLater)
{
    auto main = DispatchQueue::main();
    ASSERT_TRUE(DispatchQueue::isMainThread());
    EXPECT_EQ(DispatchQueue::current(), main);
    EXPECT_TRUE(main->isCurrent());

    bool syncRan = false;
    // Posting and waiting here would block the one thread that can run the block, so it has to run
    // inside the call.
    main->sync([&] { syncRan = true; });
    EXPECT_TRUE(syncRan);

    bool asyncRan = false;
    main->async([&] { asyncRan = true; });
    // Even on the main thread async does not run the block inline; it waits for the next turn of
    // the loop.
    EXPECT_FALSE(asyncRan);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return asyncRan; }));
}

TEST(DispatchQueue, OneMainQueueBlockPerEventLetsOtherEventsInBetween)
{
    std::vector<std::string> order;
    auto main = DispatchQueue::main();
    main->async([&] {
        order.push_back("block");
        // An ordinary event and then a block, both posted from inside the block: a queue that
        // ran all its blocks in one event would run the second block before the event.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { order.push_back("event"); }, Qt::QueuedConnection);
        main->async([&] { order.push_back("next block"); });
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"block", "event", "next block"}));
}

// A serial queue's thread waits in a synchronous dispatch onto the main queue; the main-thread
// block then dispatches synchronously back onto that serial queue, which the waiting thread
// holds: it runs at once, on the main thread, with the serial queue current there.
TEST(DispatchQueue, SyncBackOntoTheQueueWaitingForTheMainThreadRunsAtOnce)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.waits-for-main"));
    bool innermostOnMain = false;
    bool currentInside = false;
    // Starts out true so that the false expected at the end can only come from the fresh thread's
    // answer.
    bool currentElsewhere = true;
    std::atomic<bool> done{false};
    queue->async([&] {
        // Two threads now depend on each other: the pool thread waits here for the main thread,
        // and the main thread is about to ask for the queue which that pool thread holds.
        DispatchQueue::main()->sync([&] {
            queue->sync([&] {
                innermostOnMain = DispatchQueue::isMainThread();
                currentInside = queue->isCurrent();
                // A thread outside this chain of waiting calls must not see the queue as current,
                // even while the main thread does. Joining it keeps the check within the time the
                // queue is held.
                std::thread([&] { currentElsewhere = queue->isCurrent(); }).join();
            });
        });
        done = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load(); }));
    EXPECT_TRUE(innermostOnMain);
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(currentElsewhere);
    // The main thread's borrowed hold on the queue must end with the inner sync, or later calls
    // from here would run inline beside the queue's own blocks.
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueue, CurrentAnswersTheInnermostQueue)
{
    auto outer = DispatchQueue::createSerial(QStringLiteral("test.outer"));
    auto inner = DispatchQueue::createSerial(QStringLiteral("test.inner"));
    // Set to a real queue at first, so that the null expected for a plain thread proves the answer
    // was stored.
    DispatchQueuePtr inOuter, inInner, afterInner, onPlainThread = DispatchQueue::main();
    bool outerHeldInside = false;
    outer->sync([&] {
        inOuter = DispatchQueue::current();
        inner->sync([&] {
            inInner = DispatchQueue::current();
            // current names only the innermost queue, while isCurrent is true for every queue the
            // thread holds, so outer still answers yes in here.
            outerHeldInside = outer->isCurrent();
        });
        // Leaving the inner block must bring back the outer queue as current, not clear it.
        afterInner = DispatchQueue::current();
    });
    std::thread([&] { onPlainThread = DispatchQueue::current(); }).join();
    EXPECT_EQ(inOuter, outer);
    EXPECT_EQ(inInner, inner);
    EXPECT_EQ(afterInner, outer);
    EXPECT_TRUE(outerHeldInside);
    // A thread that runs no block has no current queue; the main thread is the exception and
    // answers with the main queue.
    EXPECT_EQ(onPlainThread, nullptr);
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
}

TEST(DispatchQueue, SuspendedQueueStartsNothingUntilResumedAsOftenAsSuspended)
{
    for (auto queue : {DispatchQueue::createSerial(QStringLiteral("test.suspend.serial")),
                       DispatchQueue::createConcurrent(QStringLiteral("test.suspend.concurrent"))}) {
        SCOPED_TRACE(queue->label().toStdString());
        std::atomic<int> ran{0};
        queue->suspend();
        queue->suspend();
        EXPECT_EQ(queue->suspendCount(), 2);
        for (int i = 0; i < 5; ++i)
            queue->async([&] { ++ran; });
        // Takes the count from 2 to 1. One suspension is still open, so nothing may start; only
        // the second resume brings it to 0 and releases the five blocks.
        queue->resume();
        // Give a wrongly started block every chance to show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(ran.load(), 0);
        queue->resume();
        EXPECT_TRUE(eventually([&] { return ran.load() == 5; }));
        EXPECT_EQ(queue->suspendCount(), 0);
    }
}

TEST(DispatchQueue, SuspendFromInsideABlockHoldsBackTheBlocksAfterIt)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.suspend.inside"));
    std::vector<int> order;
    std::atomic<bool> firstDone{false};
    queue->async([&] {
        order.push_back(1);
        // Suspending does not stop the block that is running: it goes on to set firstDone, and
        // only the next block is held back.
        queue->suspend();
        firstDone = true;
    });
    std::atomic<bool> secondRan{false};
    queue->async([&] {
        order.push_back(2);
        secondRan = true;
    });
    // Once this holds, the suspension is certainly in force, so the pause that follows really
    // tests a suspended queue.
    ASSERT_TRUE(eventually([&] { return firstDone.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(secondRan.load());
    queue->resume();
    ASSERT_TRUE(eventually([&] { return secondRan.load(); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DispatchQueue, SuspendedMainQueueHoldsItsBlocksAndRunsThemInOrderAfterResume)
{
    auto main = DispatchQueue::main();
    std::vector<int> order;
    main->suspend();
    for (int i = 0; i < 3; ++i)
        main->async([&, i] { order.push_back(i); });
    // The loop has to turn here; without it the blocks could not run in any case and the empty
    // list would prove nothing.
    moraveltest::runMainLoopFor(30);
    EXPECT_TRUE(order.empty());
    main->resume();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(DispatchQueue, BarrierRunsAloneBetweenTheBlocksBeforeAndAfterIt)
{
    auto queue = DispatchQueue::createConcurrent(QStringLiteral("test.barrier"));
    auto gate = DispatchSemaphore::create(0);
    Overlap overlap;
    std::atomic<int> before{0}, after{0};
    int beforeSeenByBarrier = -1, afterSeenByBarrier = -1, insideSeenByBarrier = -1;
    std::atomic<bool> barrierDone{false};

    for (int i = 0; i < 4; ++i) {
        queue->async([&] {
            overlap.enter();
            // Holds all four blocks inside, so the barrier finds running blocks in front of it and
            // cannot start early.
            gate->wait();
            ++before;
            overlap.leave();
        });
    }
    queue->asyncBarrier([&] {
        beforeSeenByBarrier = before.load();
        afterSeenByBarrier = after.load();
        insideSeenByBarrier = overlap.inside.load();
        barrierDone = true;
    });
    // Posted behind the barrier and blocked by nothing else, so these would run at once if the
    // barrier did not hold them back.
    for (int i = 0; i < 4; ++i)
        queue->async([&] { ++after; });

    // The blocks before the barrier run side by side: all four wait at the gate together.
    ASSERT_TRUE(eventually([&] { return overlap.inside.load() == 4; }));
    EXPECT_EQ(after.load(), 0);
    for (int i = 0; i < 4; ++i)
        gate->signal();
    // These blocks come after the barrier, so once all four have run the barrier must be done and
    // its three plain ints are settled.
    ASSERT_TRUE(eventually([&] { return after.load() == 4; }));
    EXPECT_TRUE(barrierDone.load());
    // The barrier must see all four earlier blocks finished, none of the later ones started and
    // nobody inside: 4, 0 and 0.
    EXPECT_EQ(beforeSeenByBarrier, 4);
    EXPECT_EQ(afterSeenByBarrier, 0);
    EXPECT_EQ(insideSeenByBarrier, 0);
}

TEST(DispatchQueue, SyncBarrierWaitsForRunningBlocksOfAConcurrentQueue)
{
    auto queue = DispatchQueue::createConcurrent(QStringLiteral("test.sync-barrier"));
    std::atomic<int> finished{0};
    for (int i = 0; i < 3; ++i) {
        queue->async([&] {
            // Keeps the blocks running or waiting when the barrier arrives, so a barrier that did
            // not wait would count fewer than 3.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++finished;
        });
    }
    int seen = -1;
    queue->syncBarrier([&] { seen = finished.load(); });
    EXPECT_EQ(seen, 3);
}

TEST(DispatchQueue, QueuesTargetingOneSerialQueueNeverOverlap)
{
    auto target = DispatchQueue::createSerial(QStringLiteral("test.shared-target"));
    auto first = DispatchQueue::createSerial(QStringLiteral("test.first"));
    auto second = DispatchQueue::createConcurrent(QStringLiteral("test.second"));
    first->setTargetQueue(target);
    // A concurrent queue may run its blocks side by side, but through a serial target even its own
    // blocks come one at a time.
    second->setTargetQueue(target);
    EXPECT_EQ(first->targetQueue(), target);
    Overlap overlap;
    std::atomic<int> ran{0};
    for (int i = 0; i < 200; ++i) {
        for (const auto &queue : {first, second}) {
            queue->async([&] {
                overlap.enter();
                // Gives up the processor while inside, which makes an overlap far more likely to
                // show if exclusion were broken.
                std::this_thread::yield();
                overlap.leave();
                ++ran;
            });
        }
    }
    // Two queues with 200 blocks each make 400.
    ASSERT_TRUE(eventually([&] { return ran.load() == 400; }));
    EXPECT_EQ(overlap.most.load(), 1);
}

TEST(DispatchQueue, TargetCycleIsRefused)
{
    auto a = DispatchQueue::createSerial(QStringLiteral("test.a"));
    auto b = DispatchQueue::createSerial(QStringLiteral("test.b"));
    b->setTargetQueue(a);
    // b already leads to a, so this call would close a loop in which no block ever reaches a
    // thread. It is refused without an error, and a keeps the default global queue as its target.
    a->setTargetQueue(b);
    EXPECT_EQ(a->targetQueue(), DispatchQueue::global());
    std::atomic<bool> ran{false};
    // Runs by way of b, a and the global queue, which shows that the refused call left the chain
    // in working order.
    b->async([&] { ran = true; });
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(DispatchQueue, ExceptionInABlockReachesTheHandlerAndTheQueueGoesOn)
{
    dispatchtest::CaughtExceptions caught;
    struct Case
    {
        const char *name;
        DispatchQueuePtr queue;
        bool sync;
    };
    const Case cases[] = {
        {"serial async", DispatchQueue::createSerial(QStringLiteral("test.throw")), false},
        {"serial sync", DispatchQueue::createSerial(QStringLiteral("test.throw")), true},
        {"concurrent async", DispatchQueue::createConcurrent(QStringLiteral("test.throw")), false},
        {"global async", DispatchQueue::global(DispatchPriority::Low), false},
        {"global sync", DispatchQueue::global(), true},
        {"main async", DispatchQueue::main(), false},
        {"main sync", DispatchQueue::main(), true},
    };
    int expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool after = false;
        // The text is the case name, so the handler's last entry tells which case threw.
        const DispatchBlock thrower = [&] { throw std::runtime_error(c.name); };
        if (c.sync) {
            // The exception must not come out of sync either: it would leave the test here, before
            // the next call can show that the queue still works.
            c.queue->sync(thrower);
            c.queue->sync([&] { after = true; });
            EXPECT_TRUE(after);
        } else {
            std::atomic<bool> ran{false};
            c.queue->async(thrower);
            c.queue->async([&] { ran = true; });
            // Turning the main loop serves all asynchronous cases: the main queue needs it, and
            // the others make progress on pool threads meanwhile.
            ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ran.load(); }));
        }
        ++expected;
        // The handler may run on another thread, so the text is awaited. The list grows by exactly
        // one for each case; a second report would break the count in the next one.
        ASSERT_TRUE(eventually([&] { return caught.texts().size() == expected; }));
        EXPECT_EQ(caught.texts().last(), QString::fromUtf8(c.name));
    }
}

TEST(DispatchQueue, ApplyRunsEveryIndexOnceAndReturnsAfterAll)
{
    auto &pool = DispatchWorkerPool::shared();
    for (auto queue : {DispatchQueue::global(), DispatchQueue::createConcurrent(QStringLiteral("test.apply.concurrent")),
                       DispatchQueue::createSerial(QStringLiteral("test.apply.serial")), DispatchQueue::main()}) {
        SCOPED_TRACE(queue->label().toStdString());
        // Zero iterations must return without calling the block, one is the smallest real loop,
        // and 1000 is enough to spread over several threads where the queue allows it.
        for (std::size_t iterations : {std::size_t(0), std::size_t(1), std::size_t(1000)}) {
            std::vector<std::atomic<int>> hits(iterations);
            queue->apply(iterations, [&](std::size_t i) {
                std::this_thread::yield();
                ++hits[i];
            });
            // Checked straight after apply with no waiting, so an index still running when apply
            // returned could show up as 0, and one handed out twice as 2.
            for (std::size_t i = 0; i < iterations; ++i)
                ASSERT_EQ(hits[i].load(), 1) << "index " << i;
        }
    }
    EXPECT_GE(pool.threadLimit(), 1);
}

// Under taskset or a cgroup's CPU set the process runs on fewer processors than the machine has:
// the pool keeps that many threads busy, not one per machine processor.
TEST(DispatchQueue, ThePoolIsSizedByTheProcessorsTheProcessMayRunOn)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // The floor is two threads: a process bound to one processor gets 2, one bound to eight gets
    // 8. This holds only while the tests that change the limit restore it.
    EXPECT_EQ(DispatchWorkerPool::shared().threadLimit(), std::max(2, CPU_COUNT(&set)));
}

TEST(DispatchQueue, ApplyNestedInPoolBlocksFinishes)
{
    auto &pool = DispatchWorkerPool::shared();
    const int savedLimit = pool.threadLimit();
    pool.setThreadLimit(2);
    auto group = DispatchGroup::create();
    std::atomic<int> total{0};
    for (int i = 0; i < 4; ++i) {
        group->async(DispatchQueue::global(), [&] {
            // Each outer block keeps its pool thread until its 50 iterations are done. With two
            // threads both can be taken by outer blocks, so the inner loops must get on without
            // waiting for a free one.
            DispatchQueue::global()->apply(50, [&](std::size_t) { ++total; });
        });
    }
    ASSERT_TRUE(eventually([&] { return group->count() == 0; }, 20000));
    // Four outer blocks with 50 iterations each make 200.
    EXPECT_EQ(total.load(), 200);
    pool.setThreadLimit(savedLimit);
}

TEST(DispatchQueue, FinalizerGetsTheContextWhenTheQueueGoesAway)
{
    int value = 7;
    void *finalized = nullptr;
    {
        auto queue = DispatchQueue::createSerial(QStringLiteral("test.context"));
        // The queue gets only the address, so value is declared outside the scope and outlives the
        // finalizer call.
        queue->setContext(&value);
        queue->setFinalizer([&](void *context) { finalized = context; });
        EXPECT_EQ(queue->context(), &value);
        flush(queue);
        // Running blocks must not trigger the finalizer; it belongs to the end of the queue, which
        // comes after this scope drops its reference.
        EXPECT_EQ(finalized, nullptr);
    }
    // The drain that ran the last block may hold the queue a moment longer.
    EXPECT_TRUE(eventually([&] { return finalized == &value; }));
}

TEST(DispatchQueue, LabelsAndKinds)
{
    struct Case
    {
        DispatchQueuePtr queue;
        QString label;
        DispatchQueue::Kind kind;
    };
    const Case cases[] = {
        {DispatchQueue::main(), QStringLiteral("com.apple.main-thread"), DispatchQueue::Kind::Main},
        {DispatchQueue::global(DispatchPriority::High), QStringLiteral("com.apple.root.high-priority"), DispatchQueue::Kind::Global},
        {DispatchQueue::global(), QStringLiteral("com.apple.root.default-priority"), DispatchQueue::Kind::Global},
        {DispatchQueue::global(DispatchPriority::Low), QStringLiteral("com.apple.root.low-priority"), DispatchQueue::Kind::Global},
        {DispatchQueue::global(DispatchPriority::Background), QStringLiteral("com.apple.root.background-priority"),
         DispatchQueue::Kind::Global},
        {DispatchQueue::createSerial(QStringLiteral("HVDispatchInBackground.private")),
         QStringLiteral("HVDispatchInBackground.private"), DispatchQueue::Kind::Serial},
        {DispatchQueue::createConcurrent(QStringLiteral("c")), QStringLiteral("c"), DispatchQueue::Kind::Concurrent},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.queue->label(), c.label);
        EXPECT_EQ(c.queue->kind(), c.kind);
    }
    // Pointers are compared: asking twice for one priority gives the same queue object, and
    // different priorities have separate ones.
    EXPECT_EQ(DispatchQueue::global(DispatchPriority::High), DispatchQueue::global(DispatchPriority::High));
    EXPECT_NE(DispatchQueue::global(DispatchPriority::High), DispatchQueue::global());
}

TEST(DispatchQueue, DelayedBlocksRunWhenTheirClockReachesTheDeadline)
{
    dispatchtest::ManualClockScope manual;
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.after"));
    std::mutex mutex;
    std::vector<std::string> ran;
    auto record = [&](const char *name) {
        // name is copied because it is a parameter of record and is gone once record returns;
        // mutex and ran live as long as the test.
        return [&, name] {
            std::lock_guard lock(mutex);
            ran.push_back(name);
        };
    };
    auto ranNow = [&] {
        std::lock_guard lock(mutex);
        return ran;
    };
    // The later deadline is posted first, so the order checked below comes from the deadlines and
    // not from the order of posting.
    queue->after(DispatchTime::afterSeconds(2.0), record("monotonic 2s"));
    queue->after(DispatchTime::afterSeconds(1.0), record("monotonic 1s"));
    // The true picks the wall clock, so this deadline moves with changes to the time of day,
    // unlike the two above.
    queue->after(DispatchTime::afterSeconds(10.0, true), record("wall 10s"));
    queue->after(DispatchTime::afterSeconds(-1.0), record("past"));
    queue->after(DispatchTime::forever(), record("forever"));

    // Only the deadline that already lies in the past may run while the clock stands still.
    ASSERT_TRUE(eventually([&] { return ranNow().size() == 1; }));
    EXPECT_EQ(ranNow(), (std::vector<std::string>{"past"}));

    // One second at a time, waiting for each block, so the order of the two monotonic blocks is
    // certain.
    manual.clock->advance(1.0);
    ASSERT_TRUE(eventually([&] { return ranNow().size() == 2; }));
    manual.clock->advance(1.0);
    ASSERT_TRUE(eventually([&] { return ranNow().size() == 3; }));
    EXPECT_EQ(ranNow(), (std::vector<std::string>{"past", "monotonic 1s", "monotonic 2s"}));

    // The wall clock jumps ahead by the user's hand: the wall deadline follows it at once.
    manual.clock->setWallNanoseconds(manual.clock->wallNanoseconds() + 8'000'000'000);
    ASSERT_TRUE(eventually([&] { return ranNow().size() == 4; }));
    EXPECT_EQ(ranNow().back(), "wall 10s");

    // A million seconds go by and still only four blocks have run, since a deadline of forever is
    // never reached.
    manual.clock->advance(1e6);
    flush(queue);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ranNow().size(), 4u);
}

TEST(DispatchQueue, MonotonicDeadlineIgnoresWallClockJumpsAndWallDeadlineWaitsForTheWallClock)
{
    dispatchtest::ManualClockScope manual;
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.after.jumps"));
    std::atomic<bool> monotonicRan{false}, wallRan{false};
    queue->after(DispatchTime::afterSeconds(5.0), [&] { monotonicRan = true; });
    queue->after(DispatchTime::afterSeconds(5.0, true), [&] { wallRan = true; });

    // The wall clock is set back an hour, then time passes: only the monotonic deadline is due.
    manual.clock->setWallNanoseconds(manual.clock->wallNanoseconds() - 3600'000'000'000LL);
    manual.clock->advance(5.0);
    ASSERT_TRUE(eventually([&] { return monotonicRan.load(); }));
    // Lets everything already handed to the queue run first, so a wall block released too early
    // would be seen by the check below.
    flush(queue);
    EXPECT_FALSE(wallRan.load());
    // From -3595 another 3600 seconds lead to +5, exactly the wall deadline.
    manual.clock->advance(3600.0);
    EXPECT_TRUE(eventually([&] { return wallRan.load(); }));
}

TEST(DispatchQueue, DelayedBlockOnTheMainQueueRunsOnTheMainThreadAfterTheClockAdvanced)
{
    dispatchtest::ManualClockScope manual;
    bool ranOnMain = false;
    bool ran = false;
    DispatchQueue::main()->after(DispatchTime::afterSeconds(1.0), [&] {
        ran = true;
        ranOnMain = DispatchQueue::isMainThread();
    });
    // Real time passes and the loop turns, but the manual clock stands still, so the block must
    // stay away.
    moraveltest::runMainLoopFor(20);
    EXPECT_FALSE(ran);
    manual.clock->advance(1.0);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ran; }));
    EXPECT_TRUE(ranOnMain);
}

TEST(DispatchQueue, DelayedBlocksOnTheSystemClockRun)
{
    // The counter is shared and each block holds its own reference, so it stays valid even if a
    // block runs after the test has given up waiting. No manual clock is installed here, so both
    // 10 ms delays pass in real time.
    auto ran = std::make_shared<std::atomic<int>>(0);
    DispatchQueue::global()->after(DispatchTime::afterSeconds(0.01), [ran] { ++*ran; });
    DispatchQueue::global()->after(DispatchTime::afterSeconds(0.01, true), [ran] { ++*ran; });
    EXPECT_TRUE(eventually([&] { return ran->load() == 2; }));
}
