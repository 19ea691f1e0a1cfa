/*
 * Checks how coordinates, map points and grid cells map onto each other, and the walk over the
 * cells that a region touches. The first two tests compare with reference tables, while the edge
 * cases use grids regular enough to work out by hand. A cell's side is the grid extent times 2^(20
 * - zoom) map points, which is the measure behind the numbers below. The walk gives its visitor a
 * cell and a continuation, moves on when the continuation is called, and ends with one call of the
 * completion handler. Visited collects what a walk reports, and record builds the handler that
 * fills in its outcome.
 */
#include "MVProjection.h"

#include "MKGeometry.h"

#include "OutputCapture.h"
#include "GeoSource/TileGridReferenceTables.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace MVProjectionTests {

TEST(MVProjection, CellsAndTheirRegionsAgreeWithWebMercator)
{
    // Columns 0 to 3 are the input: latitude, longitude, zoom and extent. Columns 4 and 5 are the
    // expected cell, 6 is the latitude of its centre, and 7 to 10 are its north, south, west and
    // east edges.
    for (const std::vector<double> &row : TileGridReferenceTables::read(QStringLiteral("grid-cells.csv"), 11)) {
        const CLLocationCoordinate2D coordinate{row[0], row[1]};
        const MVProjection projection(static_cast<std::uint64_t>(row[2]), static_cast<std::uint64_t>(row[3]));
        SCOPED_TRACE(testing::Message() << row[0] << "," << row[1] << " z" << row[2] << " extent " << row[3]);
        const GeoLocationIndexCoordinate cell = projection.tileIndexForCoordinate(coordinate);
        EXPECT_EQ(cell, (GeoLocationIndexCoordinate{static_cast<std::int64_t>(row[4]), static_cast<std::int64_t>(row[5]),
                                                    static_cast<std::uint64_t>(row[2])}));
        const double north = row[7];
        const double south = row[8];
        const double west = row[9];
        const double east = row[10];
        const GeoLocationRegion region = projection.tileCoordinateRegionForCoordinate(coordinate);
        // The centre is the coordinate of the cell's middle map point, not the mean of its edges.
        EXPECT_NEAR(region.center.latitude, row[6], 1e-9);
        // Longitude is linear in map points, so here the mean of the edges is the centre. Mercator
        // latitude is not, hence its own column in the table.
        EXPECT_NEAR(region.center.longitude, (west + east) / 2, 1e-9);
        EXPECT_NEAR(region.span.latitudeDelta, north - south, 1e-9);
        EXPECT_NEAR(region.span.longitudeDelta, east - west, 1e-9);
        const CLLocationCoordinate2D centre = projection.coordinateForTileIndex(cell);
        EXPECT_NEAR(centre.latitude, row[6], 1e-9);
        // Within half a cell of the coordinate, in map points.
        const double half = projection.gridExtent() * std::exp2(20.0 - row[2]) / 2;
        const MKMapPoint a = MKMapPointForCoordinate(coordinate);
        const MKMapPoint b = MKMapPointForCoordinate(centre);
        // The factor leaves room for rounding when a coordinate lies right on a cell's edge, a
        // full half cell from the centre.
        EXPECT_LE(std::fabs(a.x - b.x), half * (1 + 1e-9));
        EXPECT_LE(std::fabs(a.y - b.y), half * (1 + 1e-9));
    }
}

TEST(MVProjection, BlocksOfCellsAgreeWithWebMercator)
{
    // Columns 0 to 3 give the region as centre and span, 4 and 5 the zoom and extent; 6 to 9 are
    // the expected centre cell and the two widths.
    for (const std::vector<double> &row : TileGridReferenceTables::read(QStringLiteral("grid-blocks.csv"), 10)) {
        const MVProjection projection(static_cast<std::uint64_t>(row[4]), static_cast<std::uint64_t>(row[5]));
        SCOPED_TRACE(testing::Message() << row[0] << "," << row[1] << " span " << row[2] << "x" << row[3] << " z"
                                        << row[4] << " extent " << row[5]);
        const GeoLocationIndexRegion block = projection.tileIndexRegionForCoordinateRegion({{row[0], row[1]}, {row[2], row[3]}});
        EXPECT_EQ(block.center, (GeoLocationIndexCoordinate{static_cast<std::int64_t>(row[6]),
                                                             static_cast<std::int64_t>(row[7]),
                                                             static_cast<std::uint64_t>(row[4])}));
        EXPECT_EQ(block.horizontalWidth, static_cast<std::uint64_t>(row[8]));
        EXPECT_EQ(block.verticalWidth, static_cast<std::uint64_t>(row[9]));
    }
}

TEST(MVProjection, GridEdges)
{
    // Zoom 20, extent 256: cells of 256 map points.
    const MVProjection fine(20, 256);
    // The index says zoom 99, yet the span must be that of a zoom-20 cell: the projection goes by
    // its own zoom, not by the one in the index.
    const GeoLocationRegion cell = fine.tileCoordinateRegionForTileIndex({1000, 2000, 99});
    EXPECT_NEAR(cell.span.longitudeDelta, 360.0 * 256 / MKMapSizeWorld.width, 1e-12);
    // One map point inside the cell's corner, so that rounding on the way through latitude and
    // longitude cannot tip the result into a neighbour: 1793 / 256 gives column 7 and 2305 / 256
    // gives row 9.
    EXPECT_EQ(fine.tileIndexForCoordinate(MKCoordinateForMapPoint({256 * 7 + 1, 256 * 9 + 1})),
              (GeoLocationIndexCoordinate{7, 9, 20}));

    // Zoom 0, extent 256: one cell for the world; longitude 180 is one column past it.
    const MVProjection world(0, 256);
    EXPECT_EQ(world.tileIndexForCoordinate({48.1, 11.5}), (GeoLocationIndexCoordinate{0, 0, 0}));
    // Columns are not clamped to the grid, so callers can meet an x equal to the number of
    // columns.
    EXPECT_EQ(world.tileIndexForCoordinate({10, 180}).x, 1);

    // Extent 1024 at zoom 14: cells of four zoom-14 tiles a side.
    const MVProjection coarse(14, 1024);
    const MVProjection tiles(14, 256);
    const GeoLocationIndexCoordinate big = coarse.tileIndexForCoordinate({48.1, 11.5});
    const GeoLocationIndexCoordinate small = tiles.tileIndexForCoordinate({48.1, 11.5});
    // Both grids start at the same corner, so four small columns nest exactly in a big one.
    // Longitude 11.5 is in column 8715 of the small grid, and 8715 / 4 gives 2178.
    EXPECT_EQ(big.x, small.x / 4);
    EXPECT_EQ(big.y, small.y / 4);

    // A region inside one cell: widths 0 around the centre's cell.
    const GeoLocationIndexRegion inside = tiles.tileIndexRegionForCoordinateRegion({{48.1, 11.5}, {1e-5, 1e-5}});
    EXPECT_EQ(inside.center, small);
    // A width is the distance between cells, not their number: 0 still means that one cell is
    // covered.
    EXPECT_EQ(inside.horizontalWidth, 0u);
    EXPECT_EQ(inside.verticalWidth, 0u);
}

// What one walk reported. Completions are counted rather than flagged, so that a handler called
// twice shows up as well as one never called.
struct Visited
{
    std::vector<GeoLocationIndexCoordinate> cells;
    int completions = 0;
    bool finished = false;
    platform::Error error;
};

// The handler keeps a reference, so the Visited must outlive the walk. It takes no lock, which
// suits walks that end on the calling thread.
MVProjection::CompletionHandler record(Visited &visited)
{
    return [&visited](bool finished, const platform::Error &error) {
        ++visited.completions;
        visited.finished = finished;
        visited.error = error;
    };
}

TEST(MVProjection, EnumerationWalksColumnsThenRowsWithinTheWorld)
{
    const MVProjection projection(3, 256);
    // Reaches past the north-west corner of the world: rows and columns start at 0.
    Visited visited;
    projection.asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
        {{80, -170}, {40, 60}},
        [&](GeoLocationIndexCoordinate index, const MVProjection::Continuation &next) {
            visited.cells.push_back(index);
            next(false, platform::Error());
        },
        record(visited));
    // The region's south-east corner. At zoom 3 a column is 45 degrees wide, so -140 is in column
    // 0, and latitude 60 is in row 2. That leaves three cells, (0, 0) to (0, 2).
    const GeoLocationIndexCoordinate last = projection.tileIndexForCoordinate({60, -140});
    // Checked without waiting: since each visit continues at once, the walk and its completion are
    // over when the call returns.
    ASSERT_EQ(visited.completions, 1);
    EXPECT_TRUE(visited.finished);
    EXPECT_FALSE(visited.error);
    ASSERT_EQ(visited.cells.size(), std::size_t((last.x + 1) * (last.y + 1)));
    EXPECT_EQ(visited.cells.front(), (GeoLocationIndexCoordinate{0, 0, 3}));
    EXPECT_EQ(visited.cells[1], (GeoLocationIndexCoordinate{0, 1, 3})); // rows fastest
    EXPECT_EQ(visited.cells.back(), (GeoLocationIndexCoordinate{last.x, last.y, 3}));

    // A region inside one cell: that cell, then (finished, no error).
    Visited one;
    projection.asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
        {{48.1, 11.5}, {1e-4, 1e-4}},
        [&](GeoLocationIndexCoordinate index, const MVProjection::Continuation &next) {
            one.cells.push_back(index);
            next(false, platform::Error());
        },
        record(one));
    ASSERT_EQ(one.cells.size(), 1u);
    EXPECT_EQ(one.cells.front(), projection.tileIndexForCoordinate({48.1, 11.5}));
    EXPECT_TRUE(one.finished);
}

TEST(MVProjection, EnumerationStopsAndCarriesErrors)
{
    const MVProjection projection(10, 256);
    // Longitudes 11 to 12 cover columns 543 to 546 at zoom 10, so a walk that ends after one cell
    // was stopped and did not simply run out.
    const GeoLocationRegion region{{48.1, 11.5}, {1, 1}};
    const platform::Error failure(QStringLiteral("Test"), 7);

    Visited stopped;
    projection.asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
        region,
        [&](GeoLocationIndexCoordinate index, const MVProjection::Continuation &next) {
            stopped.cells.push_back(index);
            // The first argument asks the walk to stop. The completion then gets finished as
            // false, together with the error passed here.
            next(true, failure);
        },
        record(stopped));
    EXPECT_EQ(stopped.cells.size(), 1u);
    EXPECT_EQ(stopped.completions, 1);
    EXPECT_FALSE(stopped.finished);
    EXPECT_EQ(stopped.error.code(), 7);

    // An error given on the way is the last error at the end.
    Visited carried;
    projection.asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
        region,
        [&](GeoLocationIndexCoordinate, const MVProjection::Continuation &next) {
            // The cell is added after this call, so the list is still empty on the first visit and
            // the failure is passed there.
            next(false, carried.cells.empty() ? failure : platform::Error());
            carried.cells.push_back({});
        },
        record(carried));
    EXPECT_GT(carried.cells.size(), 4u);
    EXPECT_TRUE(carried.finished);
    EXPECT_EQ(carried.error.code(), 7);
}

TEST(MVProjection, EnumerationGoesOnOnTheThreadThatContinues)
{
    const MVProjection projection(12, 256);
    Visited visited;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable done;
    projection.asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
        {{48.1, 11.5}, {0.2, 0.2}},
        [&](GeoLocationIndexCoordinate index, const MVProjection::Continuation &next) {
            // The lock is held while next is called, and the mutex is not recursive. This works
            // only because next does not run the following visit or the completion inside a
            // visitor that is still active on the same thread; a nested visit would deadlock here.
            const std::lock_guard<std::mutex> guard(lock);
            visited.cells.push_back(index);
            // Every other visit continues later, from a thread of its own.
            if (visited.cells.size() % 2 == 0)
                threads.emplace_back([next] { next(false, platform::Error()); });
            else
                next(false, platform::Error());
        },
        [&](bool finished, const platform::Error &) {
            // Taking the same lock makes the waiting thread see everything the visits wrote,
            // whichever thread made them.
            const std::lock_guard<std::mutex> guard(lock);
            visited.finished = finished;
            ++visited.completions;
            done.notify_all();
        });
    {
        // The completion may come from any of the threads, so the test has to wait. The predicate
        // also covers a completion that came before the wait began.
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return visited.completions == 1; }));
    }
    // No visit follows the completion, so the list of threads no longer grows and can be read
    // without the lock. The threads must be joined before the locals they refer to go away.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_TRUE(visited.finished);
    const GeoLocationIndexRegion block = projection.tileIndexRegionForCoordinateRegion({{48.1, 11.5}, {0.2, 0.2}});
    // Only a lower bound, because the widths are distances: three columns have a width of 2.
    EXPECT_GE(visited.cells.size(), std::size_t(block.horizontalWidth * block.verticalWidth));
}

TEST(MVProjection, LargeWalksOfSynchronousVisitsKeepTheirStack)
{
    // 512 × 512 cells, each continuing at once.
    const MVProjection projection(9, 256);
    // If each continuation nested the next visit inside itself, the calls would be over 260,000
    // deep by the end. Reaching the count below shows that the walk loops instead.
    std::size_t count = 0;
    bool finished = false;
    projection.asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
        GeoLocationRegionWorld,
        [&](GeoLocationIndexCoordinate, const MVProjection::Continuation &next) {
            ++count;
            next(false, platform::Error());
        },
        [&](bool done, const platform::Error &) { finished = done; });
    EXPECT_TRUE(finished);
    // Longitude 180 falls one column past the last; latitude -85.051125 still lies in the last row.
    EXPECT_EQ(count, 513u * 512u);
}

TEST(MVProjection, ExtentZeroIsReportedAndHasNoCells)
{
    // Must exist before the projection, since the message is written while that is constructed.
    OutputCapture capture;
    const MVProjection empty(12, 0);
    EXPECT_TRUE(capture.standardError().contains("gridExtent > 0 (0 > 0)"));
    // With an extent of 0 there is no cell size to divide by, so each query answers with its
    // type's zero value.
    EXPECT_EQ(empty.tileIndexForCoordinate({48.1, 11.5}), GeoLocationIndexCoordinateZero);
    EXPECT_EQ(empty.coordinateForTileIndex({1, 2, 12}), GeoLocationCoordinate2DZero);
    EXPECT_EQ(empty.tileCoordinateRegionForTileIndex({1, 2, 12}), GeoLocationRegionZero);
    EXPECT_EQ(empty.tileCoordinateRegionForCoordinate({48.1, 11.5}), GeoLocationRegionZero);
    EXPECT_EQ(empty.tileIndexRegionForCoordinateRegion({{48.1, 11.5}, {1, 1}}), GeoLocationIndexRegionZero);
    Visited visited;
    empty.asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
        {{48.1, 11.5}, {1, 1}},
        [&](GeoLocationIndexCoordinate index, const MVProjection::Continuation &next) {
            visited.cells.push_back(index);
            next(false, platform::Error());
        },
        record(visited));
    EXPECT_TRUE(visited.cells.empty());
    // An empty walk still completes, and as finished, so a caller that waits for the handler is
    // not left hanging.
    EXPECT_EQ(visited.completions, 1);
    EXPECT_TRUE(visited.finished);
}

} // namespace MVProjectionTests
