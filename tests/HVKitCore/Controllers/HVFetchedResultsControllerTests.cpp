/*
 * Checks how the fetched-results controller turns changes in a managed object context into batched
 * deliveries of inserted, removed and updated objects. The fixture saves three tracks in a SQLite
 * store, and start() creates a controller whose block records each delivery as names. Tests change
 * objects, call processPendingChanges so that the context announces them, then run the main loop,
 * where deliveries arrive unless updateContentNow asks for one directly. Recorded deliveries add
 * up over a test, so waits and indexes count from its start.
 */
#include "HVFetchedResultsController.h"
#include "TestSupport.h"

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

using namespace platform;

namespace {

// For removed objects this runs after the deletion, so it relies on a deleted object still
// answering for its name when the delivery arrives.
QStringList names(const ManagedObjectList &objects)
{
    QStringList result;
    for (const auto &object : objects)
        result << object->valueForKey(QStringLiteral("name")).toString();
    return result;
}

// Holds names, not objects, so that later changes to an object cannot alter a delivery already
// recorded. Comparison includes the order within each list.
struct Delivery
{
    QStringList inserted;
    QStringList removed;
    QStringList updated;
    bool operator==(const Delivery &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so it has to
// stay in the same namespace as Delivery.
void PrintTo(const Delivery &d, std::ostream *out)
{
    *out << "inserted [" << d.inserted.join(',').toStdString() << "] removed [" << d.removed.join(',').toStdString()
         << "] updated [" << d.updated.join(',').toStdString() << "]";
}

// Tracks and notes in a SQLite store file of a fresh folder, with a main-queue context.
class HVFetchedResultsControllerTest : public testing::Test
{
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body, so tests may rely on the store
    // and the three tracks being there.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        auto model = std::make_shared<ManagedObjectModel>();
        auto &track = model->addEntity(QStringLiteral("Track"));
        track.addAttribute(QStringLiteral("name"), AttributeType::String);
        track.addAttribute(QStringLiteral("distance"), AttributeType::Double);
        // A sub-entity of Track, which gives it name and distance as well; insert() sets both on a
        // Loop.
        model->addEntity(QStringLiteral("Loop"), {}, QStringLiteral("Track"));
        auto &note = model->addEntity(QStringLiteral("Note"));
        note.addAttribute(QStringLiteral("name"), AttributeType::String);
        model->setVersionIdentifiers({QStringLiteral("1")});

        coordinator = PersistentStoreCoordinator::create(model);
        Error error;
        auto store = coordinator->addPersistentStoreWithType(
            PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(folder.filePath(QStringLiteral("Tracks.sqlite"))),
            {}, &error);
        ASSERT_TRUE(store) << error.description().toStdString();
        context = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);

        // Against the default predicate, distance > 10, the first two match with 20 and 30, and
        // "short" with 5 does not.
        first = insert(QStringLiteral("Track"), QStringLiteral("first"), 20);
        second = insert(QStringLiteral("Track"), QStringLiteral("second"), 30);
        shortTrack = insert(QStringLiteral("Track"), QStringLiteral("short"), 5);
        // Saving, announcing and a short run of the main loop get the set-up's own inserts out of
        // the way before a controller exists. Otherwise they could be taken for changes made by
        // the test.
        ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
        context->processPendingChanges();
        moraveltest::runMainLoopFor(10);
    }

    // The update block writes into this fixture, and deliveries is destroyed before controller,
    // being declared after it. Disposing here ends the reports while both still exist. The pointer
    // is null in a test that never calls start().
    void TearDown() override
    {
        if (controller)
            controller->dispose();
    }

    // Only inserts: the controller hears of it once the caller has the context process its pending
    // changes. Note has no distance attribute, so it is left unset there.
    ManagedObjectPtr insert(const QString &entity, const QString &name, double distance = 0)
    {
        auto object = context->insertNewObjectForEntityForName(entity);
        object->setValueForKey(name, QStringLiteral("name"));
        if (entity != QLatin1String("Note"))
            object->setValueForKey(distance, QStringLiteral("distance"));
        return object;
    }

    // Long tracks, in name order; deliveries are recorded.
    void start(PredicatePtr predicate = Predicate::withFormat(QStringLiteral("distance > 10")))
    {
        FetchRequest request(QStringLiteral("Track"));
        request.predicate = std::move(predicate);
        request.sortDescriptors = {SortDescriptor(QStringLiteral("name"))};
        controller = std::make_shared<HVFetchedResultsController>(request, context);
        controller->startObservingWithUpdateBlock(
            [this](const ManagedObjectList &inserted, const ManagedObjectList &removed, const ManagedObjectList &updated) {
                deliveries.push_back({names(inserted), names(removed), names(updated)});
            });
    }

    // Runs the main loop until a delivery arrives (or the generous time-out passes), then a
    // little longer so that a second, unexpected delivery would show.
    bool waitForDeliveries(size_t count)
    {
        // The count is the total since the start of the test, not the number of new ones. More
        // than that also passes, so tests that must rule out an extra delivery compare the size as
        // well.
        const bool arrived = moraveltest::runMainLoopUntil([&] { return deliveries.size() >= count; }, 10000);
        moraveltest::runMainLoopFor(50);
        return arrived;
    }

    // Declared first and therefore destroyed last, after the context and coordinator that use the
    // store file inside it.
    QTemporaryDir folder;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    ManagedObjectContextPtr context;
    ManagedObjectPtr first;
    ManagedObjectPtr second;
    ManagedObjectPtr shortTrack;
    std::shared_ptr<HVFetchedResultsController> controller;
    std::vector<Delivery> deliveries;
};

TEST_F(HVFetchedResultsControllerTest, ReportsInsertsUpdatesAndDeletesInOneBatch)
{
    start();
    EXPECT_TRUE(controller->needsUpdateContent());
    ASSERT_TRUE(waitForDeliveries(1));
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0], (Delivery{{"first", "second"}, {}, {}})) << "the first delivery reports the fetched objects";

    // Three changes, announced in two notifications before the main queue turns.
    insert(QStringLiteral("Track"), QStringLiteral("third"), 40);
    // Goes from 20 to 25 and so still matches, which is why it is reported as an update.
    first->setValueForKey(25.0, QStringLiteral("distance"));
    context->processPendingChanges();
    context->deleteObject(second);
    context->processPendingChanges();
    ASSERT_TRUE(waitForDeliveries(2));
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1], (Delivery{{"third"}, {"second"}, {"first"}}));
    // The new object takes its place in name order, and the deleted "second" is gone from the
    // current objects too.
    EXPECT_EQ(names(controller->currentObjects()), (QStringList{"first", "third"}));

    // The same after a save: the stored state agrees.
    Error error;
    ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(deliveries.size(), 2u) << "a save announces no new change";
}

TEST_F(HVFetchedResultsControllerTest, IrrelevantAndCancellingChangesDeliverNothing)
{
    start();
    ASSERT_TRUE(waitForDeliveries(1));

    // Each of the three fails for a different reason: another entity, a distance of 3 that is not
    // above 10, and a sub-entity, which is left out although its 50 would match. None may even
    // schedule a delivery.
    insert(QStringLiteral("Note"), QStringLiteral("note"));
    insert(QStringLiteral("Track"), QStringLiteral("too short"), 3);
    insert(QStringLiteral("Loop"), QStringLiteral("loop"), 50); // a sub-entity
    context->processPendingChanges();
    EXPECT_FALSE(controller->needsUpdateContent());

    // Inserted and deleted again before the delivery: not reported.
    auto passing = insert(QStringLiteral("Track"), QStringLiteral("passing"), 50);
    context->processPendingChanges();
    EXPECT_TRUE(controller->needsUpdateContent());
    // The delete does not withdraw the delivery already scheduled by the insert. It still runs and
    // resets needsUpdateContent, but the update block is not called as the two changes cancel out.
    context->deleteObject(passing);
    context->processPendingChanges();
    // The pending delivery runs and finds nothing to report.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !controller->needsUpdateContent(); }, 10000));
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(HVFetchedResultsControllerTest, MembershipChangesOnlyThroughInsertsAndDeletes)
{
    start();
    ASSERT_TRUE(waitForDeliveries(1));

    // Updated and inserted in one batch: reported as inserted only.
    auto fresh = insert(QStringLiteral("Track"), QStringLiteral("fresh"), 15);
    context->processPendingChanges();
    fresh->setValueForKey(16.0, QStringLiteral("distance"));
    // No longer matching: stays in the result and is not reported as updated.
    first->setValueForKey(1.0, QStringLiteral("distance"));
    context->processPendingChanges();
    ASSERT_TRUE(waitForDeliveries(2));
    // Two updates are missing on purpose: the one to "fresh" is absorbed by its insert, and
    // "first", now at 1, no longer matches.
    EXPECT_EQ(deliveries[1], (Delivery{{"fresh"}, {}, {}}));
    EXPECT_TRUE(controller->currentObjects().contains(first));

    // Deleting it still removes it.
    context->deleteObject(first);
    context->processPendingChanges();
    ASSERT_TRUE(waitForDeliveries(3));
    EXPECT_EQ(deliveries[2], (Delivery{{}, {"first"}, {}}));
}

TEST_F(HVFetchedResultsControllerTest, TasksRunAfterTheNextDelivery)
{
    start();
    QStringList order;
    controller->performAfterDidUpdate([&] { order << QStringLiteral("task 1"); });
    controller->performAfterDidUpdate([&] { order << QStringLiteral("task 2"); });
    // Delivers before returning, first fetch included, then leaves nothing pending. Both tasks
    // have run by then, in the order they were added.
    controller->updateContentNow();
    EXPECT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(order, (QStringList{"task 1", "task 2"}));
    EXPECT_FALSE(controller->needsUpdateContent());
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(deliveries.size(), 1u) << "the cancelled timer delivers nothing";

    // Queued while nothing is pending: waits for the next delivery, even one with nothing to report.
    controller->performAfterDidUpdate([&] { order << QStringLiteral("task 3"); });
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(order.size(), 2);
    // Asks for a delivery although nothing changed. The block stays silent, so the number of
    // deliveries remains 1, but task 3 runs all the same.
    controller->setNeedsUpdateContent();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return order.size() == 3; }, 10000));
    EXPECT_EQ(deliveries.size(), 1u);

    controller->performAfterDidUpdate([&] { order << QStringLiteral("dropped"); });
    // Removes the waiting task, so the delivery forced on the next line finds none to run.
    controller->invalidateTasksAfterDidUpdate();
    controller->updateContentNow();
    EXPECT_EQ(order.size(), 3);
}

TEST_F(HVFetchedResultsControllerTest, StartingAgainReportsTheDifferenceFromTheLastDelivery)
{
    start();
    ASSERT_TRUE(waitForDeliveries(1));

    // Starts matching through an update: reported as updated, but it does not join the result.
    shortTrack->setValueForKey(50.0, QStringLiteral("distance"));
    context->processPendingChanges();
    ASSERT_TRUE(waitForDeliveries(2));
    EXPECT_EQ(deliveries[1], (Delivery{{}, {}, {"short"}}));
    EXPECT_FALSE(controller->currentObjects().contains(shortTrack));

    // A new fetch finds it; the next delivery reports it as inserted only.
    shortTrack->setValueForKey(60.0, QStringLiteral("distance"));
    context->processPendingChanges();
    // Starts again with the block given earlier and fetches anew. The last known result was first
    // and second, so "short" counts as inserted, and its pending update to 60 is not reported
    // besides. The fetch sees the changed distance although it was never saved.
    controller->startObserving();
    ASSERT_TRUE(waitForDeliveries(3));
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[2], (Delivery{{"short"}, {}, {}}));
    EXPECT_EQ(names(controller->currentObjects()), (QStringList{"first", "second", "short"}));
}

TEST_F(HVFetchedResultsControllerTest, NothingHappensAfterDispose)
{
    start();
    bool taskRan = false;
    // Disposal comes before even the first delivery, so the fetched objects, the waiting task and
    // the later insert must all go unreported.
    controller->performAfterDidUpdate([&] { taskRan = true; });
    ASSERT_TRUE(controller->needsUpdateContent());
    controller->dispose();
    insert(QStringLiteral("Track"), QStringLiteral("late"), 99);
    context->processPendingChanges();
    moraveltest::runMainLoopFor(100);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_FALSE(taskRan);
    EXPECT_TRUE(controller->currentObjects().isEmpty());
}

TEST_F(HVFetchedResultsControllerTest, MissingPartsAreReported)
{
    testing::internal::CaptureStderr();
    auto broken = std::make_shared<HVFetchedResultsController>(std::nullopt, nullptr);
    broken->startObserving();
    // A request without an entity: no object can be relevant to it, hence the empty answer for a
    // track that exists.
    FetchRequest noEntity;
    auto unnamed = std::make_shared<HVFetchedResultsController>(noEntity, context);
    EXPECT_TRUE(unnamed->filteredRelevantObjects({first}).isEmpty());
    unnamed->startObservingWithUpdateBlock([](const ManagedObjectList &, const ManagedObjectList &, const ManagedObjectList &) {});
    // The second call is deliberate: setting an update block when there already is one must be
    // reported.
    unnamed->startObservingWithUpdateBlock([](const ManagedObjectList &, const ManagedObjectList &, const ManagedObjectList &) {});
    const QString output = QString::fromStdString(testing::internal::GetCapturedStderr());
    // Each text only has to appear somewhere in the output, so neither the order of the messages
    // nor additional ones matter.
    for (const char *text : {"#ensure failed for fetchRequest != nil", "#ensure failed for context != nil",
                             "#ensure failed for _managedObjectContext", "#ensure failed for _fetchRequest",
                             "#ensure failed for _updateBlock != ((void *)0)", "#ensure failed for _fetchRequest.entity",
                             "#ensure failed for _updateBlock == ((void *)0)"})
        EXPECT_TRUE(output.contains(QLatin1String(text))) << text << "\n" << output.toStdString();
    EXPECT_FALSE(unnamed->error().isNull()) << "a fetch without entity fails and keeps its error";
    // Lets anything the failed starts may have queued run while both controllers still exist.
    moraveltest::runMainLoopFor(20);
    broken->dispose();
    unnamed->dispose();
}

} // namespace
