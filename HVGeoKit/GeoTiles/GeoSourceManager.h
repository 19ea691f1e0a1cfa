#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationRegion.h"
#include "GeoSourceDelegate.h"
#include "GeoSourceRequest.h"
#include "GeoTreeReference.h"

#include "HVObject.h"
#include "HVRange.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class AbstractGeoSource;
class GeoSourceDiskCacheTrimmer;
class GeoSourceRequestCache;
class HVDownloadManager3;
class HVMemoryWarningObserver;

// Posted (on the main queue, with the manager as object) when the default map source changed;
// "geoSource" in the user information holds the new default (an AbstractGeoSource *).
inline const QString GeoSourceDidChangeNotification = QStringLiteral("GeoSourceDidChangeNotification");
// Posted on the changing thread when an overlay switch was written.
inline const QString GeoSourceDidChangeOverlaysDisplayNotification =
    QStringLiteral("GeoSourceDidChangeOverlaysDisplayNotification");
// Posted on the main thread when a source that had to prepare itself became ready; "geoSource"
// holds that source.
inline const QString GeoSourceDidBecameReadyNotification = QStringLiteral("GeoSourceDidBecameReadyNotification");
// Exported for observers; the manager never posts it.
inline const QString GeoSourceManagerWillEvictGeoTileNotification =
    QStringLiteral("GeoSourceManagerWillEvictGeoTileNotification");

// The shared hub of the tile sources. It offers the user's map catalogue, keeps the chosen map in
// the user defaults, names substitutes beyond a map's zooms and the overlay sources with their
// switches, and loads tiles: road-data model sources compute them, MapKit snapshot sources cut
// them from snapshots, every other source is downloaded into the disk tile cache once it is ready
// and has judged the answer. A second road keeps the last completed requests in memory and serves
// the prefetcher of regions.
//
// Its state lives on the private serial queue "GeoSourceManager.privateQueue", on which the
// download manager answers too. Every public operation may be called from any thread.
class GeoSourceManager : public HVObject, public GeoSourceDelegate
{
public:
    // (data: null on failure, the tile's disk-cache file URL: empty when none, error, origin:
    // 0 failed before loading, 1 snapshot memory cache, 2 snapshot disk file, 3 produced or
    // downloaded).
    using TileCompletionHandler = std::function<void(const QByteArray &data, const QUrl &fileURL,
                                                     const platform::Error &error, std::uint64_t origin)>;

    static constexpr std::uint64_t TileOriginNone = 0;
    static constexpr std::uint64_t TileOriginSnapshotMemory = 1;
    static constexpr std::uint64_t TileOriginSnapshotDisk = 2;
    static constexpr std::uint64_t TileOriginLoaded = 3;

    // The user-defaults keys.
    static inline const QString DefaultMapTileGeoSourceKey = QStringLiteral("GeoSourceManager defaultMapTileGeoSource");
    static inline const QString DisplayGradientsKey = QStringLiteral("GeoSourceManager displayGradients");
    static inline const QString DisplaySkiResortsKey = QStringLiteral("GeoSourceManager displaySkiResorts");
    static inline const QString DisplayTrailSymbolsKey = QStringLiteral("GeoSourceManager displayTrailSymbols");
    static inline const QString DisplayCyclingSymbolsKey = QStringLiteral("GeoSourceManager displayCyclingSymbols");

    // The prefetcher adds no more once its queue holds more than this.
    static constexpr std::uint64_t PrefetchMaximumCount = 500;
    static constexpr std::uint64_t RequestCacheCapacity = 2500;
    // Seconds a downloaded tile stays fresh on disk.
    static constexpr double TileCacheDuration = 1209600;

    // The one manager of the process, created on first use.
    static GeoSourceManager *sharedInstance();
    // The same manager as a shared object (callback target of its requests).
    static const std::shared_ptr<GeoSourceManager> &sharedManager();
    // A manager of its own (the shared one is made so): observes memory warnings and trims the
    // disk tile cache in the background. Managers are always made here: the work they hand on
    // holds them as shared objects.
    static std::shared_ptr<GeoSourceManager> create();
    GeoSourceManager();
    ~GeoSourceManager() override;

    const TBDispatchQueuePtr &dispatchQueue() const;
    // Created once per process; it answers on the private queue.
    const std::shared_ptr<HVDownloadManager3> &downloadManager();

    // ---- Catalogue, default source and overlays ----

    // The map sources offered to the user, built once on first use.
    QList<AbstractGeoSource *> allMapTileGeoSources();
    AbstractGeoSource *mapTileGeoSourceForIdentifier(const QString &identifier);
    bool hasDefaultMapTileGeoSource() const;
    // The MapKit standard map when the catalogue holds it, else the catalogue's first source.
    AbstractGeoSource *standardMapTileGeoSource();
    // The user's stored choice when the catalogue holds it and it has tile addresses, else the
    // first catalogue source that has them; determined once and kept.
    AbstractGeoSource *defaultMapTileGeoSource();
    void setDefaultMapTileGeoSource(AbstractGeoSource *geoSource);
    // The default source, or its substitute at a zoom level beyond its range.
    AbstractGeoSource *mapTileGeoSourceForCoordinate(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel);

    // Overlay sources; null when the source is not offered.
    AbstractGeoSource *trailsGeoSource();
    AbstractGeoSource *roadsGeoSource();
    AbstractGeoSource *contourGeoSource();
    AbstractGeoSource *hillshadingGeoSource();
    AbstractGeoSource *gradientsGeoSource();
    AbstractGeoSource *skiResortsGeoSource();
    AbstractGeoSource *trailSymbolsGeoSource();
    AbstractGeoSource *cyclingGeoSource();

    // Overlay switches: YES only when set and the overlay source is offered.
    bool displayGradients();
    void setDisplayGradients(bool display);
    bool displaySkiResorts();
    void setDisplaySkiResorts(bool display);
    bool displayTrailSymbols();
    void setDisplayTrailSymbols(bool display);
    bool displayCyclingSymbols();
    void setDisplayCyclingSymbols(bool display);

    // GeoSourceDelegate: a source's readiness changed.
    void geoSource(AbstractGeoSource *source, std::uint64_t state) override;

    void notifyGeoSourceDidChangeNotification();
    void notifyGeoSourceDidChangeOverlaysDisplayNotification();
    void notifyDidBecameReadyGeoSource(AbstractGeoSource *geoSource);
    // The object's own observation calls stay visible beside the notification ones.
    using HVObject::addObserver;
    using HVObject::removeObserver;
    // Registers the observer's block for the named notification with the manager as object.
    void addObserver(const void *observer, const QString &notification, platform::NotificationBlock block);
    void removeObserver(const void *observer, const QString &notification);
    // The source a notification names under "geoSource", or null.
    static AbstractGeoSource *geoSourceFromNotification(const platform::Notification &notification);

    bool includeMapKitTypes() const { return _includeMapKitTypes.load(); }
    void setIncludeMapKitTypes(bool include) { _includeMapKitTypes.store(include); }

    // ---- Tile loading ----

    // Loads the key's tile; the handler runs once, through the completion queue. A fresh tile in
    // the disk cache is answered at once from its file.
    void loadTileForReference(const GeoTreeReference &reference, const TBDispatchQueuePtr &completionQueue,
                              TileCompletionHandler completionHandler);
    void loadModelTileForRequest(const GeoSourceRequestPtr &request, const TBDispatchQueuePtr &completionQueue,
                                 TileCompletionHandler completionHandler);
    void loadSnapshotTileForRequest(const GeoSourceRequestPtr &request, const TBDispatchQueuePtr &completionQueue,
                                    TileCompletionHandler completionHandler);
    void loadHTTPTileForRequest(const GeoSourceRequestPtr &request, const TBDispatchQueuePtr &completionQueue,
                                TileCompletionHandler completionHandler);

    // The queue road: loads the request and calls it back through its callback target.
    void fetchRequest(const GeoSourceRequestPtr &request);
    void appendDownloadRequest(const GeoSourceRequestPtr &geoSourceRequest);
    void callbackTargetForGeoSourceRequest(const GeoSourceRequestPtr &geoSourceRequest);

    // Prefetches the region's tiles over the zooms (location = first zoom, length = count).
    void prefetchMapTilesForRegion(const GeoLocationRegion &region, NSRange zoomLevelRange);
    // Prefetches the tiles within the perimeter (metres) around each location.
    void prefetchMapTilesForLocations(const QList<CLLocation> &locations, NSRange zoomLevelRange, double perimeter);
    // On the private queue only.
    GeoSourceRequestPtr p_prefetchMapTilesForGeoTreeReference(const GeoTreeReference &reference);
    void cancelPrefetchMapTiles();
    // On the private queue only.
    void p_resetPrefetchQueue();
    void purgeCache();
    void cancelLoading();

    platform::Error makeErrorForResourceNotAvailableWithURL(const QUrl &url) const;
    platform::Error makeErrorForSourceNotReadyWithURL(const QUrl &url) const;
    platform::Error makeErrorForSourceNotAvailable(const AbstractGeoSource *geoSource) const;

    bool useDiskCache() const { return _useDiskCache.load(); }
    void setUseDiskCache(bool use) { _useDiskCache.store(use); }

    void observeMemoryWarningNotification();
    void unobserveMemoryWarningNotification();
    void dispose() override;

    // For tests: the cache of completed requests and the prefetch queue.
    const std::shared_ptr<GeoSourceRequestCache> &tests_cache() const { return _geoSourceRequestCache; }
    const std::shared_ptr<GeoSourceRequestCache> &tests_prefetchQueue() const { return _prefetchQueue; }
    // The trimmer of the disk tile cache.
    GeoSourceDiskCacheTrimmer *diskCacheTrimmer() const { return _diskCacheTrimmer.get(); }

private:
    // The manager as a shared object: work that answers later holds it (it is made by create()).
    std::shared_ptr<GeoSourceManager> selfPointer();
    // The pass of a prefetch over the tiles of one block; answers whether the queue got full.
    struct PrefetchCounters;
    bool p_prefetchIndexRegion(AbstractGeoSource *geoSource, const GeoLocationRegion &region, std::uint64_t zoomLevel,
                               PrefetchCounters &counters);
    void p_prefetchTileAtReference(const GeoTreeReference &reference, PrefetchCounters &counters);
    AbstractGeoSource *p_defaultMapTileGeoSource();
    bool displaySwitch(const QString &key, AbstractGeoSource *overlay) const;
    void setDisplaySwitch(const QString &key, bool display, bool current);
    void p_prefetchPass(const std::function<void(PrefetchCounters &counters)> &visitZoomLevels);
    // Hands the tile's download to the download manager; the block runs on the private queue.
    void downloadTile(const GeoSourceRequestPtr &request, const AbstractGeoSource *geoSource, const QUrl &url,
                      std::function<void(const QByteArray &data, const platform::Error &error,
                                         std::uint64_t *resultCode, bool written)>
                          block);
    void noteTileWritten(const QByteArray &data);
    // The tile's disk-cache file when it is fresh and the source accepts it; null otherwise.
    QByteArray freshTileOnDisk(const GeoSourceRequestPtr &request, const AbstractGeoSource *geoSource);
    // The queue road's end of a tile a model or snapshot source produced (on the private queue).
    void p_finishProducedRequest(const GeoSourceRequestPtr &request, const QByteArray &data,
                                 const platform::Error &error);
    // Traces the rejection and removes the rejected answer from the tile's disk path.
    void removeRejectedTile(const GeoSourceRequestPtr &request, const QUrl &url);

    TBDispatchQueuePtr _dispatchQueue;
    std::once_flag _downloadManagerOnce;
    std::shared_ptr<HVDownloadManager3> _downloadManager;
    std::once_flag _catalogueOnce;
    QList<AbstractGeoSource *> _catalogue;
    std::shared_ptr<GeoSourceRequestCache> _geoSourceRequestCache;
    std::shared_ptr<GeoSourceRequestCache> _prefetchQueue;
    AbstractGeoSource *_cached_defaultMapTileGeoSource = nullptr; // on the private queue only
    std::shared_ptr<HVMemoryWarningObserver> _memoryWarningObserver;
    std::shared_ptr<GeoSourceDiskCacheTrimmer> _diskCacheTrimmer;
    std::atomic<bool> _useDiskCache{true};
    std::atomic<bool> _includeMapKitTypes{false};
};
