/*
 * Checks how the application finds its name and its folders for support files, caches and crash
 * reports. Several answers are kept for the process once found, so the fixture clears them before
 * and after each test and sets a fixed name. The tests create real files and folders and then ask
 * for the path, so what exists at the moment of a call decides the answer. Folders outside the two
 * the fixture removes are deleted by the test that made them.
 */
#include "Application+MRKitAdditions.h"
#include "Bundle+HVKitAdditions.h"
#include "Bundle+MRKitAdditions.h"

#include "Platform/Foundation/Folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace MRKitAdditions;

const platform::Bundle &appBundle()
{
    return platform::Bundle::main();
}

// Also creates the missing parent folders. The modification time can be set to the past, to make a
// report look old. An ASSERT in here leaves this helper but not the calling test.
void writeReport(const QString &path, const QDateTime &modified = QDateTime::currentDateTimeUtc())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Written out first, or closing the file would stamp it anew.
    file.flush();
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// The folders live under the test process's private XDG folders; each test starts with nothing
// kept and its own application name, so that its candidates are its own.
class BundleMRKitAdditionsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset also forgets the application name, so it has to come before the name is set.
        MRKitAdditions::detail::resetBundleFoldersForTesting();
        setApplicationName(appBundle(), name);
    }
    void TearDown() override
    {
        // Deletes whole folder trees below home(), so it relies on the home folder being private
        // to the test process.
        QDir(home() + QStringLiteral("/Dropbox")).removeRecursively();
        QDir(home() + QStringLiteral("/Documents/Dropbox")).removeRecursively();
        MRKitAdditions::detail::resetBundleFoldersForTesting();
    }
    QString home() const { return userHomeFolder(appBundle()); }

    const QString name = QStringLiteral("FolderTestApp");
};

TEST_F(BundleMRKitAdditionsTests, NameIsTheOneSetAndTheApplicationAnswersIt)
{
    EXPECT_EQ(applicationName(appBundle()), name);
    EXPECT_EQ(MRKitAdditions::applicationName(), name);
    EXPECT_EQ(peekEvent(), nullptr);
    MRKitAdditions::detail::resetBundleFoldersForTesting();
    // Unset, the name is the bundle's path without its extension.
    EXPECT_EQ(applicationName(appBundle()), QFileInfo(appBundle().bundlePath()).completeBaseName());
}

TEST_F(BundleMRKitAdditionsTests, HomeIsAboveTheDesktopFolder)
{
    EXPECT_EQ(home(), QDir::cleanPath(platform::Folders::userDesktop() + QStringLiteral("/..")));
}

TEST_F(BundleMRKitAdditionsTests, SharedFolderIsTheFirstCandidateThatIsAFolder)
{
    // With no candidate present the shared folder is null, while the support folder still answers
    // with the standard one.
    EXPECT_TRUE(sharedApplicationSupportFolder(appBundle()).isNull());
    const QString standard = HVKitAdditions::applicationSupportFolder();
    EXPECT_EQ(applicationSupportFolder(appBundle()), standard);
    EXPECT_EQ(standardApplicationSupportFolder(appBundle()), standard);

    const QString second = QStringLiteral("%1/Dropbox/Apps/%2/Application Support").arg(home(), name);
    const QString first = QStringLiteral("%1/Documents/Dropbox/Apps/%2/Application Support").arg(home(), name);
    // Puts a file at the very path of the first candidate, so a check for mere existence would
    // pick it wrongly over the second.
    writeReport(first); // an ordinary file does not count
    QDir().mkpath(second);
    EXPECT_EQ(sharedApplicationSupportFolder(appBundle()), second);
    // The stores stay in the standard folder whatever cloud folder turns up.
    EXPECT_EQ(applicationSupportFolder(appBundle()), standard);

    // The last argument chooses between the shared and the standard folder. The path is built even
    // though no such file exists.
    EXPECT_EQ(pathForResource(appBundle(), QStringLiteral("Moravel"), QStringLiteral("trail"), true),
              second + QStringLiteral("/Moravel.trail"));
    EXPECT_EQ(pathForResource(appBundle(), QStringLiteral("Moravel"), QStringLiteral("trail"), false),
              standard + QStringLiteral("/Moravel.trail"));

    // The file has to go first, because a folder can't be made at its path. The second candidate
    // still exists, so the new answer shows both the order of preference and that the shared
    // folder is looked up again without a reset.
    QFile::remove(first);
    QDir().mkpath(first);
    EXPECT_EQ(sharedApplicationSupportFolder(appBundle()), first);
}

TEST_F(BundleMRKitAdditionsTests, CacheFolderPrefersAnExistingFolderNamedByTheApplication)
{
    // Has to exist before the first question, since that answer is the one kept.
    const QString byName = platform::Folders::userCaches() + QLatin1Char('/') + name;
    QDir().mkpath(byName);
    EXPECT_EQ(applicationCacheFolder(appBundle()), byName);
    QDir(byName).removeRecursively();
    // Kept for the process.
    EXPECT_EQ(applicationCacheFolder(appBundle()), byName);

    // Without the reset the deleted folder would still be the answer. Now no folder with the name
    // exists, so the bundle identifier names the folder, or the application name if the identifier
    // is empty.
    MRKitAdditions::detail::resetBundleFoldersForTesting();
    setApplicationName(appBundle(), name);
    const QString folder = applicationCacheFolder(appBundle());
    const QString identifier = HVKitAdditions::applicationBundleIdentifier();
    EXPECT_EQ(folder, platform::Folders::userCaches() + QLatin1Char('/') + (identifier.isEmpty() ? name : identifier));
    // The fallback folder is created by asking for it; the test didn't make it.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    QDir(folder).removeRecursively();
}

TEST_F(BundleMRKitAdditionsTests, LastCrashReportIsTheLastRecentOneInTheListing)
{
    const QString reports = applicationCrashLogsFolder(appBundle()) + QStringLiteral("/CrashReporter");
    EXPECT_TRUE(QFileInfo(applicationCrashLogsFolder(appBundle())).isDir());
    EXPECT_TRUE(pathToLastCrashReport(appBundle()).isNull());

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Fifteen days is too old to count, while the reports of two and three days below do count.
    writeReport(reports + QStringLiteral("/") + name + QStringLiteral("_2015-01-01.crash"), now.addDays(-15));
    EXPECT_TRUE(pathToLastCrashReport(appBundle()).isNull());
    writeReport(reports + QStringLiteral("/") + name + QStringLiteral("_2015-01-02.crash"), now.addDays(-2));
    // Modified a day earlier than the previous report, yet it wins because its name comes later in
    // the listing. The age only decides whether a report counts.
    writeReport(reports + QStringLiteral("/") + name + QStringLiteral("_2015-01-03.crash"), now.addDays(-3));
    // Newest and last by name, but it starts with another application's name and is passed over.
    writeReport(reports + QStringLiteral("/Other_2015-01-04.crash"), now);
    EXPECT_EQ(pathToLastCrashReport(appBundle()), reports + QStringLiteral("/") + name + QStringLiteral("_2015-01-03.crash"));
    QDir(reports).removeRecursively();
}

} // namespace
