#pragma once

#include "Platform/Location/Location.h"

#include <cmath>
#include <cstdint>
#include <limits>

// The one Web-Mercator world of the system. Map points are doubles on a square world 2^28 map
// points wide; x grows eastwards from longitude -180, y grows southwards from the world's north
// edge (latitude +MapLatitudeLimit). Tiles, map points and pixels are all derived from the
// functions here, so that they agree on which tile a position falls in.
namespace platform {

struct MapPoint
{
    double x = 0;
    double y = 0;

    friend constexpr bool operator==(const MapPoint &, const MapPoint &) = default;
};

struct MapSize
{
    double width = 0;
    double height = 0;

    friend constexpr bool operator==(const MapSize &, const MapSize &) = default;
};

struct MapRect
{
    MapPoint origin;
    MapSize size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    MapPoint center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }

    friend constexpr bool operator==(const MapRect &, const MapRect &) = default;
};

// The world's width (and height) in map points: 256-point tiles at zoom 20.
inline constexpr double MapWorldWidth = 268435456.0; // 2^28
inline constexpr MapSize MapSizeWorld{MapWorldWidth, MapWorldWidth};
inline constexpr MapRect MapRectWorld{{0, 0}, MapSizeWorld};
// No rectangle: unions ignore it, and a union of nothing is it.
inline constexpr MapRect MapRectNull{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
                                     {0, 0}};
// The latitude of the square world's north edge, atan(sinh(pi)) in degrees.
inline constexpr double MapLatitudeLimit = 85.05112877980659;

bool mapRectIsNull(const MapRect &rect);
// The smallest rectangle holding both; the null rectangle stands for nothing.
MapRect mapRectUnion(const MapRect &a, const MapRect &b);
// Whether the two overlap: rectangles that only share an edge do not, a zero-width or
// zero-height rectangle does when it lies in or on the other; never for the null rectangle.
bool mapRectIntersectsRect(const MapRect &a, const MapRect &b);
// Whether the point lies in the rectangle: west and north edges included, east and south edges
// not (the next rectangle owns them), so that a grid of rectangles holds each point once.
bool mapRectContainsPoint(const MapRect &rect, MapPoint point);

// The Mercator ordinate of a latitude, ln(tan(pi/4 + phi/2)), in radians of the equator; not
// clamped, infinite at the poles.
double mercatorYForLatitude(double latitude);
// The same ordinate from the sine of the latitude, ½·ln((1 + s) / (1 − s)), for callers that
// clamp the sine. Inline: the tile projections call it for every point they convert.
inline double mercatorYForSineOfLatitude(double sine)
{
    // atanh(s) as a logarithm: glibc's atanh and asinh cost several times a log, and near the
    // world's edge (s about 0.9963) the cancellation in 1 - s still leaves 1e-13 of precision.
    return 0.5 * std::log((1 + sine) / (1 - sine));
}
// The sine of a latitude in degrees. Every projected point needs one, and glibc's sin (correctly
// rounded over all doubles) costs more than the rest of a projection together. Latitudes lie
// within ±90°, where the Taylor series to the 23rd power is within an ulp of the true sine;
// anything beyond goes to the library.
inline double sineOfLatitude(double latitude)
{
    constexpr double pi = 3.141592653589793;
    if (!(std::fabs(latitude) <= 90)) [[unlikely]]
        return std::sin(latitude * pi / 180);
    const double x = latitude * pi / 180;
    const double x2 = x * x;
    // Coefficients (-1)^k / (2k + 1)!, from k = 11 down to k = 1, in Horner form.
    double p = -1.0 / 25852016738884976640000.0;
    p = p * x2 + 1.0 / 51090942171709440000.0;
    p = p * x2 - 1.0 / 121645100408832000.0;
    p = p * x2 + 1.0 / 355687428096000.0;
    p = p * x2 - 1.0 / 1307674368000.0;
    p = p * x2 + 1.0 / 6227020800.0;
    p = p * x2 - 1.0 / 39916800.0;
    p = p * x2 + 1.0 / 362880.0;
    p = p * x2 - 1.0 / 5040.0;
    p = p * x2 + 1.0 / 120.0;
    p = p * x2 - 1.0 / 6.0;
    return x + x * x2 * p;
}
// The latitude in degrees of a Mercator ordinate: the inverse of mercatorYForLatitude.
double latitudeForMercatorY(double mercatorY);

// Latitudes beyond MapLatitudeLimit are held at the world's edge; longitudes are not wrapped.
MapPoint mapPointForCoordinate(LocationCoordinate2D coordinate);
LocationCoordinate2D coordinateForMapPoint(MapPoint point);
// The WGS-84 geodesic distance in metres between the coordinates of the two points.
double metersBetweenMapPoints(MapPoint a, MapPoint b);
// Map points per metre along a parallel of the projection's sphere (radius 6378137 m).
double mapPointsPerMeterAtLatitude(double latitude);

struct CoordinateSpan
{
    double latitudeDelta = 0;
    double longitudeDelta = 0;

    friend constexpr bool operator==(const CoordinateSpan &, const CoordinateSpan &) = default;
};

struct CoordinateRegion
{
    LocationCoordinate2D center;
    CoordinateSpan span;

    friend constexpr bool operator==(const CoordinateRegion &, const CoordinateRegion &) = default;
};

// The coordinate of the rectangle's centre, and the latitudes and longitudes between its edges.
CoordinateRegion coordinateRegionForMapRect(const MapRect &rect);

// How the rows of a tile grid are numbered: from the north edge (tile servers) or from the south.
enum class MapTileRows { FromNorth, FromSouth };

// A tile of the grid that cuts the world into 2^zoom columns and rows.
struct MapTile
{
    std::int64_t column = 0;
    std::int64_t row = 0;
    int zoom = 0;

    friend constexpr bool operator==(const MapTile &, const MapTile &) = default;
};

// The highest zoom whose tiles the grid functions cut; a tile is then 1/4 map point wide.
inline constexpr int MapTileMaxZoom = 30;

// The tile that holds the map point. The rule for a point on a tile edge: it belongs to the tile
// that begins there, the one east of a column edge and south of a row edge, whichever way the
// rows are numbered; points on the world's east or south edge, or beyond, belong to the last
// column or row, points beyond the west or north edge to the first. The zoom is held to
// 0...MapTileMaxZoom.
MapTile mapTileForMapPoint(MapPoint point, int zoom, MapTileRows rows);
// The tile's rectangle in map points.
MapRect mapRectForMapTile(const MapTile &tile, MapTileRows rows);

} // namespace platform
