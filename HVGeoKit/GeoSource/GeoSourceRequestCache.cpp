/*
 * Keeps tile requests by key, evicts those used longest ago and works out where each tile's file
 * lies on disk. Storing or finding a request stamps it with the current time, and those stamps
 * decide who leaves when a store takes the count over the capacity. Compound steps run inside
 * synchronized(), which must allow nesting, because storing calls the cleanup and the cleanup
 * calls removeRequest(). Disk paths are built from the cache root, a remembered folder per source
 * and the tile's relative path.
 */
#include "GeoSourceRequestCache.h"

#include "AbstractGeoSource.h"
#include "Bundle+HVKitAdditions.h"
#include "HVDispatchFileManager.h"
#include "HVFileManager.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Date.h"

#include <QDir>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <vector>

namespace GeoSourceRequestCacheSupport {

// The folder of each source, keyed by the source object and its identifier and version text (a
// source may change them): computing it asks the dispatch file manager for the folder, which is
// a registry walk, so each folder is made known once per process.
struct SourceFolderKey
{
    // Serves only as an identity and is never dereferenced through the key, so an entry may
    // outlive its source.
    const void *source;
    QString identifier;
    QString version;
    bool operator==(const SourceFolderKey &) const = default;
};

// Must cover the same fields as the equality above: two equal keys with different hashes would
// miss each other in the table.
size_t qHash(const SourceFolderKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.source, key.identifier, key.version);
}

QString sourceFolder(const AbstractGeoSource *source)
{
    static QMutex mutex;
    static QHash<SourceFolderKey, QString> folders;
    const QVariant version = source->version();
    SourceFolderKey key{source, source->identifier(), version.isValid() ? version.toString() : QString()};
    {
        QMutexLocker lock(&mutex);
        const auto found = folders.constFind(key);
        if (found != folders.constEnd())
            return *found;
    }
    QString folder = GeoSourceRequestCache::applicationCachesDirectory() + QLatin1Char('/') + key.identifier;
    if (version.isValid())
        folder += QLatin1Char('/') + key.version;
    // Called for its effect of making the folder known; the returned manager is not needed. The
    // mutex is free meanwhile, so a slow walk does not hold up lookups of other folders.
    HVDispatchFileManager::fileManagerForDirectory(folder);
    QMutexLocker lock(&mutex);
    // Two threads that both missed may get here with the same key; they computed the same text, so
    // the second insert changes nothing.
    folders.insert(key, folder);
    return folder;
}

} // namespace GeoSourceRequestCacheSupport

void GeoSourceRequestCache::storeGeoSourceRequest(const GeoSourceRequestPtr &request)
{
    if (!request)
        return;
    synchronized([&] {
        // Stamped before the cleanup runs, since a new request starts with access time 0 and would
        // otherwise be the first one evicted.
        touchGeoSourceRequest(request);
        setObject(request, request->reference());
        scheduleCapacityCleanup();
    });
}

GeoSourceRequestPtr GeoSourceRequestCache::geoSourceRequestForReference(const GeoTreeReference &reference)
{
    GeoSourceRequestPtr request;
    // Lookup and stamp form one step, so an eviction cannot come between them and drop the request
    // just found.
    synchronized([&] {
        request = objectForReference(reference);
        if (request)
            touchGeoSourceRequest(request);
    });
    return request;
}

bool GeoSourceRequestCache::containsGeoSourceRequest(const GeoSourceRequestPtr &request) const
{
    return request && hasObjectForReference(request->reference());
}

void GeoSourceRequestCache::touchGeoSourceRequest(const GeoSourceRequestPtr &request)
{
    if (request)
        request->setLastAccessTime(currentAccessTime());
}

void GeoSourceRequestCache::enumerateSourceRequests(const RequestBlock &block) const
{
    if (!block)
        return;
    enumerateObjects([&](const GeoSourceRequestPtr &request, const GeoTreeReference &, bool *stop) {
        block(request, stop);
    });
}

void GeoSourceRequestCache::removeRequest(const GeoSourceRequestPtr &request, bool includingDisk)
{
    if (!request) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for request != nil");
        return;
    }
    synchronized([&] {
        // The entry goes by key, so whatever is stored under this request's key is removed.
        removeObjectForReference(request->reference());
        if (includingDisk) {
            const QString path = request->diskPath();
            if (!path.isEmpty())
                HVFileManager::sharedInstance().asynchronouslyRemoveFileAtPath(path);
        }
    });
}

void GeoSourceRequestCache::removeAndDisposeAllRequests()
{
    // Declared outside the block so that the list keeps the requests alive after the cache is
    // emptied, and the last references are released only after synchronized() has ended.
    QList<GeoSourceRequestPtr> requests;
    synchronized([&] {
        HVTrace(QStringLiteral("removeAndDisposeAllRequests"));
        requests = allObjects();
        removeAllObjects();
        for (const GeoSourceRequestPtr &request : requests)
            request->dispose();
    });
}

void GeoSourceRequestCache::scheduleCapacityCleanup()
{
    const std::uint64_t limit = capacity();
    // A cheap way out for the usual store; the count is read again inside, because another thread
    // may have changed it by then.
    if (limit == 0 || count() <= limit)
        return;
    synchronized([&] {
        const std::uint64_t stored = count();
        // With a capacity of 100, the 101st request gives 101 - 50 = 51 evictions and leaves 50.
        // The subtraction is signed so that a count below half gives a negative number instead of
        // wrapping to a huge one.
        const std::int64_t excess = std::int64_t(stored) - std::int64_t(limit / 2);
        if (excess <= 0)
            return;
        QList<GeoSourceRequestPtr> requests = allObjects();
        const qsizetype evicted = std::min<qsizetype>(qsizetype(excess), requests.size());
        // Only the oldest few need to be in order.
        std::partial_sort(requests.begin(), requests.begin() + evicted, requests.end(),
                          [](const GeoSourceRequestPtr &a, const GeoSourceRequestPtr &b) {
                              return a->lastAccessTime() < b->lastAccessTime();
                          });
        for (qsizetype index = 0; index < evicted; ++index) {
            removeRequest(requests[index], false);
            requests[index]->dispose();
        }
    });
}

double GeoSourceRequestCache::currentAccessTime()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

QString GeoSourceRequestCache::applicationCachesDirectory()
{
    // Built by the first caller and shared from then on; initialisation of a local static is
    // thread-safe, so the folder is registered once.
    static const QString directory = [] {
        const QString folder = HVKitAdditions::applicationCacheFolder() + QStringLiteral("/GeoSource");
        HVDispatchFileManager::fileManagerForDirectory(folder);
        return folder;
    }();
    return directory;
}

QString GeoSourceRequestCache::relativeTilePath(const GeoTreeReference &reference, const QString &extension)
{
    const auto column = std::int32_t(reference.indexCoordinate.x);
    const auto row = std::int32_t(reference.indexCoordinate.y);
    const auto zoom = std::int32_t(reference.indexCoordinate.z);
    // Built by hand rather than through a format: this runs for every tile the map shows.
    QString path;
    path.reserve(40);
    // Pads to two digits, as %02d would; a negative zoom gets no zero in front of its minus sign.
    if (zoom >= 0 && zoom < 10)
        path += QLatin1Char('0');
    path += QString::number(zoom);
    path += QLatin1Char('/');
    // Integer division picks the group: column 7, row 1234 at zoom 5 with extension "jpg" gives
    // "05/0,12/7,1234.jpg". Files already on disk are found only through this exact layout, so any
    // change to it leaves them unreachable.
    path += QString::number(column / 100);
    path += QLatin1Char(',');
    path += QString::number(row / 100);
    path += QLatin1Char('/');
    path += QString::number(column);
    path += QLatin1Char(',');
    path += QString::number(row);
    path += QLatin1Char('.');
    path += extension;
    return path;
}

QString GeoSourceRequestCache::diskCachePathForGeoTreeReference(const GeoTreeReference &reference)
{
    if (!reference.type_uu) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for aReference.type_uu != nil");
        return QString();
    }
    // The key holds only the base type, while identifier, version and file extension come from
    // AbstractGeoSource; a source of another class therefore gets an empty path, just like a
    // missing one.
    const auto *source = dynamic_cast<const AbstractGeoSource *>(reference.type_uu);
    if (!source) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for aReference.type_uu != nil");
        return QString();
    }
    return GeoSourceRequestCacheSupport::sourceFolder(source) + QLatin1Char('/') +
           relativeTilePath(reference, source->contentFileExtension());
}
