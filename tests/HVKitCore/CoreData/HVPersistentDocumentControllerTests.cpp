/*
 * Opens note documents whose store was written under an older model and checks what the controller
 * makes of them. A fixture writes a version 1 store to a private folder, while the document class
 * asks for version 2, so opening it needs a migration. The tests then block the migration in
 * place, withhold the migration step or leave the way free, and look at the returned document, the
 * error, the bytes of the store and leftover copies in the temporary folder. A last test covers
 * the names given to those copies.
 */
#include "HVPersistentDocumentController.h"

#include "Platform/AppKit/PersistentDocument.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Store/AttributeDescription.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/PersistentStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Registration and opening have to use the same type string; a type with no registered class fails
// to open.
const QString noteType = QStringLiteral("NoteDocument");

// Version 1 keeps notes with a text; version 2 adds a star count.
ManagedObjectModelPtr noteModel(int version)
{
    auto model = std::make_shared<ManagedObjectModel>();
    auto &note = model->addEntity(QStringLiteral("Note"));
    note.addAttribute(QStringLiteral("text"), AttributeType::String);
    // The default of 0 is the star count expected of notes written before the attribute existed.
    if (version >= 2)
        note.addAttribute(QStringLiteral("stars"), AttributeType::Integer32).defaultValue = 0;
    model->setVersionIdentifiers({QString::number(version)});
    model->finish();
    return model;
}

// Each model is built once, on first use, so the fixture, the document and its migration step
// share the same objects. A version other than 1 gives the second model.
const ManagedObjectModelPtr &modelVersion(int version)
{
    static const ManagedObjectModelPtr first = noteModel(1);
    static const ManagedObjectModelPtr second = noteModel(2);
    return version == 1 ? first : second;
}

// Its current model is version 2, one ahead of the store made by the fixture. The flag decides
// whether it also offers the step that leads from version 1 to version 2.
class NoteDocument : public PersistentDocument
{
public:
    explicit NoteDocument(bool knowsEarlierModel = true)
        : _knowsEarlierModel(knowsEarlierModel)
    {
    }
    ManagedObjectModelPtr managedObjectModel() const override { return modelVersion(2); }
    QList<StoreMigrationStep> migrationSteps() const override
    {
        // With no step on offer there is no way from the stored model to the current one, in place
        // or in a copy.
        if (!_knowsEarlierModel)
            return {};
        StoreMigrationStep step;
        step.sourceModel = modelVersion(1);
        step.destinationModel = modelVersion(2);
        return {step};
    }

private:
    bool _knowsEarlierModel;
};

// Each test starts with a fresh folder holding a version 1 SQLite store with the notes "one" and
// "two". QTemporaryDir deletes the folder when the fixture goes.
class PersistentDocumentControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("Notes.vantrel"));
        auto coordinator = PersistentStoreCoordinator::create(modelVersion(1));
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path),
                                                            {}, nullptr));
        auto context = ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        // The value comes first and the key second in setValueForKey().
        for (const QString &text : {QStringLiteral("one"), QStringLiteral("two")})
            context->insertNewObjectForEntityForName(QStringLiteral("Note"))->setValueForKey(text, QStringLiteral("text"));
        ASSERT_TRUE(context->save());
        // The notes are on disk by now. Context and coordinator are locals, so the tests reach the
        // notes through the file at path.
        context->reset();
    }

    // Migrating in place fails: the store cannot be copied aside next to itself.
    void blockMigrationInPlace()
    {
        // A folder now occupies the name that the migration needs for its backup file.
        ASSERT_TRUE(QDir().mkpath(StoreMigration::backupPath(path, *modelVersion(1))));
    }

    template<typename Controller>
    void registerNotes(Controller &controller, bool knowsEarlierModel = true)
    {
        // The flag is captured by value because the factory is called later, after registerNotes()
        // has returned.
        controller.registerDocumentClass(noteType, [knowsEarlierModel] {
            return std::make_shared<NoteDocument>(knowsEarlierModel);
        });
    }

    // The pattern matches the ending that tmpFileURL() gives its names. The folder is not private
    // to a test, so copies left by an earlier test would show up here too.
    static QStringList migrationCopies()
    {
        return QDir(Folders::temporary()).entryList({QStringLiteral("*-migration.vantrel")}, QDir::Files);
    }

    QByteArray fileBytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    QString path;
};

} // namespace

TEST_F(PersistentDocumentControllerTest, FailedMigrationInPlaceIsRepairedThroughACopy)
{
    blockMigrationInPlace();
    // The platform's own controller is the control: it proves that the blocked backup path really
    // makes the opening fail.
    DocumentController plain;
    registerNotes(plain);
    Error plainError;
    EXPECT_FALSE(plain.makeDocumentWithContentsOfURL(QUrl::fromLocalFile(path), noteType, &plainError));
    EXPECT_EQ(plainError.code(), ValidationError::MigrationError);

    HVPersistentDocumentController controller;
    registerNotes(controller);
    Error error;
    // The cast gives null for a failed opening as well as for a document of another class.
    auto document = std::dynamic_pointer_cast<NoteDocument>(
        controller.makeDocumentWithContentsOfURL(QUrl::fromLocalFile(path), noteType, &error));
    ASSERT_TRUE(document) << error.description().toStdString();
    // The document must point at the original file, not at the temporary copy used on the way.
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path));
    const auto notes = document->managedObjectContext()->fetchObjects(FetchRequest(QStringLiteral("Note")));
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.first()->valueForKey(QStringLiteral("stars")).toInt(), 0);
    // The file in place is the migrated one.
    const QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, path, nullptr);
    // The metadata is read from the file itself, so this holds for what is on disk and not just
    // for the open document.
    EXPECT_TRUE(modelVersion(2)->isConfigurationCompatibleWithStoreMetadata(metadata));
    EXPECT_TRUE(migrationCopies().isEmpty()) << migrationCopies().join(QLatin1Char(' ')).toStdString();
}

TEST_F(PersistentDocumentControllerTest, OtherFailuresAndSuccessesPassUnchanged)
{
    HVPersistentDocumentController controller;
    registerNotes(controller);
    Error error;
    EXPECT_FALSE(controller.makeDocumentWithContentsOfURL(QUrl::fromLocalFile(path), QStringLiteral("Unknown"), &error));
    EXPECT_EQ(error.code(), 256);

    // Without a blocked migration the platform's opening succeeds by itself.
    auto document = controller.makeDocumentWithContentsOfURL(QUrl::fromLocalFile(path), noteType, &error);
    EXPECT_TRUE(document);
}

TEST_F(PersistentDocumentControllerTest, CopyThatCannotBeMigratedLeavesTheOriginalAlone)
{
    const QByteArray before = fileBytes();
    HVPersistentDocumentController controller;
    // Passing false leaves out the migration step, so the backup path need not be blocked for the
    // opening to fail.
    registerNotes(controller, false);
    Error error;
    EXPECT_FALSE(controller.makeDocumentWithContentsOfURL(QUrl::fromLocalFile(path), noteType, &error));
    EXPECT_EQ(error.code(), ValidationError::MigrationError);
    // Comparing all bytes shows that the failed attempt did not even rewrite the store.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(migrationCopies().isEmpty());
}

TEST(HVPersistentDocumentController, TemporaryFileIsPrivateAndUnique)
{
    const QUrl first = HVPersistentDocumentController::tmpFileURL();
    const QUrl second = HVPersistentDocumentController::tmpFileURL();
    EXPECT_NE(first, second);
    const QFileInfo info(first.toLocalFile());
    EXPECT_EQ(info.absolutePath(), QFileInfo(Folders::temporary()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}-migration\\.vantrel$"))
                    .match(info.fileName())
                    .hasMatch())
        << info.fileName().toStdString();
    // The call hands out a name and creates nothing; the file is up to the caller.
    EXPECT_FALSE(info.exists());
}
