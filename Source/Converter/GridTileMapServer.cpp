/*
 * Turns a map rectangle and a zoom level into a request for the single grid tile that holds the
 * rectangle's centre. The request method picks a service, turns down an unusable centre, works out
 * the tile's bounds, column and row, and packs them with the tile's address into a context. A
 * service qualifies by identifier, zoom range and the ability to form addresses; a subclass
 * supplies the addresses.
 */
#include "GridTileMapServer.h"

#include "AbstractGeoSource.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MapTileRequestContext.h"
#include "WMSService.h"

#include <QUrl>

GridTileMapServer::~GridTileMapServer() = default;

std::shared_ptr<HVCache> GridTileMapServer::requestContextForGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    const GeoPoint center = HVGeoRectGetCenter(geoRect);
    const std::shared_ptr<WMSService> service = bestServiceForLocation(center, zoomLevel);
    if (!service) {
        HVTrace(QStringLiteral("# Failed bestServiceForLocation: %1, zoom: %2")
                    .arg(HVStringFromGeoPoint(center))
                    .arg(zoomLevel));
        return nullptr;
    }
    // The missing point (the centre of the zero rect) lies in no tile: its column and row would
    // be negative numbers no tile server knows.
    if (!HVIsValidWGSGeoPoint(center))
        return nullptr;
    // The context gets the bounds of the whole tile, not the rectangle asked for, because the
    // image covers the whole tile.
    const GeoRect wholeTile = integralGeoRectForGeoPoint(center, zoomLevel);
    const CGPoint tile = tileCoordinateForGeoPoint(center, zoomLevel);
    const QString address = requestURLStringForGridTile(tile, zoomLevel, service);
    if (address.isEmpty())
        return nullptr;

    auto context = MapTileRequestContext::create();
    MapTileRequestContext::setServerValues(*context, QUrl(address), service->identifier(), wholeTile, zoomLevel,
                                           sharedSelf());
    return context;
}

std::shared_ptr<WMSService> GridTileMapServer::bestServiceForLocation(const GeoPoint &, long zoomLevel)
{
    const std::shared_ptr<WMSService> service = serviceWithIdentifier(serverIdentifier());
    if (service && service->isZoomLevelInRange(zoomLevel) && hasTileAddressForService(service))
        return service;
    return nullptr;
}

bool GridTileMapServer::hasTileAddressForService(const std::shared_ptr<WMSService> &service)
{
    if (!service)
        return false;
    // A service without a source falls through to the base's answer.
    if (const std::shared_ptr<AbstractGeoSource> source = service->geoSource())
        return source->hasTileAddress();
    return AbstractMapServer::hasTileAddressForService(service);
}

QString GridTileMapServer::requestURLStringForGridTile(CGPoint, long, const std::shared_ptr<WMSService> &)
{
    hvdebug::fail(HV_CHECK_SITE(true), "0");
    // The null string makes requestContextForGeoRect give up with a null context.
    return {};
}
