/*
 * Lets a worker context and the main context share one coordinator and checks that what the worker
 * saves shows up in the main context without costing it its own unsaved change. The worker
 * changes, inserts and deletes on its queue and saves; an observer of that save hands the
 * notification over to the main context's queue, where it is merged. The test runs the main loop
 * until the effects show, and only identifiers pass from one context to the other.
 */
#include "StoreTestSupport.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "TestSupport.h"

using namespace platform;
using namespace storetest;

namespace {

class ContextMergeTest : public StoreTest
{
};

// A worker context on its own queue saves; the main context merges the saved changes.
TEST_F(ContextMergeTest, savesOfAWorkerContextAreMergedIntoTheMainContext)
{
    auto stack = openStack(path());
    ASSERT_TRUE(stack);
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    auto bob = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    auto cid = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Cid")}});
    ASSERT_TRUE(stack.context->save());
    // Reads the relationship while it is empty, so the merge has to renew a list already loaded
    // and not merely leave it to a first read.
    EXPECT_TRUE(ann->objectsForKey(QStringLiteral("cars")).isEmpty());
    cid->setValueForKey(99, QStringLiteral("age")); // an unsaved change of the main context

    auto worker = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    worker->setPersistentStoreCoordinator(stack.coordinator);
    // The weak pointer keeps the observer from holding the context alive. It is locked again
    // inside the block, since the context may go away between the posting and the merge.
    std::weak_ptr<ManagedObjectContext> main = stack.context;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString(ManagedObjectContextDidSaveNotification), worker.get(), [main](const Notification &note) {
            if (auto context = main.lock())
                context->performBlock([main, note] {
                    if (auto context = main.lock())
                        context->mergeChangesFromContextDidSaveNotification(note);
                });
        });
    QList<QVariantMap> changes;
    const auto changeToken = NotificationCenter::defaultCenter().addObserver(
        QString(ManagedObjectContextObjectsDidChangeNotification), stack.context.get(),
        [&](const Notification &note) { changes << note.userInfo; });

    const auto annID = ann->objectID();
    const auto bobID = bob->objectID();
    const auto cidID = cid->objectID();
    // These are written on the worker's thread and read on the main one.
    std::atomic<bool> saved{false};
    std::atomic<bool> done{false};
    std::atomic<bool> onWorkerThread{false};
    worker->performBlock([&] {
        onWorkerThread = !DispatchQueue::isMainThread();
        auto annThere = worker->existingObjectWithID(annID, nullptr);
        annThere->setValueForKey(QStringLiteral("Anna"), QStringLiteral("name"));
        auto car = worker->insertNewObjectForEntityForName(QStringLiteral("Car"));
        car->setValueForKey(QStringLiteral("W-1"), QStringLiteral("plate"));
        car->setValueForKey(toVariant(annThere), QStringLiteral("owner"));
        worker->deleteObject(worker->existingObjectWithID(bobID, nullptr));
        // The worker changes Cid's name while the main context holds an unsaved age, so the merge
        // has to combine the two: Cyd from the store, 99 from memory.
        worker->existingObjectWithID(cidID, nullptr)->setValueForKey(QStringLiteral("Cyd"), QStringLiteral("name"));
        saved = worker->save();
        done = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load(); }, 30000));
    EXPECT_TRUE(onWorkerThread);
    ASSERT_TRUE(saved);
    // The end of the save does not mean the merge has run, as that is queued separately. Bob
    // leaving the main context is the sign that it has.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return bob->managedObjectContext() == nullptr; }));

    EXPECT_EQ(ann->valueForKey(QStringLiteral("name")), QStringLiteral("Anna"));
    EXPECT_EQ(names(ann->objectsForKey(QStringLiteral("cars")), QStringLiteral("plate")), QStringList{"W-1"});
    EXPECT_EQ(cid->valueForKey(QStringLiteral("name")), QStringLiteral("Cyd"));
    EXPECT_EQ(cid->valueForKey(QStringLiteral("age")), QVariant(99)); // kept across the merge
    ASSERT_FALSE(changes.isEmpty());
    // The main context's own change of Cid may have been announced earlier, so the last
    // notification is the one looked at.
    const QVariantMap &merged = changes.last();
    EXPECT_TRUE(objectListFromVariant<ManagedObject>(merged.value(ContextKeys::Deleted)).contains(bob));
    EXPECT_TRUE(objectListFromVariant<ManagedObject>(merged.value(ContextKeys::Updated)).contains(ann));
    FetchRequest everyone(QStringLiteral("Person"));
    EXPECT_EQ(stack.context->countForFetchRequest(everyone), 2);
    ASSERT_TRUE(stack.context->save());

    NotificationCenter::defaultCenter().removeObserver(token);
    NotificationCenter::defaultCenter().removeObserver(changeToken);
    // A private-queue context may only be used on its own queue, so even the reset goes through
    // it, and the test waits for it.
    worker->performBlockAndWait([&] { worker->reset(); });
}

} // namespace
