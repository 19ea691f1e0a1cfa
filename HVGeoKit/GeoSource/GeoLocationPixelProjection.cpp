#include "GeoLocationPixelProjection.h"

#include "HVDebug.h"

#include "Platform/MapKit/MapGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double PixelTileSize = 256;
constexpr double PixelLatitudeLimit = GeoLocationLatitudeLimit;
// Beyond this sine the Mercator ordinate grows without bound; held here, latitudes up to about
// 89.19° still give finite pixels.
constexpr double PixelSineLimit = 0.9999;

bool withinPixelTolerance(double a, double b)
{
    return std::fabs(a - b) < 1e-5;
}

// The zoom level used for the tables: levels above the last are reported (with the argument's
// name) by the caller and computed as the last.
std::uint64_t tableZoom(std::uint64_t zoom)
{
    return std::min(zoom, GeoLocationPixelProjectionMaxZoomLevel);
}

// The region from c1 to c2, whichever corner each is.
GeoLocationRegion regionWithCorners(CLLocationCoordinate2D c1, CLLocationCoordinate2D c2)
{
    const double latitudeDelta = std::fabs(c1.latitude - c2.latitude);
    const double longitudeDelta = std::fabs(c1.longitude - c2.longitude);
    return {{std::min(c1.latitude, c2.latitude) + latitudeDelta / 2,
             std::min(c1.longitude, c2.longitude) + longitudeDelta / 2},
            {latitudeDelta, longitudeDelta}};
}

// The reports of a conversion to a pixel, in the order the conversion meets them.
[[gnu::cold]] void reportPixelExpectations(std::uint64_t zoomLevel, CLLocationCoordinate2D coordinate, double mercatorY,
                                           const GeoLocationPixelCoordinate &result)
{
    HVEnsureLessOrEqual(zoomLevel, GeoLocationPixelProjectionMaxZoomLevel);
    HVEnsure(GeoLocationCoordinate2DIsValid(coordinate));
    HVEnsure(!std::isnan(mercatorY));
    HVEnsure(!std::isnan(result.x));
    HVEnsure(!std::isnan(result.y));
}

} // namespace

GeoLocationPixelProjection &GeoLocationPixelProjection::sharedInstance()
{
    GeoLocationProjection &shared =
        sharedInstanceMadeBy([] { return std::make_unique<GeoLocationPixelProjection>(); });
    auto *pixel = dynamic_cast<GeoLocationPixelProjection *>(&shared);
    if (HVEnsureNotNil(pixel))
        return *pixel;
    // The family's instance was made for another class, asked first. A projection with empty
    // tables would divide by zero, so the pixel callers get one of their own.
    static GeoLocationPixelProjection *own = [] {
        auto *made = new GeoLocationPixelProjection();
        made->awake();
        return made;
    }();
    return *own;
}

void GeoLocationPixelProjection::awake()
{
    double width = PixelTileSize;
    for (std::size_t zoom = 0; zoom < ZoomLevels; ++zoom) {
        _pixelsPerLonDegree[zoom] = width / 360;
        _pixelsPerLonRadian[zoom] = width / (2 * std::numbers::pi);
        _bitmapOrigo[zoom] = {width / 2, width / 2};
        _numTiles[zoom] = static_cast<std::int64_t>(width / PixelTileSize);
        width *= 2;
    }
}

inline GeoLocationPixelCoordinate GeoLocationPixelProjection::pixelAt(CLLocationCoordinate2D coordinate,
                                                                     std::uint64_t zoomLevel) const
{
    const std::uint64_t z = tableZoom(zoomLevel);
    const CGPoint origo = _bitmapOrigo[z];
    GeoLocationPixelCoordinate result{0, 0, zoomLevel};

    if (withinPixelTolerance(std::fabs(coordinate.longitude), 180)) {
        result.x = coordinate.longitude < 0 ? 0 : 2 * origo.x;
    } else {
        result.x = coordinate.longitude * _pixelsPerLonDegree[z] + origo.x;
        if (std::fabs(result.x) < 1e-5)
            result.x = 0;
    }

    double mercatorY = 0;
    if (withinPixelTolerance(std::fabs(coordinate.latitude), PixelLatitudeLimit)) {
        result.y = coordinate.latitude < 0 ? 0 : 2 * origo.y;
    } else {
        const double sine = std::clamp(platform::sineOfLatitude(coordinate.latitude), -PixelSineLimit,
                                       PixelSineLimit);
        mercatorY = platform::mercatorYForSineOfLatitude(sine);
        result.y = mercatorY * _pixelsPerLonRadian[z] + origo.y;
    }
    // The tile sources convert every tile and point through here: the expectations are tested
    // together, and only a failure pays for telling which one failed.
    if (zoomLevel > GeoLocationPixelProjectionMaxZoomLevel || !GeoLocationCoordinate2DIsValid(coordinate)
        || std::isnan(mercatorY) || std::isnan(result.x) || std::isnan(result.y)) [[unlikely]]
        reportPixelExpectations(zoomLevel, coordinate, mercatorY, result);
    return result;
}

GeoLocationPixelCoordinate GeoLocationPixelProjection::pixelCoordinateForCoordinate(CLLocationCoordinate2D coordinate,
                                                                                    std::uint64_t zoomLevel) const
{
    return pixelAt(coordinate, zoomLevel);
}

CLLocationCoordinate2D GeoLocationPixelProjection::coordinateForPixelCoordinate(GeoLocationPixelCoordinate p) const
{
    HVEnsureLessOrEqual(p.z, GeoLocationPixelProjectionMaxZoomLevel);
    HVEnsure(!std::isnan(p.x));
    HVEnsure(!std::isnan(p.y));
    const std::uint64_t z = tableZoom(p.z);
    const CGPoint origo = _bitmapOrigo[z];
    const CLLocationCoordinate2D result{
        platform::latitudeForMercatorY((p.y - origo.y) / _pixelsPerLonRadian[z]),
        (p.x - origo.x) / _pixelsPerLonDegree[z]};
    if (result.latitude * result.latitude + result.longitude * result.longitude >= 1e-10)
        HVEnsure(GeoLocationCoordinate2DIsValid(result));
    return result;
}

GeoLocationIndexCoordinate
GeoLocationPixelProjection::tileIndexCoordinateForPixelCoordinate(GeoLocationPixelCoordinate pixel,
                                                                  std::uint64_t zoomLevel, bool flipped) const
{
    HVEnsureLessOrEqual(zoomLevel, GeoLocationPixelProjectionMaxZoomLevel);
    return tileAt(pixel, zoomLevel, flipped);
}

inline GeoLocationIndexCoordinate GeoLocationPixelProjection::tileAt(GeoLocationPixelCoordinate pixel,
                                                                     std::uint64_t zoomLevel, bool flipped) const
{
    const auto column = static_cast<std::int64_t>(std::floor(pixel.x / PixelTileSize));
    auto row = static_cast<std::int64_t>(std::floor(pixel.y / PixelTileSize));
    if (flipped)
        row = std::max<std::int64_t>(_numTiles[tableZoom(zoomLevel)] - row - 1, 0);
    return {column, row, zoomLevel};
}

GeoLocationPixelRect GeoLocationPixelProjection::pixelRectForTitleIndexCoordinate(GeoLocationIndexCoordinate index,
                                                                                  bool flipped) const
{
    const std::uint64_t z = index.z;
    HVEnsureLessOrEqual(z, GeoLocationPixelProjectionMaxZoomLevel);
    std::int64_t row = index.y;
    if (flipped)
        row = std::max<std::int64_t>(_numTiles[tableZoom(z)] - index.y - 1, 0);
    return {{static_cast<double>(index.x) * PixelTileSize, static_cast<double>(row) * PixelTileSize, 0},
            PixelTileSize};
}

GeoLocationIndexCoordinate GeoLocationPixelProjection::tileIndexCoordinateForLocation(CLLocationCoordinate2D coordinate,
                                                                                      std::uint64_t zoomLevel,
                                                                                      bool flipped) const
{
    HVEnsureLessOrEqual(zoomLevel, GeoLocationPixelProjectionMaxZoomLevel);
    const std::uint64_t z = tableZoom(zoomLevel);
    return tileAt(pixelAt(coordinate, z), z, flipped);
}

GeoLocationIndexCoordinate GeoLocationPixelProjection::tileIndexCoordinateForLocation(CLLocationCoordinate2D coordinate,
                                                                                      std::uint64_t zoomLevel) const
{
    return tileIndexCoordinateForLocation(coordinate, zoomLevel, true);
}

CLLocationCoordinate2D GeoLocationPixelProjection::coordinateForTileIndexCoordinate(GeoLocationIndexCoordinate index,
                                                                                    CGSize tileSize) const
{
    return coordinateForPixelCoordinate({static_cast<double>(index.x) * tileSize.width,
                                         static_cast<double>(index.y) * tileSize.height, index.z});
}

CLLocationCoordinate2D GeoLocationPixelProjection::coordinateForTileIndexCoordinate(GeoLocationIndexCoordinate index,
                                                                                    std::uint64_t zoomLevel) const
{
    return coordinateForPixelCoordinate({static_cast<double>(index.x) * PixelTileSize,
                                         static_cast<double>(index.y) * PixelTileSize, zoomLevel});
}

CLLocationCoordinate2D GeoLocationPixelProjection::geoCoordinateForLocation(CLLocationCoordinate2D coordinate,
                                                                            std::uint64_t zoomLevel) const
{
    HVEnsureLessOrEqual(zoomLevel, GeoLocationPixelProjectionMaxZoomLevel);
    const std::uint64_t z = tableZoom(zoomLevel);
    return coordinateForTileIndexCoordinate(tileIndexCoordinateForLocation(coordinate, z, false), z);
}

GeoLocationRegion GeoLocationPixelProjection::regionForTileCoordinate(GeoLocationIndexCoordinate index,
                                                                      std::uint64_t zoomLevel) const
{
    const CLLocationCoordinate2D c1 = coordinateForTileIndexCoordinate(index, zoomLevel);
    const CLLocationCoordinate2D c2 = coordinateForTileIndexCoordinate({index.x + 1, index.y + 1, index.z}, zoomLevel);
    return regionWithCorners(c1, c2);
}

GeoLocationRegion GeoLocationPixelProjection::regionForPixelSize(CGSize size, CLLocationCoordinate2D centerCoordinate,
                                                                 std::uint64_t zoomLevel) const
{
    const GeoLocationPixelCoordinate p = pixelCoordinateForCoordinate(centerCoordinate, zoomLevel);
    const CLLocationCoordinate2D c1 =
        coordinateForPixelCoordinate({p.x - size.width / 2, p.y - size.height / 2, zoomLevel});
    const CLLocationCoordinate2D c2 =
        coordinateForPixelCoordinate({p.x + size.width / 2, p.y + size.height / 2, zoomLevel});
    return regionWithCorners(c1, c2);
}

CGRect GeoLocationPixelProjection::pixelRectForRegion(const GeoLocationRegion &region, std::uint64_t zoomLevel) const
{
    const GeoLocationRegionEdges edges = GeoLocationRegionClampedEdges(region);
    const GeoLocationPixelCoordinate p1 = pixelCoordinateForCoordinate({edges.south, edges.west}, zoomLevel);
    const GeoLocationPixelCoordinate p2 = pixelCoordinateForCoordinate({edges.north, edges.east}, zoomLevel);
    return {{std::min(p1.x, p2.x), std::min(p1.y, p2.y)}, {std::fabs(p1.x - p2.x), std::fabs(p1.y - p2.y)}};
}

std::uint64_t GeoLocationPixelProjection::zoomLevelThatFitsRegion(const GeoLocationRegion &region, CGSize size) const
{
    HVEnsure(GeoLocationCoordinate2DIsValid(region.center));
    HVEnsure(!(GeoLocationRegionEquals(region, GeoLocationRegionZero)));
    HVEnsure(!(size.width <= .0));
    HVEnsure(!(size.height <= .0));
    std::uint64_t fitting = GeoLocationPixelProjectionMinZoomLevel;
    for (std::uint64_t zoom = GeoLocationPixelProjectionMinZoomLevel; zoom <= GeoLocationPixelProjectionMaxZoomLevel;
         ++zoom) {
        const CGRect rect = pixelRectForRegion(region, zoom);
        // Each level doubles the rectangle: once it no longer fits, no higher level does.
        if (rect.size.width > size.width || rect.size.height > size.height)
            break;
        fitting = zoom;
    }
    return fitting;
}

GeoLocationRegion GeoLocationPixelProjection::regionForTileAtLocation(CLLocationCoordinate2D coordinate,
                                                                      std::uint64_t zoomLevel) const
{
    HVEnsureLessOrEqual(zoomLevel, GeoLocationPixelProjectionMaxZoomLevel);
    const std::uint64_t z = tableZoom(zoomLevel);
    return regionForTileCoordinate(tileIndexCoordinateForLocation(coordinate, z, false), z);
}

GeoLocationPixelCoordinate GeoLocationPixelProjection::pixelOffsetForTileAtLocation(CLLocationCoordinate2D coordinate,
                                                                                    std::uint64_t zoomLevel) const
{
    HVEnsureLessOrEqual(zoomLevel, GeoLocationPixelProjectionMaxZoomLevel);
    const std::uint64_t z = tableZoom(zoomLevel);
    const GeoLocationRegion tile = regionForTileAtLocation(coordinate, z);
    const GeoLocationPixelCoordinate centre = pixelCoordinateForCoordinate(tile.center, z);
    const GeoLocationPixelCoordinate pixel = pixelCoordinateForCoordinate(coordinate, z);
    return {centre.x - pixel.x, centre.y - pixel.y, zoomLevel};
}

GeoLocationIndexRegion GeoLocationPixelProjection::indexRegionForRegion(const GeoLocationRegion &region,
                                                                        std::uint64_t zoomlevel) const
{
    HVEnsureLessOrEqual(zoomlevel, GeoLocationPixelProjectionMaxZoomLevel);
    HVEnsureGreaterOrEqual(zoomlevel, GeoLocationPixelProjectionMinZoomLevel);
    const std::uint64_t z = tableZoom(zoomlevel);
    const GeoLocationRegionEdges edges = GeoLocationRegionClampedEdges(region);
    const GeoLocationIndexCoordinate botLeftTileIndex = tileIndexCoordinateForLocation({edges.south, edges.west}, z);
    const GeoLocationIndexCoordinate topRightTileIndex = tileIndexCoordinateForLocation({edges.north, edges.east}, z);
    HVEnsureEqualInts(botLeftTileIndex.z, topRightTileIndex.z);

    const std::int64_t minX = std::min(botLeftTileIndex.x, topRightTileIndex.x);
    const std::int64_t maxX = std::max(botLeftTileIndex.x, topRightTileIndex.x);
    const std::int64_t minY = std::min(botLeftTileIndex.y, topRightTileIndex.y);
    const std::int64_t maxY = std::max(botLeftTileIndex.y, topRightTileIndex.y);
    // Even widths: the block is centred on a tile and reaches one past the last when the count
    // between the corners is odd.
    const auto horizontalWidth = static_cast<std::uint64_t>(2 * ((maxX - minX + 1) / 2));
    const auto verticalWidth = static_cast<std::uint64_t>(2 * ((maxY - minY + 1) / 2));
    GeoLocationIndexRegion result{{minX + static_cast<std::int64_t>(horizontalWidth / 2),
                                   minY + static_cast<std::int64_t>(verticalWidth / 2), z},
                                  horizontalWidth,
                                  verticalWidth};

    const auto reportCoverage = [](long long a, long long b, bool atLeast, const char *textA, const char *textB) {
        if (atLeast)
            hvdebug::compareIntegers(a, b, std::greater_equal<long long>(), textA, ">=", textB, HV_CHECK_SITE(false));
        else
            hvdebug::compareIntegers(a, b, std::less_equal<long long>(), textA, "<=", textB, HV_CHECK_SITE(false));
    };
    const auto halfWidth = static_cast<std::int64_t>(result.horizontalWidth / 2);
    const auto halfHeight = static_cast<std::int64_t>(result.verticalWidth / 2);
    reportCoverage(result.center.x + halfWidth, maxX, true, "result.center.x+result.horizontalWidth/2",
                   "MAX(botLeftTileIndex.x, topRightTileIndex.x)");
    reportCoverage(result.center.x - halfWidth, minX, false, "result.center.x-result.horizontalWidth/2",
                   "MIN(botLeftTileIndex.x, topRightTileIndex.x)");
    reportCoverage(result.center.y + halfHeight, maxY, true, "result.center.y+result.verticalWidth/2",
                   "MAX(botLeftTileIndex.y, topRightTileIndex.y)");
    reportCoverage(result.center.y - halfHeight, minY, false, "result.center.y-result.verticalWidth/2",
                   "MIN(botLeftTileIndex.y, topRightTileIndex.y)");
    return result;
}
