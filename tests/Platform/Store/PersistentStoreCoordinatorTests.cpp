/*
 * Checks what a coordinator does with store files: metadata, identifiers, read-only and in-memory
 * stores, migration between model versions and moving a store to another file or type. Many tests
 * write a file with one stack, let it go out of scope and look at the file with a second one, so
 * what they see has come from disk. The migration tests build on fillVersion1(), which leaves a
 * closed version 1 file, and openVersion2(), which migrates it by adding the store. Where an
 * operation is refused, the tests look at the error and often at the file as well.
 */
#include "StoreTestSupport.h"

#include "Platform/Store/SQLiteStore.h"
#include "Platform/Store/StoreMigration.h"

#include <QFile>
#include <QProcess>
#include <QFileInfo>

using namespace platform;
using namespace storetest;

namespace {

class PersistentStoreCoordinatorTest : public StoreTest
{
};

TEST_F(PersistentStoreCoordinatorTest, metadataSetWithoutOpeningSurvivesALaterSave)
{
    const QUrl url = QUrl::fromLocalFile(path());
    {
        auto stack = openStack(path());
        ASSERT_TRUE(stack);
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
        ASSERT_TRUE(stack.context->save());
    }
    // The first stack is gone by now, so the metadata comes from the file. The empty type leaves
    // it to the coordinator to find out what kind of store it is.
    Error error;
    QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, url, &error);
    ASSERT_FALSE(error) << error.description().toStdString();
    const QString uuid = metadata.value(PersistentStore::StoreUUIDKey).toString();
    EXPECT_FALSE(uuid.isEmpty());
    EXPECT_EQ(metadata.value(PersistentStore::StoreTypeKey), PersistentStore::SQLiteStoreType);
    metadata.insert(QStringLiteral("ModelVersion"), QStringLiteral("3"));
    metadata.insert(PersistentStore::StoreUUIDKey, QStringLiteral("not-mine")); // the store's own keys stay
    ASSERT_TRUE(PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(metadata, PersistentStore::SQLiteStoreType, url, &error));

    // The store is open while the metadata is set again from outside, as the migration does it.
    auto stack = openStack(path());
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack.coordinator->metadataForPersistentStore(stack.store).value(QStringLiteral("ModelVersion")), QStringLiteral("3"));
    metadata.insert(QStringLiteral("ModelVersion"), QStringLiteral("4"));
    ASSERT_TRUE(PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(metadata, {}, url, &error));
    // The open stack loaded ModelVersion 3. If its save wrote that copy back as it was, the 4 set
    // from outside would be lost.
    insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    ASSERT_TRUE(stack.context->save());
    metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, url, &error);
    EXPECT_EQ(metadata.value(QStringLiteral("ModelVersion")), QStringLiteral("4"));
    EXPECT_EQ(metadata.value(PersistentStore::StoreUUIDKey), uuid);

    // Metadata set through the coordinator reaches the file with the next save.
    QVariantMap mine = stack.coordinator->metadataForPersistentStore(stack.store);
    mine.insert(QStringLiteral("Owner"), QStringLiteral("tests"));
    stack.coordinator->setMetadata(mine, stack.store);
    ASSERT_TRUE(stack.context->save());
    metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(QString(), path(), &error);
    EXPECT_EQ(metadata.value(QStringLiteral("Owner")), QStringLiteral("tests"));
}

// Reading the metadata, setting it and opening the store must each fail, whether there is no file
// or one that SQLite can't read.
TEST_F(PersistentStoreCoordinatorTest, metadataOfMissingOrForeignFilesFails)
{
    QFile foreign(path(QStringLiteral("foreign.sqlite")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a database at all, just text");
    foreign.close();
    struct Case
    {
        const char *name;
        QString file;
    };
    const Case cases[] = {{"missing", path(QStringLiteral("missing.sqlite"))}, {"foreign", foreign.fileName()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_TRUE(PersistentStoreCoordinator::metadataForPersistentStoreOfType(PersistentStore::SQLiteStoreType,
                                                                                 QUrl::fromLocalFile(c.file), &error)
                        .isEmpty());
        EXPECT_TRUE(error);
        EXPECT_FALSE(PersistentStoreCoordinator::setMetadataForPersistentStoreOfType({}, PersistentStore::SQLiteStoreType,
                                                                                     QUrl::fromLocalFile(c.file), &error));
        // Read-only, because a writable open makes a new store when the file is missing, as the
        // other tests rely on.
        auto stack = openStack(c.file, companyModel(), {{PersistentStore::ReadOnlyOption, true}});
        EXPECT_FALSE(stack);
        EXPECT_TRUE(stack.error);
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.sqlite"))));
}

// Reading the metadata of a store this process has open, without naming its type, must not cost
// the open connection its locks: another process (here the sqlite3 shell) would take the store for
// unused, remove its write-ahead log, and every later save of ours would be lost.
TEST_F(PersistentStoreCoordinatorTest, readingTheMetadataOfAnOpenStoreLosesNoLaterSave)
{
    {
        auto stack = openStack(path());
        ASSERT_TRUE(stack) << stack.error.localizedDescription().toStdString();
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ada")}});
        ASSERT_TRUE(stack.context->save());
        Error error;
        // POSIX drops a process's locks on a file as soon as it closes any descriptor of that
        // file. Both the type check behind the empty type and isSQLiteFile() are run here while
        // the store is open, since a plain open, read and close in either would do that damage.
        EXPECT_FALSE(PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, QUrl::fromLocalFile(path()), &error)
                         .isEmpty());
        EXPECT_TRUE(SQLiteStore::isSQLiteFile(path()));
        // The count needs a process of its own, as POSIX locks don't hold off the process that
        // owns them. sqlite3 has to be on the search path; without it the output is empty and
        // doesn't match the count.
        const auto countInAnotherProcess = [this] {
            QProcess shell;
            shell.start(QStringLiteral("sqlite3"), {path(), QStringLiteral("SELECT count(*) FROM Person")});
            shell.waitForFinished();
            return shell.readAllStandardOutput().trimmed();
        };
        // This is more than a check: when the shell closes, SQLite removes the log if no other
        // connection seems to hold the file, so a lost lock does its harm here, before Grace is
        // saved.
        EXPECT_EQ(countInAnotherProcess(), QByteArray("1"));
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Grace")}});
        ASSERT_TRUE(stack.context->save());
        // Seen from outside while the store is still open: the save went into the log the file uses.
        EXPECT_EQ(countInAnotherProcess(), QByteArray("2"));
        // With the store open and Grace saved, the log must still be there by name; a deleted one
        // could go on taking writes through our open descriptor.
        EXPECT_TRUE(QFileInfo::exists(path() + QStringLiteral("-wal")));
    }
    auto reopened = openStack(path());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(names(reopened.context->fetchObjects(FetchRequest(QStringLiteral("Person")))).size(), 2);
}

TEST_F(PersistentStoreCoordinatorTest, anIdentifiersTextFormResolvesAfterReopening)
{
    QUrl uri;
    {
        auto stack = openStack(path());
        auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
        // Before the save the identifier is temporary: no store in the URI and a key that starts
        // with t.
        EXPECT_TRUE(ann->objectID()->URIRepresentation().toString().startsWith(QStringLiteral("x-coredata:///Person/t")));
        ASSERT_TRUE(stack.context->save());
        // Read again after the save, which replaced the temporary identifier. The URI now names
        // the store and ends in p plus the primary key, so key 1 gives Person/p1.
        uri = ann->objectID()->URIRepresentation();
        EXPECT_EQ(uri.toString(),
                  QStringLiteral("x-coredata://%1/Person/p%2")
                      .arg(stack.store->identifier().toLower()) // URLs keep host names in lower case
                      .arg(ann->objectID()->primaryKey()));
    }
    auto stack = openStack(path());
    // This coordinator is new and has never seen ann, so the URI alone must lead to the store, the
    // entity and the key.
    const auto id = stack.coordinator->managedObjectIDForURIRepresentation(uri);
    ASSERT_TRUE(id);
    Error error;
    auto ann = stack.context->existingObjectWithID(id, &error);
    ASSERT_TRUE(ann) << error.description().toStdString();
    EXPECT_EQ(ann->valueForKey(QStringLiteral("name")), QStringLiteral("Ann"));
    EXPECT_EQ(ann->objectID()->URIRepresentation(), uri);

    // In turn: an entity the model doesn't have, a store that isn't open here, a temporary key and
    // another scheme. The first and third name the right store, so the store can't be what gets
    // them refused.
    const QString bad[] = {QStringLiteral("x-coredata://%1/Nothing/p1").arg(stack.store->identifier()),
                           QStringLiteral("x-coredata://00000000-0000-0000-0000-000000000000/Person/p1"),
                           QStringLiteral("x-coredata://%1/Person/t1").arg(stack.store->identifier()),
                           QStringLiteral("https://example.org/Person/p1")};
    for (const QString &text : bad)
        EXPECT_EQ(stack.coordinator->managedObjectIDForURIRepresentation(QUrl(text)), nullptr) << text.toStdString();
}

TEST_F(PersistentStoreCoordinatorTest, aReadOnlyStoreReadsButRefusesToSave)
{
    {
        auto stack = openStack(path());
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
        ASSERT_TRUE(stack.context->save());
    }
    // Read after the writing stack has closed and before the read-only one opens the file. The
    // comparison at the end then shows that neither the opening nor the failed save wrote to it.
    const QByteArray before = [&] {
        QFile file(path());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    auto stack = openStack(path(), companyModel(), {{PersistentStore::ReadOnlyOption, true}});
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    EXPECT_TRUE(stack.store->isReadOnly());
    auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    ASSERT_EQ(people.size(), 1);
    // The object itself can be changed; the refusal comes with the save, and the change stays
    // pending afterwards.
    people.first()->setValueForKey(QStringLiteral("Bob"), QStringLiteral("name"));
    Error error;
    EXPECT_FALSE(stack.context->save(&error));
    EXPECT_EQ(error.code(), ValidationError::PersistentStoreSaveError);
    EXPECT_TRUE(stack.context->hasChanges());
    QFile file(path());
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(PersistentStoreCoordinatorTest, aStoreOfAnotherModelIsRefusedWithoutMigration)
{
    {
        // Opening is enough here: it records the model in the file though no object is saved.
        auto stack = openStack(path());
        ASSERT_TRUE(stack);
    }
    auto other = std::make_shared<ManagedObjectModel>();
    other->addEntity(QStringLiteral("Thing")).addAttribute(QStringLiteral("name"), AttributeType::String);
    auto stack = openStack(path(), other);
    EXPECT_FALSE(stack);
    EXPECT_EQ(stack.error.code(), ValidationError::PersistentStoreIncompatibleVersionHashError);
    // With migration allowed the failure is another one: there is no step to the other model and
    // inferring one wasn't asked for, so the error is a MigrationError and no longer the hash
    // mismatch.
    auto migrating = openStack(path(), other, {{PersistentStore::MigratePersistentStoresAutomaticallyOption, true}});
    EXPECT_FALSE(migrating);
    EXPECT_EQ(migrating.error.code(), ValidationError::MigrationError);
}

TEST_F(PersistentStoreCoordinatorTest, anInMemoryStoreWorksWithoutAFile)
{
    auto stack = openStack({}, companyModel(), {}, PersistentStore::InMemoryStoreType);
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ann->addObject(insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X")}}),
                   QStringLiteral("cars"));
    ASSERT_TRUE(stack.context->save());
    // The reset empties the context, so the fetch and the cars relationship must be answered by
    // the store.
    stack.context->reset();
    FetchRequest request(QStringLiteral("Person"));
    request.predicate = where(QStringLiteral("name"), QStringLiteral("Ann"));
    const auto people = stack.context->fetchObjects(request);
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people.first()->objectsForKey(QStringLiteral("cars")).size(), 1);
    EXPECT_EQ(stack.context->countForFetchRequest(request), 1);
}

// ---- Migration ----

// The person model in two versions: version 2 gives people a nickname (default "none"),
// takes their score away and drops companies.
ManagedObjectModelPtr personModel(const QString &version, bool second)
{
    // second picks the layout, version is just the label stored with it. The model is returned
    // unfinished; where a test compares layouts or calls StoreMigration itself, it calls finish()
    // first.
    auto model = std::make_shared<ManagedObjectModel>();
    auto &person = model->addEntity(QStringLiteral("Person"));
    person.addAttribute(QStringLiteral("name"), AttributeType::String);
    if (!second)
        person.addAttribute(QStringLiteral("score"), AttributeType::Double);
    else
        person.addAttribute(QStringLiteral("nickname"), AttributeType::String).defaultValue = QStringLiteral("none");
    // cars and owner name each other as inverses, so adding a car to a person also sets its owner.
    // The completions below rely on that when they look up toOne.
    person.addToMany(QStringLiteral("cars"), QStringLiteral("Car"), QStringLiteral("owner"));
    auto &car = model->addEntity(QStringLiteral("Car"));
    car.addAttribute(QStringLiteral("plate"), AttributeType::String);
    car.addToOne(QStringLiteral("owner"), QStringLiteral("Person"), QStringLiteral("cars"));
    if (!second)
        model->addEntity(QStringLiteral("Company")).addAttribute(QStringLiteral("name"), AttributeType::String);
    model->setVersionIdentifiers({version});
    return model;
}

class MigrationTest : public StoreTest
{
protected:
    // Returns void because the ASSERT macros return from the function they stand in. Leaving it
    // closes the stack, so the migration finds a file that is no longer open.
    void fillVersion1()
    {
        auto stack = openStack(path(), personModel(QStringLiteral("1"), false));
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
        // The scores lie on either side of 2, the limit in the custom mapping below: Ann is kept
        // and Bob dropped there.
        auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("score"), 4.5}});
        ann->addObject(insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X-1")}}),
                       QStringLiteral("cars"));
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}, {QStringLiteral("score"), 1.0}});
        insert(stack.context, QStringLiteral("Company"), {{QStringLiteral("name"), QStringLiteral("Acme")}});
        ASSERT_TRUE(stack.context->save());
        QVariantMap metadata = stack.coordinator->metadataForPersistentStore(stack.store);
        metadata.insert(QStringLiteral("ModelVersion"), QStringLiteral("1"));
        // Metadata set on the coordinator waits for a save, so a second one follows although no
        // object has changed since the first.
        stack.coordinator->setMetadata(metadata, stack.store);
        ASSERT_TRUE(stack.context->save());
    }

    // Puts the stack together by hand instead of with openStack(), since the steps have to be in
    // place before the store is added: adding it is what runs the migration. A failure ends up in
    // stack.error, so callers test the stack before they use it.
    Stack openVersion2(const QHash<QString, StoreMigrationStep::EntityMapping> &mappings = {},
                       const StoreMigrationStep::Completion &completion = {})
    {
        StoreMigrationStep step;
        step.sourceModel = personModel(QStringLiteral("1"), false);
        step.destinationModel = personModel(QStringLiteral("2"), true);
        step.entityMappings = mappings;
        step.completion = completion;
        Stack stack;
        stack.coordinator = PersistentStoreCoordinator::create(personModel(QStringLiteral("2"), true));
        stack.coordinator->setMigrationSteps({step});
        stack.store = stack.coordinator->addPersistentStoreWithType(
            PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path()),
            {{PersistentStore::MigratePersistentStoresAutomaticallyOption, true},
             {PersistentStore::InferMappingModelAutomaticallyOption, true}},
            &stack.error);
        stack.context = ManagedObjectContext::create();
        stack.context->setPersistentStoreCoordinator(stack.coordinator);
        return stack;
    }
};

TEST_F(MigrationTest, lightweightMigrationKeepsACopyOfTheOldFileAndTheData)
{
    fillVersion1();
    auto stack = openVersion2();
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    // The copy is named after the version it holds: 1 here, and 2 for the step from version 2
    // further down.
    const QString backup = path() + QStringLiteral(".1.migrationbackup");
    EXPECT_TRUE(QFileInfo::exists(backup));
    FetchRequest request(QStringLiteral("Person"));
    request.sortDescriptors = {SortDescriptor(QStringLiteral("name"))};
    const auto people = stack.context->fetchObjects(request);
    ASSERT_EQ(names(people), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(people[0]->valueForKey(QStringLiteral("nickname")), QStringLiteral("none"));
    EXPECT_EQ(names(people[0]->objectsForKey(QStringLiteral("cars")), QStringLiteral("plate")), QStringList{"X-1"});
    const QVariantMap metadata = stack.coordinator->metadataForPersistentStore(stack.store);
    EXPECT_EQ(metadata.value(QStringLiteral("ModelVersion")), QStringLiteral("1")); // the users' keys stay
    // Unlike ModelVersion, this key belongs to the store and comes from the new model.
    EXPECT_EQ(metadata.value(PersistentStore::StoreModelVersionIdentifiersKey).toStringList(), QStringList{"2"});
    // New rows do not take the keys of migrated ones.
    insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Cid")}});
    ASSERT_TRUE(stack.context->save());
    // Ann, Bob and Cid: had Cid been given a key already in use, a row would have been overwritten
    // or the save refused.
    EXPECT_EQ(stack.context->countForFetchRequest(FetchRequest(QStringLiteral("Person"))), 3);

    // The copy is the old store, readable with the old model.
    auto old = openStack(backup, personModel(QStringLiteral("1"), false));
    ASSERT_TRUE(old) << old.error.description().toStdString();
    // Version 2 drops companies, so finding Acme shows that the copy was made before the migration
    // changed anything.
    EXPECT_EQ(old.context->countForFetchRequest(FetchRequest(QStringLiteral("Company"))), 1);
}

TEST_F(MigrationTest, aCustomStepMapsEachObjectAndMayDropIt)
{
    fillVersion1();
    // The mapping sees the source row with the score that version 2 no longer has. Bob's 1 is
    // below 2, so false leaves him out; Ann's 4.5 passes and gives the nickname Ann (4.5).
    auto stack = openVersion2({{QStringLiteral("Person"), [](const QVariantMap &source, QVariantMap &destination) {
                                    if (source.value(QStringLiteral("score")).toDouble() < 2)
                                        return false;
                                    destination.insert(QStringLiteral("nickname"),
                                                       QStringLiteral("%1 (%2)").arg(source.value(QStringLiteral("name")).toString())
                                                           .arg(source.value(QStringLiteral("score")).toDouble()));
                                    return true;
                                }}});
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    const auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people.first()->valueForKey(QStringLiteral("nickname")), QStringLiteral("Ann (4.5)"));
}

// A completion fills values from other objects' rows; one that fails leaves the file as it was.
TEST_F(MigrationTest, aCompletionSeesEveryNewRowAndMayFailTheStep)
{
    fillVersion1();
    // Works in two passes because a person's row may come before the car's. The first pass files
    // X-1 under Ann's key and the second writes it as her nickname; Bob owns no car, isn't in the
    // hash and keeps the default none.
    auto platesAsNicknames = [](SQLiteStore::Dump &dump) {
        QHash<qint64, QString> plateOfOwner;
        for (const auto &row : std::as_const(dump.rows))
            if (row.entityName == QStringLiteral("Car") && row.toOne.contains(QStringLiteral("owner")))
                plateOfOwner.insert(row.toOne.value(QStringLiteral("owner")).second, row.values.value(QStringLiteral("plate")).toString());
        for (auto &row : dump.rows)
            if (row.entityName == QStringLiteral("Person") && plateOfOwner.contains(row.pk))
                row.values.insert(QStringLiteral("nickname"), plateOfOwner.value(row.pk));
        return true;
    };
    {
        // The failing run comes first, so the same file can show that it was left at version 1 and
        // then be migrated for good.
        auto failing = openVersion2({}, [](SQLiteStore::Dump &) { return false; });
        EXPECT_FALSE(failing);
        EXPECT_EQ(failing.error.code(), ValidationError::MigrationError);
    }
    auto old = openStack(path(), personModel(QStringLiteral("1"), false));
    ASSERT_TRUE(old) << old.error.description().toStdString();
    EXPECT_EQ(old.context->countForFetchRequest(FetchRequest(QStringLiteral("Company"))), 1);
    // Closes the version 1 stack before the next migration works on the file.
    old = {};

    auto stack = openVersion2({}, platesAsNicknames);
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    FetchRequest request(QStringLiteral("Person"));
    request.sortDescriptors = {SortDescriptor(QStringLiteral("name"))};
    const auto people = stack.context->fetchObjects(request);
    ASSERT_EQ(names(people), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(people[0]->valueForKey(QStringLiteral("nickname")), QStringLiteral("X-1"));
    EXPECT_EQ(people[1]->valueForKey(QStringLiteral("nickname")), QStringLiteral("none"));
}

// Version 3 adds a badge to people, first among their attributes, in one of four forms; only a
// plain optional one can be added to the file as it stands.
enum class Badge { Plain, WithDefault, Indexed, Required };

// Declares the badge ahead of name and nickname, while a column added to an existing table goes to
// the end; the in-place test tells the two ways apart by that. The result is finished, or null if
// finishing fails.
ManagedObjectModelPtr personModelWithBadge(Badge form)
{
    auto model = std::make_shared<ManagedObjectModel>();
    auto &person = model->addEntity(QStringLiteral("Person"));
    auto &badge = person.addAttribute(QStringLiteral("badge"), AttributeType::String);
    // The other three forms differ from Plain in a single property each, so a refusal can be put
    // down to that property.
    badge.optional = form != Badge::Required;
    badge.indexed = form == Badge::Indexed;
    if (form == Badge::WithDefault)
        badge.defaultValue = QStringLiteral("-");
    person.addAttribute(QStringLiteral("name"), AttributeType::String);
    person.addAttribute(QStringLiteral("nickname"), AttributeType::String).defaultValue = QStringLiteral("none");
    person.addToMany(QStringLiteral("cars"), QStringLiteral("Car"), QStringLiteral("owner"));
    auto &car = model->addEntity(QStringLiteral("Car"));
    car.addAttribute(QStringLiteral("plate"), AttributeType::String);
    car.addToOne(QStringLiteral("owner"), QStringLiteral("Person"), QStringLiteral("cars"));
    model->setVersionIdentifiers({QStringLiteral("3")});
    Error error;
    return model->finish(&error) ? model : nullptr;
}

TEST(StoreLayoutTest, onlyPlainOptionalAttributesAreColumnsAddedInPlace)
{
    auto finished = [](ManagedObjectModelPtr model) {
        Error error;
        return model->finish(&error) ? model : nullptr;
    };
    const auto one = finished(personModel(QStringLiteral("1"), false));
    const auto two = finished(personModel(QStringLiteral("2"), true));
    using Added = QList<std::pair<QString, QString>>;
    EXPECT_EQ(SQLiteStore::addedColumns(two.get(), personModelWithBadge(Badge::Plain).get()), (Added{{"Person", "badge"}}));
    // An empty list stands for two answers: nothing to add, as here, or a change that can't be
    // made by adding columns, as in the checks below. A caller can't tell them apart from the
    // list.
    EXPECT_EQ(SQLiteStore::addedColumns(two.get(), two.get()), Added{});
    for (Badge form : {Badge::WithDefault, Badge::Indexed, Badge::Required})
        EXPECT_EQ(SQLiteStore::addedColumns(two.get(), personModelWithBadge(form).get()), Added{}) << int(form);
    // Version 2 also takes a column and a table away.
    EXPECT_EQ(SQLiteStore::addedColumns(one.get(), two.get()), Added{});
}

// The badge is added to the file as it stands: the rows keep their keys and relationships, the
// completion fills the badge from the rows it asked for, and a second run over the migrated file
// changes nothing.
TEST_F(MigrationTest, aStepThatOnlyAddsColumnsChangesTheFileInPlace)
{
    fillVersion1();
    // The temporary stack is gone at the end of this statement, which leaves a closed file at
    // version 2 for the step to work on.
    ASSERT_TRUE(openVersion2());
    StoreMigrationStep step;
    step.sourceModel = personModel(QStringLiteral("2"), true);
    Error finishing;
    // No coordinator takes part here, so the step is given models that are finished already; the
    // destination comes finished from personModelWithBadge().
    ASSERT_TRUE(step.sourceModel->finish(&finishing));
    step.destinationModel = personModelWithBadge(Badge::Plain);
    QStringList seen;
    step.completion = [&](SQLiteStore::Dump &dump) {
        QHash<qint64, QString> plateOfOwner;
        for (const auto &row : std::as_const(dump.rows)) {
            seen << row.entityName;
            if (row.entityName == QStringLiteral("Car"))
                plateOfOwner.insert(row.toOne.value(QStringLiteral("owner")).second, row.values.value(QStringLiteral("plate")).toString());
        }
        for (auto &row : dump.rows)
            if (row.entityName == QStringLiteral("Person") && plateOfOwner.contains(row.pk))
                row.values.insert(QStringLiteral("badge"), plateOfOwner.value(row.pk));
        return true;
    };
    // The completion needs both: cars to read the plates from and people to write the badge to.
    step.completionEntities = {QStringLiteral("Person"), QStringLiteral("Car")};
    auto columnsOfPeople = [&] {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {path(), QStringLiteral("SELECT name FROM pragma_table_info('Person')")});
        shell.waitForFinished();
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    };
    for (int run = 0; run < 2; ++run) {
        // seen starts empty in both runs and is filled in both, so the completion also runs over a
        // file that is already migrated. It must therefore give the same result when repeated.
        seen.clear();
        Error error;
        ASSERT_TRUE(StoreMigration::migrateSQLiteFile(path(), {step}, &error)) << error.description().toStdString();
        seen.removeDuplicates();
        seen.sort();
        EXPECT_EQ(seen, (QStringList{"Car", "Person"})) << run;
        // Made anew, the layout would hold the badge first, as the model does.
        EXPECT_EQ(columnsOfPeople().last(), QStringLiteral("badge")) << run;

        // Opened without the migration option, so the file must pass as version 3 although its
        // columns are in another order than the model's attributes.
        auto stack = openStack(path(), personModelWithBadge(Badge::Plain));
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
        FetchRequest request(QStringLiteral("Person"));
        request.sortDescriptors = {SortDescriptor(QStringLiteral("name"))};
        const auto people = stack.context->fetchObjects(request);
        ASSERT_EQ(names(people), (QStringList{"Ann", "Bob"})) << run;
        EXPECT_EQ(people[0]->valueForKey(QStringLiteral("badge")), QStringLiteral("X-1")) << run;
        // Bob has no car, so the completion leaves his badge alone, and a plain added column gives
        // him null, not an empty string.
        EXPECT_FALSE(people[1]->valueForKey(QStringLiteral("badge")).isValid()) << run;
        EXPECT_EQ(names(people[0]->objectsForKey(QStringLiteral("cars")), QStringLiteral("plate")), QStringList{"X-1"}) << run;
        EXPECT_EQ(stack.coordinator->metadataForPersistentStore(stack.store).value(PersistentStore::StoreModelVersionIdentifiersKey)
                      .toStringList(),
                  QStringList{"3"});
    }
    // A step done in place keeps a copy of version 2 as well.
    EXPECT_TRUE(QFileInfo::exists(path() + QStringLiteral(".2.migrationbackup")));
}

TEST_F(MigrationTest, withoutAWayThereTheFileStaysAsItWas)
{
    fillVersion1();
    auto stack = PersistentStoreCoordinator::create(personModel(QStringLiteral("2"), true));
    Error error;
    // The option that allows migration isn't enough by itself: no steps are set and no inferred
    // mapping is asked for, so there is no way from version 1 to 2.
    EXPECT_FALSE(stack->addPersistentStoreWithType(PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path()),
                                                   {{PersistentStore::MigratePersistentStoresAutomaticallyOption, true}}, &error));
    EXPECT_EQ(error.code(), ValidationError::MigrationError);
    auto old = openStack(path(), personModel(QStringLiteral("1"), false));
    ASSERT_TRUE(old) << old.error.description().toStdString();
    EXPECT_EQ(old.context->countForFetchRequest(FetchRequest(QStringLiteral("Person"))), 2);
}

} // namespace

namespace {

TEST_F(PersistentStoreCoordinatorTest, migratingAStoreToAnotherFileAndType)
{
    auto stack = openStack(path());
    ASSERT_TRUE(stack);
    auto ann = insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ann->addObject(insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X")}}),
                   QStringLiteral("cars"));
    auto list = insert(stack.context, QStringLiteral("Playlist"), {{QStringLiteral("name"), QStringLiteral("Mix")}});
    // Added in reverse alphabetical order, so a move that lost or sorted the order of the songs
    // would show.
    for (const char *title : {"b", "a"})
        list->addObject(insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("title"), QString::fromLatin1(title)}}),
                        QStringLiteral("songs"));
    QVariantMap metadata = stack.coordinator->metadataForPersistentStore(stack.store);
    metadata.insert(QStringLiteral("ModelVersion"), QStringLiteral("8"));
    stack.coordinator->setMetadata(metadata, stack.store);
    ASSERT_TRUE(stack.context->save());
    stack.context->reset();

    struct Case
    {
        const char *name;
        QString type;
        QString file;
    };
    // The moves form a chain, since persistentStores().first() is the store the round before made:
    // the original goes to XML, and the XML store then to moved.sqlite. XML is thus tested as a
    // target and as a source.
    const Case cases[] = {{"XML", PersistentStore::XMLStoreType, path(QStringLiteral("moved.xml"))},
                          {"SQLite", PersistentStore::SQLiteStoreType, path(QStringLiteral("moved.sqlite"))}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        auto moved = stack.coordinator->migratePersistentStore(stack.coordinator->persistentStores().first(),
                                                               QUrl::fromLocalFile(c.file), {}, c.type, &error);
        ASSERT_TRUE(moved) << error.description().toStdString();
        // The new store takes the old one's place in the coordinator instead of joining it.
        EXPECT_EQ(stack.coordinator->persistentStores(), QList<PersistentStorePtr>{moved});
        EXPECT_EQ(moved->type(), c.type);
        EXPECT_EQ(stack.coordinator->metadataForPersistentStore(moved).value(QStringLiteral("ModelVersion")), QStringLiteral("8"));
        // Without the reset the context could answer from objects of the store just replaced.
        stack.context->reset();
        const auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
        ASSERT_EQ(people.size(), 1);
        EXPECT_EQ(names(people.first()->objectsForKey(QStringLiteral("cars")), QStringLiteral("plate")), QStringList{"X"});
        const auto lists = stack.context->fetchObjects(FetchRequest(QStringLiteral("Playlist")));
        ASSERT_EQ(lists.size(), 1);
        EXPECT_EQ(names(lists.first()->objectsForKey(QStringLiteral("songs")), QStringLiteral("title")), (QStringList{"b", "a"}));
    }
    // The original at path() has stayed on disk through both moves, so it can serve as a target
    // that is already taken.
    Error error;
    EXPECT_FALSE(stack.coordinator->migratePersistentStore(stack.coordinator->persistentStores().first(),
                                                           QUrl::fromLocalFile(path()), {}, PersistentStore::SQLiteStoreType,
                                                           &error));
    EXPECT_TRUE(error); // the old file is in the way
}

} // namespace
