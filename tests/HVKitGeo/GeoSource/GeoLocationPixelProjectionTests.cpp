/*
 * Checks the conversions between coordinates, pixels, tile indexes and regions on one shared
 * projection, where the world is 256·2^zoom pixels wide and pixel rows count up from the south.
 * Single points come first; later tests feed results such as tile regions back into other
 * conversions, so that a wrong corner or centre shows up as a disagreement between two methods.
 * Tile rows count from the south or from the north depending on a flag, and mixing the two mirrors
 * a place at the equator. Arguments out of range are reported on standard error, which the tests
 * read back through OutputCapture.
 */
#include "GeoLocationPixelProjection.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Handing out a const reference keeps the tests to the const methods of the instance they share.
const GeoLocationPixelProjection &projection()
{
    return GeoLocationPixelProjection::sharedInstance();
}

TEST(GeoLocationPixelProjection, ZoomZeroEdgesAndCentre)
{
    struct Case
    {
        CLLocationCoordinate2D coordinate;
        // NAN marks an axis the case leaves unchecked; the loop has to ask isnan, since NaN
        // compares unequal even to itself. At 90° east x is 256·(90 + 180)/360 = 192.
        double x;
        double y;
    };
    const Case cases[] = {
        {{10, -180}, 0, NAN},
        {{10, 180}, 256, NAN},
        {{10, -179.999995}, 0, NAN}, // within 1e-5 of the edge: on it
        {{0, 90}, 192, 128},
        {{85.051125, 90}, NAN, 256},
        {{-85.051125, 90}, NAN, 0},
        {{85.0511249999, 90}, NAN, 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.coordinate.latitude << "," << c.coordinate.longitude);
        const GeoLocationPixelCoordinate p = projection().pixelCoordinateForCoordinate(c.coordinate, 0);
        EXPECT_EQ(p.z, 0u);
        if (!std::isnan(c.x)) {
            // Compared exactly: a longitude taken to be on the edge has to give 0 or 256 itself,
            // not a value a rounding error away.
            EXPECT_EQ(p.x, c.x);
        }
        if (!std::isnan(c.y)) {
            EXPECT_NEAR(p.y, c.y, 1e-9);
        }
    }
}

TEST(GeoLocationPixelProjection, RoundTripAndTheSineClamp)
{
    const CLLocationCoordinate2D back =
        projection().coordinateForPixelCoordinate(projection().pixelCoordinateForCoordinate({10, 20}, 12));
    EXPECT_NEAR(back.latitude, 10, 1e-9);
    EXPECT_NEAR(back.longitude, 20, 1e-9);
    // Past the bitmap's edge the sine is held to 0.9999: finite pixels beyond the edge, the same
    // for every latitude above about 89.19°.
    const double top = projection().pixelCoordinateForCoordinate({89.5, 20}, 3).y;
    // At zoom 3 the bitmap is 256·2^3 = 2048 pixels high; a sine of 0.9999 lands near row 2638.
    EXPECT_GT(top, 256 * 8);
    EXPECT_TRUE(std::isfinite(top));
    EXPECT_EQ(projection().pixelCoordinateForCoordinate({90, 20}, 3).y, top);
    EXPECT_LT(projection().pixelCoordinateForCoordinate({88, 20}, 3).y, top);
}

TEST(GeoLocationPixelProjection, TileIndexesFromTheSouthAndTheNorth)
{
    const GeoLocationIndexCoordinate south = projection().tileIndexCoordinateForLocation({10, 10}, 1, false);
    EXPECT_EQ(south, (GeoLocationIndexCoordinate{1, 1, 1}));
    // Without the last argument rows count from the north: row 1 from the south becomes 2^1 - 1 -
    // 1 = 0.
    EXPECT_EQ(projection().tileIndexCoordinateForLocation({10, 10}, 1), (GeoLocationIndexCoordinate{1, 0, 1}));
    // Longitude +180 is one column past the last; the north edge is flipped row 0 and unflipped row 2^z.
    EXPECT_EQ(projection().tileIndexCoordinateForLocation({85.051125, 180}, 4, false), (GeoLocationIndexCoordinate{16, 16, 4}));
    // Flipping row 16 would give 2^4 - 1 - 16 = -1, so the result is held at 0.
    EXPECT_EQ(projection().tileIndexCoordinateForLocation({85.051125, 180}, 4), (GeoLocationIndexCoordinate{16, 0, 4}));
    // The result's zoom is the argument, not the pixel's.
    EXPECT_EQ(projection().tileIndexCoordinateForPixelCoordinate({300, 10, 9}, 2, false),
              (GeoLocationIndexCoordinate{1, 0, 2}));

    // The origin is the index times 256: column 2 gives 512, row 1 gives 256. Flipped at zoom 2,
    // row 1 becomes 4 - 1 - 1 = 2, so 512; row 9 would become -6 and is held at 0. The origin's z
    // stays 0 although the tile's zoom is 2.
    EXPECT_EQ(projection().pixelRectForTitleIndexCoordinate({2, 1, 2}, false), (GeoLocationPixelRect{{512, 256, 0}, 256}));
    EXPECT_EQ(projection().pixelRectForTitleIndexCoordinate({2, 1, 2}, true), (GeoLocationPixelRect{{512, 512, 0}, 256}));
    EXPECT_EQ(projection().pixelRectForTitleIndexCoordinate({2, 9, 2}, true), (GeoLocationPixelRect{{512, 0, 0}, 256}));
}

TEST(GeoLocationPixelProjection, TileCornersAndRegions)
{
    // At zoom 0 a single tile covers the world, and latitudes of ±85.051125 make the span
    // 170.10225.
    const GeoLocationRegion world = projection().regionForTileCoordinate({0, 0, 0}, 0);
    EXPECT_NEAR(world.center.latitude, 0, 1e-5);
    EXPECT_NEAR(world.center.longitude, 0, 1e-5);
    EXPECT_NEAR(world.span.latitudeDelta, 170.10225, 1e-5);
    EXPECT_NEAR(world.span.longitudeDelta, 360, 1e-5);

    // The south-west corner of the tile holding the coordinate.
    const CLLocationCoordinate2D corner = projection().geoCoordinateForLocation({48.1, 11.5}, 10);
    const GeoLocationRegion tile = projection().regionForTileAtLocation({48.1, 11.5}, 10);
    EXPECT_NEAR(corner.latitude, tile.center.latitude - tile.span.latitudeDelta / 2, 1e-9);
    EXPECT_NEAR(corner.longitude, tile.center.longitude - tile.span.longitudeDelta / 2, 1e-9);
    EXPECT_TRUE(GeoLocactionRegionContainsCoordinate(tile, {48.1, 11.5}));
    // A row from the north read as one from the south: the corner mirrored at the equator.
    const GeoLocationIndexCoordinate flipped = projection().tileIndexCoordinateForLocation({48.1, 11.5}, 10);
    const CLLocationCoordinate2D mirrored = projection().coordinateForTileIndexCoordinate(flipped, CGSize{256, 256});
    // With n rows, row r from the south is row n - 1 - r from the north. Read from the south, that
    // row starts at n - (r + 1), the mirror image of the tile's north edge; hence the centre plus
    // half the span, negated.
    EXPECT_NEAR(mirrored.latitude, -(tile.center.latitude + tile.span.latitudeDelta / 2), 1e-9);

    // From the tile's centre to itself there is no offset.
    const GeoLocationPixelCoordinate none = projection().pixelOffsetForTileAtLocation(tile.center, 10);
    EXPECT_NEAR(none.x, 0, 1e-6);
    EXPECT_NEAR(none.y, 0, 1e-6);
    // From the corner: half a tile east, and north to the middle latitude, which lies south of
    // the middle pixel row.
    const GeoLocationPixelCoordinate offset = projection().pixelOffsetForTileAtLocation(corner, 10);
    EXPECT_NEAR(offset.x, 128, 1e-6);
    // Rows stretch towards the pole, so the half of the tile's degrees nearer the equator takes
    // slightly less than 128 of its 256 rows.
    EXPECT_GT(offset.y, 127);
    EXPECT_LT(offset.y, 128);
    EXPECT_EQ(offset.z, 10u);

    // The bitmap at zoom 1 is 512 pixels square: 256 across are half of 360°, and 512 down are the
    // full latitude range.
    const GeoLocationRegion view = projection().regionForPixelSize({256, 512}, {0, 90}, 1);
    EXPECT_NEAR(view.span.longitudeDelta, 180, 1e-9);
    EXPECT_NEAR(view.center.longitude, 90, 1e-9);
    EXPECT_NEAR(view.span.latitudeDelta, 170.10225, 1e-5);
}

TEST(GeoLocationPixelProjection, FittingZoomLevels)
{
    // Even at zoom 0 the world is 256 pixels wide and cannot fit into 100, so the lowest level, 5,
    // is the answer. The tiny region below is about 48 pixels wide at 26, the highest level, and
    // the search stops there.
    EXPECT_EQ(projection().zoomLevelThatFitsRegion(GeoLocationRegionWorld, {100, 100}), 5u);
    EXPECT_EQ(projection().zoomLevelThatFitsRegion({{48.1, 11.5}, {1e-6, 1e-6}}, {100, 100}), 26u);
    // A 1° square at the equator: 256·2^z/360 pixels wide, at most 1000 at z = 10.
    EXPECT_EQ(projection().zoomLevelThatFitsRegion({{0.5, 0.5}, {1, 1}}, {1000, 1000}), 10u);
    const CGRect rect = projection().pixelRectForRegion({{0, 0}, {10, 400}}, 0);
    EXPECT_EQ(rect.origin.x, 0);
    EXPECT_EQ(rect.size.width, 256); // the longitude held at ±180

    OutputCapture capture;
    // One call breaks three preconditions, and the log must hold the three reports: a failed check
    // does not end the call.
    projection().zoomLevelThatFitsRegion(GeoLocationRegionZero, {0, 10});
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for !(GeoLocationRegionEquals(region, GeoLocationRegionZero))")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for !(size.width <= .0)")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for GeoLocationCoordinate2DIsValid(region.center)")) << log.constData();
}

TEST(GeoLocationPixelProjection, EvenIndexRegions)
{
    // Inside one tile: that tile, widths 0.
    const GeoLocationIndexCoordinate tile = projection().tileIndexCoordinateForLocation({48.1, 11.5}, 12);
    // A tile at zoom 12 is 360/4096, about 0.088°, wide, so a region of 1e-5° around the point
    // fits into it.
    const GeoLocationIndexRegion one = projection().indexRegionForRegion({{48.1, 11.5}, {1e-5, 1e-5}}, 12);
    EXPECT_EQ(one, (GeoLocationIndexRegion{tile, 0, 0}));
    // Across two columns of one row: width 2, the eastern column as centre.
    const GeoLocationRegion tileRegion = projection().regionForTileAtLocation({48.1, 11.5}, 12);
    const double east = tileRegion.center.longitude + tileRegion.span.longitudeDelta / 2;
    const GeoLocationIndexRegion two =
        projection().indexRegionForRegion({{tileRegion.center.latitude, east}, {1e-4, 1e-4}}, 12);
    EXPECT_EQ(two.horizontalWidth, 2u);
    EXPECT_EQ(two.verticalWidth, 0u);
    EXPECT_EQ(two.center, (GeoLocationIndexCoordinate{tile.x + 1, tile.y, 12}));
    // Three columns apart: width 4, reaching one column past the last.
    const GeoLocationIndexRegion wide = projection().indexRegionForRegion({{0, 0}, {1, 3 * 360.0 / 64}}, 6);
    EXPECT_EQ(wide.horizontalWidth % 2, 0u);
    EXPECT_EQ(wide.verticalWidth % 2, 0u);

    OutputCapture capture;
    projection().indexRegionForRegion({{48.1, 11.5}, {1, 1}}, 3);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("zoomlevel >= GeoLocationPixelProjectionMinZoomLevel (3 >= 5)")) << log.constData();
}

TEST(GeoLocationPixelProjection, ZoomsAbove26AreReportedAndComputedAs26)
{
    OutputCapture capture;
    const GeoLocationPixelCoordinate p = projection().pixelCoordinateForCoordinate({48.1, 11.5}, 27);
    const GeoLocationPixelCoordinate far = projection().pixelCoordinateForCoordinate({48.1, 11.5}, 4000);
    // p keeps the zoom it was asked for, 27, while its x and y are those of zoom 26. This call
    // must lower the zoom the same way, or the way back would end at another place.
    const CLLocationCoordinate2D back = projection().coordinateForPixelCoordinate(p);
    const GeoLocationIndexCoordinate tile = projection().tileIndexCoordinateForLocation({48.1, 11.5}, 30);
    const GeoLocationIndexRegion block = projection().indexRegionForRegion({{48.1, 11.5}, {1e-5, 1e-5}}, 99);
    const QByteArray log = capture.standardError();

    const GeoLocationPixelCoordinate at26 = projection().pixelCoordinateForCoordinate({48.1, 11.5}, 26);
    EXPECT_EQ(p.x, at26.x);
    EXPECT_EQ(p.y, at26.y);
    EXPECT_EQ(far.x, at26.x);
    EXPECT_NEAR(back.latitude, 48.1, 1e-9);
    EXPECT_EQ(tile, projection().tileIndexCoordinateForLocation({48.1, 11.5}, 26));
    // Here the result carries the lowered zoom, unlike the pixel coordinate p, whose z stays 27.
    EXPECT_EQ(block.center.z, 26u);
    EXPECT_TRUE(log.contains("zoomLevel <= GeoLocationPixelProjectionMaxZoomLevel (27 <= 26)")) << log.constData();
    EXPECT_TRUE(log.contains("p.z <= GeoLocationPixelProjectionMaxZoomLevel (27 <= 26)")) << log.constData();
    EXPECT_TRUE(log.contains("zoomlevel <= GeoLocationPixelProjectionMaxZoomLevel (99 <= 26)")) << log.constData();
}

TEST(GeoLocationPixelProjection, ZeroConstants)
{
    EXPECT_EQ(GeoLocationPixelCoordinateZero, (GeoLocationPixelCoordinate{0, 0, 0}));
    EXPECT_EQ(GeoLocationPixelRectZero, (GeoLocationPixelRect{{0, 0, 0}, 0}));
}

} // namespace
