/*
 * Checks the order, bounds and early stop of the tile walks declared in
 * GeoLocationIndexCoordinate.h. The callbacks record what each walk offers in a vector, which the
 * tests compare with hand-worked sequences or sizes. The region and radius walks start at the
 * centre and move out ring by ring, numbering the tiles as they go, while the rectangle walk goes
 * column by column and passes no index.
 */
#include "GeoLocationIndexCoordinate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Visit
{
    std::int64_t x;
    std::int64_t y;
    std::uint64_t index;

    // Compares the index as well as the position, so a right tile offered at the wrong step still
    // fails.
    friend bool operator==(const Visit &, const Visit &) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Visit. A
// failure then prints (4,5#1) for column 4, row 5, index 1.
void PrintTo(const Visit &visit, std::ostream *out)
{
    *out << "(" << visit.x << "," << visit.y << "#" << visit.index << ")";
}

std::vector<Visit> walkRegion(GeoLocationIndexRegion region, std::uint64_t stopAfter = ~0ull)
{
    std::vector<Visit> visits;
    GeoLocationIndexCoordinateIterateWithRegion(region, [&](GeoLocationIndexCoordinate c, std::uint64_t index, bool &stop) {
        // Visit does not store z, so the zoom is checked here.
        EXPECT_EQ(c.z, region.center.z);
        visits.push_back({c.x, c.y, index});
        // Tested after the push, so the tile that reaches the limit is kept, and even a limit of 0
        // records one visit.
        stop = visits.size() >= stopAfter;
    });
    return visits;
}

TEST(GeoLocationIndexCoordinate, ZeroConstants)
{
    // The zero region is centred on -1, -1, not on the zero coordinate.
    EXPECT_EQ(GeoLocationIndexRegionZero.center, (GeoLocationIndexCoordinate{-1, -1, 0}));
    EXPECT_EQ(GeoLocationIndexRegionZero.horizontalWidth, 0u);
    EXPECT_EQ(GeoLocationIndexCoordinateZero, (GeoLocationIndexCoordinate{0, 0, 0}));
}

TEST(GeoLocationIndexCoordinate, RegionWalkGoesOutwardsWithinBounds)
{
    EXPECT_EQ(walkRegion({{5, 5, 9}, 0, 0}), (std::vector<Visit>{{5, 5, 0}}));
    // Widths 3 and 1: one ring, of which only the centre row passes the bounds.
    EXPECT_EQ(walkRegion({{5, 5, 9}, 3, 1}), (std::vector<Visit>{{5, 5, 0}, {4, 5, 1}, {6, 5, 2}}));
    // Widths 2 and 2: the whole first ring, rows first (north and south per column), then columns.
    EXPECT_EQ(walkRegion({{5, 5, 9}, 2, 2}),
              (std::vector<Visit>{{5, 5, 0}, {4, 4, 1}, {4, 6, 2}, {5, 4, 3}, {5, 6, 4}, {6, 4, 5}, {6, 6, 6},
                                  {4, 5, 7}, {6, 5, 8}}));
    // Widths 4 and 2: two rings; the second contributes only its west and east column tiles in rows 4-6.
    const std::vector<Visit> wide = walkRegion({{5, 5, 9}, 4, 2});
    // Fatal on a mismatch, because wide[9] and back() below need the elements to exist. The 15
    // tiles are columns 3-7 times rows 4-6.
    ASSERT_EQ(wide.size(), 15u);
    EXPECT_EQ(wide[9], (Visit{3, 4, 9}));
    EXPECT_EQ(wide.back(), (Visit{7, 6, 14}));
    // Stopping in the first call ends the walk there.
    EXPECT_EQ(walkRegion({{5, 5, 9}, 4, 4}, 1).size(), 1u);
    // The third tile lies inside the first ring, so this covers a stop partway through a ring.
    EXPECT_EQ(walkRegion({{5, 5, 9}, 4, 4}, 3).size(), 3u);
}

TEST(GeoLocationIndexCoordinate, WalksNeverOfferTilesBeforeColumnOrRowZero)
{
    // A block around tile (0, 0): the tiles west and north of it do not exist, and nothing is
    // offered twice.
    const std::vector<Visit> visits = walkRegion({{0, 0, 3}, 2, 2});
    // Indexes count only offered tiles: (0,-1) is skipped without using a number, so (0,1) gets 1.
    EXPECT_EQ(visits, (std::vector<Visit>{{0, 0, 0}, {0, 1, 1}, {1, 1, 2}, {1, 0, 3}}));
    std::vector<Visit> ring;
    GeoLocationIndexCoordinateIterateWithRadius({0, 1, 3}, 2, [&](GeoLocationIndexCoordinate c, std::uint64_t index, bool &) {
        ring.push_back({c.x, c.y, index});
    });
    for (std::size_t i = 0; i < ring.size(); ++i) {
        EXPECT_GE(ring[i].x, 0);
        EXPECT_GE(ring[i].y, 0);
        EXPECT_EQ(ring[i].index, i);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(ring[i].x == ring[j].x && ring[i].y == ring[j].y) << i << " " << j;
    }
    EXPECT_EQ(ring.size(), 12u); // columns 0-2, rows 0-3
}

TEST(GeoLocationIndexCoordinate, RadiusWalkHasNoBounds)
{
    std::vector<Visit> visits;
    GeoLocationIndexCoordinateIterateWithRadius({5, 5, 4}, 1, [&](GeoLocationIndexCoordinate c, std::uint64_t index, bool &) {
        visits.push_back({c.x, c.y, index});
    });
    EXPECT_EQ(visits.size(), 9u);
    EXPECT_EQ(visits[1], (Visit{4, 4, 1}));
    EXPECT_EQ(visits[8], (Visit{6, 5, 8}));
    visits.clear();
    GeoLocationIndexCoordinateIterateWithRadius({5, 5, 4}, 0, [&](GeoLocationIndexCoordinate c, std::uint64_t index, bool &) {
        visits.push_back({c.x, c.y, index});
    });
    EXPECT_EQ(visits, (std::vector<Visit>{{5, 5, 0}}));
    visits.clear();
    GeoLocationIndexCoordinateIterateWithRadius({5, 5, 4}, 3, [&](GeoLocationIndexCoordinate c, std::uint64_t index, bool &stop) {
        visits.push_back({c.x, c.y, index});
        // Set during the centre call, so none of the 48 tiles in the three rings follows.
        stop = true;
    });
    EXPECT_EQ(visits.size(), 1u);
}

TEST(GeoLocationIndexCoordinate, RectangleWalkColumnByColumnAtTheFirstZoom)
{
    std::vector<GeoLocationIndexCoordinate> visits;
    // The corners come in either order: columns 5 and 3 still walk from 3 up to 5. The zoom is
    // taken from the first corner, 7, and the 12 is ignored.
    GeoLocationIndexCoordinateIterate({5, 2, 7}, {3, 4, 12}, [&](GeoLocationIndexCoordinate c, bool &) {
        visits.push_back(c);
    });
    ASSERT_EQ(visits.size(), 9u);
    EXPECT_EQ(visits[0], (GeoLocationIndexCoordinate{3, 2, 7}));
    EXPECT_EQ(visits[1], (GeoLocationIndexCoordinate{3, 3, 7}));
    EXPECT_EQ(visits[2], (GeoLocationIndexCoordinate{3, 4, 7}));
    EXPECT_EQ(visits[3], (GeoLocationIndexCoordinate{4, 2, 7}));
    EXPECT_EQ(visits[8], (GeoLocationIndexCoordinate{5, 4, 7}));
    // Bounds below 0 are raised to 0.
    visits.clear();
    // Columns -2 to 1 shrink to 0-1 and rows -1 to 0 shrink to row 0, leaving two tiles.
    GeoLocationIndexCoordinateIterate({-2, -1, 1}, {1, 0, 1}, [&](GeoLocationIndexCoordinate c, bool &) {
        visits.push_back(c);
    });
    EXPECT_EQ(visits, (std::vector<GeoLocationIndexCoordinate>{{0, 0, 1}, {1, 0, 1}}));
    visits.clear();
    GeoLocationIndexCoordinateIterate({5, 2, 7}, {3, 4, 7}, [&](GeoLocationIndexCoordinate c, bool &stop) {
        visits.push_back(c);
        stop = true;
    });
    EXPECT_EQ(visits.size(), 1u);
}

} // namespace
