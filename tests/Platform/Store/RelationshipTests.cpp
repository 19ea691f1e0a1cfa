/*
 * Checks that both sides of a relationship stay in step in a managed object context and in the
 * store behind it. Each test opens a stack in the fixture, links objects through one side and
 * reads the other side. Several then save, reset the context and fetch again, so that the links
 * are rebuilt from what was stored instead of being read from the objects in hand. The last two
 * tests cover what deletion does to related objects and which changes observers are told of.
 */
#include "StoreTestSupport.h"

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/ObservationToken.h"

using namespace platform;
using namespace storetest;

namespace {

// Gives each test a freshly opened stack and short ways to insert an object and to follow a to-one
// key.
class RelationshipTest : public StoreTest
{
protected:
    // The base class is set up first, before path() is used. A fatal failure in SetUp keeps
    // googletest from running the test body, so the bodies can use the stack unchecked.
    void SetUp() override
    {
        StoreTest::SetUp();
        stack = openStack(path());
        ASSERT_TRUE(stack);
    }

    // Inserts an object with just its label set. The key for it depends on the entity: title for a
    // Song, plate for a Car and name for the others, so an entity with none of these has to go
    // through insert() directly.
    ManagedObjectPtr make(const QString &entity, const QString &name)
    {
        const QString key = entity == QLatin1String("Song") ? QStringLiteral("title")
                            : entity == QLatin1String("Car") ? QStringLiteral("plate")
                                                             : QStringLiteral("name");
        return insert(stack.context, entity, {{key, name}});
    }

    // Reads a to-one key as an object; the tests take a null result to mean that nothing is
    // linked.
    static ManagedObjectPtr one(const ManagedObjectPtr &object, const QString &key)
    {
        return objectFromVariant<ManagedObject>(object->valueForKey(key));
    }

    Stack stack;
};

// Changes the same link in turn from the car's owner and from a person's cars, and checks the
// opposite side after each step. A car has one owner at most, so giving it to someone takes it
// from the previous one.
TEST_F(RelationshipTest, toOneWithToManyInverseStaysInStep)
{
    auto ann = make(QStringLiteral("Person"), QStringLiteral("Ann"));
    auto bob = make(QStringLiteral("Person"), QStringLiteral("Bob"));
    auto car = make(QStringLiteral("Car"), QStringLiteral("X-1"));

    car->setValueForKey(toVariant(ann), QStringLiteral("owner"));
    EXPECT_EQ(ann->objectsForKey(QStringLiteral("cars")), ManagedObjectList{car});
    car->setValueForKey(toVariant(bob), QStringLiteral("owner"));
    EXPECT_TRUE(ann->objectsForKey(QStringLiteral("cars")).isEmpty());
    EXPECT_EQ(bob->objectsForKey(QStringLiteral("cars")), ManagedObjectList{car});
    // Removing from the to-many side must clear the to-one side, leaving the car without an owner.
    bob->removeObject(car, QStringLiteral("cars"));
    EXPECT_EQ(one(car, QStringLiteral("owner")), nullptr);
    ann->addObject(car, QStringLiteral("cars"));
    EXPECT_EQ(one(car, QStringLiteral("owner")), ann);
    // Taking the car into another owner's set moves it there.
    bob->setValueForKey(toVariant(ManagedObjectList{car}), QStringLiteral("cars"));
    EXPECT_EQ(one(car, QStringLiteral("owner")), bob);
    EXPECT_TRUE(ann->objectsForKey(QStringLiteral("cars")).isEmpty());

    ASSERT_TRUE(stack.context->save());
    // Without the reset the fetch could answer with the objects already in memory, and the check
    // would say nothing about what was saved.
    stack.context->reset();
    const auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    // Bob was the last to take the car, so he has one and Ann none; the fetch order does not
    // matter.
    for (const auto &person : people)
        EXPECT_EQ(person->objectsForKey(QStringLiteral("cars")).size(),
                  person->valueForKey(QStringLiteral("name")) == QStringLiteral("Bob") ? 1 : 0);
}

// Positions are part of the data here: they must survive edits from either side, a save, and a
// further edit after that save.
TEST_F(RelationshipTest, orderedToManyKeepsItsOrderAndItsInverse)
{
    auto list = make(QStringLiteral("Playlist"), QStringLiteral("Mix"));
    auto other = make(QStringLiteral("Playlist"), QStringLiteral("Other"));
    ManagedObjectList songs;
    for (const char *title : {"a", "b", "c", "d"})
        songs << make(QStringLiteral("Song"), QString::fromLatin1(title));
    // Starts as c, a, d, deliberately not the order of creation, so that a list sorted by
    // insertion would be noticed. Putting b at index 1 then gives c, b, a, d.
    list->setValueForKey(toVariant(ManagedObjectList{songs[2], songs[0], songs[3]}), QStringLiteral("songs"));
    list->insertObject(songs[1], 1, QStringLiteral("songs"));
    EXPECT_EQ(names(list->objectsForKey(QStringLiteral("songs")), QStringLiteral("title")), (QStringList{"c", "b", "a", "d"}));
    for (const auto &song : songs)
        EXPECT_EQ(one(song, QStringLiteral("playlist")), list);
    // Moving d from the song's side must take it out of this list without disturbing the others.
    songs[3]->setValueForKey(toVariant(other), QStringLiteral("playlist"));
    EXPECT_EQ(names(list->objectsForKey(QStringLiteral("songs")), QStringLiteral("title")), (QStringList{"c", "b", "a"}));
    // Index 0 is c, so b, a remain and c has no playlist until it is inserted again below.
    list->removeObjectAtIndex(0, QStringLiteral("songs"));
    EXPECT_EQ(one(songs[2], QStringLiteral("playlist")), nullptr);

    ASSERT_TRUE(stack.context->save());
    list->insertObject(songs[2], 1, QStringLiteral("songs")); // b c a, changed after a save
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();
    FetchRequest request(QStringLiteral("Playlist"));
    // Two playlists were saved, so the fetch has to be narrowed to the one under test.
    request.predicate = where(QStringLiteral("name"), QStringLiteral("Mix"));
    const auto lists = stack.context->fetchObjects(request);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(names(lists.first()->objectsForKey(QStringLiteral("songs")), QStringLiteral("title")),
              (QStringList{"b", "c", "a"}));
}

// Links one song to two tags from the song's side and undoes one link from the tag's side, so both
// directions are written and read.
TEST_F(RelationshipTest, manyToManyKeepsBothSides)
{
    auto song = make(QStringLiteral("Song"), QStringLiteral("s"));
    auto rock = make(QStringLiteral("Tag"), QStringLiteral("rock"));
    auto live = make(QStringLiteral("Tag"), QStringLiteral("live"));
    song->addObjects({rock, live}, QStringLiteral("tags"));
    EXPECT_EQ(rock->objectsForKey(QStringLiteral("songs")), ManagedObjectList{song});
    live->removeObject(song, QStringLiteral("songs"));
    EXPECT_EQ(song->objectsForKey(QStringLiteral("tags")), ManagedObjectList{rock});
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();
    const auto tags = stack.context->fetchObjects(FetchRequest(QStringLiteral("Tag")));
    for (const auto &tag : tags)
        EXPECT_EQ(tag->objectsForKey(QStringLiteral("songs")).size(),
                  tag->valueForKey(QStringLiteral("name")) == QStringLiteral("rock") ? 1 : 0);
    // Reads the stored link from the song's side as well; the loop above only covered the tags.
    const auto songs = stack.context->fetchObjects(FetchRequest(QStringLiteral("Song")));
    ASSERT_EQ(songs.size(), 1);
    EXPECT_EQ(names(songs.first()->objectsForKey(QStringLiteral("tags"))), QStringList{"rock"});
}

// A to-one key is saved and followed again after a reset, and a to-many key holds objects of two
// different entities, each of which must come back as its own kind.
TEST_F(RelationshipTest, toOneWithoutInverseAndToSubentities)
{
    auto ann = make(QStringLiteral("Person"), QStringLiteral("Ann"));
    auto song = make(QStringLiteral("Song"), QStringLiteral("fav"));
    ann->setValueForKey(toVariant(song), QStringLiteral("favourite"));
    auto garage = make(QStringLiteral("Garage"), QStringLiteral("g"));
    // Inserted directly because make() would set a name, which is not the value wanted here.
    auto bike = insert(stack.context, QStringLiteral("Bike"), {{QStringLiteral("gears"), 3}});
    auto truck = insert(stack.context, QStringLiteral("Truck"), {{QStringLiteral("load"), 2.5}});
    garage->addObjects({bike, truck}, QStringLiteral("vehicles"));
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();
    const auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(one(people.first(), QStringLiteral("favourite"))->valueForKey(QStringLiteral("title")), QStringLiteral("fav"));
    const auto garages = stack.context->fetchObjects(FetchRequest(QStringLiteral("Garage")));
    ASSERT_EQ(garages.size(), 1);
    QStringList kinds;
    for (const auto &vehicle : garages.first()->objectsForKey(QStringLiteral("vehicles")))
        kinds << vehicle->entity()->name();
    // Sorted so that the check does not depend on the order in which the vehicles come back.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"Bike", "Truck"}));
}

// Runs the three delete rules on one set of objects. The order matters: the company cannot go
// while Ann is employed there, and can once she has been deleted.
TEST_F(RelationshipTest, deleteRules)
{
    auto ann = make(QStringLiteral("Person"), QStringLiteral("Ann"));
    auto car = make(QStringLiteral("Car"), QStringLiteral("X"));
    auto acme = make(QStringLiteral("Company"), QStringLiteral("Acme"));
    ann->addObject(car, QStringLiteral("cars"));
    ann->setValueForKey(toVariant(acme), QStringLiteral("employer"));
    // The links are saved first, so that the rollback further down has a stored state to return
    // to.
    ASSERT_TRUE(stack.context->save());

    // Deny: the company still employs Ann.
    stack.context->deleteObject(acme);
    Error error;
    // Deleting was accepted; it is the save that refuses. The error names the object and the key
    // that stand in the way.
    EXPECT_FALSE(stack.context->save(&error));
    EXPECT_EQ(error.code(), ValidationError::ValidationRelationshipDeniedDeleteError);
    EXPECT_EQ(objectFromVariant<ManagedObject>(error.userInfo().value(ValidationError::ObjectKey)), acme);
    EXPECT_EQ(error.userInfo().value(ValidationError::KeyKey), QStringLiteral("employees"));
    EXPECT_TRUE(acme->isDeleted()); // the context keeps its changes
    // Takes back the pending delete, without which the next save would still include the company.
    stack.context->rollback();
    EXPECT_FALSE(acme->isDeleted());

    // Nullify (Person.employer) and cascade (Person.cars).
    stack.context->deleteObject(ann);
    // The effects on related objects are visible at once, before any save: the car is marked
    // deleted and Ann is gone from the employees.
    EXPECT_TRUE(car->isDeleted());
    EXPECT_TRUE(acme->objectsForKey(QStringLiteral("employees")).isEmpty());
    ASSERT_TRUE(stack.context->save(&error)) << error.description().toStdString();
    EXPECT_EQ(stack.context->countForFetchRequest(FetchRequest(QStringLiteral("Car"))), 0);
    // With no employees left the deny rule has nothing to object to, so the same delete now saves.
    stack.context->deleteObject(acme);
    EXPECT_TRUE(stack.context->save());
    EXPECT_EQ(stack.context->countForFetchRequest(FetchRequest(QStringLiteral("Company"))), 0);
}

// Observers of a to-many key learn which positions were inserted or removed, not merely that the
// value changed.
TEST_F(RelationshipTest, toManyChangesNotifyWithTheirKind)
{
    auto list = make(QStringLiteral("Playlist"), QStringLiteral("Mix"));
    auto ann = make(QStringLiteral("Person"), QStringLiteral("Ann"));
    auto a = make(QStringLiteral("Song"), QStringLiteral("a"));
    auto b = make(QStringLiteral("Song"), QStringLiteral("b"));
    auto car = make(QStringLiteral("Car"), QStringLiteral("X"));
    // Declared ahead of the tokens, and so destroyed after them, because the callbacks hold
    // references to these lists.
    QList<KeyValueChange> listChanges;
    QList<KeyValueChange> carChanges;
    QList<KeyValueChange> ownerChanges;
    auto listToken = list->observe(QStringLiteral("songs"), KeyValueObservingOptionNew,
                                   [&](Object *, const KeyValueChange &change) { listChanges << change; });
    auto carToken = ann->observe(QStringLiteral("cars"), KeyValueObservingOptionNew,
                                 [&](Object *, const KeyValueChange &change) { carChanges << change; });
    auto ownerToken = car->observe(QStringLiteral("owner"), KeyValueObservingOptionNew,
                                   [&](Object *, const KeyValueChange &change) { ownerChanges << change; });
    list->addObject(a, QStringLiteral("songs"));
    // The list holds a, so inserting b at 0 gives b, a; removing a next is therefore reported at
    // index 1.
    list->insertObject(b, 0, QStringLiteral("songs"));
    list->removeObject(a, QStringLiteral("songs"));
    ann->addObject(car, QStringLiteral("cars"));
    ASSERT_EQ(listChanges.size(), 3);
    EXPECT_EQ(listChanges[0].kind, KeyValueChangeKind::Insertion);
    EXPECT_EQ(listChanges[1].indexes, IndexList{0});
    EXPECT_EQ(listChanges[2].kind, KeyValueChangeKind::Removal);
    EXPECT_EQ(listChanges[2].indexes, IndexList{1});
    // One call on ann must yield exactly one change on each side, not a second one echoed back by
    // the inverse.
    ASSERT_EQ(carChanges.size(), 1);
    EXPECT_EQ(carChanges[0].kind, KeyValueChangeKind::Insertion);
    ASSERT_EQ(ownerChanges.size(), 1); // the inverse side tells its observers too
    EXPECT_EQ(objectFromVariant<ManagedObject>(ownerChanges[0].newValue), ann);
}

} // namespace
