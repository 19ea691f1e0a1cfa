#include "TBDelayedPerformer.h"
#include "TBDispatchFileObserver.h"
#include "TBDispatchFoundationTimer.h"
#include "TBDispatchMainQueueTimer.h"
#include "TBDispatchQueue.h"
#include "TBDispatchTimer.h"

#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RunLoop.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// Waits in real time without turning the main loop; the time-out only bounds a hang.
bool eventually(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(TBDispatchTimer, SingleShotFiresOnceOnItsQueueMarkedCurrent)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.source");
    std::atomic<int> fires{0};
    std::atomic<unsigned long> fireCount{0};
    std::atomic<bool> current{false};
    auto timer = TBDispatchTimer::initWithQueue(queue);
    ASSERT_TRUE(timer);
    TBDispatchTimer *source = timer.get();
    timer->setEventBlock([&, source] {
        ++fires;
        current = queue->isCurrentDispatchQueue();
        fireCount = source->fireCount();
    });
    timer->setFireIntervalFromNow(0.01, 0, false);
    timer->enable();
    EXPECT_FALSE(std::dynamic_pointer_cast<TBDispatchMainQueueTimer>(timer));
    ASSERT_TRUE(runMainLoopUntil([&] { return fires.load() == 1; }));
    runMainLoopFor(50);
    EXPECT_EQ(fires.load(), 1);
    EXPECT_EQ(fireCount.load(), 1u);
    EXPECT_TRUE(current.load());
}

TEST(TBDispatchTimer, SourcesStartDisabledAndRunTheirCancelBlock)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.cancel");
    auto timer = TBDispatchTimer::initWithQueue(queue);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isDisabled());
    std::atomic<int> fires{0};
    std::atomic<bool> cancelled{false};
    timer->setEventBlock([&] { ++fires; });
    timer->setCancelBlock([&] { cancelled = true; });
    timer->setStartIntervalFromNow(0, 0.01, 0, false);
    runMainLoopFor(30);
    EXPECT_EQ(fires.load(), 0) << "not enabled yet";
    timer->enable();
    ASSERT_TRUE(runMainLoopUntil([&] { return fires.load() >= 2; }));
    timer->cancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return cancelled.load(); }));
    EXPECT_TRUE(timer->isCancelled());
}

TEST(TBDispatchMainQueueTimer, EachFiringBecomesOneMainThreadCall)
{
    ManualClockScope manual;
    auto main = TBDispatchQueue::mainQueue();
    int calls = 0;
    auto timer = TBDispatchTimer::enabledTimerWithQueue(main, 0.1, 0.1, 0, false, [&] { ++calls; });
    ASSERT_TRUE(std::dynamic_pointer_cast<TBDispatchMainQueueTimer>(timer));
    // The main thread is busy (not turning its loop) while three firings come.
    const int before = platform::RunLoop::main().pendingCount();
    for (int i = 1; i <= 3; ++i) {
        manual.clock->advance(0.1);
        ASSERT_TRUE(eventually([&] { return platform::RunLoop::main().pendingCount() - before >= i; }));
    }
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return calls == 3; }));
    timer->cancel();
}

TEST(TBDispatchFileObserver, ReportsARename)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel("test.file");
    auto observer = TBDispatchFileObserver::initWithFileURL(QUrl::fromLocalFile(path),
                                                            platform::DispatchSource::VnodeRename, queue);
    ASSERT_TRUE(observer);
    std::atomic<unsigned long> flags{0};
    observer->setEventBlock([&] { flags = observer->data(); });
    observer->enable();
    ASSERT_TRUE(QFile::rename(path, dir.filePath("renamed.txt")));
    ASSERT_TRUE(runMainLoopUntil([&] { return flags.load() != 0; }));
    EXPECT_TRUE(flags.load() & platform::DispatchSource::VnodeRename);

    std::atomic<bool> cancelled{false};
    observer->setCancelBlock([&] { cancelled = true; });
    observer->cancel();
    EXPECT_FALSE(observer->fileHandle());
    EXPECT_TRUE(runMainLoopUntil([&] { return cancelled.load(); }));

    EXPECT_FALSE(TBDispatchFileObserver::initWithFileURL(QUrl::fromLocalFile(dir.filePath("missing")),
                                                         platform::DispatchSource::VnodeRename, queue));
}

TEST(TBDelayedPerformer, PerformsOnceOrNeverWhenDisposed)
{
    int runs = 0;
    auto performer = TBDelayedPerformer::performerWithDelay(0.01, [&] { ++runs; });
    ASSERT_TRUE(runMainLoopUntil([&] { return runs == 1; }));
    EXPECT_FALSE(performer->block());
    runMainLoopFor(20);
    EXPECT_EQ(runs, 1);

    for (int type : {0, 1}) {
        int disposedRuns = 0;
        auto disposed = type == 0 ? TBDelayedPerformer::performerWithDelay(0.01, [&] { ++disposedRuns; })
                                  : TBDelayedPerformer::performerWithOrder(0, [&] { ++disposedRuns; });
        disposed->dispose();
        runMainLoopFor(40);
        EXPECT_EQ(disposedRuns, 0) << "type " << type;
    }

    QStringList order;
    auto late = TBDelayedPerformer::performerWithOrder(10, [&] { order << "10"; });
    auto early = TBDelayedPerformer::performerWithOrder(-5, [&] { order << "-5"; });
    ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{"-5", "10"}));
}

TEST(TBDispatchFoundationTimer, SuspendTwiceResumeOnceStaysStopped)
{
    ManualClockScope manual;
    int fires = 0;
    auto timer = TBDispatchFoundationTimer::initAndEnableWithQueue(TBDispatchQueue::mainQueue(), 1.0, 0, false,
                                                                   [&] { ++fires; });
    EXPECT_EQ(timer->fireCount(), 1u);
    timer->suspend();
    timer->suspend();
    timer->resume();
    manual.clock->advance(2);
    runMainLoopFor(30);
    EXPECT_EQ(fires, 0);
    timer->resume(); // restarts at the kept fire date, which has passed
    EXPECT_TRUE(runMainLoopUntil([&] { return fires == 1; }));
    manual.clock->advance(2);
    runMainLoopFor(30);
    EXPECT_EQ(fires, 1) << "a single shot fires once";
}

TEST(TBDispatchFoundationTimer, RepeatsUntilCancelled)
{
    ManualClockScope manual;
    int fires = 0;
    int cancels = 0;
    auto timer = TBDispatchFoundationTimer::initAndEnableWithQueue(TBDispatchQueue::mainQueue(), 0.5, 0.5, 0, false,
                                                                   [&] { ++fires; });
    timer->setCancelBlock([&] { ++cancels; });
    for (int i = 1; i <= 3; ++i) {
        manual.clock->advance(0.5);
        ASSERT_TRUE(runMainLoopUntil([&] { return fires == i; }));
    }
    timer->cancel();
    timer->cancel();
    manual.clock->advance(1);
    EXPECT_TRUE(runMainLoopUntil([&] { return cancels >= 1; }));
    runMainLoopFor(30);
    EXPECT_EQ(fires, 3);
    EXPECT_EQ(cancels, 1);
    EXPECT_THROW(timer->isCancelled(), platform::InternalInconsistencyException);
    EXPECT_THROW(timer->underlyingSource(), platform::InternalInconsistencyException);
    EXPECT_THROW(timer->data(), platform::InternalInconsistencyException);
}
