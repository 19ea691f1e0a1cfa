// The track network's document over its real file in the application-support folder: a new
// store, a file that is no store (put aside, never deleted, the user told), a store held by
// another instance, an unreadable one (left alone), an older model version (migrated after a
// backup) and the reset.

#include "TestSupport.h"

#include "LandmarksModelController.h"
#include "TNCollection.h"
#include "TNDocument.h"
#include "TNLandmark.h"
#include "TNModelDescription.h"
#include "TNPath.h"
#include "TrackNetworkMigration.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace TNDocumentTests {

// Asks the sqlite3 command-line program, a separate process, so the answer comes from the file on
// disk and not from objects a document holds in memory. The newline after the result is trimmed,
// so a count of three reads "3". If the program cannot start or the statement fails, the answer is
// empty, as only standard output is read. The wait ends after 30 seconds at the latest.
QString sqlite(const QString &path, const QString &command)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, command});
    shell.waitForFinished(30000);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that needs
// the difference checks for existence as well.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TNDocumentTest : public ::testing::Test
{
protected:
    // The path is the document's own and not a temporary one. It must not be empty, because the
    // folder to clear is derived from it. Clearing here too removes what an interrupted run left
    // behind.
    void SetUp() override
    {
        path = TNDocument::persistentStorePath();
        ASSERT_FALSE(path.isEmpty());
        clearFolder();
    }

    void TearDown() override
    {
        // Migrations still running finish before their documents go.
        moraveltest::runMainLoopFor(300);
        // Disposing closes the store and gives its lock file back, so it comes before the files
        // are deleted. Some tests have disposed their document already, so dispose is called on it
        // a second time here.
        for (const auto &document : documents)
            document->dispose();
        documents.clear();
        clearFolder();
    }

    // Every file of the track network in the support folder goes: the tests share the folder.
    void clearFolder()
    {
        // The name pattern covers the store, its lock, the -wal and -shm files, backups and files
        // put aside, as they all begin with the store's name. A new kind of file with another
        // beginning would survive from one test to the next.
        QDir folder = QFileInfo(path).dir();
        for (const QString &name : folder.entryList({QStringLiteral("TrailNetworkStore*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString each = folder.filePath(name);
            // One test puts a folder in the place of the store, which QFile::remove could not
            // delete.
            if (QFileInfo(each).isDir())
                QDir(each).removeRecursively();
            else
                QFile::remove(each);
        }
    }

    // Bare names, without the folder. The store and its lock are in the list too, so an empty list
    // means that nothing at all was written.
    QStringList filesBeside() const
    {
        return QFileInfo(path).dir().entryList({QStringLiteral("TrailNetworkStore*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // A document configured here; answers the completion's error once it came.
    std::shared_ptr<TNDocument> open(std::optional<platform::Error> &result,
                                     const QList<platform::StoreMigrationStep> &steps = {}, bool setSteps = false)
    {
        auto document = std::make_shared<TNDocument>();
        // Registered before configuring, so TearDown disposes the document even if its completion
        // never comes.
        documents << document;
        // The flag separates "leave the document's own steps" from "use this list", because an
        // empty list is a valid choice and could not say which is meant.
        if (setSteps)
            document->setModelMigrationSteps(steps);
        // The completion writes through a reference, so result must live until it has been called.
        // An empty optional means no answer yet; a value that converts to false means success, and
        // one that converts to true is the error.
        document->configureMainDocument([&result](const platform::Error &error) { result = error; });
        // After a timeout the optional is still empty and the document is returned all the same.
        // Callers therefore assert result before they look at *result.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return result.has_value(); }));
        return document;
    }

    QString path;
    QList<std::shared_ptr<TNDocument>> documents;
};

TEST_F(TNDocumentTest, anInMemoryDocumentTouchesNoFileAndAnswersAfterItsMigration)
{
    auto document = std::make_shared<TNDocument>();
    documents << document;
    // Has to be set before configuring, which is where the store is made.
    document->setIsInMemoryStore(true);
    std::optional<platform::Error> result;
    document->configureMainDocument([&](const platform::Error &error) { result = error; });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    ASSERT_TRUE(document->modelManager());
    // The completion comes only after the migration has written its version, so the setting and
    // the three collections can be read without another wait.
    EXPECT_EQ(document->modelManager()->integerForKey(TrackNetworkMigration::VersionKey, TrackNetworkMigration::Category), 9);
    EXPECT_EQ(document->modelManager()->countOfCollections(), 3);
    EXPECT_TRUE(filesBeside().isEmpty());

    // This one comes ready for use: its manager is there without configuring it or turning the
    // main loop. It is added to documents only to be disposed.
    const auto test = TNDocument::testDocument();
    documents << test;
    EXPECT_TRUE(test->isInMemoryStore());
    EXPECT_TRUE(test->modelManager());
}

TEST_F(TNDocumentTest, aFirstOpeningMakesTheStoreWithItsLockAndTheSystemCollections)
{
    std::optional<platform::Error> result;
    auto document = open(result);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << result->description().toStdString();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(TNDocument::lockFilePath(path)));
    ASSERT_TRUE(document->modelManager());
    EXPECT_EQ(document->modelManager()->managedObjectContext(), document->managedObjectContext());
    EXPECT_EQ(document->undoManager(), document->managedObjectContext()->undoManager());
    // What the opening itself writes, such as the system collections, must not be left as
    // something the user can undo. That may settle a little after the completion, hence the wait.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return !document->undoManager()->canUndo(); }, 2000));
    // Read from the file while the document is open, so the collections and the version have been
    // saved and do not only exist in its context.
    EXPECT_EQ(sqlite(path, QStringLiteral("SELECT count(*) FROM TNCollection")), "3");
    EXPECT_EQ(sqlite(path, QStringLiteral("SELECT value FROM TNSettings WHERE category = 'migration' AND key = 'version'")), "9");
    EXPECT_EQ(sqlite(path, QStringLiteral("PRAGMA integrity_check")), "ok");

    // What the user adds is saved through the document and is there at the next opening.
    document->modelManager()->addLandmarkAtCoordinate({47.37, 8.54})->setTitle(QStringLiteral("Lindenhof"));
    platform::Error error;
    EXPECT_TRUE(document->save(&error));
    // Without this the second opening would find the lock held and be refused. The check below
    // confirms that the lock file is gone.
    document->dispose();
    EXPECT_FALSE(QFileInfo::exists(TNDocument::lockFilePath(path)));
    // A fresh optional is needed: the first one already has a value, so the wait in open() would
    // end at once.
    std::optional<platform::Error> again;
    auto reopened = open(again);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_EQ(reopened->modelManager()->countOfLandmarks(), 1);
    // The landmarks controller follows the document's manager and lists the stored landmark.
    ASSERT_TRUE(reopened->landmarksModelController());
    EXPECT_EQ(reopened->landmarksModelController()->modelManager(), reopened->modelManager());
    ASSERT_EQ(reopened->landmarksModelController()->fetchedObjects().size(), 1);
    EXPECT_EQ(reopened->landmarksModelController()->fetchedObjects().first()->title(), QStringLiteral("Lindenhof"));
    // Still 3 and not 6: opening an existing store does not make the system collections a second
    // time.
    EXPECT_EQ(reopened->modelManager()->countOfCollections(), 3);
}

// Files that are no store of this model: each is renamed with the date, not deleted; an empty
// store is made; the user hears of it.
struct ForeignCase
{
    const char *name;
    // Makes the foreign file at the store's path before the document is opened.
    std::function<void(const QString &path)> write;
    // Gets the path of the file put aside and checks that its content survived unchanged in what
    // matters.
    std::function<void(const QString &aside)> check;
};

TEST_F(TNDocumentTest, aFileThatIsNoStoreIsPutAsideWithTheDateAndTheUserIsTold)
{
    const QList<ForeignCase> cases{
        {"text",
         [](const QString &path) {
             // The file object is local, so it is closed and its text written out before the
             // document looks at the path.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("my notes, not a database\n");
         },
         [](const QString &aside) { EXPECT_EQ(contents(aside), QByteArray("my notes, not a database\n")); }},
        {"another program's database",
         [](const QString &path) {
             // A valid SQLite database, but without the tables of a store. It shows that being
             // readable by SQLite is not enough to be taken over.
             sqlite(path, QStringLiteral("CREATE TABLE notes (text); INSERT INTO notes VALUES ('keep me')"));
         },
         [](const QString &aside) {
             EXPECT_EQ(sqlite(aside, QStringLiteral("SELECT text FROM notes")), "keep me");
             // Nothing of a store was written into it.
             EXPECT_EQ(sqlite(aside, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Z_METADATA'")), "0");
         }},
        {"a store of another model",
         [](const QString &path) {
             // The hardest case to tell apart: a proper store made by the same platform classes,
             // whose only entity is unknown to the track network's model.
             auto other = std::make_shared<platform::ManagedObjectModel>();
             other->addEntity(QStringLiteral("Note")).addAttribute(QStringLiteral("text"), platform::AttributeType::String);
             // Coordinator and context are locals of the lambda, so they have let the file go
             // before the document opens it.
             auto coordinator = platform::PersistentStoreCoordinator::create(other);
             platform::Error error;
             ASSERT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                                 QUrl::fromLocalFile(path), {}, &error));
             auto context = platform::ManagedObjectContext::create();
             context->setPersistentStoreCoordinator(coordinator);
             context->insertNewObjectForEntityForName(QStringLiteral("Note"))->setValueForKey(QStringLiteral("kept"), QStringLiteral("text"));
             ASSERT_TRUE(context->save(&error));
         },
         [](const QString &aside) { EXPECT_EQ(sqlite(aside, QStringLiteral("SELECT text FROM Note")), "kept"); }},
    };
    for (const ForeignCase &each : cases) {
        SCOPED_TRACE(each.name);
        // The pass before left a new store and a file put aside; both would disturb this one.
        clearFolder();
        each.write(path);
        std::optional<platform::Error> result;
        auto document = open(result);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->domain(), TNDocument::ErrorDomain);
        // Here an error does not mean failure: it tells the user about the moved file, while the
        // document is open on a new store. Code that treats every error as "not opened" would be
        // wrong for this one.
        EXPECT_EQ(result->code(), TNDocument::StoreMovedAsideError);
        const QString aside = document->movedAsidePath();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(aside));
        // Staying in the same folder makes it a plain rename and lets the user find the file
        // beside the new store.
        EXPECT_EQ(QFileInfo(aside).dir(), QFileInfo(path).dir());
        EXPECT_TRUE(QFileInfo(aside).fileName().contains(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"))))
            << aside.toStdString();
        // The text for the user has to name the file, or the user could not find what was moved.
        EXPECT_TRUE(result->localizedFailureReason().contains(QFileInfo(aside).fileName()));
        each.check(aside);
        // An empty, working store is open in its place.
        ASSERT_TRUE(document->modelManager());
        EXPECT_EQ(document->modelManager()->countOfCollections(), 3);
        EXPECT_EQ(sqlite(path, QStringLiteral("PRAGMA integrity_check")), "ok");
        // Gives the lock back, so the next pass is not refused as a store in use.
        document->dispose();
    }
}

TEST_F(TNDocumentTest, aStoreHeldByAnotherInstanceIsRefusedAndLeftAsItIs)
{
    std::optional<platform::Error> first;
    auto holder = open(first);
    ASSERT_TRUE(first);
    ASSERT_FALSE(*first);
    holder->modelManager()->addLandmarkAtCoordinate({46.0, 7.0});
    platform::Error error;
    ASSERT_TRUE(holder->save(&error));
    // Taken after the save, so later differences could come only from the second document.
    const QByteArray before = contents(path);

    // A second document in the same process stands for the other instance, so the lock has to hold
    // between two documents and not just between two processes. open() is not used here, because
    // it turns the main loop and would hide whether the answer came at once.
    auto second = std::make_shared<TNDocument>();
    documents << second;
    std::optional<platform::Error> refused;
    second->configureMainDocument([&](const platform::Error &error) { refused = error; });
    // Refused at once: nothing was opened, so nothing migrates.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain(), TNDocument::ErrorDomain);
    EXPECT_EQ(refused->code(), TNDocument::StoreLockedError);
    EXPECT_TRUE(refused->localizedDescription().contains(QStringLiteral("another instance")));
    EXPECT_FALSE(second->modelManager());
    EXPECT_FALSE(second->managedObjectContext());
    EXPECT_EQ(contents(path), before);
    // The store and its lock make 2, and SQLite's -wal and -shm files count when they exist, so
    // the total is between 2 and 4. One more would mean that the refused document put something
    // aside or made a backup.
    EXPECT_EQ(filesBeside().size(), 2 + (QFileInfo::exists(path + "-wal") ? 1 : 0) + (QFileInfo::exists(path + "-shm") ? 1 : 0));
    // The first document goes on working.
    EXPECT_EQ(holder->modelManager()->countOfLandmarks(), 1);
}

TEST_F(TNDocumentTest, aStoreThatCannotBeReadIsLeftAloneAndNothingIsOpened)
{
    // A folder where the file should be: no program can read it as a store, and it is no file
    // of somebody else's to rename either.
    ASSERT_TRUE(QDir().mkpath(path));
    // A file inside makes it visible if the folder were emptied or replaced by a new one of the
    // same name.
    QFile inside(QDir(path).filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("x");
    inside.close();

    std::optional<platform::Error> result;
    auto document = open(result);
    ASSERT_TRUE(result);
    // Unlike a foreign file, this ends with the error for a store that was not opened: no manager,
    // no path put aside, and the folder still in its place.
    EXPECT_EQ(result->code(), TNDocument::StoreNotOpenedError);
    EXPECT_FALSE(document->modelManager());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(QFileInfo::exists(QDir(path).filePath(QStringLiteral("keep.txt"))));
    EXPECT_TRUE(document->movedAsidePath().isEmpty());
    // The lock is given back: the next try after the user mended the folder succeeds.
    EXPECT_FALSE(QFileInfo::exists(TNDocument::lockFilePath(path)));
}

TEST_F(TNDocumentTest, aStoreOfAnEarlierModelVersionIsMigratedAfterABackupAndKeepsItsData)
{
    // Built afresh, so that it can be changed without touching the model the document uses. The
    // extra entity and the other version identifier make it a different model, and the store made
    // with it needs a migration.
    auto older = TNModelDescription::buildModel();
    older->addEntity(QStringLiteral("TNRetired")).addAttribute(QStringLiteral("note"), platform::AttributeType::String);
    older->setVersionIdentifiers({QStringLiteral("TrackNetwork 0")});
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(older);
        platform::Error error;
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                            QUrl::fromLocalFile(path), {}, &error));
        auto context = platform::ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        // One ordinary row of an entity that both models have; its value is followed into the
        // backup and into the migrated store.
        auto setting = context->insertNewObjectForEntityForName(QStringLiteral("TNSettings"));
        setting->setValueForKey(QStringLiteral("kept"), QStringLiteral("key"));
        setting->setValueForKey(QStringLiteral("test"), QStringLiteral("category"));
        setting->setValueForKey(QStringLiteral("yes"), QStringLiteral("value"));
        ASSERT_TRUE(context->save(&error));
    }
    // Read once the coordinator and context above are gone, as the state before the migration. The
    // later comparison shows that the file at the path was really replaced or rewritten.
    const QByteArray original = contents(path);
    // The step names only the two models and no mapping, so entities found in both carry over by
    // themselves and TNRetired has no counterpart to go to.
    platform::StoreMigrationStep step;
    step.sourceModel = older;
    step.destinationModel = TNModelDescription::model();

    std::optional<platform::Error> result;
    // The document's own steps do not know this made-up older model, so the list replaces them.
    auto document = open(result, {step}, true);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << result->description().toStdString();
    // The backup's name is worked out from the store's path and the source model, so the same
    // older model has to be passed here.
    const QString backup = platform::StoreMigration::backupPath(path, *older);
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_EQ(sqlite(backup, QStringLiteral("SELECT value FROM TNSettings WHERE key = 'kept'")), "yes");
    EXPECT_NE(contents(path), original);
    EXPECT_EQ(document->modelManager()->stringForKey(QStringLiteral("kept"), QStringLiteral("test")), QStringLiteral("yes"));
    // A store for which a migration step exists is not foreign: it is backed up and converted, not
    // put aside with an error.
    EXPECT_TRUE(document->movedAsidePath().isEmpty());
    EXPECT_EQ(sqlite(path, QStringLiteral("PRAGMA integrity_check")), "ok");
}

// Stores of the first released model keep no course ends with their paths: the opening
// migrates them after a backup and takes the ends from each path's course.
TEST_F(TNDocumentTest, pathsOfAStoreOfTheFirstModelVersionGetTheEndsOfTheirCourses)
{
    // Asks for the model of version 1 itself, where the test before alters the current one.
    auto versionOne = TNModelDescription::buildModel(1);
    platform::Error error;
    ASSERT_TRUE(versionOne->finish(&error));
    // The ends to expect are the first point, 46.9/7.4, and the last, 46.9035/7.4011. The middle
    // point lies further east than both, so taking the extremes of the course instead of its ends
    // would give 7.402 and fail.
    const QList<platform::Location> locations{platform::Location(46.9, 7.4), platform::Location(46.901, 7.402),
                                              platform::Location(46.9035, 7.4011)};
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(versionOne);
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                            QUrl::fromLocalFile(path), {}, &error));
        auto context = platform::ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        auto withCourse = context->insertNewObjectForEntityForName(QStringLiteral("TNPath"));
        withCourse->setValueForKey(QStringLiteral("TNPath_course"), QStringLiteral("identifier"));
        auto course = context->insertNewObjectForEntityForName(QStringLiteral("TNPathCourse"));
        course->setValueForKey(QVariant::fromValue(locations), QStringLiteral("locations"));
        // A relationship is set through the same key-value call as an attribute, so the course
        // object has to be wrapped in a variant first.
        withCourse->setValueForKey(platform::toVariant(course), QStringLiteral("course"));
        context->insertNewObjectForEntityForName(QStringLiteral("TNPath"))->setValueForKey(QStringLiteral("TNPath_none"),
                                                                                           QStringLiteral("identifier"));
        ASSERT_TRUE(context->save(&error)) << error.localizedDescription().toStdString();
    }

    std::optional<platform::Error> result;
    // No steps are handed over: the document's own have to lead from version 1 to the current
    // model.
    auto document = open(result);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << result->description().toStdString();
    EXPECT_TRUE(document->movedAsidePath().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(platform::StoreMigration::backupPath(path, *versionOne)));
    const auto manager = document->modelManager();
    ASSERT_TRUE(manager);
    const auto migrated = manager->pathWithIdentifier(QStringLiteral("TNPath_course"));
    ASSERT_TRUE(migrated);
    // Empty when a path has no stored ends, so it is asserted before it is read; the pair holds
    // the start first and the end second.
    const auto ends = migrated->storedCourseEnds();
    ASSERT_TRUE(ends);
    // The tolerance of 1e-7 degrees is about a centimetre on the ground. It allows for rounding in
    // storage, while the points of this course lie hundreds of metres apart.
    EXPECT_NEAR(ends->first.latitude, 46.9, 1e-7);
    EXPECT_NEAR(ends->first.longitude, 7.4, 1e-7);
    EXPECT_NEAR(ends->second.latitude, 46.9035, 1e-7);
    EXPECT_NEAR(ends->second.longitude, 7.4011, 1e-7);
    // Taking the ends only reads the course; its three points must still be there.
    EXPECT_EQ(migrated->courseLocations().size(), 3);
    // A path without a course keeps no ends: what it is compared with decides by the courses.
    const auto bare = manager->pathWithIdentifier(QStringLiteral("TNPath_none"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->storedCourseEnds());
    EXPECT_EQ(sqlite(path, QStringLiteral("PRAGMA integrity_check")), "ok");
}

TEST_F(TNDocumentTest, aResetPutsTheOpenStoreAsideAndContinuesOnAnEmptyOne)
{
    std::optional<platform::Error> result;
    auto document = open(result);
    // Both layers in one check: the completion came, and it carried no error.
    ASSERT_TRUE(result && !*result);
    document->modelManager()->addLandmarkAtCoordinate({46.5, 7.5});
    platform::Error error;
    // Saved before the reset, so that the landmark is in the file and can be looked for there
    // afterwards.
    ASSERT_TRUE(document->save(&error));
    // Taken now, because modelManager() answers the new manager once the reset is done.
    const auto oldManager = document->modelManager();

    std::optional<platform::Error> reset;
    document->resetTrackNetworkModel([&](const platform::Error &error) { reset = error; });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return reset.has_value(); }));
    // No error here, although a file is put aside as with a foreign one: the user asked for it, so
    // there is nothing to tell.
    EXPECT_FALSE(*reset);
    ASSERT_TRUE(document->modelManager());
    // Whoever keeps a manager across a reset holds the old one and has to ask the document again.
    EXPECT_NE(document->modelManager(), oldManager);
    EXPECT_EQ(document->modelManager()->countOfLandmarks(), 0);
    EXPECT_EQ(document->modelManager()->countOfCollections(), 3);
    // The old network is in the file put aside.
    QString aside;
    // The file put aside is the one that ends in ".sqlite" and is not the current store; the
    // ending leaves out the lock and the -wal and -shm files. If none is found, aside stays empty
    // and the assertion below stops the test.
    for (const QString &name : filesBeside())
        if (name.endsWith(QStringLiteral(".sqlite")) && name != QFileInfo(path).fileName())
            aside = QFileInfo(path).dir().filePath(name);
    ASSERT_FALSE(aside.isEmpty());
    // The one landmark saved before the reset is a single row in this table, while the new store
    // counts 0 landmarks: the data moved with the old file and was not copied over.
    EXPECT_EQ(sqlite(aside, QStringLiteral("SELECT count(*) FROM TNLocation")), "1");
    EXPECT_EQ(sqlite(aside, QStringLiteral("PRAGMA integrity_check")), "ok");
}

} // namespace TNDocumentTests
