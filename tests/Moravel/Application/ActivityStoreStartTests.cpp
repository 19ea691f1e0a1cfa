// The activity store in the running program: launching opens no store, the first use (saving a
// route document saves the store too) makes the file stamped with the current data version, the
// quit request saves what the store holds, and an old run log found at start-up is migrated into
// the store once the user agrees.

#include "WindowSuite.h"

#include "Bundle+MRKitAdditions.h"
#include "Document/MRDocumentServices.h"
#include "ShotSupport.h"
#include "Workouts/ActivityStoreController.h"
#include "Workouts/ActivityStoreMigration.h"
#include "Workouts/MRRunLogDataStore.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace windowsuite {

namespace {

QString sqlite(const QString &path, const QString &sql)
{
    QProcess shell;
    shell.start("/usr/bin/sqlite3", {path, sql});
    shell.waitForFinished(30000);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// The "ModelVersion" of the store's metadata as the sqlite3 shell finds it: the text after the
// key in the metadata's CBOR (a one-character text is 0x61 and the character).
QString storedModelVersion(const QString &path)
{
    const QByteArray metadata = QByteArray::fromHex(sqlite(path, "SELECT hex(Z_PLIST) FROM Z_METADATA").toLatin1());
    const qsizetype key = metadata.indexOf("ModelVersion");
    if (key < 0 || metadata.at(key + 12) != '\x61')
        return {};
    return QString(QLatin1Char(metadata.at(key + 13)));
}

QString supportFolder()
{
    return MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
}

int xmllintCount(const QString &path, const QString &xpath)
{
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("count(%1)").arg(xpath), path});
    if (!xmllint.waitForFinished(10000) || xmllint.exitCode() != 0)
        return -1;
    return xmllint.readAllStandardOutput().trimmed().toInt();
}

// A run log of the earlier program: one sport activity with `count` entries, an hour apart.
void writeOldRunLog(const QString &path, int count)
{
    MRRunLogDataStore reader{QUrl::fromLocalFile(path)};
    auto coordinator = platform::PersistentStoreCoordinator::create(reader.managedObjectModel());
    platform::Error error;
    auto file = coordinator->addPersistentStoreWithType(platform::PersistentStore::XMLStoreType, {},
                                                        QUrl::fromLocalFile(path), {}, &error);
    ASSERT_TRUE(file);
    auto context = platform::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    auto sport = context->insertNewObjectForEntityForName(QStringLiteral("SportActivity"));
    sport->setValueForKey(QStringLiteral("Running"), QStringLiteral("name"));
    for (int i = 0; i < count; ++i) {
        auto run = context->insertNewObjectForEntityForName(QStringLiteral("Run"));
        run->setValueForKey(QVariant::fromValue(platform::Date(600000000.0 + 3600 * i)), QStringLiteral("date"));
        run->setValueForKey(platform::toVariant(sport), QStringLiteral("belongsToSportActivity"));
        run->setValueForKey(8000.0, QStringLiteral("distance"));
        run->setValueForKey(2700.0, QStringLiteral("durationSeconds"));
    }
    QVariantMap metadata = coordinator->metadataForPersistentStore(file);
    metadata.insert(MRRunLogDataStore::ModelVersionKey, QStringLiteral("3"));
    coordinator->setMetadata(metadata, file);
    ASSERT_TRUE(context->save(&error));
}

// The visible alert whose title is the text; nullptr when none shows.
QDialog *visibleAlertTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        if (auto *message = dialog->findChild<QLabel *>(QStringLiteral("messageText")); message && message->text() == title)
            return dialog;
    }
    return nullptr;
}

} // namespace

class ActivityStoreStartTest : public WindowSuiteTest
{
protected:
    QTemporaryDir folder;
};

TEST_F(ActivityStoreStartTest, TheStoreOpensOnFirstUseStampedAndIsSavedOnQuit)
{
    const auto store = ActivityStoreController::sharedStoreController();
    ASSERT_EQ(MRActivityStoreControlling::sharedStoreController(), store);
    const QString path = store->persistentStoreURL().toLocalFile();
    if (!store->hasManagedObjectContext()) {
        // Launched and not used yet: no file, and quitting now makes none.
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(running().controller->applicationShouldTerminate(),
                  platform::ApplicationDelegate::TerminateReply::TerminateNow);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_FALSE(store->hasManagedObjectContext());
    }

    // Saving a route document saves the activity store with it.
    auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const QString documentPath = folder.filePath(QStringLiteral("Store Check.trail"));
    ASSERT_TRUE(choose(QStringLiteral("saveDocumentAs:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("savePanel"), documentPath));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(documentPath).size() > 0; }));
    EXPECT_TRUE(store->hasManagedObjectContext());
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(sqlite(path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(storedModelVersion(path), "8");

    // What the store holds at quit reaches the file.
    const QString before = sqlite(path, "SELECT count(*) FROM ASAthlete");
    const auto stray = store->managedObjectContext()->insertNewObjectForEntityForName("ASAthlete");
    EXPECT_EQ(running().controller->applicationShouldTerminate(),
              platform::ApplicationDelegate::TerminateReply::TerminateNow);
    EXPECT_EQ(sqlite(path, "SELECT count(*) FROM ASAthlete").toInt(), before.toInt() + 1);
    EXPECT_FALSE(store->managedObjectContext()->hasChanges());
    EXPECT_EQ(storedModelVersion(path), "8");
    // The shared store outlives this test: the athlete made only to have a change goes again, so
    // that later tests find the user's one athlete.
    store->managedObjectContext()->deleteObject(stray);
    store->save();
}

TEST_F(ActivityStoreStartTest, AnOldRunLogIsMigratedAtStartUpWhenTheUserAgrees)
{
    const QString runLogPath = QDir(supportFolder()).filePath(QStringLiteral("RunLog.xml"));
    MRRunLogDataStore::setSharedInstance(nullptr);
    QFile::remove(runLogPath);
    QDir(QDir(supportFolder()).filePath(QStringLiteral("Archive"))).removeRecursively();
    writeOldRunLog(runLogPath, 12);
    const auto store = ActivityStoreController::sharedStoreController();
    const QString path = store->persistentStoreURL().toLocalFile();
    // Changes earlier tests left unsaved would be written with the migration's save: write them
    // now, so that the file counts what the migration starts from.
    store->save();
    const int before = QFileInfo::exists(path)
                           ? sqlite(path, "SELECT count(*) FROM ASWorkoutSummary WHERE belongsToSportDiary IS NOT NULL").toInt()
                           : 0;

    // The start-up's check finds the run log and asks.
    ASSERT_TRUE(ActivityStoreMigration::requiresMigration());
    running().controller->checkMigrationOfDiaryModel();
    const QString question = platform::Bundle::main().localizedStringForKey(QStringLiteral("requiresDiaryMigration"), {},
                                                                            QStringLiteral("AppController"));
    EXPECT_EQ(question, QStringLiteral("The training diary needs to be updated"));
    QDialog *alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlertTitled(question)) != nullptr; }));
    moraveltest::saveShot(alert, QStringLiteral("activity-store-migration-question"));
    auto *agree = alert->findChild<QPushButton *>(QStringLiteral("defaultButton"));
    ASSERT_NE(agree, nullptr);
    agree->click();

    ASSERT_TRUE(waitUntil([&] { return xmllintCount(runLogPath, "//object[@entity='Run']") == 0; }, 20000));
    EXPECT_FALSE(ActivityStoreMigration::requiresMigration());
    EXPECT_EQ(storedModelVersion(path), "8");
    EXPECT_EQ(sqlite(path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqlite(path, "SELECT count(*), count(DISTINCT identifier) FROM ASWorkoutSummary WHERE belongsToSportDiary "
                           "IS NOT NULL"),
              QStringLiteral("%1|%1").arg(before + 12));
    EXPECT_EQ(xmllintCount(QDir(supportFolder()).filePath(QStringLiteral("Archive/RunLog;4.xml")), "//object[@entity='Run']"),
              12);
    EXPECT_EQ(visibleAlertTitled(question), nullptr);

    MRRunLogDataStore::setSharedInstance(nullptr);
    QFile::remove(runLogPath);
}

} // namespace windowsuite
