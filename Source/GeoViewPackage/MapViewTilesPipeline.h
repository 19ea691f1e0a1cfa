#pragma once

#include "MapViewTilesServer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>

class AbstractMapServer;
class GeoImageCache;
class HVCache;
class HVUserDefaultsObserver;
class WMSService;
namespace platform {
class Error;
}

// The program's tile pipeline. For each layer it chooses a map service by source kind, place and
// level, answers at once with the tiles memory (GeoImageCache) or the map server's disk cache
// holds, and turns every missing tile into a request context (MapTileRequestContext) that waits
// in the pipeline. Passes, at most one per 0.25 s on the main task queue, hand the 20 contexts
// nearest to the last calibration's centre to the download manager, which writes each tile into
// the disk cache; a tile loader (MapViewTile) decodes what arrived and the pipeline files it in
// memory and tells its observers.
//
// Tiles are keyed "<server>#<level, two digits>#<grid reference>": the grid reference names the
// tile in the grid of its level (from level 12 a linear cell, several of which lie on one
// Mercator tile), while the download path is the server's tile path, so cells on one Mercator
// tile share one transfer.
//
// When the map moves to a new centre or level, downloads of tiles that no walk asked for since
// are withdrawn (by download path) and their waiting contexts dropped, without counting a
// failure: coming back asks for them anew.
//
// Failure counts per key: any count keeps the key from being asked again until the counts are
// flushed; 4 and more show the "noImage" placeholder. A failed download adds one, a server that
// gives no context adds one, an invalid image or a failure without connection sets 99, a
// cancel sets 11.
//
// Everything runs on the main thread: lookups, passes, download completions (the download
// manager answers on the main queue) and notifications.
class MapViewTilesPipeline : public MapViewTilesServer
{
public:
    // Passes start at most this many downloads and come at least this far apart.
    static constexpr int MaximumDownloadsPerPass = 20;
    static constexpr double PassInterval = 0.25;
    // More contexts than this waiting when a new key comes: the pipeline starts over.
    static constexpr long MaximumWaitingContexts = 300;
    // A walk visits at most this many tiles.
    static constexpr long MaximumGridTiles = 10000;
    // The user default of the background map choice (MRMapQuality 0 … 5).
    static inline const QString DownloadQualityDefaultsKey = QStringLiteral("MRMapDownloadQuality");
    // The description key that marks the services of the overlay kinds (8, 10): no placeholders.
    static inline const QString UserQualityKey = QStringLiteral("MapViewTileServerUserQuality");
    // Failure counts written by the pipeline.
    static constexpr long CancelledFailureCount = 11;
    static constexpr long FinalFailureCount = 99;
    // From this count on a key shows the failure placeholder.
    static constexpr long PlaceholderFailureCount = 4;
    // Tiles stored between two trims of the disk cache.
    static constexpr long TilesBetweenDiskTrims = 200;
    // A failed tile download is tried this many times more by the download manager. Tiles of a
    // server that cannot be reached are asked again by the pipeline itself, this many seconds
    // after the last failure, and all at once when any tile of that server arrives: the map
    // learns soon that it gets no tiles, and fills once the connection is back, also when the
    // system reports no change of the network.
    static constexpr std::uint64_t TileDownloadRetries = 1;
    static constexpr double UnreachableRetryInterval = 3.0;

    MapViewTilesPipeline();
    ~MapViewTilesPipeline() override;

    // A new pipeline installed as the shared one (MapViewTilesServer::install).
    static std::shared_ptr<MapViewTilesPipeline> installNew();

    // Runs the disk cache migration and trim, then installs the reactions.
    void awake() override;
    void checkMigrations();
    // Cancels every download the pipeline started, drops the caches and removes the reactions.
    void dispose() override;

    // ---- Services ----

    std::shared_ptr<WMSService> mapServiceForGeoPoint(const GeoPoint &point, long zoomLevel, long source) override;
    std::shared_ptr<AbstractMapServer> serverForGeoPoint(const GeoPoint &point, long zoomLevel, long source) override;
    bool usesFallbackService() const override { return _usesFallbackService; }
    // The service the download-quality setting chooses at the point, with fallbacks; cached per
    // tile and level.
    std::shared_ptr<WMSService> bestServiceForForGeoPoint(const GeoPoint &point, long zoomLevel);

    // ---- Keys ----

    // "%@#%02d#%@": the server, the level and the grid reference of the bounds' centre; null when
    // the centre is not a valid point.
    QString keyForGeoImageCacheWithGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                             const std::shared_ptr<AbstractMapServer> &server);
    QString keyForGeoImageCacheWithGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                             const std::shared_ptr<WMSService> &service);
    // "%02d/%.0f,%.0f": the level and the point's tile.
    static QString bestServiceKeyForGeoPoint(const GeoPoint &point, long zoomLevel);

    // ---- Images ----

    std::optional<GeoImageSet> geoImagesForGeoRect(const GeoRect &geoRect, const GeoPoint &referencePoint,
                                                   long zoomLevel, long source, bool withPlaceholders) override;
    std::optional<GeoImageSet> geoImagesFromSynchronousCacheForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                                                       long source) override;
    // The images in memory that intersect the rect, the service chosen at the reference point.
    std::optional<GeoImageSet> cachedGeoImagesForGeoRect(const GeoRect &geoRect, const GeoPoint &referencePoint,
                                                         long zoomLevel, long source, bool withPlaceholders);
    GeoImagePtr geoImageForGeoPoint(const GeoPoint &point, long zoomLevel, long source) override;
    void removeGeoImagesFromCacheForGeoRect(const GeoRect &geoRect, long zoomLevel, long source) override;

    // One tile: the memory image, a placeholder, or null (then it may have been queued).
    GeoImagePtr geoImageForGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                     const std::shared_ptr<WMSService> &service);
    // One tile from memory, else from disk (filed in memory then).
    GeoImagePtr geoImageFromSynchronousCacheForGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                                         const std::shared_ptr<WMSService> &service);
    GeoImagePtr cachedGeoImageForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                         const std::shared_ptr<WMSService> &service);
    GeoImagePtr cachedGeoImageForRequestContext(const std::shared_ptr<HVCache> &context);
    // A new request context for the tile, from the service's server.
    std::shared_ptr<HVCache> requestContextForGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                                        const std::shared_ptr<WMSService> &service);
    // The cells of the linear grid (levels 12 … 18) laid over a screen rect around the centre,
    // their x and y the cell's screen place.
    // One cell of that grid, column and row counted from the centre's cell, placed on the screen
    // from the centre cell's screen corner.
    GeoImagePtr linearGeoImageFromGridColumn(qint64 column, qint64 row, const GeoRect &gridOrigin,
                                             const CGSize &tileExtend, long zoomLevel, const CGPoint &calibration,
                                             const std::shared_ptr<WMSService> &service);
    std::optional<GeoImageSet> linearGeoImagesForRect(const CGRect &rect, const GeoPoint &centerGeoPoint,
                                                      long zoomLevel, long source, bool withPlaceholders);

    // The whole tile holding the point, and its extent in degrees (zero when it has no valid
    // corners).
    GeoRect integralGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel) const;
    CGSize gridTileExtentForGeoPoint(const GeoPoint &point, long zoomLevel,
                                     const std::shared_ptr<WMSService> &service) const;

    // ---- Placeholders ----

    GeoImagePtr geoImagePlaceHolderForResource(const QString &resource, const GeoRect &geoBounds,
                                               const std::shared_ptr<WMSService> &service) const;
    GeoImagePtr geoImageFailureForGeoBounds(const GeoRect &geoBounds, const std::shared_ptr<WMSService> &service) const;
    GeoImagePtr geoImageNoConnectionForGeoBounds(const GeoRect &geoBounds,
                                                 const std::shared_ptr<WMSService> &service) const;

    // ---- Failure counts (main thread) ----

    long failedGeoImageCountForKey(const QString &key) const;
    void setFailedGeoImageCount(long count, const QString &key);
    void incFailedGeoImageCountForKey(const QString &key);

    // ---- Request queue ----

    bool shouldPushRequestContextWithKey(const QString &key);
    void pushRequestContext(const std::shared_ptr<HVCache> &context);
    void startProcessPipeline();
    void processPipeline();
    void loadNextRequestContext();
    // The waiting context nearest to the reference point, not yet handed over; null when none.
    std::shared_ptr<HVCache> nextRequestContext();
    // The contexts of the next pass: up to 20 waiting ones nearest to the reference point, marked
    // as handed over; contexts no longer needed leave the pipeline on the way.
    QList<std::shared_ptr<HVCache>> nextRequestContextBatch();
    bool shouldLoadRequestContext(const std::shared_ptr<HVCache> &context);
    void removeRequestContext(const std::shared_ptr<HVCache> &context);
    void loadGeoImageDidFinish(const std::shared_ptr<HVCache> &context) override;
    void updateGeoImage(const GeoImagePtr &image, const std::shared_ptr<HVCache> &context) const;
    void finalizePipeline();
    bool waitingForImages() const override;
    bool isLoadingImages() const override;
    QString unreachableTileHost() const override { return _unreachableHost; }
    // Whether a download failed for want of a connection to its server, as opposed to an answer
    // the server gave.
    static bool isConnectionFailure(const platform::Error &error);
    long countOfImagesWaiting() const;
    // The contexts handed to the download manager whose answer has not come.
    long countOfImagesLoading() const;
    QList<std::shared_ptr<HVCache>> loadingContexts() const;
    // The download priority of a tile of the server's service: base maps before overlays.
    static std::int64_t queuePriorityForForMapServer(const std::shared_ptr<AbstractMapServer> &server,
                                                     const QString &serviceIdentifier);

    // ---- Cancel, reload, flush ----

    void cancelLoading(bool notify) override;
    void reloadData() override;
    void flushFailures();
    void flushCaches() override;
    void removeGeoImageWithKey(const QString &key);
    void cancelAllDownloadQueues();

    // ---- Reactions ----

    void internetBecameReady();
    void serviceBecameReady();
    void debugRequestContextForLocation(const GeoPoint &location, long zoomLevel) override;

    bool dbg_suspendLoading() const { return _dbg_suspendLoading; }
    void setDbg_suspendLoading(bool suspend) { _dbg_suspendLoading = suspend; }
    // When set, the single-tile lookup answers from memory only and queues nothing.
    void setReturnsOnlyCachedReprentations(bool only) { _onlyCachedReprentations = only; }

    GeoImageCache &tilesCache() { return *_tilesCache; }
    // The download groups handed to the download manager.
    const QSet<QString> &downloadGroups() const { return _downloadGroups; }

protected:
    // A new centre or level starts a new round of asked tiles (see the class comment).
    void didCalibrate(const GeoPoint &centerGeoPoint, long zoomLevel) override;

private:
    // A waiting context, with what the nearest-first choice needs at hand.
    struct Waiting
    {
        std::shared_ptr<HVCache> context;
        GeoPoint center;
        // Push order: equal distances go in the order the contexts came.
        std::uint64_t sequence = 0;
    };

    std::shared_ptr<WMSService> serviceForKind(const GeoPoint &point, long zoomLevel, long source);
    bool isOverlayService(const std::shared_ptr<WMSService> &service) const;
    // The walk over the whole tiles covering the rect, by real rows; the cell rects in visiting
    // order (at most MaximumGridTiles), x and y (0, 0) to (256, 256).
    QList<GeoRect> gridTileRectsForGeoRect(const GeoRect &geoRect, long zoomLevel) const;
    void scheduleNextPass();
    // What a download's answer tells of its server's reachability (askedAt: when it was handed
    // to the download manager).
    void noteDownloadResult(const std::shared_ptr<HVCache> &context, double askedAt, bool overNetwork,
                            const platform::Error &error);
    void scheduleUnreachableRetry(double delay);
    void retryUnreachableTiles();
    QString unreachableRetrySignature() const;
    static QString serverIdentifierOfContext(const HVCache &context);
    // Withdraws the downloads and drops the waiting contexts that no walk asked for since the
    // centre or level changed.
    void withdrawUnaskedTiles();
    void cancelHandedOverContext(const std::shared_ptr<HVCache> &context);
    void post(const QString &notificationName);
    void setupBindings();
    void teardownBindings();
    QString passSignature() const;

    bool _usesFallbackService = false;
    bool _onlyCachedReprentations = false;
    bool _activeProcessPipeline = false;
    bool _wasCanceled = false;
    bool _dbg_suspendLoading = false;
    bool _awake = false;

    std::unique_ptr<GeoImageCache> _tilesCache;
    QHash<QString, Waiting> _geoImagePipeline;
    std::uint64_t _nextSequence = 0;
    QHash<QString, long> _geoImageFailures;
    QHash<QString, std::shared_ptr<WMSService>> _bestServiceForLocationCache;
    QSet<QString> _downloadGroups;
    // Handed to the download manager and not answered yet, by key.
    QHash<QString, std::shared_ptr<HVCache>> _handedOver;

    // The round of asked tiles: the keys walks asked for since the centre or level last changed.
    GeoPoint _roundCenter = HVZeroGeoPoint;
    long _roundZoomLevel = -1;
    // Keys never asked for read as round 0.
    std::uint64_t _round = 1;
    bool _walkedInRound = false;
    // The round in which each handed-over or waiting key was last asked for.
    QHash<QString, std::uint64_t> _keyRounds;

    long _tilesSinceDiskTrim = 0;
    // The host the last connection failed to, its map server, and the tiles that failed so and
    // are not asked again yet; when each map server last answered over the network.
    QString _unreachableHost;
    QString _unreachableServer;
    QSet<QString> _unreachableKeys;
    QHash<QString, double> _answeredAt;
    std::shared_ptr<HVUserDefaultsObserver> _userDefaultsObserver;
    std::shared_ptr<int> _lifeToken = std::make_shared<int>(0);
};
