// The activity store in the running program: launching opens no store, the first use (saving a
// route document saves the store too) makes the file stamped with the current data version, and
// the quit request saves what the store holds.

#include "WindowSuite.h"

#include "Document/MRDocumentServices.h"
#include "Workouts/ActivityStoreController.h"

#include "Platform/Store/ManagedObjectContext.h"

#include <QFileInfo>
#include <QProcess>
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
    store->managedObjectContext()->insertNewObjectForEntityForName("ASAthlete");
    EXPECT_EQ(running().controller->applicationShouldTerminate(),
              platform::ApplicationDelegate::TerminateReply::TerminateNow);
    EXPECT_EQ(sqlite(path, "SELECT count(*) FROM ASAthlete").toInt(), before.toInt() + 1);
    EXPECT_FALSE(store->managedObjectContext()->hasChanges());
    EXPECT_EQ(storedModelVersion(path), "8");
}

} // namespace windowsuite
