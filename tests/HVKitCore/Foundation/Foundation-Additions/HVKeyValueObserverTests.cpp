/*
 * Checks which callbacks a trigger number yields, what old and new values they carry, and whether
 * they arrive inside the setter, on a later turn of the main loop or not at all. A Recorder turns
 * callbacks into short texts, and TriggerTest compares those texts after each stage of one fixed
 * script. The remaining tests cover callback modes, suspension, coalescing, disposal and use from
 * other threads, and the last one observes a user defaults key. Where delivery waits for the main
 * thread, the test runs the main loop before it checks. Blocks refer to local variables, so
 * dispose() comes before those go out of scope.
 */
#include "HVKeyValueObserver.h"
#include "HVUserDefaultsObserver.h"
#include "ObserverTestModel.h"
#include "TBDispatchQueue.h"
#include "TestSupport.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <thread>

using observertest::ObservedItem;

namespace {

// One callback as text: "old>new", with "nil" and "null" for the two kinds of nothing.
QString text(const QVariant &value)
{
    // An invalid QVariant and the null object are kept apart because both occur: the call on
    // dispose reads "nil>nil", while the initial call has the null object as its old value and
    // reads "null>1".
    if (!value.isValid())
        return QStringLiteral("nil");
    if (platform::isNull(value))
        return QStringLiteral("null");
    return value.toString();
}

// The block keeps a pointer to its Recorder, so the Recorder must stay alive and in place until
// the observer is disposed.
struct Recorder
{
    QStringList calls;
    HVKeyValueObserver::Block block()
    {
        return [this](const platform::ObjectPtr &, const QString &, const QVariant &valueOld, const QVariant &valueNew) {
            calls.append(text(valueOld) + QLatin1Char('>') + text(valueNew));
        };
    }
};

// The lists are cumulative: each holds the whole record up to its stage, not just what the stage
// added. For trigger 3, afterChange is therefore "null>1" followed by "1>2".
struct TriggerCase
{
    // The values combine as bits, as the cases show: 1 gives the initial call, 2 the changes, 4
    // the call on dispose and 8 the notifications with equal values. So 7 behaves like 1, 2 and 4
    // together.
    quint64 trigger;
    // After registration (count 1), after setting 1 again, after setting 2, after dispose.
    QStringList atRegistration;
    QStringList afterEqualSet;
    QStringList afterChange;
    QStringList afterDispose;
};

// Names the case by its trigger in test listings.
void PrintTo(const TriggerCase &c, std::ostream *out)
{
    *out << "trigger " << c.trigger;
}

class TriggerTest : public testing::TestWithParam<TriggerCase>
{
};

// The steps run in the order of the lists in TriggerCase, and the record is compared after each
// one. The last set, to 3, is held against afterDispose again, so a late callback would show as an
// extra entry.
TEST_P(TriggerTest, ReportsTheOldAndNewValuesTheTriggerAsksFor)
{
    const TriggerCase &c = GetParam();
    auto item = ObservedItem::make(1);
    Recorder recorder;
    auto observer = HVKeyValueObserver::observerOnObject(item);
    observer->observeKeyPath(QStringLiteral("count"), c.trigger, recorder.block());
    EXPECT_EQ(recorder.calls, c.atRegistration);
    // Setting the same value still notifies the observer, as "1>1" under trigger 8 shows. Leaving
    // it out for the other triggers is the observer's work.
    item->setCount(1);
    EXPECT_EQ(recorder.calls, c.afterEqualSet);
    item->setCount(2);
    EXPECT_EQ(recorder.calls, c.afterChange);
    observer->dispose();
    EXPECT_EQ(recorder.calls, c.afterDispose);
    item->setCount(3);
    EXPECT_EQ(recorder.calls, c.afterDispose) << "nothing arrives after dispose";
}

// Trigger 7 traced through the script: "null>1" on registration, nothing for the equal set, "1>2"
// for the change, "nil>nil" on dispose. The name function yields names such as "Trigger7";
// googletest needs them unique, so a trigger can be listed just once.
INSTANTIATE_TEST_SUITE_P(
    Triggers, TriggerTest,
    testing::Values(
        // Changes only; an equal value is no change.
        TriggerCase{2, {}, {}, {"1>2"}, {"1>2"}},
        // Initial call inside observeKeyPath, with the null object as old value.
        TriggerCase{3, {"null>1"}, {"null>1"}, {"null>1", "1>2"}, {"null>1", "1>2"}},
        TriggerCase{1, {"null>1"}, {"null>1"}, {"null>1"}, {"null>1"}},
        TriggerCase{4, {}, {}, {}, {"nil>nil"}},
        TriggerCase{6, {}, {}, {"1>2"}, {"1>2", "nil>nil"}},
        TriggerCase{7, {"null>1"}, {"null>1"}, {"null>1", "1>2"}, {"null>1", "1>2", "nil>nil"}},
        // 8 alone reports every notification, equal values included; combined it does not.
        TriggerCase{8, {}, {"1>1"}, {"1>1", "1>2"}, {"1>1", "1>2"}},
        TriggerCase{10, {}, {}, {"1>2"}, {"1>2"}},
        TriggerCase{11, {"null>1"}, {"null>1"}, {"null>1", "1>2"}, {"null>1", "1>2"}}),
    [](const testing::TestParamInfo<TriggerCase> &info) { return "Trigger" + std::to_string(info.param.trigger); });

// A reported new value becomes the old value of the next report. Were the value from registration
// kept instead, the second entry would read "1>3".
TEST(HVKeyValueObserverTest, OldValueIsTheLastReportedValue)
{
    auto item = ObservedItem::make(1);
    Recorder recorder;
    auto observer = HVKeyValueObserver::observerOnObject(item);
    observer->observeKeyPath(QStringLiteral("count"), 2, recorder.block());
    item->setCount(2);
    item->setCount(3);
    EXPECT_EQ(recorder.calls, (QStringList{"1>2", "2>3"}));
    observer->dispose();
}

TEST(HVKeyValueObserverTest, ChangeRecordCarriesObjectKeyPathAndHasChange)
{
    auto item = ObservedItem::make(5);
    // The records are shared pointers, so they can be kept and read after the callback has
    // returned.
    QList<std::shared_ptr<HVKeyValueObserverChange>> changes;
    auto observer = HVKeyValueObserver::observerOnObject(item);
    observer->observeKeyPathChangeBlock(QStringLiteral("count"), 3,
                                        [&](const std::shared_ptr<HVKeyValueObserverChange> &change) {
                                            changes.append(change);
                                        });
    // The initial call has already run inside the registration. An ASSERT is used because the
    // lines below index into the list.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0]->object(), item);
    EXPECT_EQ(changes[0]->keyPath(), QStringLiteral("count"));
    EXPECT_TRUE(platform::isNull(changes[0]->valueOld()));
    // Going from the null object to 5 counts as a change, so the initial record of a real value
    // has one.
    EXPECT_TRUE(changes[0]->hasChange());
    EXPECT_FALSE(changes[0]->userInfo().size());
    item->setCount(6);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1]->valueOld().toInt(), 5);
    EXPECT_EQ(changes[1]->valueNew().toInt(), 6);

    // The initial record of a value that is the null object has no change.
    HVKeyValueObserverChange nullChange(item, QStringLiteral("count"), platform::null(), platform::null());
    EXPECT_FALSE(nullChange.hasChange());
    observer->dispose();
}

TEST(HVKeyValueObserverTest, AsynchronousModeDeliversLaterOnTheQueue)
{
    auto item = ObservedItem::make(1);
    Recorder recorder;
    auto observer = HVKeyValueObserver::create(item, HVKeyValueObserverCallbackModeAsynchronous);
    observer->observeKeyPath(QStringLiteral("count"), 3, recorder.block());
    EXPECT_EQ(recorder.calls, QStringList{"null>1"}) << "the initial call is always synchronous";
    item->setCount(2);
    // The setter has returned and the record is still the initial entry, so the change was queued
    // rather than delivered in place.
    EXPECT_EQ(recorder.calls, QStringList{"null>1"});
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("1>2"));
    observer->dispose();
}

TEST(HVKeyValueObserverTest, CallbackModeOtherThanZeroOrOneDeliversOnlyInitialAndDispose)
{
    auto item = ObservedItem::make(1);
    Recorder recorder;
    // Mode 7 is neither of the two delivery modes, while trigger 7 asks for the initial call,
    // changes and the call on dispose. The change to 2 is lost, but the initial and dispose calls
    // do not depend on the mode.
    auto observer = HVKeyValueObserver::create(item, 7);
    observer->observeKeyPath(QStringLiteral("count"), 7, recorder.block());
    item->setCount(2);
    // Gives a queued delivery the chance to run, so that its absence from the record means
    // something.
    moraveltest::runMainLoopFor(20);
    observer->dispose();
    EXPECT_EQ(recorder.calls, (QStringList{"null>1", "nil>nil"}));
}

TEST(HVKeyValueObserverTest, SuspendedChangesAreDroppedNotPostponed)
{
    auto item = ObservedItem::make(1);
    Recorder recorder;
    auto observer = HVKeyValueObserver::observerOnObject(item);
    observer->observeKeyPath(QStringLiteral("count"), 2, recorder.block());

    observer->suspend();
    EXPECT_TRUE(observer->isSuspended());
    item->setCount(2);
    observer->resume();
    EXPECT_FALSE(observer->isSuspended());
    EXPECT_TRUE(recorder.calls.isEmpty());
    item->setCount(3);
    // The change to 2 made no call but still moved the remembered value on, so this entry reads
    // "2>3" and not "1>3".
    EXPECT_EQ(recorder.calls, QStringList{"2>3"});

    // Nested: the second resume lifts it.
    observer->suspend();
    observer->suspend();
    observer->resume();
    // One of the two suspensions is still in force, so 4 is dropped. The next report after the
    // second resume is "4>5".
    item->setCount(4);
    EXPECT_TRUE(observer->isSuspended());
    observer->resume();
    item->setCount(5);
    EXPECT_EQ(recorder.calls, (QStringList{"2>3", "4>5"}));

    // A key path added while suspended is not suspended.
    Recorder late;
    observer->suspend();
    // suspend() reaches the observations that exist when it is called. The new one on title
    // delivers at once, into a recorder of its own so that the entries for count stay separate.
    observer->observeKeyPath(QStringLiteral("title"), 2, late.block());
    item->setTitle(QStringLiteral("a"));
    EXPECT_EQ(late.calls.size(), 1);
    observer->resume();

    // An unpaired resume is reported and leaves the count at zero.
    testing::internal::CaptureStderr();
    // The capture has to be running before this call, since the report is written to standard
    // error during it.
    observer->resume();
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains(QStringLiteral("_suspendStack > 0 (0 > 0)"))) << log.toStdString();
    EXPECT_FALSE(observer->isSuspended());
    // Shows that the unpaired resume did not push the count to -1; from there this suspend would
    // reach just 0 and the observer would not be suspended.
    observer->suspend();
    EXPECT_TRUE(observer->isSuspended());
    observer->resume();
    observer->dispose();
}

TEST(HVKeyValueObserverTest, CoalescedKeyPathsChangedInOneTurnCallOnce)
{
    auto item = ObservedItem::make(1, QStringLiteral("a"));
    int calls = 0;
    auto observer = HVKeyValueObserver::observerOnObject(item);
    // One block serves both key paths and takes no arguments, so it learns that something changed
    // but not what.
    observer->observeCoalescedKeyPaths({QStringLiteral("count"), QStringLiteral("title")}, 2, [&] { ++calls; });
    item->setCount(2);
    item->setTitle(QStringLiteral("b"));
    item->setCount(3);
    // Three changes have been made and none called the block from inside its setter.
    EXPECT_EQ(calls, 0);
    // Waits for the call, then a little longer so that a second one would show.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return calls >= 1; }));
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(calls, 1);
    // A change after the delivery starts a new round, so the merging is per burst and not once for
    // the observer's lifetime.
    item->setTitle(QStringLiteral("c"));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return calls >= 2; }));
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(calls, 2);

    // A step still pending when the observer is disposed does nothing.
    item->setCount(4);
    observer->dispose();
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(calls, 2);
}

TEST(HVKeyValueObserverTest, DisposeRemovesEverythingAndReleasesTheObject)
{
    // The count covers the whole process, so it is compared with its value at the start instead of
    // with zero.
    const qint64 living = HVKeyValueObserverHelperLivingInstancesCount();
    auto item = ObservedItem::make(1);
    std::weak_ptr<ObservedItem> weakItem = item;
    Recorder recorder;
    auto observer = HVKeyValueObserver::observerOnObject(item);
    observer->observeKeyPaths({QStringLiteral("count"), QStringLiteral("title")}, 2, recorder.block());
    // One helper exists per observed key path, here two.
    EXPECT_EQ(HVKeyValueObserverHelperLivingInstancesCount(), living + 2);
    EXPECT_TRUE(item->hasObservers());
    QStringList keyPaths = observer->keyPaths();
    keyPaths.sort();
    EXPECT_EQ(keyPaths, (QStringList{"count", "title"}));
    EXPECT_TRUE(observer->hasObservationOnObject(item.get(), QStringLiteral("title")));
    // Another object of the same type does not match; the question is about this very instance.
    EXPECT_FALSE(observer->hasObservationOnObject(ObservedItem::make().get(), QStringLiteral("title")));

    observer->dispose();
    EXPECT_TRUE(observer->isDisposed());
    EXPECT_TRUE(observer->keyPaths().isEmpty());
    EXPECT_EQ(observer->observedObject(), nullptr);
    EXPECT_FALSE(item->hasObservers());
    item->setCount(9);
    EXPECT_TRUE(recorder.calls.isEmpty());
    observer->dispose(); // a second dispose does nothing
    // The observer is still in scope here, so the object can expire only because dispose()
    // released it.
    item.reset();
    EXPECT_TRUE(weakItem.expired());
    EXPECT_EQ(HVKeyValueObserverHelperLivingInstancesCount(), living);
}

TEST(HVKeyValueObserverTest, UnobserveKeyPathRemovesOnlyThatKeyPath)
{
    auto item = ObservedItem::make(1);
    Recorder recorder;
    auto observer = HVKeyValueObserver::observerOnObject(item);
    // Unlike the collection observer, this one does not skip a repeated key path: count is
    // observed twice. Trigger 4 makes each removal visible as "nil>nil", so two entries mean that
    // both went and title stayed.
    observer->observeKeyPaths({QStringLiteral("count"), QStringLiteral("title"), QStringLiteral("count")}, 4,
                              recorder.block());
    observer->unobserveKeyPath(QStringLiteral("count"));
    EXPECT_EQ(recorder.calls, (QStringList{"nil>nil", "nil>nil"})) << "both count observations were disposed";
    EXPECT_EQ(observer->keyPaths(), QStringList{"title"});
    EXPECT_FALSE(observer->hasObservationOnObject(item.get(), QStringLiteral("count")));
    observer->dispose();
}

TEST(HVKeyValueObserverTest, ChangesFromAnotherThreadReachTheMainThreadSynchronously)
{
    auto item = ObservedItem::make(1);
    // Atomic because the block runs on the main thread while the worker makes the change and reads
    // the counter.
    std::atomic<bool> onMain{false};
    std::atomic<int> calls{0};
    auto observer = HVKeyValueObserver::observerOnObject(item);
    observer->observeKeyPath(QStringLiteral("count"), 2,
                             [&](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
                                 onMain = TBDispatchQueue::mainQueue()->isCurrentDispatchQueue();
                                 ++calls;
                             });
    std::atomic<bool> returned{false};
    // Starts at -1 so that a worker that has not stored its reading differs from one that returned
    // from the setter with no call made, which would give 0.
    std::atomic<int> callsWhenReturned{-1};
    std::thread worker([&] {
        item->setCount(2);
        callsWhenReturned = calls.load();
        returned = true;
    });
    // The main loop must run before the join: the setter on the worker waits for the main thread,
    // so joining first would block both for good. EXPECT rather than ASSERT lets the test go on to
    // join() after a timeout; destroying a joinable std::thread ends the process.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(callsWhenReturned.load(), 1) << "the changing thread waited for the main thread";
    EXPECT_TRUE(onMain.load());
    observer->dispose();
}

// An observer on a serial queue, made and disposed on another thread: the registration is made
// and removed on the main thread, after the observer has already let the object go.
TEST(HVKeyValueObserverTest, DisposalOffTheMainThreadStillRemovesTheRegistration)
{
    auto item = ObservedItem::make(1);
    std::weak_ptr<ObservedItem> weakItem = item;
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("KeyValueObserverTests"));
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    // The lambda owns a reference of its own, and mutable lets it drop that reference as soon as
    // the observer has been made.
    std::thread worker([&, object = platform::ObjectPtr(item)]() mutable {
        auto observer = HVKeyValueObserver::create(object, HVKeyValueObserverCallbackModeSynchronous, queue);
        object.reset();
        observer->observeKeyPath(QStringLiteral("count"), 2,
                                 [&](const platform::ObjectPtr &, const QString &, const QVariant &,
                                     const QVariant &) { ++calls; });
        observer->dispose();
        done = true;
    });
    // The main thread sits in this join and runs no queued work, so the worker can finish only
    // because neither observing nor disposing waits for the main thread.
    worker.join();
    EXPECT_TRUE(done.load());
    item.reset();
    // The registration and its removal are still waiting for the main thread; they keep the
    // object until they have run.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return weakItem.expired(); }));
    // No value was changed, and trigger 2 asks for no initial or dispose call.
    EXPECT_EQ(calls.load(), 0);
}

TEST(HVKeyValueObserverTest, NilArgumentsAreReportedAndRegisterNothing)
{
    auto item = ObservedItem::make(1);
    auto observer = HVKeyValueObserver::observerOnObject(item);
    testing::internal::CaptureStderr();
    // Both arguments are wrong in one call and both are reported, so the first failed check does
    // not hide the second. Neither leads to a registration.
    observer->observeKeyPath(QStringLiteral("count"), 0, nullptr);
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains(QStringLiteral("#ensure failed for parameter trigger > 0 != nil"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("#ensure failed for parameter block != nil"))) << log.toStdString();
    EXPECT_FALSE(item->hasObservers());
    observer->dispose();
}

TEST(HVUserDefaultsObserverTest, DeliversAfterTheChangeOnTheMainThread)
{
    auto observer = HVUserDefaultsObserver::userDefaultsObserver();
    // Set before observing, so that the first report has 1 as its old value.
    platform::UserDefaults::standard().setInteger(1, QStringLiteral("HVUserDefaultsObserverTest"));
    QStringList calls;
    bool onMain = false;
    observer->observeKeyPath(QStringLiteral("HVUserDefaultsObserverTest"), 2,
                             [&](const platform::ObjectPtr &, const QString &, const QVariant &valueOld,
                                 const QVariant &valueNew) {
                                 onMain = TBDispatchQueue::mainQueue()->isCurrentDispatchQueue();
                                 calls.append(text(valueOld) + QLatin1Char('>') + text(valueNew));
                             });
    platform::UserDefaults::standard().setInteger(2, QStringLiteral("HVUserDefaultsObserverTest"));
    // Unlike an object's setter in synchronous mode, setInteger() returns before the block is
    // called, hence the main loop below.
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList{"1>2"});
    EXPECT_TRUE(onMain);
    observer->dispose();
    // Removes the key from the standard defaults, which are shared with other code and can outlast
    // the process.
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("HVUserDefaultsObserverTest"));
}

} // namespace
