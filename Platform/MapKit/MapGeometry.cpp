/*
 * Converts between coordinates, map points, tiles and distances, and does the rectangle arithmetic
 * on map points. Latitudes pass through the Mercator ordinate in both directions, with 0 at the
 * equator and pi at the world's north edge. Rectangle functions deal with the null rectangle first
 * and then standardise negative sizes, so the comparisons after that can rely on ordered edges.
 */
#include "Platform/MapKit/MapGeometry.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// The radius of the sphere that Web-Mercator projects, WGS-84's equatorial radius.
constexpr double MercatorSphereRadius = 6378137.0;

double mapRadians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

double mapDegrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

// Whether the closed intervals [aMin, aMax] and [bMin, bMax] overlap in the rectangle sense:
// more than a shared end, unless one of them is a single value lying in or on the other.
bool intervalsOverlap(double aMin, double aMax, double bMin, double bMax)
{
    // [0, 10] and [10, 20] meet at low = high = 10 and do not overlap, as neither is a single
    // value; [10, 10] and [0, 10] do.
    const double low = std::max(aMin, bMin);
    const double high = std::min(aMax, bMax);
    if (low < high)
        return true;
    return low == high && (aMin == aMax || bMin == bMax);
}

// Standardised: a negative size moves the origin.
MapRect standardized(const MapRect &rect)
{
    MapRect result = rect;
    // An origin x of 10 with width -4 becomes x = 6 with width 4, the same area.
    if (result.size.width < 0) {
        result.origin.x += result.size.width;
        result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
        result.origin.y += result.size.height;
        result.size.height = -result.size.height;
    }
    return result;
}

// Brings an already floored index into 0...count - 1. Both bounds are tested as doubles before the
// cast, because converting a NaN or an out-of-range double to an integer is undefined.
std::int64_t clampedIndex(double index, std::int64_t count)
{
    if (!(index >= 0)) // also a NaN
        return 0;
    if (index >= static_cast<double>(count))
        return count - 1;
    return static_cast<std::int64_t>(index);
}

} // namespace

bool mapRectIsNull(const MapRect &rect)
{
    // One infinite origin coordinate of either sign is enough; the size plays no part.
    return std::isinf(rect.origin.x) || std::isinf(rect.origin.y);
}

MapRect mapRectUnion(const MapRect &a, const MapRect &b)
{
    // The null rectangle has to be sorted out before the minima and maxima, where its infinite
    // origin would push the far edges to infinity.
    if (mapRectIsNull(a))
        return b;
    if (mapRectIsNull(b))
        return a;
    const MapRect r1 = standardized(a);
    const MapRect r2 = standardized(b);
    const double minX = std::min(r1.minX(), r2.minX());
    const double minY = std::min(r1.minY(), r2.minY());
    const double maxX = std::max(r1.maxX(), r2.maxX());
    const double maxY = std::max(r1.maxY(), r2.maxY());
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

bool mapRectIntersectsRect(const MapRect &a, const MapRect &b)
{
    if (mapRectIsNull(a) || mapRectIsNull(b))
        return false;
    const MapRect r1 = standardized(a);
    const MapRect r2 = standardized(b);
    return intervalsOverlap(r1.minX(), r1.maxX(), r2.minX(), r2.maxX())
           && intervalsOverlap(r1.minY(), r1.maxY(), r2.minY(), r2.maxY());
}

bool mapRectContainsPoint(const MapRect &rect, MapPoint point)
{
    if (mapRectIsNull(rect))
        return false;
    const MapRect r = standardized(rect);
    // The half-open test means that a rectangle of zero width or height contains no point.
    return point.x >= r.minX() && point.x < r.maxX() && point.y >= r.minY() && point.y < r.maxY();
}

double mercatorYForLatitude(double latitude)
{
    return mercatorYForSineOfLatitude(sineOfLatitude(latitude));
}

double latitudeForMercatorY(double mercatorY)
{
    return mapDegrees(std::atan(std::sinh(mercatorY)));
}

MapPoint mapPointForCoordinate(LocationCoordinate2D coordinate)
{
    // The ordinate is infinite at the poles; the clamp keeps y finite and holds such points at the
    // world's edge.
    const double latitude = std::clamp(coordinate.latitude, -MapLatitudeLimit, MapLatitudeLimit);
    const double x = (coordinate.longitude + 180) / 360 * MapWorldWidth;
    // Latitude 0 has ordinate 0 and lands at y = 134217728, half the world; the northern limit has
    // ordinate pi and lands at y = 0.
    const double y = (0.5 - mercatorYForLatitude(latitude) / (2 * std::numbers::pi)) * MapWorldWidth;
    return {x, y};
}

LocationCoordinate2D coordinateForMapPoint(MapPoint point)
{
    const double longitude = point.x / MapWorldWidth * 360 - 180;
    const double latitude = latitudeForMercatorY((0.5 - point.y / MapWorldWidth) * 2 * std::numbers::pi);
    return {latitude, longitude};
}

double metersBetweenMapPoints(MapPoint a, MapPoint b)
{
    const LocationCoordinate2D from = coordinateForMapPoint(a);
    const LocationCoordinate2D to = coordinateForMapPoint(b);
    double meters = 0;
    // Inverse() writes the distance into its last argument. It measures on the ellipsoid, so
    // results differ slightly from the spherical scale in mapPointsPerMeterAtLatitude().
    GeographicLib::Geodesic::WGS84().Inverse(from.latitude, from.longitude, to.latitude, to.longitude, meters);
    return meters;
}

double mapPointsPerMeterAtLatitude(double latitude)
{
    const double clamped = std::clamp(latitude, -MapLatitudeLimit, MapLatitudeLimit);
    // A parallel shrinks with the cosine of its latitude but is drawn as wide as the equator. At
    // 60 degrees the cosine is 0.5, so a metre takes twice as many map points as at the equator.
    // The clamp keeps the divisor above zero.
    return MapWorldWidth / (2 * std::numbers::pi * MercatorSphereRadius * std::cos(mapRadians(clamped)));
}

CoordinateRegion coordinateRegionForMapRect(const MapRect &rect)
{
    if (mapRectIsNull(rect))
        return {};
    const MapRect r = standardized(rect);
    const LocationCoordinate2D northWest = coordinateForMapPoint(r.origin);
    const LocationCoordinate2D southEast = coordinateForMapPoint({r.maxX(), r.maxY()});
    // The centre is the middle in map points, not the mean latitude: a rectangle from the equator
    // to 60 degrees north is centred near 35.3 degrees, not 30.
    return {coordinateForMapPoint(r.center()),
            {northWest.latitude - southEast.latitude, southEast.longitude - northWest.longitude}};
}

MapTile mapTileForMapPoint(MapPoint point, int zoom, MapTileRows rows)
{
    const int z = std::clamp(zoom, 0, MapTileMaxZoom);
    const std::int64_t count = std::int64_t{1} << z;
    // Scaling by a power of two is exact, so the floor decides edges without rounding.
    const double scale = std::ldexp(1.0, z - 28);
    // At zoom 1 the scale is 2^-27, so x = 134217728 gives exactly 1, the eastern column. The
    // world's east edge gives 2 and is held to column 1.
    const std::int64_t column = clampedIndex(std::floor(point.x * scale), count);
    const std::int64_t rowFromNorth = clampedIndex(std::floor(point.y * scale), count);
    // Flipping after the floor keeps the edge rule the same for both numberings. With 4 rows,
    // northern row 0 becomes 3.
    const std::int64_t row = rows == MapTileRows::FromNorth ? rowFromNorth : count - 1 - rowFromNorth;
    return {column, row, z};
}

MapRect mapRectForMapTile(const MapTile &tile, MapTileRows rows)
{
    const int z = std::clamp(tile.zoom, 0, MapTileMaxZoom);
    const std::int64_t count = std::int64_t{1} << z;
    const double side = std::ldexp(1.0, 28 - z);
    // The same flip as in mapTileForMapPoint(), which is its own inverse. Only the zoom is
    // clamped; a column or row outside the grid gives a rectangle outside the world.
    const std::int64_t rowFromNorth = rows == MapTileRows::FromNorth ? tile.row : count - 1 - tile.row;
    return {{static_cast<double>(tile.column) * side, static_cast<double>(rowFromNorth) * side}, {side, side}};
}

} // namespace platform
