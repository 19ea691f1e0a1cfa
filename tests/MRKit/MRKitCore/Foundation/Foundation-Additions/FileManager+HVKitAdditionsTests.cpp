/*
 * Exercises file helpers on a real disk: free names, folder creation, copying by extension and a
 * file manager per thread. Each test gets its own temporary folder, which is deleted with its
 * contents when the fixture goes, so paths can be reused between tests. Results are checked
 * through Qt's own file classes rather than through the manager under test. Two tests capture
 * standard error, because a missing argument is reported there while the call itself carries on.
 */
#include "FileManager+HVKitAdditions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace HVKitAdditions;

// Creates missing parent folders and replaces older contents. A failed assertion leaves only this
// helper, not the calling test, which then runs on without the file.
void writeFile(const QString &path, const QByteArray &contents = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// A file that cannot be opened reads as empty, so a comparison with non-empty contents also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FileManagerHVKitAdditionsTests : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return _folder.filePath(relative); }
    platform::FileManager &manager = platform::FileManager::defaultManager();

private:
    QTemporaryDir _folder;
};

TEST_F(FileManagerHVKitAdditionsTests, FreeFileNamesCountUpBeforeTheExtension)
{
    EXPECT_EQ(uniqeFilePath(manager, path("a.txt")), path("a.txt"));
    writeFile(path("a.txt"));
    writeFile(path("a-01.txt"));
    writeFile(path("a-02.txt"));
    // The name itself and -01 and -02 are taken, so the count goes on to -03, written with two
    // digits before the extension.
    EXPECT_EQ(uniqeFilePath(manager, path("a.txt")), path("a-03.txt"));
    writeFile(path("track"));
    // Without an extension the number goes at the end. A folder blocks a name just as a file does,
    // and its name is split at the dot in the same way.
    EXPECT_EQ(uniqeFilePath(manager, path("track")), path("track-01"));
    QDir().mkdir(path("folder.d"));
    EXPECT_EQ(uniqeFilePath(manager, path("folder.d")), path("folder-01.d"));
}

TEST_F(FileManagerHVKitAdditionsTests, FolderTestIsFalseForFiles)
{
    writeFile(path("file"));
    EXPECT_TRUE(isDirectoryExistingAtPath(manager, path("")));
    EXPECT_FALSE(isDirectoryExistingAtPath(manager, path("file")));
    EXPECT_FALSE(isDirectoryExistingAtPath(manager, path("missing")));
}

TEST_F(FileManagerHVKitAdditionsTests, RecursiveCreationStopsAtAFileInThePath)
{
    platform::Error error;
    EXPECT_TRUE(createDirectoryRecursiveAtPath(manager, path("a/b/c"), &error));
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());
    // Success must leave the error null, otherwise the failure below could not be told from a
    // leftover.
    EXPECT_TRUE(error.isNull());

    writeFile(path("a/file"), "kept");
    EXPECT_FALSE(createDirectoryRecursiveAtPath(manager, path("a/file/d"), &error));
    EXPECT_FALSE(error.isNull());
    // The file in the middle is neither replaced nor made a folder.
    EXPECT_EQ(readFile(path("a/file")), "kept");
}

TEST_F(FileManagerHVKitAdditionsTests, MissingErrorLocationIsReportedAndTheFoldersMade)
{
    // The report about the missing error location goes to standard error, so capturing has to
    // start before the call.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(createDirectoryRecursiveAtPath(manager, path("x/y"), nullptr));
    const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for error != nil"))) << reports.toStdString();
    EXPECT_TRUE(QFileInfo(path("x/y")).isDir());
}

TEST_F(FileManagerHVKitAdditionsTests, PreparingMakesTheParentFolders)
{
    platform::Error error;
    // The last component is taken as the file's name: p and q are created, file.txt is not.
    EXPECT_TRUE(prepareIntermediateDirectoriesAtPath(manager, path("p/q/file.txt"), &error));
    EXPECT_TRUE(QFileInfo(path("p/q")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("p/q/file.txt")));
    // The parents exist by now, which counts as success, and the error argument may be left out.
    EXPECT_TRUE(prepareIntermediateDirectoriesAtPath(manager, path("p/q/other.txt")));

    writeFile(path("blocker"));
    // A plain file stands where a folder is needed, so the parents cannot be made.
    EXPECT_FALSE(prepareIntermediateDirectoriesAtPath(manager, path("blocker/sub/file.txt"), &error));

    testing::internal::CaptureStderr();
    // A null path is reported twice on standard error, yet the answer is true; callers cannot
    // detect it from the result.
    EXPECT_TRUE(prepareIntermediateDirectoriesAtPath(manager, QString()));
    const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for path != nil"))) << reports.toStdString();
    EXPECT_TRUE(reports.contains(QStringLiteral("cannot prepare to directory"))) << reports.toStdString();
}

TEST_F(FileManagerHVKitAdditionsTests, CopiesTheFilesOfOneExtensionFromAFolderTree)
{
    writeFile(path("src/one.gpx"), "1");
    writeFile(path("src/sub/two.gpx"), "2");
    writeFile(path("src/sub/notes.txt"));
    // Copying does not create sub-folders in the destination, so dst/sub has to be there before
    // two.gpx can arrive.
    QDir().mkpath(path("dst/sub"));
    platform::Error error;
    EXPECT_TRUE(copyItemsAtPath(manager, path("src"), path("dst"), QStringLiteral("gpx"), &error));
    EXPECT_EQ(readFile(path("dst/one.gpx")), "1");
    EXPECT_EQ(readFile(path("dst/sub/two.gpx")), "2");
    // In a folder tree, files of another extension are passed over and the result stays true.
    EXPECT_FALSE(QFileInfo::exists(path("dst/sub/notes.txt")));

    // Nothing there copies nothing and succeeds.
    EXPECT_TRUE(copyItemsAtPath(manager, path("missing"), path("dst"), QStringLiteral("gpx"), &error));
    // A destination sub-folder that is missing fails that copy.
    writeFile(path("src2/deep/three.gpx"));
    EXPECT_FALSE(copyItemsAtPath(manager, path("src2"), path("dst"), QStringLiteral("gpx"), &error));
}

TEST_F(FileManagerHVKitAdditionsTests, CopiesOneFileReplacingAnOlderOne)
{
    writeFile(path("src/route.gpx"), "new");
    QDir().mkpath(path("dst"));
    platform::Error error;
    // A first copy has nothing to replace and still succeeds.
    EXPECT_TRUE(copyItemsAtPath(manager, path("src/route.gpx"), path("dst"), QStringLiteral("gpx"), &error));
    EXPECT_EQ(readFile(path("dst/route.gpx")), "new");

    writeFile(path("src/route.gpx"), "newer");
    EXPECT_TRUE(copyItemsAtPath(manager, path("src/route.gpx"), path("dst"), QStringLiteral("gpx"), &error));
    EXPECT_EQ(readFile(path("dst/route.gpx")), "newer");

    writeFile(path("src/route.kml"));
    // A single file named directly must have the extension itself: here the mismatch is a failure,
    // not something to pass over as in a tree.
    EXPECT_FALSE(copyItemsAtPath(manager, path("src/route.kml"), path("dst"), QStringLiteral("gpx"), &error));
    EXPECT_FALSE(QFileInfo::exists(path("dst/route.kml")));
}

TEST_F(FileManagerHVKitAdditionsTests, EachThreadHasItsOwnManagerUntilItDisposesIt)
{
    // The thread that runs the tests shares the default manager instead of getting one of its own.
    EXPECT_EQ(&t_defaultManager(), &platform::FileManager::defaultManager());
    platform::FileManager *first = nullptr;
    platform::FileManager *again = nullptr;
    std::thread worker([&] {
        first = &t_defaultManager();
        again = &t_defaultManager();
        // After this the worker's manager is given up; the two pointers are only compared below,
        // not followed.
        t_disposeFileManager();
    });
    // Joining first makes the worker's writes to both pointers visible here.
    worker.join();
    EXPECT_NE(first, &platform::FileManager::defaultManager());
    EXPECT_EQ(first, again);
}

} // namespace
