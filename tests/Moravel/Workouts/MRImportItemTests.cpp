/*
 * Checks how changes to an MRImportItem reach its observers. A change on the main thread is told
 * inside the setter, while changes on a worker are queued by key and replayed later from the main
 * loop. Observations of dotted paths wait in a pending list until the first object on the path
 * exists, and then move to the base's registrations. The tests therefore make a change, look at
 * what was heard, run the main loop and look again.
 */
#include "MRImportItem.h"
#include "MRWorkout.h"

#include "TestSupport.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

// A namespace of its own: the test files of a folder share a unity batch.
namespace importitemtests {

// Records every notification with the thread it came on and the value the item held then.
class ItemObserver : public platform::KeyValueObserver
{
public:
    struct Heard
    {
        QString keyPath;
        QVariant newValue;
        bool onMainThread = false;
    };

    // The new value is stored as delivered, so a test can tell what an observer was given from
    // what the item holds later. Tests that register an observer remove it before they end,
    // because it is declared after the item and is destroyed first.
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &change,
                                void *context) override
    {
        heard.push_back({keyPath, change.newValue, platform::DispatchQueue::isMainThread()});
        // Keeps the context of the latest notification; earlier ones are overwritten.
        lastContext = context;
    }

    QStringList keyPaths() const
    {
        QStringList keys;
        for (const Heard &entry : heard)
            keys.append(entry.keyPath);
        return keys;
    }

    std::vector<Heard> heard;
    void *lastContext = nullptr;
};

// Returns after the worker has ended, so its captures by reference stay valid and the results can
// be read without a lock. The main loop does not run in the meantime, which leaves any replay
// still waiting on return.
void onWorker(const std::function<void()> &work)
{
    std::thread worker(work);
    worker.join();
}

} // namespace importitemtests

using importitemtests::ItemObserver;
using importitemtests::onWorker;

TEST(MRImportItem, StartsUncheckedEmptyAndAtTheZeroLocation)
{
    const auto item = MRImportItem::importItem();
    EXPECT_TRUE(item->isInitialized());
    EXPECT_FALSE(item->checked());
    EXPECT_FALSE(item->selected());
    EXPECT_FALSE(item->isPublic());
    EXPECT_EQ(item->route(), nullptr);
    EXPECT_EQ(item->workout(), nullptr);
    EXPECT_FALSE(item->date().has_value());
    EXPECT_FALSE(item->loadScheduled().has_value());
    EXPECT_EQ(item->geoLocation(), GeoPoint{});
    EXPECT_TRUE(item->trackTypes().isEmpty());
    EXPECT_EQ(item->weight(), 0);
    EXPECT_TRUE(item->pendingObservations().isEmpty());
}

TEST(MRImportItem, TrackTypesAreFilledInPlaceAndReadThroughKeyValueCoding)
{
    const auto item = MRImportItem::importItem();
    ItemObserver observer;
    item->addObserver(&observer, QStringLiteral("trackTypes"), platform::KeyValueObservingOptionNew);

    item->setTrackType(QStringLiteral("jogging"), true);
    item->setTrackType(QStringLiteral("skating"), false);

    const QVariantMap types = item->valueForKey(QStringLiteral("trackTypes")).toMap();
    EXPECT_EQ(types.value(QStringLiteral("jogging")), QVariant(true));
    // A missing key would give an invalid QVariant, so this tells a stored false from a type that
    // was never set.
    EXPECT_EQ(types.value(QStringLiteral("skating")), QVariant(false));
    // Two changes on the main thread give two notifications; merging by key belongs to the replay.
    EXPECT_EQ(observer.keyPaths(), QStringList({QStringLiteral("trackTypes"), QStringLiteral("trackTypes")}));
    item->removeObserver(&observer, QStringLiteral("trackTypes"));
}

TEST(MRImportItem, AChangeOnAWorkerIsToldOnceOnTheMainThreadWithTheNewValue)
{
    const auto item = MRImportItem::importItem();
    // Two observers of one key show that the merging is done for the key and not at the cost of an
    // observer: each hears the change once.
    ItemObserver first;
    ItemObserver second;
    item->addObserver(&first, QStringLiteral("workout"), platform::KeyValueObservingOptionNew);
    item->addObserver(&second, QStringLiteral("workout"), platform::KeyValueObservingOptionNew);
    const auto workout = std::make_shared<MRWorkout>();

    onWorker([&] {
        item->setWorkout(workout);
        // The same key again before the replay: still one notification.
        item->setWorkout(workout);
    });
    // The worker has finished by now, yet nothing was told on its thread.
    EXPECT_TRUE(first.heard.empty());

    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !first.heard.empty() && !second.heard.empty(); }));
    // Runs the loop a little longer, so that a surplus second notification would have time to show
    // up in the counts below.
    moraveltest::runMainLoopFor(20);
    for (const ItemObserver *observer : {&first, &second}) {
        ASSERT_EQ(observer->heard.size(), 1u);
        EXPECT_TRUE(observer->heard.front().onMainThread);
        EXPECT_EQ(platform::objectFromVariant<MRWorkout>(observer->heard.front().newValue), workout);
    }
    item->removeObserver(&first, QStringLiteral("workout"));
    item->removeObserver(&second, QStringLiteral("workout"));
}

TEST(MRImportItem, TheReplayTellsTheKeysInTheOrderTheyFirstChanged)
{
    const auto item = MRImportItem::importItem();
    ItemObserver observer;
    // Registered in another order than the worker uses, so the expected order cannot come from the
    // registrations.
    const QStringList keys{QStringLiteral("checked"), QStringLiteral("title"), QStringLiteral("distance")};
    for (const QString &key : keys)
        item->addObserver(&observer, key);

    onWorker([&] {
        item->setTitle(QStringLiteral("Ridge loop"));
        item->setDistance(12500);
        item->setChecked(true);
        // The second title keeps the key's first place in the queue: title, distance, checked,
        // with title told once.
        item->setTitle(QStringLiteral("Ridge loop (2)"));
    });
    // At least three, not exactly three, so that a surplus notification fails the list comparison
    // below rather than this wait.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return observer.heard.size() >= 3; }));
    moraveltest::runMainLoopFor(20);

    EXPECT_EQ(observer.keyPaths(),
              QStringList({QStringLiteral("title"), QStringLiteral("distance"), QStringLiteral("checked")}));
    EXPECT_EQ(item->title(), QStringLiteral("Ridge loop (2)"));
    for (const QString &key : keys)
        item->removeObserver(&observer, key);
}

TEST(MRImportItem, AChangeOnTheMainThreadIsToldAtOnceAndNotAgainByTheReplay)
{
    const auto item = MRImportItem::importItem();
    ItemObserver observer;
    item->addObserver(&observer, QStringLiteral("checked"));

    item->setChecked(true);
    EXPECT_EQ(observer.heard.size(), 1u);
    moraveltest::runMainLoopFor(20);
    // Still 1 after the loop has run: the setter left nothing behind for a replay to tell a second
    // time.
    EXPECT_EQ(observer.heard.size(), 1u);
    item->removeObserver(&observer, QStringLiteral("checked"));
}

TEST(MRImportItem, ADottedObservationWaitsForItsFirstObject)
{
    const auto item = MRImportItem::importItem();
    ItemObserver observer;
    // Its value does not matter. Its address serves as a context that can be recognised again,
    // both in the waiting record and in the later notification.
    int context = 0;
    const QString keyPath = QStringLiteral("workout.name");

    item->addObserver(&observer, keyPath, platform::KeyValueObservingOptionNew, &context);
    // While it waits, the observation is known to the pending list alone; the base's list and
    // hasObservers() do not show it.
    EXPECT_TRUE(item->observerInfo().isEmpty());
    EXPECT_FALSE(item->hasObservers());
    ASSERT_EQ(item->pendingObservations().size(), 1);
    const QVariantMap record = item->pendingObservations().front().dictionary();
    EXPECT_EQ(record.value(QStringLiteral("keyPath")).toString(), keyPath);
    EXPECT_EQ(record.value(QStringLiteral("options")).toUInt(), unsigned(platform::KeyValueObservingOptionNew));
    EXPECT_EQ(record.value(QStringLiteral("context")).value<quintptr>(), reinterpret_cast<quintptr>(&context));

    // Nobody observes the item through the base yet, so the worker's change must still reach
    // the replay that registers the waiting observer.
    const auto workout = std::make_shared<MRWorkout>();
    onWorker([&] { item->setWorkout(workout); });
    // The list empties when the replay hands the observation to the base, so this is the sign that
    // registration is done.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return item->pendingObservations().isEmpty(); }));
    ASSERT_EQ(item->observerInfo().size(), 1);
    EXPECT_EQ(item->observerInfo().front().keyPath, keyPath);

    // Drops anything heard during registration, so that the count below covers the change of name
    // alone.
    observer.heard.clear();
    // Changes the workout, not the item. The observer hears it under the full path it asked for,
    // and at once, as this is the main thread.
    workout->setValueForKey(QStringLiteral("Evening run"), QStringLiteral("name"));
    ASSERT_EQ(observer.heard.size(), 1u);
    EXPECT_EQ(observer.heard.front().keyPath, keyPath);
    EXPECT_EQ(observer.heard.front().newValue.toString(), QStringLiteral("Evening run"));
    EXPECT_EQ(observer.lastContext, &context);

    EXPECT_TRUE(item->removeObserver(&observer, keyPath));
    EXPECT_TRUE(item->observerInfo().isEmpty());
}

TEST(MRImportItem, ADottedObservationRemovedWhileWaitingNeverReachesTheBase)
{
    const auto item = MRImportItem::importItem();
    ItemObserver observer;
    ItemObserver other;
    const QString keyPath = QStringLiteral("workout.name");
    // Added twice on purpose: one removal has to take both of this observer's waiting entries,
    // bringing the list from three to one.
    item->addObserver(&observer, keyPath);
    item->addObserver(&observer, keyPath);
    item->addObserver(&other, keyPath);

    EXPECT_TRUE(item->removeObserver(&observer, keyPath));
    ASSERT_EQ(item->pendingObservations().size(), 1);
    EXPECT_EQ(item->pendingObservations().front().observer(), &other);

    item->setWorkout(std::make_shared<MRWorkout>());
    moraveltest::runMainLoopFor(20);
    // Had a removed entry stayed in the queue, the replay would have registered it here beside the
    // other one.
    ASSERT_EQ(item->observerInfo().size(), 1);
    EXPECT_EQ(item->observerInfo().front().observer(), &other);
    item->removeObserver(&other, keyPath);
}

TEST(MRImportItem, ADottedObservationWhoseFirstObjectExistsRegistersAtOnce)
{
    const auto item = MRImportItem::importItem();
    // The workout must be set before the observers are added; otherwise the dotted path would
    // wait. The plain key has no first object to wait for.
    item->setWorkout(std::make_shared<MRWorkout>());
    ItemObserver observer;
    item->addObserver(&observer, QStringLiteral("workout.name"));
    item->addObserver(&observer, QStringLiteral("checked"));

    EXPECT_TRUE(item->pendingObservations().isEmpty());
    EXPECT_EQ(item->observerInfo().size(), 2);
    item->removeObserver(&observer, QStringLiteral("workout.name"));
    item->removeObserver(&observer, QStringLiteral("checked"));
}

TEST(MRImportItem, ADisposedItemNeitherQueuesNorReplays)
{
    const auto item = MRImportItem::importItem();
    ItemObserver observer;
    item->addObserver(&observer, QStringLiteral("title"));

    // A change queued before the dispose finds the item disposed when its replay runs.
    onWorker([&] { item->setTitle(QStringLiteral("Before")); });
    item->dispose();
    // The setter still works on a disposed item and the value changes; what ends with the dispose
    // is the queueing.
    onWorker([&] { item->setTitle(QStringLiteral("After")); });
    moraveltest::runMainLoopFor(30);

    EXPECT_TRUE(observer.heard.empty());
    EXPECT_EQ(item->title(), QStringLiteral("After"));
    item->removeObserver(&observer, QStringLiteral("title"));
}

TEST(MRImportItem, ObserversAreAddedOnTheMainThreadOnly)
{
    const auto item = MRImportItem::importItem();
    ItemObserver observer;
    QString failure;
    onWorker([&] {
        // Caught on the worker itself, since an exception that leaves a thread's function ends the
        // whole program.
        try {
            item->addObserver(&observer, QStringLiteral("checked"));
        } catch (const platform::InternalInconsistencyException &exception) {
            failure = QString::fromUtf8(exception.what());
        }
    });
    EXPECT_TRUE(failure.contains(QStringLiteral("[NSThread isMainThread]"))) << failure.toStdString();
    // The check comes before any registration, so the refused call leaves no trace and there is
    // nothing to remove.
    EXPECT_TRUE(item->observerInfo().isEmpty());
}

TEST(MRImportItem, PrefixKeysOfKeyPaths)
{
    // The prefix ends at the first dot, not the last: route.track.count gives route. A key without
    // a dot is its own prefix.
    const struct
    {
        QString keyPath;
        bool isKeyPath;
        QString prefix;
    } cases[] = {
        {QStringLiteral("checked"), false, QStringLiteral("checked")},
        {QStringLiteral("workout.name"), true, QStringLiteral("workout")},
        {QStringLiteral("route.track.count"), true, QStringLiteral("route")},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(MRImportItem::isKeyPath(entry.keyPath), entry.isKeyPath) << entry.keyPath.toStdString();
        EXPECT_EQ(MRImportItem::prefixKeyForKeyPath(entry.keyPath), entry.prefix) << entry.keyPath.toStdString();
    }
}
