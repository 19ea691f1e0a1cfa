#pragma once

#include <cstdint>
#include <functional>

// A tile: column, row and zoom level. Columns count eastwards from 0; whether rows count from
// the south or the north edge is said by each operation that makes or reads one.
struct GeoLocationIndexCoordinate
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint64_t z = 0;

    friend constexpr bool operator==(const GeoLocationIndexCoordinate &, const GeoLocationIndexCoordinate &) = default;
};

// A block of tiles around a centre tile: columns center.x ± horizontalWidth/2 and rows
// center.y ± verticalWidth/2 (integer halves) at zoom center.z.
struct GeoLocationIndexRegion
{
    GeoLocationIndexCoordinate center;
    std::uint64_t horizontalWidth = 0;
    std::uint64_t verticalWidth = 0;

    friend constexpr bool operator==(const GeoLocationIndexRegion &, const GeoLocationIndexRegion &) = default;
};

inline constexpr GeoLocationIndexCoordinate GeoLocationIndexCoordinateZero{0, 0, 0};
// No block: its centre is (-1, -1), not (0, 0), which is a real tile.
inline constexpr GeoLocationIndexRegion GeoLocationIndexRegionZero{{-1, -1, 0}, 0, 0};

// Called with each tile, its running index (0 for the centre) and a flag that ends the walk.
using GeoLocationIndexCoordinateRingBlock =
    std::function<void(GeoLocationIndexCoordinate coordinate, std::uint64_t index, bool &stop)>;
using GeoLocationIndexCoordinateBlock = std::function<void(GeoLocationIndexCoordinate coordinate, bool &stop)>;

// The tiles of the block from the centre outwards, ring by ring: in each ring the north and south
// rows from west to east (row yA then row yB for each column), then the west and east columns
// between them from yA upwards. Tiles outside the block are skipped without using an index.
// Rings that reach past column or row 0 leave out the tiles beyond it, which do not exist.
void GeoLocationIndexCoordinateIterateWithRegion(const GeoLocationIndexRegion &region,
                                                 const GeoLocationIndexCoordinateRingBlock &block);
// The centre and the rings 1 to radius around it, in the same order, without bounds.
void GeoLocationIndexCoordinateIterateWithRadius(GeoLocationIndexCoordinate center, std::uint64_t radius,
                                                 const GeoLocationIndexCoordinateRingBlock &block);
// The rectangle of tiles between a and b (corners in any order, bounds below 0 raised to 0),
// column by column, each column from its lowest row up, all at a's zoom.
void GeoLocationIndexCoordinateIterate(GeoLocationIndexCoordinate a, GeoLocationIndexCoordinate b,
                                       const GeoLocationIndexCoordinateBlock &block);
