/*
 * Checks the XML store through the file it writes: values and relationships read back, equal edits
 * giving equal bytes, metadata handled without a coordinator, and saves that must fail. The tests
 * follow one pattern: open a stack, edit through its context, save, then open a new stack on the
 * same path or read the raw file. What the second stack finds must have come from disk, since each
 * stack has its own coordinator and context.
 */
#include "StoreTestSupport.h"

#include "Platform/Foundation/Date.h"

#include <QFile>
#include <QFileDevice>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace platform;
using namespace storetest;

namespace {

class XMLStoreTest : public StoreTest
{
protected:
    // The name is fixed, so repeated open() calls within a test reach the same file.
    QString xmlPath() const { return path(QStringLiteral("RunLog.xml")); }
    Stack open(const QVariantMap &options = {}) { return openStack(xmlPath(), companyModel(), options, PersistentStore::XMLStoreType); }
};

TEST_F(XMLStoreTest, objectsAndRelationshipsSurviveReopening)
{
    {
        auto stack = open();
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
        // Values that are easily damaged in text: markup characters and quotes, a date with a
        // fraction, the bytes 0x00 and 0xff, and 0.1, which has no exact binary form and is
        // compared for equality below. The explicit length 2 matters, because the array would
        // otherwise end at its leading zero byte.
        auto ann = insert(stack.context, QStringLiteral("Person"),
                          {{QStringLiteral("name"), QStringLiteral("Ann <&> \"x\"")},
                           {QStringLiteral("birth"), QVariant::fromValue(Date(1000.25))},
                           {QStringLiteral("photo"), QByteArray("\x00\xff", 2)},
                           {QStringLiteral("score"), 0.1}});
        ann->addObject(insert(stack.context, QStringLiteral("Car"), {{QStringLiteral("plate"), QStringLiteral("X")}}),
                       QStringLiteral("cars"));
        auto list = insert(stack.context, QStringLiteral("Playlist"), {{QStringLiteral("name"), QStringLiteral("Mix")}});
        // Not in alphabetical order, so a store that sorted by title would fail the check after
        // reopening.
        for (const char *title : {"b", "a", "c"})
            list->addObject(insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("title"), QString::fromLatin1(title)}}),
                            QStringLiteral("songs"));
        ASSERT_TRUE(stack.context->save());
    }
    QFile file(xmlPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readLine().startsWith("<?xml"));
    file.close();

    auto stack = open();
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    const auto people = stack.context->fetchObjects(FetchRequest(QStringLiteral("Person")));
    ASSERT_EQ(people.size(), 1);
    const auto ann = people.first();
    EXPECT_EQ(ann->valueForKey(QStringLiteral("name")), QStringLiteral("Ann <&> \"x\""));
    EXPECT_EQ(ann->valueForKey(QStringLiteral("birth")).value<Date>(), Date(1000.25));
    EXPECT_EQ(ann->valueForKey(QStringLiteral("photo")).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(ann->valueForKey(QStringLiteral("score")).toDouble(), 0.1);
    EXPECT_EQ(names(ann->objectsForKey(QStringLiteral("cars")), QStringLiteral("plate")), QStringList{"X"});
    const auto lists = stack.context->fetchObjects(FetchRequest(QStringLiteral("Playlist")));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(names(lists.first()->objectsForKey(QStringLiteral("songs")), QStringLiteral("title")), (QStringList{"b", "a", "c"}));

    // Deleting and saving again rewrites the file without the rows.
    stack.context->deleteObject(ann);
    ASSERT_TRUE(stack.context->save());
    auto again = open();
    EXPECT_EQ(again.context->countForFetchRequest(FetchRequest(QStringLiteral("Person"))), 0);
    // The car was never deleted by hand; it goes through the cascade on Person's cars.
    EXPECT_EQ(again.context->countForFetchRequest(FetchRequest(QStringLiteral("Car"))), 0);
}

// The same edits, made twice in two stores that start as copies of one file, write the same
// bytes, wherever the objects happen to lie in memory: the first run's objects stay alive while
// the second runs, and blocks of other sizes allocated between the edits scatter them.
TEST_F(XMLStoreTest, theSameEditsWriteTheSameBytes)
{
    {
        // Opening alone must already write the file, which is then copied. Two stores created
        // separately could differ before any edit.
        auto stack = open();
        ASSERT_TRUE(stack) << stack.error.description().toStdString();
    }
    const QString first = path(QStringLiteral("First.xml"));
    const QString second = path(QStringLiteral("Second.xml"));
    ASSERT_TRUE(QFile::copy(xmlPath(), first));
    ASSERT_TRUE(QFile::copy(xmlPath(), second));

    // Lives outside the lambda so the blocks of both runs stay allocated until the test ends.
    std::vector<std::unique_ptr<char[]>> scatter;
    // ASSERT macros need a function returning void, so this lambda uses EXPECT and returns early
    // with a Stack that tests false; the ASSERT after both runs stops the test. Returning the
    // stack also keeps the first run's context alive during the second.
    auto edit = [&](const QString &file, size_t spread) {
        Stack stack = openStack(file, companyModel(), {}, PersistentStore::XMLStoreType);
        EXPECT_TRUE(stack) << stack.error.description().toStdString();
        if (!stack)
            return stack;
        const auto context = stack.context;
        auto text = [](const char *prefix, int i) { return QString::fromLatin1(prefix) + QString::number(i); };
        auto garage = insert(context, QStringLiteral("Garage"), {{QStringLiteral("name"), QStringLiteral("Shed")}});
        auto list = insert(context, QStringLiteral("Playlist"), {{QStringLiteral("name"), QStringLiteral("Mix")}});
        ManagedObjectList tags, people;
        for (int i = 0; i < 4; ++i)
            tags << insert(context, QStringLiteral("Tag"), {{QStringLiteral("name"), text("t", i)}});
        for (int i = 0; i < 12; ++i) {
            auto person = insert(context, QStringLiteral("Person"), {{QStringLiteral("name"), text("p", i)}});
            // The block sizes cycle through 1 to 5 times spread: 24 to 120 bytes in the first run,
            // 136 to 680 in the second.
            scatter.push_back(std::make_unique<char[]>(spread * size_t(1 + i % 5)));
            person->addObject(insert(context, QStringLiteral("Car"), {{QStringLiteral("plate"), text("C", i)}}),
                              QStringLiteral("cars"));
            auto song = insert(context, QStringLiteral("Song"), {{QStringLiteral("title"), text("s", i)}});
            list->addObject(song, QStringLiteral("songs"));
            // Twelve songs over four tags: tag 0 gets songs 0, 4 and 8, so each tag ends up with
            // three.
            song->addObject(tags[i % tags.size()], QStringLiteral("tags"));
            person->setValueForKey(toVariant(song), QStringLiteral("favourite"));
            // Even numbers make trucks and odd ones bikes, six of each, so one relationship mixes
            // two entities.
            garage->addObject(insert(context, i % 2 ? QStringLiteral("Bike") : QStringLiteral("Truck"),
                                     {{QStringLiteral("wheels"), 2 + i % 5}}),
                              QStringLiteral("vehicles"));
            people << person;
        }
        EXPECT_TRUE(context->save());
        // A second round: a deletion, a change, and new rows that join a relationship read
        // again from the store.
        context->deleteObject(people[3]);
        people[5]->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
        context->refreshObject(garage, false);
        for (int i = 0; i < 6; ++i) {
            // Sets the to-one side only; the garage's vehicles must follow through the inverse.
            insert(context, QStringLiteral("Bike"), {{QStringLiteral("wheels"), 3}, {QStringLiteral("garage"), toVariant(garage)}});
            scatter.push_back(std::make_unique<char[]>(spread * size_t(7 - i)));
        }
        // The 12 vehicles saved in the first round plus the 6 new bikes, which are not saved yet.
        EXPECT_EQ(garage->objectsForKey(QStringLiteral("vehicles")).size(), 18);
        garage->setValueForKey(QStringLiteral("Barn"), QStringLiteral("name"));
        EXPECT_TRUE(context->save());
        return stack;
    };
    const Stack one = edit(first, 24);
    const Stack other = edit(second, 136);
    ASSERT_TRUE(one && other);

    // A file that can't be opened gives an empty array, so two unreadable files would compare
    // equal. The check for a written row below rules that out.
    auto bytes = [](const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray written = bytes(first);
    EXPECT_TRUE(written.contains("pk=\"17\"")) << "the edits reached the file";
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not both files.
    EXPECT_TRUE(written == bytes(second)) << "the two files differ";
}

TEST_F(XMLStoreTest, metadataWithoutOpeningAndReadOnly)
{
    {
        auto stack = open();
        ASSERT_TRUE(stack);
        insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
        ASSERT_TRUE(stack.context->save());
    }
    const QUrl url = QUrl::fromLocalFile(xmlPath());
    Error error;
    // Reads by URL with an empty type, so the store type in the result has to come from the file.
    QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, url, &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(metadata.value(PersistentStore::StoreTypeKey), PersistentStore::XMLStoreType);
    // Added to the map just read, so the entries already there are written back with it.
    metadata.insert(QStringLiteral("ModelVersion"), QStringLiteral("3"));
    ASSERT_TRUE(PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(metadata, {}, url, &error));
    auto stack = open();
    ASSERT_TRUE(stack);
    insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    // This save rewrites the file from an open store, and the added entry must survive it.
    ASSERT_TRUE(stack.context->save());
    EXPECT_EQ(PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, url, &error).value(QStringLiteral("ModelVersion")),
              QStringLiteral("3"));

    auto readOnly = open({{PersistentStore::ReadOnlyOption, true}});
    ASSERT_TRUE(readOnly);
    // Inserting touches the context alone; the refusal is expected at save.
    insert(readOnly.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Cid")}});
    EXPECT_FALSE(readOnly.context->save(&error));
    EXPECT_EQ(error.code(), ValidationError::PersistentStoreSaveError);
}

TEST_F(XMLStoreTest, aFailedWriteLeavesTheOldFileAndTheChanges)
{
    auto stack = open();
    ASSERT_TRUE(stack);
    insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    ASSERT_TRUE(stack.context->save());
    QFile file(xmlPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Taken after a good save, as the exact bytes the failed save must leave behind.
    const QByteArray before = file.readAll();
    file.close();
    // The folder cannot be written; the superuser writes anyway, so a folder in the way of the
    // temporary file stops the write for it.
    const bool superuser = geteuid() == 0;
    // Kept to be put back later: without write permission on the folder, neither the last save nor
    // the removal of the folder could work.
    const auto permissions = QFile::permissions(folder.path());
    QDir blocker(folder.path());
    if (superuser) {
        // Must run before the rename below, as RunLog.xml.kept starts with the same prefix and
        // would be deleted too.
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
            if (name.startsWith(QLatin1String("RunLog.xml.")))
                QFile::remove(folder.filePath(name));
        QFile::rename(xmlPath(), xmlPath() + QStringLiteral(".kept"));
        // A directory now stands at the store's own path. A file can be neither written nor
        // renamed over it, even by the superuser.
        ASSERT_TRUE(blocker.mkpath(QStringLiteral("RunLog.xml/inside")));
    } else {
        // Files inside stay readable, but none can be created, renamed or removed. An existing
        // file could still be written in place, so this blocks a save that needs a new file.
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    insert(stack.context, QStringLiteral("Person"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    Error error;
    EXPECT_FALSE(stack.context->save(&error));
    // Undone before the results are checked, so a failed EXPECT doesn't leave the folder blocked.
    // The directory has to go first, or the kept file couldn't take its name back.
    if (superuser) {
        ASSERT_TRUE(QDir(xmlPath()).removeRecursively());
        ASSERT_TRUE(QFile::rename(xmlPath() + QStringLiteral(".kept"), xmlPath()));
    } else {
        QFile::setPermissions(folder.path(), permissions);
    }
    EXPECT_EQ(error.code(), ValidationError::PersistentStoreSaveError);
    // The context must still hold Bob as unsaved, or the retry below would have nothing to write.
    EXPECT_TRUE(stack.context->hasChanges());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    ASSERT_TRUE(stack.context->save()); // the changes are saved once the file can be written
    // Ann from the first save and Bob from the retry, counted by a new stack reading the file.
    EXPECT_EQ(open().context->countForFetchRequest(FetchRequest(QStringLiteral("Person"))), 2);
}

} // namespace
