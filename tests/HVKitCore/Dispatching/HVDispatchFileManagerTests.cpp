/*
 * Exercises file operations that are run one after another on a queue belonging to a folder tree.
 * Managers come from a registry shared by the whole process, and a path is served by a manager
 * whose root is a prefix of it, so each test works in a folder of its own. The tests cover the
 * registry, the order of work, errors, the making and removal of folders, dates, moves and walks.
 * Callbacks on the main queue need the main loop to run, while an empty synchronous block serves
 * to wait for work queued earlier on a manager.
 */
#include "HVDispatchFileManager.h"
#include "HVFileManager.h"
#include "OutputCapture.h"
#include "String+HVDispatchFileManagerPathExtensions.h"
#include "URL+HVDispatchFileManagerPathExtensions.h"

#include "Platform/Foundation/Exception.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <thread>

using moraveltest::runMainLoopUntil;

namespace {

// A private folder per test, so that the managers registered by one test never serve another.
class HVDispatchFileManagerTest : public ::testing::Test
{
protected:
    // Managers are matched by comparing path strings, so the root is brought into a clean form
    // first.
    QString root() const { return QDir::cleanPath(_dir.path()); }
    QString at(const QString &relative) const { return root() + QLatin1Char('/') + relative; }

    // Makes the missing parent folders and replaces a file that is already there. A failed ASSERT
    // ends this helper only, not the test that called it.
    void write(const QString &relative, const QByteArray &contents = "x")
    {
        const QString path = at(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A file that cannot be opened reads as empty.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(at(relative)); }

    // Asks the registry each time; repeated calls in one test are answered with the manager
    // already serving the root.
    std::shared_ptr<HVDispatchFileManager> manager() { return HVDispatchFileManager::fileManagerForDirectory(root()); }

    QTemporaryDir _dir{moraveltest::privateHome() + QStringLiteral("/fm-XXXXXX")};
};

} // namespace

TEST_F(HVDispatchFileManagerTest, DirectoryOfAPathIsToldByTheExtension)
{
    // A path with an extension is taken for a file and gives its parent; one without is taken for
    // the folder itself. A leading or trailing dot makes no extension, and a dot in an earlier
    // component, as in "/a/b.d/c", does not count. The disk is not consulted: none of these paths
    // is made here.
    const struct
    {
        const char *path;
        const char *directory;
    } cases[] = {
        {"/a/b/c", "/a/b/c"},
        {"/a/b/c.txt", "/a/b"},
        {"/a/b/.hidden", "/a/b/.hidden"},
        {"/a/b/trailing.", "/a/b/trailing."},
        {"/a/b.d/c", "/a/b.d/c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HVDispatchFileManager::directoryForPath(c.path), QString::fromUtf8(c.directory)) << c.path;
}

TEST_F(HVDispatchFileManagerTest, RegistryServesATreeByPlainPrefix)
{
    // The extension marks this as a file, so the new manager gets the folder "a/b" as its root.
    const auto first = HVDispatchFileManager::fileManagerForPath(at("a/b/file.gpx"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path(), at("a/b"));
    EXPECT_EQ(HVDispatchFileManager::fileManagerForPath(at("a/b/c/d.gpx")), first);
    // The root test is a plain string prefix, so a sibling with a longer name is served too.
    EXPECT_EQ(HVDispatchFileManager::fileManagerForDirectory(at("a/bc")), first);
    // A manager made earlier for a deeper folder keeps serving it.
    const auto outer = HVDispatchFileManager::fileManagerForDirectory(at("a"));
    // "a" does not begin with "a/b", so the first manager could not serve it and a second one was
    // made.
    EXPECT_NE(outer, first);
    // Both roots are prefixes of this path, and the manager made first wins. For "a/x.txt" just
    // the outer one fits.
    EXPECT_EQ(HVDispatchFileManager::fileManagerForPath(at("a/b/x.txt")), first);
    EXPECT_EQ(HVDispatchFileManager::fileManagerForPath(at("a/x.txt")), outer);

    EXPECT_EQ(first->dispatchQueue()->label(), QStringLiteral("HVDispatchFileManager.path"));
    // Work is kept in order per manager, so two managers do not wait for each other, even when one
    // tree contains the other.
    EXPECT_NE(first->dispatchQueue(), outer->dispatchQueue());
    EXPECT_TRUE(first->description().endsWith(QStringLiteral("\n ") + at("a/b"))) << first->description().toStdString();
    EXPECT_TRUE(first->description().startsWith(QStringLiteral("<HVDispatchFileManager: ")));
}

TEST_F(HVDispatchFileManagerTest, WorkOnOneFolderNeverOverlapsAndKeepsItsOrder)
{
    const auto fm = manager();
    write("held.txt");

    // While a block holds the queue, a removal from another thread waits for it.
    std::promise<void> release;
    // Set on the queue and read on the test's thread, so it has to be atomic.
    std::atomic<bool> holding{false};
    // The future is shared because the block must be copyable. The wait ends after ten seconds at
    // the latest, so a test that stops early does not block the queue for good.
    fm->asynchronouslyAccessPath(root(), [&, released = release.get_future().share()] {
        holding = true;
        released.wait_for(std::chrono::seconds(10));
    });
    // The removal may start only once the block is inside the queue; otherwise it could run first
    // and there would be nothing to wait for.
    ASSERT_TRUE(runMainLoopUntil([&] { return holding.load(); }));
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        fm->removeFileAtPath(at("held.txt"));
        removed = true;
    });
    EXPECT_TRUE(exists("held.txt"));
    EXPECT_FALSE(removed.load());
    release.set_value();
    // The removal is synchronous, so the thread ends only after the file operation has had its
    // turn on the queue.
    remover.join();
    EXPECT_TRUE(removed.load());
    EXPECT_FALSE(exists("held.txt"));

    // Many threads at once: never two blocks inside, and queued work runs in the order queued.
    std::atomic<int> inside{0};
    // The highest number of blocks seen inside at the same moment; a serial queue must keep it at
    // 1.
    std::atomic<int> mostInside{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                fm->synchronouslyAccessPath(root(), [&] {
                    // Raises the maximum without a lock. If another thread changes it in between,
                    // the exchange fails, loads the new value into most, and the loop compares
                    // again. With now = 2 and most = 1 it stores 2; with now = 1 and most = 1 it
                    // does nothing.
                    const int now = ++inside;
                    int most = mostInside.load();
                    while (now > most && !mostInside.compare_exchange_weak(most, now)) {
                    }
                    --inside;
                });
        });
    // Needs no lock: blocks of the serial queue append to it one at a time, and it is read after
    // they are done.
    QList<int> order;
    for (int i = 0; i < 100; ++i)
        fm->asynchronouslyAccessPath(root(), [&order, i] { order.append(i); });
    for (auto &thread : threads)
        thread.join();
    // An empty synchronous block gets its turn after everything queued before it, so all 100
    // numbers have been appended when it returns.
    fm->synchronouslyAccessPath(root(), [] {});
    EXPECT_EQ(mostInside.load(), 1);
    ASSERT_EQ(order.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);

    // Work on the queue may call the manager's synchronous operations without waiting on itself.
    bool existed = false;
    write("inner.txt");
    // The inner call is made from the manager's own queue. If it queued its work and waited, it
    // would wait for the block it is in and never return.
    fm->synchronouslyAccessPath(root(), [&] { existed = fm->modificationDateForFileAtPath(at("inner.txt")).has_value(); });
    EXPECT_TRUE(existed);
}

TEST_F(HVDispatchFileManagerTest, FailuresComeBackAsErrorsNamingThePath)
{
    const auto fm = manager();
    write("one.txt", "one");
    write("two.txt", "two");
    const QString missing = at("missing.txt");
    // Each operation returns whether it succeeded; code and path are what the error must carry
    // when it did not.
    struct Case
    {
        const char *name;
        std::function<bool(platform::Error *)> operation;
        qint64 code;
        QString path;
    };
    // The path in the error depends on what went wrong. A move names the destination if that is in
    // the way, but the source if the destination's folder is missing. A missing file also has
    // different codes for the date operations and for the removal.
    const Case cases[] = {
        {"set the date of a missing file",
         [&](platform::Error *e) { return fm->setModificationDate(platform::Date::now(), missing, e); }, -1100, missing},
        {"read the date of a missing file",
         [&](platform::Error *e) { return fm->modificationDateForFileAtPath(missing, e).has_value(); }, -1100, missing},
        {"move onto an existing file",
         [&](platform::Error *e) { return fm->synchronouslyMoveItemAtPath(at("one.txt"), at("two.txt"), false, e); },
         -3004, at("two.txt")},
        {"remove a missing file", [&](platform::Error *e) { return fm->removeFileAtPath(missing, e); }, 4, missing},
        {"list a missing folder",
         [&](platform::Error *e) { return fm->contentsOfDirectoryAtPath(at("nofolder"), e).has_value(); }, 260,
         at("nofolder")},
        {"copy onto an existing file",
         [&](platform::Error *e) { return fm->copyItemAtPath(at("one.txt"), at("two.txt"), false, e); }, 516,
         at("two.txt")},
        {"plain move into a missing folder",
         [&](platform::Error *e) { return fm->synchronouslyMoveItemAtPath(at("one.txt"), at("new/one.txt"), false, e); },
         4, at("one.txt")},
    };
    for (const Case &c : cases) {
        // A fresh error per case, so that details from the case before cannot pass for this one's.
        platform::Error error;
        EXPECT_FALSE(c.operation(&error)) << c.name;
        EXPECT_EQ(error.domain(), platform::Error::CocoaDomain) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_EQ(error.userInfo().value(platform::Error::FilePathKey).toString(), c.path) << c.name;
    }
    // Nothing was changed by the failures, and the manager stays usable.
    EXPECT_EQ(read(at("one.txt")), "one");
    EXPECT_EQ(read(at("two.txt")), "two");
    EXPECT_FALSE(exists("new"));
    platform::Error error;
    // The same move that was refused above goes through once replacing is allowed.
    EXPECT_TRUE(fm->synchronouslyMoveItemAtPath(at("one.txt"), at("two.txt"), true, &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(read(at("two.txt")), "one");
}

TEST_F(HVDispatchFileManagerTest, FoldersAreMadeWhereTheyAreNeeded)
{
    const auto fm = manager();
    platform::Error error;
    // The extension-guessing preparation, as it stands.
    EXPECT_TRUE(fm->prepareIntermediateDirectoriesAtPath(at("x/y"), &error));
    // "x/y" has no extension, so the whole path becomes folders. For "p/q.txt" below, just the
    // parent "p" is made.
    EXPECT_TRUE(QFileInfo(at("x/y")).isDir());
    EXPECT_TRUE(fm->prepareIntermediateDirectoriesAtPath(at("p/q.txt"), &error));
    EXPECT_TRUE(QFileInfo(at("p")).isDir());
    EXPECT_FALSE(exists("p/q.txt"));

    // A dotted folder name is a folder, and an extension-less file name a file.
    EXPECT_TRUE(fm->ensureDirectoryAtPath(at("data/com.halvern.Moravel"), &error));
    // Here the caller says that a folder is meant. Judged by its extension, this name would have
    // passed for a file and only "data" would have been made.
    EXPECT_TRUE(QFileInfo(at("data/com.halvern.Moravel")).isDir());
    EXPECT_TRUE(fm->ensureParentDirectoryForFileAtPath(at("logs/README"), &error));
    EXPECT_TRUE(QFileInfo(at("logs")).isDir());
    // Only the parent is made; the file itself is left to the caller.
    EXPECT_FALSE(exists("logs/README"));
    EXPECT_TRUE(HVFileManager::sharedInstance().ensureDirectoryAtPath(at("data/v1.2"), &error));
    EXPECT_TRUE(QFileInfo(at("data/v1.2")).isDir());
    // A file in the way is reported.
    write("blocked");
    EXPECT_FALSE(fm->ensureDirectoryAtPath(at("blocked"), &error));
    EXPECT_FALSE(error.isNull());

    // Copying to an extension-less destination copies the file there.
    write("src/file.txt", "contents");
    // The refused call above has filled the error, so it is cleared before the next operations.
    error = {};
    EXPECT_TRUE(fm->copyItemAtPath(at("src/file.txt"), at("dst/deeper/COPY"), false, &error));
    // The destination has no extension, yet it has to become a file and not a folder with the file
    // inside. Its missing parents are made on the way.
    EXPECT_EQ(read(at("dst/deeper/COPY")), "contents");
    write("dst/other.txt", "old");
    EXPECT_TRUE(fm->copyItemAtPath(at("src/file.txt"), at("dst/other.txt"), true, &error));
    EXPECT_EQ(read(at("dst/other.txt")), "contents");

    // The replacing move makes the missing folder; the plain move does not (see the errors test).
    EXPECT_TRUE(fm->moveItemAtPath(at("src/file.txt"), at("moved/here/file.txt"), false, &error));
    EXPECT_EQ(read(at("moved/here/file.txt")), "contents");
    EXPECT_FALSE(exists("src/file.txt"));

    EXPECT_TRUE(fm->isDirectoryExistingAtPath(at("moved")));
    // The question is whether a folder is there, so an existing file gets a no.
    EXPECT_FALSE(fm->isDirectoryExistingAtPath(at("moved/here/file.txt")));
    EXPECT_TRUE(fm->fileExistsAtPath(at("moved/here/file.txt")));
    EXPECT_FALSE(fm->fileExistsAtPath(at("moved/none.txt")));
    EXPECT_EQ(fm->contentsOfDirectoryAtPath(at("moved/here")), QStringList{QStringLiteral("file.txt")});
}

TEST_F(HVDispatchFileManagerTest, RemovingAFolderTakesItAwayAtOnce)
{
    const auto fm = manager();
    platform::Error error;
    // A folder that is not there gives false without an error: nothing was removed, but nothing
    // failed either. Callers need to look at the error to tell the two apart.
    EXPECT_FALSE(fm->removeDirectoryAtPath(at("none"), &error));
    EXPECT_TRUE(error.isNull());

    for (int i = 0; i < 20; ++i)
        write(QStringLiteral("tree/sub%1/file.txt").arg(i));
    // A link inside the tree goes with the tree; what it points to stays.
    write("keep/kept.txt");
    // The link points to a folder outside the tree. A removal that followed it would delete
    // kept.txt as well.
    ASSERT_TRUE(QFile::link(at("keep"), at("tree/link")));
    EXPECT_TRUE(fm->removeDirectoryAtPath(at("tree"), &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(exists("tree"));
    EXPECT_TRUE(exists("keep/kept.txt"));
    // The folder can be made again at once.
    EXPECT_TRUE(fm->ensureDirectoryAtPath(at("tree")));
    // The facade's removal has to behave in the same way as the manager's.
    EXPECT_TRUE(HVFileManager::sharedInstance().removeDirectoryAtPath(at("tree")));
    EXPECT_FALSE(exists("tree"));
}

TEST_F(HVDispatchFileManagerTest, RemovalCleansUpEmptyFoldersUpToTheRoot)
{
    const auto fm = manager();
    // The files are written first, then one item is removed; gone and kept list what must be
    // missing or present afterwards.
    struct Case
    {
        const char *name;
        QStringList files;
        QString remove;
        QStringList gone;
        QStringList kept;
    };
    // Twelve nested folders, more than one clean-up will climb. The file and the folders 12 down
    // to 4 go, which makes ten removals, so "r/1/2/3" stays although it is empty.
    const QString deep = QStringLiteral("r/1/2/3/4/5/6/7/8/9/10/11/12/file.txt");
    const Case cases[] = {
        {"empty chain", {"r/a/b/c/file.txt"}, "r/a/b/c/file.txt", {"r/a"}, {"r"}},
        {"sibling stops it", {"r/a/b/c/file.txt", "r/a/b/other.txt"}, "r/a/b/c/file.txt", {"r/a/b/c"},
         {"r/a/b/other.txt"}},
        {"missing item still cleans up", {"r/a/b/other.txt"}, "r/a/b/c/gone.txt", {"r/a/b/c"}, {"r/a/b/other.txt"}},
        {"ten passes at most", {deep}, deep, {"r/1/2/3/4/5/6/7/8/9/10/11/12/file.txt", "r/1/2/3/4"}, {"r/1/2/3"}},
    };
    for (const Case &c : cases) {
        // The cases share the folder "r", so each begins by emptying it.
        QDir(at("r")).removeRecursively();
        QDir().mkpath(at("r"));
        for (const QString &file : c.files)
            write(file);
        // Makes the folder even if the item itself is not among the files. The missing-item case
        // needs this: "r/a/b/c" is there, empty, and has to be cleaned up.
        QDir().mkpath(QFileInfo(at(c.remove)).path());
        std::optional<platform::Error> reported;
        // The second path is the upper limit of the clean-up. In the first case "r" ends up empty
        // and is kept all the same.
        fm->asynchronouslyRemoveFileAtPath(at(c.remove), at("r"), TBDispatchQueue::mainQueue(),
                                           [&](const platform::Error &error) { reported = error; });
        ASSERT_TRUE(runMainLoopUntil([&] { return reported.has_value(); })) << c.name;
        // An item that is already missing does not count as an error here, unlike in
        // removeFileAtPath().
        EXPECT_TRUE(reported->isNull()) << c.name;
        for (const QString &path : c.gone)
            EXPECT_FALSE(exists(path)) << c.name << " " << path.toStdString();
        for (const QString &path : c.kept)
            EXPECT_TRUE(exists(path)) << c.name << " " << path.toStdString();
    }

    // The simple deferred removal removes what is there and drops errors.
    write("late.txt");
    fm->asynchronouslyRemoveFileAtPath(at("late.txt"));
    // This file does not exist. There is no callback to tell, so the failure has to pass silently.
    fm->asynchronouslyRemoveFileAtPath(at("never.txt"));
    // Both removals were queued before this block, so they are done when it returns.
    fm->synchronouslyAccessPath(root(), [] {});
    EXPECT_FALSE(exists("late.txt"));
}

TEST_F(HVDispatchFileManagerTest, DatesAndStatsOfFiles)
{
    const auto fm = manager();
    write("old.txt");
    const platform::Date tenSecondsAgo = platform::Date::now().addingTimeInterval(-10);
    platform::Error error;
    ASSERT_TRUE(fm->setModificationDate(tenSecondsAgo, at("old.txt"), &error)) << error.description().toStdString();
    const auto date = fm->modificationDateForFileAtPath(at("old.txt"));
    ASSERT_TRUE(date);
    // The date goes through the file system and back, so it is compared with a tolerance of a
    // microsecond and not for equality.
    EXPECT_NEAR(date->timeIntervalSinceReferenceDate(), tenSecondsAgo.timeIntervalSinceReferenceDate(), 1e-6);
    EXPECT_NEAR(HVDispatchFileManagerPathExtensions::fileModificationDate(at("old.txt"))->timeIntervalSinceReferenceDate(),
                tenSecondsAgo.timeIntervalSinceReferenceDate(), 1e-6);
    EXPECT_TRUE(HVDispatchFileManagerPathExtensions::fileCreationDate(QUrl::fromLocalFile(at("old.txt"))).has_value());
    // A file that does not exist has no date, which shows as an empty optional.
    EXPECT_FALSE(HVDispatchFileManagerPathExtensions::fileModificationDate(QUrl::fromLocalFile(at("no.txt"))));

    // The starting age of -1 differs from the 0 reported for a missing file, so an answer can be
    // told from no answer.
    struct Stat
    {
        bool done = false;
        bool exists = false;
        platform::Error error;
        double age = -1;
    };
    Stat found, missing, nullPath;
    // Makes a callback that fills the given record. It keeps a reference, so the record has to
    // outlive the call.
    auto into = [](Stat &stat) {
        return [&stat](bool exists, const platform::Error &error, double age) {
            stat = {true, exists, error, age};
        };
    };
    fm->statFileAtPath(at("old.txt"), TBDispatchQueue::mainQueue(), into(found));
    fm->statFileAtPath(at("missing.txt"), TBDispatchQueue::mainQueue(), into(missing));
    fm->statFileAtPath(QString(), TBDispatchQueue::mainQueue(), into(nullPath));
    // Checked before the main loop has run: for a null path the callback is called during
    // statFileAtPath() itself, while the other two answers arrive by way of the main queue.
    EXPECT_TRUE(nullPath.done);
    EXPECT_FALSE(nullPath.exists);
    EXPECT_TRUE(nullPath.error.isNull());
    ASSERT_TRUE(runMainLoopUntil([&] { return found.done && missing.done; }));
    EXPECT_TRUE(found.exists);
    EXPECT_TRUE(found.error.isNull());
    // The age is in seconds up to now. The file was dated ten seconds back, and the wide margin
    // allows for a slow machine.
    EXPECT_NEAR(found.age, 10, 5);
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.error.code(), -1100);
    EXPECT_EQ(missing.age, 0);

    std::atomic<bool> onOwnQueue{false};
    // Without a callback queue the answer is given on the manager's own queue.
    fm->statFileAtPath(at("old.txt"), [&](bool, const platform::Error &, double) {
        onOwnQueue = fm->dispatchQueue()->isCurrentDispatchQueue();
    });
    // Two waits in a row: if the callback is queued as a block of its own, it lands behind the
    // first empty block, and the second one waits for it.
    fm->synchronouslyAccessPath(root(), [] {});
    fm->synchronouslyAccessPath(root(), [] {});
    EXPECT_TRUE(onOwnQueue.load());

    std::optional<platform::Date> asyncDate;
    platform::Error asyncError;
    bool reported = false;
    HVFileManager::sharedInstance().modificationDateForFileAtPath(
        at("old.txt"), TBDispatchQueue::mainQueue(), [&](std::optional<platform::Date> d, const platform::Error &e) {
            asyncDate = d;
            asyncError = e;
            reported = true;
        });
    ASSERT_TRUE(runMainLoopUntil([&] { return reported; }));
    EXPECT_TRUE(asyncDate.has_value());
    EXPECT_TRUE(asyncError.isNull());
}

TEST_F(HVDispatchFileManagerTest, AsynchronousMoveReportsOnTheCallbackQueue)
{
    const auto fm = manager();
    write("a.txt", "a");
    write("b.txt", "b");
    // An empty optional means that the callback has not come yet; a null error inside it means
    // success.
    std::optional<platform::Error> refused, replaced;
    // Both moves are queued at once and run in this order. The first is refused because b.txt
    // exists, and it must leave a.txt in place for the second, which may replace.
    fm->asynchronouslyMoveItemAtPath(at("a.txt"), at("b.txt"), false, TBDispatchQueue::mainQueue(),
                                     [&](const platform::Error &e) { refused = e; });
    fm->asynchronouslyMoveItemAtPath(at("a.txt"), at("b.txt"), true, TBDispatchQueue::mainQueue(),
                                     [&](const platform::Error &e) { replaced = e; });
    ASSERT_TRUE(runMainLoopUntil([&] { return refused && replaced; }));
    EXPECT_EQ(refused->code(), -3004);
    EXPECT_TRUE(replaced->isNull());
    EXPECT_EQ(read(at("b.txt")), "a");
}

TEST_F(HVDispatchFileManagerTest, WalksReachEveryFileAndStopWhenAsked)
{
    // The upper-case extension is there for the search further down, which asks for ".gpx" and
    // must find this file too.
    write("w/a.GPX");
    write("w/b.txt");
    write("w/sub/c.gpx");
    write("w/sub/deeper/d.gpx");
    const auto fm = HVDispatchFileManager::fileManagerForDirectory(at("w"));

    QStringList seen;
    // The second path was never written and lies outside "w". A path that is not a folder is
    // handed to the visitor as it is, after the files of the first.
    fm->enumerateFilesWithinPaths({at("w"), at("loose.txt")}, [&](const QString &path, bool *) { seen.append(path); });
    EXPECT_EQ(seen, QStringList({at("w/a.GPX"), at("w/b.txt"), at("w/sub/c.gpx"), at("w/sub/deeper/d.gpx"),
                                 at("loose.txt")}));

    seen.clear();
    // The names are relative to the given folder and are visited in the order given. Stopping at
    // the first file of "sub" has to end the whole walk, so b.txt is not reached.
    fm->enumerateFiles({QStringLiteral("sub"), QStringLiteral("b.txt")}, at("w"), [&](const QString &path, bool *stop) {
        seen.append(path);
        *stop = true;
    });
    EXPECT_EQ(seen, QStringList{at("w/sub/c.gpx")});

    seen.clear();
    // The name is matched as an ending, regardless of case, and the result tells whether a file
    // was found. The visitor runs on the manager's queue, so it may call the manager's synchronous
    // operations.
    EXPECT_TRUE(fm->lookupFileName(QStringLiteral(".gpx"), at("w"), [&](const QString &path, bool *) {
        seen.append(path);
        EXPECT_TRUE(fm->dispatchQueue()->isCurrentDispatchQueue());
    }));
    EXPECT_EQ(seen, QStringList({at("w/a.GPX"), at("w/sub/c.gpx"), at("w/sub/deeper/d.gpx")}));
    // The visitor may be left out when just the answer is wanted.
    EXPECT_FALSE(fm->lookupFileName(QStringLiteral("none.kml"), at("w"), nullptr));

    // The facade's walk registers a manager for a new tree's root.
    write("fresh/e.txt");
    write("fresh/inner/f.txt");
    seen.clear();
    HVFileManager::sharedInstance().enumerateFilesWithinPaths({at("fresh")}, [&](const QString &path) { seen.append(path); });
    EXPECT_EQ(seen, QStringList({at("fresh/e.txt"), at("fresh/inner/f.txt")}));
    // The inner folder is served by the manager that the walk registered for "fresh", which its
    // path shows.
    EXPECT_EQ(HVDispatchFileManager::fileManagerForDirectory(at("fresh/inner"))->path(), at("fresh"));
}

// A mounted device may hold links back up its tree; each folder is walked once all the same.
TEST_F(HVDispatchFileManagerTest, AWalkFollowsALinkedFolderOnce)
{
    write("v/Garmin/a.fit");
    write("v/Garmin/Activities/b.fit");
    // This link leads back to the top, so a walk that followed it each time would go round
    // forever. The second link offers another way to a folder that is already in the tree.
    ASSERT_TRUE(QFile::link(at("v"), at("v/Garmin/Activities/up")));
    ASSERT_TRUE(QFile::link(at("v/Garmin"), at("v/again")));
    const auto fm = HVDispatchFileManager::fileManagerForDirectory(at("v"));

    QStringList seen;
    // The same file can be reached by several routes and the test does not fix which one is taken,
    // so paths are made canonical and sorted. A folder walked twice would show as a repeated
    // entry.
    fm->enumerateFilesWithinPaths({at("v")}, [&](const QString &path, bool *) { seen.append(QFileInfo(path).canonicalFilePath()); });
    seen.sort();
    EXPECT_EQ(seen, QStringList({QFileInfo(at("v/Garmin/Activities/b.fit")).canonicalFilePath(),
                                 QFileInfo(at("v/Garmin/a.fit")).canonicalFilePath()}));
}

TEST_F(HVDispatchFileManagerTest, MisuseIsReportedAndTheWorkDoneAllTheSame)
{
    // The manager's root is "inside", which puts the file written next beyond its tree.
    const auto fm = HVDispatchFileManager::fileManagerForDirectory(at("inside"));
    write("outside.txt");
    OutputCapture capture;
    EXPECT_FALSE(HVFileManager::sharedInstance().fileExistsAtPath(QString()));
    // A path outside the root is reported, yet the file is removed and the call succeeds.
    EXPECT_TRUE(fm->removeFileAtPath(at("outside.txt")));
    // A callback without a queue to run it on is reported and dropped, so reaching this block is a
    // failure.
    fm->modificationDateForFileAtPath(at("inside/x.txt"), nullptr, [](std::optional<platform::Date>, const platform::Error &) {
        ADD_FAILURE() << "reported without a queue";
    });
    // Lets work already queued on this manager finish before the output is read.
    fm->synchronouslyAccessPath(at("inside"), [] {});
    const QByteArray output = capture.standardError();
    EXPECT_TRUE(output.contains("#ensure failed for parameter path != nil")) << output.constData();
    EXPECT_TRUE(output.contains("#ensure failed for path.startsWith(_path)")) << output.constData();
    EXPECT_TRUE(output.contains("#ensure failed for parameter callbackQueue != nil")) << output.constData();
    EXPECT_FALSE(exists("outside.txt"));
}

TEST_F(HVDispatchFileManagerTest, TheHundredAndFirstManagerIsReportedWhileDebugging)
{
    platform::setDebugEnabled(true);
    // Stays negative if no report comes, which the check after the loop relies on.
    int reportedAt = -1;
    QByteArray report;
    // The registry outlives the tests, so managers made by earlier ones count too, and the number
    // still missing depends on what has run. The loop goes on until the first report, with 150
    // attempts as the limit.
    for (int i = 0; i < 150 && reportedAt < 0; ++i) {
        OutputCapture capture;
        // The closing "x" keeps the names from being prefixes of one another. Without it the
        // manager for "m1" would also serve "m10" and no new one would be made.
        HVDispatchFileManager::fileManagerForDirectory(at(QStringLiteral("many/m%1x").arg(i)));
        const QByteArray output = capture.standardError();
        if (output.contains("__fileManagers.count")) {
            reportedAt = i;
            report = output;
        }
    }
    // The setting is global, so it is switched back before the ASSERT below, which could leave the
    // test early.
    platform::setDebugEnabled(false);
    ASSERT_GE(reportedAt, 0);
    // The count in the report already includes the new manager: the limit is broken by the 101st,
    // not by the 100th.
    EXPECT_TRUE(report.contains("__fileManagers.count < 100 (101 < 100)")) << report.constData();
    EXPECT_TRUE(report.contains("#Trace:")) << report.constData();
    // The report names the folder that was asked for, so the caller making too many managers can
    // be found.
    EXPECT_TRUE(report.contains(at(QStringLiteral("many/m%1x").arg(reportedAt)).toUtf8()));
}
