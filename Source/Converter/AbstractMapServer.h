#pragma once

#include "GeoImage.h"
#include "GeoUtils.h"
#include "HVDetatchedOperation.h"

#include "GeoLocationIndexCoordinate.h"
#include "GeoTreeReference.h"
#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>

class HVCache;
class WMSService;

// User-information key of a map server's error: the key of a localisable failure reason that the
// geo view shows (with its "%@Detail" text).
inline const QString MapServerFailureReasonErrorKey = QStringLiteral("MapServerFailureReasonErrorKey");
// Posted on the main thread, object the server, when the background service search found one.
inline const QString MapServerBecameReadyNotification = QStringLiteral("MapServerBecameReadyNotification");

// The base of every map server: one family of map services (road, aerial, street and terrain,
// OpenStreetMap-family, overlays, WMS). It holds the server's services, chooses the service for
// a place and level, turns the rect of one tile into a tile request context
// (MapTileRequestContext), names the tile's reference string and its file in the disk cache, and
// reads, tests and deletes cached tile images. Each concrete server is used through one shared
// instance, made with std::make_shared on the main thread; the instance operations belong to the
// main thread.
//
// Map zoom levels run from 0 (closest) to 18 (the whole world); level L uses the Web-Mercator
// tiles of tile zoom 18 − L below level 12 and the linear degree grid (the world rect cut in
// equal steps of degrees) from level 12.
//
// Disk cache: "MapViewTiles" in the application cache folder, one folder per server named by its
// serverIdentifier, one folder per level ("%02d"), and per tile the extension-less tile path
// named by the image reference string. A download lies at the bare tile path, as the download
// manager stores it; tile image files written by the server carry ".png" or ".jpg". The image
// file operations find, type and delete both. The whole folder is held under a byte limit
// (user default "MapViewTilesServer diskCacheLimit", 1 GiB), oldest files out first.
//
// The server derives from the geo kit's tile-key source so that a tile key (GeoTreeReference)
// can name its server.
class AbstractMapServer : public GeoTreeReferenceSource, public HVDetatchedOperationDelegate
{
public:
    // Whole tiles are Web-Mercator tiles below this level and linear-grid cells from it on.
    static constexpr long FirstLinearZoomLevel = 12;
    // The coarsest map level: the whole world.
    static constexpr long TopZoomLevel = 18;
    // The layer of a tile key (gridIndexCoordinateForGeoPoint) that tells the two grids apart.
    static constexpr std::uint64_t MercatorGridLayer = 0;
    static constexpr std::uint64_t LinearGridLayer = 1;

    // The user default that bounds the tile disk cache, in bytes.
    static inline const QString DiskCacheLimitKey = QStringLiteral("MapViewTilesServer diskCacheLimit");
    static constexpr qint64 DefaultDiskCacheLimit = qint64(1) << 30;
    // Temporaries (half-written files of interrupted writes and moves) older than this are
    // deleted when the disk cache is trimmed.
    static constexpr double StaleTemporaryAge = 3600;
    // The name of the service list, its array key, and the old tile folder of the migration.
    static inline const QString ServiceListFileName = QStringLiteral("MapServices.plist");
    static inline const QString ServiceListKey = QStringLiteral("MRMapServices");
    static inline const QString CacheFolderName = QStringLiteral("MapViewTiles");

    AbstractMapServer();
    ~AbstractMapServer() override;
    AbstractMapServer(const AbstractMapServer &) = delete;
    AbstractMapServer &operator=(const AbstractMapServer &) = delete;

    // ---- Tile addressing (pure) ----

    // Column and row of the point's Web-Mercator tile at tile zoom 18 − level, rows counted from
    // the north.
    static CGPoint tileCoordinateForGeoPoint(const GeoPoint &point, long zoomLevel);
    // Width and height in degrees of a cell of the linear grid: the world span, 360 by 170.10225,
    // halved once for each level below 18.
    static CGSize linearGridTileExtentAtZoomLevel(long zoomLevel);
    // The linear-grid cell that holds the point, capped to the world; the zero rect for the zero
    // point. The corners' x and y are 0.
    static GeoRect linearGridTileGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel);
    // The whole tile that holds the point: the Web-Mercator tile (rows from the south) below
    // level 12, the linear-grid cell from level 12.
    static GeoRect integralGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel);
    // The index of the whole tile that holds the point in the grid of its level, for tile keys
    // that must be unique by server, level, x and y: below level 12 the Web-Mercator tile
    // (column, row from the north, z the tile zoom) with layer MercatorGridLayer; from level 12 the
    // linear cell (column floor(lon / width), row floor(lat / height), signed, z the tile zoom)
    // with layer LinearGridLayer. Several linear cells lie on one Mercator tile, so the image
    // reference string (a Mercator tile) cannot tell them apart. z 0 and layer 0 for a level
    // outside 0 … 18 or a point that is not valid.
    static GeoLocationIndexCoordinate gridIndexCoordinateForGeoPoint(const GeoPoint &point, long zoomLevel,
                                                                     std::uint64_t *layer = nullptr);

    // ---- Disk cache folders ----

    // The root tile-cache folder, "MapViewTiles" in the application cache folder; computed once on
    // the main thread (asserted) and kept.
    static QString pathToRootCacheDirectory();
    // Moves the old "GeoTiles" folder from the application-support folder into the cache folder
    // (across disks by copying), or creates it there. A failed step is logged and answered false;
    // the program goes on without the old tiles.
    static bool checkMigrationOfMapViewTileCache();

    // The byte limit of the tile disk cache: the user default, 1 GiB when unset or not positive.
    static qint64 diskCacheLimit();
    // What a trim of the disk cache did.
    struct DiskCacheTrimResult
    {
        qint64 bytesBefore = 0;
        qint64 bytesAfter = 0;
        long filesRemoved = 0;
        long temporariesRemoved = 0;
    };
    // Deletes, below the folder, temporaries older than StaleTemporaryAge and then the files with
    // the oldest modification dates until the rest holds at most `limit` bytes. Folders stay:
    // a download may be placing a file into one. `now` is seconds since 2001-01-01. Runs on any
    // thread; the files are the tile cache's alone.
    static DiskCacheTrimResult trimDiskCacheAtPath(const QString &folder, qint64 limit, double now);
    // trimDiskCacheAtPath of the root folder with diskCacheLimit() on a background queue; a trim
    // already running makes this call do nothing. The completion (optional) runs on the main
    // queue.
    static void scheduleTrimOfDiskCache(std::function<void(const DiskCacheTrimResult &)> completion = {});

    // ---- The service list ----

    // The candidates of the service list, in the order they are tried: "MapServices.plist" in
    // the application-support folder; while debugging only, "Desktop/MapServices.plist" in the
    // home folder; the bundled resource "MapServices" of type "plist".
    static QStringList serviceListCandidatePaths();
    // The entries under "MRMapServices" of the list at the path; empty with *error filled when
    // the file cannot be read, is no dictionary, is empty or has no such array.
    static QList<QVariantMap> serviceDictionariesAtPath(const QString &path, platform::Error *error = nullptr);
    // The entries of the first candidate that reads; an unreadable user list is logged ("Could not
    // load list of MapServices at %@") and the next candidate tried, down to the bundled one.
    static QList<QVariantMap> loadServiceDictionaries();

    // ---- The server ----

    // The server's fixed identifier, also the name of its cache folder. The base fails the
    // assertion "0" and answers a null string.
    virtual QString serverIdentifier() const;
    // The request kind that selects the server's entries of the service list. The base fails
    // the assertion "0" and answers a null string.
    virtual QString serviceType() const;
    // The server's services in list order, loaded on first use (main thread asserted): the
    // entries of the service list whose request kind is serviceType() and whose quality is not
    // 0, each with this server as its map server. Empty when no entry matched.
    virtual QList<std::shared_ptr<WMSService>> services();
    // Forgets the loaded list, so that the next services() reads the file again (main thread).
    void reloadServices();
    // The first service with that "Identifier" (or "Name"), or null.
    virtual std::shared_ptr<WMSService> serviceWithIdentifier(const QString &identifier);
    std::shared_ptr<WMSService> serviceWithName(const QString &name);
    // The service to use when nothing better is found. The base fails the assertion "0".
    virtual std::shared_ptr<WMSService> defaultService();
    // The service to use at the point and level, or null: here the first in list order whose
    // zoom range holds the level and that has tile addresses.
    virtual std::shared_ptr<WMSService> bestServiceForLocation(const GeoPoint &point, long zoomLevel);
    // Whether the service can name the address of a tile with the settings and the list as they
    // stand: its address, and its key where its requests carry one, are set and name a real host
    // (not a ".example" placeholder). A service whose address or key ships empty could only fail
    // every tile: the servers never choose it, and the map's menus do not offer a source kind
    // none of whose services has addresses. Here: whether "WMSURL" is such an address. Asks no
    // server.
    virtual bool hasTileAddressForService(const std::shared_ptr<WMSService> &service);
    // Whether any of the server's services has tile addresses.
    bool hasTileAddress();
    // Whether the address can fetch a tile: http or https, a host, and not a placeholder host.
    static bool isTileAddress(const QUrl &url);

    // ---- Tiles ----

    // A new tile request context for the tile rect, or null when no service serves the rect's
    // centre. The base fails the assertion "Abstract" and answers null.
    virtual std::shared_ptr<HVCache> requestContextForGeoRect(const GeoRect &geoRect, long zoomLevel);
    // The context of the whole tile that holds the point: its integral rect, the corners' x and y
    // set to 0, 0 and 256, 256.
    std::shared_ptr<HVCache> requestContextForLocation(const GeoPoint &point, unsigned long zoomLevel);
    // Whether a finished tile image is good enough to keep; the base keeps every one.
    virtual bool validateGeoImage(const GeoImagePtr &image, const std::shared_ptr<WMSService> &service);

    // The text that names the tile holding the point at the level, unique within the server and
    // level: "%.0f,%.0f" of tileCoordinateForGeoPoint here, cached per place. Null for a point
    // that is not valid; levels outside 0 … 18 fail the assertions "zoomLevel >= 0" and
    // "zoomLevel <= 18". It names the tile's file and its download.
    virtual QString imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel);
    // The linear quadtree string of the point: one digit 0–3 (north-west, north-east, south-west,
    // south-east) per step from 18 down to the level, in the linear degree grid. Level 18 fails
    // the assertion "invalid zoomLevel" and answers a null string. Not cached.
    QString linearImageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel);
    // The text that names the tile in the grid of its level, unique within server and level:
    // below level 12 the image reference string, from 12 to 17 the linear quadtree string, at 18
    // "%lld,%lld" of the linear cell. The pipeline keys its tiles by it, while cells on one
    // Mercator tile still share one download (the image reference string). Null when the point
    // is not valid or the level outside 0 … 18.
    QString gridReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel);

    // ---- Disk images ----

    // The server's cache folder: the root folder and serverIdentifier().
    QString pathToCacheDirectory() const;
    // "%@/%02d/%@": the server's folder, the level and the image reference string of the rect's
    // centre, without extension; null when the centre is not a valid point.
    QString pathToCachedImageForGeoRect(const GeoRect &geoRect, long zoomLevel);
    // The tile image read from the tile path (an image file or the bare download), with the
    // integral rect of the rect's centre as bounds, the level and serverIdentifier(); null when
    // there is none. A file that is there but does not decode is deleted.
    GeoImagePtr localGeoImageForGeoRect(const GeoRect &geoRect, long zoomLevel);
    // Whether an image file or a download exists for the tile.
    bool hasLocalGeoImageForGeoRect(const GeoRect &geoRect, long zoomLevel);
    // Deletes the image's tile files: its image file and the bare download of its tile path;
    // failures are ignored.
    void removeLocalGeoImage(const GeoImagePtr &image);
    // Writes the image's file at its tile path (folders created); answers whether it was written.
    bool setCachedImage(const GeoImagePtr &image, long zoomLevel);

    // ---- Caches and state ----

    // Empties the service cache and then the reference-string cache.
    void flushCaches();
    // Available while the server holds no error; a null error makes it available again.
    bool isAvailable() const;
    platform::Error error() const;
    void setError(const platform::Error &error);

    // ---- Background service search (offered; no built-in server fills it in) ----

    // Starts a search of the best service for the point and level on the shared background
    // queue, with the context {"ZoomLevel", "CoordinateString"}; false while one is pending.
    bool scheduleFindBestServiceForLocation(const GeoPoint &point, unsigned long zoomLevel);
    // The service a search found for the point and level, or null.
    std::shared_ptr<WMSService> cachedServiceForGeoPoint(const GeoPoint &point, unsigned long zoomLevel);
    // On the background queue: the best service for the operation's context, or nil and an
    // error. The base answers nil.
    QVariant detachedPerform(HVDetatchedOperation &operation, platform::Error *error) override;
    // On the main thread: takes the search's error, files a found service and posts
    // MapServerBecameReadyNotification.
    void didPerformDetached(HVDetatchedOperation &operation) override;

    // A service as the value of a detached operation and back.
    static QVariant variantFromService(const std::shared_ptr<WMSService> &service);
    static std::shared_ptr<WMSService> serviceFromVariant(const QVariant &value);

protected:
    // The reference-string cache of the base, which overriders of imageReferenceStringForGeoPoint
    // keep using: the stored string of the point's place at the level (null when none or the point
    // is not valid; levels outside 0 … 18 fail "zoomLevel >= 0" / "zoomLevel <= 18"), and storing
    // one (a valid point and a level 0 … 18 asserted).
    QString cachedImageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel);
    void setImageReferenceString(const QString &reference, const GeoPoint &point, long zoomLevel);

    // The place key "%ld##%@" of the reference-string cache: the point itself at levels 12 to 18,
    // its flipped Web-Mercator tile below; null for a point that is not valid. The cache itself
    // keys by the same place in numbers (see ReferencePlace), which the text describes.
    static QString placeKeyForGeoPoint(const GeoPoint &point, long zoomLevel);
    // The place key of the service cache: the image reference string at the level plus 4 (at
    // most 18).
    QString servicePlaceKeyForGeoPoint(const GeoPoint &point, long zoomLevel);

    // This server as a shared pointer (servers are made with std::make_shared).
    std::shared_ptr<AbstractMapServer> sharedSelf();

private:
    // A place of the reference-string cache: the level and the tile's column and row (below
    // level 12), or the point's longitude and latitude in 1e-5 degrees and altitude in
    // millimetres (from level 12), as the text key writes them. Redraws ask for every visible
    // tile's string, so the cache answers without forming texts or boxing values.
    struct ReferencePlace
    {
        long zoomLevel = 0;
        qint64 first = 0;
        qint64 second = 0;
        qint64 third = 0;
        friend bool operator==(const ReferencePlace &, const ReferencePlace &) = default;
        friend size_t qHash(const ReferencePlace &place, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, place.zoomLevel, place.first, place.second, place.third);
        }
    };
    static bool referencePlaceForGeoPoint(const GeoPoint &point, long zoomLevel, ReferencePlace *place);

    QList<std::shared_ptr<WMSService>> _services;
    bool _servicesLoaded = false;
    // Each single read or write is atomic, as the pipeline and a subclass's background work may
    // both name tiles.
    mutable std::mutex _cachedImageReferenceStringsLock;
    QHash<ReferencePlace, QString> _cachedImageReferenceStrings;
    platform::Error _error;
    std::shared_ptr<HVCache> _cachedServicesForZoomLevels;
    std::shared_ptr<HVDetatchedOperation> _findServiceForZoomLevel;
};

namespace AbstractMapServerTesting {
// Forgets the kept root folder, so that a test can point the cache at a folder of its own.
void resetPathToRootCacheDirectory();
} // namespace AbstractMapServerTesting
