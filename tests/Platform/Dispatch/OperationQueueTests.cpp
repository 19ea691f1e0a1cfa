/*
 * Tests an operation queue with one kind of operation that stays inside its work until released
 * and another that only counts its runs. In a queue with a limit of 1, the held operation keeps
 * the next one listed but not started, which gives a steady moment to read the list, cancel or add
 * a duplicate. The run counters are read once the queue's operation count has dropped to zero.
 */
#include "DispatchTestSupport.h"

#include "Platform/Dispatch/Operation.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/InvalidArgumentException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

using dispatchtest::eventually;

// A namespace of its own: the test files of a folder share a unity batch.
namespace operationqueuetests {

// An operation that counts its runs and can be held inside its work until released.
class GateOperation : public platform::Operation
{
public:
    // Reports its start first, so a test knows that the work has begun, then blocks until
    // release(). If that came earlier, the wait returns at once. The cancel state is read after
    // the wait, so it includes a cancel made while the operation was held.
    void main() override
    {
        started = true;
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return open; });
        cancelledWhileRunning = isCancelled();
        ++runs;
    }
    void release()
    {
        {
            // Changed under the lock, so the notification cannot fall between the waiter's check
            // of open and its sleep and get lost.
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }

    std::atomic<bool> started{false};
    std::atomic<int> runs{0};
    std::atomic<bool> cancelledWhileRunning{false};

private:
    std::mutex mutex;
    std::condition_variable released;
    // Guarded by mutex. It is never set back, so a released operation does not block again.
    bool open = false;
};

class CountingOperation : public platform::Operation
{
public:
    explicit CountingOperation(std::function<void()> work = {}) : work(std::move(work)) {}
    void main() override
    {
        // Counted before the work, so that a run whose work throws still shows up as 1.
        ++runs;
        if (work)
            work();
    }
    // May be empty; the operation then only counts.
    std::function<void()> work;
    std::atomic<int> runs{0};
};

} // namespace operationqueuetests

using operationqueuetests::CountingOperation;
using operationqueuetests::GateOperation;

TEST(OperationQueue, ListsOperationsUntilTheyHaveRunOnce)
{
    const auto queue = platform::OperationQueue::create(QStringLiteral("test.operations"), 1);
    const auto gate = std::make_shared<GateOperation>();
    const auto second = std::make_shared<CountingOperation>();
    queue->addOperation(gate);
    queue->addOperation(second);

    ASSERT_TRUE(eventually([&] { return gate->started.load(); }));
    // The running operation still counts, and the list below keeps the order of adding.
    EXPECT_EQ(queue->operationCount(), 2);
    EXPECT_EQ(queue->operations(), (QList<platform::OperationPtr>{gate, second}));

    gate->release();
    ASSERT_TRUE(eventually([&] { return queue->operationCount() == 0; }));
    EXPECT_EQ(gate->runs.load(), 1);
    EXPECT_EQ(second->runs.load(), 1);
}

TEST(OperationQueue, AnOperationCancelledBeforeItRanLeavesWithoutRunning)
{
    const auto queue = platform::OperationQueue::create(QStringLiteral("test.operations"), 1);
    const auto gate = std::make_shared<GateOperation>();
    const auto waiting = std::make_shared<CountingOperation>();
    queue->addOperation(gate);
    queue->addOperation(waiting);
    ASSERT_TRUE(eventually([&] { return gate->started.load(); }));

    // Cancelling only marks the held operation. It stays blocked, and so listed, until the release
    // below.
    queue->cancelAllOperations();
    EXPECT_TRUE(gate->isCancelled());
    EXPECT_TRUE(waiting->isCancelled());
    gate->release();

    ASSERT_TRUE(eventually([&] { return queue->operationCount() == 0; }));
    // The running one saw its cancel and finished as its work decided; the waiting one never ran.
    EXPECT_TRUE(gate->cancelledWhileRunning.load());
    EXPECT_EQ(gate->runs.load(), 1);
    EXPECT_EQ(waiting->runs.load(), 0);
}

TEST(OperationQueue, AnOperationWhoseWorkRaisesStillLeaves)
{
    const auto queue = platform::OperationQueue::create(QStringLiteral("test.operations"), 2);
    const auto raising = std::make_shared<CountingOperation>([] { throw std::runtime_error("broken work"); });
    const auto after = std::make_shared<CountingOperation>();
    // The test isolation puts the process's handler back after the test.
    platform::setUncaughtExceptionHandler([](std::exception_ptr) {});
    queue->addOperation(raising);
    queue->addOperation(after);
    ASSERT_TRUE(eventually([&] { return queue->operationCount() == 0; }));
    EXPECT_EQ(raising->runs.load(), 1);
    EXPECT_EQ(after->runs.load(), 1);
}

TEST(OperationQueue, RefusesANullOperationAndOneItListsAlready)
{
    const auto queue = platform::OperationQueue::create(QStringLiteral("test.operations"), 1);
    const auto gate = std::make_shared<GateOperation>();
    // Held in its work, the operation surely is still in the list for the second add. One that
    // finished at once might have left by then and would not be a duplicate.
    queue->addOperation(gate);
    EXPECT_THROW(queue->addOperation(platform::OperationPtr()), platform::InvalidArgumentException);
    EXPECT_THROW(queue->addOperation(gate), platform::InvalidArgumentException);
    gate->release();
    ASSERT_TRUE(eventually([&] { return queue->operationCount() == 0; }));
    // The refused second add must not have led to a second run.
    EXPECT_EQ(gate->runs.load(), 1);
}
