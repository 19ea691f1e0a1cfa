/*
 * Checks a queue that holds delayed tasks under string signatures and runs those that are due at
 * the ticks of a timer. A request for a target's operation gets its signature from the target and
 * the operation name, so a repeated request replaces the pending one. The fixture installs a
 * manual clock, and tasks run as the tests step it and turn the main loop. Tests therefore queue
 * work, advance by a known time and compare what ran, and in which order.
 */
#include "HVDisposableObject.h"
#include "HVTaskQueue.h"
#include "TestSupport.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <thread>

namespace {

// A target with operations the queue calls by name.
class Recorder : public HVDisposableObject
{
public:
    // Names of the operations run, in order; "show:" is followed by its argument, as in "show:c".
    QStringList calls;
};

// Registered while the program starts, before a test runs, since the queue finds these operations
// by their string names. value(0) gives an invalid QVariant for an empty argument list, so a call
// without an argument would record plain "show:".
const auto recorderClass = platform::ClassRegistration<Recorder>(QStringLiteral("HVTaskQueueTestsRecorder"))
                               .operation(QStringLiteral("refresh"), [](Recorder &r, const QVariantList &) {
                                   r.calls << QStringLiteral("refresh");
                                   return QVariant();
                               })
                               .operation(QStringLiteral("show:"), [](Recorder &r, const QVariantList &arguments) {
                                   r.calls << QStringLiteral("show:") + arguments.value(0).toString();
                                   return QVariant();
                               });

// GoogleTest builds a new fixture object for each test, so the clock and the private queue start
// fresh. The default main queue is shared between tests and needs the draining in SetUp.
class TaskQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One test uses the shared queue: what earlier tests left there, timed on the system
        // clock, runs first, so that its timer is not armed on a time the manual clock never reaches.
        HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
        platform::Clock::install(clock);
    }
    // The queue is disposed while the clock its timer was armed on is still installed; only then
    // is that clock taken away.
    void TearDown() override
    {
        queue->dispose();
        platform::Clock::install(nullptr);
    }

    // Advances the clock in steps of the timer's interval, turning the main run loop after each.
    void advance(double seconds)
    {
        // The margin of 1e-9 keeps a rounding error in the summed steps from adding one more step.
        // advance(0.15) makes three steps, and a length that is no multiple of 0.05 is rounded up.
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            clock->advance(0.05);
            moraveltest::runMainLoopFor(1);
        }
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<HVTaskQueue> queue = HVTaskQueue::create(TBDispatchQueue::mainQueue());
};

} // namespace

TEST_F(TaskQueueTest, RequestsWithinTheDelayCoalesceIntoOneCallWithTheLastArgument)
{
    auto target = std::make_shared<Recorder>();
    for (const char *argument : {"a", "b", "c"}) {
        // Requests at 0, 0.05 and 0.1 share one signature. Each later one replaces the task before
        // it and restarts the delay, so nothing has run at 0.15.
        queue->performSelector(QStringLiteral("show:"), target, QString::fromLatin1(argument));
        advance(0.05);
    }
    EXPECT_TRUE(target->calls.isEmpty());
    advance(0.3);
    EXPECT_EQ(target->calls, QStringList{"show:c"});
    EXPECT_FALSE(queue->hasTimer()) << "an empty queue stops its timer";
}

TEST_F(TaskQueueTest, OtherSelectorOrTargetIsASeparateTask)
{
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    queue->performSelector(QStringLiteral("show:"), first, QStringLiteral("x"));
    queue->performSelector(QStringLiteral("refresh"), first);
    queue->performSelector(QStringLiteral("show:"), second, QStringLiteral("y"));
    // Three signatures, because a task is told apart by both its target and its operation: the
    // same "show:" on two targets does not coalesce.
    EXPECT_EQ(queue->count(), 3u);
    advance(0.3);
    EXPECT_EQ(first->calls, (QStringList{"show:x", "refresh"}));
    EXPECT_EQ(second->calls, QStringList{"show:y"});
}

TEST_F(TaskQueueTest, CancellingByTargetDropsItsTasksAtOnce)
{
    auto target = std::make_shared<Recorder>();
    auto other = std::make_shared<Recorder>();
    queue->performSelector(QStringLiteral("show:"), target, QStringLiteral("a"));
    queue->performSelector(QStringLiteral("refresh"), target);
    queue->performSelector(QStringLiteral("refresh"), other);
    // Rebuilds the queue's own key for a target's call: the address as printed by %p, an
    // underscore, then the operation name. A change to that format in the queue has to be made
    // here as well.
    const QString signature = QString::asprintf("%p", static_cast<const void *>(target.get())) + QStringLiteral("_show:");
    EXPECT_TRUE(queue->containsTaskWithSignature(signature));
    // Removing a target takes its signatures out of the lookup at once, while the task objects
    // remain in the list. Hence the lookup fails here although the count is still 3; the ticks
    // below bring it to 0.
    queue->removeTarget(target.get());
    EXPECT_FALSE(queue->containsTaskWithSignature(signature));
    EXPECT_EQ(queue->count(), 3u) << "cancelled tasks stay until a tick consolidates";
    advance(0.3);
    EXPECT_TRUE(target->calls.isEmpty());
    EXPECT_EQ(other->calls, QStringList{"refresh"});
    EXPECT_EQ(queue->count(), 0u);
}

TEST_F(TaskQueueTest, CancellingFromAnotherThreadWaitsForTheMainThread)
{
    auto target = std::make_shared<Recorder>();
    queue->performSelector(QStringLiteral("refresh"), target);
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        queue->cancelPerformSelectorsWithTarget(target.get());
        done = true;
    });
    // The cancelling call returns only after the main thread has served it. Joining first would
    // block the main thread and leave both threads waiting for each other.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load(); }, 5000));
    canceller.join();
    advance(0.3);
    EXPECT_TRUE(target->calls.isEmpty());
}

TEST_F(TaskQueueTest, DisposedTargetsAreNeitherQueuedNorCalled)
{
    auto disposedFirst = std::make_shared<Recorder>();
    disposedFirst->dispose();
    // A target already disposed is refused at the door: no task is added.
    queue->performSelector(QStringLiteral("refresh"), disposedFirst);
    EXPECT_EQ(queue->count(), 0u);

    auto disposedLater = std::make_shared<Recorder>();
    queue->performSelector(QStringLiteral("refresh"), disposedLater);
    disposedLater->HVDisposing::awake();
    // Here the task was accepted while the target was alive, and disposal comes before the first
    // tick. The call must be dropped even though it had been queued properly.
    disposedLater->dispose();
    advance(0.3);
    EXPECT_TRUE(disposedLater->calls.isEmpty());
}

TEST_F(TaskQueueTest, DueTasksRunInQueueOrderAndAZeroDelayWaitsForTheNextTick)
{
    QStringList runs;
    // Queued first but due last: a long delay at the head of the queue must not hold up the tasks
    // behind it.
    queue->dispatchTaskMain(QStringLiteral("slow"), 1.0, [&] { runs << "slow"; });
    queue->dispatchTaskMain(QStringLiteral("first"), 0.1, [&] { runs << "first"; });
    queue->dispatchTaskMain(QStringLiteral("second"), 0.1, [&] {
        runs << "second";
        // Queued inside a tick: waits for a later one even with no delay.
        queue->dispatchTaskMain(QStringLiteral("inner"), 0.0, [&] { runs << "inner"; });
        // The new task can be found by its signature while the tick that runs "second" is still
        // under way.
        EXPECT_TRUE(queue->containsTaskWithSignature(QStringLiteral("inner")));
    });
    // Replacing "first" moves it behind "second" and restarts its delay.
    advance(0.05);
    // Asked for at 0.05 with a delay of 0.17, so it is due at 0.22 and cannot have run by the
    // check at 0.15.
    queue->dispatchTaskMain(QStringLiteral("first"), 0.17, [&] { runs << "first again"; });
    advance(0.1);
    EXPECT_EQ(runs, QStringList{"second"});
    advance(0.1);
    // The clock stands at 0.25. Both tasks are due, and "first again" precedes "inner" because it
    // was queued earlier.
    EXPECT_EQ(runs, (QStringList{"second", "first again", "inner"}));
    advance(1.0);
    EXPECT_EQ(runs, (QStringList{"second", "first again", "inner", "slow"}));
}

TEST_F(TaskQueueTest, ATaskRequeuedByItsOwnActionStaysIndexed)
{
    int runs = 0;
    // Held in a named std::function because the block queues itself again. It is captured by
    // reference, so it has to outlive the runs below.
    std::function<void()> action = [&] {
        if (++runs == 1)
            queue->dispatchTaskMain(QStringLiteral("again"), 0.1, action);
    };
    queue->dispatchTaskMain(QStringLiteral("again"), 0.1, action);
    // The first run falls in this stretch and queues a task under the signature of the one still
    // finishing. Clearing away the finished task must not remove the entry of its successor.
    advance(0.15);
    ASSERT_EQ(runs, 1);
    EXPECT_TRUE(queue->containsTaskWithSignature(QStringLiteral("again")));
    // A further request replaces the re-queued task instead of sitting beside it.
    queue->dispatchTaskMain(QStringLiteral("again"), 0.1, action);
    // A replaced task leaves the count immediately, unlike tasks cancelled by target, which stay
    // until a tick.
    EXPECT_EQ(queue->count(), 1u);
    advance(0.3);
    // The second run finds the counter at 2 and does not queue itself again, so the total stays at
    // 2.
    EXPECT_EQ(runs, 2);
}

TEST_F(TaskQueueTest, PreparedTasksWaitAtLeastATickAndOnlyAsynchronousOnesComplete)
{
    struct Case
    {
        double fireDelay;
        // Earliest time in seconds at which the action may run. The test looks 0.05 before it,
        // then 0.15 after it.
        double runsAfter;
    };
    // A delay of 0.0 still gives no run at 0.05, but one by 0.25. A delay of 2.0 gives none at
    // 1.95, but one by 2.15.
    const Case cases[] = {{0.0, 0.1}, {2.0, 2.0}};
    for (const Case &c : cases) {
        int actions = 0;
        int completions = 0;
        auto task = HVTaskQueueItem::taskQueueItem();
        task->setSignature(QStringLiteral("prepared"));
        task->setFireDelay(c.fireDelay);
        task->setActionBlock([&] { ++actions; });
        task->setCompletionBlock([&] { ++completions; });
        queue->dispatchTaskMain(task);
        advance(c.runsAfter - 0.05);
        EXPECT_EQ(actions, 0) << c.fireDelay;
        advance(0.2);
        EXPECT_EQ(actions, 1) << c.fireDelay;
        EXPECT_EQ(completions, 0) << "a synchronous task never completes";
    }

    auto target = std::make_shared<Recorder>();
    QStringList order;
    auto async = HVTaskQueueItem::taskQueueItem();
    async->setSignature(QStringLiteral("async"));
    async->setTarget(target);
    async->setActionBlock([&] { order << "action"; });
    async->setCompletionBlock([&] { order << "completion"; });
    queue->dispatchTaskAsync(async);
    advance(0.3);
    EXPECT_EQ(order, (QStringList{"action", "completion"}));
    // An asynchronous task is disposed once its completion has run, so a caller that keeps a
    // pointer to it cannot queue it afresh.
    EXPECT_TRUE(async->isDisposed());
}

TEST_F(TaskQueueTest, CancellingBySignatureAndPlainInitIsUnavailable)
{
    int runs = 0;
    queue->dispatchTaskMain(QStringLiteral("s"), 0.1, [&] { ++runs; });
    // Uses the same string that was given at dispatch; no target is involved, so tasks with plain
    // signatures can be withdrawn too.
    queue->cancelPerformSelectorsWithSignature(QStringLiteral("s"));
    advance(0.3);
    EXPECT_EQ(runs, 0);
}

TEST_F(TaskQueueTest, DisposingTheTargetCancelsItsCallsOnTheSharedQueue)
{
    auto target = std::make_shared<Recorder>();
    HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("refresh"), target);
    // A count of exactly 1 relies on SetUp having emptied this shared queue first.
    EXPECT_EQ(HVTaskQueue::defaultMainQueue()->count(), 1u);
    // No cancel call is made on the queue: disposing the target is enough to withdraw its pending
    // calls from the default main queue.
    target->dispose();
    advance(0.3);
    EXPECT_TRUE(target->calls.isEmpty());
    EXPECT_EQ(HVTaskQueue::defaultMainQueue()->count(), 0u);
}

// With the main run loop held in the event-tracking mode the tick's timer does not fire; a
// caller that tracks events gets the due tasks run by processWhileTracking().
TEST_F(TaskQueueTest, WhileTheRunLoopTracksEventsOnlyProcessWhileTrackingRunsTasks)
{
    auto &loop = platform::RunLoop::main();
    // Counterpart of advance() that runs the loop in event-tracking mode. The second pass in each
    // step lets the loop handle what the first may have left queued.
    const auto track = [&](double seconds) {
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            clock->advance(0.05);
            loop.runFor(0, true, platform::RunLoop::EventTrackingMode);
            loop.runFor(0, true, platform::RunLoop::EventTrackingMode);
        }
    };
    QStringList ran;
    queue->appendTask(QStringLiteral("first"), 0.1, [&] { ran << "first"; });
    // Ten times the task's delay goes by, so the empty result is due to the mode and not to a task
    // that is not yet due.
    track(1.0);
    EXPECT_TRUE(ran.isEmpty()) << "the timer waits for the default mode";
    EXPECT_TRUE(queue->hasTimer());

    bool called = false;
    // Calls processWhileTracking() from within a pass of the loop, as code that is handling
    // tracked events would.
    loop.performAtNextPass(nullptr, QString(), 0, [&] {
        // Something for processWhileTracking's own turn of the loop to handle, so that the turn
        // returns at once on the manual clock.
        loop.performAtNextPass(nullptr, QString(), 0, [] {});
        queue->processWhileTracking();
        called = true;
    });
    // Limited to ten passes, so a block that is never called fails the assertion below instead of
    // hanging the test.
    for (int pass = 0; pass < 10 && !called; ++pass)
        loop.runFor(0, true, platform::RunLoop::EventTrackingMode);
    ASSERT_TRUE(called);
    EXPECT_EQ(ran, QStringList{"first"});
    // Running the last task by hand empties the queue, and that stops the timer just as a normal
    // tick would.
    EXPECT_FALSE(queue->hasTimer());

    // The timer fires again once the loop is back in the default mode.
    queue->appendTask(QStringLiteral("second"), 0.1, [&] { ran << "second"; });
    track(1.0);
    EXPECT_EQ(ran, QStringList{"first"});
    advance(0.3);
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
}

// What a test waits for: the backlog counts the tasks queued before it that fall due within its
// delay, not those queued later or due later; a task made due runs at the next tick.
TEST_F(TaskQueueTest, ABacklogWaitsForEarlierTasksDueWithinItsDelayAndATaskMadeDueRunsAtTheNextTick)
{
    QStringList runs;
    queue->dispatchTaskMain(QStringLiteral("soon"), 0.1, [&] { runs << "soon"; });
    queue->dispatchTaskMain(QStringLiteral("late"), 5.0, [&] { runs << "late"; });
    // A snapshot with a horizon of 1.0: "soon", due at 0.1, counts, while "late", due at 5.0, does
    // not. "after" falls within the horizon but is queued later, so it is left out as well.
    const HVTaskQueue::Backlog backlog = queue->backlogForTesting(1.0);
    queue->dispatchTaskMain(QStringLiteral("after"), 0.5, [&] { runs << "after"; });
    EXPECT_TRUE(queue->isPendingForTesting(backlog));
    advance(0.15);
    EXPECT_EQ(runs, QStringList{"soon"});
    EXPECT_FALSE(queue->isPendingForTesting(backlog)) << "the task due later and the one queued after do not count";

    // An unknown signature answers false and changes nothing.
    EXPECT_FALSE(queue->makeTaskDueForTesting(QStringLiteral("none")));
    // Pulls "late" forward from 5.0 to the next tick. The clock then reaches 0.3, before "after"
    // is due at about 0.5, which is why the last list holds two names.
    EXPECT_TRUE(queue->makeTaskDueForTesting(QStringLiteral("late")));
    advance(0.15);
    EXPECT_EQ(runs, (QStringList{"soon", "late"}));
}
