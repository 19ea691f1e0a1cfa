/*
 * Runs MigrationUtilities against real SQLite files in a temporary folder. The fixture saves a
 * store with one recipe, "Soup", and the tests then version, archive, replace, open, dump and
 * query it. Several results are checked from outside as well, by reading raw bytes or by running
 * the sqlite3 command-line tool, which must be on the path. Refusals that put up a dialog are
 * followed by a call that finds and dismisses it, so that no dialog is left for the next check.
 */
#include "ManagedObjectContext+HVKitAdditionsMRV.h"
#include "HVApplicationLocalizer.h"
#include "MigrationUtilities.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include "TestSupport.h"
#include "VisibleDialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using platform::AttributeType;
using platform::ManagedObjectContext;
using platform::ManagedObjectModel;
using platform::PersistentStore;
using platform::PersistentStoreCoordinator;

namespace {

// Builds the model in code. The two relationships name each other as inverses, which the dump test
// relies on: it sets only an ingredient's recipe and expects the recipe to list that ingredient.
std::shared_ptr<ManagedObjectModel> recipeModel()
{
    auto model = std::make_shared<ManagedObjectModel>();
    auto &recipe = model->addEntity("Recipe");
    recipe.addAttribute("name", AttributeType::String);
    recipe.addAttribute("servings", AttributeType::Integer32);
    recipe.addToMany("ingredients", "Ingredient", "recipe");
    auto &ingredient = model->addEntity("Ingredient");
    ingredient.addAttribute("name", AttributeType::String);
    ingredient.addToOne("recipe", "Recipe", "ingredients");
    return model;
}

// A file that cannot be opened reads as empty, the same as a file without contents.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test its own folder and store, so a test may overwrite, archive or delete the file
// without touching another's. QTemporaryDir removes the folder and its contents when the fixture
// is destroyed.
class MigrationUtilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // store.
        ASSERT_TRUE(folder.isValid());
        storePath = folder.filePath("Diary.sqlite");
        auto coordinator = PersistentStoreCoordinator::create(recipeModel());
        platform::Error error;
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(PersistentStore::SQLiteStoreType, {},
                                                            QUrl::fromLocalFile(storePath), {}, &error));
        // Coordinator and context are locals: the fixture keeps just the path, and each test opens
        // the store in its own way.
        auto context = ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        auto soup = context->insertNewObjectForEntityForName("Recipe");
        soup->setValueForKey("Soup", "name");
        ASSERT_TRUE(context->save(&error));
    }

    QUrl storeURL() const { return QUrl::fromLocalFile(storePath); }

    QTemporaryDir folder;
    QString storePath;
};

} // namespace

TEST_F(MigrationUtilitiesTest, ModelVersionLivesInTheStoreMetadata)
{
    platform::Error error;
    // A store that was never given a version answers 0 with no error, so the error object is what
    // tells this from a failed read.
    EXPECT_EQ(MigrationUtilities::modelVersionForPersistentStoreWithURL(storeURL(), &error), 0);
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(MigrationUtilities::setModelVersion(3, storeURL(), &error));
    EXPECT_TRUE(error.isNull());
    // The version is kept as text: the number 3 goes in, the metadata holds "3", and the typed
    // getter turns it back into 3.
    EXPECT_EQ(MigrationUtilities::metadataValueForKey("ModelVersion", storeURL(), &error), QVariant("3"));
    EXPECT_EQ(MigrationUtilities::modelVersionForPersistentStoreWithURL(storeURL(), &error), 3);

    // The sqlite3 shell finds the entry in the file: the key and the text "3" in the metadata.
    QProcess shell;
    // The metadata is binary, so hex() carries it through the shell's text output; fromHex
    // restores the bytes once the newline is trimmed.
    shell.start("sqlite3", {storePath, "SELECT hex(Z_PLIST) FROM Z_METADATA;"});
    ASSERT_TRUE(shell.waitForFinished(30000));
    const QByteArray plist = QByteArray::fromHex(shell.readAllStandardOutput().trimmed());
    const qsizetype key = plist.indexOf("ModelVersion");
    // indexOf gives -1 when the key is absent, and the offset below would then point at unrelated
    // bytes.
    ASSERT_GE(key, 0);
    // "ModelVersion" has 12 characters, so key + 12 is the first byte after it. The explicit
    // length 2 makes the comparison cover exactly two bytes, the second being the ASCII code of
    // the digit 3.
    EXPECT_EQ(plist.mid(key + 12, 2), QByteArray("\x61\x33", 2)) << "a one-character text \"3\" after the key";

    // A file that is no store: the read fails, the write is refused.
    const QString notAStore = folder.filePath("notes.sqlite");
    QFile file(notAStore);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    file.close();
    platform::Error failure;
    EXPECT_FALSE(MigrationUtilities::setModelVersion(4, QUrl::fromLocalFile(notAStore), &failure));
    EXPECT_FALSE(failure.isNull());
    // The refused write must leave the foreign file byte for byte as it was.
    EXPECT_EQ(readFile(notAStore), QByteArray("plain text"));
    // The store is good here; it is the null error pointer that raises.
    EXPECT_THROW(MigrationUtilities::metadataValueForKey("ModelVersion", storeURL(), nullptr),
                 platform::InternalInconsistencyException);
}

TEST_F(MigrationUtilitiesTest, BacksUpIntoTheArchiveFolderUnderTheVersion)
{
    platform::Error error;
    // The version becomes part of the archive's name: Diary.sqlite at version 14 is copied to
    // "Diary;14.sqlite" in an Archive folder beside it.
    ASSERT_TRUE(MigrationUtilities::setModelVersion(14, storeURL(), &error));
    const QString archived = folder.filePath("Archive/Diary;14.sqlite");
    // A separate process reads the copy, so the answer comes from what is on disk. The wait is an
    // EXPECT because a fatal gtest assertion returns without a value, which a lambda returning a
    // string does not allow.
    const auto sqlite = [](const QString &path, const QString &sql) {
        QProcess shell;
        shell.start("sqlite3", {path, sql});
        EXPECT_TRUE(shell.waitForFinished(30000));
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    };
    EXPECT_TRUE(MigrationUtilities::backupStoreAtURL(storeURL()));
    EXPECT_EQ(sqlite(archived, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqlite(archived, "SELECT name FROM Recipe"), "Soup");
    EXPECT_TRUE(QFileInfo::exists(storePath)) << "the file itself stays";
    {
        // A store that is open, with its last save still in the WAL file: the copy has it.
        auto coordinator = PersistentStoreCoordinator::create(recipeModel());
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(PersistentStore::SQLiteStoreType, {}, storeURL(), {}, &error));
        auto context = ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        context->insertNewObjectForEntityForName("Recipe")->setValueForKey("Stew", "name");
        ASSERT_TRUE(context->save(&error));
        // Coordinator and context are still alive here. Copying only the main file could miss
        // "Stew", which may so far exist only in the WAL file.
        EXPECT_TRUE(MigrationUtilities::backupStoreAtURL(storeURL()));
        // ORDER BY fixes the order of the two rows, as SQL promises none without it. The version
        // is still 14, so this backup took the place of the first one under the same name.
        EXPECT_EQ(sqlite(archived, "SELECT name FROM Recipe ORDER BY name"), "Soup\nStew");
        EXPECT_EQ(sqlite(archived, "PRAGMA integrity_check"), "ok");
    }

    // Again: the copy is replaced, and no temporary file is left behind.
    QFile old(archived);
    // Truncating and filling the archive with other text makes sure that the equality below can
    // come only from a new copy.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("older copy");
    old.close();
    // Here the caller passes the version, whereas backupStoreAtURL is given only the URL.
    EXPECT_TRUE(MigrationUtilities::archiveFileAtURL(storeURL(), 14));
    EXPECT_EQ(readFile(archived), readFile(storePath));
    // QDir::Hidden brings in files whose names begin with a dot, so a hidden temporary file would
    // show up as well.
    EXPECT_EQ(QDir(folder.filePath("Archive")).entryList(QDir::Files | QDir::Hidden), QStringList{"Diary;14.sqlite"});

    // Files inside an "Archive" folder, missing files and non-file URLs are not archived.
    EXPECT_FALSE(MigrationUtilities::backupFileAtURL(QUrl::fromLocalFile(archived), 2));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Archive/Archive")));
    EXPECT_FALSE(MigrationUtilities::archiveFileAtURL(QUrl::fromLocalFile(folder.filePath("Missing.sqlite")), 1));
    // A refused source must not leave an empty archive entry either.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Archive/Missing;1.sqlite")));
    EXPECT_FALSE(MigrationUtilities::archiveFileAtURL(QUrl("https://example.org/Diary.sqlite"), 1));

    // An "Archive" that is a file cannot take the copy: the backup answers the failure.
    QTemporaryDir other;
    const QString document = other.filePath("Route.trail");
    QFile documentFile(document);
    ASSERT_TRUE(documentFile.open(QIODevice::WriteOnly));
    documentFile.write("route");
    documentFile.close();
    // An empty file takes the very name that the archive folder would need.
    QFile blocker(other.filePath("Archive"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(MigrationUtilities::archiveFileAtURL(QUrl::fromLocalFile(document), 13));
}

TEST_F(MigrationUtilitiesTest, PlaceOfANewStoreIsCheckedAndOnlyOverwrittenWhenAsked)
{
    const QString nested = folder.filePath("a/b/c/New.sqlite");
    // Missing parent folders are created along the way, but the store file itself is not.
    EXPECT_TRUE(MigrationUtilities::validatePathForNewStore(nested));
    EXPECT_TRUE(QFileInfo(folder.filePath("a/b/c")).isDir());
    EXPECT_FALSE(QFileInfo::exists(nested));

    // Without the second argument an existing file is a refusal. The dismissal that follows both
    // proves that the dialog came up with this text and clears it away.
    EXPECT_FALSE(MigrationUtilities::validatePathForNewStore(storePath));
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("Can't save store to path - a file is already there")));
    EXPECT_TRUE(QFileInfo::exists(storePath)) << "an existing store is not removed unasked";
    // With overwriting allowed the old file is deleted during the check itself, not when the new
    // store is written, so after this call the recipes are gone.
    EXPECT_TRUE(MigrationUtilities::validatePathForNewStore(storePath, true));
    EXPECT_FALSE(QFileInfo::exists(storePath));

    // Each refusal tells the user why.
    EXPECT_FALSE(MigrationUtilities::validatePathForNewStore(folder.filePath("a")));
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("that location is a directory")));
    EXPECT_FALSE(MigrationUtilities::validatePathForNewStore(QString()));
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("New store path must not be null")));
    // An ordinary file now stands where the next two paths need a folder.
    QFile file(folder.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(MigrationUtilities::validatePathForNewStore(folder.filePath("plain/New.sqlite")));
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("parent is not a directory")));
    // The same obstacle met through the other function, which has a message of its own.
    EXPECT_FALSE(MigrationUtilities::createPathIfNecessary(folder.filePath("plain/sub")));
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("Can't create directory at path")));
    EXPECT_TRUE(MigrationUtilities::createPathIfNecessary(folder.filePath("x/y")));
    EXPECT_TRUE(QFileInfo(folder.filePath("x/y")).isDir());
}

TEST_F(MigrationUtilitiesTest, OtherProgramsStoresOpenReadOnly)
{
    // Taken before the store is opened, so the comparison at the end covers opening, fetching and
    // the refused save.
    const QByteArray before = readFile(storePath);
    platform::Error error;
    auto context = MigrationUtilities::managedObjectContextWithStoreURL(storeURL(), recipeModel(), &error);
    ASSERT_TRUE(context) << error.description().toStdString();
    const auto recipes = context->fetchObjects(platform::FetchRequest("Recipe"), &error);
    ASSERT_EQ(recipes.size(), 1);
    EXPECT_EQ(recipes.first()->valueForKey("name").toString(), "Soup");
    // The object in memory accepts the change; the refusal comes at save, and the file keeps its
    // bytes.
    recipes.first()->setValueForKey("Stew", "name");
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(readFile(storePath), before);

    platform::Error missing;
    // A missing store is reported in three ways: a null context, the filled error and a dialog.
    EXPECT_FALSE(MigrationUtilities::managedObjectContextWithStoreURL(QUrl::fromLocalFile(folder.filePath("nowhere/x.sqlite")),
                                                                      recipeModel(), &missing));
    EXPECT_FALSE(missing.isNull());
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("The store file does not exist")));
}

TEST_F(MigrationUtilitiesTest, DumpsOfAttributesObjectsAndStores)
{
    // This call accepts a null error pointer, unlike metadataValueForKey. The store is opened
    // read-only, so the edits below live in the context alone and are never saved.
    auto context = MigrationUtilities::managedObjectContextWithStoreURL(storeURL(), recipeModel(), nullptr);
    ASSERT_TRUE(context);
    // value(0) gives a null pointer for an empty result where first() would be invalid, so the
    // next line can report the failure.
    auto recipe = context->fetchObjects(platform::FetchRequest("Recipe")).value(0);
    ASSERT_TRUE(recipe);
    // Texts are cut to 20 characters: this one has 25, so its first 17 stay and three dots follow.
    // The next has exactly 20 and stays whole.
    recipe->setValueForKey("A twenty-five char string", "name");
    EXPECT_EQ(MigrationUtilities::descriptionForAttributeWithKey("name", *recipe), "\"A twenty-five cha...\"");
    recipe->setValueForKey("Twenty characters ok", "name");
    EXPECT_EQ(MigrationUtilities::descriptionForAttributeWithKey("name", *recipe), "\"Twenty characters ok\"");

    auto carrot = context->insertNewObjectForEntityForName("Ingredient");
    carrot->setValueForKey("Carrot", "name");
    // The variant is made to hold the base pointer type explicitly, since a QVariant remembers the
    // exact type put into it. Setting this side also fills the recipe's "ingredients" through the
    // inverse.
    carrot->setValueForKey(QVariant::fromValue<platform::ObjectPtr>(recipe), "recipe");
    // Collects the objects already described. Recipe and ingredient refer to each other, so
    // without it the walk from one to the other would have no end.
    QSet<const platform::ManagedObject *> visited;
    const QString dump = MigrationUtilities::contentDescriptionForManagedObject(recipe, QString(), visited);
    EXPECT_TRUE(dump.startsWith("Recipe(...")) << dump.toStdString();
    EXPECT_TRUE(dump.contains(" -- \"Twenty characters ok\"\n"));
    // Each level adds a tab: the relationship is indented by one, the ingredient inside it by two.
    EXPECT_TRUE(dump.contains("\tingredients =>> [\n\t\tIngredient(...")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("Recipe(...")) ;
    EXPECT_TRUE(dump.contains("*")) << "the recipe reached again through the ingredient is marked";
    EXPECT_TRUE(dump.contains("\tname = \"Twenty characters ok\"\n"));

    // The description answers problems as text, so an empty path and a missing file each give a
    // sentence instead of an exception.
    EXPECT_EQ(MigrationUtilities::contentDescriptionForStoreAtPath(QString(), recipeModel()), "No store path provided");
    EXPECT_EQ(MigrationUtilities::contentDescriptionForStoreAtPath(folder.filePath("none/x.xml"), recipeModel()),
              "Missing store at path: " + folder.filePath("none/x.xml"));
}

TEST(MigrationUtilities, MissingModelRaises)
{
    // A try block instead of EXPECT_THROW, because the exception's name and reason are checked
    // too; FAIL covers the case where nothing is thrown.
    try {
        MigrationUtilities::pathForModelNamed("Migrator_Old");
        FAIL() << "no bundle holds the model";
    } catch (const platform::Exception &exception) {
        EXPECT_EQ(exception.name(), "MissingResourceException");
        EXPECT_EQ(exception.reason(), "Can't find model Migrator_Old!");
    }
}

TEST_F(MigrationUtilitiesTest, FetchesByPredicateTextOrObject)
{
    auto context = MigrationUtilities::managedObjectContextWithStoreURL(storeURL(), recipeModel(), nullptr);
    ASSERT_TRUE(context);
    auto bread = context->insertNewObjectForEntityForName("Recipe");
    bread->setValueForKey("Bread", "name");

    using HVKitAdditionsMRV::fetchObjectsForEntityName;
    // A null variant sets no condition. The two results are "Soup" from the file and "Bread",
    // which has been inserted but not saved, so pending objects are found as well.
    EXPECT_EQ(fetchObjectsForEntityName(*context, "Recipe", QVariant()).size(), 2);
    // A string is taken as a predicate format, with the list filling its %@ places.
    const auto soups = fetchObjectsForEntityName(*context, "Recipe", QString("name == %@"), {"Soup"});
    ASSERT_EQ(soups.size(), 1);
    EXPECT_EQ(soups.first()->valueForKey("name").toString(), "Soup");
    const auto breads = fetchObjectsForEntityName(
        *context, "Recipe", QVariant::fromValue(platform::Predicate::withFormat("name BEGINSWITH 'Br'")));
    ASSERT_EQ(breads.size(), 1);
    // Compares pointers: the fetch returns the very object inserted above, not a second one for
    // the same recipe.
    EXPECT_EQ(breads.first(), bread);
    // A variant that is neither null, text nor a predicate raises; 42 is such a value. An unknown
    // entity name raises too.
    EXPECT_THROW(fetchObjectsForEntityName(*context, "Recipe", QVariant(42)), platform::InternalInconsistencyException);
    EXPECT_THROW(fetchObjectsForEntityName(*context, "NoSuchEntity", QVariant()), platform::Exception);
}

TEST(MigrationUtilities, RunAlertShowsTheKeysTextsOnTheSendersWindow)
{
    QWidget window;
    // The button is a child of the window, which therefore deletes it and is also where the alert
    // has to appear.
    auto *sender = new QPushButton("Open", &window);
    window.show();
    // A key without texts in the table: the localiser's answers for the key and its "Detail".
    HVRunAlert("NoSuchAlertKey", "NoSuchTable", sender);
    QDialog *dialog = nullptr;
    // The alert need not be up when HVRunAlert returns, so the main loop runs until a visible
    // dialog is found among the window's children. The pointer is looked up anew on each pass.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        dialog = window.findChild<QDialog *>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->findChild<QLabel *>("messageText")->text(),
              HVApplicationLocalizer::localize("NoSuchAlertKey", "NoSuchTable"));
    EXPECT_EQ(dialog->findChild<QLabel *>("informativeText")->text(),
              HVApplicationLocalizer::localize("NoSuchAlertKeyDetail", "NoSuchTable"));
    QPushButton *ok = dialog->findChild<QPushButton *>("defaultButton");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), HVApplicationLocalizer::localize("OK"));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Counted while the alert is showing and compared relatively, so other alerts in the process
    // do not matter. The click must lower the count at once, as the loop is not run in between.
    const int presented = UXDispatchingAlertView::presentedAlertCount();
    ok->click();
    EXPECT_EQ(UXDispatchingAlertView::presentedAlertCount(), presented - 1);
}
