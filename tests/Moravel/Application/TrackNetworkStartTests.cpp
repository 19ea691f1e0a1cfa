// The track network in the running program: the launch opened its store in the support folder
// and hands its manager to the altitude-import coordinator; a launch over a file that is no
// store shows the user an alert and keeps the file under another name; a second document over
// the store in use is refused.

#include "WindowSuite.h"

#include "Bundle+MRKitAdditions.h"
#include "LandmarksModelController.h"
#include "ShotSupport.h"
#include "TNCollection.h"
#include "TNAltitudeImportCoordinator.h"
#include "TNDocument.h"
#include "TNDocumentImportCoordinator.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Bundle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <optional>

namespace windowsuite {

namespace {

QString sqlite(const QString &path, const QString &sql)
{
    QProcess shell;
    shell.start(QStringLiteral("/usr/bin/sqlite3"), {path, sql});
    shell.waitForFinished(30000);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

QMessageBox *visibleAlertWithText(const QString &text)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

const QStringList journalSuffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

} // namespace

class TrackNetworkStartTest : public WindowSuiteTest
{
protected:
    std::shared_ptr<TNDocument> document() const { return running().controller->trackNetworkDocument(); }
};

TEST_F(TrackNetworkStartTest, TheLaunchOpenedTheTrackNetworkInTheSupportFolderAndHandsItsManagerOn)
{
    const auto opened = document();
    ASSERT_NE(opened, nullptr);
    const auto manager = opened->modelManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(opened->landmarksModelController(), nullptr);
    EXPECT_EQ(opened->landmarksModelController()->modelManager(), manager);
    const QString path = TNDocument::persistentStorePath();
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QFileInfo(MRKitAdditions::applicationSupportFolder(platform::Bundle::main())).absoluteFilePath());
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(TNDocument::lockFilePath(path)));
    // The opening's migration ends in a later turn of the main loop, with a save.
    EXPECT_TRUE(waitUntil([&] {
        return sqlite(path, "SELECT value FROM TNSettings WHERE category = 'migration' AND key = 'version'") == "9";
    }));
    EXPECT_EQ(sqlite(path, "PRAGMA integrity_check"), "ok");
    // The system collections, made by the opening's migration, in their order.
    for (const QString &identifier : {TrackNetworkModelManager::UnassignedCollectionIdentifier,
                                      TrackNetworkModelManager::ImportCollectionIdentifier,
                                      TrackNetworkModelManager::FlaggedCollectionIdentifier}) {
        SCOPED_TRACE(identifier.toStdString());
        const auto collection = manager->collectionWithIdentifier(identifier);
        ASSERT_NE(collection, nullptr);
        EXPECT_TRUE(collection->isSystem().toBool());
        EXPECT_EQ(sqlite(path, QStringLiteral("SELECT count(*) FROM TNCollection WHERE identifier = '%1'").arg(identifier)), "1");
    }

    // The start-up's hand-over gives the altitude-import coordinator this very manager, and the
    // import coordinator asks that coordinator for the altitudes of routes.
    running().controller->handModelManagerToAltitudeCoordinator();
    EXPECT_EQ(TNAltitudeImportCoordinator::sharedCoordinator()->modelManager(), manager);
    EXPECT_EQ(TNDocumentImportCoordinator::altitudeUpdater(),
              std::static_pointer_cast<TNAltitudeUpdating>(TNAltitudeImportCoordinator::sharedCoordinator()));
}

TEST_F(TrackNetworkStartTest, ALaunchOverAFileThatIsNoStoreTellsTheUserAndKeepsTheFileUnderAnotherName)
{
    const QString path = TNDocument::persistentStorePath();
    const QString kept = path + QStringLiteral(".kept-by-test");
    // The launch's own store waits aside while this test launches over a file of its own.
    document()->dispose();
    for (const QString &suffix : journalSuffixes) {
        if (QFileInfo::exists(path + suffix)) {
            ASSERT_TRUE(QFile::rename(path + suffix, kept + suffix));
        }
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Training notes 2019: not a database\n");
    }

    running().controller->setupTrackNetworkModel();
    const QString title = QStringLiteral("The track network could not be read and was put aside.");
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlertWithText(title)) != nullptr; }));
    moraveltest::saveShot(alert, QStringLiteral("track-network-not-a-store"));
    const QString aside = document()->movedAsidePath();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(alert->informativeText().contains(QFileInfo(aside).fileName())) << alert->informativeText().toStdString();
    auto *ok = alert->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_TRUE(waitUntil([&] { return visibleAlertWithText(title) == nullptr; }));

    // The file is kept, as it was, beside a new and working store.
    QFile keptFile(aside);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("Training notes 2019: not a database\n"));
    keptFile.close();
    ASSERT_NE(document()->modelManager(), nullptr);
    EXPECT_EQ(document()->modelManager()->countOfCollections(), 3);
    EXPECT_EQ(sqlite(path, "PRAGMA integrity_check"), "ok");

    // Back to the launch's store for the tests that follow.
    document()->dispose();
    QFile::remove(aside);
    for (const QString &suffix : journalSuffixes) {
        QFile::remove(path + suffix);
        if (QFileInfo::exists(kept + suffix)) {
            ASSERT_TRUE(QFile::rename(kept + suffix, path + suffix));
        }
    }
    running().controller->setupTrackNetworkModel();
    ASSERT_TRUE(waitUntil([&] { return document()->modelManager() != nullptr; }));
    QApplication::processEvents();
    EXPECT_EQ(visibleAlertWithText(title), nullptr);
}

TEST_F(TrackNetworkStartTest, ASecondDocumentOverTheStoreInUseIsRefusedAndTheFirstGoesOn)
{
    const auto first = document();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->modelManager(), nullptr);
    const qint64 landmarks = first->modelManager()->countOfLandmarks();

    auto second = std::make_shared<TNDocument>();
    std::optional<platform::Error> refused;
    second->configureMainDocument([&](const platform::Error &error) { refused = error; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), TNDocument::StoreLockedError);
    EXPECT_TRUE(refused->localizedDescription().contains(QStringLiteral("another instance of Moravel")))
        << refused->localizedDescription().toStdString();
    EXPECT_EQ(second->modelManager(), nullptr);
    second->dispose();

    // The first document's lock and store are untouched by the refusal.
    EXPECT_TRUE(QFileInfo::exists(TNDocument::lockFilePath(TNDocument::persistentStorePath())));
    EXPECT_EQ(first->modelManager()->countOfLandmarks(), landmarks);
    EXPECT_EQ(running().controller->trackNetworkDocument(), first);
}

} // namespace windowsuite
