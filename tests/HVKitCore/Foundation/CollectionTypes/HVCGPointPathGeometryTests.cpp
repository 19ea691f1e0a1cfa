/*
 * Checks the measuring side of point paths: lengths, positions along a path, nearest points, hit
 * tests, distances between paths and searches for one path in another. Most cases use short
 * axis-aligned paths whose lengths can be added up by hand. Positions come in three forms that are
 * easy to confuse: element indexes, absolute lengths and fractions of the total length. Searches
 * that find nothing answer with special values, and several limits are tested from both sides.
 */
#include "HVCGPointPath.h"
#include "Foundation/CollectionTypes/PointPathTestSupport.h"
#include "HVFloatRange.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares each coordinate on its own, for points that were interpolated or projected and may
// carry rounding errors.
void expectPointNear(CGPoint actual, CGPoint expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

} // namespace

TEST(HVCGPointPathGeometry, LengthAndCumulativeLengths)
{
    auto path = pathOf({{0, 0}, {3, 0}, {3, 4}});
    EXPECT_EQ(path->length(), 7);
    // Each element holds the running length up to itself, here 0, then 3, then 3 + 4 = 7.
    EXPECT_EQ(path->elementAtIndex(0).cachedLength_, 0);
    EXPECT_EQ(path->elementAtIndex(1).cachedLength_, 3);
    EXPECT_EQ(path->elementAtIndex(2).cachedLength_, 7);
    // Half of the length 7 is 3.5, which is 0.5 into the second segment. pointAtPosition below
    // takes an absolute length instead of a fraction.
    expectPointNear(path->pointAtFraction(0.5), {3, 0.5});
    expectPointNear(path->pointAtPosition(1.5), {1.5, 0});
    expectPointNear(path->elementAtFraction_linear(0.5).point, {3, 0.5});
    EXPECT_EQ(path->indexBeforeFraction(0.5), 1u);
    // A fraction that falls exactly on a vertex answers that vertex, not the one before it. A
    // fraction of 0.1 is length 0.7, still in the first segment.
    EXPECT_EQ(path->indexBeforeFraction(3.0 / 7), 1u);
    EXPECT_EQ(path->indexBeforeFraction(0.1), 0u);

    // A change drops the cached length.
    path->setPoint({3, 8}, 2);
    EXPECT_EQ(path->length(), 11);

    // This value stands for "no length", for a single point as well as for two points in the same
    // place. It is negative, so it must be tested for before it is used in arithmetic.
    EXPECT_EQ(pathOf({{1, 1}})->length(), -9999999.999999);
    auto twoEqual = HVCGPointPath::pointPath();
    twoEqual->moveToPoint({1, 1});
    twoEqual->addLineToPoint({1, 1});
    EXPECT_EQ(twoEqual->length(), -9999999.999999);
}

TEST(HVCGPointPathGeometry, ElementsAtTheEndsAreTheElementsThemselves)
{
    auto path = pathOf({{0, 0}, {3, 0}, {3, 4}});
    path->setUserInfo(5, 2);
    EXPECT_TRUE(HVCGPointPathElementsAreEqual(path->elementAtFraction(1.0), path->elementAtIndex(2)));
    EXPECT_TRUE(HVCGPointPathElementsAreEqual(path->elementAtFraction(0.0), path->elementAtIndex(0)));
    // Length 5 lies between two vertices, so the element is made on the spot: it has the move type
    // and no user info, while its cached length is filled in.
    const HVCGPointPathElement inner = path->elementAtFraction(5.0 / 7);
    EXPECT_EQ(inner.type, HVCGPointPathElementTypeMove);
    EXPECT_EQ(inner.userInfo, NSNotFound);
    EXPECT_NEAR(inner.cachedLength_, 5, 1e-9);
}

TEST(HVCGPointPathGeometry, PositionOfPoint)
{
    auto path = pathOf({{0, 0}, {3, 0}, {3, 4}});
    EXPECT_NEAR(path->positionOfPoint({3, 2}, 1), 5.0 / 7, 1e-12);
    // The point is 2 away from the second segment and projects onto (3, 2), at length 3 + 2 = 5 of
    // 7. A limit of 3 admits it; the limit of 1 below does not.
    EXPECT_NEAR(path->positionOfPoint({5, 2}, 3), 5.0 / 7, 1e-12);
    EXPECT_EQ(path->positionOfPoint({5, 2}, 1), -9999999.999999);
    EXPECT_EQ(pathOf({{0, 0}})->positionOfPoint({0, 0}, 1), -9999999.999999);
}

TEST(HVCGPointPathGeometry, NearestPointAndHitTest)
{
    auto path = pathOf({{0, 0}, {10, 0}});
    CGPoint nearest;
    double distance = 0;
    EXPECT_TRUE(path->nearestPointToPoint({5, 2}, 3, &nearest, &distance));
    expectPointNear(nearest, {5, 0});
    EXPECT_EQ(distance, 2);
    // A foot just beyond the end, within 0.1 of the segment's box, still counts.
    expectPointNear(path->linearNearestPointToPoint({10.05, 1}, 3), {10.05, 0});
    // The foot is 0.2 beyond the end, outside the 0.1 margin. The zero point here means "nothing
    // found" and looks just like a real hit at the origin; the variant returning a bool can tell
    // them apart.
    EXPECT_EQ(path->nearestPointToPoint({10.2, 1}, 3), (CGPoint{0, 0}));
    // The limit is exclusive: a distance of exactly 2 fails a limit of 2. Both output pointers may
    // be null.
    EXPECT_FALSE(path->getLinearNearestPointToPoint({5, 2}, 2, nullptr, nullptr));
    EXPECT_TRUE(path->hitTestWithPoint({5, 1}, 2));
    EXPECT_FALSE(pathOf({{0, 0}})->hitTestWithPoint({0, 0}, 2));

    auto square = HVCGPointPath::pointPathWithRect(CGRectMake(0, 0, 10, 10));
    // The centre is 5 away from every side, far more than the limit of 1, so the hit comes from
    // lying inside the closed outline.
    EXPECT_TRUE(square->hitTestWithPoint({5, 5}, 1));
}

TEST(HVCGPointPathGeometry, ContainsPointUsesCrossingNumbers)
{
    // The first point is repeated at the end to close the path, which containsPoint needs. In the
    // cases below a point on the left edge counts as inside and one on the right edge as outside.
    auto square = pathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    const struct {
        CGPoint point;
        bool inside;
    } cases[] = {
        {{5, 5}, true}, {{15, 5}, false}, {{0, 5}, true}, {{10, 5}, false}, {{5, -1}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(square->containsPoint(c.point), c.inside) << c.point.x << ", " << c.point.y;

    OutputCapture capture;
    // An open path is reported and answers false, even for a point lying on its line.
    EXPECT_FALSE(pathOf({{0, 0}, {10, 0}})->containsPoint({5, 0}));
    EXPECT_TRUE(capture.standardError().contains("self.isClosedPath"));
}

TEST(HVCGPointPathGeometry, DistanceToPointWithItsPlace)
{
    auto path = pathOf({{0, 0}, {10, 0}, {10, 10}});
    HVCGPointPathDistanceRange result{};
    ASSERT_TRUE(path->getDistanceToPoint({-1, -1}, 5, &result));
    EXPECT_NEAR(result.distance, std::sqrt(2.0), 1e-6);
    EXPECT_EQ(result.firstRange, NSMakeRange(0, 0));
    // The length of the range tells what was hit: one element for a vertex, two for a place within
    // a segment, as in the next probe.
    EXPECT_EQ(result.secondRange, NSMakeRange(0, 1));
    EXPECT_EQ(result.point, (CGPoint{0, 0}));

    ASSERT_TRUE(path->getDistanceToPoint({5, 1}, 5, &result));
    EXPECT_NEAR(result.distance, 1, 1e-6);
    EXPECT_EQ(result.secondRange, NSMakeRange(0, 2));
    expectPointNear(result.point, {5, 0});

    // Far probes are rejected from the bounds.
    EXPECT_FALSE(path->getDistanceToPoint({50, 50}, 5, &result));
    EXPECT_EQ(path->distanceToPoint({50, 50}, 5), HVCGPointPathNoDistance);
    EXPECT_NEAR(path->distanceToPoint({5, 1}, 5), 1, 1e-9);
    // A limit of 0 does not reject anything here: the distance 5 to the start is still returned.
    EXPECT_NEAR(path->linearDistanceToPoint({-3, -4}, 0), 5, 1e-9);
    EXPECT_EQ(pathOf({{0, 0}})->linearDistanceToPoint({1, 1}, 5), HVCGPointPathNoDistance);
}

TEST(HVCGPointPathGeometry, ProbesBesideALongPathAreNotRejectedByItsBounds)
{
    // A probe 1 beside the start of a long straight path: the bounds' border on the way to
    // their centre lies about 500 away, the path itself 1.
    auto path = pathOf({{0, 0}, {1000, 0}});
    HVCGPointPathDistanceRange result{};
    ASSERT_TRUE(path->getDistanceToPoint({10, 1}, 2, &result));
    EXPECT_NEAR(result.distance, 1, 1e-9);
    expectPointNear(result.point, {10, 0});
    EXPECT_NEAR(path->distanceToPoint({10, 1}, 2), 1, 1e-9);
    // Beyond the accuracy from the bounds they still are.
    EXPECT_FALSE(path->getDistanceToPoint({10, 3}, 2, &result));
    // The probe is 10 to the left and 3 above the start, about 10.4 away.
    EXPECT_EQ(path->distanceToPoint({-10, 3}, 2), HVCGPointPathNoDistance);
}

TEST(HVCGPointPathGeometry, NearestDistanceBetweenPaths)
{
    auto a = pathOf({{0, 0}, {10, 10}});
    auto b = pathOf({{0, 10}, {10, 0}});
    // The diagonals cross at (5, 5), so the distance is 0 and each range names the two elements of
    // the crossed segment.
    const HVCGPointPathDistanceRange crossing = a->nearestDistanceRangeToPath(*b);
    EXPECT_EQ(crossing.distance, 0);
    EXPECT_EQ(crossing.firstRange, NSMakeRange(0, 2));
    EXPECT_EQ(crossing.secondRange, NSMakeRange(0, 2));
    expectPointNear(crossing.point, {5, 5});

    // Two-point paths that do not cross find nothing, so equal two-point paths are not equal.
    auto c = pathOf({{0, 0}, {10, 0}});
    auto d = pathOf({{0, 1}, {10, 1}});
    const HVCGPointPathDistanceRange apart = c->nearestDistanceRangeToPath(*d);
    EXPECT_EQ(apart.distance, HVCGPointPathDistanceRangeVoid.distance);
    EXPECT_FALSE(c->equalsPath(*pathOf({{0, 0}, {10, 0}}), 1));

    auto p = pathOf({{0, 0}, {5, 0.5}, {10, 0}, {15, 0}});
    auto q = pathOf({{0, 0}, {5, 0}, {10, 0}, {15, 0}});
    // Paths that start at the same point touch in their first segments, so the distance
    // between them is 0 whatever their middle does; the ends decide.
    EXPECT_TRUE(p->equalsPath(*q, 1));
    // The last points are exactly 1 apart, which a limit of 1 no longer accepts.
    EXPECT_FALSE(p->equalsPath(*pathOf({{0, 0}, {5, 0}, {10, 0}, {16, 0}}), 1));
}

TEST(HVCGPointPathGeometry, FindingOnePathInAnother)
{
    auto path = HVCGPointPath::pointPath();
    for (int index = 0; index < 10; ++index)
        path->appendPoint({double(index), double(index % 2)});
    auto part = pathOf({{4, 0}, {5, 1}, {6, 0}});
    // Points at even indexes lie on y = 0 and at odd ones on y = 1, and x grows steadily, so the
    // part can match only at index 4.
    EXPECT_EQ(path->indexed_rangeOfPath(*part, 0.01), NSMakeRange(4, 3));
    // An empty range at 0 means "not found". One point out of tolerance is enough, and a path
    // longer than the one searched cannot match either.
    EXPECT_EQ(path->indexed_rangeOfPath(*pathOf({{4, 5}, {5, 1}}), 0.01), NSMakeRange(0, 0));
    EXPECT_EQ(part->indexed_rangeOfPath(*path, 0.01), NSMakeRange(0, 0));

    auto sub = path->pointPathWithSubRange(NSMakeRange(4, 3));
    EXPECT_TRUE(sub->isEqual(part.get()) || sub->count() == 3);
    EXPECT_EQ(sub->pointAtIndex(0), (CGPoint{4, 0}));
    // The copied elements keep their types, so this sub-path starts with a line element, unlike
    // the fraction-based one tested below, which starts with a move.
    EXPECT_EQ(sub->elementAtIndex(0).type, HVCGPointPathElementTypeLine);
}

TEST(HVCGPointPathGeometry, SubPathsByFraction)
{
    auto path = pathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // The range is a start and a length, not a start and an end: of the total 30 it covers 7.5 to
    // 22.5. The two ends are interpolated and the corners between them are kept.
    const auto middle = path->subPointPathWithRange(HVFloatRange(0.25, 0.5));
    ASSERT_TRUE(middle);
    ASSERT_EQ(middle->count(), 4u);
    expectPointNear(middle->pointAtIndex(0), {7.5, 0});
    expectPointNear(middle->pointAtIndex(1), {10, 0});
    expectPointNear(middle->pointAtIndex(2), {10, 10});
    expectPointNear(middle->pointAtIndex(3), {7.5, 10});
    EXPECT_EQ(middle->elementAtIndex(0).type, HVCGPointPathElementTypeMove);

    // Covers lengths 3 to 6, all within the first segment, so only the two interpolated ends
    // remain.
    const auto inner = path->subPointPathWithRange(HVFloatRange(0.1, 0.1));
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->count(), 2u);
    expectPointNear(inner->pointAtIndex(0), {3, 0});
    expectPointNear(inner->pointAtIndex(1), {6, 0});

    auto flat = HVCGPointPath::pointPath();
    flat->moveToPoint({1, 1});
    flat->addLineToPoint({1, 1});
    OutputCapture capture;
    // Fractions of a path without length have no place on it, so the answer is null.
    EXPECT_EQ(flat->subPointPathWithRange(HVFloatRange(0, 0.5)), nullptr);
}

TEST(HVCGPointPathGeometry, FloatingRangeFindsAStretchByFractions)
{
    auto path = pathOf({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    auto middle = pathOf({{15, 0}, {20, 0}, {25, 0}});
    const auto found = path->floating_rangeOfPath(*middle, 0.01);
    ASSERT_FALSE(found->isEmpty());
    // The stretch from 15 to 25 on a path of length 40 starts at 15 / 40 = 0.375 and spans 10 / 40
    // = 0.25. Its ends fall between vertices, which a search by index could not express.
    EXPECT_NEAR(found->location(), 0.375, 1e-9);
    EXPECT_NEAR(found->length(), 0.25, 1e-9);

    auto elsewhere = pathOf({{15, 5}, {20, 5}, {25, 5}});
    EXPECT_TRUE(path->floating_rangeOfPath(*elsewhere, 0.01)->isEmpty());
}

TEST(HVCGPointPathGeometry, ComparatorDecidesTheMetric)
{
    auto path = pathOf({{0, 0}, {3, 0}, {3, 4}});
    path->setDistanceComparator([](CGPoint a, CGPoint b) { return 2 * HVCGPointDistanceToPoint(a, b); });
    EXPECT_EQ(path->length(), 14);
    double distance = 0;
    // The limit is compared with the comparator's result as well: the nearest place is 1 away,
    // doubled to 2, and still below 3.
    EXPECT_TRUE(path->nearestPointToPoint({1, 1}, 3, nullptr, &distance));
    EXPECT_EQ(distance, 2);
}
