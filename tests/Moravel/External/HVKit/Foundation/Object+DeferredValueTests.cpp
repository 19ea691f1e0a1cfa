/*
 * Checks that deferred updates wait for their delay, run one at a time off the main thread and are
 * finalised on the main thread, and that a single operation runs at most once. Two target classes
 * are registered under the operation names that the requests pass as strings, one of them without
 * a finaliser. The targets count or log their calls from whichever thread makes them, hence the
 * atomics and the mutex. The tests turn the main loop until the expected calls have come in.
 */
#include "HVDeferredUpdateOperation.h"
#include "HVTaskQueue.h"
#include "Object+DeferredValue.h"
#include "TestSupport.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A target whose update records how the deferred updates ran.
class DeferredTarget : public platform::Object
{
public:
    void update()
    {
        const int running = ++runningNow;
        int seen = maxRunning.load();
        // Raises the maximum to the number of updates now running. A failed exchange reloads seen,
        // so the loop ends once another thread has stored a value at least as high.
        while (running > seen && !maxRunning.compare_exchange_weak(seen, running)) {
        }
        if (platform::DispatchQueue::isMainThread())
            ranOnMainThread = true;
        // Long enough for a second update to overlap, if the queue let it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            std::lock_guard lock(mutex);
            events.push_back(QStringLiteral("update"));
        }
        --runningNow;
    }
    void finalize(const QVariant &keyPath)
    {
        // Stays false after one call off the main thread, so a later call on it can't hide the
        // earlier one.
        finalizedOnMainThread = finalizedOnMainThread && platform::DispatchQueue::isMainThread();
        std::lock_guard lock(mutex);
        events.push_back(QStringLiteral("finalize ") + keyPath.toString());
    }
    // A list of its own: an implicitly shared copy would be released outside the lock.
    QStringList recorded() const
    {
        std::lock_guard lock(mutex);
        return QStringList(events.cbegin(), events.cend());
    }

    std::atomic<int> runningNow{0};
    std::atomic<int> maxRunning{0};
    std::atomic<bool> ranOnMainThread{false};
    bool finalizedOnMainThread = true;
    mutable std::mutex mutex;
    std::vector<QString> events;
};

// A target without the finalising operation.
class PlainDeferredTarget : public platform::Object
{
public:
    std::atomic<int> updates{0};
};

// Registered during static initialisation, before a test asks for "update" by name.
const auto targetClass = platform::ClassRegistration<DeferredTarget>(QStringLiteral("DeferredValueTestsTarget"))
                             .operation(QStringLiteral("update"), &DeferredTarget::update)
                             .operation(QStringLiteral("finalizeDeferredUpdateValueForKeyPath:"),
                                        [](DeferredTarget &target, const QVariant &keyPath) { target.finalize(keyPath); });

const auto plainClass = platform::ClassRegistration<PlainDeferredTarget>(QStringLiteral("DeferredValueTestsPlain"))
                            .operation(QStringLiteral("update"), [](PlainDeferredTarget &target) { ++target.updates; });

} // namespace

TEST(DeferredValueTest, TwoRequestsRunOneAfterTheOtherAfterTheirDelay)
{
    // Tasks left on the shared queue finish before the clock is replaced.
    HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    auto target = std::make_shared<DeferredTarget>();
    HVDeferredValueAdditions::deferredUpdateValueForKeyPath(target, "bounds", "update");
    HVDeferredValueAdditions::deferredUpdateValueForKeyPath(target, "length", "update");
    moraveltest::runMainLoopFor(5);
    clock->advance(0.05);
    moraveltest::runMainLoopFor(5);
    // The clock stands at 0.05 s here; the next step takes it to 0.11 s, just past the delay.
    EXPECT_TRUE(target->recorded().isEmpty()) << "nothing is queued before 0.1 s";

    clock->advance(0.06);
    // Four events are two updates and two finalisations.
    const bool done = moraveltest::runMainLoopUntil([&] { return target->recorded().size() == 4; }, 10000);
    // Restored before the assertion, because a failing ASSERT returns from the test and would
    // leave the manual clock installed for the tests after it.
    platform::Clock::install(nullptr);
    ASSERT_TRUE(done) << target->recorded().join(", ").toStdString();
    EXPECT_EQ(target->maxRunning.load(), 1) << "one update at a time";
    EXPECT_FALSE(target->ranOnMainThread.load());
    EXPECT_TRUE(target->finalizedOnMainThread);
    const QStringList events = target->recorded();
    // The update events carry no key path, so the order of the requests is read from the
    // finalisations.
    EXPECT_EQ(events.indexOf("finalize bounds") < events.indexOf("finalize length"), true)
        << events.join(", ").toStdString();
    EXPECT_EQ(events.count("update"), 2);
}

TEST(DeferredValueTest, TargetWithoutFinaliserIsOnlyUpdated)
{
    auto target = std::make_shared<PlainDeferredTarget>();
    HVDeferredValueAdditions::deferredUpdateValueForKeyPath(target, "bounds", "update");
    // No manual clock is installed here, so the delay passes in real time while the loop runs.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return target->updates.load() == 1; }, 10000));
}

TEST(DeferredValueTest, AnOperationRunsOnceAndNotAtAllWhenCancelled)
{
    auto target = std::make_shared<PlainDeferredTarget>();
    HVDeferredUpdateOperation operation(target, "update", "bounds");
    EXPECT_EQ(operation.keyPath(), "bounds");
    EXPECT_EQ(operation.selector(), "update");
    operation.main();
    EXPECT_EQ(target->updates.load(), 1);
    // A second run raises before it reaches the target, so the count stays at 1.
    EXPECT_THROW(operation.main(), platform::InternalInconsistencyException);
    EXPECT_EQ(target->updates.load(), 1);

    HVDeferredUpdateOperation cancelled(target, "update", "bounds");
    cancelled.cancel();
    // Running a cancelled operation returns quietly instead of raising. The target is shared with
    // the first operation, whose single update is the 1 still counted.
    cancelled.main();
    EXPECT_EQ(target->updates.load(), 1);
}
