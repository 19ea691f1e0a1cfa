#pragma once

#include "GeoLocationIndexCoordinate.h"
#include "GeoLocationRegion.h"

#include "Platform/Foundation/Error.h"

#include <cstdint>
#include <functional>

// A square grid over the map-point plane at one zoom level: coordinates to cells and back. A
// cell is gridExtent map points wide at zoom level 20 (gridExtent × 2^(20 − zoomLevel) map
// points at the grid's own level), so with an extent of 256 the cells are the map tiles of that
// zoom level. Columns count eastwards from longitude −180, rows southwards from the north edge.
//
// The projection never changes after creation; any thread may use it at the same time.
class MVProjection
{
public:
    // The continuation a visit calls once, at once or later and from any thread: (stop, error).
    using Continuation = std::function<void(bool stop, const platform::Error &error)>;
    using VisitBlock = std::function<void(GeoLocationIndexCoordinate index, const Continuation &next)>;
    // (finished: every cell was visited, the last error a continuation passed or the stopping one).
    using CompletionHandler = std::function<void(bool finished, const platform::Error &error)>;

    // An extent of 0 is reported; such a grid has no cells: its conversions answer the zero
    // values and its walks visit nothing.
    MVProjection(std::uint64_t zoomLevel, std::uint64_t gridExtent);

    std::uint64_t zoomLevel() const { return _zoomLevel; }
    double gridExtent() const { return _gridExtent; }

    // The cell holding the coordinate; nothing is clamped or wrapped.
    GeoLocationIndexCoordinate tileIndexForCoordinate(CLLocationCoordinate2D coordinate) const;
    // The centre of the cell's region.
    CLLocationCoordinate2D coordinateForTileIndex(GeoLocationIndexCoordinate index) const;
    // The region the cell covers, at the grid's own zoom level whatever the index's z.
    GeoLocationRegion tileCoordinateRegionForTileIndex(GeoLocationIndexCoordinate index) const;
    GeoLocationRegion tileCoordinateRegionForCoordinate(CLLocationCoordinate2D coordinate) const;
    // The block of cells around the centre's cell: as many whole cells wide and high as lie
    // between the region's corners (0 for a region inside one cell).
    GeoLocationIndexRegion tileIndexRegionForCoordinateRegion(const GeoLocationRegion &region) const;

    // Visits the cells of the region (its edges held to ±85.051125 and ±180, no negative
    // indexes) column by column, each column from its northmost row southwards. Each visit gets
    // a continuation; the next cell is visited when it is called with stop = false, on the thread
    // that calls it. The completion gets (true, last error) after the last cell, or (false, the
    // error given) when a continuation stops.
    void asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(const GeoLocationRegion &region,
                                                                    const VisitBlock &block,
                                                                    const CompletionHandler &completionHandler) const;

private:
    // Cells per map point.
    double scale() const;
    bool hasCells() const { return _gridExtent > 0; }

    std::uint64_t _zoomLevel;
    double _gridExtent;
};
