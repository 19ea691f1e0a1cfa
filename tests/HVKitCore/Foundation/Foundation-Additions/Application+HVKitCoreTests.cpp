/*
 * Checks the log file functions of HVKitCore, along with the crash log folder and URL opening,
 * against the real file system. The helpers read, write and stat whatever path logfilePath
 * reports, so the tests share one file on disk, and those that look at its contents first bring it
 * into a known state. Trimming and redirection are judged by the bytes left in the file, its
 * permission bits and the text on standard error.
 */
#include "Application+HVKitCore.h"
#include "OutputCapture.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readLog()
{
    QFile file(HVKitCore::logfilePath());
    // A log that cannot be opened reads as empty, so comparing with expected text still fails
    // cleanly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeLog(const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(HVKitCore::logfilePath()).path());
    QFile file(HVKitCore::logfilePath());
    // ASSERT_TRUE leaves only this helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

unsigned logMode()
{
    struct stat info {};
    // Mode 0 for a missing file can never match the 0600 the tests expect.
    if (::stat(QFile::encodeName(HVKitCore::logfilePath()).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// A line of the given length, made of its own digit, so kept lines are easy to tell apart.
QByteArray line(int number, int length)
{
    return QByteArray(length, char('0' + number));
}

} // namespace

TEST(ApplicationLogfile, LivesInTheSupportFolderNamedByTheIdentifier)
{
    const QString path = HVKitCore::logfilePath();
    EXPECT_TRUE(path.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".log")));
    EXPECT_EQ(HVKitCore::logfilePath(), path);
}

TEST(ApplicationLogfile, TrimmingKeepsTheNewerHalfOfTheLines)
{
    // The limit is 100000 bytes: 4 * 20001 + 19997 = 100001 is trimmed, 50001 + 49999 = 100000 is
    // left alone. The text is split at line breaks and the older half of the pieces, rounded down,
    // is dropped: five become three, two become one. A closing line break adds an empty last
    // piece, and "\r\n" counts as two breaks.
    const struct Case
    {
        const char *name;
        QByteArray contents;
        QByteArray expected;
        // Number of pieces kept, as it follows the path in the message, or null where no trimming
        // may happen.
        const char *logged;
    } cases[] = {
        {"five lines, one byte over",
         line(0, 20000) + '\n' + line(1, 20000) + '\n' + line(2, 20000) + '\n' + line(3, 20000) + '\n'
             + line(4, 19997),
         line(2, 20000) + '\n' + line(3, 20000) + '\n' + line(4, 19997), " 3"},
        {"four lines ending with a line break",
         line(0, 30000) + '\n' + line(1, 30000) + '\n' + line(2, 30000) + '\n' + line(3, 30000) + '\n',
         line(2, 30000) + '\n' + line(3, 30000) + '\n', " 3"},
        {"exactly at the limit", line(0, 50000) + '\n' + line(1, 49999), line(0, 50000) + '\n' + line(1, 49999),
         nullptr},
        {"carriage returns end lines too", line(0, 40000) + "\r\n" + line(1, 40000) + "\r\n" + line(2, 40000),
         line(1, 40000) + '\n' + '\n' + line(2, 40000), " 3"},
        {"bytes that are no UTF-8", line(0, 60000) + '\n' + QByteArray(1, '\xff') + line(1, 60000),
         QByteArray("\xef\xbf\xbd") + line(1, 60000), " 1"},
    };
    for (const Case &c : cases) {
        writeLog(c.contents);
        OutputCapture capture;
        HVKitCore::stripLogfileIfNeeded();
        const QByteArray logged = capture.standardError();
        EXPECT_EQ(readLog(), c.expected) << c.name;
        if (c.logged) {
            EXPECT_TRUE(logged.contains(("strippedLogfile " + HVKitCore::logfilePath()).toUtf8() + c.logged))
                << c.name << ": " << logged.constData();
            EXPECT_EQ(logMode(), 0600u) << c.name;
        } else {
            EXPECT_FALSE(logged.contains("strippedLogfile")) << c.name;
        }
    }

    QFile::remove(HVKitCore::logfilePath());
    HVKitCore::stripLogfileIfNeeded();
    EXPECT_FALSE(QFile::exists(HVKitCore::logfilePath()));
}

TEST(ApplicationLogfile, StandardErrorGoesIntoThePrivateLogFile)
{
    QDir(QFileInfo(HVKitCore::logfilePath()).path()).removeRecursively();
    // Keeps the real standard error reachable, since the redirection takes over its descriptor.
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    HVKitCore::redirectStdErrToLogfile();
    std::fputs("first line\n", stderr);
    // Must come before dup2, or text still buffered would go to the restored descriptor instead of
    // the log.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    EXPECT_EQ(readLog(), "first line\n");
    EXPECT_EQ(logMode(), 0600u);

    // An existing file is appended to and made private.
    QFile::setPermissions(HVKitCore::logfilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    HVKitCore::redirectStdErrToLogfile();
    std::fputs("second line\n", stderr);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(readLog(), "first line\nsecond line\n");
    EXPECT_EQ(logMode(), 0600u);
}

TEST(ApplicationLogfile, CreationDateIsReadOnce)
{
    writeLog("x\n");
    const auto first = HVKitCore::logfileCreationDate();
    ASSERT_TRUE(first.has_value());
    EXPECT_LT(std::abs(first->timeIntervalSinceNow()), 60);
    QFile::remove(HVKitCore::logfilePath());
    // With the file gone, the same date can only come from a remembered value.
    EXPECT_EQ(HVKitCore::logfileCreationDate(), first);
}

TEST(ApplicationLogfile, CrashLogsFolderIsTheUsersLogsFolder)
{
    const QString folder = HVKitCore::applicationCrashLogsFolder();
    EXPECT_EQ(folder, QDir::cleanPath(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Logs")));
    // A missing folder is accepted only when its parent is missing too.
    EXPECT_TRUE(QFileInfo(folder).isDir() || !QFileInfo::exists(QFileInfo(folder).path()));
}

TEST(ApplicationLogfile, OpeningAUrlReportsOnTheCallingThread)
{
    // The optional tells a callback that never ran from one that reported false, and no event loop
    // runs before the check.
    std::optional<bool> reported;
    HVKitCore::env_openURL(QUrl(QStringLiteral("nosuchscheme-moravel:thing")), {}, [&](bool success) { reported = success; });
    ASSERT_TRUE(reported.has_value());
    EXPECT_FALSE(*reported);
}
