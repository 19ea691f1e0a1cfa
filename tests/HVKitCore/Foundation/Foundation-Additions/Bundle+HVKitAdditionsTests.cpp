/*
 * Checks how an application's name, identifier, version, folders and error domain follow from its
 * main bundle and the XDG environment. The fixture redirects both into a temporary folder and
 * resets the remembered values on either side of a test, since these are state shared by the whole
 * process. Tests that pass a base path or a bundle directly do without the fixture. Several cases
 * also capture standard error, because a missing value is reported there while the caller still
 * gets a fallback.
 */
#include "Bundle+HVKitAdditions.h"
#include "Error+HVKitAdditions.h"
#include "URL+HVKitCore.h"

#include "OutputCapture.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace HVKitAdditions;

namespace {

// Returns void because ASSERT_TRUE needs it. A failed open leaves only this helper; the calling
// test is marked failed but goes on.
void writeFile(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Points the XDG data and cache folders at fresh folders and makes the kit's bundle the main
// bundle, so the application's folders are computed anew under them; undone at the end.
class ApplicationFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_root.isValid());
        // The environment outlives the test, so the old values are kept for TearDown.
        _savedData = qgetenv("XDG_DATA_HOME");
        _savedCache = qgetenv("XDG_CACHE_HOME");
        dataHome = _root.filePath(QStringLiteral("data"));
        cacheHome = _root.filePath(QStringLiteral("cache"));
        // The base folders are created here, so a test can tell that the application's own folder
        // below them was made by the call under test.
        QDir().mkpath(dataHome);
        QDir().mkpath(cacheHome);
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
        platform::Bundle::setMainBundleName(QStringLiteral("HVKitCore"));
        // Comes after the environment and the bundle name are set; values computed between an
        // earlier reset and these changes would still point at the old folders.
        detail::resetApplicationValuesForTesting();
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", _savedData);
        qputenv("XDG_CACHE_HOME", _savedCache);
        platform::Bundle::setMainBundleName({});
        // Again last, so that later tests do not see paths inside the temporary folder, which is
        // deleted with _root when the fixture object goes.
        detail::resetApplicationValuesForTesting();
    }

    QTemporaryDir _root;
    QByteArray _savedData;
    QByteArray _savedCache;
    QString dataHome;
    QString cacheHome;
};

} // namespace

TEST_F(ApplicationFolders, ResolveUnderTheXdgFolders)
{
    EXPECT_EQ(applicationBundleName(), QStringLiteral("HVKitCore"));
    EXPECT_EQ(applicationBundleIdentifier(), QStringLiteral("com.halvern.HVKitCore"));
    EXPECT_GE(applicationBundleVersion(), 1u);
    EXPECT_FALSE(applicationBundleShortVersionString().isEmpty());

    const QString support = applicationSupportFolder();
    // Support data goes by the bundle identifier, while the cache below goes by the bundle name.
    // The two must not be swapped.
    EXPECT_EQ(support, dataHome + QStringLiteral("/com.halvern.HVKitCore"));
    EXPECT_TRUE(QFileInfo(support).isDir());
    EXPECT_EQ(HVKitCore::applicationSupportFolderURL(), QUrl::fromLocalFile(support));

    // Outside tests the caches go under the XDG cache folder by the bundle name.
    const QString cache = detail::prepareApplicationCacheFolder(platform::Folders::userCaches(),
                                                                applicationBundleName(), false);
    EXPECT_EQ(cache, cacheHome + QStringLiteral("/HVKitCore"));
    EXPECT_TRUE(QFileInfo(cache).isDir());
    // While tests run, each process has a fresh cache folder of its own.
    const QString testCache = applicationCacheFolder();
    EXPECT_TRUE(testCache.startsWith(platform::Folders::temporary() + QStringLiteral("/XCTest/Cache/")));
    EXPECT_TRUE(QFileInfo(testCache).isDir());
    // A second call returns the same path, so the fresh folder is made once and not per call.
    EXPECT_EQ(applicationCacheFolder(), testCache);

    // Errors of the application domain carry its identifier.
    const auto error = errorForApplicationDomainWithCode(12, QStringLiteral("Title"), QStringLiteral("Reason"));
    EXPECT_TRUE(isEqualToDomain(error, QStringLiteral("com.halvern.HVKitCore"), 12));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Title"));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Reason"));
    // The form without a code uses 0.
    EXPECT_EQ(errorForApplicationDomainWithTitle(QStringLiteral("T"), QStringLiteral("R")).code(), 0);
}

TEST_F(ApplicationFolders, OlderSupportFolderIsMovedInOnFirstUse)
{
    // The older folder carries the bundle name, the current one the identifier. Asking for the
    // support folder is what triggers the move.
    const QString older = dataHome + QStringLiteral("/HVKitCore");
    QDir().mkpath(older + QStringLiteral("/Stores"));
    writeFile(older + QStringLiteral("/a.trail"), "trail");
    writeFile(older + QStringLiteral("/.hidden"));
    writeFile(older + QStringLiteral("/Stores/model.sqlite"), "db");

    const QString support = applicationSupportFolder();
    EXPECT_EQ(readFile(support + QStringLiteral("/a.trail")), "trail");
    EXPECT_EQ(readFile(support + QStringLiteral("/Stores/model.sqlite")), "db");
    // The hidden file is not carried over, and it does not keep the older folder from being
    // removed either.
    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(older));
}

TEST(ApplicationSupportFolder, ConflictingEntryKeepsBothAndTheOlderFolder)
{
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("com.example.App"));
    const QString older = base.filePath(QStringLiteral("App"));
    // Both folders exist beforehand, so entries have to be moved one by one: "b.trail" has no
    // counterpart and moves, "a.trail" collides and stays.
    QDir().mkpath(folder);
    QDir().mkpath(older);
    writeFile(folder + QStringLiteral("/a.trail"), "new");
    writeFile(older + QStringLiteral("/a.trail"), "old");
    writeFile(older + QStringLiteral("/b.trail"), "b");

    OutputCapture capture;
    EXPECT_EQ(detail::prepareApplicationSupportFolder(base.path(), QStringLiteral("com.example.App"),
                                                      QStringLiteral("App")),
              folder);
    // The entry left behind is named on standard error; the return value is the new folder all the
    // same.
    EXPECT_TRUE(capture.standardError().contains("a.trail"));
    // Nothing in the new folder is replaced, and the older folder keeps what could not move.
    EXPECT_EQ(readFile(folder + QStringLiteral("/a.trail")), "new");
    EXPECT_EQ(readFile(folder + QStringLiteral("/b.trail")), "b");
    EXPECT_EQ(readFile(older + QStringLiteral("/a.trail")), "old");
}

TEST(ApplicationBundleName, MissingNameFallsBackToXCTest)
{
    platform::Bundle empty(QStringLiteral("NoSuchBundle"));
    {
        OutputCapture capture;
        EXPECT_EQ(detail::bundleNameOrFallback(empty, false), QStringLiteral("XCTest"));
        EXPECT_TRUE(capture.standardError().contains("#ensure failed for name != nil"));
    }
    {
        OutputCapture capture;
        // The flag silences the report but leaves the fallback name as it was.
        EXPECT_EQ(detail::bundleNameOrFallback(empty, true), QStringLiteral("XCTest"));
        EXPECT_FALSE(capture.standardError().contains("#ensure failed"));
    }
    // While tests run the per-bundle answers are the kit's own.
    EXPECT_EQ(applicationBundleName(platform::Bundle::named(QStringLiteral("HVKitCore"))), QStringLiteral("HVKit"));
    EXPECT_EQ(applicationBundleIdentifier(empty), QStringLiteral("com.halvern.HVKit"));
    OutputCapture capture;
    // A missing version gives 0 and is reported, in contrast to the name and identifier, which are
    // answered without looking into the bundle.
    EXPECT_EQ(applicationBundleVersion(empty), 0u);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for version != nil"));
}

TEST(ApplicationErrors, MissingTitleIsReported)
{
    OutputCapture capture;
    // A null title is reported on standard error, yet the caller still receives a usable, non-null
    // error.
    const auto error = errorForApplicationDomainWithCode(3, QString(), QStringLiteral("why"));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for parameter title != nil"));
}

TEST(URLHVKitCore, HasPrefixURLIsAPlainTextPrefix)
{
    // "/a/b" is a prefix of "/a/bc/d" as text although it is not a parent folder of it, so a true
    // result does not prove containment.
    EXPECT_TRUE(HVKitCore::hasPrefixURL(QUrl::fromLocalFile(QStringLiteral("/a/bc/d")),
                                        QUrl::fromLocalFile(QStringLiteral("/a/b"))));
    EXPECT_FALSE(HVKitCore::hasPrefixURL(QUrl::fromLocalFile(QStringLiteral("/a")),
                                         QUrl::fromLocalFile(QStringLiteral("/a/b"))));
}
