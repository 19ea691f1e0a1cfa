#include "AbstractMapServer.h"

#include "GeoGrid.h"
#include "HVDebug.h"
#include "WMSService.h"

#include <algorithm>
#include <cmath>

namespace AbstractMapServerFile {

// The map level whose tiles (or linear cells) are the whole world.
constexpr long TopZoomLevel = 18;
// From this level on, whole tiles are cells of the linear degree grid.
constexpr long FirstLinearZoomLevel = 12;

// A linear cell's corner beyond the world is held to the map's world.
GeoPoint cappedCorner(GeoPoint corner)
{
    if (corner.lon < -180 || corner.lon > 180 || corner.lat < -90 || corner.lat > 90) {
        corner.lon = std::clamp(corner.lon, -180.0, 180.0);
        corner.lat = std::clamp(corner.lat, -HVGeoWorldMaxLatitude, HVGeoWorldMaxLatitude);
    }
    return corner;
}

} // namespace AbstractMapServerFile

AbstractMapServer::~AbstractMapServer() = default;

CGPoint AbstractMapServer::tileCoordinateForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    return GeoGrid::tileCoordinateForLocation(point, (unsigned long)GeoGrid::inverseZoomLevel(zoomLevel), true);
}

CGSize AbstractMapServer::linearGridTileExtentAtZoomLevel(long zoomLevel)
{
    CGSize extent{HVWorldGeoRect.topRight.lon - HVWorldGeoRect.botLeft.lon,
                  HVWorldGeoRect.topRight.lat - HVWorldGeoRect.botLeft.lat};
    for (long level = AbstractMapServerFile::TopZoomLevel; level > zoomLevel; --level) {
        extent.width /= 2;
        extent.height /= 2;
    }
    return extent;
}

GeoRect AbstractMapServer::linearGridTileGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (HVIsZeroGeoPoint(point))
        return HVZeroGeoRect;
    const CGSize extent = linearGridTileExtentAtZoomLevel(zoomLevel);
    const double column = std::floor(point.lon / extent.width);
    const double row = std::floor(point.lat / extent.height);
    const GeoPoint botLeft = HVMakeGeoPoint(0, 0, column * extent.width, row * extent.height);
    const GeoPoint topRight = HVMakeGeoPoint(0, 0, botLeft.lon + extent.width, botLeft.lat + extent.height);
    return {AbstractMapServerFile::cappedCorner(botLeft), AbstractMapServerFile::cappedCorner(topRight)};
}

GeoRect AbstractMapServer::integralGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (zoomLevel < AbstractMapServerFile::FirstLinearZoomLevel)
        return GeoGrid::geoRectForLocation(point, (unsigned long)GeoGrid::inverseZoomLevel(zoomLevel));
    return linearGridTileGeoRectForGeoPoint(point, zoomLevel);
}

std::shared_ptr<WMSService> AbstractMapServer::serviceWithIdentifier(const QString &identifier)
{
    const QList<std::shared_ptr<WMSService>> all = services();
    for (const std::shared_ptr<WMSService> &service : all)
        if (service && service->identifier() == identifier)
            return service;
    return nullptr;
}

QString AbstractMapServer::imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (!HVAssertGreaterOrEqual(zoomLevel, 0) || !HVAssertLessOrEqual(zoomLevel, AbstractMapServerFile::TopZoomLevel))
        return {};
    const CGPoint tile = tileCoordinateForGeoPoint(point, zoomLevel);
    return QString::asprintf("%.0f,%.0f", tile.x, tile.y);
}
