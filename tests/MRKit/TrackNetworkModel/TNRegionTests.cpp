/*
 * Checks the division of the map into zoom 13 tiles, the predicates that pick tiles by their
 * stored indexes, and a stored region that covers one tile. Coordinates and regions are first
 * turned into x and y, with y counted southwards; the same pair then serves as the search key and
 * as the source of a tile's area.
 */
#include "TNStoreFixture.h"

#include "TNRegion.h"

namespace TNRegionTests {

TEST(TNRegionTileTest, coordinatesFallIntoZoom13TilesCountedFromTheNorth)
{
    // Zoom 13 has 2^13 = 8192 tiles per side. Longitude 8.54 gives (180 + 8.54) / 360 * 8192 =
    // 4290.33, so column 4290. The equator itself belongs to the row north of it, 4095; just south
    // of it row 4096 begins.
    const struct
    {
        double latitude;
        double longitude;
        std::int64_t x;
        std::int64_t y;
    } cases[] = {
        {0, 0, 4096, 4095},
        {-0.001, 0, 4096, 4096},
        {85.051125, 0, 4096, 0},
        {-85.051125, 0, 4096, 8191},
        {0, -180, 0, 4095},
        {0, 180, 8191, 4095}, // the east edge of the last column, not one past the map
        {47.37, 8.54, 4290, 2868}, // px 4290.33, row from the south 5323.05
    };
    for (const auto &entry : cases) {
        const auto index = TNRegion::indexCoordinateForCoordinate({entry.latitude, entry.longitude});
        EXPECT_EQ(index, (GeoLocationIndexCoordinate{entry.x, entry.y, 13})) << entry.latitude << ", " << entry.longitude;
    }
}

TEST(TNRegionTileTest, regionsCoverTheTilesBetweenTheirCornersCutAtTheMapEdge)
{
    GeoLocationIndexCoordinate lower, upper;
    ASSERT_TRUE(TNRegion::getIndexCoordinateBoundsForRegion({{47.37, 8.54}, {0, 0}}, &lower, &upper));
    EXPECT_EQ(lower.x, upper.x);
    EXPECT_EQ(lower.y, upper.y);

    // The region spans 70 to 90 north. As y grows southwards, the lower bound belongs to the north
    // edge and the upper bound to latitude 70.
    ASSERT_TRUE(TNRegion::getIndexCoordinateBoundsForRegion({{80, 0}, {20, 0.1}}, &lower, &upper));
    EXPECT_EQ(lower.y, 0) << "the north edge is cut at 85.051125";
    EXPECT_EQ(upper.y, TNRegion::indexCoordinateForCoordinate({70, 0}).y);
    EXPECT_EQ(lower.x, TNRegion::indexCoordinateForCoordinate({80, -0.05}).x);
    EXPECT_EQ(upper.x, TNRegion::indexCoordinateForCoordinate({80, 0.05}).x);

    // A missing record is reported and not written through.
    EXPECT_TRUE(TNRegion::getIndexCoordinateBoundsForRegion({{0, 0}, {1, 1}}, nullptr, &upper));
}

TEST(TNRegionTileTest, predicatesSelectOneTileOrABlockInclusively)
{
    EXPECT_EQ(TNRegion::predicateForIndexCoordinate({4096, 4095, 13})->predicateFormat(),
              QStringLiteral("regionLatitude_i == 4095 AND regionLongitude_i == 4096"));
    EXPECT_EQ(TNRegion::predicateForBetweenIndexCoordinate({1, 2, 13}, {3, 4, 13})->predicateFormat(),
              QStringLiteral("regionLatitude_i >= 2 AND regionLatitude_i <= 4 AND regionLongitude_i >= 1 AND "
                             "regionLongitude_i <= 3"));
}

using TNRegionTest = TNStoreFixture;

TEST_F(TNRegionTest, aTileKnowsItsAreaAndWhetherAnythingLiesInIt)
{
    auto region = std::dynamic_pointer_cast<TNRegion>(insert(QStringLiteral("TNRegion")));
    ASSERT_TRUE(region);
    region->setIndexCoordinate({4096, 4095, 13});
    // Only x and y are kept, so the zoom reads back as 0 and not as the 13 passed in.
    EXPECT_EQ(region->indexCoordinate(), (GeoLocationIndexCoordinate{4096, 4095, 0}));
    const GeoLocationRegion area = region->region();
    EXPECT_NEAR(area.center.latitude - area.span.latitudeDelta / 2, 0.0, 1e-9) << "south edge on the equator";
    EXPECT_NEAR(area.center.longitude - area.span.longitudeDelta / 2, 0.0, 1e-9) << "west edge on the prime meridian";
    // One tile is 360 / 8192 degrees wide.
    EXPECT_NEAR(area.span.longitudeDelta, 0.0439453125, 1e-9);

    EXPECT_TRUE(region->isEmpty());
    auto location = insert(QStringLiteral("TNLocation"));
    region->addObjects({location}, QStringLiteral("locations"));
    EXPECT_FALSE(region->isEmpty());
    // The location is taken out first, so the route alone decides the last check.
    region->removeObject(location, QStringLiteral("locations"));
    region->addObjects({insert(QStringLiteral("TNRoute"))}, QStringLiteral("routes"));
    EXPECT_FALSE(region->isEmpty());
}

} // namespace TNRegionTests
