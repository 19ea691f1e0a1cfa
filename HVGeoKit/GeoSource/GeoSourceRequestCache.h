#pragma once

#include "GeoSourceRequest.h"
#include "GeoTreeCache.h"

#include <QString>

#include <cstdint>
#include <functional>

// Tile requests under their own keys, with a capacity and least-recently-used eviction, and the
// authority on where a tile's file lies in the disk cache:
//   <cache folder>/GeoSource/<identifier>[/<version>]/<zoom %02d>/<column/100>,<row/100>/<column>,<row>.<ext>
// The hundred-by-hundred grouping keeps folders small.
class GeoSourceRequestCache : public GeoTreeCache<GeoSourceRequestPtr>
{
public:
    using RequestBlock = std::function<void(const GeoSourceRequestPtr &request, bool *stop)>;

    // 0 means unbounded.
    std::uint64_t capacity() const { return _capacity.load(); }
    void setCapacity(std::uint64_t capacity) { _capacity.store(capacity); }

    // Stores the request under its key (replacing what was there), counts it as accessed and
    // evicts when the cache has grown over its capacity.
    void storeGeoSourceRequest(const GeoSourceRequestPtr &request);
    // The request stored under the key, or null; a found request counts as accessed.
    GeoSourceRequestPtr geoSourceRequestForReference(const GeoTreeReference &reference);
    // Whether a request is stored under the request's key; not an access.
    bool containsGeoSourceRequest(const GeoSourceRequestPtr &request) const;
    // The request's access time becomes now.
    void touchGeoSourceRequest(const GeoSourceRequestPtr &request);
    // As enumerateObjects(): to be called on the cache's queue.
    void enumerateSourceRequests(const RequestBlock &block) const;
    // Removes the request's entry and, when asked, its file (in the background).
    void removeRequest(const GeoSourceRequestPtr &request, bool includingDisk);
    // Empties the cache and disposes every request that was in it.
    void removeAndDisposeAllRequests();
    // Over capacity, drops the requests used longest ago until half the capacity is left, so
    // sorting by access time happens once per half-capacity of stores. Their files stay.
    void scheduleCapacityCleanup();

    // The root folder of the disk cache, "GeoSource" in the application's cache folder.
    static QString applicationCachesDirectory();
    // The file of the key's tile; empty when the key has no source.
    static QString diskCachePathForGeoTreeReference(const GeoTreeReference &reference);
    // The tile's path below its source's folder, e.g. "12/3,6/345,678.png".
    static QString relativeTilePath(const GeoTreeReference &reference, const QString &extension);
    // The current time in seconds since the reference date, as access times keep it.
    static double currentAccessTime();

private:
    std::atomic<std::uint64_t> _capacity{0};
};
