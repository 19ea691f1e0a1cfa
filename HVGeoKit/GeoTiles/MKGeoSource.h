#pragma once

#include "AbstractGeoSource.h"
#include "GeoSourceRequest.h"
#include "GeoTreeCache.h"
#include "MKGeoSourceRegion.h"
#include "MKGeoSourceRequest.h"

#include "TBSerialDispatchQueue.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <deque>
#include <memory>

class GeoLocationPixelProjection;
class HVMemoryWarningObserver;

// A source whose tiles are cut from map snapshots instead of downloaded: for a tile it renders a
// snapshot of the block of 4 × 4 tiles that holds it, cuts it into 256-point tiles, keeps those in
// a cache of cut tiles (emptied whole above 500) and answers from there, so the other fifteen
// tiles of the block need no snapshot of their own. One snapshot per source is under way at a
// time; the other requests wait in arrival order. The requested tile's data is also written to
// its disk-cache file, when the request names one.
//
// All of the work runs on one private queue ("MKGeoSource.private") shared by every snapshot
// source; answers go to the queue the caller names. A snapshot that yields no image stores
// nothing and answers its request with the snapshot's error.
//
// The concrete sources are MKVectorGeoSource and MKSatelliteGeoSource; the sources are held by
// std::shared_ptr (their work keeps them alive while it runs).
class MKGeoSource : public AbstractGeoSource
{
public:
    using LoadCompletionHandler = MKGeoSourceRequest::CallbackHandler;

    // Where an answer came from.
    static constexpr std::uint64_t OriginCache = 1;
    static constexpr std::uint64_t OriginDisk = 2;
    static constexpr std::uint64_t OriginSnapshot = 3;
    // The cache of cut tiles is emptied when it holds more than this.
    static constexpr std::uint64_t CacheLimit = 500;

    MKGeoSource();
    ~MKGeoSource() override;

    std::uint64_t mapType() const override;
    bool isSystemMapType() const override;
    // The tiles are cut from the platform map's snapshots: no address is needed.
    bool hasTileAddress() const override;

    // Answers the request's tile on the completion queue (from the cache of cut tiles, the
    // tile's file or a new snapshot); returns at once. The handler is called once, unless the
    // request is dropped by purge().
    void loadRequest(const GeoSourceRequestPtr &request, const TBDispatchQueuePtr &completionQueue,
                     LoadCompletionHandler completionHandler);

    static const std::shared_ptr<TBSerialDispatchQueue> &privateQueue();

    // The block of 2^dimension × 2^dimension tiles that holds the tile (rows from the north),
    // with the tile itself as the block's centre.
    MKGeoSourceRegion regionForTileCoordinate(GeoLocationIndexCoordinate coordinate, unsigned dimension) const;

    // Answers the request from the cache of cut tiles when its tile is there (writing the disk
    // copy first when the file is missing), with the origin and error given; empties the cache
    // when it holds more than CacheLimit tiles. Answers whether the tile was there. Private queue.
    bool callbackIfCachedForRequest(const MKGeoSourceRequestPtr &snapshotRequest, std::uint64_t origin,
                                    const platform::Error &error);

    // The tile's encoding by the source's contentFileExtension(): PNG for "png", JPEG of quality
    // 0.8 for "jpeg", nothing otherwise.
    QByteArray dataForImage(const QImage &image) const;

    // The snapshot queue; private queue only.
    void p_loadNext();
    void p_loadSnapshotRequest(const MKGeoSourceRequestPtr &snapshotRequest);

    // Empties the cache of cut tiles and drops the waiting requests without answering them; a
    // snapshot under way still answers its own request. Waits for the private queue.
    void purge();
    void p_purge();

    // The number of waiting requests.
    std::uint64_t renderCount();

    void observeMemoryWarningNotification();
    void unobserveMemoryWarningNotification();
    const std::shared_ptr<HVMemoryWarningObserver> &memoryWarningObserver() const { return _memoryWarningObserver; }
    void dispose();

    // The cache of cut tiles (its own queue).
    const std::shared_ptr<GeoTreeCache<QByteArray>> &cache() const { return p_cache; }

protected:
    // Cuts the snapshot into the block's tiles and answers the request; private queue.
    void p_completeSnapshotRequest(const MKGeoSourceRequestPtr &snapshotRequest, const QImage &image,
                                   const platform::Error &error);
    // The key of a cut tile of this source.
    GeoTreeReference cacheReference(GeoLocationIndexCoordinate coordinate) const;
    std::shared_ptr<MKGeoSource> selfPointer();

private:
    bool onPrivateQueue(const char *check) const;

    // Snapshots under way (0 or 1).
    std::uint64_t p_loadStack = 0;
    // Requests waiting for their snapshot, first in first out.
    std::deque<MKGeoSourceRequestPtr> p_queue;
    const GeoLocationPixelProjection *p_projection = nullptr;
    std::shared_ptr<GeoTreeCache<QByteArray>> p_cache;
    std::shared_ptr<HVMemoryWarningObserver> _memoryWarningObserver;
};
