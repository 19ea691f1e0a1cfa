#pragma once

#include "GeoImage.h"
#include "GeoUtils.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AbstractMapServer;
class HVCache;
class MapViewTilesServerNotificationObserver;
class WMSService;

// Source kinds: the `source` argument of the pipeline's lookups. 0 to 5 are also the values of
// the user default "MRMapDownloadQuality", the user's choice of background map (0: none).
enum MRMapQuality : long {
    MRMapNoQuality = 0,
    MRMapRoadsQuality = 1,
    MRMapSatelliteQuality = 2,
    MRMapWMSQuality = 3,
    MRMapTerrainQuality = 4,
    MRMapOpenStreetMapQuality = 5,
    // The service chosen from "MRMapDownloadQuality", with fallbacks; 7 is handled alike.
    MRMapBestAvailableQuality = 6,
    MRMapContourOverlayQuality = 8,
    // No service serves street overlays: this kind never has images.
    MRMapStreetOverlayQuality = 9,
    MRMapHillshadingOverlayQuality = 10,
};

// The background map a new installation shows: the OpenStreetMap-family map, whose tiles need no
// key.
inline constexpr long MRMapDefaultSource = MRMapOpenStreetMapQuality;

// Posted (object: the pipeline) on the main thread after each finished tile while others still
// load.
inline const QString MapViewTileServerUpdateWhileWaitingForImagesNotification =
    QStringLiteral("MapViewTileServerUpdateWhileWaitingForImagesNotification");
// Posted when the last outstanding tile has finished or loading was cancelled.
inline const QString MapViewTileServerUpdateAfterWaitingForImagesNotification =
    QStringLiteral("MapViewTileServerUpdateAfterWaitingForImagesNotification");
// Posted when the internet connection or a map service became ready.
inline const QString MapViewTileServerUpdateAfterServiceBecameReadyNotification =
    QStringLiteral("MapViewTileServerUpdateAfterServiceBecameReadyNotification");

// The one tile pipeline of the process, as the map views use it: it answers at once, on the
// main thread, with the tile images it holds in memory or on disk, queues the missing ones
// (nearest to the reference point first) and tells its observers when tiles arrived, on which
// the views ask again. It never draws and never makes a caller wait for a download.
//
// Map zoom levels run from 0 (closest) to 18; level L shows the tiles of tile zoom 18 − L below
// level 12 and the cells of the linear degree grid from 12 (AbstractMapServer). Images whose
// serviceIdentifier is "noImage" or "noInternet" are placeholders of tiles that failed.
//
// This class holds what every pipeline does the same way (the calibration of a view, whole tiles
// of a rect, placeholders, observers); the loading is its subclasses'. The program installs its
// pipeline once at start; tests install one over local tiles.
class MapViewTilesServer : public std::enable_shared_from_this<MapViewTilesServer>
{
public:
    static inline const QString NoImagePlaceholder = QStringLiteral("noImage");
    static inline const QString NoInternetPlaceholder = QStringLiteral("noInternet");

    MapViewTilesServer();
    virtual ~MapViewTilesServer();
    MapViewTilesServer(const MapViewTilesServer &) = delete;
    MapViewTilesServer &operator=(const MapViewTilesServer &) = delete;

    // The installed pipeline, null while none is (main thread only).
    static std::shared_ptr<MapViewTilesServer> sharedServer();
    // Makes the pipeline the shared one and sends it awake; null removes the current one (which
    // is sent dispose).
    static void install(std::shared_ptr<MapViewTilesServer> server);

    // Called once when installed, and before it goes.
    virtual void awake() {}
    virtual void dispose() {}

    // ---- Background map kinds ----

    // The user default that holds the user's choice of background map.
    static inline const QString MapDownloadQualityKey = QStringLiteral("MRMapDownloadQuality");
    // The program's map servers of a source kind, in the order they are asked (roads, satellite,
    // WMS, terrain, OpenStreetMap and the two overlays); none for any other kind.
    static QList<std::shared_ptr<AbstractMapServer>> mapServersForSource(long source);
    // Whether a background map kind (1 to 5) can show tiles: one of its servers has a service
    // with tile addresses (AbstractMapServer::hasTileAddress). A kind whose address or key
    // ships empty is not offered as a choice. Every other value (0: no maps) answers true.
    // Main thread only.
    static bool offersMapSource(long source);
    // The background map the user's "MRMapDownloadQuality" gives: the stored kind when it is
    // offered (or is no map kind, such as 0), else MRMapDefaultSource when offered, else the
    // first offered kind of 1 to 5. The stored value stays, so that the choice comes back once
    // its source is set up. Main thread only.
    static long mapSourceInUse();

    // ---- Observers ----

    // Routes the three notifications to the observer (any pipeline's, on the posting thread);
    // removeObserver ends that. Registering twice registers once.
    static void addObserver(MapViewTilesServerNotificationObserver *observer);
    static void removeObserver(MapViewTilesServerNotificationObserver *observer);

    // ---- Calibration and whole tiles ----

    // The rect that calibrates a view: the zero rect for the zero centre or a level of 19 or
    // more; else the centre becomes the reference point, and the answer is the whole tile that
    // holds the centre, its botLeft x and y at (centre of the rect) − (centre − tile's botLeft
    // lon, lat) · 256 / (tile extent in degrees) and its topRight x and y 256 further.
    GeoRect calibrationGeoRectForScreenRect(const CGRect &screenRect, const GeoPoint &centerGeoPoint, long zoomLevel);
    // The point nearest to which queued tiles load first: the last calibration's centre.
    const GeoPoint &lastReferenceGeoPoint() const { return _lastReferenceGeoPoint; }
    // The union of the whole tiles that hold the rect's corners, with botLeft x, y 0 and topRight
    // x, y at 256 times the columns and rows (the service is not used).
    GeoRect integralGeoRectForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                      const std::shared_ptr<WMSService> &service) const;
    // Whether the image's serviceIdentifier is "noInternet" or "noImage".
    bool isPlaceholderGeoImage(const GeoImagePtr &image) const;

    // ---- Images ----

    // The images of all tiles covering the rect that are in memory or on disk; missing ones are
    // queued, nearest to the reference point first (the rect's centre chooses the service when
    // the reference point is not valid). With placeholders, failed tiles come as placeholder
    // images and the answer is nil when no tile gave an image; without, placeholders are left out
    // and the answer is an empty set. Nil when no service serves the kind there.
    virtual std::optional<GeoImageSet> geoImagesForGeoRect(const GeoRect &geoRect, const GeoPoint &referencePoint,
                                                           long zoomLevel, long source, bool withPlaceholders) = 0;
    // The images of the rect that the caches hold, without starting downloads; nil for none.
    virtual std::optional<GeoImageSet> geoImagesFromSynchronousCacheForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                                                               long source) = 0;
    // The cached image of the best service that holds the point, or null.
    virtual GeoImagePtr geoImageForGeoPoint(const GeoPoint &point, long zoomLevel, long source) = 0;
    // Deletes the rect's tiles from the disk and memory caches.
    virtual void removeGeoImagesFromCacheForGeoRect(const GeoRect &geoRect, long zoomLevel, long source) = 0;

    // ---- Services ----

    // The best service for the kind at the point and level, or null (kind 9 never has one).
    virtual std::shared_ptr<WMSService> mapServiceForGeoPoint(const GeoPoint &point, long zoomLevel,
                                                              long source) = 0;
    // The server that owns that service; null for the zero point or when no service fits.
    virtual std::shared_ptr<AbstractMapServer> serverForGeoPoint(const GeoPoint &point, long zoomLevel,
                                                                 long source) = 0;
    // Whether the last service choice fell back from the preferred quality.
    virtual bool usesFallbackService() const = 0;

    // ---- Loading ----

    // Whether tile requests are outstanding (main thread only).
    virtual bool waitingForImages() const = 0;
    // Whether tiles were asked for that have neither arrived nor failed yet: waiting for their
    // turn or being downloaded. A pipeline that hands its requests on stops waiting for them
    // long before their answers come (main thread only).
    virtual bool isLoadingImages() const { return waitingForImages(); }
    // The host of the tile server that the last attempt could not reach (no name service, no
    // network, a refused connection), as long as no tile has come over the network since; empty
    // while tiles can be loaded. The map tells the user so (main thread only).
    virtual QString unreachableTileHost() const { return {}; }
    // Logs, cancels all loading and forgets failed tiles.
    virtual void reloadData() = 0;
    // Empties the memory caches and the service choices, then reloadData (main thread only).
    virtual void flushCaches() = 0;
    // Marks every queued request cancelled, resets the failure counts and empties the queue.
    virtual void cancelLoading(bool cancel) = 0;
    // Rebuilds and reloads the tile at the location (developer aid).
    virtual void debugRequestContextForLocation(const GeoPoint &location, long zoomLevel) = 0;
    // Finishes the tile of a request context once its tile loader (MapViewTile) has decoded what
    // arrived: the loaded image, or none, is in the context (main thread). Pipelines that load
    // their tiles otherwise ignore it.
    virtual void loadGeoImageDidFinish(const std::shared_ptr<HVCache> &context) { (void)context; }

protected:
    // Called by the calibration after it moved the reference point.
    virtual void didCalibrate(const GeoPoint &centerGeoPoint, long zoomLevel)
    {
        (void)centerGeoPoint;
        (void)zoomLevel;
    }
    void setLastReferenceGeoPoint(const GeoPoint &point) { _lastReferenceGeoPoint = point; }

private:
    GeoPoint _lastReferenceGeoPoint = HVZeroGeoPoint;
};
