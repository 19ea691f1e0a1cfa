/*
 * Checks closed outlines of map regions, built from a rectangle, from the coarse hull of a path or
 * of locations, or as a copy of a point path. The outlines are then tested for overlap, joined by
 * hull or union, and compared by content and hash. Outlines made from rectangles measure in map
 * points, whereas one copied from a map-point path goes on measuring in metres, so an accuracy
 * takes its unit from the outline.
 */
#include "MKMapRegionPath.h"

#include "CLLocation+CLLocationAdditions.h"
#include "MKMapPointPath.h"
#include "OutputCapture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace mapRegionPathTests {

using PointSet = std::set<std::pair<double, double>>;

std::shared_ptr<MKMapRegionPath> rect(double x, double y, double width, double height)
{
    return MKMapRegionPath::initWithMapRect(MKMapRectMake(x, y, width, height));
}

// Keeps order and repeats, so a closed outline shows its first point twice.
std::vector<CGPoint> points(const HVCGPointPath &path)
{
    std::vector<CGPoint> result;
    for (std::size_t index = 0; index < path.count(); ++index)
        result.push_back(path.pointAtIndex(index));
    return result;
}

// For hulls, where only the corners matter: the set drops the repeated closing point and ignores
// where the outline starts and which way it runs.
PointSet distinctPoints(const HVCGPointPath &path)
{
    PointSet set;
    for (const CGPoint &point : points(path))
        set.insert({point.x, point.y});
    return set;
}

// A map-point path along the parabola y = x² for x = 0 … n − 1: convex, so the hull of its
// group boxes shows where each group ended.
std::shared_ptr<MKMapPointPath> parabola(int n)
{
    // The capacity is at least 1 even for n = 0, which gives a path without points.
    auto path = HVCGPointPath::pointPathWithCapacity(std::size_t(std::max(n, 1)));
    for (int x = 0; x < n; ++x)
        path->appendPoint({double(x), double(x) * x});
    return MKMapPointPath::initWithPointPath(path, 1);
}

TEST(MKMapRegionPathTests, RectangleOutlineRunsFromTheMinimumCorner)
{
    const auto region = rect(10, 20, 30, 40);
    // Four corners and the first one again, which closes the outline.
    EXPECT_EQ(region->count(), 5u);
    EXPECT_EQ(region->bounds(), MKMapRectMake(10, 20, 30, 40));
    // The order is part of the check: first along y, then along x, and back. The length is 2 * (30
    // + 40) = 140.
    const std::vector<CGPoint> expected{{10, 20}, {10, 60}, {40, 60}, {40, 20}, {10, 20}};
    EXPECT_EQ(points(*region->pointPath()), expected);
    EXPECT_TRUE(region->pointPath()->isClosedPath());
    // Rectangles measure in map points.
    EXPECT_NEAR(region->pointPath()->length(), 140, 1e-9);

    // A null rect still yields five points, so test the bounds, not the count, to recognise it.
    const auto null = MKMapRegionPath::initWithMapRect(MKMapRectNull);
    EXPECT_EQ(null->count(), 5u);
    EXPECT_TRUE(MKMapRectIsNull(null->bounds()));
}

TEST(MKMapRegionPathTests, CoarseHullIsTakenOverTheCornersOfGroupBoxes)
{
    // 25 points: groups close at indexes 10 and 20, and once more at the end.
    const auto small = MKMapRegionPath::initWithConvexHullForMapPointPath(*parabola(25));
    EXPECT_TRUE(small->pointPath()->isClosedPath());
    // Neighbouring groups share the point where one closes. The boxes are x 0 to 10 with y 0 to
    // 100, x 10 to 20 with y 100 to 400, and x 20 to 24 with y 400 to 576. Their corners (10, 100)
    // and (20, 400) fall inside the hull and are missing here.
    EXPECT_EQ(distinctPoints(*small->pointPath()),
              (PointSet{{0, 0}, {0, 100}, {10, 0}, {10, 400}, {20, 100}, {20, 576}, {24, 400}, {24, 576}}));
    // However coarse, the hull must enclose every point of the path. The hit test admits points
    // lying on the outline itself, such as (0, 0).
    for (int x = 0; x < 25; ++x) {
        const CGPoint point{double(x), double(x) * x};
        EXPECT_TRUE(small->pointPath()->containsPoint(point) || small->pointPath()->hitTestWithPoint(point, 1e-6))
            << x;
    }

    // 5,000 points: groups of 50, about 100 boxes.
    const auto large = MKMapRegionPath::initWithConvexHullForMapPointPath(*parabola(5000));
    const PointSet hull = distinctPoints(*large->pointPath());
    // The first group closes at x = 50, so its box has the corner (50, 0), and the second has
    // (100, 2500). A corner at (10, 0) would mean groups of ten.
    EXPECT_TRUE(hull.contains({50, 0}));
    EXPECT_TRUE(hull.contains({100, 2500}));
    EXPECT_FALSE(hull.contains({10, 0}));
    // At most 5000 / 50 + 1 = 101 boxes with four corners each, so the hull stays small however
    // long the path.
    EXPECT_LE(hull.size(), 4u * (5000 / 50 + 1));
    // Boxes over all groups lose no extreme, so the bounds are exact although the outline is
    // coarse.
    EXPECT_EQ(large->bounds(), MKMapRectMake(0, 0, 4999, 4999.0 * 4999));

    // Nothing to enclose.
    const auto none = MKMapRegionPath::initWithConvexHullForMapPointPath(*parabola(0));
    EXPECT_EQ(none->count(), 0u);
    EXPECT_TRUE(MKMapRectIsNull(none->bounds()));
}

TEST(MKMapRegionPathTests, HullOfLocationsExpectsThree)
{
    const MKMapPoint base = MKMapPointForCoordinate({48.1, 11.5});
    QList<CLLocation> locations;
    for (const auto &[dx, dy] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {50.0, 80.0}})
        locations.append(CLLocationAdditions::locationWithCoordinate2D(
            MKCoordinateForMapPoint({base.x + dx, base.y + dy}), 0.0));
    const auto triangle = MKMapRegionPath::initWithConvexHullForLocations(locations, 1);
    // Three points are one group: the hull is its box.
    EXPECT_EQ(triangle->count(), 5u);
    // The triangle is 100 wide and 80 high, and so is the box that stands for it.
    EXPECT_NEAR(triangle->bounds().size.width, 100, 1e-6);
    EXPECT_NEAR(triangle->bounds().size.height, 80, 1e-6);

    OutputCapture capture;
    // Two locations are reported as too few, and a region is built from them all the same.
    const auto two = MKMapRegionPath::initWithConvexHullForLocations(locations.mid(0, 2), 1);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("locations.count >= 3 (2 >= 3)")) << log.constData();
    EXPECT_NEAR(two->bounds().size.width, 100, 1e-6);
}

TEST(MKMapRegionPathTests, OverlapIsContainmentOrNearnessWithinTheAccuracy)
{
    // Two regions overlap if one holds a point of the other, whatever the accuracy, or if their
    // outlines come strictly closer than the accuracy.
    struct Case
    {
        const char *name;
        MKMapRect a;
        MKMapRect b;
        double accuracy;
        bool intersects;
    };
    // In the plus sign neither bar holds a corner of the other, so only nearness can decide: the
    // outlines cross, 0 apart, which is not below 0 but is below 0.001. The small square inside
    // the large one is 10 from its outline and counts by containment alone.
    const Case cases[] = {
        {"corner inside", MKMapRectMake(0, 0, 100, 100), MKMapRectMake(50, 50, 100, 100), 0, true},
        {"one inside the other", MKMapRectMake(0, 0, 100, 100), MKMapRectMake(10, 10, 5, 5), 0, true},
        {"plus sign at 0", MKMapRectMake(40, 0, 20, 100), MKMapRectMake(0, 40, 100, 20), 0, false},
        {"plus sign above 0", MKMapRectMake(40, 0, 20, 100), MKMapRectMake(0, 40, 100, 20), 0.001, true},
        {"10 apart, accuracy 11", MKMapRectMake(0, 0, 100, 100), MKMapRectMake(110, 0, 100, 100), 11, true},
        {"10 apart, accuracy 9", MKMapRectMake(0, 0, 100, 100), MKMapRectMake(110, 0, 100, 100), 9, false},
        {"10 apart above, accuracy 11", MKMapRectMake(0, 0, 100, 100), MKMapRectMake(0, 110, 100, 100), 11, true},
    };
    // Containment may hold in one direction only, so each pair is asked both ways and must agree.
    for (const Case &c : cases) {
        const auto a = MKMapRegionPath::initWithMapRect(c.a);
        const auto b = MKMapRegionPath::initWithMapRect(c.b);
        EXPECT_EQ(a->intersectsWithRegion(*b, c.accuracy), c.intersects) << c.name;
        EXPECT_EQ(b->intersectsWithRegion(*a, c.accuracy), c.intersects) << c.name << " (swapped)";
    }

    // An outline without points has neither an inside nor a distance.
    const auto empty = MKMapRegionPath::initWithConvexHullForMapPointPath(*parabola(0));
    OutputCapture capture;
    EXPECT_FALSE(empty->intersectsWithRegion(*rect(0, 0, 10, 10), 1000));
    EXPECT_FALSE(rect(0, 0, 10, 10)->intersectsWithRegion(*empty, 1000));
    EXPECT_TRUE(capture.standardError().isEmpty()) << capture.standardError().constData();
}

TEST(MKMapRegionPathTests, HullAndUnionOfRegions)
{
    const auto a = rect(0, 0, 10, 10);
    const auto b = rect(20, 0, 10, 10);
    const auto hull = a->regionWithConvexHullForRegion(*b);
    EXPECT_EQ(hull->bounds(), MKMapRectMake(0, 0, 30, 10));
    // The inner corners at x = 10 and x = 20 lie on the long sides of the hull and drop out.
    EXPECT_EQ(distinctPoints(*hull->pointPath()), (PointSet{{0, 0}, {0, 10}, {30, 0}, {30, 10}}));
    // The receiver keeps its outline.
    EXPECT_EQ(a->count(), 5u);

    // A union, unlike a hull, does not bridge the gap, so two separate squares stay two regions.
    EXPECT_EQ(a->regionsWithUnionOfRegions({b}).size(), 2);
    const auto united = rect(100, 100, 10, 10)->regionsWithUnionOfRegions({rect(105, 105, 10, 10)});
    ASSERT_EQ(united.size(), 1);
    EXPECT_EQ(united[0]->bounds(), MKMapRectMake(100, 100, 15, 15));
    // Two squares shifted by 5 each way unite to a stepped outline of 8 corners, plus the closing
    // point.
    EXPECT_EQ(united[0]->count(), 9u);
}

TEST(MKMapRegionPathTests, EqualRegionsHashAlike)
{
    const auto region = rect(1, 2, 3, 4);
    const auto clone = region->clone();
    // The clone has a point path of its own, so the equality below rests on the points and not on
    // a shared object.
    EXPECT_NE(clone->pointPath(), region->pointPath());
    EXPECT_TRUE(region->isEqual(clone.get()));
    EXPECT_EQ(region->hash(), clone->hash());
    EXPECT_EQ(region->hash(), rect(1, 2, 3, 4)->hash());
    // -0.0 equals 0.0 but has other bits. Regions that compare equal must hash alike, so a hash
    // over the raw bits would break sets and maps.
    EXPECT_EQ(rect(0, 0, 1, 1)->hash(), MKMapRegionPath::initWithMapRect(MKMapRectMake(-0.0, 0, 1, 1))->hash());
    EXPECT_FALSE(region->isEqual(rect(1, 2, 3, 5).get()));
    EXPECT_NE(region->hash(), rect(1, 2, 3, 5)->hash());
    // A bare point path with the very same points is no region and therefore not equal.
    EXPECT_FALSE(region->isEqual(region->pointPath().get()));
}

TEST(MKMapRegionPathTests, PointPathsAreCopiedAndExpectedClosed)
{
    auto open = HVCGPointPath::pointPath();
    for (const CGPoint &point : {CGPoint{0, 0}, CGPoint{10, 0}, CGPoint{10, 10}})
        open->appendPoint(point);
    OutputCapture capture;
    // An open path is reported but neither refused nor closed: the region takes its three points
    // as they are. A null path is reported too and gives a region without points.
    const auto fromOpen = MKMapRegionPath::initWithPointPath(open);
    const auto fromNil = MKMapRegionPath::initWithPointPath(nullptr);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for pointPath.isClosedPath")) << log.constData();
    EXPECT_TRUE(log.contains("#ensure failed for pointPath != nil")) << log.constData();
    EXPECT_EQ(fromOpen->count(), 3u);
    // The region holds a copy, so closing the original below does not reach it.
    EXPECT_NE(fromOpen->pointPath(), open);
    EXPECT_EQ(fromNil->count(), 0u);

    // A region over a map-point path's outline keeps its metres.
    open->closePath();
    // The map-point path brings the measuring in metres, and copying the outline into a region
    // carries that along with the points.
    const auto ring = MKMapPointPath::initWithPointPath(open, 1);
    const auto region = MKMapRegionPath::initWithPointPath(ring->asPointPath());
    EXPECT_DOUBLE_EQ(region->pointPath()->length(), ring->asPointPath()->length());
}

} // namespace mapRegionPathTests
