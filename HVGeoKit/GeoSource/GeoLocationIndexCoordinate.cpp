#include "GeoLocationIndexCoordinate.h"

#include <algorithm>
#include <limits>

namespace {

struct IndexRegionBounds
{
    std::int64_t xLo = std::numeric_limits<std::int64_t>::min();
    std::int64_t xHi = std::numeric_limits<std::int64_t>::max();
    std::int64_t yLo = std::numeric_limits<std::int64_t>::min();
    std::int64_t yHi = std::numeric_limits<std::int64_t>::max();

    bool contains(std::int64_t x, std::int64_t y) const { return x >= xLo && x <= xHi && y >= yLo && y <= yHi; }
};

// Offers the tiles of the rings 1 to rings around the centre; answers false once the block has
// stopped the walk. `index` is the running index of the last tile passed on.
bool walkRings(GeoLocationIndexCoordinate center, std::uint64_t rings, const IndexRegionBounds &bounds,
               const GeoLocationIndexCoordinateRingBlock &block, std::uint64_t &index)
{
    bool stop = false;
    const auto offer = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || !bounds.contains(x, y))
            return true;
        block({x, y, center.z}, ++index, stop);
        return !stop;
    };
    for (std::uint64_t ring = 1; ring <= rings; ++ring) {
        const auto r = static_cast<std::int64_t>(ring);
        const std::int64_t xA = center.x - r;
        const std::int64_t yA = center.y - r;
        const std::int64_t xB = center.x + r;
        const std::int64_t yB = center.y + r;
        for (std::int64_t x = std::max<std::int64_t>(xA, 0); x <= xB; ++x) {
            if (!offer(x, yA) || !offer(x, yB))
                return false;
        }
        for (std::int64_t y = std::max<std::int64_t>(yA + 1, 0); y <= yB - 1; ++y) {
            if (!offer(xA, y) || !offer(xB, y))
                return false;
        }
    }
    return true;
}

} // namespace

void GeoLocationIndexCoordinateIterateWithRegion(const GeoLocationIndexRegion &region,
                                                 const GeoLocationIndexCoordinateRingBlock &block)
{
    bool stop = false;
    block(region.center, 0, stop);
    if (stop)
        return;
    const auto halfWidth = static_cast<std::int64_t>(region.horizontalWidth / 2);
    const auto halfHeight = static_cast<std::int64_t>(region.verticalWidth / 2);
    const IndexRegionBounds bounds{region.center.x - halfWidth, region.center.x + halfWidth, region.center.y - halfHeight,
                        region.center.y + halfHeight};
    std::uint64_t index = 0;
    walkRings(region.center, std::max(region.horizontalWidth, region.verticalWidth) / 2, bounds, block, index);
}

void GeoLocationIndexCoordinateIterateWithRadius(GeoLocationIndexCoordinate center, std::uint64_t radius,
                                                 const GeoLocationIndexCoordinateRingBlock &block)
{
    bool stop = false;
    block(center, 0, stop);
    if (stop)
        return;
    std::uint64_t index = 0;
    walkRings(center, radius, IndexRegionBounds{}, block, index);
}

void GeoLocationIndexCoordinateIterate(GeoLocationIndexCoordinate a, GeoLocationIndexCoordinate b,
                                       const GeoLocationIndexCoordinateBlock &block)
{
    const std::int64_t xLo = std::max<std::int64_t>(std::min(a.x, b.x), 0);
    const std::int64_t xHi = std::max<std::int64_t>(std::max(a.x, b.x), 0);
    const std::int64_t yLo = std::max<std::int64_t>(std::min(a.y, b.y), 0);
    const std::int64_t yHi = std::max<std::int64_t>(std::max(a.y, b.y), 0);
    bool stop = false;
    for (std::int64_t x = xLo; x <= xHi; ++x) {
        for (std::int64_t y = yLo; y <= yHi; ++y) {
            block({x, y, a.z}, stop);
            if (stop)
                return;
        }
    }
}
