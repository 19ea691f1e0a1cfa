#include "StoreTestSupport.h"

using namespace platform;
using namespace storetest;

namespace {

// A context reads many faults, or one to-many relationship of many objects, with a few queries.
// What it answers must be what reading object by object answers: the same values, the same
// members in the same order, unsaved changes of the reading context included.
class BatchReadTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        writer = openStack(path());
        ASSERT_TRUE(writer);
        const auto &context = writer.context;
        // Ann has two cars, Bob one, Cid none; an ordered playlist of three songs; songs and tags
        // many-to-many; a garage of a bike and a truck.
        QList<ManagedObjectPtr> people;
        for (const char *name : {"Ann", "Bob", "Cid"})
            people << insert(context, QStringLiteral("Person"), {{QStringLiteral("name"), QString::fromLatin1(name)}});
        for (const auto &[plate, owner] : QList<std::pair<const char *, int>>{{"A-1", 0}, {"B-1", 1}, {"A-2", 0}})
            insert(context, QStringLiteral("Car"), {{QStringLiteral("plate"), QString::fromLatin1(plate)}})
                ->setValueForKey(toVariant(people[owner]), QStringLiteral("owner"));
        auto playlist = insert(context, QStringLiteral("Playlist"), {{QStringLiteral("name"), QStringLiteral("mix")}});
        QList<ManagedObjectPtr> songs;
        for (const char *title : {"s3", "s1", "s2"})
            songs << insert(context, QStringLiteral("Song"), {{QStringLiteral("title"), QString::fromLatin1(title)}});
        playlist->setValueForKey(toVariant(songs), QStringLiteral("songs"));
        auto red = insert(context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("red")}});
        auto blue = insert(context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("blue")}});
        songs[0]->addObjects({blue, red}, QStringLiteral("tags"));
        songs[2]->addObjects({red}, QStringLiteral("tags"));
        auto garage = insert(context, QStringLiteral("Garage"), {{QStringLiteral("name"), QStringLiteral("g")}});
        garage->addObjects({insert(context, QStringLiteral("Bike"), {{QStringLiteral("gears"), 3}}),
                            insert(context, QStringLiteral("Truck"), {{QStringLiteral("load"), 2.5}})},
                           QStringLiteral("vehicles"));
        ASSERT_TRUE(context->save());
    }

    // The stored objects of the entity as faults of the stack's context that have read nothing
    // yet (their identifiers come from another context).
    static ManagedObjectList faults(const Stack &stack, const QString &entity)
    {
        auto scratch = ManagedObjectContext::create();
        scratch->setPersistentStoreCoordinator(stack.coordinator);
        FetchRequest request(entity);
        request.resultType = FetchRequest::ResultType::ManagedObjectID;
        ManagedObjectList objects;
        for (const QVariant &id : scratch->executeFetchRequest(request))
            objects << stack.context->objectWithID(objectFromVariant<ManagedObjectID>(id));
        return objects;
    }

    // Each member by its name, plate, title or kind, per owner.
    static QStringList describe(const ManagedObjectList &owners, const QString &key)
    {
        QStringList lines;
        for (const auto &owner : owners) {
            QStringList members;
            for (const auto &member : owner->objectsForKey(key)) {
                const auto &entity = member->entity();
                members << (entity->attributeNamed(QStringLiteral("plate")) ? member->valueForKey(QStringLiteral("plate")).toString()
                            : entity->attributeNamed(QStringLiteral("title")) ? member->valueForKey(QStringLiteral("title")).toString()
                            : entity->attributeNamed(QStringLiteral("name"))  ? member->valueForKey(QStringLiteral("name")).toString()
                                                                              : entity->name());
            }
            lines << owner->objectID()->URIRepresentation().toString() + QLatin1Char(':') + members.join(QLatin1Char(','));
        }
        return lines;
    }

    Stack writer;
};

TEST_F(BatchReadTest, prefetchedFaultsHoldTheRowsTheyWereReadWith)
{
    Stack reader = openStack(path());
    const auto people = faults(reader, QStringLiteral("Person"));
    ASSERT_EQ(people.size(), 3);
    reader.context->prefetchFaults(people);
    for (const auto &person : people)
        EXPECT_TRUE(person->isFault());

    // The rows were read by the prefetch: a later change by another coordinator is not seen.
    for (const auto &person : writer.context->fetchObjects(FetchRequest(QStringLiteral("Person"))))
        person->setValueForKey(QStringLiteral("Zed"), QStringLiteral("name"));
    ASSERT_TRUE(writer.context->save());
    QStringList read = names(people);
    read.sort();
    EXPECT_EQ(read, (QStringList{"Ann", "Bob", "Cid"}));

    // A fault whose row is gone stays a fault that does not exist.
    Stack late = openStack(path());
    const auto cars = faults(late, QStringLiteral("Car"));
    for (const auto &car : writer.context->fetchObjects(FetchRequest(QStringLiteral("Car"))))
        writer.context->deleteObject(car);
    ASSERT_TRUE(writer.context->save());
    late.context->prefetchFaults(cars);
    Error error;
    EXPECT_EQ(late.context->existingObjectWithID(cars.first()->objectID(), &error), nullptr);
}

// With a condition the store reads only the rows that may meet it; the others stay faults with
// nothing read, and read on their own when used. A condition the store cannot say reads them all.
TEST_F(BatchReadTest, aConditionLeavesTheFaultsThatCannotMeetItUnread)
{
    struct Case
    {
        const char *format;
        QStringList read;
    };
    const Case cases[] = {
        {"name == 'Bob' OR name == 'Cid'", {"Bob", "Cid"}},
        {"name BEGINSWITH 'Z'", {}},
        {"name MATCHES 'B.*' OR name == 'Ann'", {"Ann", "Bob", "Cid"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        Stack reader = openStack(path());
        const auto people = faults(reader, QStringLiteral("Person"));
        ASSERT_EQ(people.size(), 3);
        const auto condition = Predicate::withFormat(QString::fromLatin1(c.format), {});
        ASSERT_TRUE(condition);
        reader.context->prefetchFaults(people, condition);
        QStringList read;
        for (const auto &person : people) {
            EXPECT_TRUE(person->isFault());
            if (person->hasRowRead())
                read << person->objectID()->URIRepresentation().toString();
        }
        EXPECT_EQ(read.size(), c.read.size());
        QStringList named;
        for (const auto &person : people)
            if (person->hasRowRead())
                named << person->valueForKey(QStringLiteral("name")).toString();
        named.sort();
        EXPECT_EQ(named, c.read);
        // The ones left unread still answer, each read on its own.
        QStringList all = names(people);
        all.sort();
        EXPECT_EQ(all, (QStringList{"Ann", "Bob", "Cid"}));
    }
}

TEST_F(BatchReadTest, prefetchedToManyRelationshipsMatchTheOnesReadOneByOne)
{
    struct Case
    {
        const char *entity;
        const char *key;
        qsizetype members;
    };
    // Members kept by their own to-one (ordered or not, of subentities) and in join tables from
    // either side.
    const Case cases[] = {
        {"Person", "cars", 3}, {"Playlist", "songs", 3}, {"Song", "tags", 2}, {"Tag", "songs", 2}, {"Garage", "vehicles", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString entity = QString::fromLatin1(c.entity);
        const QString key = QString::fromLatin1(c.key);
        Stack batched = openStack(path());
        Stack single = openStack(path());
        const auto owners = faults(batched, entity);
        const ManagedObjectList members = batched.context->prefetchToMany(owners, key);
        EXPECT_EQ(members.size(), c.members);
        for (const auto &owner : owners)
            EXPECT_FALSE(owner->hasFaultForRelationshipNamed(key));
        EXPECT_EQ(describe(owners, key), describe(faults(single, entity), key));
    }
}

TEST_F(BatchReadTest, prefetchedToManyRelationshipsIncludeTheReadersUnsavedChanges)
{
    Stack reader = openStack(path());
    const auto people = faults(reader, QStringLiteral("Person"));
    // Cid gets a new car and Ann's first car moves to Cid, both unsaved.
    ManagedObjectPtr ann, cid;
    for (const auto &person : people) {
        const QString name = person->valueForKey(QStringLiteral("name")).toString();
        if (name == QStringLiteral("Ann"))
            ann = person;
        else if (name == QStringLiteral("Cid"))
            cid = person;
    }
    ASSERT_TRUE(ann && cid);
    insert(reader.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("C-1")}})
        ->setValueForKey(toVariant(cid), QStringLiteral("owner"));
    FetchRequest a1(QStringLiteral("Car"));
    a1.predicate = equals(QStringLiteral("plate"), QStringLiteral("A-1"));
    const auto moved = reader.context->fetchObjects(a1);
    ASSERT_EQ(moved.size(), 1);
    moved.first()->setValueForKey(toVariant(cid), QStringLiteral("owner"));

    reader.context->prefetchToMany(people, QStringLiteral("cars"));
    QStringList annCars = names(ann->objectsForKey(QStringLiteral("cars")), QStringLiteral("plate"));
    QStringList cidCars = names(cid->objectsForKey(QStringLiteral("cars")), QStringLiteral("plate"));
    cidCars.sort();
    EXPECT_EQ(annCars, QStringList{"A-2"});
    EXPECT_EQ(cidCars, (QStringList{"A-1", "C-1"}));
}

} // namespace

namespace {

// A fetch that wants no values lists the objects as faults that have read nothing: what they
// answer when used is what the store holds when they are used, each of the right sub-entity. A
// fetch with values leaves the objects the context has read as they are, unsaved changes kept.
TEST_F(BatchReadTest, aFetchWithoutValuesListsFaultsThatReadTheirRowsWhenUsed)
{
    Stack reader = openStack(path());
    FetchRequest request(QStringLiteral("Vehicle"));
    request.includesPropertyValues = false;
    const auto vehicles = reader.context->fetchObjects(request);
    ASSERT_EQ(vehicles.size(), 2);
    for (const auto &vehicle : vehicles)
        EXPECT_TRUE(vehicle->isFault());

    // Read when used, after the listing: a change saved meanwhile is seen.
    for (const auto &bike : writer.context->fetchObjects(FetchRequest(QStringLiteral("Bike"))))
        bike->setValueForKey(7, QStringLiteral("gears"));
    ASSERT_TRUE(writer.context->save());
    QStringList kinds;
    for (const auto &vehicle : vehicles)
        kinds << vehicle->entity()->name();
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"Bike", "Truck"}));
    for (const auto &vehicle : vehicles)
        if (vehicle->entity()->name() == QStringLiteral("Bike")) {
            EXPECT_EQ(vehicle->valueForKey(QStringLiteral("gears")).toInt(), 7);
        }

    // A condition the store can say narrows the listing all the same.
    FetchRequest named(QStringLiteral("Person"));
    named.includesPropertyValues = false;
    named.predicate = Predicate::withFormat(QStringLiteral("name == %@"), {QStringLiteral("Bob")});
    const auto bob = reader.context->fetchObjects(named);
    ASSERT_EQ(bob.size(), 1);
    EXPECT_EQ(bob.first()->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Bob"));

    // Fetched again with values: the object read and changed keeps its change, an unread one
    // reads its row.
    bob.first()->setValueForKey(QStringLiteral("Robert"), QStringLiteral("name"));
    QStringList read = names(reader.context->fetchObjects(FetchRequest(QStringLiteral("Person"))));
    read.sort();
    EXPECT_EQ(read, (QStringList{"Ann", "Cid", "Robert"}));
}

} // namespace
