#include "Bundle+TBExtensions.h"
#include "FileManager+TBExtensions.h"
#include "HVURLBookmark.h"
#include "HVURLFileReference.h"
#include "URL+TBExtensions.h"
#include "URL+TBFileType.h"

#include "Error+TBExtensions.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace TBExtensions;

namespace {

QString writeFile(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

} // namespace

TEST(URLTBExtensions, URLFromParts)
{
    struct Case
    {
        QString scheme, user, password, host;
        std::optional<int> port;
        QString path, query;
        const char *expected;
    };
    const Case cases[] = {
        {QStringLiteral("https"), QStringLiteral("ann lee"), QString(), QStringLiteral("example.org"), 8080,
         QStringLiteral("tiles/1 b.png"), QStringLiteral("a=b&c=%2F"), "https://ann%20lee@example.org:8080/tiles/1%20b.png?a=b&c=%2F"},
        {QStringLiteral("ftp"), QString(), QStringLiteral("p@ss"), QStringLiteral("example.org"), std::nullopt,
         QStringLiteral("/x"), QString(), "ftp://:p%40ss@example.org/x"},
        {QStringLiteral("http"), QString(), QString(), QStringLiteral("::1"), 80, QString(), QString(), "http://[::1]:80"},
    };
    for (const Case &c : cases) {
        const QUrl url = URLWithScheme(c.scheme, c.user, c.password, c.host, c.port, c.path, c.query);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QUrl(QString::fromUtf8(c.expected)).toString(QUrl::FullyEncoded))
            << c.expected;
    }
    EXPECT_EQ(URLWithScheme(QStringLiteral("https"), QStringLiteral("ann lee"), QString(), QStringLiteral("example.org"),
                            std::nullopt, QString(), QString())
                  .userName(),
              QStringLiteral("ann lee"));
    EXPECT_TRUE(URLWithScheme(QStringLiteral("1 bad"), QString(), QString(), QStringLiteral("h"), std::nullopt,
                              QString(), QString())
                    .isEmpty());
}

TEST(URLTBExtensions, WithoutCredentialsAndQuery)
{
    const QUrl url(QStringLiteral("https://ann:secret@tiles.example.org:8443/a/b.png?key=1#top"));
    EXPECT_EQ(URLWithoutCredentialsAndQuery(url), QUrl(QStringLiteral("https://tiles.example.org:8443/a/b.png")));
    EXPECT_TRUE(targetsSameResourceAsURL(url, QUrl(QStringLiteral("https://bob@tiles.example.org:8443/a/b.png"))));
    EXPECT_FALSE(targetsSameResourceAsURL(url, QUrl(QStringLiteral("https://tiles.example.org:8443/a/c.png"))));
}

TEST(URLTBExtensions, SameResourceAndPrefixResolveLinks)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("real/inner")));
    QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link")));
    const QUrl viaLink = QUrl::fromLocalFile(dir.filePath(QStringLiteral("link/inner")));
    const QUrl real = QUrl::fromLocalFile(dir.filePath(QStringLiteral("real/inner")));
    EXPECT_TRUE(targetsSameResourceAsURL(viaLink, real));
    EXPECT_TRUE(hasURLPrefix(viaLink, QUrl::fromLocalFile(dir.filePath(QStringLiteral("real")))));
    EXPECT_FALSE(hasURLPrefix(real, QUrl::fromLocalFile(dir.filePath(QStringLiteral("other")))));
    EXPECT_EQ(pathWithoutStrippingTrailingSlash(QUrl(QStringLiteral("file:///a%20b/c/"))), QStringLiteral("/a%20b/c/"));
}

TEST(URLTBExtensions, TemporaryFoldersAreFreshPrivateAndUnique)
{
    platform::Error error;
    const QUrl first = directoryURLInTemporaryDirectoryUsingName(QStringLiteral("Import"), false, &error);
    ASSERT_TRUE(first.isValid()) << error.description().toStdString();
    writeFile(first.toLocalFile() + QStringLiteral("/left.gpx"));
    // Asking again with the same name gives another, empty folder; the first is not touched.
    const QUrl second = directoryURLInTemporaryDirectoryUsingName(QStringLiteral("Import"), false, &error);
    ASSERT_TRUE(second.isValid());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QDir(second.toLocalFile()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(first.toLocalFile() + QStringLiteral("/left.gpx")));
    EXPECT_TRUE(QFileInfo(second.toLocalFile()).fileName().startsWith(QStringLiteral("Import")));
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(second.toLocalFile()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(isInTemporaryFolder(second));
    EXPECT_FALSE(isInTemporaryFolder(QUrl::fromLocalFile(QDir::homePath())));

    // A name cannot lead out of the temporary folder.
    const QUrl escaped = directoryURLInTemporaryDirectoryUsingName(QStringLiteral("../../x"), true, &error);
    EXPECT_TRUE(isInTemporaryFolder(escaped));
    EXPECT_TRUE(isInTemporaryFolder(directoryURLUniqueInTemporaryDirectoryWithError(&error)));
}

TEST(URLTBExtensions, AccessibleFromSandbox)
{
    QTemporaryDir dir;
    const QString readable = writeFile(dir.filePath(QStringLiteral("a.gpx")));
    EXPECT_TRUE(isAccessibleFromSandbox(QUrl::fromLocalFile(readable)));
    EXPECT_TRUE(isAccessibleFromSandboxIfRequested(QUrl::fromLocalFile(readable)));
    EXPECT_FALSE(isAccessibleFromSandbox(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))));
    EXPECT_FALSE(isAccessibleFromSandbox(QUrl(QStringLiteral("https://example.org/a.gpx"))));
}

TEST(URLTBFileType, TypesAreMimeTypes)
{
    EXPECT_EQ(TBFileType::MIMETypeForFileType(TBUTTypeZipArchive), QStringLiteral("application/zip"));
    EXPECT_TRUE(TBFileType::MIMETypeForFileType(QStringLiteral("no/such-type")).isNull());
    EXPECT_TRUE(TBFileType::UTIsForPathExtension(QStringLiteral("zip")).contains(QStringLiteral("application/zip")));
    EXPECT_TRUE(TBFileType::MIMETypesForPathExtension(QStringLiteral("unknownext123")).isEmpty());
    EXPECT_EQ(TBFileType::preferredExtensionForUTI(QStringLiteral("application/zip")), QStringLiteral("zip"));
    EXPECT_EQ(TBFileType::preferredExtensionForUTI(TBUTTypeInternetLocation), QStringLiteral("webloc"));
    OutputCapture capture;
    EXPECT_TRUE(TBFileType::preferredExtensionForUTI(QStringLiteral("no/such-type")).isNull());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for extension != nil"));
}

TEST(URLTBFileType, UnreadableFilesAreJudgedByExtension)
{
    QTemporaryDir dir;
    // Missing: only the extension speaks.
    const QUrl missingXml = QUrl::fromLocalFile(dir.filePath(QStringLiteral("route.xml")));
    EXPECT_TRUE(TBFileType::conformsToUTI(missingXml, QStringLiteral("text/plain")));
    EXPECT_TRUE(TBFileType::isEqualToUTI(missingXml, QStringLiteral("application/xml")));
    EXPECT_FALSE(TBFileType::conformsToUTI(QUrl::fromLocalFile(dir.filePath(QStringLiteral("noextension"))),
                                           QStringLiteral("application/octet-stream")));
    EXPECT_TRUE(TBFileType::conformingUTIs(QUrl::fromLocalFile(dir.filePath(QStringLiteral("noextension")))).isEmpty());
    EXPECT_TRUE(TBFileType::conformsToAnyOfUTIs(missingXml, {QStringLiteral("image/png"), QStringLiteral("application/xml")}));

    // Present: the file's own type, read from its name and content.
    const QUrl zip = QUrl::fromLocalFile(writeFile(dir.filePath(QStringLiteral("a.zip")), QByteArray("PK\x03\x04", 4)));
    EXPECT_EQ(TBFileType::conformingUTIs(zip), QStringList{QStringLiteral("application/zip")});
    EXPECT_TRUE(TBFileType::isEqualToUTI(zip, TBUTTypeZipArchive));
    EXPECT_FALSE(TBFileType::conformsToUTI(zip, QStringLiteral("text/plain")));
}

TEST(HVURLBookmark, BookmarksArePathsThatResolveWhileTheFileIsThere)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("diary.gpx")));
    auto bookmark = HVURLBookmark::initWithFileURL(QUrl::fromLocalFile(path));
    platform::Error error;
    ASSERT_TRUE(bookmark->ensureBookmarkDataWithError(&error));
    EXPECT_EQ(bookmark->bookmarkData(), QFile::encodeName(path));

    auto fromData = HVURLBookmark::initWithBookmarkData(bookmark->bookmarkData());
    int calls = 0;
    fromData->performAccess([&](const QUrl &url, const platform::Error &accessError) {
        ++calls;
        EXPECT_EQ(url, QUrl::fromLocalFile(path));
        EXPECT_TRUE(accessError.isNull());
    });
    EXPECT_EQ(calls, 1);

    QFile::remove(path);
    fromData->performAccess([&](const QUrl &url, const platform::Error &accessError) {
        ++calls;
        EXPECT_TRUE(url.isEmpty());
        EXPECT_TRUE(isNoSuchFileError(accessError));
    });
    EXPECT_EQ(calls, 2);

    OutputCapture capture;
    auto missing = HVURLBookmark::initWithFileURL(QUrl::fromLocalFile(path));
    EXPECT_FALSE(missing->ensureBookmarkDataWithError(&error));
    EXPECT_TRUE(isNoSuchFileError(error));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed"));
}

TEST(HVURLFileReference, FollowsTheBaseFolderWhenItIsRenamed)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("Tracks"));
    QDir().mkpath(base);
    const HVURLFileReference folder(QUrl::fromLocalFile(base));
    const auto file = folder.referenceURLByAppendingPathComponent(QStringLiteral("2024"))
                          .referenceURLByAppendingFilename(QStringLiteral("alps"), QStringLiteral("gpx"));
    EXPECT_EQ(file.resolvedURL(), QUrl::fromLocalFile(base + QStringLiteral("/2024/alps.gpx")));
    EXPECT_EQ(file.pathComponents(), (QStringList{QStringLiteral("2024"), QStringLiteral("alps")}));
    EXPECT_TRUE(file.referenceURLByAppendingPathComponent(QStringLiteral("x")).extension().isEmpty());

    const QString renamed = dir.filePath(QStringLiteral("Old Tracks"));
    ASSERT_TRUE(QDir().rename(base, renamed));
    EXPECT_EQ(file.resolvedURL(), QUrl::fromLocalFile(renamed + QStringLiteral("/2024/alps.gpx")));
    EXPECT_EQ(folder.baseURL(), QUrl::fromLocalFile(renamed));

    QDir(renamed).removeRecursively();
    EXPECT_TRUE(file.resolvedURL().isEmpty());
    EXPECT_TRUE(HVURLFileReferenceAdditions::fileReference(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none"))))
                    .resolvedURL()
                    .isEmpty());
}

TEST(FileManagerTBExtensions, ExtendedAttributes)
{
    QTemporaryDir dir;
    const QUrl file = QUrl::fromLocalFile(writeFile(dir.filePath(QStringLiteral("a.gpx"))));
    const QString key = QStringLiteral("com.halvern.Moravel.origin");
    platform::Error error;
    if (!setExtendedAttributeData(QByteArray("garmin"), key, file, true, &error))
        GTEST_SKIP() << "no user extended attributes here: " << error.description().toStdString();

    QByteArray data;
    ASSERT_TRUE(getExtendedAttributeData(&data, key, file, true, &error));
    EXPECT_EQ(data, "garmin");
    ASSERT_TRUE(getExtendedAttributeData(&data, QStringLiteral("missing"), file, true, &error));
    EXPECT_TRUE(data.isNull());
    EXPECT_TRUE(setExtendedAttributeData(QByteArray(), key, file, false, &error));
    EXPECT_TRUE(setExtendedAttributeData(QByteArray(), key, file, false, &error));
    ASSERT_TRUE(getExtendedAttributeData(&data, key, file, true, &error));
    EXPECT_TRUE(data.isNull());

    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.gpx")));
    EXPECT_FALSE(getExtendedAttributeData(&data, key, missing, true, &error));
    EXPECT_EQ(error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(error.code(), 260);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("No such file"));
    EXPECT_EQ(error.underlyingError().domain(), platform::Error::PosixDomain);
    EXPECT_TRUE(error.underlyingError().localizedDescription().startsWith(
        QStringLiteral("Could not get extended attribute com.halvern.Moravel.origin for file://")));
    EXPECT_FALSE(setExtendedAttributeData(QByteArray("x"), key, missing, true, &error));
    EXPECT_EQ(error.code(), 4);
}

TEST(BundleTBExtensions, VersionsNamesAndResources)
{
    const platform::Bundle &kit = platform::Bundle::named(QStringLiteral("HVKitCore"));
    const QString combined = combinedBundleVersion(kit);
    EXPECT_EQ(combined, kit.objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey).toString() + QLatin1Char('.')
                            + kit.objectForInfoDictionaryKey(platform::Bundle::VersionKey).toString());
    EXPECT_EQ(bundleNameAndVersionForUserAgentHeader(kit), QStringLiteral("HVKitCore/") + combined);

    const platform::Bundle empty(QStringLiteral("NoSuchBundle"));
    EXPECT_TRUE(combinedBundleVersion(empty).isNull());
    EXPECT_EQ(bundleNameAndVersionForUserAgentHeader(empty), QStringLiteral("xcodetest/1.0"));
    EXPECT_FALSE(bundleExistsOnDisk(empty));
    EXPECT_TRUE(bundleExistsOnDisk(kit));
    EXPECT_FALSE(isSystemBundle(kit));
    EXPECT_TRUE(allResourcesForLocalization(kit, QStringLiteral("en")).contains(QStringLiteral("Info.plist")));
    EXPECT_TRUE(nonSystemBundles().contains(&platform::Bundle::named(QStringLiteral("HVKitCore"))));
    flushNonSystemBundles();
    EXPECT_TRUE(nonSystemBundles().contains(&platform::Bundle::named(QStringLiteral("HVKitCore"))));

    EXPECT_FALSE(tb_applicationName().isEmpty());
    EXPECT_TRUE(URLOfApplicationTemporaryDirectory().toLocalFile().startsWith(platform::Folders::temporary() + QLatin1Char('/')));
    const QList<QUrl> user = URLsToApplicationSupportFolderForDomains(TBUserDomainMask);
    ASSERT_EQ(user.size(), 1);
    EXPECT_TRUE(user.first().toLocalFile().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

TEST(BundleTBExtensions, InfoPlistAtURL)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Info.plist")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
              "<key>CFBundleName</key><string>Plugin</string></dict></plist>");
    EXPECT_EQ(infoPlistAtURL(QUrl::fromLocalFile(dir.path())).value(QStringLiteral("CFBundleName")).toString(),
              QStringLiteral("Plugin"));
    EXPECT_TRUE(infoPlistAtURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none")))).isEmpty());
}
