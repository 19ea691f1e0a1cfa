/*
 * Exercises RunLoop by queueing small closures that append labels to a local list, turning the
 * loop until a condition holds and comparing the list with the expected order. Tests on the
 * fixture move time by hand, so their delayed calls fall due through clock->advance; the plain
 * tests leave the installed clock alone. Where a call must not happen, the loop gets a further
 * short run before the check, so that a stray call has the chance to show. The closures mostly
 * hold test locals by reference, so calls need to have run or been cancelled before a test
 * returns. Tests about threads start a worker with its own loop and join it before reading its
 * plain results.
 */
#include "Platform/Foundation/RunLoop.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using platform::RunLoop;

namespace {

// Only the addresses of these two serve, as the identity of a call's target; their values are
// never read.
int targetA = 0;
int targetB = 0;

// Runs the calling thread's loop until the condition holds; the time-out only bounds a hang.
bool runUntil(const std::function<bool()> &condition, double timeoutSeconds = 10)
{
    // Measured on the steady clock rather than the installed platform clock, so the time-out still
    // works while a manual clock stands still.
    const auto start = std::chrono::steady_clock::now();
    // The condition is tested before the loop turns, so one that already holds returns true
    // without running any call.
    while (!condition()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(timeoutSeconds))
            return false;
        RunLoop::current().runFor(0.05);
    }
    return true;
}

// Installs a manual clock for one test.
class ManualClockRunLoop : public ::testing::Test
{
protected:
    void SetUp() override { platform::Clock::install(clock); }
    // Tests outside the fixture, such as the one with a real delay of 0.05 seconds, count on the
    // manual clock being gone again.
    void TearDown() override { platform::Clock::install(nullptr); }

    // GoogleTest builds a new fixture for each test, so every test gets a clock of its own, shared
    // between the platform and the test that advances it.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

} // namespace

TEST(RunLoop, CallsAtTheNextPassRunByOrderThenByRequest)
{
    auto &loop = RunLoop::current();
    QStringList calls;
    // Orders 1 and 5 each appear twice with other requests between them, so the result shows both
    // the sorting by order and that equal orders keep the sequence of the requests.
    const std::pair<int, const char *> requests[] = {
        {5, "5a"}, {1, "1a"}, {5, "5b"}, {-3, "-3"}, {1, "1b"}, {350000, "last"}};
    for (const auto &[order, label] : requests)
        loop.performAtNextPass(&targetA, QString(), order, [&calls, label = QString(label)] { calls << label; });
    // Has to come before the loop first turns; afterwards the list may rightly be filled.
    EXPECT_TRUE(calls.isEmpty()) << "nothing runs inside the request";
    ASSERT_TRUE(runUntil([&] { return calls.size() == 6; }));
    EXPECT_EQ(calls, (QStringList{"-3", "1a", "1b", "5a", "5b", "last"}));
}

TEST(RunLoop, CallRequestedDuringAPassWaitsForTheNextPass)
{
    auto &loop = RunLoop::current();
    QStringList calls;
    loop.performAtNextPass(&targetA, QString(), 10, [&] {
        calls << "outer";
        // Order 0 is lower than the 20 of the call still waiting in this pass. If the new request
        // joined the running pass, its label would come before "same pass".
        loop.performAtNextPass(&targetA, QString(), 0, [&] { calls << "requested inside"; });
    });
    loop.performAtNextPass(&targetA, QString(), 20, [&] { calls << "same pass"; });
    ASSERT_TRUE(runUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls, (QStringList{"outer", "same pass", "requested inside"}));
}

TEST_F(ManualClockRunLoop, DelayedCallsRunOnceTheClockPassesTheirTimeInOrder)
{
    auto &loop = RunLoop::current();
    QStringList calls;
    // Requested out of time order, with two calls due at 1.0 to show how a tie is settled; the
    // delay of 0.0 is due without moving the clock.
    const std::pair<double, const char *> requests[] = {
        {2.0, "2.0"}, {1.0, "1.0 first"}, {0.5, "0.5"}, {1.0, "1.0 second"}, {0.0, "now"}};
    for (const auto &[delay, label] : requests)
        loop.performAfterDelay(&targetA, QString(), delay, [&calls, label = QString(label)] { calls << label; });

    ASSERT_TRUE(runUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(calls, QStringList{"now"});
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(calls, QStringList{"now"}) << "real time does not move a manual clock";

    // At 1.0 the call for 0.5 and both calls for 1.0 are due, which with "now" makes four; the one
    // for 2.0 stays.
    clock->advance(1.0);
    ASSERT_TRUE(runUntil([&] { return calls.size() == 4; }));
    EXPECT_EQ(calls, (QStringList{"now", "0.5", "1.0 first", "1.0 second"}));

    // The time since the requests is now 1.999, just short of the last call's 2.0; the further
    // 0.001 below releases it.
    clock->advance(0.999);
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(calls.size(), 4);
    clock->advance(0.001);
    ASSERT_TRUE(runUntil([&] { return calls.size() == 5; }));
    EXPECT_EQ(calls.last(), "2.0");
    EXPECT_EQ(loop.pendingCount(), 0);
}

TEST_F(ManualClockRunLoop, CancelsByTargetOrByTargetAndSelector)
{
    struct Case
    {
        const char *label;
        std::function<void(RunLoop &)> cancel;
        // Compared after sorting, so the sequence in which a row lists its labels does not matter.
        QStringList ran;
    };
    // Each row starts from the same five calls. The last row cancels a selector that targetB has
    // no call for, though targetA has one, so all five must survive.
    const Case cases[] = {
        {"nothing cancelled", [](RunLoop &) {}, {"A.update delayed", "A.other delayed", "B.update delayed", "A.update pass", "B.update pass"}},
        {"target", [](RunLoop &l) { l.cancelPerformRequests(&targetA); }, {"B.update delayed", "B.update pass"}},
        {"target queued last", [](RunLoop &l) { l.cancelPerformRequests(&targetB); },
         {"A.update delayed", "A.other delayed", "A.update pass"}},
        {"target and selector", [](RunLoop &l) { l.cancelPerformRequests(&targetA, "update"); },
         {"A.other delayed", "B.update delayed", "B.update pass"}},
        {"unknown selector", [](RunLoop &l) { l.cancelPerformRequests(&targetB, "other"); },
         {"A.update delayed", "A.other delayed", "B.update delayed", "A.update pass", "B.update pass"}},
    };
    for (const auto &c : cases) {
        auto &loop = RunLoop::current();
        QStringList ran;
        // The closures refer to this iteration's list, so none may stay pending into the next one;
        // the wait for a pending count of 0 below ends the test otherwise.
        auto record = [&ran](const char *label) { return [&ran, label] { ran << label; }; };
        loop.performAfterDelay(&targetA, "update", 1, record("A.update delayed"));
        loop.performAfterDelay(&targetA, "other", 1, record("A.other delayed"));
        loop.performAfterDelay(&targetB, "update", 1, record("B.update delayed"));
        loop.performAtNextPass(&targetA, "update", 0, record("A.update pass"));
        loop.performAtNextPass(&targetB, "update", 0, record("B.update pass"));
        c.cancel(loop);
        // The clock carries on from row to row, while delays count from the request, so one second
        // makes each row's delayed calls due.
        clock->advance(1);
        ASSERT_TRUE(runUntil([&] { return loop.pendingCount() == 0; })) << c.label;
        moraveltest::runMainLoopFor(20);
        ran.sort();
        QStringList expected = c.ran;
        expected.sort();
        EXPECT_EQ(ran, expected) << c.label;
    }
}

// Cancelling looks for the target's calls from the end of the lists: calls of the target further
// in front go as well, and the calls kept run in their order.
TEST_F(ManualClockRunLoop, CancellingKeepsTheOrderOfTheOtherCalls)
{
    auto &loop = RunLoop::current();
    // Calls an earlier test of this process left pending are not this test's to count.
    const int pendingBefore = loop.pendingCount();
    QStringList calls;
    auto record = [&calls](const char *label) { return [&calls, label] { calls << label; }; };
    // Calls to cancel and calls to keep alternate, so removal has to reach past kept entries. "A3
    // other" shares the target but not the selector, and stays.
    loop.performAfterDelay(&targetA, "update", 1, record("A1"));
    loop.performAfterDelay(&targetB, "update", 2, record("B2"));
    loop.performAfterDelay(&targetA, "other", 3, record("A3 other"));
    loop.performAfterDelay(&targetB, "update", 4, record("B4"));
    loop.performAfterDelay(&targetA, "update", 5, record("A5"));
    loop.performAfterDelay(&targetB, "update", 6, record("B6"));
    loop.performAtNextPass(&targetB, "update", 0, record("B pass"));
    loop.performAtNextPass(&targetA, "update", 0, record("A pass"));
    loop.performAtNextPass(&targetB, "other", 0, record("B pass other"));
    loop.cancelPerformRequests(&targetA, "update");
    // Nine calls were requested, and "A1", "A5" and "A pass" are cancelled, which leaves six.
    EXPECT_EQ(loop.pendingCount() - pendingBefore, 6);
    ASSERT_TRUE(runUntil([&] { return calls.size() == 2; }));
    // The loop is not turned between these steps, so the four kept delayed calls are all due when
    // it next runs, and their order has to come from their due times.
    for (int second = 1; second <= 6; ++second)
        clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return calls.size() == 6; }));
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(calls, (QStringList{"B pass", "B pass other", "B2", "A3 other", "B4", "B6"}));
}

TEST_F(ManualClockRunLoop, ACallMayCancelTheOnesDueWithIt)
{
    auto &loop = RunLoop::current();
    QStringList calls;
    loop.performAfterDelay(&targetA, QString(), 1, [&] {
        calls << "first";
        loop.cancelPerformRequests(&targetB);
    });
    loop.performAfterDelay(&targetB, QString(), 1, [&] { calls << "cancelled"; });
    // Both calls are overdue before the loop turns, so the first one has to cancel a call that is
    // already due, not merely one waiting for its time.
    clock->advance(5);
    ASSERT_TRUE(runUntil([&] { return loop.pendingCount() == 0 && !calls.isEmpty(); }));
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(calls, QStringList{"first"});
}

TEST_F(ManualClockRunLoop, ATargetWhoseEarlierCallRanStillCancelsItsLaterOnes)
{
    auto &loop = RunLoop::current();
    QStringList calls;
    loop.performAfterDelay(&targetA, "update", 1, [&] { calls << "early"; });
    loop.performAfterDelay(&targetA, "update", 10, [&] { calls << "late"; });
    loop.performAtNextPass(&targetA, "update", 0, [&] { calls << "pass"; });
    // At 5 seconds the pass call and the one due at 1 can run, while the one due at 10 remains as
    // the single pending call.
    clock->advance(5);
    ASSERT_TRUE(runUntil([&] { return loop.pendingCount() == 1; }));
    loop.cancelPerformRequests(&targetA, "update");
    EXPECT_EQ(loop.pendingCount(), 0);
    // Moves the time to 25 seconds, well past the 10 of the cancelled call, which would run now if
    // it had survived.
    clock->advance(20);
    moraveltest::runMainLoopFor(20);
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"early", "pass"}));
}

TEST(RunLoop, DelayedCallOnTheSystemClockRunsAfterItsDelay)
{
    auto &loop = RunLoop::current();
    // Taken before the request, so the measured span cannot come out shorter than the delay
    // itself. Only a lower bound is checked, as a busy machine may run the call late.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration ranAfter{};
    bool ran = false;
    loop.performAfterDelay(&targetA, QString(), 0.05, [&] {
        ranAfter = std::chrono::steady_clock::now() - start;
        ran = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ran; }, 10000));
    EXPECT_GE(ranAfter, std::chrono::milliseconds(50));
}

TEST(RunLoop, ExceptionInACallDoesNotStopTheOthers)
{
    std::vector<QString> handled;
    platform::setUncaughtExceptionHandler([&](std::exception_ptr e) { handled.push_back(platform::describeException(e)); });
    auto &loop = RunLoop::current();
    bool secondRan = false;
    // Order 0 puts the throwing call ahead of the one with order 1, so the second runs only if the
    // loop carries on after the exception.
    loop.performAtNextPass(&targetA, QString(), 0, [] { throw std::runtime_error("boom"); });
    loop.performAtNextPass(&targetA, QString(), 1, [&] { secondRan = true; });
    const bool done = runUntil([&] { return secondRan; });
    // The handler refers to the local list, so it is removed before the assertions, which may
    // leave the test early.
    platform::setUncaughtExceptionHandler(nullptr);
    ASSERT_TRUE(done);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_TRUE(handled[0].contains("boom"));
}

TEST(RunLoop, RunReturnsAfterOneHandledSourceOrWhenTheTimePassed)
{
    // On a thread of its own, so that nothing else posts to the loop under test.
    std::promise<QThread *> threadReady;
    std::promise<void> posted;
    RunLoop::RunResult handledResult{}, idleResult{}, zeroResult{};
    bool blockRan = false;
    std::thread worker([&] {
        auto &loop = RunLoop::current();
        EXPECT_EQ(loop.thread(), QThread::currentThread());
        EXPECT_NE(&loop, &RunLoop::main());
        loop.runFor(0); // a new thread's event dispatcher handles its own start-up first
        idleResult = loop.runFor(0.05);
        zeroResult = loop.runFor(0);
        // Handed out only after the idle runs, so that the call posted from the test thread cannot
        // turn their time-outs into handled sources.
        threadReady.set_value(QThread::currentThread());
        // Blocks without turning the loop, so the posted call is already queued when the long run
        // starts.
        posted.get_future().wait();
        handledResult = loop.runFor(30); // returns long before: the posted call is a source
        blockRan = true;
    });
    QThread *workerThread = threadReady.get_future().get();
    QObject context;
    // A queued call runs on the thread its context object belongs to, so this move directs the
    // lambda to the worker's loop.
    context.moveToThread(workerThread);
    std::atomic<bool> called{false};
    QMetaObject::invokeMethod(&context, [&] { called = true; }, Qt::QueuedConnection);
    posted.set_value();
    // Joining makes the worker's writes to the plain result variables visible here, and comes
    // before any of them is read.
    worker.join();
    EXPECT_EQ(idleResult, RunLoop::RunResult::TimedOut);
    EXPECT_EQ(zeroResult, RunLoop::RunResult::TimedOut);
    EXPECT_EQ(handledResult, RunLoop::RunResult::HandledSource);
    EXPECT_TRUE(called);
    EXPECT_TRUE(blockRan);
}

TEST_F(ManualClockRunLoop, RunForAManualTimeEndsWhenTheClockIsAdvanced)
{
    std::promise<void> running;
    RunLoop::RunResult result{};
    std::thread worker([&] {
        auto &loop = RunLoop::current();
        // Tells only that the worker is about to run its loop, not that the run has begun. One
        // advance of ten seconds could come too early, hence the repeated steps below.
        running.set_value();
        result = loop.runFor(10.0, false);
    });
    running.get_future().wait();
    // Advance in steps until the worker's run has seen ten manual seconds pass; each advance
    // wakes it. Real time plays no part, so the steps need no pause between them.
    std::atomic<bool> finished{false};
    // Joining blocks, so a second thread does it and raises the flag, leaving the test thread free
    // to keep advancing the clock.
    std::thread stopper([&] {
        worker.join();
        finished = true;
    });
    while (!finished) {
        clock->advance(1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stopper.join();
    EXPECT_EQ(result, RunLoop::RunResult::TimedOut);
}

TEST(RunLoop, CallsForAnotherThreadRunOnThatThreadWhileItRunsItsLoop)
{
    std::promise<RunLoop *> loopReady;
    std::atomic<bool> stop{false};
    // Written by the worker before it hands out its loop, and compared inside the calls; one that
    // ran on another thread would leave the count below 2.
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        loopReady.set_value(&RunLoop::current());
        while (!stop)
            RunLoop::current().runFor(0.05);
    });
    RunLoop *workerLoop = loopReady.get_future().get();

    std::atomic<int> ranOnWorker{0};
    std::atomic<bool> ranOnMain{false};
    workerLoop->performAtNextPass(&targetA, QString(), 0, [&] {
        if (std::this_thread::get_id() == workerId)
            ++ranOnWorker;
    });
    workerLoop->performAfterDelay(&targetA, QString(), 0.01, [&] {
        if (std::this_thread::get_id() == workerId)
            ++ranOnWorker;
    });
    // And from the worker's side, a call onto the main loop.
    workerLoop->performAtNextPass(&targetB, QString(), 0, [&] {
        // Requested from the worker, yet it can run only while the test thread turns the main
        // loop, as the wait below does.
        RunLoop::main().performAfterDelay(&targetB, QString(), 0, [&] {
            ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    });
    const bool allRan = moraveltest::runMainLoopUntil([&] { return ranOnWorker == 2 && ranOnMain; }, 10000);
    // The worker leaves its loop only on this flag, so it must be set before the join, whether or
    // not all calls ran.
    stop = true;
    worker.join();
    EXPECT_TRUE(allRan);
}

// An object of a thread made before the thread's loop is destroyed after it; disposing of it
// cancels its performs on the calling thread's loop, which must not be the destroyed one.
struct CancelsItsPerformsWhenDestroyed
{
    // Stays null unless a test wants to know which loop the destructor got.
    std::atomic<RunLoop *> *loopFound = nullptr;
    ~CancelsItsPerformsWhenDestroyed()
    {
        RunLoop &loop = RunLoop::current();
        loop.cancelPerformRequests(this);
        if (loopFound)
            *loopFound = &loop;
    }
};

TEST(RunLoop, AnObjectDestroyedAfterItsThreadsLoopCancelsOnTheMainLoop)
{
    std::atomic<RunLoop *> loopFound{nullptr};
    std::atomic<RunLoop *> threadsLoop{nullptr};
    std::thread worker([&] {
        // Constructed before the thread first asks for its loop. Thread-local objects are
        // destroyed in reverse order of construction, so this destructor runs after the loop's.
        thread_local CancelsItsPerformsWhenDestroyed late;
        late.loopFound = &loopFound;
        threadsLoop = &RunLoop::current();
    });
    // Returns only once the thread's local objects are destroyed, so the destructor has already
    // stored its loop.
    worker.join();
    // Shows that the thread had a loop of its own while running, so getting the main loop
    // afterwards is a real change.
    EXPECT_NE(threadsLoop.load(), &RunLoop::main());
    EXPECT_EQ(loopFound.load(), &RunLoop::main());
}

TEST_F(ManualClockRunLoop, CallsForOtherModesWaitWhileTheLoopTracksEvents)
{
    auto &loop = RunLoop::current();
    EXPECT_EQ(loop.currentMode(), RunLoop::DefaultMode);
    QStringList calls;
    RunLoop::Mode modeInside{};
    loop.performAfterDelay(&targetA, QString(), 0.5, [&] { calls << "default delayed"; }, RunLoop::DefaultMode);
    loop.performAtNextPass(&targetA, QString(), 0, [&] { calls << "default pass"; }, RunLoop::DefaultMode);
    loop.performAfterDelay(&targetA, QString(), 0.5, [&] { calls << "common delayed"; });
    loop.performAtNextPass(&targetA, QString(), 1, [&] {
        calls << "tracking pass";
        modeInside = loop.currentMode();
    }, RunLoop::EventTrackingMode);
    loop.performAtNextPass(&targetA, QString(), 2, [&] { calls << "modal pass"; }, RunLoop::ModalPanelMode);
    // Makes both calls delayed by 0.5 due, so from here on only the mode can hold back the default
    // one.
    clock->advance(1.0);

    // Held in the event-tracking mode: only the calls of that mode (and the common ones) run,
    // however many passes the loop makes.
    for (int pass = 0; pass < 20; ++pass)
        loop.runFor(0, true, RunLoop::EventTrackingMode);
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"common delayed", "tracking pass"}));
    EXPECT_EQ(modeInside, RunLoop::EventTrackingMode);
    // The mode passed to a run lasts only for that run.
    EXPECT_EQ(loop.currentMode(), RunLoop::DefaultMode);
    // Of the five requests, the common and the tracking call have run; the two default calls and
    // the modal-panel call remain.
    EXPECT_EQ(loop.pendingCount(), 3);

    // Back in the default mode the held calls run; the modal-panel call still waits.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return calls.size() == 4; }));
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"common delayed", "default delayed", "default pass", "tracking pass"}));
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(calls.size(), 4);
    // One run in the modal-panel mode is enough to release the last call, which no earlier run was
    // allowed to take.
    loop.runFor(0, true, RunLoop::ModalPanelMode);
    EXPECT_EQ(calls.size(), 5);
    EXPECT_EQ(loop.pendingCount(), 0);
}
