/*
 * Exercises the request cache from two sides: the static functions that turn a tile key into a
 * path on disk, and the in-memory store with its replacement, lookup, eviction and removal. A key
 * holds the address of its source, so paths are worked out from what the source answers at the
 * time of the call. The in-memory tests get their requests from a fixture that owns both source
 * and cache. Eviction follows access times, which is why stores and lookups there are kept apart
 * by waiting for the clock to move on.
 */
#include "AbstractGeoSource.h"
#include "Bundle+HVKitAdditions.h"
#include "GeoSourceRequestCache.h"
#include "HVFileManager.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace GeoSourceRequestCacheTestsSupport {

// Name and version are plain public members, so a test can change them after a key has been made
// from the source.
class PathGeoSource : public AbstractGeoSource
{
public:
    PathGeoSource(QString identifier, QVariant version)
        : name(std::move(identifier))
        , tileVersion(std::move(version))
    {
    }
    QString identifier() const override { return name; }
    QVariant version() const override { return tileVersion; }
    QString contentFileExtension() const override { return QStringLiteral("png"); }

    QString name;
    QVariant tileVersion;
};

struct CacheFixture
{
    // Declared before the cache, so it is destroyed after it: the keys of stored requests carry
    // this object's address.
    PathGeoSource source{QStringLiteral("S"), QVariant()};
    GeoSourceRequestCache cache;

    // Two calls with the same column give two separate request objects with equal keys, which is
    // how the tests tell replacing a request from finding the same one again.
    GeoSourceRequestPtr request(std::int64_t column)
    {
        return GeoSourceRequest::requestWithReference(GeoTreeReferenceMake({column, 7, 10}, 0, &source));
    }
    // Each store gets an access time of its own, later than the one before, whatever the clock's
    // resolution.
    void storeInOrder(const std::vector<GeoSourceRequestPtr> &requests)
    {
        for (const GeoSourceRequestPtr &request : requests) {
            const double before = GeoSourceRequestCache::currentAccessTime();
            while (GeoSourceRequestCache::currentAccessTime() == before) {
            }
            cache.storeGeoSourceRequest(request);
        }
    }
};

} // namespace GeoSourceRequestCacheTestsSupport

using GeoSourceRequestCacheTestsSupport::CacheFixture;
using GeoSourceRequestCacheTestsSupport::PathGeoSource;

TEST(GeoSourceRequestCache, DiskPaths)
{
    PathGeoSource versioned(QStringLiteral("S"), 2);
    PathGeoSource plain(QStringLiteral("S"), QVariant());
    struct Case
    {
        GeoTreeReferenceSource *source;
        GeoLocationIndexCoordinate index;
        const char *ending;
    };
    // The folder below the zoom level is column and row divided by 100: 345,678 gives 3,6 and
    // 262143,199 gives 2621,1. The zoom level is padded to two digits, so 5 becomes 05. A source
    // without a version gets no version folder at all, rather than an empty one.
    const Case cases[] = {
        {&versioned, {345, 678, 12}, "/GeoSource/S/2/12/3,6/345,678.png"},
        {&plain, {345, 678, 12}, "/GeoSource/S/12/3,6/345,678.png"},
        {&plain, {3, 6, 5}, "/GeoSource/S/05/0,0/3,6.png"},
        {&plain, {0, 0, 0}, "/GeoSource/S/00/0,0/0,0.png"},
        {&plain, {262143, 199, 18}, "/GeoSource/S/18/2621,1/262143,199.png"},
    };
    for (const Case &c : cases) {
        const QString path =
            GeoSourceRequestCache::diskCachePathForGeoTreeReference(GeoTreeReferenceMake(c.index, 0, c.source));
        EXPECT_TRUE(path.endsWith(QLatin1String(c.ending))) << path.toStdString();
        EXPECT_TRUE(path.startsWith(HVKitAdditions::applicationCacheFolder())) << path.toStdString();
    }
    EXPECT_EQ(GeoSourceRequestCache::applicationCachesDirectory(),
              HVKitAdditions::applicationCacheFolder() + QStringLiteral("/GeoSource"));
    // Column and row are cut to 32 bits, and the division truncates towards zero.
    EXPECT_EQ(GeoSourceRequestCache::relativeTilePath(GeoTreeReferenceMake({0xffffffffll, 150, 7}, 0, &plain),
                                                      QStringLiteral("jpg")),
              QStringLiteral("07/0,1/-1,150.jpg"));
}

TEST(GeoSourceRequestCache, DiskPathFollowsAChangedIdentifierOrVersion)
{
    PathGeoSource source(QStringLiteral("A"), QVariant());
    // The key is made once and reused below, so the three different paths can come only from the
    // changed source.
    const GeoTreeReference key = GeoTreeReferenceMake({1, 2, 3}, 0, &source);
    EXPECT_TRUE(GeoSourceRequestCache::diskCachePathForGeoTreeReference(key).endsWith(QLatin1String("/A/03/0,0/1,2.png")));
    // Gaining a version adds a folder level between the identifier and the zoom level.
    source.tileVersion = 3;
    EXPECT_TRUE(GeoSourceRequestCache::diskCachePathForGeoTreeReference(key).endsWith(QLatin1String("/A/3/03/0,0/1,2.png")));
    source.name = QStringLiteral("B");
    EXPECT_TRUE(GeoSourceRequestCache::diskCachePathForGeoTreeReference(key).endsWith(QLatin1String("/B/3/03/0,0/1,2.png")));
}

TEST(GeoSourceRequestCache, KeyWithoutSourceHasNoPath)
{
    // Must exist before the call, or the message would be written before anything listens.
    OutputCapture capture;
    EXPECT_TRUE(GeoSourceRequestCache::diskCachePathForGeoTreeReference(GeoTreeReferenceMake({1, 2, 3}, 0, nullptr)).isNull());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for aReference.type_uu != nil"));
}

TEST(GeoSourceRequestCache, StoreReplacesAndLooksUp)
{
    CacheFixture f;
    const GeoSourceRequestPtr first = f.request(1);
    const GeoSourceRequestPtr second = f.request(1);
    f.cache.storeGeoSourceRequest(first);
    f.cache.storeGeoSourceRequest(second);
    EXPECT_EQ(f.cache.count(), 1u);
    // Both requests have equal keys, so the comparison is by object: the one stored last has to
    // come back.
    EXPECT_EQ(f.cache.geoSourceRequestForReference(first->reference()), second);
    EXPECT_TRUE(f.cache.containsGeoSourceRequest(first));
    // The request for column 2 is fresh and was not stored, so neither a membership test nor a
    // lookup by its key may find anything.
    EXPECT_FALSE(f.cache.containsGeoSourceRequest(f.request(2)));
    EXPECT_EQ(f.cache.geoSourceRequestForReference(f.request(2)->reference()), nullptr);
    // A replaced request is not disposed: whoever holds it may still use it.
    EXPECT_FALSE(first->isDisposed());
}

TEST(GeoSourceRequestCache, LookupTouchesContainsDoesNot)
{
    CacheFixture f;
    const GeoSourceRequestPtr request = f.request(1);
    f.cache.storeGeoSourceRequest(request);
    // A value far below the present clock reading, so that a touch is sure to raise it.
    request->setLastAccessTime(5);
    EXPECT_TRUE(f.cache.containsGeoSourceRequest(request));
    EXPECT_EQ(request->lastAccessTime(), 5);
    // Called for its side effect alone: finding the request renews its access time.
    f.cache.geoSourceRequestForReference(request->reference());
    EXPECT_GT(request->lastAccessTime(), 5);
}

TEST(GeoSourceRequestCache, EvictionAtCapacityDropsTheLeastRecentlyUsed)
{
    {
        // Five stores into a capacity of 4 leave the two stored last.
        CacheFixture f;
        f.cache.setCapacity(4);
        std::vector<GeoSourceRequestPtr> requests;
        for (std::int64_t column = 0; column < 5; ++column)
            requests.push_back(f.request(column));
        f.storeInOrder(requests);
        EXPECT_EQ(f.cache.count(), 2u);
        // Only indices 3 and 4 are still cached. The evicted 0, 1 and 2 are disposed as well,
        // unlike a replaced request, so a holder can no longer expect their callbacks.
        for (std::size_t index = 0; index < 5; ++index) {
            EXPECT_EQ(f.cache.containsGeoSourceRequest(requests[index]), index >= 3) << index;
            EXPECT_EQ(requests[index]->isDisposed(), index < 3) << index;
        }
    }
    {
        // A looked-up request survives the eviction of those stored after it.
        CacheFixture f;
        f.cache.setCapacity(4);
        std::vector<GeoSourceRequestPtr> requests;
        for (std::int64_t column = 0; column < 5; ++column)
            requests.push_back(f.request(column));
        // Fills the cache up to its capacity with request 0 as the oldest, which would make it the
        // first to go.
        f.storeInOrder({requests[0], requests[1], requests[2], requests[3]});
        // Waits for the clock to leave the reading at which request 3 may have been stored. With
        // equal times the order between 3 and the touched 0 would be undecided.
        const double before = GeoSourceRequestCache::currentAccessTime();
        while (GeoSourceRequestCache::currentAccessTime() == before) {
        }
        // Makes request 0 the most recent. The store of request 4 then evicts 1, 2 and 3, which
        // leaves 0 and 4.
        f.cache.geoSourceRequestForReference(requests[0]->reference());
        f.storeInOrder({requests[4]});
        EXPECT_TRUE(f.cache.containsGeoSourceRequest(requests[0]));
        EXPECT_TRUE(f.cache.containsGeoSourceRequest(requests[4]));
        EXPECT_EQ(f.cache.count(), 2u);
    }
    {
        // Capacity 0: never evicts.
        CacheFixture f;
        // The 300 columns differ, so no store replaces another and the count equals the number of
        // stores.
        for (std::int64_t column = 0; column < 300; ++column)
            f.cache.storeGeoSourceRequest(f.request(column));
        EXPECT_EQ(f.cache.count(), 300u);
    }
}

TEST(GeoSourceRequestCache, RemovalAndDisposal)
{
    CacheFixture f;
    const QString folder = HVKitAdditions::applicationCacheFolder() + QStringLiteral("/GeoSourceRequestCacheTests");
    ASSERT_TRUE(QDir().mkpath(folder));
    std::vector<GeoSourceRequestPtr> requests;
    for (std::int64_t column = 0; column < 3; ++column) {
        requests.push_back(f.request(column));
        const QString path = folder + QStringLiteral("/%1.png").arg(column);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("tile");
        file.close();
        // The path has to be on the request before its removal, since that is where the cache
        // learns which file belongs to it.
        requests.back()->setDiskPath(path);
        f.cache.storeGeoSourceRequest(requests.back());
    }
    // The second argument decides about the file on disk: 0.png stays, 1.png is deleted. Both
    // requests leave the cache either way.
    f.cache.removeRequest(requests[0], false);
    f.cache.removeRequest(requests[1], true);
    EXPECT_EQ(f.cache.count(), 1u);
    EXPECT_TRUE(QFile::exists(requests[0]->diskPath()));
    // The file may still be there when removeRequest returns, so the main loop is run until it has
    // gone.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return !QFile::exists(requests[1]->diskPath()); }));
    // Removing a single request does not dispose it, even when its file is deleted.
    EXPECT_FALSE(requests[1]->isDisposed());

    // Opened only now, so the log covers the removal of a null request and the clearing of the
    // cache, not the removals above.
    OutputCapture capture;
    f.cache.removeRequest(nullptr, true);
    f.cache.removeAndDisposeAllRequests();
    // Both streams are joined, so the checks do not depend on which one a message is written to.
    const QByteArray log = capture.standardError() + capture.standardOutput();
    EXPECT_TRUE(log.contains("#ensure failed for request != nil")) << log.constData();
    EXPECT_TRUE(log.contains("removeAndDisposeAllRequests")) << log.constData();
    EXPECT_EQ(f.cache.count(), 0u);
    EXPECT_TRUE(requests[2]->isDisposed());
    // Clearing the cache disposes the remaining request but leaves its tile on disk.
    EXPECT_TRUE(QFile::exists(requests[2]->diskPath()));
}

TEST(GeoSourceRequestCache, EnumerateAndPurge)
{
    CacheFixture f;
    for (std::int64_t column = 0; column < 4; ++column)
        f.cache.storeGeoSourceRequest(f.request(column));
    std::vector<std::int64_t> seen;
    f.cache.synchronized([&] {
        f.cache.enumerateSourceRequests([&](const GeoSourceRequestPtr &request, bool *stop) {
            // Stops at the third of four requests. Column 3 must therefore be absent, and the
            // others must come in the order they were stored.
            seen.push_back(request->reference().indexCoordinate.x);
            *stop = seen.size() == 3;
        });
    });
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 2}));
    // The key comes from a new request, but the lookup returns the stored one. Holding it here
    // keeps it alive past the purge.
    const GeoSourceRequestPtr kept = f.cache.geoSourceRequestForReference(f.request(0)->reference());
    // Empties the cache without disposing, which sets it apart from removeAndDisposeAllRequests.
    f.cache.purge();
    EXPECT_EQ(f.cache.count(), 0u);
    EXPECT_FALSE(kept->isDisposed());
}
