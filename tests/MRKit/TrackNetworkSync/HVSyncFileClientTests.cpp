/*
 * Runs the folder client against real temporary directories, and the behaviour common to sync
 * clients against an in-memory side. The folder tests write files with known identifiers and
 * dates, list them through a helper that turns the main loop until the answer arrives, and then
 * compare both the items and what is left on disk. One test carries two folders through a whole
 * session, with a coordinator that copies files and keeps a journal in a third folder. Each test
 * disposes the clients it created.
 */
#include "SyncTestSupport.h"

#include "HVSyncClientUIDelegate.h"
#include "HVSyncJournalLog.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVSyncFileClientTests {

using namespace synctest;
using moraveltest::runMainLoopUntil;

// Collects the errors a client wants shown, so that a test can count them and look into them.
class Reports : public HVSyncClientUIDelegate
{
public:
    void syncClientPresentError(HVSyncAbstractClient *, const platform::Error &error) override { errors.append(error); }
    QList<platform::Error> errors;
};

// Lists the folder client's items; the answer comes later, on the main queue.
QMap<QString, HVSyncMetadataPtr> list(const std::shared_ptr<HVSyncFileClient> &client)
{
    // The callback writes to these locals by reference, so the function has to wait for the answer
    // before it returns. If the wait gives up, the expectation fails and the caller gets an empty
    // map.
    bool answered = false;
    QMap<QString, HVSyncMetadataPtr> items;
    client->metadataItemsForSynchronization([&](const HVSyncDataSource::Items &found, const platform::Error &error) {
        EXPECT_TRUE(error.isNull());
        EXPECT_TRUE(platform::DispatchQueue::isMainThread());
        for (const HVSyncItemPtr &item : found) {
            const auto metadata = std::dynamic_pointer_cast<HVSyncMetadata>(item);
            EXPECT_EQ(metadata->source(), std::static_pointer_cast<HVSyncDataSource>(client));
            // Keys are paths relative to the root, so expectations do not depend on where the
            // temporary folder lies. The map sorts them, which gives a listing a fixed order.
            items.insert(QDir(client->rootPath()).relativeFilePath(metadata->path()), metadata);
        }
        answered = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return answered; }));
    return items;
}

TEST(SyncFileClient, AMissingFolderHasNoItemsAndAnswersAtOnce)
{
    const auto client = folderClient(QDir::temp().filePath(QStringLiteral("no-such-folder-for-sync")));
    int calls = 0;
    client->metadataItemsForSynchronization([&](const HVSyncDataSource::Items &items, const platform::Error &error) {
        ++calls;
        EXPECT_TRUE(items.isEmpty());
        EXPECT_TRUE(error.isNull());
    });
    // The main loop has not been turned since the call, so a count of 1 means the handler ran
    // before the call returned.
    EXPECT_EQ(calls, 1);
    client->dispose();
}

// Which files of a folder are items: any depth, valid extension in any case, not hidden by
// name, readable by the inspector, and not reached through a link.
TEST(SyncFileClient, EveryValidFileBelowTheFolderIsAnItemAndLinksAreNotFollowed)
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    const QString root = folder.path();
    const platform::Date date = at(0);
    writeItemFile(root + QStringLiteral("/a.route"), QStringLiteral("A"), "a", date);
    // Hidden by its own name and so no item, unlike the file in the hidden folder two lines down,
    // where only the parent's name starts with a dot.
    writeItemFile(root + QStringLiteral("/.hidden.route"), QStringLiteral("H"), "h", date);
    writeItemFile(root + QStringLiteral("/B.ROUTE"), QStringLiteral("B"), "b", date);
    writeItemFile(root + QStringLiteral("/.sub/c.route"), QStringLiteral("C"), "c", date);
    writeItemFile(root + QStringLiteral("/sub/deep/e.route"), QStringLiteral("E"), "e", at(30));
    writeItemFile(root + QStringLiteral("/d.gpx"), QStringLiteral("D"), "d", date);
    writeItemFile(root + QStringLiteral("/unreadable.route"), QString(), "", date);
    writeItemFile(outside.path() + QStringLiteral("/f.route"), QStringLiteral("F"), "f", date);
    writeItemFile(outside.path() + QStringLiteral("/g.route"), QStringLiteral("G"), "g", date);
    // The targets lie outside the root and their identifiers occur nowhere inside it, so an
    // additional item in the listing would mean that a link was followed, be it the one to a file
    // or the one to a folder.
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/f.route"), root + QStringLiteral("/link.route")));
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/linked")));

    const auto client = folderClient(root);
    // These paths do not exist: the check goes by the text alone, and only a dot at the start of
    // the last component makes a path invalid.
    EXPECT_TRUE(client->isValidFilePath(QStringLiteral("/x/.y/z.Route")));
    EXPECT_FALSE(client->isValidFilePath(QStringLiteral("/x/.z.route")));
    const auto items = list(client);
    // Four of the nine entries remain. The order is by character code: the dot comes before
    // capitals, and capitals before small letters.
    EXPECT_EQ(items.keys(), (QStringList{QStringLiteral(".sub/c.route"), QStringLiteral("B.ROUTE"),
                                         QStringLiteral("a.route"), QStringLiteral("sub/deep/e.route")}));
    const auto e = items.value(QStringLiteral("sub/deep/e.route"));
    EXPECT_EQ(e->signature(), QStringLiteral("E"));
    EXPECT_EQ(e->modificationDate(), at(30));
    // Listing leaves the represented object unset.
    EXPECT_FALSE(e->representedObject());
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/unreadable.route"))) << "a file that cannot be read is left alone";
    client->dispose();
}

// Of two files with one identifier the older goes to the trash, with the folder this empties,
// and the user is told; the newer is the item.
TEST(SyncFileClient, TheOlderOfTwoFilesWithOneIdentifierGoesToTheTrashAndIsReported)
{
    QTemporaryDir folder;
    const QString root = folder.path();
    // An hour older than its double and alone in its folder, so moving it away empties that
    // folder. The file with identifier Y has no double and must stay an item.
    writeItemFile(root + QStringLiteral("/one/x.route"), QStringLiteral("X"), "nine", at(-3600));
    writeItemFile(root + QStringLiteral("/two/x.route"), QStringLiteral("X"), "ten", at(0));
    writeItemFile(root + QStringLiteral("/two/y.route"), QStringLiteral("Y"), "y", at(0));
    // Starts the log afresh, so the searches below can only find what this listing wrote.
    HVSyncJournalLogReset();
    const auto client = folderClient(root);
    const auto reports = std::make_shared<Reports>();
    // Set before the listing, because the report is made while the files are being collected.
    client->setDelegate(reports);

    const auto items = list(client);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.value(QStringLiteral("two/x.route"))->signature(), QStringLiteral("X"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/one/x.route")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/one"))) << "the emptied folder goes too";
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/two/x.route")));
    // A fatal check, since taking the first element of an empty list is not allowed.
    ASSERT_EQ(reports->errors.size(), 1);
    EXPECT_EQ(reports->errors.first().code(), 1);
    EXPECT_TRUE(reports->errors.first().localizedDescription().contains(QStringLiteral("x.route")));
    EXPECT_TRUE(reports->errors.first().localizedDescription().contains(QStringLiteral("trash")));

    QFile log(HVSyncJournalLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(root + QStringLiteral("/one/x.route"))) << text.toStdString();
    // The trash holds it: the user can get it back.
    const int at = text.indexOf(QStringLiteral("to the trash ("));
    ASSERT_GE(at, 0) << text.toStdString();
    // The searched text is 14 characters long, so the path starts at position + 14 and ends before
    // the next closing parenthesis. With the text found at 100 and the parenthesis at 150, this
    // takes 36 characters from 114. In this scope the name stands for that position and hides the
    // date helper.
    const QString inTrash = text.mid(at + 14, text.indexOf(QLatin1Char(')'), at) - at - 14);
    QFile trashed(inTrash);
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly)) << inTrash.toStdString();
    // The first line of an item file is its identifier and the rest its content; "nine" shows that
    // the older file was the one moved.
    EXPECT_EQ(trashed.readAll(), QByteArray("X\nnine"));
    // Takes the test's file out of the trash again, so that repeated runs do not pile up there.
    trashed.remove();
    client->dispose();
}

// Two folders synchronised through a coordinator that copies files: after one run both hold the
// newest of every file, and a second run has nothing to do.
TEST(SyncFileClient, TwoFoldersConvergeThroughASession)
{
    QTemporaryDir leftFolder;
    QTemporaryDir rightFolder;
    QTemporaryDir state;
    // A exists only on the left and C only on the right, while B is on both sides under different
    // paths, with the right one newer by 20 seconds.
    writeItemFile(leftFolder.path() + QStringLiteral("/a.route"), QStringLiteral("A"), "left a", at(10));
    writeItemFile(leftFolder.path() + QStringLiteral("/b.route"), QStringLiteral("B"), "left b", at(0));
    writeItemFile(rightFolder.path() + QStringLiteral("/renamed/b.route"), QStringLiteral("B"), "right b", at(20));
    writeItemFile(rightFolder.path() + QStringLiteral("/c.route"), QStringLiteral("C"), "right c", at(0));
    const auto left = folderClient(leftFolder.path());
    const auto right = folderClient(rightFolder.path());
    // The journal lies outside both synchronised folders, so it cannot turn up among their files.
    const auto coordinator = std::make_shared<FolderCoordinator>(state.filePath(QStringLiteral("journal.json")));
    QStringList committed;
    coordinator->onCommitted = [&](const HVSyncChange &change) { committed.append(change.debugCase()); };
    const auto session = synctest::session(left, right, coordinator, HVSyncSessionPolicyBothWays, HVSyncSessionDeleteRuleBothWays);
    for (int runIndex = 0; runIndex < 2; ++runIndex) {
        bool done = false;
        session->synchronize([&](const platform::Error &error) {
            EXPECT_TRUE(error.isNull());
            done = true;
        });
        // Fatal on failure, because the comparisons that follow make sense only after a finished
        // run.
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
        if (runIndex == 0) {
            // Sorting makes the check independent of the order of the commits: what counts is one
            // commit for each of the three identifiers, each with its own case.
            committed.sort();
            EXPECT_EQ(committed, (QStringList{QStringLiteral("(EET)"), QStringLiteral("(EV)"), QStringLiteral("(VE)")}));
            // Emptied so that the check after the loop sees only the second run.
            committed.clear();
        }
    }
    // True for an empty list as well, so the second run may commit nothing or only changes of this
    // one case.
    EXPECT_TRUE(std::all_of(committed.cbegin(), committed.cend(), [](const QString &code) { return code == QStringLiteral("(EE0)"); }))
        << committed.join(QLatin1Char(' ')).toStdString();
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The left file keeps its own path and takes over the newer content; the other side's folder
    // name is not carried across.
    EXPECT_EQ(read(leftFolder.path() + QStringLiteral("/b.route")), QByteArray("B\nright b"));
    EXPECT_EQ(read(rightFolder.path() + QStringLiteral("/a.route")), QByteArray("A\nleft a"));
    EXPECT_EQ(read(leftFolder.path() + QStringLiteral("/c.route")), QByteArray("C\nright c"));
    platform::Error error;
    const auto journal = HVCache::instanceWithContentsOfFile(state.filePath(QStringLiteral("journal.json")), &error);
    EXPECT_EQ(journal->valueForKey(QStringLiteral("peers")).toString(), QStringLiteral("HVSyncFileClient-sync-HVSyncFileClient"));
    // One entry for each of the three files, also after the second run: entries do not add up from
    // run to run.
    EXPECT_EQ(journal->valueForKey(QStringLiteral("journal")).toList().size(), 3);
    // The session goes first, while the two clients it works with still exist.
    session->dispose();
    left->dispose();
    right->dispose();
}

TEST(SyncAbstractClient, ModesCallbacksAndWhichErrorsTheUserSees)
{
    const auto client = std::make_shared<MemorySide>();
    OutputCapture capture;
    client->beginMode(HVSyncDataSourceModeCommit);
    // Begun while the commit mode is still on. The client complains but switches all the same.
    client->beginMode(HVSyncDataSourceModeCollect);
    EXPECT_EQ(client->mode(), HVSyncDataSourceModeCollect) << "a wrong order is reported, not refused";
    client->endMode(HVSyncDataSourceModeCollect);
    client->endMode(HVSyncDataSourceModeCommit);
    EXPECT_EQ(client->mode(), HVSyncDataSourceModeUndefined);

    int called = 0;
    client->synchronizeWithCallback([&](const platform::Error &) { ++called; });
    // The callback has been handed over by now; cancelling drops it, so the finish that follows
    // has nobody to call.
    client->cancel();
    client->didFinishSynchronize();
    EXPECT_EQ(called, 0) << "a cancelled callback is dropped uncalled";
    const QByteArray errors = capture.standardError();
    // The wrong order of modes and the abstract synchronize, each reported once.
    EXPECT_EQ(errors.count("##BREAK HERE"), 2) << errors.toStdString();
    // The report quotes the values compared: the mode was 2, the commit mode still running, where
    // 0, the undefined mode, was expected.
    EXPECT_TRUE(errors.contains("_mode == HVSyncDataSourceModeUndefined (2 == 0)"));
    EXPECT_TRUE(errors.contains("ABSTRACT"));

    platform::Error seen;
    // Set before the run starts and handed to the callback when it finishes.
    client->setError(platform::Error(QStringLiteral("Side"), 3));
    client->synchronizeWithCallback([&](const platform::Error &error) {
        ++called;
        seen = error;
    });
    client->didBeginSynchronize();
    EXPECT_TRUE(client->isSynchronizing());
    client->didFinishSynchronize();
    EXPECT_FALSE(client->isSynchronizing());
    // The single call is from the second callback, as the first was dropped.
    EXPECT_EQ(called, 1);
    EXPECT_EQ(seen.code(), 3);

    struct Case
    {
        platform::Error error;
        bool shown;
    };
    // Domain and code decide together: -1001 is kept from the user in the URL domain but shown in
    // the POSIX domain, and within the URL domain -1009 is shown.
    for (const Case &c : {Case{platform::Error(platform::Error::UrlDomain, -1001), false},
                          Case{platform::Error(platform::Error::UrlDomain, -1004), false},
                          Case{platform::Error(platform::Error::UrlDomain, -1009), true},
                          Case{platform::Error(platform::Error::PosixDomain, -1001), true},
                          Case{platform::Error(platform::Error::CocoaDomain, 4), true}})
        EXPECT_EQ(client->shouldPresentErrorToUser(c.error), c.shown) << c.error.domain().toStdString() << c.error.code();
    client->dispose();
}

// The window is told when the first task starts and the last one ends, and may ask the client
// how busy it is while it is told.
TEST(SyncAbstractClient, TheDelegateHearsOfTheFirstAndLastTaskAndMayAskAboutThem)
{
    // Calls back into the client from inside both notifications, so the client must be able to
    // answer such questions while it is notifying.
    class Window : public HVSyncClientUIDelegate
    {
    public:
        void willStartSynchronizationForClient(HVSyncAbstractClient *client) override { seen.append(client->taskCount()); }
        void didFinishSynchronizationForClient(HVSyncAbstractClient *client) override { seen.append(client->isBusy() ? 1 : 0); }
        QList<std::int64_t> seen;
    };
    const auto client = std::make_shared<MemorySide>();
    const auto window = std::make_shared<Window>();
    client->setDelegate(window);
    client->incTaskCount();
    client->incTaskCount();
    EXPECT_TRUE(client->isBusy());
    client->decTaskCount();
    client->decTaskCount();
    EXPECT_FALSE(client->isBusy());
    // Two starts and two ends give just two notices. The first comes before the count is raised
    // and sees 0; the second comes once the count is back at 0 and sees a client that is no longer
    // busy. Going from 1 to 2 and back to 1 is silent.
    EXPECT_EQ(window->seen, (QList<std::int64_t>{0, 0}));
    client->dispose();
    // Disposing also lets go of the delegate.
    EXPECT_EQ(client->delegate(), nullptr);
}

} // namespace HVSyncFileClientTests
