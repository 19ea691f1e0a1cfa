/*
 * Checks how the manager files locations, paths and routes under the map tiles of zoom 13, keeping
 * one region object per tile. The tests set coordinates, have the manager link the object to its
 * tiles, then compare the links, the cached regions and the rows SQLite reads from the store.
 * Regions outlive their members: deleting a member leaves its region behind, and an emptied region
 * goes only when the cache is loaded again after a flush, with a save to carry that into the
 * store.
 */
#include "TNStoreFixture.h"

#include "GeoLocationPixelProjection.h"
#include "TNLocation.h"
#include "TNRegion.h"

#include <algorithm>

namespace TrackNetworkModelManagerRegionsTests {

// The centre of a zoom-13 tile (rows from the north).
CLLocationCoordinate2D tileCentre(std::int64_t x, std::int64_t y)
{
    // The projection's pixel rows count from the south, hence the subtraction: tile (100, 100) has
    // its centre at x = 256 * 100 + 128 = 25728 and y = 256 * 8092 - 128 = 2071424.
    return GeoLocationPixelProjection::sharedInstance().coordinateForPixelCoordinate(
        {256.0 * double(x) + 128, 256.0 * double(8192 - y) - 128, 13});
}

// The area from the centre of one tile to the centre of another: it touches exactly the block.
GeoLocationRegion areaBetweenTiles(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    const CLLocationCoordinate2D a = tileCentre(x0, y0), b = tileCentre(x1, y1);
    // The edges run through tile centres, half a tile from the nearest border, so rounding can't
    // pull in another row or column.
    return {{(a.latitude + b.latitude) / 2, (a.longitude + b.longitude) / 2},
            {std::abs(a.latitude - b.latitude), std::abs(a.longitude - b.longitude)}};
}

class RegionIndexTest : public TNStoreFixture
{
protected:
    // The location is inserted bare, so its links come from the explicit call, which must follow
    // setCoordinate.
    std::shared_ptr<TNLocation> locationAt(CLLocationCoordinate2D coordinate)
    {
        auto location = std::dynamic_pointer_cast<TNLocation>(insert(QStringLiteral("TNLocation")));
        location->setCoordinate(coordinate);
        manager->updateRegionsForLocation(location);
        return location;
    }
};

TEST_F(RegionIndexTest, aLocationJoinsEveryTileItsPerimeterTouches)
{
    // Half a tile in degrees, about 0.022. As a longitude it is the middle of column 4096, which
    // starts at 0.
    const double halfTile = 360.0 / 8192 / 2;
    const struct
    {
        const char *where;
        CLLocationCoordinate2D coordinate;
        qsizetype tiles;
    } cases[] = {
        {"inside a tile", {-0.02, halfTile}, 1},
        {"on the equator between two rows", {0, halfTile}, 2},
        {"on the corner of four tiles", {0, 0}, 4},
    };
    // The cases make 1 + 2 + 4 = 7 links but reach only columns and rows 4095 and 4096, so the
    // later ones must reuse regions of the earlier ones.
    for (const auto &entry : cases)
        EXPECT_EQ(locationAt(entry.coordinate)->objectsForKey(QStringLiteral("regions")).size(), entry.tiles) << entry.where;
    // Tiles are shared, one region each: 4 in all around (0, 0).
    EXPECT_EQ(manager->cachedRegionsCount(), 4u);
    platform::Error error;
    ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNRegion")), QStringLiteral("4"));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    // Moving a location relinks it.
    auto moved = locationAt({-0.02, halfTile});
    moved->setCoordinate(tileCentre(100, 100));
    manager->updateRegionsForLocation(moved);
    // One link means the old tile was let go as well as the new one joined; a mere addition would
    // give two.
    ASSERT_EQ(moved->objectsForKey(QStringLiteral("regions")).size(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<TNRegion>(moved->objectsForKey(QStringLiteral("regions")).first())->indexCoordinate(),
              (GeoLocationIndexCoordinate{100, 100, 0}));
}

TEST_F(RegionIndexTest, queriesOfJustUnderAndOverAThousandTilesAgree)
{
    // All three lie in both blocks. 4024 is the last column of the second block and 3036 the last
    // row of the first, so a query that leaves out its edge shows up.
    for (const auto &[x, y] : {std::pair{4001, 3001}, {4024, 3036}, {4010, 3020}})
        locationAt(tileCentre(x, y));
    locationAt(tileCentre(4030, 3000)); // outside both blocks
    const auto tileWalk = manager->regionsForCoordinateRegion(areaBetweenTiles(4000, 3000, 4026, 3036)); // 27 x 37 = 999
    const auto scan = manager->regionsForCoordinateRegion(areaBetweenTiles(4000, 3000, 4024, 3039));     // 25 x 40 = 1000
    ASSERT_EQ(tileWalk.size(), 3);
    // The lists are compared in order, so both block sizes must also sort their regions alike.
    EXPECT_EQ(tileWalk, scan);
    EXPECT_EQ(tileWalk.first()->indexCoordinate(), (GeoLocationIndexCoordinate{4001, 3001, 0}));
    EXPECT_EQ(manager->cachedRegionsCount(), 4u) << "queries create no region";
    EXPECT_TRUE(manager->regionsForCoordinateRegion(areaBetweenTiles(10, 10, 12, 12)).isEmpty());
}

TEST_F(RegionIndexTest, regionsLeftEmptyAreDroppedAtTheNextLoad)
{
    auto location = locationAt(tileCentre(200, 300));
    EXPECT_FALSE(manager->addRegionForIndexCoordinate({200, 300, 0})) << "one region per tile";
    platform::Error error;
    ASSERT_TRUE(manager->save(&error));
    context->deleteObject(location);
    ASSERT_TRUE(manager->save(&error));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNRegion")), QStringLiteral("1"));

    // After the flush the load starts from the store again. It drops the empty region in the
    // context, while the row stays until the save below.
    manager->flush();
    manager->ensureCachedRegions();
    EXPECT_EQ(manager->cachedRegionsCount(), 0u);
    EXPECT_EQ(manager->regionForCoordinate(tileCentre(200, 300)), nullptr);
    ASSERT_TRUE(manager->save(&error));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNRegion")), QStringLiteral("0"));
}

// Which regions are empty is asked of the store; it must agree with the context's unsaved
// changes, count paths and routes as well as locations, and leave the members unloaded.
TEST_F(RegionIndexTest, theLoadDropsExactlyTheRegionsWithNothingLinked)
{
    auto tile = [](std::int64_t x) { return GeoLocationIndexCoordinate{x, 10, 0}; };
    auto kept = locationAt(tileCentre(10, 10));
    manager->addRegionForIndexCoordinate(tile(11))->addObjects({insert(QStringLiteral("TNPath"))}, QStringLiteral("paths"));
    manager->addRegionForIndexCoordinate(tile(12))->addObjects({insert(QStringLiteral("TNRoute"))}, QStringLiteral("routes"));
    auto emptiedAndSaved = locationAt(tileCentre(13, 10));
    auto emptiedUnsaved = locationAt(tileCentre(14, 10));
    auto replaced = locationAt(tileCentre(15, 10));
    platform::Error error;
    ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
    context->deleteObject(emptiedAndSaved);
    context->deleteObject(replaced);
    ASSERT_TRUE(manager->save(&error));
    context->deleteObject(emptiedUnsaved);
    // For tile 15 the store says empty while the context holds a new, unsaved location; tile 14 is
    // the reverse. Going by the store alone would drop 15 and keep 14.
    locationAt(tileCentre(15, 10));

    auto cachedTiles = [&] {
        QList<std::int64_t> columns;
        for (const auto &region : manager->allRegions())
            columns << region->indexCoordinate().x;
        std::sort(columns.begin(), columns.end());
        return columns;
    };
    // Set before the first load: regions are dropped while loading, so a writable load would
    // already have removed 13 and 14.
    manager->setReadOnly(true);
    manager->flush();
    EXPECT_EQ(cachedTiles(), (QList<std::int64_t>{10, 11, 12, 13, 14, 15})) << "a read-only network deletes nothing";
    manager->setReadOnly(false);
    // Flushed again because the cache filled under read-only still holds 13 and 14.
    manager->flush();
    EXPECT_EQ(cachedTiles(), (QList<std::int64_t>{10, 11, 12, 15}));
    ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT regionLongitude_i FROM TNRegion ORDER BY 1")).split(QLatin1Char('\n')),
              (QStringList{"10", "11", "12", "15"}));

    close();
    open();
    EXPECT_EQ(cachedTiles(), (QList<std::int64_t>{10, 11, 12, 15}));
    // cachedTiles has run the load and read just the index coordinates, so a relationship that is
    // no fault any more was read by the load itself.
    for (const auto &region : manager->allRegions())
        for (const char *key : {"locations", "paths", "routes"})
            EXPECT_TRUE(region->hasFaultForRelationshipNamed(QString::fromLatin1(key))) << key << " loaded by the load";
}

} // namespace TrackNetworkModelManagerRegionsTests
