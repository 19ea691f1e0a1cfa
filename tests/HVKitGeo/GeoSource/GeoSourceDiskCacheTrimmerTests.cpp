#include "Bundle+HVKitAdditions.h"
#include "GeoSourceDiskCacheTrimmer.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace GeoSourceDiskCacheTrimmerTestsSupport {

// A cache folder of its own per test, with files of the size given whose modification times
// step back an hour each, so the first file is the newest.
struct TrimFixture
{
    QString root;
    QStringList paths;

    TrimFixture(const QString &name, int fileCount, int fileSize)
        : root(HVKitAdditions::applicationCacheFolder() + QStringLiteral("/TrimmerTests/") + name)
    {
        QDir(root).removeRecursively();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int index = 0; index < fileCount; ++index) {
            // Spread over folders as the tile cache is.
            const QString folder = root + QStringLiteral("/S/12/%1,0").arg(index % 3);
            QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/%1,0.png").arg(index);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(fileSize, 'x'));
            // Written out first: a later flush would set the time anew.
            file.flush();
            EXPECT_TRUE(file.setFileTime(now.addSecs(-3600 * index), QFileDevice::FileModificationTime));
            file.close();
            paths.append(path);
        }
    }
    ~TrimFixture() { QDir(root).removeRecursively(); }
};

} // namespace GeoSourceDiskCacheTrimmerTestsSupport

using GeoSourceDiskCacheTrimmerTestsSupport::TrimFixture;

TEST(GeoSourceDiskCacheTrimmer, TrimsOldestFirstToNinetyPercent)
{
    TrimFixture f(QStringLiteral("over"), 10, 200);
    GeoSourceDiskCacheTrimmer trimmer(f.root, 1000);
    // 2000 bytes against 1000: down to 900 or less, which takes the six oldest.
    EXPECT_EQ(trimmer.trim(), 1200u);
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(QFile::exists(f.paths[index]), index < 4) << index;
    // Within the limit now: a second trim removes nothing.
    EXPECT_EQ(trimmer.trim(), 0u);
}

TEST(GeoSourceDiskCacheTrimmer, WithinTheLimitNothingIsRemoved)
{
    TrimFixture f(QStringLiteral("within"), 5, 200);
    GeoSourceDiskCacheTrimmer trimmer(f.root, 1000);
    EXPECT_EQ(trimmer.trim(), 0u);
    for (const QString &path : f.paths)
        EXPECT_TRUE(QFile::exists(path));
    // A missing root is an empty cache.
    GeoSourceDiskCacheTrimmer missing(f.root + QStringLiteral("/none"), 10);
    EXPECT_EQ(missing.trim(), 0u);
}

TEST(GeoSourceDiskCacheTrimmer, WritesTrimEverySixtyFourMebibytes)
{
    TrimFixture f(QStringLiteral("written"), 10, 200);
    GeoSourceDiskCacheTrimmer trimmer(f.root, 1000);
    trimmer.noteBytesWritten(GeoSourceDiskCacheTrimmer::TrimInterval - 1);
    EXPECT_TRUE(QFile::exists(f.paths[9]));
    trimmer.noteBytesWritten(1);
    EXPECT_FALSE(QFile::exists(f.paths[9]));
    EXPECT_TRUE(QFile::exists(f.paths[0]));
}

TEST(GeoSourceDiskCacheTrimmer, LimitComesFromTheSettings)
{
    const QString key = QStringLiteral("GeoSourceManager diskCacheLimit");
    EXPECT_EQ(GeoSourceDiskCacheTrimmer::diskCacheLimit(), 1073741824u);
    platform::UserDefaults::standard().setObject(5000, key);
    EXPECT_EQ(GeoSourceDiskCacheTrimmer::diskCacheLimit(), 5000u);
    // Nonsense falls back to the default rather than trimming everything away.
    platform::UserDefaults::standard().setObject(-1, key);
    EXPECT_EQ(GeoSourceDiskCacheTrimmer::diskCacheLimit(), 1073741824u);
    platform::UserDefaults::standard().setObject(QStringLiteral("lots"), key);
    EXPECT_EQ(GeoSourceDiskCacheTrimmer::diskCacheLimit(), 1073741824u);
    platform::UserDefaults::standard().removeObjectForKey(key);
}
