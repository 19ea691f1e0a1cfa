/*
 * Exercises TrackNetworkModelManager against a store: change announcements, blocks run after a
 * report, read-only nesting, saving, lookups by identifier, the save token, defaults and a manager
 * with its own queue. Many tests change objects in the fixture's context and then look at the
 * manager, the context or, through sqlite(), the saved rows. Where reports matter, the main loop
 * has to run first so that they arrive, and ChangeRecorder collects the announcements. Pending and
 * saved state are checked separately, so the place of each save matters.
 */
#include "TNStoreFixture.h"

#include "HVAbstractManagedObject.h"
#include "HVUserDefaults.h"
#include "TBSerialDispatchQueue.h"
#include "TestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/FetchRequest.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace TrackNetworkModelManagerTests {

using platform::ManagedObjectList;

// Records the manager's change notifications.
class ChangeRecorder
{
public:
    // Only notifications sent by the given manager are heard, so another manager alive in the same
    // test does not mix in. The block captures this, so a recorder must stay at one address while
    // it is registered.
    explicit ChangeRecorder(const TrackNetworkModelManager *manager)
    {
        _token = platform::NotificationCenter::defaultCenter().addObserver(
            TNModelDidChangeNotification, manager, [this](const platform::Notification &note) {
                changes << platform::objectFromVariant<TrackNetworkModelChange>(note.userInfo.value(QStringLiteral("change")));
                // The flag can only go from true to false: one delivery on another thread is
                // enough to fail the later check.
                onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            });
    }
    // Without the removal the center would keep a block that points to a destroyed recorder.
    ~ChangeRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(_token); }

    QList<std::shared_ptr<TrackNetworkModelChange>> changes;
    // Starts true, so it proves something only once changes has an entry.
    bool onMainThread = true;

private:
    platform::NotificationCenter::Token _token;
};

using TrackNetworkModelManagerTest = TNStoreFixture;

TEST_F(TrackNetworkModelManagerTest, onlyRouteChangesAreAnnouncedOncePerReport)
{
    auto kept = insert(QStringLiteral("TNRoute"));
    auto gone = insert(QStringLiteral("TNRoute"));
    platform::Error error;
    ASSERT_TRUE(context->save(&error));
    // Lets the report about the two saved routes go out before the recorder exists; otherwise they
    // could show up as added routes in the first recorded change.
    moraveltest::runMainLoopFor(50);

    ChangeRecorder recorder(manager.get());
    insert(QStringLiteral("TNLocation"), {{QStringLiteral("latitude_i"), 1}});
    moraveltest::runMainLoopFor(50);
    EXPECT_TRUE(recorder.changes.isEmpty()) << "a location alone is no change of routes";

    // The insert, the edit and the delete are all made before the main loop runs again, so they
    // fall into one report, and each route must land in just one of the three sets.
    auto added = insert(QStringLiteral("TNRoute"));
    kept->setValueForKey(QStringLiteral("Ridge"), QStringLiteral("title"));
    context->deleteObject(gone);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !recorder.changes.isEmpty(); }));
    // The report is announced once; the collections then take the new route in, and that change
    // of the route comes with the following report.
    moraveltest::runMainLoopFor(50);
    ASSERT_LE(recorder.changes.size(), 2);
    if (recorder.changes.size() == 2) {
        EXPECT_TRUE(recorder.changes.last()->addedRoutes().empty());
        EXPECT_TRUE(recorder.changes.last()->removedRoutes().empty());
    }
    const auto &change = recorder.changes.first();
    EXPECT_EQ(change->addedRoutes(), TrackNetworkModelChange::RouteSet{added});
    EXPECT_EQ(change->changedRoutes(), TrackNetworkModelChange::RouteSet{kept});
    EXPECT_EQ(change->removedRoutes(), TrackNetworkModelChange::RouteSet{gone});
    EXPECT_TRUE(recorder.onMainThread);
}

TEST_F(TrackNetworkModelManagerTest, pendingBlocksRunOnceAfterTheNextReportAndAreDroppedWithTheirContext)
{
    int runs = 0;
    manager->performOnProcessPendingChanges([&] { ++runs; });
    manager->setManagedObjectContext(context); // the same context: still one observer, block kept
    insert(QStringLiteral("TNLocation"));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return runs > 0; }));
    // A second report must not run the block again, so the count stays at 1.
    insert(QStringLiteral("TNLocation"));
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(runs, 1);

    manager->performOnProcessPendingChanges([&] { ++runs; });
    auto other = newContext();
    manager->setManagedObjectContext(other);
    // The link from context to manager moves with the switch: the old context no longer has a
    // manager, the new one answers with this one. Disposing the manager at the end cuts the new
    // link as well.
    EXPECT_EQ(TrackNetworkModelManager::modelManager(*context), nullptr);
    EXPECT_EQ(TrackNetworkModelManager::modelManager(*other), manager);
    // Both contexts get a change, so neither a report of the new context nor one of the old may
    // run the dropped block.
    insert(QStringLiteral("TNLocation"), {}, other);
    insert(QStringLiteral("TNLocation"));
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(runs, 1) << "a block queued for the old context is dropped unrun";

    manager->dispose();
    EXPECT_EQ(TrackNetworkModelManager::modelManager(*other), nullptr);
}

TEST_F(TrackNetworkModelManagerTest, readOnlyNestsRefusesSavesAndKeepsTheChangesForLater)
{
    const struct
    {
        bool set;
        bool readOnlyAfter;
        // Calls nest like a counter: true, true, false leaves 1 and still read-only, and the next
        // false brings 0. The last step passes false at 0, where the unsigned count must stay 0
        // and not wrap round to a huge value.
        std::uint64_t stack;
    } steps[] = {{true, true, 1}, {true, true, 2}, {false, true, 1}, {false, false, 0}, {false, false, 0}};
    for (const auto &step : steps) {
        manager->setReadOnly(step.set);
        EXPECT_EQ(manager->isReadOnly(), step.readOnlyAfter);
        EXPECT_EQ(manager->readOnlyStack(), step.stack);
    }

    // Made before the manager turns read-only, so a real change is waiting. With nothing to write,
    // save answers false without an error too, and the refusal would prove nothing.
    insert(QStringLiteral("TNLocation"), {{QStringLiteral("identifier"), QStringLiteral("L1")}});
    manager->setReadOnly(true);
    platform::Error error;
    EXPECT_FALSE(manager->save(&error));
    EXPECT_FALSE(error) << "a refused save is no failure";
    // Save and discard must not throw the user's changes away while nothing may be written.
    EXPECT_FALSE(manager->saveAndRollback(&error));
    EXPECT_EQ(error.domain(), HVAbstractModelManager::errorDomain());
    EXPECT_TRUE(context->hasChanges());
    // Nor may a read-only manager change settings.
    manager->setString(QStringLiteral("x"), QStringLiteral("k"), QStringLiteral("c"));
    EXPECT_TRUE(manager->stringForKey(QStringLiteral("k"), QStringLiteral("c")).isNull());

    // The same pending insert is written once the stack is back at 0, which shows that the
    // refusals lost nothing.
    manager->setReadOnly(false);
    platform::Error saveError;
    EXPECT_TRUE(manager->save(&saveError));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT identifier FROM TNLocation")), QStringLiteral("L1"));
}

TEST_F(TrackNetworkModelManagerTest, saveAndRollbackWritesThenLeavesNothingToUndo)
{
    platform::Error error;
    // With nothing to write, save answers false and leaves the error unset, so false alone is no
    // sign of failure. In the same state saveAndRollback answers true.
    EXPECT_FALSE(manager->save(&error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(manager->saveAndRollback(&error));

    insert(QStringLiteral("TNLocation"), {{QStringLiteral("identifier"), QStringLiteral("L2")}});
    // Undo actions are registered when pending changes are processed, so this is forced here;
    // without it canUndo could still be false.
    context->processPendingChanges();
    EXPECT_TRUE(undoManager->canUndo());
    EXPECT_TRUE(manager->saveAndRollback(&error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(undoManager->canUndo());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT identifier FROM TNLocation")), QStringLiteral("L2"));
}

TEST_F(TrackNetworkModelManagerTest, objectsOfOtherContextsAreTranslated)
{
    EXPECT_TRUE(manager->localRegisteredObjectsForObjects({}).isEmpty());
    auto other = newContext();
    auto there = insert(QStringLiteral("TNLocation"), {{QStringLiteral("identifier"), QStringLiteral("L3")}}, other);
    // The save makes the object reachable from the manager's context, which then hands out its own
    // instance and not the foreign one.
    ASSERT_TRUE(other->save());
    auto here = manager->localRegisteredObjectForObject(there);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->managedObjectContext(), context.get());
    EXPECT_EQ(here->valueForKey(QStringLiteral("identifier")).toString(), QStringLiteral("L3"));
    // An object that already belongs to the manager's context comes back as the same instance.
    EXPECT_EQ(manager->localRegisteredObjectForObject(here), here);
}

TEST_F(TrackNetworkModelManagerTest, identifiersDecideLookupsEvenWhenHashesCollide)
{
    // The stored hash of "TNPath_A" forced to that of "TNPath_B": only the identifier tells them apart.
    insert(QStringLiteral("TNPath"), {{QStringLiteral("identifier"), QStringLiteral("TNPath_A")},
                                      {QStringLiteral("identifierHash"),
                                       qint64(HVAbstractManagedObject::identifierHashFromIdentifier(QStringLiteral("TNPath_B")))}});
    ASSERT_TRUE(context->save());
    // A search by hash alone would find TNPath_A here and wrongly answer true.
    EXPECT_FALSE(manager->hasObjectWithIdentifier(QStringLiteral("TNPath_B"), QStringLiteral("TNPath")));
    insert(QStringLiteral("TNPath"), {{QStringLiteral("identifier"), QStringLiteral("TNPath_C")},
                                      {QStringLiteral("identifierHash"),
                                       qint64(HVAbstractManagedObject::identifierHashFromIdentifier(QStringLiteral("TNPath_C")))}});
    EXPECT_TRUE(manager->hasObjectWithIdentifier(QStringLiteral("TNPath_C"), QStringLiteral("TNPath")));
    // Counts the saved TNPath_A and the unsaved TNPath_C, so the prefix search includes pending
    // inserts and is not misled by the forced hash of TNPath_A.
    EXPECT_EQ(manager->objectsWithIdentifierPrefix(QStringLiteral("TNPath_"), QStringLiteral("TNPath")).size(), 2);
    EXPECT_TRUE(manager->objectsWithIdentifierPrefix(QStringLiteral("TNRoute_"), QStringLiteral("TNPath")).isEmpty());
}

TEST_F(TrackNetworkModelManagerTest, aLookupDeletesDuplicatePathsButNeverSaves)
{
    auto other = newContext();
    // The twins are made and saved in another context, so the manager's context first meets them
    // when the identifier is looked up.
    insert(QStringLiteral("TNPath"), {{QStringLiteral("identifier"), QStringLiteral("TNPath_D")}}, other);
    insert(QStringLiteral("TNPath"), {{QStringLiteral("identifier"), QStringLiteral("TNPath_D")}}, other);
    insert(QStringLiteral("TNRoute"), {{QStringLiteral("identifier"), QStringLiteral("TNRoute_D")}}, other);
    insert(QStringLiteral("TNRoute"), {{QStringLiteral("identifier"), QStringLiteral("TNRoute_D")}}, other);
    ASSERT_TRUE(other->save());
    // Someone's unfinished edit in the manager's context.
    insert(QStringLiteral("TNLocation"), {{QStringLiteral("identifier"), QStringLiteral("draft")}});

    auto path = manager->objectWithIdentifier(QStringLiteral("TNPath_D"), QStringLiteral("TNPath"));
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->isDeleted());
    // One twin is marked deleted and the returned one is the survivor. The table still holds 2
    // rows, because the deletion waits until the caller saves.
    EXPECT_EQ(context->deletedObjects().size(), 1);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNLocation")), QStringLiteral("0")) << "the draft was saved";
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNAbstractPath WHERE identifier = 'TNPath_D'")), QStringLiteral("2"));

    // Routes are never thrown away as duplicates.
    EXPECT_TRUE(manager->objectWithIdentifier(QStringLiteral("TNRoute_D"), QStringLiteral("TNRoute")));
    EXPECT_EQ(context->deletedObjects().size(), 1);

    platform::Error error;
    // The explicit save carries out the pending deletion and takes the 2 rows down to 1. It writes
    // the draft as well, which is why a lookup must leave this step to its caller.
    ASSERT_TRUE(manager->save(&error));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNAbstractPath WHERE identifier = 'TNPath_D'")), QStringLiteral("1"));

    // Off the main thread nothing is deleted.
    const ManagedObjectList twins{insert(QStringLiteral("TNPath"), {{QStringLiteral("identifier"), QStringLiteral("T")}}),
                                  insert(QStringLiteral("TNPath"), {{QStringLiteral("identifier"), QStringLiteral("T")}})};
    ManagedObjectList answered;
    // Joining at once keeps the main thread away from the objects while the other thread has them.
    // The list must come back as it went in, with both twins.
    std::thread([&] { answered = manager->deleteModelItemsWithDuplicateIdentifiers(twins); }).join();
    EXPECT_EQ(answered, twins);
    EXPECT_FALSE(twins[1]->isDeleted());
}

TEST_F(TrackNetworkModelManagerTest, theSaveTokenIsTheMainThread)
{
    // Taking the token leaves it free, and it cannot be passed on. The calling thread decides the
    // answer: true here, false from the second thread.
    EXPECT_TRUE(manager->tryGetSaveToken());
    EXPECT_TRUE(manager->isFreeSaveToken());
    EXPECT_FALSE(manager->tryPassSaveTokenTo(QVariant(1)));
    bool elsewhere = true;
    std::thread([&] { elsewhere = manager->tryGetSaveToken(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(TrackNetworkModelManagerDefaultsTest, anOldAscentThresholdIsDroppedOnce)
{
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // User defaults are shared beyond this test, so both values are kept and put back at the end.
    // The checks between are EXPECT and not ASSERT, so a failing one does not skip the restoring.
    const QVariant version = defaults->objectForKey(TrackNetworkModelManager::DefaultsVersionKey);
    const QVariant threshold = defaults->objectForKey(TrackNetworkModelManager::AscentThresholdKey);

    defaults->removeObjectForKey(TrackNetworkModelManager::DefaultsVersionKey);
    defaults->setObject(30.0, TrackNetworkModelManager::AscentThresholdKey);
    // With no version recorded, the stored 30 counts as old: it is dropped, reading gives 12, and
    // version 1 is written.
    TrackNetworkModelManager::registerDefaults();
    EXPECT_DOUBLE_EQ(defaults->objectForKey(TrackNetworkModelManager::AscentThresholdKey).toDouble(), 12.0);
    EXPECT_EQ(defaults->objectForKey(TrackNetworkModelManager::DefaultsVersionKey).toULongLong(), 1u);

    // With version 1 in place, a 30 set now is a current choice, and registering again must leave
    // it alone.
    defaults->setObject(30.0, TrackNetworkModelManager::AscentThresholdKey);
    TrackNetworkModelManager::registerDefaults();
    EXPECT_DOUBLE_EQ(defaults->objectForKey(TrackNetworkModelManager::AscentThresholdKey).toDouble(), 30.0);

    defaults->setObject(version, TrackNetworkModelManager::DefaultsVersionKey);
    defaults->setObject(threshold, TrackNetworkModelManager::AscentThresholdKey);
}

// A manager on a queue of its own: its context is used only there, and its observers still hear
// it on the main queue.
TEST_F(TrackNetworkModelManagerTest, aManagerOnItsOwnQueueIsHeardOnTheMainQueue)
{
    auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("test.tracknetwork.roads"));
    auto roads = std::make_shared<TrackNetworkModelManager>(queue);
    EXPECT_EQ(roads->dispatchQueue(), queue);
    // Confinement leaves it to the code to keep the context in one place. Once the coordinator is
    // set, it is touched only in blocks on the queue.
    auto roadsContext = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::Confinement);
    roadsContext->setPersistentStoreCoordinator(coordinator);
    // Registered before any work is queued, so the first announcement cannot slip past.
    ChangeRecorder recorder(roads.get());
    std::atomic<int> blocksRun = 0;
    queue->asynchronouslyDispatchBlock([&] {
        roads->setManagedObjectContext(roadsContext);
        // Adds 1 on the manager's queue and 100 elsewhere, so the expected 1 checks both the place
        // and the number of runs: a second run would give 2, a wrong queue 100.
        roads->performOnProcessPendingChanges([&] { blocksRun += queue->isCurrentDispatchQueue() ? 1 : 100; });
        roadsContext->insertNewObjectForEntityForName(QStringLiteral("TNRoute"));
        roadsContext->processPendingChanges();
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return recorder.changes.size() == 1; }));
    EXPECT_TRUE(recorder.onMainThread);
    EXPECT_EQ(recorder.changes.first()->addedRoutes().size(), 1u);
    // Read without further waiting, so the block must have run by the time the main queue has
    // delivered the announcement.
    EXPECT_EQ(blocksRun.load(), 1) << "pending blocks run on the manager's queue";
    // Manager and context are let go on the queue that used them. Waiting for the block keeps the
    // locals it captures by reference alive until it is done.
    queue->synchronouslyDispatchBlock([&] {
        roads->dispose();
        roadsContext.reset();
    });
}

// The manager answers landmark look-ups from its own context, unsaved landmarks included.
TEST_F(TrackNetworkModelManagerTest, looksUpLandmarksInItsOwnContext)
{
    auto hut = insert(QStringLiteral("TNLandmark"), {{QStringLiteral("identifier"), QStringLiteral("L-hut")},
                                                     {QStringLiteral("title"), QStringLiteral("Hut")}});
    // A location with an identifier of its own must not pass for a landmark, neither in the lookup
    // by identifier nor in the full list.
    insert(QStringLiteral("TNLocation"), {{QStringLiteral("identifier"), QStringLiteral("P-crossing")}});
    EXPECT_EQ(manager->landmarkWithIdentifier(QStringLiteral("L-hut")), hut);
    EXPECT_EQ(manager->landmarkWithIdentifier(QStringLiteral("P-crossing")), nullptr);
    EXPECT_EQ(manager->allLandmarks(), ManagedObjectList{hut});
}

} // namespace TrackNetworkModelManagerTests
