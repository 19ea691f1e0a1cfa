#include "MVProjection.h"

#include "HVDebug.h"
#include "MKGeometry.h"

#include <QList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace MVProjectionHelpers {

// floor(value) as a signed 64-bit index; values beyond its range (or NaN, from coordinates that
// are no coordinates) end at its limits or 0 rather than in an undefined conversion.
std::int64_t floorIndex(double value)
{
    const double floored = std::floor(value);
    if (std::isnan(floored))
        return 0;
    if (floored <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    if (floored >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(floored);
}

std::uint64_t floorWidth(double value)
{
    const double floored = std::floor(value);
    if (!(floored > 0))
        return 0;
    if (floored >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(floored);
}

// The walk over the listed cells. A continuation called while its visit is still running (the
// usual synchronous visitor) only records the step, and the loop that called the visit goes on
// with the next cell; one called later goes on itself. So a walk over a large region grows no
// stack, and each cell is still visited only after the previous one's continuation.
struct Walk : std::enable_shared_from_this<Walk>
{
    QList<GeoLocationIndexCoordinate> cells;
    MVProjection::VisitBlock block;
    MVProjection::CompletionHandler completion;
    platform::Error lastError;

    void run(qsizetype index)
    {
        while (true) {
            if (index >= cells.size()) {
                if (completion)
                    completion(true, lastError);
                return;
            }
            // 0: the visit has not continued yet; 1: it continued during the visit; 2: the
            // visit returned first, so the continuation must go on by itself.
            auto state = std::make_shared<std::atomic<int>>(0);
            auto self = shared_from_this();
            block(cells.at(index), [self, state, index](bool stop, const platform::Error &error) {
                if (stop) {
                    if (self->completion)
                        self->completion(false, error);
                    return;
                }
                if (error)
                    self->lastError = error;
                int expected = 0;
                if (state->compare_exchange_strong(expected, 1))
                    return; // the loop below goes on
                self->run(index + 1);
            });
            int expected = 0;
            if (state->compare_exchange_strong(expected, 2))
                return; // the continuation comes later, or never
            if (state->load() != 1)
                return;
            ++index;
        }
    }
};

} // namespace MVProjectionHelpers

MVProjection::MVProjection(std::uint64_t zoomLevel, std::uint64_t gridExtent)
    : _zoomLevel(zoomLevel)
    , _gridExtent(static_cast<double>(gridExtent))
{
    if (gridExtent == 0)
        hvdebug::fail(HV_CHECK_SITE(false), hvdebug::comparisonText("gridExtent", ">", "0", 0, 0));
}

double MVProjection::scale() const
{
    return std::exp2(static_cast<double>(_zoomLevel) - 20) / _gridExtent;
}

GeoLocationIndexCoordinate MVProjection::tileIndexForCoordinate(CLLocationCoordinate2D coordinate) const
{
    if (!hasCells())
        return GeoLocationIndexCoordinateZero;
    const double s = scale();
    const MKMapPoint point = MKMapPointForCoordinate(coordinate);
    return {MVProjectionHelpers::floorIndex(point.x * s), MVProjectionHelpers::floorIndex(point.y * s), _zoomLevel};
}

GeoLocationRegion MVProjection::tileCoordinateRegionForTileIndex(GeoLocationIndexCoordinate index) const
{
    if (!hasCells())
        return GeoLocationRegionZero;
    const double s = scale();
    const MKCoordinateRegion region = MKCoordinateRegionForMapRect(
        MKMapRectMake(static_cast<double>(index.x) / s, static_cast<double>(index.y) / s, 1 / s, 1 / s));
    return {region.center, {region.span.latitudeDelta, region.span.longitudeDelta}};
}

CLLocationCoordinate2D MVProjection::coordinateForTileIndex(GeoLocationIndexCoordinate index) const
{
    if (!hasCells())
        return GeoLocationCoordinate2DZero;
    return tileCoordinateRegionForTileIndex(index).center;
}

GeoLocationRegion MVProjection::tileCoordinateRegionForCoordinate(CLLocationCoordinate2D coordinate) const
{
    if (!hasCells())
        return GeoLocationRegionZero;
    return tileCoordinateRegionForTileIndex(tileIndexForCoordinate(coordinate));
}

GeoLocationIndexRegion MVProjection::tileIndexRegionForCoordinateRegion(const GeoLocationRegion &region) const
{
    if (!hasCells())
        return GeoLocationIndexRegionZero;
    const double halfLatitude = 0.5 * region.span.latitudeDelta;
    const double halfLongitude = 0.5 * region.span.longitudeDelta;
    const MKMapPoint northWest =
        MKMapPointForCoordinate({region.center.latitude + halfLatitude, region.center.longitude - halfLongitude});
    const MKMapPoint southEast =
        MKMapPointForCoordinate({region.center.latitude - halfLatitude, region.center.longitude + halfLongitude});
    const double s = scale();
    return {tileIndexForCoordinate(region.center), MVProjectionHelpers::floorWidth(std::fabs(northWest.x - southEast.x) * s),
            MVProjectionHelpers::floorWidth(std::fabs(northWest.y - southEast.y) * s)};
}

void MVProjection::asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
    const GeoLocationRegion &region, const VisitBlock &block, const CompletionHandler &completionHandler) const
{
    auto walk = std::make_shared<MVProjectionHelpers::Walk>();
    walk->block = block;
    walk->completion = completionHandler;
    if (hasCells() && block) {
        const double south = std::clamp(region.center.latitude - 0.5 * region.span.latitudeDelta,
                                        -GeoLocationLatitudeLimit, GeoLocationLatitudeLimit);
        const double north = std::clamp(region.center.latitude + 0.5 * region.span.latitudeDelta,
                                        -GeoLocationLatitudeLimit, GeoLocationLatitudeLimit);
        const double west = std::clamp(region.center.longitude - 0.5 * region.span.longitudeDelta, -180.0, 180.0);
        const double east = std::clamp(region.center.longitude + 0.5 * region.span.longitudeDelta, -180.0, 180.0);
        const GeoLocationIndexCoordinate a = tileIndexForCoordinate({south, west});
        const GeoLocationIndexCoordinate b = tileIndexForCoordinate({north, east});
        const std::int64_t xmin = std::max<std::int64_t>(std::min(a.x, b.x), 0);
        const std::int64_t xmax = std::max<std::int64_t>(std::max(a.x, b.x), 0);
        const std::int64_t ymin = std::max<std::int64_t>(std::min(a.y, b.y), 0);
        const std::int64_t ymax = std::max<std::int64_t>(std::max(a.y, b.y), 0);
        // The whole list is made here, on the caller's thread: columns slowest, rows fastest.
        walk->cells.reserve(qsizetype((xmax - xmin + 1) * (ymax - ymin + 1)));
        for (std::int64_t x = xmin; x <= xmax; ++x)
            for (std::int64_t y = ymin; y <= ymax; ++y)
                walk->cells.append({x, y, _zoomLevel});
    }
    walk->run(0);
}
