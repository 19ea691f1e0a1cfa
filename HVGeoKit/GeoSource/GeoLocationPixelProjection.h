#pragma once

#include "CGGeometry.h"
#include "GeoLocationIndexCoordinate.h"
#include "GeoLocationProjection.h"
#include "GeoLocationRegion.h"

#include <array>
#include <cstdint>

// A point of the world bitmap at zoom z (256·2^z pixels a side), in pixels: x grows eastwards
// from longitude -180, y grows northwards from the bitmap's south edge (latitude -85.051125).
struct GeoLocationPixelCoordinate
{
    double x = 0;
    double y = 0;
    std::uint64_t z = 0;

    friend constexpr bool operator==(const GeoLocationPixelCoordinate &, const GeoLocationPixelCoordinate &) = default;
};

// A square of the bitmap: the corner with the smallest x and y, and its side in pixels.
struct GeoLocationPixelRect
{
    GeoLocationPixelCoordinate origin;
    double size = 0;

    friend constexpr bool operator==(const GeoLocationPixelRect &, const GeoLocationPixelRect &) = default;
};

inline constexpr GeoLocationPixelCoordinate GeoLocationPixelCoordinateZero{0, 0, 0};
inline constexpr GeoLocationPixelRect GeoLocationPixelRectZero{{0, 0, 0}, 0};

inline constexpr std::uint64_t GeoLocationPixelProjectionMaxZoomLevel = 26;
// The lowest zoom level for which index regions are computed.
inline constexpr std::uint64_t GeoLocationPixelProjectionMinZoomLevel = 5;

// The tile projection of the geo kit's bitmaps, with its own rules over the shared Mercator
// formula: y from the south, the bitmap's edge at latitude ±85.051125 (coordinates within 1e-5 of
// it land exactly on the edge), and the sine of the latitude held to ±0.9999, so latitudes
// between the edge and about 89.19° map beyond the bitmap. Rows of tile indexes count from the
// south unless an operation says `flipped` (from the north, as tile servers count).
//
// Only the shared instance (`sharedInstance()`) is to be used: its zoom tables are filled when
// it wakes. Zoom levels above 26 are reported and computed as 26. Every operation is a pure
// function of its arguments; any thread may call them at the same time.
class GeoLocationPixelProjection : public GeoLocationProjection
{
public:
    static GeoLocationPixelProjection &sharedInstance();

    void awake() override;

    GeoLocationPixelCoordinate pixelCoordinateForCoordinate(CLLocationCoordinate2D coordinate,
                                                            std::uint64_t zoomLevel) const;
    CLLocationCoordinate2D coordinateForPixelCoordinate(GeoLocationPixelCoordinate p) const;
    // Column and row of the tile holding the pixel, at the zoom given (not the pixel's). Columns
    // are not clamped: longitude +180 gives column 2^zoom, one past the last.
    GeoLocationIndexCoordinate tileIndexCoordinateForPixelCoordinate(GeoLocationPixelCoordinate pixel,
                                                                     std::uint64_t zoomLevel, bool flipped) const;
    // The tile's square, its origin's z left at 0.
    GeoLocationPixelRect pixelRectForTitleIndexCoordinate(GeoLocationIndexCoordinate index, bool flipped) const;
    GeoLocationIndexCoordinate tileIndexCoordinateForLocation(CLLocationCoordinate2D coordinate,
                                                              std::uint64_t zoomLevel, bool flipped) const;
    // Rows from the north.
    GeoLocationIndexCoordinate tileIndexCoordinateForLocation(CLLocationCoordinate2D coordinate,
                                                              std::uint64_t zoomLevel) const;
    // The coordinate of the point (x·width, y·height) at the index's zoom, the row read as from
    // the south: a row from the north gives the coordinate mirrored at the equator.
    CLLocationCoordinate2D coordinateForTileIndexCoordinate(GeoLocationIndexCoordinate index, CGSize tileSize) const;
    // The south-west corner of the tile (rows from the south) at the zoom given.
    CLLocationCoordinate2D coordinateForTileIndexCoordinate(GeoLocationIndexCoordinate index,
                                                            std::uint64_t zoomLevel) const;
    // The south-west corner of the tile that holds the coordinate.
    CLLocationCoordinate2D geoCoordinateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel) const;
    // The region a tile (rows from the south) covers.
    GeoLocationRegion regionForTileCoordinate(GeoLocationIndexCoordinate index, std::uint64_t zoomLevel) const;
    // The region a view of the pixel size centred on the coordinate shows.
    GeoLocationRegion regionForPixelSize(CGSize size, CLLocationCoordinate2D centerCoordinate,
                                         std::uint64_t zoomLevel) const;
    // Bitmap pixels covering the region (its edges held to ±85.051125 and ±180).
    CGRect pixelRectForRegion(const GeoLocationRegion &region, std::uint64_t zoomLevel) const;
    // The highest zoom level from 5 to 26 at which the region fits into the size; 5 when none does.
    std::uint64_t zoomLevelThatFitsRegion(const GeoLocationRegion &region, CGSize size) const;
    GeoLocationRegion regionForTileAtLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel) const;
    // From the coordinate's pixel to the pixel of the centre of the tile that holds it.
    GeoLocationPixelCoordinate pixelOffsetForTileAtLocation(CLLocationCoordinate2D coordinate,
                                                            std::uint64_t zoomLevel) const;
    // An even-width block of tiles (rows from the north) covering the region; it reaches one
    // column or row past the region's last when the count between them is odd.
    GeoLocationIndexRegion indexRegionForRegion(const GeoLocationRegion &region, std::uint64_t zoomlevel) const;

private:
    static constexpr std::size_t ZoomLevels = GeoLocationPixelProjectionMaxZoomLevel + 1;

    std::array<double, ZoomLevels> _pixelsPerLonDegree{};
    std::array<double, ZoomLevels> _pixelsPerLonRadian{};
    std::array<CGPoint, ZoomLevels> _bitmapOrigo{};
    std::array<std::int64_t, ZoomLevels> _numTiles{};
};
