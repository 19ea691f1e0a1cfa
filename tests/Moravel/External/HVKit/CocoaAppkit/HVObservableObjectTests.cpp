/*
 * Checks when and where observers hear a property change, and what the observable base does on
 * disposal, destruction and identifier generation. A fresh item and a manual clock are built for
 * each test; setters on the item lead to recorded entries in the observers' heard lists. Plain
 * observers are told within the setter, while coalescing ones are told after the main task queue's
 * delay, so those tests must advance the clock before they look. Registrations are removed on the
 * main thread before the local observers they point to go out of scope.
 */
#include "HVObservableObject.h"
#include "HVTaskQueue.h"
#include "ObservableTestItem.h"
#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using platform::KeyValueObservingOptionNew;
using platform::KeyValueObservingOptionOld;

namespace {

// Asks for both ends of a change; tests that compare oldValue need the Old bit as well as New.
constexpr unsigned newAndOld = KeyValueObservingOptionNew | KeyValueObservingOptionOld;

// Observation on the main thread with the main task queue driven by a manual clock.
class ObservableObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The task queue's timer must not be armed on the real clock when the manual one comes.
        HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
        platform::Clock::install(clock);
    }
    // The half second lets work a test left in the task queue run out while the manual clock still
    // drives it. Putting the real clock back first would leave that work waiting on the wrong
    // clock.
    void TearDown() override
    {
        advance(0.5);
        platform::Clock::install(nullptr);
    }

    // Advances the clock in steps, turning the main run loop after each.
    void advance(double seconds)
    {
        // The margin of 1e-9 absorbs rounding in the repeated additions, which could otherwise
        // leave the sum just under the target and add a step. For 0.06 the loop starts at 0, 0.02
        // and 0.04 and stops there: three steps. Zero seconds turns the loop not at all.
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.02) {
            clock->advance(0.02);
            // Moving the clock does not run the waiting work by itself; the loop has to turn after
            // each step so that a due task runs near its own time.
            moraveltest::runMainLoopFor(1);
        }
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    // Built anew with the fixture, so registrations and property values do not pass from one test
    // to the next.
    std::shared_ptr<ObservableTestItem> item = std::make_shared<ObservableTestItem>();
};

} // namespace

TEST_F(ObservableObjectTest, RecordsListObserversInOrderWithConsecutiveSequenceNumbers)
{
    EXPECT_TRUE(item->observerInfo().isEmpty());
    EXPECT_FALSE(item->hasObserversForKey("name"));

    RecordingObserver a, b;
    item->addObserver(&a, "name", newAndOld);
    item->addObserver(&b, "name", KeyValueObservingOptionNew);
    const auto records = item->observerInfo();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].observer(), &a);
    EXPECT_EQ(records[1].observer(), &b);
    // Compared with its neighbour rather than a fixed number, so the test does not depend on how
    // many registrations were made before it.
    EXPECT_EQ(records[1].observationSequence, records[0].observationSequence + 1);
    EXPECT_EQ(records[0].options, newAndOld);
    const QVariantMap dictionary = records[0].dictionary();
    EXPECT_EQ(dictionary.value("NSObservedKeyPath").toString(), "name");
    EXPECT_EQ(dictionary.value("NSOptions").toUInt(), newAndOld);
    EXPECT_EQ(dictionary.value("observationSequence").toLongLong(), records[0].observationSequence);
    EXPECT_TRUE(item->hasObserversForKey("name"));
    EXPECT_FALSE(item->hasObserversForKey("altitude"));

    EXPECT_TRUE(item->removeObserver(&b, "name"));
    ASSERT_EQ(item->observerInfo().size(), 1);
    EXPECT_EQ(item->observerInfo()[0].observer(), &a);

    // Never registered for that key path: nothing changes and nothing raises.
    EXPECT_FALSE(item->removeObserver(&a, "altitude"));
    // This pair did exist, but the removal above already dropped it; a repeated removal answers
    // false just like one that never matched.
    EXPECT_FALSE(item->removeObserver(&b, "name"));
    item->setName("still heard");
    // Exactly one entry shows that the failed removals neither dropped nor doubled the
    // registration of a.
    EXPECT_EQ(a.heard.size(), 1u);
    EXPECT_TRUE(b.heard.empty());

    EXPECT_TRUE(item->removeObserver(&a, "name"));
    EXPECT_TRUE(item->observerInfo().isEmpty());
    EXPECT_FALSE(item->hasObservers());
}

TEST_F(ObservableObjectTest, CoalescingOptionIsNamedOnlyWhileDebugging)
{
    // The name is expected when the coalescing bit and debugging are both on. Further bits do not
    // add to the text: coalescing with New and Old still gives the one name.
    const struct
    {
        unsigned options;
        bool debug;
        const char *expected;
    } cases[] = {
        {HVKeyValueObservingOptionCoalesce, true, "HVKeyValueObservingOptionCoalesce"},
        {HVKeyValueObservingOptionCoalesce | newAndOld, true, "HVKeyValueObservingOptionCoalesce"},
        {HVKeyValueObservingOptionCoalesce, false, ""},
        {newAndOld, true, ""},
    };
    // The debug switch is global, so its value is kept here and put back after the loop; otherwise
    // the last case would decide it for later tests.
    const bool debug = platform::debugEnabled();
    for (const auto &c : cases) {
        platform::setDebugEnabled(c.debug);
        RecordingObserver observer;
        // Asks for a record directly, without registering the observer, so nothing has to be
        // removed afterwards.
        const HVObserverRecord record = HVObservableObject::observerInfoForObject(&observer, "name", c.options);
        EXPECT_EQ(record.humanReadableOptions, QString::fromLatin1(c.expected)) << c.options << c.debug;
        // QString's == treats a null and an empty string as equal, so the comparison above cannot
        // tell them apart. The text must be empty but not null.
        EXPECT_FALSE(record.humanReadableOptions.isNull());
    }
    platform::setDebugEnabled(debug);
}

TEST_F(ObservableObjectTest, ChangeReachesObserversAtOnceOnTheMainThread)
{
    RecordingObserver observer;
    item->setName("before");
    // The first name is set before registering, so it shows up only as the old value of the next
    // change.
    item->addObserver(&observer, "name", newAndOld);
    item->setName("after");
    item->setValueForKey("through coding", "name");
    // The clock was not advanced, so both entries came from inside the setters. Two rather than
    // three also shows that the key-value coding path tells its change once, not once for the
    // coding and again for the setter.
    ASSERT_EQ(observer.heard.size(), 2u);
    EXPECT_TRUE(observer.heard[0].onMainThread);
    EXPECT_EQ(observer.heard[0].change.oldValue.toString(), "before");
    EXPECT_EQ(observer.heard[0].change.newValue.toString(), "after");
    EXPECT_EQ(observer.heard[1].change.oldValue.toString(), "after");
    EXPECT_EQ(observer.heard[1].change.newValue.toString(), "through coding");
    item->removeObserver(&observer, "name");
}

TEST_F(ObservableObjectTest, CoalescedChangesArriveOnceAfterTheTaskQueueDelay)
{
    RecordingObserver coalescing, plain;
    item->setName("first");
    item->addObserver(&coalescing, "name", newAndOld | HVKeyValueObservingOptionCoalesce);
    item->addObserver(&plain, "altitude", KeyValueObservingOptionNew);

    item->setName("second");
    item->setValueForKey("third", "name"); // a nested pair: automatic notification around the setter
    item->setName("fourth");
    item->setAltitude(12.5);
    ASSERT_EQ(plain.heard.size(), 1u) << "a change of another key is told at once";
    EXPECT_DOUBLE_EQ(plain.heard[0].change.newValue.toDouble(), 12.5);
    EXPECT_TRUE(coalescing.heard.empty());

    // Three steps of 0.02. Together with the next advance this brackets the delay: longer than
    // 0.06 and no more than 0.26 seconds after the changes.
    advance(0.06);
    EXPECT_TRUE(coalescing.heard.empty()) << "not before the task queue's delay";
    advance(0.2);
    ASSERT_EQ(coalescing.heard.size(), 1u);
    EXPECT_TRUE(coalescing.heard[0].onMainThread);
    // The merged change spans the whole wait: first, second, third, fourth is told as first to
    // fourth, and the values between are lost to this observer.
    EXPECT_EQ(coalescing.heard[0].change.oldValue.toString(), "first");
    EXPECT_EQ(coalescing.heard[0].change.newValue.toString(), "fourth");

    // The change was closed: the next one is heard again, once.
    item->setName("fifth");
    advance(0.3);
    ASSERT_EQ(coalescing.heard.size(), 2u);
    EXPECT_EQ(coalescing.heard[1].change.oldValue.toString(), "fourth");
    EXPECT_EQ(coalescing.heard[1].change.newValue.toString(), "fifth");

    item->removeObserver(&coalescing, "name");
    item->removeObserver(&plain, "altitude");
}

TEST_F(ObservableObjectTest, CoalescedKeysOfOneObjectShareOneDeferredCallAndNoneIsLost)
{
    RecordingObserver names, altitudes;
    item->addObserver(&names, "name", newAndOld | HVKeyValueObservingOptionCoalesce);
    item->addObserver(&altitudes, "altitude", newAndOld | HVKeyValueObservingOptionCoalesce);
    // Two keys change before the queue gets a turn, so the deferred work has to remember both;
    // keeping just the latest key would lose the name.
    item->setName("a");
    item->setAltitude(1);
    advance(0.3);
    ASSERT_EQ(names.heard.size(), 1u);
    ASSERT_EQ(altitudes.heard.size(), 1u);

    // Both keys stay usable afterwards.
    item->setName("b");
    advance(0.3);
    ASSERT_EQ(names.heard.size(), 2u);
    EXPECT_EQ(names.heard[1].change.newValue.toString(), "b");
    // Still one: the later flush for the name does not tell the altitude again.
    EXPECT_EQ(altitudes.heard.size(), 1u);

    item->removeObserver(&names, "name");
    item->removeObserver(&altitudes, "altitude");
}

TEST_F(ObservableObjectTest, ChangesOnAnotherThreadReachNobody)
{
    RecordingObserver plain, coalescing;
    item->addObserver(&plain, "name", newAndOld);
    item->addObserver(&coalescing, "name", newAndOld | HVKeyValueObservingOptionCoalesce);
    std::thread worker([&] {
        item->setName("from the worker");
        item->setValueForKey(300.0, "altitude");
    });
    // Joining first makes it sound to read the item and the heard lists here, since the worker's
    // writes are then complete.
    worker.join();
    advance(0.3);
    // The value itself is stored; what is dropped is the notification.
    EXPECT_EQ(item->name(), "from the worker");
    EXPECT_TRUE(plain.heard.empty());
    EXPECT_TRUE(coalescing.heard.empty());

    // The main thread's changes are still told.
    item->setName("from main");
    advance(0.3);
    // One entry each, for the main thread's change. Had the worker's change been merely postponed,
    // the counts would be higher.
    EXPECT_EQ(plain.heard.size(), 1u);
    EXPECT_EQ(coalescing.heard.size(), 1u);
    item->removeObserver(&plain, "name");
    item->removeObserver(&coalescing, "name");
}

TEST_F(ObservableObjectTest, RemovingOffTheMainThreadRaises)
{
    RecordingObserver observer;
    item->addObserver(&observer, "name");
    bool raised = false;
    // The exception has to be caught inside the worker, because one that leaves a thread's
    // function ends the process. The result travels out through raised, which is read after the
    // join.
    std::thread worker([&] {
        try {
            item->removeObserver(&observer, "name");
        } catch (const platform::InternalInconsistencyException &exception) {
            raised = exception.reason().contains("[NSThread isMainThread]");
        }
    });
    worker.join();
    EXPECT_TRUE(raised);
    // The refused removal left the registration in place, so the main thread still has to remove
    // it before observer goes out of scope.
    EXPECT_EQ(item->observerInfo().size(), 1);
    item->removeObserver(&observer, "name");
}

TEST_F(ObservableObjectTest, DisposeIsGuardedAndDropsAPendingCoalescedChange)
{
    RecordingObserver observer;
    item->addObserver(&observer, "name", newAndOld | HVKeyValueObservingOptionCoalesce);
    item->setName("pending");
    // Taken as a baseline, so the checks measure what dispose adds and not how often the item was
    // flushed before.
    const int flushes = item->flushCount;
    item->dispose();
    EXPECT_TRUE(item->isDisposed());
    EXPECT_EQ(item->flushCount, flushes + 1);
    item->dispose();
    EXPECT_EQ(item->flushCount, flushes + 1) << "a second dispose does nothing";
    // Runs well past the delay, so an empty list means the pending change was dropped and not just
    // late.
    advance(0.3);
    EXPECT_TRUE(observer.heard.empty());
    // Disposal does not excuse the removal: observer is a local and is destroyed before the item.
    item->removeObserver(&observer, "name");
}

TEST_F(ObservableObjectTest, GeneratedIdentifiersAreClassNameAndAUrlSafeUuid)
{
    const QString first = HVObservableObject::generatedIdentifierForObject(item.get());
    const QString second = HVObservableObject::generatedIdentifierForObject(item.get());
    // A 16-byte UUID is 128 bits, and 22 characters of 6 bits hold 132, so 22 is the shortest
    // Base64 form. The class admits - and _ in place of + and /, which have a meaning in URLs.
    const QRegularExpression form(QStringLiteral("^ObservableTestItem_([A-Za-z0-9_-]{22})$"));
    const auto match = form.match(first);
    ASSERT_TRUE(match.hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch());
    EXPECT_NE(first, second);
    // The 22 characters are the unpadded Base64 of a random (version 4) UUID's 16 bytes.
    const QByteArray bytes = QByteArray::fromBase64(match.captured(1).toLatin1() + "==",
                                                    QByteArray::Base64UrlEncoding);
    ASSERT_EQ(bytes.size(), 16);
    // The version sits in the high four bits of byte 6: a byte of 0x4A shifted right by four gives
    // 4. The cast to quint8 keeps a byte of 0x80 or more from being sign-extended before the
    // shift.
    EXPECT_EQ(quint8(bytes[6]) >> 4, 4);

    EXPECT_THROW(HVObservableObject::generatedIdentifierForObject(nullptr), platform::InternalInconsistencyException);
}

TEST_F(ObservableObjectTest, RemovingTheCoalescingObserverWhileAChangeWaitsLeavesTheKeyUsable)
{
    RecordingObserver coalescing, later;
    item->addObserver(&coalescing, "name", newAndOld | HVKeyValueObservingOptionCoalesce);
    item->setName("waiting");
    // The change is already open and waiting when its only observer goes away; the deferred work
    // then has nobody to tell.
    item->removeObserver(&coalescing, "name");
    advance(0.3);
    EXPECT_TRUE(coalescing.heard.empty());

    item->addObserver(&later, "name", newAndOld);
    item->setName("told at once");
    // Heard without advancing the clock: the earlier coalescing left no open change behind that
    // would hold back a plain observer of the same key.
    ASSERT_EQ(later.heard.size(), 1u);
    EXPECT_EQ(later.heard[0].change.oldValue.toString(), "waiting");
    item->removeObserver(&later, "name");
    EXPECT_TRUE(item->observerInfo().isEmpty());
}

TEST_F(ObservableObjectTest, ObjectsDestroyedOnAWorkerWhileTheMainThreadWaitsForItDoNotBlock)
{
    // An importer's objects are often destroyed on its worker while the main thread waits for
    // the worker: destruction must not need the main thread.
    auto items = std::make_shared<std::vector<std::shared_ptr<ObservableTestItem>>>();
    for (int i = 0; i < 1000; ++i)
        items->push_back(std::make_shared<ObservableTestItem>());
    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    // The vector is moved into the closure so that the worker holds the last reference and the
    // destructors really run there. The lambda is mutable because reset changes its captured copy.
    std::thread worker([items = std::move(items), &destroyed]() mutable {
        items.reset();
        destroyed.set_value();
    });
    // The main thread blocks here without turning its loop.
    const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Reached after a timeout, when the test has already failed. Turning the loop lets destructors
    // that wait for the main thread finish, since the join below would otherwise hang the whole
    // run.
    if (!finished)
        moraveltest::runMainLoopUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                      60000);
    worker.join();
    EXPECT_TRUE(finished) << "destroying objects on a worker waited for the main thread";
}
