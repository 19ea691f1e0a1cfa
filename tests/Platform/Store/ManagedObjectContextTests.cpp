/*
 * Runs a managed object context against real store files and checks what comes back: saved values,
 * fetch results, counts, primary keys and object identity. A test opens a stack on a file path,
 * puts objects in through its context and saves; it then opens a second stack or calls reset, so
 * that the following reads start from the store and not from objects already in memory. Where
 * unsaved changes are the subject, the edits come after that reset and the expected lists differ
 * from the stored rows. The order of save, reset and edit therefore decides what a check proves.
 * One test also reads the file with the sqlite3 program, outside the library.
 */
#include "StoreTestSupport.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/CompoundPredicate.h"

#include <QProcess>

#include <memory>
#include <utility>
#include <vector>

using namespace platform;
using namespace storetest;

namespace {

// Adds nothing to StoreTest; it gives these tests a suite name of their own.
class ManagedObjectContextTest : public StoreTest
{
};

TEST_F(ManagedObjectContextTest, attributesOfEveryTypeSurviveSaveAndReopen)
{
    const QVariantMap extras{{QStringLiteral("mood"), QStringLiteral("good")}, {QStringLiteral("level"), 3}};
    {
        // The block ends this stack's life before the second one opens, so the values read below
        // have to come from the file.
        auto stack = openStack(path());
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
        // The values are picked to show loss: a letter outside ASCII and double quotes in the
        // name, an age and an active flag that differ from the defaults (18 and true), and a photo
        // that starts with a zero byte. The photo's length is passed explicitly because a plain C
        // string would end at that first byte and leave the array empty.
        insert(stack.context, QStringLiteral("Person"),
               {{QStringLiteral("name"), QStringLiteral("Åsa \"quoted\"")},
                {QStringLiteral("age"), 42},
                {QStringLiteral("birth"), QVariant::fromValue(Date(123456.789))},
                {QStringLiteral("score"), 0.1},
                {QStringLiteral("active"), false},
                {QStringLiteral("photo"), QByteArray("\x00\x01\x02", 3)},
                {QStringLiteral("extras"), extras}});
        Error error;
        ASSERT_TRUE(stack.context->save(&error)) << error.description().toStdString();
    }
    auto stack = openStack(path());
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    const auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    ASSERT_EQ(people.size(), 1);
    const auto person = people.first();
    // This has to come before any value is read. The fetched object starts as a fault, the first
    // valueForKey loads its row, and the same check then gives false.
    EXPECT_TRUE(person->isFault());
    EXPECT_EQ(person->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Åsa \"quoted\""));
    EXPECT_FALSE(person->isFault());
    EXPECT_EQ(person->valueForKey(QStringLiteral("age")).toInt(), 42);
    EXPECT_EQ(person->valueForKey(QStringLiteral("birth")).value<Date>(), Date(123456.789));
    // The comparison is exact on purpose: 0.1 has no exact binary form, so a store that wrote it
    // with too few digits would give back a slightly different double.
    EXPECT_EQ(person->valueForKey(QStringLiteral("score")).toDouble(), 0.1);
    // Compared as a variant and not through toBool, which would also give false for a missing
    // value.
    EXPECT_EQ(person->valueForKey(QStringLiteral("active")), QVariant(false));
    EXPECT_EQ(person->valueForKey(QStringLiteral("photo")).toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(person->valueForKey(QStringLiteral("extras")).toMap(), extras);
}

TEST_F(ManagedObjectContextTest, newObjectsTakeDefaultsAndUnknownKeysStillRaise)
{
    auto stack = openStack(path());
    auto person = stack.context->insertNewObjectForEntityForName(QStringLiteral("Person"));
    // Defaults are there as soon as the object is inserted, without a save. The name has no
    // default and so reads as an invalid variant, not as an empty string.
    EXPECT_EQ(person->valueForKey(QStringLiteral("age")), QVariant(18));
    EXPECT_EQ(person->valueForKey(QStringLiteral("active")), QVariant(true));
    EXPECT_FALSE(person->valueForKey(QStringLiteral("name")).isValid());
    EXPECT_TRUE(person->objectID()->isTemporaryID());
    // A key the entity does not have raises, while asking for an object of an abstract or unknown
    // entity gives back null without raising. Callers have to handle the two differently.
    EXPECT_ANY_THROW(person->valueForKey(QStringLiteral("noSuchKey")));
    EXPECT_EQ(stack.context->insertNewObjectForEntityForName(QStringLiteral("Vehicle")), nullptr); // abstract
    EXPECT_EQ(stack.context->insertNewObjectForEntityForName(QStringLiteral("Nothing")), nullptr);
}

TEST_F(ManagedObjectContextTest, theSqliteShellSeesOneTablePerHierarchyWithTheSavedRows)
{
    {
        // One plain entity and two that inherit from Vehicle. The stack is closed again at the end
        // of the block, before another process opens the file.
        auto stack = openStack(path());
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
        insert(stack.context, QStringLiteral("Bike"), {{QStringLiteral("wheels"), 2}, {QStringLiteral("gears"), 21}});
        insert(stack.context, QStringLiteral("Truck"), {{QStringLiteral("wheels"), 6}, {QStringLiteral("load"), 7.5}});
        ASSERT_TRUE(stack.context->save());
    }
    // Runs one statement in a separate process and returns its output. The statement is passed as
    // an argument of its own, with no command shell in between, so its quotes and spaces need no
    // escaping. Trimming removes the final newline, which lets a single value be compared
    // directly.
    auto shell = [&](const QString &sql) {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/sqlite3"), {path(), sql});
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    const QString tables = shell(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    const QStringList names = tables.split(QLatin1Char('\n'));
    EXPECT_TRUE(names.contains(QStringLiteral("Person")));
    EXPECT_TRUE(names.contains(QStringLiteral("Vehicle")));
    // Entities that inherit get no table: their rows go into the table of the hierarchy's root,
    // here Vehicle.
    EXPECT_FALSE(names.contains(QStringLiteral("Bike")));
    EXPECT_FALSE(names.contains(QStringLiteral("Truck")));
    EXPECT_TRUE(names.contains(QStringLiteral("Z_PRIMARYKEY")));
    EXPECT_TRUE(names.contains(QStringLiteral("Z_METADATA")));
    EXPECT_EQ(shell(QStringLiteral("SELECT name FROM Person")), QStringLiteral("Ann"));
    // The shared table has the columns of both kinds, and the shell separates them with bars and
    // prints NULL as nothing. The bike has no load and gives "2|21|"; the truck has no gears and
    // gives "6||7.5".
    EXPECT_EQ(shell(QStringLiteral("SELECT wheels, gears, load FROM Vehicle ORDER BY wheels")), QStringLiteral("2|21|\n6||7.5"));
    // SQLite records write-ahead logging in the database file itself, so a new connection from
    // another program reports it too.
    EXPECT_EQ(shell(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
}

// New objects get their keys in the order they were inserted, per hierarchy, wherever they lie
// in memory: the same edits give the same keys. Blocks allocated between the inserts scatter the
// objects over the heap.
TEST_F(ManagedObjectContextTest, primaryKeysFollowTheOrderOfInsertion)
{
    auto stack = openStack(path());
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    // Holds the blocks until the test ends. If they were freed within the loop, the allocator
    // could hand the same space to the next object and the addresses would stay in order.
    std::vector<std::unique_ptr<char[]>> scatter;
    constexpr int count = 40;
    for (int i = 0; i < count; ++i) {
        insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("number"), i}});
        // Sizes vary between 16 and 315 bytes: i = 1 gives 53, and i = 9 gives 16 + 333 % 300 =
        // 49.
        scatter.push_back(std::make_unique<char[]>(size_t(16 + (i * 37) % 300)));
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QString::number(i)}, {QStringLiteral("age"), i}});
        // Bikes and trucks share one table and one series of keys.
        insert(stack.context, i % 3 ? QStringLiteral("Bike") : QStringLiteral("Truck"), {{QStringLiteral("wheels"), i}});
    }
    ASSERT_TRUE(stack.context->save());
    // This song is inserted after a save and must carry the series on: its number is 40, so its
    // key has to be 41.
    insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("number"), count}});
    ASSERT_TRUE(stack.context->save());
    // Without the reset the fetches below would meet the objects that were just inserted.
    stack.context->reset();

    // Each object's key is one more than the number it was given, in the store as read again.
    for (const auto &[entity, key] : {std::pair{QStringLiteral("Song"), QStringLiteral("number")},
                                      std::pair{QStringLiteral("Person"), QStringLiteral("age")},
                                      std::pair{QStringLiteral("Vehicle"), QStringLiteral("wheels")}}) {
        // Fetching Vehicle brings bikes and trucks together. Their wheels run from 0 to 39 across
        // both kinds, so the keys 1 to 40 prove that the two draw on one series.
        const auto objects = stack.context->fetchObjects(FetchRequest(entity));
        EXPECT_EQ(objects.size(), entity == QLatin1String("Song") ? count + 1 : count);
        // Collects the mismatches so that a failure shows the whole pattern at once. An entry such
        // as "5 -> 7" means that the object given 5, which should have key 6, has key 7.
        QStringList misplaced;
        for (const auto &object : objects)
            if (object->objectID()->primaryKey() != object->valueForKey(key).toLongLong() + 1)
                misplaced << QStringLiteral("%1 -> %2").arg(object->valueForKey(key).toString(),
                                                           QString::number(object->objectID()->primaryKey()));
        EXPECT_TRUE(misplaced.isEmpty()) << entity.toStdString() << ": " << misplaced.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(ManagedObjectContextTest, fetchSeesUnsavedInsertsAndChangesButNotUnsavedDeletions)
{
    auto stack = openStack(path());
    for (const char *name : {"Ann", "Bob", "Cid"})
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QString::fromLatin1(name)}});
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();

    FetchRequest all(QStringLiteral("Person"));
    all.sortDescriptors = {SortDescriptor(QStringLiteral("name"))};
    auto people = stack.context->fetchObjects(all);
    ASSERT_EQ(names(people), (QStringList{"Ann", "Bob", "Cid"}));
    // The list is sorted by name, so index 1 is Bob and index 2 is Cid. From here until the save,
    // the rows in the store are still Ann, Bob and Cid.
    stack.context->deleteObject(people[1]);
    people[2]->setValueForKey(QStringLiteral("Abe"), QStringLiteral("name"));
    insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Dan")}});

    // Cid, renamed to Abe, now comes first: the sort uses the unsaved name and not the stored one.
    EXPECT_EQ(names(stack.context->fetchObjects(all)), (QStringList{"Abe", "Ann", "Dan"}));
    FetchRequest named = all;
    // Bob's row still matches in the store, so the context has to leave him out because of his
    // pending deletion. Dan, below, is the reverse: he has no row yet and must still be found.
    named.predicate = where(QStringLiteral("name"), QStringLiteral("Bob"));
    EXPECT_TRUE(stack.context->fetchObjects(named).isEmpty());
    named.predicate = where(QStringLiteral("name"), QStringLiteral("Dan"));
    EXPECT_EQ(stack.context->fetchObjects(named).size(), 1);
    EXPECT_EQ(stack.context->countForFetchRequest(all), 3);
    FetchRequest paged = all;
    // The page is cut from the merged list. Abe, Ann, Dan with one skipped gives Ann, while the
    // stored rows Ann, Bob, Cid would have given Bob.
    paged.fetchOffset = 1;
    paged.fetchLimit = 1;
    EXPECT_EQ(names(stack.context->fetchObjects(paged)), QStringList{"Ann"});
    FetchRequest withoutPending = all;
    withoutPending.includesPendingChanges = false;
    EXPECT_EQ(stack.context->fetchObjects(withoutPending).size(), 3);

    // After the save the same list has to come from the rows alone, which shows that the merged
    // view matched what was going to be written.
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();
    EXPECT_EQ(names(stack.context->fetchObjects(all)), (QStringList{"Abe", "Ann", "Dan"}));
}

TEST_F(ManagedObjectContextTest, fetchOptionsOnSavedRows)
{
    auto stack = openStack(path());
    for (int i = 0; i < 10; ++i)
        insert(stack.context, QStringLiteral("Song"),
               {{QStringLiteral("title"), QStringLiteral("song %1").arg(i)}, {QStringLiteral("number"), qint64(i)}});
    insert(stack.context, QStringLiteral("Bike"), {{QStringLiteral("wheels"), 2}});
    insert(stack.context, QStringLiteral("Truck"), {{QStringLiteral("wheels"), 4}});
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();

    struct Case
    {
        const char *name;
        FetchRequest request;
        qsizetype expected;
    };
    // Sorted downwards the numbers run 9, 8, 7, 6, 5 and so on; skipping two and taking three
    // leaves 7, 6, 5.
    FetchRequest descending(QStringLiteral("Song"));
    descending.sortDescriptors = {SortDescriptor(QStringLiteral("number"), false)};
    descending.fetchLimit = 3;
    descending.fetchOffset = 2;
    FetchRequest odd(QStringLiteral("Song"));
    // The block receives the object as a variant and reads it through key-value coding. Of the
    // numbers 0 to 9 five are odd, so the negated request also finds five.
    odd.predicate = Predicate::withBlock([](const QVariant &object, const QVariantMap &) {
        return valueForKey(object, QStringLiteral("number")).toLongLong() % 2 == 1;
    });
    FetchRequest notOdd = odd;
    notOdd.predicate = Predicate::notPredicate(odd.predicate);
    FetchRequest vehicles(QStringLiteral("Vehicle"));
    FetchRequest onlyVehicle = vehicles;
    // Vehicle is abstract and has no objects of its own, so leaving out its subentities leaves
    // nothing.
    onlyVehicle.includesSubentities = false;
    const Case cases[] = {
        {"all", FetchRequest(QStringLiteral("Song")), 10},
        {"sorted page", descending, 3},
        {"block predicate", odd, 5},
        {"negated", notOdd, 5},
        {"abstract parent with subentities", vehicles, 2},
        {"abstract parent alone", onlyVehicle, 0},
        {"one kind", FetchRequest(QStringLiteral("Bike")), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stack.context->fetchObjects(c.request).size(), c.expected);
        // The count respects limit and offset like the fetch does: the sorted page counts 3, not
        // the 10 songs that exist.
        EXPECT_EQ(stack.context->countForFetchRequest(c.request), c.expected);
    }
    const auto page = stack.context->fetchObjects(descending);
    EXPECT_EQ(names(page, QStringLiteral("number")), (QStringList{"7", "6", "5"}));

    FetchRequest ids = descending;
    // The same page asked for as identifiers. The first one is compared by isEqual with that of
    // the first object in the page, so the order has to agree as well.
    ids.resultType = FetchRequest::ResultType::ManagedObjectID;
    const QVariantList idResult = stack.context->executeFetchRequest(ids);
    ASSERT_EQ(idResult.size(), 3);
    EXPECT_TRUE(objectFromVariant<ManagedObjectID>(idResult.first())->isEqual(page.first()->objectID().get()));
    FetchRequest count(QStringLiteral("Song"));
    // A count comes back in the same list type as other results, as a single number.
    count.resultType = FetchRequest::ResultType::Count;
    EXPECT_EQ(stack.context->executeFetchRequest(count), QVariantList{qint64(10)});

    // An unknown entity gives an empty list, which alone would look like a search without matches;
    // the error tells them apart. The count has no error argument here and returns -1, which no
    // real count can be.
    Error error;
    EXPECT_TRUE(stack.context->fetchObjects(FetchRequest(QStringLiteral("Nothing")), &error).isEmpty());
    EXPECT_TRUE(error);
    EXPECT_EQ(stack.context->countForFetchRequest(FetchRequest(QStringLiteral("Nothing"))), -1);
}

// Predicates the store translates narrow the query; the context still applies them to its
// unsaved changes, and the store cuts pages only while there are none.
TEST_F(ManagedObjectContextTest, predicatesTranslatedToSqlAgreeWithPendingChanges)
{
    auto stack = openStack(path());
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    auto acme = insert(stack.context, QStringLiteral("Company"), {{QStringLiteral("name"), QStringLiteral("Acme")}});
    // The titles repeat every four songs, so "t1" belongs to the numbers 1, 5, 9, 13 and 17. The
    // expected values below follow from that.
    for (int i = 0; i < 20; ++i)
        insert(stack.context, QStringLiteral("Song"),
               {{QStringLiteral("title"), QStringLiteral("t%1").arg(i % 4)}, {QStringLiteral("number"), qint64(i)}});
    ann->setValueForKey(toVariant(acme), QStringLiteral("employer"));
    ann->setValueForKey(QVariant::fromValue(Date(5000)), QStringLiteral("birth"));
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();

    struct Case
    {
        const char *name;
        QString entity;
        PredicatePtr predicate;
        qint64 expected;
    };
    const auto company = stack.context->fetchObjects(FetchRequest(QStringLiteral("Company"))).value(0);
    // Worked out from those songs: "t1" alone matches five, adding number 5 leaves one, and the
    // block that wants more than 10 leaves 13 and 17. The boolean case finds Ann through the
    // default for active, which was not set on her. Each case is checked by fetch and by count,
    // since the two must not drift apart.
    const Case saved[] = {
        {"string", QStringLiteral("Song"), equals(QStringLiteral("title"), QStringLiteral("t1")), 5},
        {"integer", QStringLiteral("Song"), equals(QStringLiteral("number"), 7), 1},
        {"date", QStringLiteral("Person"), equals(QStringLiteral("birth"), QVariant::fromValue(Date(5000))), 1},
        {"boolean", QStringLiteral("Person"), equals(QStringLiteral("active"), true), 1},
        {"to-one object", QStringLiteral("Person"), equals(QStringLiteral("employer"), toVariant(company)), 1},
        {"none", QStringLiteral("Song"), equals(QStringLiteral("title"), QStringLiteral("nothing")), 0},
        {"and", QStringLiteral("Song"),
         Predicate::andPredicate({equals(QStringLiteral("title"), QStringLiteral("t1")), equals(QStringLiteral("number"), 5)}), 1},
        {"translated and block", QStringLiteral("Song"),
         Predicate::andPredicate({equals(QStringLiteral("title"), QStringLiteral("t1")),
                                  Predicate::withBlock([](const QVariant &o, const QVariantMap &) {
                                      return valueForKey(o, QStringLiteral("number")).toInt() > 10;
                                  })}),
         2},
    };
    for (const Case &c : saved) {
        SCOPED_TRACE(c.name);
        FetchRequest request(c.entity);
        request.predicate = c.predicate;
        EXPECT_EQ(stack.context->fetchObjects(request).size(), c.expected);
        EXPECT_EQ(stack.context->countForFetchRequest(request), c.expected);
    }

    FetchRequest page(QStringLiteral("Song"));
    page.predicate = equals(QStringLiteral("title"), QStringLiteral("t1"));
    page.sortDescriptors = {SortDescriptor(QStringLiteral("number"), false)};
    page.fetchLimit = 2;
    EXPECT_EQ(names(stack.context->fetchObjects(page), QStringLiteral("number")), (QStringList{"17", "13"}));
    // An unsaved change moves a song into the page and another out of it.
    FetchRequest seventeen(QStringLiteral("Song"));
    seventeen.predicate = equals(QStringLiteral("number"), 17);
    // Song 17 leaves the "t1" set in memory while its row still has the old title.
    stack.context->fetchObjects(seventeen).value(0)->setValueForKey(QStringLiteral("t2"), QStringLiteral("title"));
    FetchRequest three(QStringLiteral("Song"));
    three.predicate = equals(QStringLiteral("number"), 3);
    // The opposite case: the row of song 3 says "t3", so a query on the stored title does not find
    // it, and the context has to add it.
    stack.context->fetchObjects(three).value(0)->setValueForKey(QStringLiteral("t1"), QStringLiteral("title"));
    insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("title"), QStringLiteral("t1")}, {QStringLiteral("number"), qint64(15)}});
    // With the changes applied, "t1" belongs to 15, 13, 9, 5, 3 and 1, and the first two make the
    // page.
    EXPECT_EQ(names(stack.context->fetchObjects(page), QStringLiteral("number")), (QStringList{"15", "13"}));
    // A limit of 0 means no limit, so the count covers the six songs just named and not a page of
    // two.
    page.fetchLimit = 0;
    EXPECT_EQ(stack.context->countForFetchRequest(page), 6);
}

// "relationship.@count" of a many-to-many relationship is counted by the store, so that asking
// for objects with no (or few) members loads no member; every count agrees with unsaved changes.
TEST_F(ManagedObjectContextTest, memberCountsAgreeWithUnsavedChangesAndJoinTablesLoadNoMember)
{
    auto stack = openStack(path());
    auto named = [&](const QString &entity, const QString &name) {
        return insert(stack.context, entity, {{QStringLiteral("name"), name}});
    };
    auto ann = named(QStringLiteral("Person"), QStringLiteral("Ann"));
    named(QStringLiteral("Person"), QStringLiteral("Bob"));
    // Both cars go to Ann and none to Bob. The last part of this test turns that round without
    // saving.
    for (int i = 0; i < 2; ++i)
        insert(stack.context, QStringLiteral("Car"))->setValueForKey(toVariant(ann), QStringLiteral("owner"));
    auto rock = named(QStringLiteral("Tag"), QStringLiteral("rock"));
    auto live = named(QStringLiteral("Tag"), QStringLiteral("live"));
    named(QStringLiteral("Tag"), QStringLiteral("jazz"));
    auto song = insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("title"), QStringLiteral("tagged")}});
    insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("title"), QStringLiteral("plain")}});
    // Set from the song's side only; the cases on Tag below read the same links from the other
    // side.
    song->addObjects({rock, live}, QStringLiteral("tags"));
    ASSERT_TRUE(stack.context->save());

    struct Case
    {
        const char *format;
        QString entity;
        QString key;
        QStringList expected;
    };
    // Both sides of the many-to-many pair (the side that keeps the join table and the other).
    const Case joined[] = {
        {"tags.@count == 0", QStringLiteral("Song"), QStringLiteral("title"), {"plain"}},
        {"tags.@count != 0", QStringLiteral("Song"), QStringLiteral("title"), {"tagged"}},
        {"songs.@count == 0", QStringLiteral("Tag"), QStringLiteral("name"), {"jazz"}},
        {"songs.@count == 1 AND name != 'live'", QStringLiteral("Tag"), QStringLiteral("name"), {"rock"}},
    };
    for (const Case &c : joined) {
        SCOPED_TRACE(c.format);
        // A reset before each case turns the relationships into faults again. Otherwise members
        // loaded in an earlier round could make the fault check below fail.
        stack.context->reset();
        FetchRequest request(c.entity);
        request.predicate = Predicate::withFormat(QString::fromLatin1(c.format));
        request.sortDescriptors = {SortDescriptor(c.key)};
        const ManagedObjectList found = stack.context->fetchObjects(request);
        EXPECT_EQ(names(found, c.key), c.expected);
        // The names were read just above, so the objects themselves are loaded, yet their
        // relationship has to be still a fault. That shows the count was found without fetching
        // members.
        for (const auto &object : found)
            EXPECT_TRUE(object->hasFaultForRelationshipNamed(c.entity == QStringLiteral("Song") ? QStringLiteral("tags")
                                                                                               : QStringLiteral("songs")));
        EXPECT_EQ(stack.context->countForFetchRequest(request), c.expected.size());
    }

    // Unsaved changes count as they stand. Moving cars through their owner marks neither owner
    // changed, so that count must not come from the stored rows.
    stack.context->reset();
    FetchRequest people(QStringLiteral("Person"));
    people.sortDescriptors = {SortDescriptor(QStringLiteral("name"))};
    const ManagedObjectList both = stack.context->fetchObjects(people);
    ASSERT_EQ(names(both), (QStringList{"Ann", "Bob"}));
    // An invalid variant clears the to-one owner, which empties Ann's cars without touching Ann
    // herself.
    for (const auto &car : both[0]->objectsForKey(QStringLiteral("cars")))
        car->setValueForKey(QVariant(), QStringLiteral("owner"));
    // Bob now has one car and Ann none, while the stored rows say two for Ann and none for Bob. An
    // answer taken from the store would be Bob; the right one is Ann.
    insert(stack.context, QStringLiteral("Car"))->setValueForKey(toVariant(both[1]), QStringLiteral("owner"));
    people.predicate = Predicate::withFormat(QStringLiteral("cars.@count == 0"));
    EXPECT_EQ(names(stack.context->fetchObjects(people)), QStringList{"Ann"});
    EXPECT_EQ(stack.context->countForFetchRequest(people), 1);
    FetchRequest rockRequest(QStringLiteral("Tag"));
    rockRequest.predicate = equals(QStringLiteral("name"), QStringLiteral("rock"));
    // An empty list removes all songs from the tag. In the store jazz is still the one tag without
    // songs, so rock can appear beside it only through the unsaved change.
    stack.context->fetchObjects(rockRequest).value(0)->setValueForKey(QVariantList(), QStringLiteral("songs"));
    FetchRequest untagged(QStringLiteral("Tag"));
    untagged.predicate = Predicate::withFormat(QStringLiteral("songs.@count == 0"));
    untagged.sortDescriptors = {SortDescriptor(QStringLiteral("name"))};
    EXPECT_EQ(names(stack.context->fetchObjects(untagged)), (QStringList{"jazz", "rock"}));
    EXPECT_EQ(stack.context->countForFetchRequest(untagged), 2);

    // Sorting by a count in the store agrees with sorting in memory.
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();
    FetchRequest byTags(QStringLiteral("Tag"));
    byTags.sortDescriptors = {SortDescriptor(QStringLiteral("songs.@count"), false)};
    // Checks just the first name: live has one song, while jazz and rock tie at none and their
    // order is not fixed by this sort.
    EXPECT_EQ(names(stack.context->fetchObjects(byTags)).first(), QStringLiteral("live"));
}

TEST_F(ManagedObjectContextTest, oneInMemoryObjectPerIdentifier)
{
    auto stack = openStack(path());
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    auto car = insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X-1")}});
    car->setValueForKey(toVariant(ann), QStringLiteral("owner"));
    ASSERT_TRUE(stack.context->save());
    EXPECT_FALSE(ann->objectID()->isTemporaryID());
    // Looking up the identifier and fetching the entity must both return the very object inserted
    // earlier, compared by pointer, although its identifier changed from temporary to permanent in
    // the save.
    EXPECT_EQ(stack.context->objectWithID(ann->objectID()), ann);
    const auto fetched = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched.first(), ann);

    // Now nothing is registered, and car and person are fetched separately. Following the
    // relationship from either side must still lead to those same two objects and not to copies.
    stack.context->reset();
    const auto cars = stack.context->fetchObjects(FetchRequest(QStringLiteral("Car")));
    const auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    ASSERT_EQ(cars.size(), 1);
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(objectFromVariant<ManagedObject>(cars.first()->valueForKey(QStringLiteral("owner"))), people.first());
    EXPECT_EQ(people.first()->objectsForKey(QStringLiteral("cars")), ManagedObjectList{cars.first()});
}

TEST_F(ManagedObjectContextTest, existingObjectWithIdentifierOfAMissingRowFails)
{
    auto stack = openStack(path());
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ASSERT_TRUE(stack.context->save());
    // The identifier is taken while the object still has a row, so it is well formed and permanent
    // but names nothing after the second save.
    const auto id = ann->objectID();
    stack.context->deleteObject(ann);
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();
    Error error;
    EXPECT_EQ(stack.context->existingObjectWithID(id, &error), nullptr);
    EXPECT_EQ(error.code(), ValidationError::ManagedObjectReferentialIntegrityError);
    // Only the key is wrong in this one: entity and store are borrowed from a real identifier. It
    // also shows that a null error pointer is accepted when the lookup fails.
    EXPECT_EQ(stack.context->existingObjectWithID(ManagedObjectID::permanentID(id->entity(), id->storeIdentifier(), 999), nullptr),
              nullptr);
}


// A new object can be given its permanent identifier before it is saved (a name for it that
// outlives the save, such as a diary entry's identifier): the save keeps that key, the next new
// object gets another, and a new object deleted or rolled back before the save is never written.
TEST_F(ManagedObjectContextTest, permanentIdentifiersObtainedBeforeTheSaveAreKept)
{
    for (const QString &type : {PersistentStore::SQLiteStoreType, PersistentStore::XMLStoreType}) {
        SCOPED_TRACE(type.toStdString());
        // Each store type gets a file of its own, so the key counts start afresh and the fixed
        // numbers below hold in both rounds.
        const QString file = path(type + QStringLiteral(".store"));
        auto stack = openStack(file, companyModel(), {}, type);
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
        auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
        auto bob = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
        Error error;
        ASSERT_TRUE(stack.context->obtainPermanentIDsForObjects({ann}, &error)) << error.description().toStdString();
        const auto reserved = ann->objectID();
        EXPECT_FALSE(reserved->isTemporaryID());
        EXPECT_TRUE(bob->objectID()->isTemporaryID());
        // A permanent identifier does not mean saved: the object still counts as inserted until
        // the save writes it.
        EXPECT_TRUE(ann->isInserted());
        EXPECT_EQ(reserved->URIRepresentation().path(), QStringLiteral("/Person/p1"));
        EXPECT_EQ(stack.context->objectWithID(reserved), ann);
        // Asking again changes nothing.
        ASSERT_TRUE(stack.context->obtainPermanentIDsForObjects({ann}));
        EXPECT_EQ(ann->objectID(), reserved);

        auto car = insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X-1")}});
        // The car refers to Ann while she has a reserved key but no row yet; the end of the loop
        // checks that this link is stored correctly.
        car->setValueForKey(toVariant(ann), QStringLiteral("owner"));
        // New objects dropped before the save: one deleted, one undone by a rollback after the
        // first save; neither reaches the store.
        auto carl = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Carl")}});
        // Carl takes key 2, after Ann's 1. Deleting him does not free it, so Bob, who gets his key
        // in the save, must have neither.
        ASSERT_TRUE(stack.context->obtainPermanentIDsForObjects({carl}));
        stack.context->deleteObject(carl);
        ASSERT_TRUE(stack.context->save(&error)) << error.description().toStdString();
        EXPECT_TRUE(ann->objectID()->isEqual(reserved.get()));
        EXPECT_FALSE(bob->objectID()->isTemporaryID());
        EXPECT_NE(bob->objectID()->primaryKey(), reserved->primaryKey());
        EXPECT_NE(bob->objectID()->primaryKey(), 2) << "Carl's key is not handed out again";

        auto dan = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Dan")}});
        ASSERT_TRUE(stack.context->obtainPermanentIDsForObjects({dan}));
        // The rollback discards Dan although his key was already handed out. The save after it has
        // nothing pending and must not write him.
        stack.context->rollback();
        EXPECT_FALSE(stack.context->hasChanges());
        ASSERT_TRUE(stack.context->save());

        // Read again from the file: the reserved key names Ann, her car still points at her.
        auto reopened = openStack(file, companyModel(), {}, type);
        ASSERT_TRUE(reopened);
        const auto people = reopened.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
        // Ann and Bob are left; a third person here would mean that Carl or Dan had been written.
        EXPECT_EQ(names(people).size(), 2);
        // Goes through the URI, the form in which an identifier can be kept outside the program,
        // and lets the new coordinator turn it back into an identifier for its own store.
        const auto again = reopened.context->existingObjectWithID(
            reopened.coordinator->managedObjectIDForURIRepresentation(reserved->URIRepresentation()), nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Ann"));
        const auto cars = reopened.context->fetchObjects(FetchRequest(QStringLiteral("Car")));
        ASSERT_EQ(cars.size(), 1);
        EXPECT_EQ(objectFromVariant<ManagedObject>(cars.first()->valueForKey(QStringLiteral("owner"))), again);
    }
}

} // namespace
