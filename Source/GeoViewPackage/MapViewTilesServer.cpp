/*
 * Keeps the shared tile pipeline and does the work common to its subclasses: picking a background
 * map kind, routing notifications to observers and measuring tiles. install swaps the shared
 * object and sends dispose and awake, while sharedServer hands it out; both assert the main
 * thread. mapSourceInUse asks offersMapSource, which in turn asks the servers listed by
 * mapServersForSource. The two rect methods lay tiles of 256 units on the grid of
 * AbstractMapServer, and calibration also stores the reference point that lastReferenceGeoPoint
 * returns.
 */
#include "MapViewTilesServer.h"

#include "AbstractMapServer.h"
#include "ContourOverlayGridMapServer.h"
#include "GoogleKeyhole2Server.h"
#include "GoogleStreetsServer.h"
#include "GoogleTerrainServer.h"
#include "HVDebug.h"
#include "HillshadingOverlayGridMapServer.h"
#include "MapViewTilesServerNotificationObserver.h"
#include "MicrosoftMapServer.h"
#include "MicrosoftOrthoServer.h"
#include "OpenStreetMapServer.h"
#include "WorldMapServicesServer.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace MapViewTilesServerFile {

// Side of a tile in view units, whatever its extent in degrees.
constexpr double TileSize = 256;
// Above this level the pipeline serves nothing.
constexpr long TopZoomLevel = 18;

// Built on first use and returned by reference, so that install can exchange the pointer in place.
std::shared_ptr<MapViewTilesServer> &installed()
{
    static std::shared_ptr<MapViewTilesServer> server;
    return server;
}

// The longitude and latitude extent of a tile; zero when a corner lacks valid coordinates.
CGSize extentOfTile(const GeoRect &tile)
{
    if (!HVIsValidWGSGeoPoint(tile.botLeft) || !HVIsValidWGSGeoPoint(tile.topRight))
        return {0, 0};
    return {std::fabs(tile.topRight.lon - tile.botLeft.lon), std::fabs(tile.topRight.lat - tile.botLeft.lat)};
}

// The key is the address of the observer interface, which in a class with several bases can differ
// from the address of the whole object. Adding and removing both go through here so that their
// keys match.
const void *observerKey(MapViewTilesServerNotificationObserver *observer)
{
    return static_cast<const void *>(observer);
}

} // namespace MapViewTilesServerFile

MapViewTilesServer::MapViewTilesServer() = default;
MapViewTilesServer::~MapViewTilesServer() = default;

std::shared_ptr<MapViewTilesServer> MapViewTilesServer::sharedServer()
{
    HVAssert(platform::DispatchQueue::isMainThread());
    return MapViewTilesServerFile::installed();
}

void MapViewTilesServer::install(std::shared_ptr<MapViewTilesServer> server)
{
    HVAssert(platform::DispatchQueue::isMainThread());
    // The new pipeline is in place before dispose and awake run, so either may call sharedServer
    // and gets the new one. The local pointer keeps the old pipeline alive until its dispose has
    // returned. Installing the current pipeline again sends neither call.
    std::shared_ptr<MapViewTilesServer> previous = std::exchange(MapViewTilesServerFile::installed(), server);
    if (previous == server)
        return;
    if (previous)
        previous->dispose();
    if (server)
        server->awake();
}

QList<std::shared_ptr<AbstractMapServer>> MapViewTilesServer::mapServersForSource(long source)
{
    switch (source) {
    case MRMapRoadsQuality:
        return {MicrosoftMapServer::sharedServer()};
    case MRMapSatelliteQuality:
        return {MicrosoftOrthoServer::sharedServer(), GoogleKeyhole2Server::sharedServer()};
    case MRMapWMSQuality:
        return {WorldMapServicesServer::sharedServer()};
    case MRMapTerrainQuality:
        return {GoogleTerrainServer::sharedServer(), GoogleStreetsServer::sharedServer()};
    case MRMapOpenStreetMapQuality:
        return {OpenStreetMapServer::sharedServer()};
    case MRMapContourOverlayQuality:
        return {ContourOverlayGridMapServer::sharedServer()};
    case MRMapHillshadingOverlayQuality:
        return {HillshadingOverlayGridMapServer::sharedServer()};
    default:
        return {};
    }
}

bool MapViewTilesServer::offersMapSource(long source)
{
    // The range test relies on the kinds 1 to 5 being contiguous. The overlays 8 and 10 also
    // answer true here, without their servers being asked.
    if (source < MRMapRoadsQuality || source > MRMapOpenStreetMapQuality)
        return true;
    const QList<std::shared_ptr<AbstractMapServer>> servers = mapServersForSource(source);
    // A null server counts as offering nothing, and one server with an address is enough:
    // satellite is offered when either of its two has one.
    return std::any_of(servers.cbegin(), servers.cend(), [](const std::shared_ptr<AbstractMapServer> &server) {
        return server && server->hasTileAddress();
    });
}

long MapViewTilesServer::mapSourceInUse()
{
    // A stored 0 passes the first test and is returned, so choosing no map never turns into the
    // default. A stored 3 without a WMS address gives 5 if OpenStreetMap is offered, otherwise the
    // lowest offered kind.
    const long stored = long(platform::UserDefaults::standard().integerForKey(MapDownloadQualityKey));
    if (offersMapSource(stored))
        return stored;
    if (offersMapSource(MRMapDefaultSource))
        return MRMapDefaultSource;
    for (long source = MRMapRoadsQuality; source <= MRMapOpenStreetMapQuality; ++source) {
        if (offersMapSource(source))
            return source;
    }
    // Reached when no kind from 1 to 5 is offered; the caller then gets a kind without tile
    // addresses.
    return stored;
}

void MapViewTilesServer::addObserver(MapViewTilesServerNotificationObserver *observer)
{
    if (!HVEnsureParameterNotNil(observer))
        return;
    // Clearing earlier registrations first is what makes a repeated call harmless; otherwise a
    // second set of blocks would be added under the same key.
    removeObserver(observer);
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    const void *key = MapViewTilesServerFile::observerKey(observer);
    // The null object accepts any sender, so a registration outlives an exchange of the pipeline.
    // The blocks hold a plain pointer and do not keep the observer alive.
    center.addObserver(key, MapViewTileServerUpdateAfterWaitingForImagesNotification, nullptr,
                       [observer](const platform::Notification &notification) {
                           observer->updateAfterWaitingForImages(notification);
                       });
    center.addObserver(key, MapViewTileServerUpdateWhileWaitingForImagesNotification, nullptr,
                       [observer](const platform::Notification &notification) {
                           observer->updateWhileWaitingForImages(notification);
                       });
    center.addObserver(key, MapViewTileServerUpdateAfterServiceBecameReadyNotification, nullptr,
                       [observer](const platform::Notification &notification) {
                           observer->updateAfterServiceBecameReady(notification);
                       });
}

void MapViewTilesServer::removeObserver(MapViewTilesServerNotificationObserver *observer)
{
    if (!observer)
        return;
    // Each notification is removed by name, so one added to addObserver needs its counterpart
    // here.
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    const void *key = MapViewTilesServerFile::observerKey(observer);
    center.removeObserver(key, MapViewTileServerUpdateAfterWaitingForImagesNotification, nullptr);
    center.removeObserver(key, MapViewTileServerUpdateWhileWaitingForImagesNotification, nullptr);
    center.removeObserver(key, MapViewTileServerUpdateAfterServiceBecameReadyNotification, nullptr);
}

GeoRect MapViewTilesServer::calibrationGeoRectForScreenRect(const CGRect &screenRect, const GeoPoint &centerGeoPoint,
                                                            long zoomLevel)
{
    using namespace MapViewTilesServerFile;
    // Negative levels have no tiles either (tile zoom 20 and beyond).
    if (HVIsZeroGeoPoint(centerGeoPoint) || zoomLevel > TopZoomLevel || zoomLevel < 0)
        return HVZeroGeoRect;
    // Stored before the tile is measured: a centre that turns out to have no tile still becomes
    // the reference point, although didCalibrate is not called for it.
    _lastReferenceGeoPoint = centerGeoPoint;
    GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(centerGeoPoint, zoomLevel);
    const CGSize extent = extentOfTile(tile);
    // A centre off the grid (beyond longitude ±180) has no tile to measure: a division by its
    // zero extent would put the view's corners at infinity.
    if (extent.width == 0 || extent.height == 0)
        return HVZeroGeoRect;
    const double midX = screenRect.origin.x + screenRect.size.width / 2;
    const double midY = screenRect.origin.y + screenRect.size.height / 2;
    // Places the tile so that the centre point falls on the middle of the rect. With a tile 10
    // degrees wide, a centre 2.5 degrees from its left edge and midX 400, the left edge is at 400
    // − 2.5 · 256 / 10 = 336 and the right edge at 592.
    tile.botLeft.x = midX - (centerGeoPoint.lon - tile.botLeft.lon) * TileSize / extent.width;
    tile.botLeft.y = midY - (centerGeoPoint.lat - tile.botLeft.lat) * TileSize / extent.height;
    tile.topRight.x = tile.botLeft.x + TileSize;
    tile.topRight.y = tile.botLeft.y + TileSize;
    didCalibrate(centerGeoPoint, zoomLevel);
    return tile;
}

GeoRect MapViewTilesServer::integralGeoRectForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                                      const std::shared_ptr<WMSService> &) const
{
    using namespace MapViewTilesServerFile;
    const GeoRect first = AbstractMapServer::integralGeoRectForGeoPoint(geoRect.botLeft, zoomLevel);
    const GeoRect last = AbstractMapServer::integralGeoRectForGeoPoint(geoRect.topRight, zoomLevel);
    GeoRect result = HVUnionGeoRect(first, last);
    // The tile at the bottom left corner is the unit for both counts.
    const CGSize tileExtent = extentOfTile(first);
    const CGSize unionExtent = extentOfTile(result);
    double columns = 0;
    double rows = 0;
    // Without a measurable tile the counts stay 0, which leaves all x and y at 0 instead of
    // dividing by zero.
    if (tileExtent.width > 0 && tileExtent.height > 0) {
        // A union 30 degrees wide over tiles of 10 degrees gives 3 columns, so topRight.x becomes
        // 768.
        columns = std::ceil(unionExtent.width / tileExtent.width);
        rows = std::ceil(unionExtent.height / tileExtent.height);
    }
    result.botLeft.x = 0;
    result.botLeft.y = 0;
    result.topRight.x = columns * TileSize;
    result.topRight.y = rows * TileSize;
    return result;
}

bool MapViewTilesServer::isPlaceholderGeoImage(const GeoImagePtr &image) const
{
    // No image is not a placeholder, so false does not prove that there is an image.
    if (!image)
        return false;
    const QString &identifier = image->serviceIdentifier();
    return identifier == NoInternetPlaceholder || identifier == NoImagePlaceholder;
}
