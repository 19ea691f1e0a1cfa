// The activity store in the running program: launching opens no store, the first use (saving a
// route document saves the store too) makes the file stamped with the current data version, the
// quit request saves what the store holds, an old run log found at start-up is migrated into
// the store once the user agrees, and a program whose store file is damaged offers no diary and
// still quits.

#include "WindowSuite.h"

#include "Bundle+MRKitAdditions.h"
#include "Diary/DiaryWindowController.h"
#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"
#include "ShotSupport.h"
#include "TestSupport.h"
#include "Workouts/ActivityStoreController.h"
#include "Workouts/ActivityStoreMigration.h"
#include "Workouts/MRRunLogDataStore.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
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

// Counts the alerts that name the file as they show.
class AlertCounter : public QObject
{
public:
    explicit AlertCounter(QString path)
        : _path(std::move(path))
    {
        qApp->installEventFilter(this);
    }
    ~AlertCounter() override { qApp->removeEventFilter(this); }

    int count() const { return _count; }
    // Closes the alerts that show, as the user's OK does.
    static void closeAll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                box->close();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *box = qobject_cast<QMessageBox *>(watched); box && box->text().contains(_path))
                ++_count;
        return false;
    }

private:
    QString _path;
    int _count = 0;
};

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

// A store file that is not a store (random bytes) when the program starts: the start tells the
// user, the toolbar's diary offers no diary over it and tells once more why, and the quit command
// ends the program with status 0, the file as it was. The program is started again for this, with
// the damaged file in place before it launches.
TEST_F(ActivityStoreStartTest, ADamagedStoreOffersNoDiaryAndQuittingEndsTheProgram)
{
    if (qEnvironmentVariableIsSet(ActivityStoreFileVariable))
        GTEST_SKIP() << "the started program runs the other half";
    QByteArray damaged(20 * 1024, '\0');
    QRandomGenerator random(98);
    for (char &byte : damaged)
        byte = char(random.bounded(256));
    const QString damagedPath = folder.filePath(QStringLiteral("damaged.sqlite"));
    {
        QFile file(damagedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ActivityStoreFileVariable), damagedPath);
    // The child runs its one test whole, whatever shard or filter this process runs under.
    for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_FILTER"})
        environment.remove(QString::fromLatin1(name));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ActivityStoreStartTest.ProgramWithADamagedStore")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const bool finished = child.waitForFinished(int(180000 * moraveltest::waitScale()));
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << "the program did not end\n" << output.right(4000).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.right(4000).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.right(4000).toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.right(4000).toStdString();
}

// The program that ADamagedStoreOffersNoDiaryAndQuittingEndsTheProgram starts, launched over the
// damaged store file.
TEST_F(ActivityStoreStartTest, ProgramWithADamagedStore)
{
    const QString damagedPath = qEnvironmentVariable(ActivityStoreFileVariable);
    if (damagedPath.isEmpty())
        GTEST_SKIP() << "runs only in the program that ADamagedStoreOffersNoDiaryAndQuittingEndsTheProgram starts";
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray damaged = bytes(damagedPath);
    ASSERT_FALSE(damaged.isEmpty());
    const auto store = ActivityStoreController::sharedStoreController();
    const QString path = store->persistentStoreURL().toLocalFile();
    const auto storeAlerts = [&] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible() && box->text().contains(path))
                ++count;
        return count;
    };

    // The start told the user once; the default document it saved did not need the store.
    EXPECT_TRUE(store->failedToOpen());
    EXPECT_FALSE(store->hasManagedObjectContext());
    EXPECT_EQ(storeAlerts(), 1);
    EXPECT_EQ(bytes(path), damaged);
    AlertCounter::closeAll();
    AlertCounter alerts(path);

    // The toolbar's diary: no diary, told once why.
    auto document = newDocument();
    ASSERT_NE(document, nullptr);
    platform::ToolbarItem *diary = document->documentToolbar().toolbar()->itemWithIdentifier(MRDocumentToolbar::RunLogToolbarItemIdentifier);
    ASSERT_NE(diary, nullptr);
    diary->trigger();
    ASSERT_TRUE(waitUntil([&] { return alerts.count() == 1; }));
    EXPECT_EQ(storeAlerts(), 1);
    EXPECT_FALSE(DiaryWindowController::isLoaded() && DiaryWindowController::sharedInstance()->isVisible());
    EXPECT_FALSE(store->hasManagedObjectContext());
    AlertCounter::closeAll();

    // Quit: the program's event loop ends with status 0, with no further alert.
    QAction *quit = menuItem(QStringLiteral("terminate:"));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    ASSERT_TRUE(platform::Application::isTerminating());
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_EQ(bytes(path), damaged);
}

} // namespace windowsuite
