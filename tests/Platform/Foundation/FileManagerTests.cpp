/*
 * Moves a file between two file systems with FileManager and checks that the content arrives
 * whole, the source disappears and no partial file stays beside the destination; a second move
 * onto the same destination must fail. Where the machine offers no second file system the test is
 * skipped.
 */
#include "Platform/Foundation/FileManager.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Named after the file: unity builds put several test files into one translation unit.
namespace FileManagerTests {

// Compares the device numbers that stat reports. A path that can't be examined gives false, which
// leads to the skip below.
bool onOtherFileSystem(const QString &a, const QString &b)
{
    struct stat first{}, second{};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0
           && first.st_dev != second.st_dev;
}

TEST(FileManagerTest, MoveAcrossFileSystemsPlacesTheWholeFileAndLeavesNothingBehind)
{
    // /dev/shm is held in memory on Linux; a plain rename from there to another file system is
    // refused, so the move has to copy.
    QTemporaryDir memoryFolder(QStringLiteral("/dev/shm/moravel-test-XXXXXX"));
    QTemporaryDir diskFolder(QDir(moraveltest::privateHome()).filePath(QStringLiteral("move-XXXXXX")));
    ASSERT_TRUE(diskFolder.isValid());
    if (!memoryFolder.isValid() || !onOtherFileSystem(memoryFolder.path(), diskFolder.path()))
        GTEST_SKIP() << "no second file system to move across";

    const QString source = memoryFolder.filePath(QStringLiteral("reply.tmp"));
    const QString destination = diskFolder.filePath(QStringLiteral("reply.json"));
    const QByteArray contents(100'000, 'x');
    {
        // The block closes the file, so all bytes are written out before the move.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(contents), contents.size());
    }
    platform::FileManager fileManager;
    platform::Error error;
    ASSERT_TRUE(fileManager.moveItemAtPath(source, destination, &error)) << qPrintable(error.description());
    EXPECT_FALSE(QFile::exists(source));
    QFile moved(destination);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), contents);
    EXPECT_EQ(QDir(diskFolder.path()).entryList(QDir::Files), QStringList{QStringLiteral("reply.json")});

    // An existing destination is refused and left as it was.
    QFile again(source);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write("other");
    again.close();
    EXPECT_FALSE(fileManager.moveItemAtPath(source, destination, &error));
    EXPECT_EQ(QFileInfo(destination).size(), contents.size());
}

} // namespace FileManagerTests
