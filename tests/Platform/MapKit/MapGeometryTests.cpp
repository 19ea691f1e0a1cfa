#include "Platform/MapKit/MapGeometry.h"
#include "Platform/MapKit/Polyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace platform;

constexpr double W = MapWorldWidth;

TEST(MapGeometry, NullRectIsIgnoredByUnionAndIntersectsNothing)
{
    const MapRect a{{10, 20}, {5, 5}};
    EXPECT_TRUE(mapRectIsNull(MapRectNull));
    EXPECT_FALSE(mapRectIsNull(MapRectWorld));
    EXPECT_EQ(mapRectUnion(MapRectNull, a), a);
    EXPECT_EQ(mapRectUnion(a, MapRectNull), a);
    EXPECT_TRUE(mapRectIsNull(mapRectUnion(MapRectNull, MapRectNull)));
    EXPECT_EQ(mapRectUnion(a, MapRect{{0, 30}, {1, 1}}), (MapRect{{0, 20}, {15, 11}}));
    // A zero-size rectangle (one point) still widens a union.
    EXPECT_EQ(mapRectUnion(a, MapRect{{100, 0}, {0, 0}}), (MapRect{{10, 0}, {90, 25}}));
    EXPECT_FALSE(mapRectIntersectsRect(MapRectNull, MapRectWorld));
    EXPECT_FALSE(mapRectContainsPoint(MapRectNull, {0, 0}));
}

TEST(MapGeometry, IntersectionAndContainmentAtEdges)
{
    const MapRect a{{0, 0}, {10, 10}};
    struct Case
    {
        MapRect b;
        bool intersects;
    };
    const std::vector<Case> cases = {
        {{{5, 5}, {10, 10}}, true},   // overlap
        {{{10, 0}, {5, 5}}, false},   // shares the east edge only
        {{{2, 2}, {0, 5}}, true},     // a vertical line inside
        {{{10, 2}, {0, 5}}, true},    // a vertical line on the edge
        {{{11, 2}, {0, 5}}, false},   // beside it
        {{{-5, -5}, {30, 30}}, true}, // around it
        {{{15, 15}, {-10, -10}}, true}, // negative size, read standardised
    };
    for (const Case &c : cases)
        EXPECT_EQ(mapRectIntersectsRect(a, c.b), c.intersects) << c.b.origin.x << "," << c.b.origin.y;

    // West and north edges belong to the rectangle, east and south edges to the next one.
    EXPECT_TRUE(mapRectContainsPoint(a, {0, 0}));
    EXPECT_TRUE(mapRectContainsPoint(a, {9.999, 9.999}));
    EXPECT_FALSE(mapRectContainsPoint(a, {10, 5}));
    EXPECT_FALSE(mapRectContainsPoint(a, {5, 10}));
}

TEST(MapGeometry, CoordinatesAndMapPoints)
{
    EXPECT_EQ(mapPointForCoordinate({0, 0}), (MapPoint{W / 2, W / 2}));
    const MapPoint northWest = mapPointForCoordinate({MapLatitudeLimit, -180});
    EXPECT_EQ(northWest.x, 0);
    EXPECT_NEAR(northWest.y, 0, 1e-6);
    const MapPoint southEast = mapPointForCoordinate({-MapLatitudeLimit, 180});
    EXPECT_EQ(southEast.x, W);
    EXPECT_NEAR(southEast.y, W, 1e-6);
    // Beyond the world's edge latitudes are held there, the poles included: never infinite.
    EXPECT_EQ(mapPointForCoordinate({90, 0}).y, mapPointForCoordinate({MapLatitudeLimit, 0}).y);
    EXPECT_EQ(mapPointForCoordinate({-89, 0}).y, mapPointForCoordinate({-MapLatitudeLimit, 0}).y);

    for (const LocationCoordinate2D c : {LocationCoordinate2D{48.1, 11.5}, {-33.9, 151.2}, {85, -179.9}, {1e-9, 1e-9}}) {
        const LocationCoordinate2D back = coordinateForMapPoint(mapPointForCoordinate(c));
        EXPECT_NEAR(back.latitude, c.latitude, 1e-11);
        EXPECT_NEAR(back.longitude, c.longitude, 1e-11);
    }
    EXPECT_NEAR(latitudeForMercatorY(mercatorYForLatitude(60)), 60, 1e-12);
    EXPECT_NEAR(mercatorYForSineOfLatitude(std::sin(60 * M_PI / 180)), mercatorYForLatitude(60), 1e-12);
}

TEST(MapGeometry, MetersAndScaleFollowTheEllipsoid)
{
    // WGS-84 geodesics: one degree of latitude at the equator, and a nearly antipodal pair,
    // where a spherical formula is off by kilometres.
    EXPECT_NEAR(metersBetweenMapPoints(mapPointForCoordinate({0, 0}), mapPointForCoordinate({1, 0})),
                110574.38855779878, 1e-3);
    EXPECT_NEAR(metersBetweenMapPoints(mapPointForCoordinate({0, 0}), mapPointForCoordinate({0.5, 179.5})),
                19936288.578965314, 1e-3);
    EXPECT_EQ(metersBetweenMapPoints({5, 5}, {5, 5}), 0);
    EXPECT_NEAR(mapPointsPerMeterAtLatitude(0), W / (2 * M_PI * 6378137), 1e-12);
    EXPECT_NEAR(mapPointsPerMeterAtLatitude(60), 2 * mapPointsPerMeterAtLatitude(0), 1e-9);
}

TEST(MapGeometry, RegionOfAMapRect)
{
    const CoordinateRegion world = coordinateRegionForMapRect(MapRectWorld);
    EXPECT_NEAR(world.center.latitude, 0, 1e-12);
    EXPECT_NEAR(world.center.longitude, 0, 1e-12);
    EXPECT_NEAR(world.span.latitudeDelta, 2 * MapLatitudeLimit, 1e-9);
    EXPECT_NEAR(world.span.longitudeDelta, 360, 1e-12);
    // The centre is the coordinate of the middle map point, not the middle latitude.
    const MapRect north{{0, 0}, {W / 2, W / 4}};
    const CoordinateRegion region = coordinateRegionForMapRect(north);
    EXPECT_NEAR(region.center.latitude, coordinateForMapPoint({0, W / 8}).latitude, 1e-12);
    EXPECT_NEAR(region.span.latitudeDelta, MapLatitudeLimit - coordinateForMapPoint({0, W / 4}).latitude, 1e-9);
    EXPECT_NEAR(region.span.longitudeDelta, 180, 1e-12);
}

TEST(MapGeometry, TilesOfMapPointsWithTheEdgeRule)
{
    struct Case
    {
        MapPoint point;
        int zoom;
        MapTile fromNorth;
        std::int64_t rowFromSouth;
    };
    const std::vector<Case> cases = {
        {{0, 0}, 0, {0, 0, 0}, 0},
        {{W / 2, W / 2}, 1, {1, 1, 1}, 0},             // on both edges: the tile east and south
        {{W / 2 - 1e-7, W / 2 - 1e-7}, 1, {0, 0, 1}, 1}, // just before them
        {{W, W}, 2, {3, 3, 2}, 0},                     // world's east and south edges: last tile
        {{-5, -5}, 3, {0, 0, 3}, 7},                   // beyond the west and north edges: first
        {{W / 4 * 3, W / 8}, 3, {6, 1, 3}, 6},
        {{1, 1}, 28, {1, 1, 28}, (std::int64_t{1} << 28) - 2},
        {{W / 2, W / 2}, 40, {std::int64_t{1} << 29, std::int64_t{1} << 29, MapTileMaxZoom},
         (std::int64_t{1} << 29) - 1}, // the zoom is held to the highest
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " z" << c.zoom);
        EXPECT_EQ(mapTileForMapPoint(c.point, c.zoom, MapTileRows::FromNorth), c.fromNorth);
        const MapTile south = mapTileForMapPoint(c.point, c.zoom, MapTileRows::FromSouth);
        EXPECT_EQ(south.column, c.fromNorth.column);
        EXPECT_EQ(south.row, c.rowFromSouth);
        // Both numberings name one rectangle, and it holds the point when the point is inside the world.
        EXPECT_EQ(mapRectForMapTile(south, MapTileRows::FromSouth), mapRectForMapTile(c.fromNorth, MapTileRows::FromNorth));
        if (c.point.x >= 0 && c.point.x < W && c.point.y >= 0 && c.point.y < W) {
            EXPECT_TRUE(mapRectContainsPoint(mapRectForMapTile(c.fromNorth, MapTileRows::FromNorth), c.point));
        }
    }
}

TEST(MapGeometry, SineOfLatitudeIsWithinAnUlpOfTheLibrary)
{
    // Every latitude a projection meets, in steps that hit no special values, and the ends.
    for (double latitude = -90; latitude <= 90; latitude += 0.000731) {
        const double expected = std::sin(latitude * 3.141592653589793 / 180);
        ASSERT_NEAR(sineOfLatitude(latitude), expected, 2.3e-16) << latitude;
    }
    EXPECT_NEAR(sineOfLatitude(90), 1, 2.3e-16);
    EXPECT_NEAR(sineOfLatitude(-90), -1, 2.3e-16);
    EXPECT_EQ(sineOfLatitude(0), 0);
    // Beyond the poles and NaN: the library's answer.
    EXPECT_EQ(sineOfLatitude(135), std::sin(135 * 3.141592653589793 / 180));
    EXPECT_TRUE(std::isnan(sineOfLatitude(std::nan(""))));
}

TEST(MapGeometry, PolylineBounds)
{
    EXPECT_TRUE(mapRectIsNull(Polyline().boundingMapRect()));
    const Polyline line({{5, 1}, {2, 8}, {3, 3}});
    EXPECT_EQ(line.pointCount(), 3u);
    EXPECT_EQ(line.boundingMapRect(), (MapRect{{2, 1}, {3, 7}}));
    const std::vector<LocationCoordinate2D> coordinates{{0, 0}, {10, 10}};
    const Polyline fromCoordinates = Polyline::withCoordinates(coordinates);
    EXPECT_EQ(fromCoordinates.points().front(), mapPointForCoordinate({0, 0}));
    EXPECT_EQ(fromCoordinates.boundingMapRect().maxX(), mapPointForCoordinate({10, 10}).x);
}

} // namespace
