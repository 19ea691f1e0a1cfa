/*
 * Checks an operation that lets its delegate compute a value, keeps the result and then tells the
 * delegate. Created with true, it computes on the shared queue and delivers on the main thread, so
 * tests must turn the main loop; created with false, it has finished when performDetached returns.
 * A recording delegate notes calls, threads and values. Tests suspend the shared queue to hold a
 * run at a known point and must resume it, because the other tests use the same queue.
 */
#include "HVDetatchedOperation.h"
#include "HVTaskQueue.h"
#include "TestSupport.h"

#include "OutputCapture.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>

namespace {

// A delegate that computes with the given function and records where it was called.
class RecordingOperationDelegate : public HVDetatchedOperationDelegate
{
public:
    using Compute = std::function<QVariant(HVDetatchedOperation &, platform::Error *)>;

    explicit RecordingOperationDelegate(Compute compute)
        : compute(std::move(compute))
    {
    }

    // Runs on the queue's thread for a background operation, so what it records is held in atomics
    // that the main thread can read at any moment.
    QVariant detachedPerform(HVDetatchedOperation &operation, platform::Error *error) override
    {
        performedOnMainThread = platform::DispatchQueue::isMainThread();
        ++performCount;
        return compute(operation, error);
    }
    void didPerformDetached(HVDetatchedOperation &operation) override
    {
        toldOnMainThread = platform::DispatchQueue::isMainThread();
        toldValue = operation.value();
        // Counted last: a test that waits for toldCount to reach 1 can then rely on the thread
        // flag and the value being set.
        ++toldCount;
    }

    Compute compute;
    std::atomic<int> performCount{0};
    // Starts as true, the opposite of what a background run should leave, so a delegate that was
    // never asked cannot pass for one asked off the main thread. toldOnMainThread starts as false
    // for the same reason.
    std::atomic<bool> performedOnMainThread{true};
    std::atomic<int> toldCount{0};
    bool toldOnMainThread = false;
    QVariant toldValue;
};

std::shared_ptr<RecordingOperationDelegate> delegateAnswering(const QVariant &value)
{
    return std::make_shared<RecordingOperationDelegate>([value](HVDetatchedOperation &, platform::Error *) { return value; });
}

// Waits, turning the main run loop, until every block queued on the shared queue so far has run.
void drainSharedQueue()
{
    std::atomic<bool> passed{false};
    // The barrier block runs after the blocks queued before it, so once it has set the flag,
    // earlier computations have ended. Deliveries they posted to the main thread may still be
    // pending, which is why callers turn the main loop afterwards.
    HVDetatchedOperation::sharedOperationQueue()->asyncBarrier([&] { passed = true; });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return passed.load(); }, 10000));
}

} // namespace

TEST(HVDetatchedOperationTest, BackgroundRunDeliversItsValueOnTheMainThread)
{
    auto delegate = delegateAnswering(42);
    auto operation = std::make_shared<HVDetatchedOperation>(delegate, true);
    operation->setContext("context");
    EXPECT_FALSE(operation->hasValue());
    operation->performDetached();
    // The main loop has not turned since the start, so the delivery cannot have happened yet,
    // however fast the queue computes.
    EXPECT_TRUE(operation->isDuringUpdateInBackground());
    EXPECT_GT(operation->startedTime(), 0);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->toldCount.load() == 1; }, 10000));
    EXPECT_FALSE(delegate->performedOnMainThread.load());
    EXPECT_TRUE(delegate->toldOnMainThread);
    EXPECT_EQ(delegate->toldValue.toInt(), 42);
    EXPECT_TRUE(operation->hasValue());
    EXPECT_EQ(operation->integerValue(), 42);
    EXPECT_FALSE(operation->isDuringUpdateInBackground());
    EXPECT_EQ(operation->context().toString(), "context");
}

TEST(HVDetatchedOperationTest, ScheduledOperationStartsAfterATenthOfASecond)
{
    // Tasks left by earlier tests are finished under the real clock first, so that they do not mix
    // with the manual time installed next.
    HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    auto delegate = delegateAnswering("done");
    auto operation = HVDetatchedOperation::performDetatchedOperationWithDelegate(delegate);
    moraveltest::runMainLoopFor(5);
    // Manual time moves just by these calls: 0.05 s is short of the tenth of a second, and a
    // further 0.06 s makes 0.11 s and passes it.
    clock->advance(0.05);
    moraveltest::runMainLoopFor(5);
    EXPECT_EQ(delegate->performCount.load(), 0);
    clock->advance(0.06);
    const bool delivered = moraveltest::runMainLoopUntil([&] { return delegate->toldCount.load() == 1; }, 10000);
    // The manual clock is taken out before the assertion, since a failing ASSERT_TRUE leaves the
    // test at once and later tests would inherit a standing clock.
    platform::Clock::install(nullptr);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(operation->stringValue(), "done");
}

TEST(HVDetatchedOperationTest, ChangedValueComparesWithThePreviousDelivery)
{
    // The last delivery is compared with the one before it. A first delivery counts as a change, 5
    // after 5 does not, and two invalid values are equal to each other.
    const struct
    {
        QVariantList deliveries;
        bool changed;
    } cases[] = {
        {{}, false},
        {{5}, true},
        {{5, 5}, false},
        {{5, 6}, true},
        {{"a", "a"}, false},
        {{QVariant(), QVariant()}, false},
    };
    for (const auto &c : cases) {
        HVDetatchedOperation operation;
        for (const QVariant &value : c.deliveries)
            operation.setValue(value);
        EXPECT_EQ(operation.hasChangedValue(), c.changed) << c.deliveries.size();
        // Having a value means that something was delivered, even an invalid QVariant, so the last
        // case is true here.
        EXPECT_EQ(operation.hasValue(), !c.deliveries.isEmpty());
    }
}

TEST(HVDetatchedOperationTest, CancelBeforeTheQueueStartsLeavesTheDelegateUnasked)
{
    const platform::DispatchQueuePtr queue = HVDetatchedOperation::sharedOperationQueue();
    auto delegate = delegateAnswering(1);
    auto operation = std::make_shared<HVDetatchedOperation>(delegate, true);
    operation->setContext("context");
    // Suspending the queue guarantees that cancel comes before the computation. Without it the
    // queue could ask the delegate first and the test would depend on timing.
    queue->suspend();
    operation->performDetached();
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    // Cancelling also releases the context, and a cancelled operation refuses a new one.
    EXPECT_FALSE(operation->context().isValid());
    EXPECT_THROW(operation->setContext("again"), platform::InternalInconsistencyException);
    queue->resume();
    drainSharedQueue();
    // The queued block has passed by now, and this turn of the main loop would bring out a
    // delivery posted in error.
    moraveltest::runMainLoopFor(5);
    EXPECT_EQ(delegate->performCount.load(), 0);
    EXPECT_FALSE(operation->hasValue());
}

TEST(HVDetatchedOperationTest, CancelWhileComputingNeverWaitsAndNothingIsDelivered)
{
    // The delegate blocks until this promise is fulfilled, so the cancel is certain to fall in the
    // middle of the computation.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> computing{false};
    std::atomic<bool> returned{false};
    auto delegate = std::make_shared<RecordingOperationDelegate>([&](HVDetatchedOperation &, platform::Error *) {
        computing = true;
        released.wait();
        returned = true;
        return QVariant(7);
    });
    auto operation = std::make_shared<HVDetatchedOperation>(delegate, true);
    operation->performDetached();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return computing.load(); }, 10000));

    operation->cancel(); // on the main thread, while the delegate computes
    // The promise is fulfilled further down on this same thread, so a cancel that waited for the
    // delegate would hang here forever.
    EXPECT_FALSE(returned.load()) << "the cancel came back before the computation ended";
    EXPECT_EQ(operation->delegate(), nullptr);

    release.set_value();
    // The delegate's function refers to local variables of this test, so the computation must have
    // ended before they go out of scope. Draining the queue also lets the discarded result reach
    // the point of delivery.
    drainSharedQueue();
    moraveltest::runMainLoopFor(5);
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(delegate->toldCount.load(), 0);
    EXPECT_FALSE(operation->hasValue());
}

TEST(HVDetatchedOperationTest, FailedComputationIsTracedAndNoLongerInProgress)
{
    auto delegate = std::make_shared<RecordingOperationDelegate>([](HVDetatchedOperation &, platform::Error *) -> QVariant {
        throw std::runtime_error("no data");
    });
    auto operation = std::make_shared<HVDetatchedOperation>(delegate, false);
    QByteArray output;
    {
        OutputCapture capture;
        // With false the computation runs inside this call. The exception must not escape from it
        // but end up in the trace and in error().
        operation->performDetached();
        output = capture.standardError() + capture.standardOutput();
    }
    EXPECT_TRUE(output.contains("# failed: ")) << output.toStdString();
    EXPECT_TRUE(output.contains("no data"));
    EXPECT_FALSE(operation->hasValue());
    EXPECT_EQ(delegate->toldCount.load(), 0);
    // The in-progress mark has to be cleared on failure too, because a start is refused while it
    // is set.
    EXPECT_FALSE(operation->isDuringUpdateInBackground());
    EXPECT_EQ(operation->error().domain(), HVDetatchedOperation::ErrorDomain);
    EXPECT_TRUE(operation->error().localizedDescription().contains("no data"));
}

TEST(HVDetatchedOperationTest, DelegateErrorIsKeptAndTheValueStillDelivered)
{
    const platform::Error failure = platform::Error::withDescription("Test", 3, "partial");
    auto delegate = std::make_shared<RecordingOperationDelegate>([&](HVDetatchedOperation &, platform::Error *error) {
        *error = failure;
        return QVariant();
    });
    auto operation = std::make_shared<HVDetatchedOperation>(delegate, false);
    operation->performDetached();
    EXPECT_EQ(operation->error(), failure);
    // A reported error does not stop the delivery, unlike a thrown exception. The invalid result
    // counts as a value and the delegate is told once, so a caller has to look at error() as well.
    EXPECT_TRUE(operation->hasValue());
    EXPECT_FALSE(operation->value().isValid());
    EXPECT_EQ(delegate->toldCount.load(), 1);
}

TEST(HVDetatchedOperationTest, ValueAccessorsCheckTheKindOfValue)
{
    HVDetatchedOperation operation;
    operation.setValue(12);
    // The accessors do not convert between kinds: the number 12 is not given out as "12", though
    // as a number it also serves as a true boolean.
    EXPECT_THROW(operation.stringValue(), platform::InternalInconsistencyException);
    EXPECT_EQ(operation.integerValue(), 12);
    EXPECT_TRUE(operation.boolValue());
    operation.setValue("text");
    EXPECT_EQ(operation.stringValue(), "text");
    EXPECT_THROW(operation.boolValue(), platform::InternalInconsistencyException);
    EXPECT_THROW(operation.integerValue(), platform::InternalInconsistencyException);
    operation.setValue(QVariant());
    EXPECT_THROW(operation.stringValue(), platform::InternalInconsistencyException);
}

TEST(HVDetatchedOperationTest, StartingRequiresADelegateAndNoRunInProgress)
{
    HVDetatchedOperation withoutDelegate;
    EXPECT_THROW(withoutDelegate.performDetached(), platform::InternalInconsistencyException);

    const platform::DispatchQueuePtr queue = HVDetatchedOperation::sharedOperationQueue();
    auto delegate = delegateAnswering(1);
    auto operation = std::make_shared<HVDetatchedOperation>(delegate, true);
    // The suspended queue keeps the first run in progress, so the second start is sure to meet it.
    queue->suspend();
    operation->performDetached();
    try {
        operation->performDetached();
        ADD_FAILURE() << "a second start while in progress";
    } catch (const platform::InternalInconsistencyException &exception) {
        // The exception's reason carries the text of the violated condition, which tells this
        // refusal apart from the one for a missing delegate.
        EXPECT_TRUE(exception.reason().contains("_duringUpdateInBackground == 0"));
    }
    queue->resume();
    // The refused start leaves the first run intact: it completes and is delivered once the queue
    // resumes.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return delegate->toldCount.load() == 1; }, 10000));
}

TEST(HVDetatchedOperationTest, AChangedValueStartsTheDependentOperations)
{
    auto dependentDelegate = delegateAnswering("dependent");
    auto dependent = std::make_shared<HVDetatchedOperation>(dependentDelegate, false);
    auto operation = std::make_shared<HVDetatchedOperation>(delegateAnswering(1), false);
    // The dependents have to be set before the run. Its first delivery counts as a change and so
    // starts them, and since both operations were created with false, the whole chain is done when
    // performDetached returns.
    operation->setDependendCachedValues({dependent});
    operation->performDetached();
    EXPECT_EQ(dependentDelegate->toldCount.load(), 1);
    EXPECT_EQ(dependent->stringValue(), "dependent");
}
