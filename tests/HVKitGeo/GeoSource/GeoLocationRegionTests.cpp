#include "GeoLocationCoordinate2D.h"
#include "GeoLocationRegion.h"
#include "GeoLocationRegionCollection.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

GeoLocationRegion region(double latitude, double longitude, double latitudeDelta, double longitudeDelta)
{
    return {{latitude, longitude}, {latitudeDelta, longitudeDelta}};
}

TEST(GeoLocationCoordinate2D, EqualityValidityAndText)
{
    EXPECT_TRUE(GeoLocationCoordinate2DEquals({48, 11}, {48.000009, 11}));
    EXPECT_FALSE(GeoLocationCoordinate2DEquals({48, 11}, {48.00002, 11}));
    EXPECT_FALSE(GeoLocationCoordinate2DIsValid({0, 0}));
    EXPECT_FALSE(GeoLocationCoordinate2DIsValid(GeoLocationCoordinate2DZero));
    EXPECT_FALSE(GeoLocationCoordinate2DIsValid({NAN, 11}));
    EXPECT_FALSE(GeoLocationCoordinate2DIsValid({91, 11}));
    EXPECT_TRUE(GeoLocationCoordinate2DIsValid({-90, 180}));
    EXPECT_EQ(GeoLocationCoordinate2DGetString({48.1, -11.5}), QStringLiteral("48.100000, -11.500000"));
    EXPECT_TRUE(GeoLocationRegionEquals(GeoLocationRegionWorld, region(0, 0, 170.10225, 360)));
    EXPECT_FALSE(GeoLocationRegionIsValid(region(48, 11, 0, 1)));
    EXPECT_TRUE(GeoLocationRegionIsValid(region(48, 11, 1, 1)));
}

TEST(GeoLocationCoordinate2D, DistanceOnTheSphere)
{
    // Closer than the equality tolerance: exactly 0; just beyond it: positive.
    EXPECT_EQ(GeoLocationCoordinate2DDistance({48, 11}, {48.000009, 11}), 0);
    EXPECT_GT(GeoLocationCoordinate2DDistance({48, 11}, {48.00002, 11}), 0);
    // The sphere of radius 6378.137 km (a Geod(a=b=6378137) inverse); the law of cosines loses
    // a few micrometres at this length.
    EXPECT_NEAR(GeoLocationCoordinate2DDistance({48, 11}, {48.001, 11}), 111.31949079297011, 1e-4);
    EXPECT_NEAR(GeoLocationCoordinate2DDistance({0, 0}, {0, 180}), M_PI * 6378137, 1e-6);
    // {0, 0} is an ordinary coordinate here.
    EXPECT_NEAR(GeoLocationCoordinate2DDistance({0, 0}, {0, 1}), M_PI / 180 * 6378137, 1e-6);
}

TEST(GeoLocationCoordinate2D, AntipodesGiveHalfTheCircumferenceNotNaN)
{
    // For these pairs the cosine of the central angle rounds to just below -1; unclamped, acos
    // answered NaN.
    const CLLocationCoordinate2D pairs[][2] = {
        {{1.3482, -37.6648}, {-1.3482, 142.3352}},
        {{65.758, -133.7954}, {-65.758, 46.2046}},
        {{-29.8751, -159.296}, {29.8751, 20.704}},
    };
    for (const auto &pair : pairs)
        EXPECT_DOUBLE_EQ(GeoLocationCoordinate2DDistance(pair[0], pair[1]), M_PI * 6378137) << pair[0].latitude;
}

TEST(GeoLocationCoordinate2D, MissingCoordinatesAreReported)
{
    OutputCapture capture;
    GeoLocationCoordinate2DDistance(GeoLocationCoordinate2DZero, {1, 1});
    GeoLocationCoordinate2DDistanceToLine({1, 1}, {1, 2}, GeoLocationCoordinate2DZero);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for GeoLocationCoordinate2DEquals(a, GeoLocationCoordinate2DZero) == 0"))
        << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for GeoLocationCoordinate2DEquals(b, GeoLocationCoordinate2DZero) == 0"))
        << log.constData();
}

TEST(GeoLocationCoordinate2D, DistanceToASegment)
{
    // The foot of the perpendicular inside the segment: measured to it.
    EXPECT_NEAR(GeoLocationCoordinate2DDistanceToLine({1, 5}, {0, 0}, {0, 10}),
                GeoLocationCoordinate2DDistance({1, 5}, {0, 5}), 1e-9);
    // Beyond an end: the far value, however close the end point is.
    EXPECT_EQ(GeoLocationCoordinate2DDistanceToLine({0, 10.0001}, {0, 0}, {0, 10}), GeoLocationFarValue);
    // A segment of one point measures to that point.
    EXPECT_NEAR(GeoLocationCoordinate2DDistanceToLine({1, 1}, {0, 0}, {0, 0.000001}),
                GeoLocationCoordinate2DDistance({1, 1}, {0, 0}), 1e-9);
}

TEST(GeoLocationRegion, ContainmentClampsEdgesAndIncludesThem)
{
    struct Case
    {
        GeoLocationRegion region;
        CLLocationCoordinate2D coordinate;
        bool contained;
    };
    const std::vector<Case> cases = {
        {region(10, 10, 2, 2), {11, 11}, true}, // corner
        {region(10, 10, 2, 2), {9, 10}, true},  // south edge
        {region(10, 10, 2, 2), {11.001, 10}, false},
        {region(80, 0, 20, 10), {88, 0}, false}, // the region ends at 85.051125
        {region(80, 0, 20, 10), {85.051125, 0}, true},
        {region(0, 179, 4, 4), {0, 179.5}, true}, // across 180°: it stops there
        {region(0, 179, 4, 4), {0, -179}, false},
        {region(0, 0, 2, 2), {0, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.coordinate.latitude << "," << c.coordinate.longitude);
        EXPECT_EQ(GeoLocactionRegionContainsCoordinate(c.region, c.coordinate), c.contained);
        EXPECT_EQ(GeoLocationCoordinate2DContainedInRegion(c.coordinate, c.region), c.contained);
        EXPECT_EQ(GeoLocationRegionContainsCLLocation(c.region, CLLocation(c.coordinate.latitude, c.coordinate.longitude)),
                  c.contained);
    }
    OutputCapture capture;
    EXPECT_FALSE(GeoLocationCoordinate2DContainedInRegion({1, 1}, GeoLocationRegionZero));
    EXPECT_TRUE(capture.standardError().contains(
        "#ensure failed for GeoLocationRegionEquals(r, GeoLocationRegionZero) == 0"));
}

TEST(GeoLocationRegion, IntersectionIncludesTouching)
{
    const GeoLocationRegion a = region(10, 10, 2, 2);
    EXPECT_TRUE(GeoLocationRegionIntersects(a, region(10, 12, 2, 2)));   // shares the east edge
    EXPECT_TRUE(GeoLocationRegionIntersects(a, region(10, 10, 1, 1)));   // inside
    EXPECT_TRUE(GeoLocationRegionIntersects(region(10, 10, 1, 1), a));   // around
    EXPECT_FALSE(GeoLocationRegionIntersects(a, region(10, 12.1, 2, 2)));
    EXPECT_FALSE(GeoLocationRegionIntersects(a, region(13, 10, 1.9, 2)));
    // Clamped at 180: a region beyond it meets only what reaches 180.
    EXPECT_TRUE(GeoLocationRegionIntersects(region(0, 179, 4, 4), region(0, 185, 10, 10)));
    EXPECT_FALSE(GeoLocationRegionIntersects(region(0, 179, 4, 4), region(0, -179, 1, 1)));
}

TEST(GeoLocationRegion, PerimeterExtendAndUnion)
{
    const GeoLocationRegion perimeter = GeoLocationRegionMakeWithPerimeter({60, 10}, 1000);
    EXPECT_EQ(perimeter.center, CLLocationCoordinate2DMake(60, 10));
    EXPECT_DOUBLE_EQ(perimeter.span.latitudeDelta, 0.00898359364789584);
    EXPECT_DOUBLE_EQ(perimeter.span.longitudeDelta, 0.0140271152352449);

    const GeoLocationRegion point = GeoLocationRegionMakeExtend(GeoLocationRegionZero, {48, 11});
    EXPECT_EQ(point, region(48, 11, 0, 0));
    const GeoLocationRegion extended = GeoLocationRegionMakeExtend(region(10, 10, 2, 2), {14, 8});
    EXPECT_TRUE(GeoLocationRegionEquals(extended, region(11.5, 9.5, 5, 3)));
    // The coordinate itself is not clamped.
    const GeoLocationRegion beyond = GeoLocationRegionMakeExtend(region(0, 179, 4, 4), {0, 190});
    EXPECT_TRUE(GeoLocationRegionEquals(beyond, region(0, 183.5, 4, 13)));

    // With the zero region the other region comes back unchanged (not clamped).
    const GeoLocationRegion wide = region(80, 0, 20, 400);
    EXPECT_EQ(GeoLocationRegionMakeUnion(GeoLocationRegionZero, wide), wide);
    EXPECT_EQ(GeoLocationRegionMakeUnion(wide, GeoLocationRegionZero), wide);
    // Two regions: clamped.
    const GeoLocationRegion united = GeoLocationRegionMakeUnion(wide, region(0, 0, 2, 2));
    EXPECT_TRUE(GeoLocationRegionEquals(united, region((85.051125 - 1) / 2, 0, 86.051125, 360)));
    EXPECT_TRUE(GeoLocationRegionEquals(GeoLocationRegionMakeUnion(region(0, 0, 2, 2), region(10, 10, 2, 2)),
                                        region(5, 5, 12, 12)));
}

TEST(GeoLocationRegion, DistanceToARegionFindsCornersAndEdges)
{
    const GeoLocationRegion r = region(10, 10, 2, 2);
    EXPECT_EQ(GeoLocationCoordinate2DDistanceToRegion({10.5, 10.5}, r), 0);
    // North of the north edge: the edge's foot.
    EXPECT_NEAR(GeoLocationCoordinate2DDistanceToRegion({12, 10}, r), GeoLocationCoordinate2DDistance({12, 10}, {11, 10}),
                1e-6);
    // Off a corner, where no foot lies on an edge: the corner.
    EXPECT_NEAR(GeoLocationCoordinate2DDistanceToRegion({12, 12}, r), GeoLocationCoordinate2DDistance({12, 12}, {11, 11}),
                1e-6);
}

TEST(GeoLocationRegionCollection, AddIntersectAndMerge)
{
    GeoLocationRegionCollection collection;
    EXPECT_FALSE(collection.intersectsRegion(region(10, 10, 2, 2)));
    collection.addRegion(region(10, 10, 2, 2));
    EXPECT_TRUE(collection.intersectsRegion(region(11, 11, 2, 2)));
    EXPECT_FALSE(collection.intersectsRegion(region(20, 20, 2, 2)));
    collection.addRegion(region(20, 20, 2, 2));
    // A region bridging both merges the three into one that covers the gap between them.
    collection.unionRegion(region(15, 15, 10, 10));
    EXPECT_TRUE(collection.intersectsRegion(region(15, 15, 0.5, 0.5)));
    EXPECT_TRUE(collection.intersectsRegion(region(20.5, 9.5, 0.2, 0.2)));
    EXPECT_FALSE(collection.debugQuickLookObject().isNull());

    OutputCapture capture;
    collection.addRegion(region(0, 0, 0, 0));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for GeoLocationRegionIsValid(region)"));
}

} // namespace
