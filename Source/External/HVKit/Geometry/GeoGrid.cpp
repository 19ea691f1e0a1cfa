/*
 * Converts between longitude and latitude, pixels and tiles, using per-zoom tables that are built
 * once and then only read. Points reach tiles by way of pixels, and the corner, rectangle and span
 * operations combine these conversions, so a change in pixel rounding shows in all of them. They
 * work on rows counted from the south; flipping happens only on request, as the last step.
 */
#include "GeoGrid.h"

#include "HVDebug.h"

#include "Platform/MapKit/MapGeometry.h"

#include <array>
#include <cmath>
#include <numbers>

namespace GeoGridFile {

constexpr double TileSize = 256;
// Used in two units: degrees in the edge tests, and pixels where an x close to 0 is snapped.
constexpr double EdgeTolerance = 0.00001;
// Beyond this sine the Mercator ordinate grows without bound.
constexpr double SineLimit = 0.9999;

// The per-zoom values that save every conversion its powers of two and divisions.
struct Tables
{
    std::array<double, GeoGrid::ZoomLevelCount> pixelsPerLonDegree{};
    std::array<double, GeoGrid::ZoomLevelCount> pixelsPerLonRadian{};
    std::array<CGPoint, GeoGrid::ZoomLevelCount> bitmapOrigo{};
    std::array<std::int64_t, GeoGrid::ZoomLevelCount> numTiles{};
    std::array<double, GeoGrid::ZoomLevelCount> worldSize{};

    Tables()
    {
        for (unsigned long z = 0; z < GeoGrid::ZoomLevelCount; ++z) {
            // At z = 2 the size is 256 · 4 = 1024 pixels, which gives about 2.84 pixels per
            // degree, the centre (512, 512) and 4 tiles a side.
            const double size = TileSize * std::ldexp(1.0, int(z));
            worldSize[z] = size;
            pixelsPerLonDegree[z] = size / 360.0;
            pixelsPerLonRadian[z] = size / (2 * std::numbers::pi);
            bitmapOrigo[z] = {size / 2, size / 2};
            numTiles[z] = std::int64_t(size / TileSize);
        }
    }
};

// Filled once, by whichever thread comes first (a function-local static is thread-safe).
const Tables &tables()
{
    static const Tables instance;
    return instance;
}

bool isInWorld(const GeoPoint &p)
{
    return p.lon >= -180 && p.lon <= 180 && p.lat >= -90 && p.lat <= 90;
}

// The zoom of an operation that asserts "z < 20"; should the assertion handler return, the
// last zoom keeps the tables' bounds.
unsigned long checkedZoom(unsigned long zoomLevel)
{
    if (zoomLevel < GeoGrid::ZoomLevelCount)
        return zoomLevel;
    hvdebug::fail(HV_CHECK_SITE(true), "z < 20");
    return GeoGrid::ZoomLevelCount - 1;
}

} // namespace GeoGridFile

void GeoGrid::setup()
{
    GeoGridFile::tables();
}

CGPoint GeoGrid::bitmapCoordinateForLocation(const GeoPoint &point, unsigned long zoomLevel)
{
    using namespace GeoGridFile;
    zoomLevel = checkedZoom(zoomLevel);
    const Tables &t = tables();
    const double size = t.worldSize[zoomLevel];
    CGPoint bitmap;
    if (std::fabs(std::fabs(point.lon) - 180) < EdgeTolerance) {
        bitmap.x = point.lon < 0 ? 0 : size;
    } else {
        const double v = point.lon * t.pixelsPerLonDegree[zoomLevel] + t.bitmapOrigo[zoomLevel].x;
        // At zoom 0, longitude 90 gives 64 + 128 = 192. The snap to 0 is for rounding noise: a v
        // of -0.000001 would otherwise floor to -1, a pixel west of the world.
        bitmap.x = std::fabs(v) < EdgeTolerance ? 0 : std::floor(v);
    }
    if (std::fabs(std::fabs(point.lat) - HVGeoWorldMaxLatitude) < EdgeTolerance) {
        bitmap.y = point.lat < 0 ? 0 : size;
    } else {
        const double sine = std::clamp(platform::sineOfLatitude(point.lat), -SineLimit, SineLimit);
        bitmap.y = std::floor(platform::mercatorYForSineOfLatitude(sine) * t.pixelsPerLonRadian[zoomLevel]
                              + t.bitmapOrigo[zoomLevel].y);
    }
    return bitmap;
}

GeoPoint GeoGrid::geoPointForBitmapCoordinate(CGPoint bitmap, unsigned long zoomLevel)
{
    using namespace GeoGridFile;
    zoomLevel = checkedZoom(zoomLevel);
    const Tables &t = tables();
    const double lon = (bitmap.x - t.bitmapOrigo[zoomLevel].x) / t.pixelsPerLonDegree[zoomLevel];
    const double exponent = (bitmap.y - t.bitmapOrigo[zoomLevel].y) / t.pixelsPerLonRadian[zoomLevel];
    // Inverts the Mercator ordinate. The middle row has exponent 0, atan(1) is a quarter of pi,
    // and the latitude comes out as 0.
    const double lat = (2 * std::atan(std::exp(exponent)) - std::numbers::pi / 2) * 180 / std::numbers::pi;
    // The top pixel row edge computes to about 85.0511288 and rounds to 85.05113, which is within
    // the edge tolerance of 85.051125, so converting it back lands on the edge again.
    return HVMakeGeoPoint(0, 0, lon, std::round(lat * 1e5) / 1e5);
}

CGPoint GeoGrid::tileCoordinateForLocation(const GeoPoint &point, unsigned long zoomLevel, bool isFlipped)
{
    // Checked here although the pixel conversion checks too, because the flip below indexes the
    // tables itself.
    zoomLevel = GeoGridFile::checkedZoom(zoomLevel);
    const CGPoint bitmap = bitmapCoordinateForLocation(point, zoomLevel);
    // Rounding down, not toward zero, keeps a pixel of -1 in row -1 instead of moving it into row
    // 0.
    CGPoint tile{std::floor(bitmap.x / GeoGridFile::TileSize), std::floor(bitmap.y / GeoGridFile::TileSize)};
    if (isFlipped)
        tile.y = double(GeoGridFile::tables().numTiles[zoomLevel]) - tile.y - 1;
    return tile;
}

GeoPoint GeoGrid::geoPointForTileCoordinate(CGPoint tile, unsigned long zoomLevel)
{
    // No assertion here, but the tables end at zoom 19: beyond, there is no such tile.
    if (!HVEnsureLess(zoomLevel, ZoomLevelCount))
        return HVZeroGeoPoint;
    return geoPointForBitmapCoordinate({tile.x * GeoGridFile::TileSize, tile.y * GeoGridFile::TileSize}, zoomLevel);
}

GeoPoint GeoGrid::geoPointForLocation(const GeoPoint &point, unsigned long zoomLevel)
{
    // The tile must be unflipped, since the way back counts rows from the south.
    return geoPointForTileCoordinate(tileCoordinateForLocation(point, zoomLevel, false), zoomLevel);
}

GeoRect GeoGrid::geoRectForTileCoordinate(CGPoint tile, unsigned long zoomLevel)
{
    if (!HVEnsureLess(zoomLevel, ZoomLevelCount))
        return {HVZeroGeoPoint, HVZeroGeoPoint};
    const GeoPoint a = geoPointForTileCoordinate(tile, zoomLevel);
    const GeoPoint b = geoPointForTileCoordinate({tile.x + 1, tile.y + 1}, zoomLevel);
    // At zoom 1, column 2 spans longitudes 180 to 360; its second corner fails the test, so the
    // whole rectangle is missing.
    if (!GeoGridFile::isInWorld(a) || !GeoGridFile::isInWorld(b))
        return {HVZeroGeoPoint, HVZeroGeoPoint};
    return {HVMakeGeoPoint(0, 0, std::min(a.lon, b.lon), std::min(a.lat, b.lat)),
            HVMakeGeoPoint(0, 0, std::max(a.lon, b.lon), std::max(a.lat, b.lat))};
}

GeoRect GeoGrid::geoRectForLocation(const GeoPoint &point, unsigned long zoomLevel)
{
    // For a zoom of 20 or more the inner call asserts and, if that returns, works at zoom 19. The
    // outer call still sees the original zoom and answers the missing rectangle.
    return geoRectForTileCoordinate(tileCoordinateForLocation(point, zoomLevel, false), zoomLevel);
}

CGSize GeoGrid::geoSpanForLocation(const GeoPoint &point, unsigned long zoomLevel)
{
    const GeoRect rect = geoRectForLocation(point, zoomLevel);
    if (!HVIsValidGeoRect(rect))
        return {0, 0};
    // The width is the same for every tile of a zoom, but the height shrinks toward the poles: at
    // zoom 2 tiles are 90 degrees wide, about 66.5 high beside the equator and 18.5 in the outer
    // rows.
    return {std::fabs(rect.topRight.lon - rect.botLeft.lon), std::fabs(rect.topRight.lat - rect.botLeft.lat)};
}
