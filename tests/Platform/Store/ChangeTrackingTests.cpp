/*
 * Checks what a managed object context records about changes to its objects: undo and redo, the
 * notifications it posts, changed against committed values, rollback, refresh, validation and
 * loading on first access. The fixture opens one stack on the test's store and gives its context
 * an undo manager, so edits made through the context can be undone from the test. Most tests save
 * first to set a committed state, clear the undo actions of the setup where these would get in the
 * way, and then make the edit they are about. Where the stored result matters, they reset the
 * context and read again, so that the answer comes from the store and not from objects still in
 * memory.
 */
#include "StoreTestSupport.h"

#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/UndoManager.h"
#include "TestSupport.h"

using namespace platform;
using namespace storetest;

namespace {

class ChangeTrackingTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        stack = openStack(path());
        ASSERT_TRUE(stack);
        stack.context->setUndoManager(&undo);
    }

    // Members are destroyed in reverse order, so undo goes before stack. Detaching it here keeps
    // the context from holding the address of a destroyed undo manager while the stack is torn
    // down.
    void TearDown() override { stack.context->setUndoManager(nullptr); }

    // One undo step around the block, after the event that made earlier changes has ended.
    template<typename Block>
    void step(Block &&block)
    {
        // Without this turn of the main loop, changes made just before the step could still be
        // pending and end up in the group opened next, and one undo() would then take them back
        // too.
        moraveltest::runMainLoopFor(5);
        undo.beginUndoGrouping();
        block();
        // Closing the group makes whatever the block did a single unit: one undo() reverses all of
        // it, however many changes the block made.
        undo.endUndoGrouping();
    }

    // Counts through the context, so unsaved inserts and deletes are included: an unsaved Ann
    // already gives 1, and an unsaved deletion of the only car gives 0.
    qint64 count(const QString &entity) { return stack.context->countForFetchRequest(FetchRequest(entity)); }

    Stack stack;
    UndoManager undo;
};

TEST_F(ChangeTrackingTest, undoAndRedoOfInsertDeleteAndChange)
{
    ManagedObjectPtr ann;
    step([&] { ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}}); });
    EXPECT_EQ(count(QStringLiteral("Person")), 1);
    undo.undo();
    EXPECT_EQ(count(QStringLiteral("Person")), 0);
    // The pointer stays usable after the insert is undone; the object merely stops being inserted.
    // Redo brings back this same object and not a new one, which is why the later checks can go on
    // using it.
    EXPECT_FALSE(ann->isInserted());
    undo.redo();
    EXPECT_EQ(count(QStringLiteral("Person")), 1);
    EXPECT_TRUE(ann->isInserted());
    // Once Ann is saved, the next change makes her updated; on an object still unsaved it would be
    // part of the insert.
    ASSERT_TRUE(stack.context->save());

    step([&] { ann->setValueForKey(QStringLiteral("Anna"), QStringLiteral("name")); });
    EXPECT_TRUE(ann->isUpdated());
    undo.undo();
    EXPECT_EQ(ann->valueForKey(QStringLiteral("name")), QStringLiteral("Ann"));
    undo.redo();
    EXPECT_EQ(ann->valueForKey(QStringLiteral("name")), QStringLiteral("Anna"));

    auto car = insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X")}});
    ann->addObject(car, QStringLiteral("cars"));
    // The car and its link were made outside step(). Clearing their actions keeps the undo below
    // about the deletion.
    undo.removeAllActions();
    ASSERT_TRUE(stack.context->save());

    // Deleting Ann cascades to her car and saves; undo brings both back with their link.
    step([&] { stack.context->deleteObject(ann); });
    ASSERT_TRUE(stack.context->save());
    // Only Ann was deleted by the test, so a count of 0 shows that the cascade took the car.
    EXPECT_EQ(count(QStringLiteral("Car")), 0);
    // The deletion is already saved, so this undo cannot just drop a pending change: both objects
    // have to come back as something the next save writes again. The link is checked from both
    // sides, Ann's cars and the car's owner.
    undo.undo();
    EXPECT_FALSE(ann->isDeleted());
    EXPECT_EQ(ann->objectsForKey(QStringLiteral("cars")), ManagedObjectList{car});
    EXPECT_EQ(objectFromVariant<ManagedObject>(car->valueForKey(QStringLiteral("owner"))), ann);
    ASSERT_TRUE(stack.context->save());
    // Drops the objects in memory, so the two counts below show that the save after the undo
    // really put the rows back.
    stack.context->reset();
    EXPECT_EQ(count(QStringLiteral("Person")), 1);
    EXPECT_EQ(count(QStringLiteral("Car")), 1);
}

TEST_F(ChangeTrackingTest, undoOfAnUnsavedDeleteAndOfAnInverseChange)
{
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    auto bob = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    auto car = insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X")}});
    car->setValueForKey(toVariant(ann), QStringLiteral("owner"));
    ASSERT_TRUE(stack.context->save());
    undo.removeAllActions();

    // Setting the to-one side also moves the car between the two inverse lists, from Ann's to
    // Bob's. The undo has to put back both lists although only the owner was set.
    step([&] { car->setValueForKey(toVariant(bob), QStringLiteral("owner")); });
    undo.undo();
    EXPECT_EQ(ann->objectsForKey(QStringLiteral("cars")), ManagedObjectList{car});
    EXPECT_TRUE(bob->objectsForKey(QStringLiteral("cars")).isEmpty());

    step([&] { stack.context->deleteObject(car); });
    EXPECT_EQ(count(QStringLiteral("Car")), 0);
    undo.undo();
    EXPECT_EQ(count(QStringLiteral("Car")), 1);
    // Both undone steps lead back to the saved state, so the context must not count the car as
    // changed or deleted any more.
    EXPECT_FALSE(stack.context->hasChanges());
}

// Adding members appends to the owner's list where it is (a recording adds one at a time to
// thousands): whoever holds the list from before keeps it unchanged, undo and the other side
// still follow, and an announcement around the addition (as entity classes make) undoes too.
TEST_F(ChangeTrackingTest, addedMembersLeaveEarlierListsAloneAndUndo)
{
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    auto bob = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    auto first = insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("A")}});
    auto second = insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("B")}});
    ann->addObject(first, QStringLiteral("cars"));
    bob->addObject(second, QStringLiteral("cars"));
    // The saved starting point is one car each: Ann has A and Bob has B.
    ASSERT_TRUE(stack.context->save());
    undo.removeAllActions();

    const ManagedObjectList before = ann->objectsForKey(QStringLiteral("cars"));
    // Only a rise of this count is tested, not by how much, since the announcement around the
    // addition may add to it.
    const quint64 changes = ann->changeCountForToManyKey(QStringLiteral("cars"));
    step([&] {
        // The pair encloses addObject(), which changes the same key. One undo must still lead from
        // {first, second} to {first}, with no member lost or left over from the nesting.
        ann->willChangeValueForKey(QStringLiteral("cars"));
        ann->addObject(second, QStringLiteral("cars"));
        ann->didChangeValueForKey(QStringLiteral("cars"));
    });
    EXPECT_EQ(before, ManagedObjectList{first}) << "a list taken before the addition does not change";
    // The order matters here: the added car comes after the one already there.
    EXPECT_EQ(ann->objectsForKey(QStringLiteral("cars")), (ManagedObjectList{first, second}));
    EXPECT_GT(ann->changeCountForToManyKey(QStringLiteral("cars")), changes);
    EXPECT_TRUE(bob->objectsForKey(QStringLiteral("cars")).isEmpty()) << "the car left its previous owner";
    EXPECT_EQ(objectFromVariant<ManagedObject>(second->valueForKey(QStringLiteral("owner"))), ann);
    EXPECT_TRUE(ann->isUpdated());

    // One undo has to restore three places: Ann's list loses B, Bob's list gets it back, and the
    // car's owner is Bob again.
    undo.undo();
    EXPECT_EQ(ann->objectsForKey(QStringLiteral("cars")), ManagedObjectList{first});
    EXPECT_EQ(bob->objectsForKey(QStringLiteral("cars")), ManagedObjectList{second});
    EXPECT_EQ(objectFromVariant<ManagedObject>(second->valueForKey(QStringLiteral("owner"))), bob);

    // Without undo the same addition is saved and read back.
    stack.context->setUndoManager(nullptr);
    // Repeats the move from Bob to Ann with no undo manager attached, so the addition has to work
    // without anything recording it. After the reset Ann must have 2 cars and Bob 0.
    ann->addObject(second, QStringLiteral("cars"));
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();
    const auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    for (const auto &person : people)
        EXPECT_EQ(person->objectsForKey(QStringLiteral("cars")).size(),
                  person->valueForKey(QStringLiteral("name")) == QStringLiteral("Ann") ? 2 : 0);
}

TEST_F(ChangeTrackingTest, objectsDidChangeIsPostedOncePerEvent)
{
    QList<QVariantMap> notes;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString(ManagedObjectContextObjectsDidChangeNotification), stack.context.get(),
        [&](const Notification &note) { notes << note.userInfo; });
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ann->setValueForKey(40, QStringLiteral("age"));
    insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    // Nothing is posted while the changes are being made; they are gathered until the event ends.
    EXPECT_TRUE(notes.isEmpty());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !notes.isEmpty(); }));
    // The wait above ends at the first notification. Running on gives a second one for the same
    // event time to arrive, so that the size check can catch it.
    moraveltest::runMainLoopFor(20);
    ASSERT_EQ(notes.size(), 1);
    // Three changes were made, but Ann's age belongs to her insert, so the two entries are Ann and
    // Bob.
    EXPECT_EQ(listElements(notes[0].value(ContextKeys::Inserted)).size(), 2);
    EXPECT_FALSE(notes[0].contains(ContextKeys::Updated)); // changes of new objects are part of the insert
    ASSERT_TRUE(stack.context->save());

    // Ann is saved by now, so the change below is one of an existing object. Clearing the list
    // leaves out whatever was posted up to here.
    notes.clear();
    ann->setValueForKey(41, QStringLiteral("age"));
    stack.context->deleteObject(ann);
    // Posts the gathered changes at once instead of at the end of the event, so the notification
    // can be checked without running the main loop.
    stack.context->processPendingChanges();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(objectListFromVariant<ManagedObject>(notes[0].value(ContextKeys::Deleted)), ManagedObjectList{ann});
    // The observer's block writes to a local list by reference, so it has to be removed before the
    // test returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ChangeTrackingTest, didSaveCarriesObjectsAndIdentifiers)
{
    QList<QVariantMap> saves;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString(ManagedObjectContextDidSaveNotification), stack.context.get(),
        [&](const Notification &note) { saves << note.userInfo; });
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ASSERT_TRUE(stack.context->save());
    ann->setValueForKey(QStringLiteral("Anna"), QStringLiteral("name"));
    ASSERT_TRUE(stack.context->save());
    stack.context->deleteObject(ann);
    ASSERT_TRUE(stack.context->save());
    EXPECT_TRUE(stack.context->save()); // nothing to save: no notification
    ASSERT_EQ(saves.size(), 3);
    // The order follows the three saves above: saves[0] is the insert, saves[1] the change,
    // saves[2] the deletion. Each carries the objects under the key itself and their identifiers
    // under the key with a suffix, such as "inserted" and "insertedObjectIDs".
    const char *keys[] = {"inserted", "updated", "deleted"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(objectListFromVariant<ManagedObject>(saves[i].value(QString::fromLatin1(keys[i]))), ManagedObjectList{ann});
        const auto ids = objectListFromVariant<ManagedObjectID>(saves[i].value(QString::fromLatin1(keys[i]) + QStringLiteral("ObjectIDs")));
        ASSERT_EQ(ids.size(), 1);
        // This holds for the insert too: by the time the notification is posted, the new object
        // has its permanent identifier.
        EXPECT_FALSE(ids.first()->isTemporaryID());
    }
    // A saved deletion takes the object out of its context, while the test's pointer keeps the
    // object itself alive.
    EXPECT_EQ(ann->managedObjectContext(), nullptr);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ChangeTrackingTest, changedAndCommittedValues)
{
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    // For an object never saved, the values set on it count as changed, and there is no committed
    // value to report.
    EXPECT_EQ(ann->changedValues().value(QStringLiteral("name")), QStringLiteral("Ann"));
    EXPECT_TRUE(ann->committedValuesForKeys({QStringLiteral("name")}).isEmpty());
    ASSERT_TRUE(stack.context->save());
    EXPECT_TRUE(ann->changedValues().isEmpty());
    EXPECT_FALSE(stack.context->hasChanges());
    ann->setValueForKey(QStringLiteral("Anna"), QStringLiteral("name"));
    // The birth was never set, so setting it to null changes nothing and it stays out of
    // changedValues(). Asked for by name, its committed value is still reported, as null.
    ann->setValueForKey(QVariant(), QStringLiteral("birth"));
    EXPECT_EQ(ann->changedValues(), (QVariantMap{{QStringLiteral("name"), QStringLiteral("Anna")}}));
    EXPECT_EQ(ann->committedValuesForKeys({QStringLiteral("name"), QStringLiteral("birth")}),
              (QVariantMap{{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("birth"), null()}}));
    // Changes are judged against the committed value, not by whether a setter ran: going from
    // "Ann" to "Anna" and back to "Ann" leaves nothing to save.
    ann->setValueForKey(QStringLiteral("Ann"), QStringLiteral("name"));
    EXPECT_TRUE(ann->changedValues().isEmpty());
    EXPECT_FALSE(stack.context->hasChanges());
}

TEST_F(ChangeTrackingTest, primitiveAccessorsNeitherNotifyNorRegisterUndo)
{
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ASSERT_TRUE(stack.context->save());
    undo.removeAllActions();
    int heard = 0;
    auto token = ann->observe(QStringLiteral("name"), 0, [&](Object *, const KeyValueChange &) { ++heard; });
    // The primitive setter passes by observers and undo, but the object still counts as updated,
    // so the value is not lost to the next save.
    ann->setPrimitiveValueForKey(QStringLiteral("Bee"), QStringLiteral("name"));
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(ann->primitiveValueForKey(QStringLiteral("name")), QStringLiteral("Bee"));
    EXPECT_TRUE(ann->isUpdated());
    // The ordinary setter is heard, which proves that the observation was working and that the 0
    // above means something.
    ann->setValueForKey(QStringLiteral("Cy"), QStringLiteral("name"));
    EXPECT_EQ(heard, 1);
}

TEST_F(ChangeTrackingTest, rollbackAndRefresh)
{
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ASSERT_TRUE(stack.context->save());
    ann->setValueForKey(QStringLiteral("Anna"), QStringLiteral("name"));
    auto bob = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    // Rollback treats the two objects differently: Ann returns to her saved values, while Bob, who
    // was never saved, leaves the context. The undo actions go as well, since the changes they
    // would reverse no longer exist.
    stack.context->rollback();
    EXPECT_EQ(ann->valueForKey(QStringLiteral("name")), QStringLiteral("Ann"));
    EXPECT_EQ(bob->managedObjectContext(), nullptr);
    EXPECT_FALSE(stack.context->hasChanges());
    EXPECT_FALSE(undo.canUndo());

    ann->setValueForKey(QStringLiteral("Anna"), QStringLiteral("name"));
    ann->setValueForKey(50, QStringLiteral("age"));
    // Without merging, the unsaved name and age are thrown away and Ann becomes a fault. That has
    // to be checked before any value is read, because reading fills the fault from the row.
    stack.context->refreshObject(ann, false);
    EXPECT_TRUE(ann->isFault());
    EXPECT_EQ(ann->valueForKey(QStringLiteral("name")), QStringLiteral("Ann"));
    EXPECT_FALSE(ann->isUpdated());

    // Another coordinator changes the row; a merging refresh keeps this context's own change.
    {
        // A stack of its own has its own coordinator, so this save reaches the store without the
        // first context hearing of it.
        auto other = openStack(path());
        ASSERT_TRUE(other);
        auto copy = other.context->fetchObjects(FetchRequest(QStringLiteral("Person"))).value(0);
        ASSERT_TRUE(copy);
        copy->setValueForKey(QStringLiteral("Annie"), QStringLiteral("name"));
        copy->setValueForKey(60, QStringLiteral("age"));
        ASSERT_TRUE(other.context->save());
    }
    ann->setValueForKey(70, QStringLiteral("age"));
    // The row now says Annie and 60, while this context has an unsaved age of 70. Merging takes
    // the name from the row and keeps 70 over 60, so Ann remains updated.
    stack.context->refreshObject(ann, true);
    EXPECT_EQ(ann->valueForKey(QStringLiteral("name")), QStringLiteral("Annie"));
    EXPECT_EQ(ann->valueForKey(QStringLiteral("age")), QVariant(70));
    EXPECT_TRUE(ann->isUpdated());
}

TEST_F(ChangeTrackingTest, validationNamesTheObjectAndKeepsTheChanges)
{
    auto nameless = insert(stack.context, QStringLiteral("Person"));
    Error error;
    // A single failure is reported as the error itself, with the object and the key in its user
    // info, and not wrapped in a list.
    EXPECT_FALSE(stack.context->save(&error));
    EXPECT_EQ(error.domain(), Error::CocoaDomain);
    EXPECT_EQ(error.code(), ValidationError::ValidationMissingMandatoryPropertyError);
    EXPECT_EQ(objectFromVariant<ManagedObject>(error.userInfo().value(ValidationError::ObjectKey)), nameless);
    EXPECT_EQ(error.userInfo().value(ValidationError::KeyKey), QStringLiteral("name"));
    EXPECT_TRUE(nameless->isInserted());

    // Ann has a name, but her age is text. The nameless person is still waiting to be saved, so
    // this save meets two failures and reports them as the details of one error.
    insert(stack.context, QStringLiteral("Person"),
           {{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("age"), QStringLiteral("wrong")}});
    EXPECT_FALSE(stack.context->save(&error));
    EXPECT_EQ(error.code(), ValidationError::ValidationMultipleErrorsError);
    QList<qint64> codes;
    for (const QVariant &detail : error.userInfo().value(ValidationError::DetailedErrorsKey).toList())
        codes << detail.value<Error>().code();
    // The test does not rely on the order of the details; sorting makes the comparison with the
    // expected list independent of it.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (QList<qint64>{ValidationError::ManagedObjectValidationError,
                                    ValidationError::ValidationMissingMandatoryPropertyError}));
    // Failed saves drop nothing: both invalid objects are still in the context.
    EXPECT_EQ(stack.context->countForFetchRequest(FetchRequest(QStringLiteral("Person"))), 2);
}

TEST_F(ChangeTrackingTest, binaryAttributesAndRelationshipsLoadOnFirstAccess)
{
    const QByteArray photo(100000, 'p');
    auto ann = insert(stack.context, QStringLiteral("Person"),
                      {{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("photo"), photo}});
    ann->addObject(insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X")}}),
                   QStringLiteral("cars"));
    ASSERT_TRUE(stack.context->save());
    // Forgets the objects just made, so the fetch below has to start from faults.
    stack.context->reset();
    auto fetched = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person"))).value(0);
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(fetched->isFault());
    EXPECT_EQ(fetched->valueForKey(QStringLiteral("name")), QStringLiteral("Ann"));
    // Reading the name has read the row, but not the relationship, which loads on its own when it
    // is first asked for.
    EXPECT_TRUE(fetched->hasFaultForRelationshipNamed(QStringLiteral("cars")));
    EXPECT_EQ(fetched->objectsForKey(QStringLiteral("cars")).size(), 1);
    EXPECT_FALSE(fetched->hasFaultForRelationshipNamed(QStringLiteral("cars")));
    // Saving a change of another key leaves the never-read photo as it is.
    fetched->setValueForKey(33, QStringLiteral("age"));
    ASSERT_TRUE(stack.context->save());
    // Another reset makes the photo come from the store. Had the save above written the unread
    // photo as empty, the comparison below would fail.
    stack.context->reset();
    fetched = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person"))).value(0);
    EXPECT_EQ(fetched->valueForKey(QStringLiteral("photo")).toByteArray(), photo);
}

} // namespace
