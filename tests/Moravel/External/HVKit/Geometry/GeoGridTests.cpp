// The Web-Mercator tile grid: pixels and tiles of points at a tile zoom, the edges of the world,
// tile corners and rectangles and the zoom assertion.

#include "GeoGrid.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace GeoGridTestsFile {

GeoPoint gridPoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

} // namespace GeoGridTestsFile

using GeoGridTestsFile::gridPoint;

TEST(GeoGrid, PointsToPixelsAndTiles)
{
    struct Case
    {
        double lon, lat;
        unsigned long z;
        CGPoint bitmap, tile, flipped;
    };
    const Case cases[] = {
        // On a tile boundary a point belongs to the tile east and north of it.
        {0, 0, 1, {256, 256}, {1, 1}, {1, 0}},
        // The world's edges: longitude 180 is one column past the last, latitude 85.051125 one
        // row past the top, so its flipped row is −1.
        {180, 85.051125, 2, {1024, 1024}, {4, 4}, {4, -1}},
        {-180, -85.051125, 2, {0, 0}, {0, 0}, {0, 3}},
        // Within 1e-5 of the edges counts as on them.
        {179.999995, -85.051120, 3, {2048, 0}, {8, 0}, {8, 7}},
        // Zurich at tile zoom 13: the tile servers name its tile 13/4290/2868.
        {8.5417, 47.3769, 13, {1098335, 1362759}, {4290, 5323}, {4290, 2868}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << "," << c.lat << " z " << c.z);
        const CGPoint bitmap = GeoGrid::bitmapCoordinateForLocation(gridPoint(c.lon, c.lat), c.z);
        EXPECT_EQ(bitmap.x, c.bitmap.x);
        EXPECT_EQ(bitmap.y, c.bitmap.y);
        EXPECT_EQ(GeoGrid::tileCoordinateForLocation(gridPoint(c.lon, c.lat), c.z, false), c.tile);
        EXPECT_EQ(GeoGrid::tileCoordinateForLocation(gridPoint(c.lon, c.lat), c.z, true), c.flipped);
    }
}

TEST(GeoGrid, LatitudesBeyondTheWorldMapOutsideTheBitmap)
{
    const double size = 256 * 8;
    EXPECT_GT(GeoGrid::bitmapCoordinateForLocation(gridPoint(10, 86), 3).y, size);
    EXPECT_LT(GeoGrid::bitmapCoordinateForLocation(gridPoint(10, -86), 3).y, 0);
    // The sine bound keeps the pole finite, at the ordinate of about 89.19°.
    const double pole = GeoGrid::bitmapCoordinateForLocation(gridPoint(10, 90), 3).y;
    EXPECT_TRUE(std::isfinite(pole));
    EXPECT_EQ(pole, GeoGrid::bitmapCoordinateForLocation(gridPoint(10, 89.5), 3).y);
}

TEST(GeoGrid, PixelsBackToPointsRoundTheLatitude)
{
    const GeoPoint corner = GeoGrid::geoPointForBitmapCoordinate({0, 0}, 0);
    EXPECT_EQ(corner.lon, -180);
    EXPECT_EQ(corner.lat, -85.05113);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.weightCount, 1u); // the zero point's other fields
    EXPECT_EQ(corner.distance, HVZeroGeoPoint.distance);
    // A point's pixel and back lands within one pixel's span south-west of it.
    const GeoPoint zurich = gridPoint(8.5417, 47.3769);
    const GeoPoint back = GeoGrid::geoPointForBitmapCoordinate(GeoGrid::bitmapCoordinateForLocation(zurich, 18), 18);
    EXPECT_LE(back.lon, zurich.lon);
    EXPECT_NEAR(back.lon, zurich.lon, 360.0 / (256 << 18));
    EXPECT_NEAR(back.lat, zurich.lat, 1e-5);
}

TEST(GeoGrid, TileCornersAndRectangles)
{
    const GeoRect world = GeoGrid::geoRectForTileCoordinate({0, 0}, 0);
    EXPECT_EQ(world.botLeft.lon, -180);
    EXPECT_EQ(world.botLeft.lat, -85.05113);
    EXPECT_EQ(world.topRight.lon, 180);
    EXPECT_EQ(world.topRight.lat, 85.05113);
    EXPECT_EQ(world.topRight.x, 0);
    EXPECT_EQ(world.topRight.course, -1);

    // The tile of a point, its south-west corner and its span agree.
    const GeoPoint point = gridPoint(8.5417, 47.3769);
    const GeoRect tile = GeoGrid::geoRectForLocation(point, 5);
    EXPECT_TRUE(HVIsGeoPointContainedInGeoRect(point, tile));
    const GeoPoint corner = GeoGrid::geoPointForLocation(point, 5);
    EXPECT_EQ(corner.lon, tile.botLeft.lon);
    EXPECT_EQ(corner.lat, tile.botLeft.lat);
    const CGSize span = GeoGrid::geoSpanForLocation(point, 5);
    EXPECT_DOUBLE_EQ(span.width, 11.25);
    EXPECT_DOUBLE_EQ(span.height, tile.topRight.lat - tile.botLeft.lat);

    // A tile beyond the world's east edge has no rectangle and no span.
    const GeoRect beyond = GeoGrid::geoRectForTileCoordinate({4, 0}, 2);
    EXPECT_TRUE(HVIsZeroGeoPoint(beyond.botLeft));
    EXPECT_TRUE(HVIsZeroGeoPoint(beyond.topRight));
    EXPECT_EQ(GeoGrid::geoSpanForLocation(gridPoint(180, 10), 2), (CGSize{0, 0}));
}

TEST(GeoGrid, ZoomLevelsInvertAndStopBelowTwenty)
{
    for (long level : {-3L, 0L, 7L, 18L})
        EXPECT_EQ(GeoGrid::inverseZoomLevel(GeoGrid::inverseZoomLevel(level)), level);
    EXPECT_EQ(GeoGrid::inverseZoomLevel(3), 15);
    EXPECT_NO_THROW(GeoGrid::tileCoordinateForLocation(gridPoint(1, 1), 19, true));
    EXPECT_THROW(GeoGrid::tileCoordinateForLocation(gridPoint(1, 1), 20, true), platform::InternalInconsistencyException);
    EXPECT_THROW(GeoGrid::bitmapCoordinateForLocation(gridPoint(1, 1), 20), platform::InternalInconsistencyException);
    // The tile operations without the assertion answer the missing point and rect.
    EXPECT_TRUE(HVIsZeroGeoPoint(GeoGrid::geoPointForTileCoordinate({0, 0}, 20)));
    EXPECT_TRUE(HVIsZeroGeoPoint(GeoGrid::geoRectForTileCoordinate({0, 0}, 25).topRight));
}
