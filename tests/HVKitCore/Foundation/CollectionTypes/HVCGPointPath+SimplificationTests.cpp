/*
 * Checks the geometry operations of a point path: simplification, removal of crowding points,
 * trimming, convex hull, sorting and Catmull–Rom smoothing. Most cases build a small path, apply
 * one operation and compare the resulting points with values worked out by hand. Blocks set on a
 * path, a distance comparator and a compression validator, are used to see how an operation
 * measures and whether its result carries them on. The last test feeds generated points to both
 * the path and Shapely in a Python process and compares the answers.
 */
#include "HVCGPointPath.h"
#include "Foundation/CollectionTypes/PointPathTestSupport.h"
#include "Value+HVKitAdditions.h"

#include "OutputCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Copies the points out for comparison. A null path gives an empty vector just like an empty path,
// so tests that care about the difference check the pointer first.
std::vector<CGPoint> pointsOf(const std::shared_ptr<HVCGPointPath> &path)
{
    std::vector<CGPoint> points;
    if (!path)
        return points;
    for (std::size_t index = 0; index < path->count(); ++index)
        points.push_back(path->pointAtIndex(index));
    return points;
}

// Pseudo-random numbers in 0 … 1 from a mixing hash: reproducible and free of ties.
double mixed(std::uint64_t index)
{
    // One is added because zero would pass through all the shifts and multiplications unchanged,
    // and index 0 would give 0.
    std::uint64_t x = (index + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2 to the power of
    // 53. The largest result therefore stays just below 1.
    return double(x >> 11) / 9007199254740992.0;
}

} // namespace

// ---- Simplification ----

TEST(HVCGPointPathSimplification, KeepsThePointsFartherThanTheAccuracy)
{
    struct Case
    {
        const char *name;
        std::initializer_list<CGPoint> points;
        double accuracy;
        std::vector<CGPoint> expected;
    };
    // A point exactly at the accuracy is dropped: the peak of height 3 goes at 3 and stays at 2.
    // In "two peaks" the chord to (8, 0) splits at (2, 5); (1, 0.1) then lies 0.89 from the left
    // chord and goes. On the right (3, 0.1) is farthest with 3.12, then (5, 2) with 1.94, then (6,
    // 0) with 1.11, while (4, 0) with 0.76 and (7, 0.1) with 0.1 are dropped.
    const Case cases[] = {
        {"straight run", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, 0.001, {{0, 0}, {4, 4}}},
        {"peak within 2", {{0, 0}, {5, 3}, {10, 0}}, 2, {{0, 0}, {5, 3}, {10, 0}}},
        {"peak within 3", {{0, 0}, {5, 3}, {10, 0}}, 3, {{0, 0}, {10, 0}}},
        {"two elements", {{0, 0}, {5, 3}}, 100, {{0, 0}, {5, 3}}},
        {"one element", {{2, 2}}, 1, {{2, 2}}},
        // The farthest point splits first; the right stretch then keeps its own peak.
        {"two peaks",
         {{0, 0}, {1, 0.1}, {2, 5}, {3, 0.1}, {4, 0}, {5, 2}, {6, 0}, {7, 0.1}, {8, 0}},
         1,
         {{0, 0}, {2, 5}, {3, 0.1}, {5, 2}, {6, 0}, {8, 0}}},
        // A loop: the chord's ends coincide and the distance is measured from the start.
        {"closed loop", {{0, 0}, {10, 0.5}, {20, 0}, {10, -0.5}, {0, 0}}, 1, {{0, 0}, {20, 0}, {0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = pathOf(c.points)->pointPathByCompressingPathWithAccuracy(c.accuracy);
        ASSERT_TRUE(result);
        const std::vector<CGPoint> points = pointsOf(result);
        // Stops at a wrong count, as the loop below would otherwise read past the end of the
        // expected points.
        ASSERT_EQ(points.size(), c.expected.size());
        for (std::size_t index = 0; index < points.size(); ++index)
            EXPECT_EQ(points[index], c.expected[index]) << index;
    }
}

// Both cases return a null path. For the disposed one the failed expectation is reported as well.
TEST(HVCGPointPathSimplification, EmptyAndDisposedPathsGiveNothing)
{
    EXPECT_FALSE(HVCGPointPath::pointPath()->pointPathByCompressingPathWithAccuracy(1));

    OutputCapture capture;
    auto disposed = pathOf({{0, 0}, {5, 3}, {10, 0}});
    disposed->dispose();
    EXPECT_FALSE(disposed->pointPathByCompressingPathWithAccuracy(1));
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for !(self.isDisposed)")) << log.constData();
}

TEST(HVCGPointPathSimplification, PathWithoutComparatorIsReportedAndMeasuredInThePlane)
{
    OutputCapture capture;
    auto path = pathOf({{0, 0}, {5, 3}, {10, 0}});
    // Without a comparator the operations still give a result. The peak is 3 from the chord, which
    // decides the first two calls; it is about 5.83 from the start, so an overlap accuracy of 6
    // removes it.
    path->setDistanceComparator(nullptr);
    EXPECT_EQ(path->pointPathByCompressingPathWithAccuracy(2)->count(), 3u);
    EXPECT_EQ(path->pointPathByCompressingPathWithAccuracy(3)->count(), 2u);
    EXPECT_EQ(path->pointPathByRemovingOverlapsWithAccuracy(6)->count(), 2u);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("#ensure failed for _distanceComparator")) << log.constData();
}

// Returning false keeps an element that the accuracy alone would drop; returning true does not
// drop one that the accuracy keeps.
TEST(HVCGPointPathSimplification, ValidatorCanForceSplitsAndSeesTheFarthestElement)
{
    auto peak = pathOf({{0, 0}, {5, 3}, {10, 0}});
    std::vector<std::pair<CGPoint, double>> calls;
    const HVCGPointPath *seenPath = nullptr;
    peak->setCompressionValidator([&](const HVCGPointPath &path, const HVCGPointPathElement &element, double value) {
        seenPath = &path;
        calls.emplace_back(element.point, value);
        return false;
    });
    const auto result = peak->pointPathByCompressingPathWithAccuracy(3);
    EXPECT_EQ(result->count(), 3u);
    // One call is enough: after the split at the peak neither half has an inner point left to
    // examine.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, (CGPoint{5, 3}));
    // The value passed on is the squared distance, 9 for a peak 3 away from the chord.
    EXPECT_DOUBLE_EQ(calls[0].second, 9);
    EXPECT_EQ(seenPath, peak.get());
    // The result carries the blocks.
    EXPECT_TRUE(result->compressionValidator());

    // Points on the chord never reach the validator.
    auto straight = pathOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    int straightCalls = 0;
    straight->setCompressionValidator([&](const HVCGPointPath &, const HVCGPointPathElement &, double) {
        ++straightCalls;
        return false;
    });
    EXPECT_EQ(straight->pointPathByCompressingPathWithAccuracy(1)->count(), 2u);
    EXPECT_EQ(straightCalls, 0);

    // A validator that accepts leaves the accuracy in charge.
    auto accepting = pathOf({{0, 0}, {5, 3}, {10, 0}});
    accepting->setCompressionValidator([](const HVCGPointPath &, const HVCGPointPathElement &, double) { return true; });
    EXPECT_EQ(accepting->pointPathByCompressingPathWithAccuracy(3)->count(), 2u);
    EXPECT_EQ(accepting->pointPathByCompressingPathWithAccuracy(2)->count(), 3u);
}

TEST(HVCGPointPathSimplification, ComparatorDecidesInItsOwnUnits)
{
    // A comparator that counts ten units per plane unit: the peak at 3 lies 30 away.
    auto path = pathOf({{0, 0}, {5, 3}, {10, 0}});
    // Counts how often the comparator is asked. With a single inner point one call settles the
    // first simplification, although the path is split there.
    int comparisons = 0;
    path->setDistanceComparator([&](CGPoint a, CGPoint b) {
        ++comparisons;
        return 10 * HVCGPointDistanceToPoint(a, b);
    });
    // The comparator reports 30 for the peak. That is more than 29, so the point stays; against 30
    // it is not more, so the point goes.
    EXPECT_EQ(path->pointPathByCompressingPathWithAccuracy(29)->count(), 3u);
    EXPECT_EQ(comparisons, 1);
    const auto result = path->pointPathByCompressingPathWithAccuracy(30);
    EXPECT_EQ(result->count(), 2u);
    // The comparator travels with the result: one plane unit still counts as ten.
    EXPECT_EQ(result->distanceComparator()(CGPoint{0, 0}, CGPoint{1, 0}), 10);
}

TEST(HVCGPointPathSimplification, KeptElementsKeepKindHiddenFlagAndUserInformation)
{
    // Kind, hidden flag and the last number differ between the elements, so a result rebuilt from
    // bare points would not compare equal.
    auto path = HVCGPointPath::pointPath();
    path->appendElement({HVCGPointPathElementTypeMove, {0, 0}, true, HVCGPointUndefinedMarker, 11});
    path->appendElement({HVCGPointPathElementTypeLine, {1, 0.01}, false, HVCGPointUndefinedMarker, 12});
    path->appendElement({HVCGPointPathElementTypeLine, {2, 8}, true, HVCGPointUndefinedMarker, 13});
    path->appendElement({HVCGPointPathElementTypeMove, {3, 0}, true, HVCGPointUndefinedMarker, 14});
    // Called for its effect on the receiver, not for its value: the path is measured before
    // simplifying, so that the check for an undefined length in the result has something to rule
    // out.
    path->length();

    // No point lies 100 away from the chord, so just the two ends remain, the last one still a
    // hidden move element.
    const auto ends = path->pointPathByCompressingPathWithAccuracy(100);
    ASSERT_EQ(ends->count(), 2u);
    EXPECT_TRUE(HVCGPointPathElementsAreEqual(ends->elementAtIndex(0), path->elementAtIndex(0)));
    EXPECT_TRUE(HVCGPointPathElementsAreEqual(ends->elementAtIndex(1), path->elementAtIndex(3)));
    // Lengths belong to the receiver's measure, not to the result.
    EXPECT_TRUE(HVCGPointPathLengthIsUndefined(ends->elementAtIndex(1).cachedLength_));

    // The element at (2, 8) splits the path. The one at (1, 0.01) is then about 0.97 from the
    // chord up to it, just inside the accuracy of 1.
    const auto split = path->pointPathByCompressingPathWithAccuracy(1);
    ASSERT_EQ(split->count(), 3u);
    EXPECT_TRUE(HVCGPointPathElementsAreEqual(split->elementAtIndex(1), path->elementAtIndex(2)));
    EXPECT_TRUE(HVCGPointPathElementsAreEqual(split->elementAtIndex(2), path->elementAtIndex(3)));
}

TEST(HVCGPointPathSimplification, MillionPointSpiralNeedsNoRecursion)
{
    // A tight spiral splits into very many stretches; a recursion with copies would run out of
    // stack or memory here.
    auto path = HVCGPointPath::pointPathWithCapacity(1000000);
    // The angle runs to almost 100 radians, roughly sixteen turns, while the radius grows from 10
    // to nearly 110.
    for (int index = 0; index < 1000000; ++index) {
        const double angle = index * 0.0001;
        const double radius = 10 + index * 0.0001;
        path->appendPoint({radius * std::cos(angle), radius * std::sin(angle)});
    }
    const auto result = path->pointPathByCompressingPathWithAccuracy(0.01);
    ASSERT_TRUE(result);
    // The bounds are wide on purpose: they rule out a result that collapsed or was hardly reduced
    // without fixing an exact count. The two ends must survive unchanged.
    EXPECT_GT(result->count(), 1000u);
    EXPECT_LT(result->count(), 100000u);
    EXPECT_EQ(result->pointAtIndex(0), path->pointAtIndex(0));
    EXPECT_EQ(result->lastElement().point, path->lastElement().point);
}

// ---- Removing crowding points ----

TEST(HVCGPointPathSimplification, RemovingOverlapsMeasuresFromTheLastKeptPoint)
{
    EXPECT_FALSE(HVCGPointPath::pointPath()->pointPathByRemovingOverlapsWithAccuracy(1));

    EXPECT_EQ(pointsOf(pathOf({{0, 0}, {0.5, 0}, {2, 0}})->pointPathByRemovingOverlapsWithAccuracy(1)),
              (std::vector<CGPoint>{{0, 0}, {2, 0}}));
    // 0.6 and 1.2 are each within 1 of the point before them, but 1.2 is not within 1 of 0.
    EXPECT_EQ(pointsOf(pathOf({{0, 0}, {0.6, 0}, {1.2, 0}, {1.8, 0}, {3, 0}})->pointPathByRemovingOverlapsWithAccuracy(1)),
              (std::vector<CGPoint>{{0, 0}, {1.2, 0}, {3, 0}}));

    // With a factor of 100 the second point is 50 from the first: dropped at an accuracy of 60,
    // kept at 40. The result keeps this comparator.
    auto geodesic = pathOf({{0, 0}, {0.5, 0}, {2, 0}});
    geodesic->setDistanceComparator([](CGPoint a, CGPoint b) { return 100 * HVCGPointDistanceToPoint(a, b); });
    const auto result = geodesic->pointPathByRemovingOverlapsWithAccuracy(60);
    EXPECT_EQ(result->count(), 2u);
    EXPECT_EQ(geodesic->pointPathByRemovingOverlapsWithAccuracy(40)->count(), 3u);
    EXPECT_EQ(result->distanceComparator()(CGPoint{0, 0}, CGPoint{1, 0}), 100);
}

// ---- Trimming ----

TEST(HVCGPointPathSimplification, TrimmingMovesTheEndsAlongTheirSegments)
{
    struct Case
    {
        const char *name;
        std::initializer_list<CGPoint> points;
        double trim;
        // The cases show the bits: 1 trims the start, 2 trims the end, 3 both and 0 neither.
        unsigned options;
        std::vector<CGPoint> expected;
    };
    // A trim longer than the segment stops at the neighbouring point, so 20 on a segment of 10
    // leaves a single point. A path that has just one point to begin with gives an empty path, not
    // a null one.
    const Case cases[] = {
        {"start", {{0, 0}, {10, 0}}, 3, 1, {{3, 0}, {10, 0}}},
        {"end", {{0, 0}, {10, 0}}, 3, 2, {{0, 0}, {7, 0}}},
        {"both", {{0, 0}, {10, 0}}, 3, 3, {{3, 0}, {7, 0}}},
        {"none", {{0, 0}, {10, 0}}, 3, 0, {{0, 0}, {10, 0}}},
        {"end onto the start", {{0, 0}, {10, 0}}, 20, 2, {{0, 0}}},
        {"start onto the end", {{0, 0}, {10, 0}}, 20, 1, {{10, 0}}},
        {"only the outer segments",
         {{0, 0}, {0, 4}, {5, 4}, {5, 0}},
         1,
         3,
         {{0, 1}, {0, 4}, {5, 4}, {5, 1}}},
        {"single point", {{1, 1}}, 1, 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto path = pathOf(c.points);
        // This comparator calls all points equally near. The expected ends are still reached,
        // which shows that trimming measures in the plane and does not ask it.
        path->setDistanceComparator([](CGPoint, CGPoint) { return 0.0; });
        const auto result = path->pointPathWithTrim(c.trim, c.options);
        ASSERT_TRUE(result);
        const std::vector<CGPoint> points = pointsOf(result);
        ASSERT_EQ(points.size(), c.expected.size());
        for (std::size_t index = 0; index < points.size(); ++index) {
            // Trimmed ends are computed positions, hence the small tolerance instead of exact
            // equality.
            EXPECT_NEAR(points[index].x, c.expected[index].x, 1e-9) << index;
            EXPECT_NEAR(points[index].y, c.expected[index].y, 1e-9) << index;
        }
        // The result measures in the plane again.
        EXPECT_EQ(result->distanceComparator()(CGPoint{0, 0}, CGPoint{3, 4}), 5);
    }
}

// ---- Convex hull ----

TEST(HVCGPointPathSimplification, HullIsClosedAndCounterclockwise)
{
    struct Case
    {
        const char *name;
        std::initializer_list<CGPoint> points;
        std::vector<CGPoint> expected;
    };
    // Points inside the hull or on the line between two corners do not appear. Points on one line
    // give a ring out and back, such as (3, 1), (3, 5), (3, 1), while one point alone is not
    // repeated. The case with x values less than 1 apart needs them compared without rounding, or
    // the ring would start elsewhere.
    const Case cases[] = {
        {"square with centre",
         {{10, 10}, {0, 10}, {5, 5}, {0, 0}, {10, 0}},
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"collinear edge points dropped",
         {{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}, {2, 2}},
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}},
        {"x apart by less than 1",
         {{0.5, 1}, {0.2, 0}, {0.9, 0}, {0.1, 3}},
         {{0.1, 3}, {0.2, 0}, {0.9, 0}, {0.1, 3}}},
        {"triangle", {{0, 0}, {4, 0}, {2, 3}}, {{0, 0}, {4, 0}, {2, 3}, {0, 0}}},
        {"vertical line", {{3, 5}, {3, 1}, {3, 2}}, {{3, 1}, {3, 5}, {3, 1}}},
        {"one point", {{3, 5}}, {{3, 5}}},
        {"horizontal line", {{0, 0}, {5, 0}, {2, 0}}, {{0, 0}, {5, 0}, {0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto hull = pathOf(c.points)->pointPathForConvexHull();
        EXPECT_EQ(pointsOf(hull), c.expected);
    }

    // Coinciding points (appended unchecked) make a single point.
    auto same = HVCGPointPath::pointPath();
    same->moveToPoint({2, 2});
    same->moveToPoint({2, 2});
    EXPECT_EQ(pointsOf(same->pointPathForConvexHull()), (std::vector<CGPoint>{{2, 2}}));

    OutputCapture capture;
    // An empty path gives an empty hull together with a report, whereas simplifying an empty path
    // gives null.
    EXPECT_EQ(HVCGPointPath::pointPath()->pointPathForConvexHull()->count(), 0u);
    EXPECT_TRUE(capture.standardError().contains("_count > 0"));
}

// Orders by x and then by y. If 0.2 and 0.3 counted as equal, y would decide and (0.3, -1) would
// come before (0.2, 5).
TEST(HVCGPointPathSimplification, SortedPointsCompareExactly)
{
    const auto path = pathOf({{0.3, 1}, {0.2, 5}, {0.3, -1}, {-4, 0}});
    const QVariantList sorted = path->sortedPointsAsCGPointValues();
    std::vector<CGPoint> points;
    for (const QVariant &value : sorted)
        points.push_back(HVKitAdditions::CGPointValue(value));
    EXPECT_EQ(points, (std::vector<CGPoint>{{-4, 0}, {0.2, 5}, {0.3, -1}, {0.3, 1}}));
}

// ---- Catmull–Rom ----

TEST(HVCGPointPathSimplification, BarryGoldmanPyramidMatchesUniformCatmullRom)
{
    // Four control values and four knot times. The curve is defined between the two inner knots,
    // here from the value 4 to the value -2.
    const std::array<double, 4> values{1, 4, -2, 7};
    const std::array<double, 4> uniform{0, 1, 2, 3};
    for (double u : {0.0, 0.25, 0.5, 0.8, 1.0}) {
        const double p0 = values[0], p1 = values[1], p2 = values[2], p3 = values[3];
        const double expected = 0.5
                                * (2 * p1 + (-p0 + p2) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u
                                   + (-p0 + 3 * p1 - 3 * p2 + p3) * u * u * u);
        // The closed formula takes u from 0 to 1 within the segment, while the pyramid takes the
        // knot time; the inner knots are 1 and 2, so u becomes 1 + u. At u = 1 both give -2.
        EXPECT_NEAR(HVCGPointPath::interpolate(values, uniform, 1 + u), expected, 1e-12) << u;
    }
    // Any knot times pass through the inner values at the inner knots.
    const std::array<double, 4> chordal{0, 0.7, 2.9, 3.2};
    EXPECT_NEAR(HVCGPointPath::interpolate(values, chordal, 0.7), 4, 1e-12);
    EXPECT_NEAR(HVCGPointPath::interpolate(values, chordal, 2.9), -2, 1e-12);
}

TEST(HVCGPointPathSimplification, SegmentRunsFromTheSecondToTheThirdControlPoint)
{
    // Mirrored about x = 1.5, which is what allows the checks on the middle and on the pairs
    // around it for each type.
    const auto control = pathOf({{0, 0}, {1, 1}, {2, 1}, {3, 0}});
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        const auto segment = HVCGPointPath::interpolate(*control, 0, 5, type);
        ASSERT_EQ(segment->count(), 5u);
        // The ends are compared exactly: they have to be the control points themselves so that
        // neighbouring segments join without a gap.
        EXPECT_EQ(segment->pointAtIndex(0), (CGPoint{1, 1}));
        EXPECT_EQ(segment->pointAtIndex(4), (CGPoint{2, 1}));
        // Symmetric control points give a symmetric arc above the chord.
        EXPECT_NEAR(segment->pointAtIndex(2).x, 1.5, 1e-12);
        // Five points make four steps, so index 2 is the middle of the arc; it must rise above the
        // chord at height 1.
        EXPECT_GT(segment->pointAtIndex(2).y, 1);
        EXPECT_NEAR(segment->pointAtIndex(1).y, segment->pointAtIndex(3).y, 1e-12);
    }
    // Knot times differ by type: the chordal arc bulges less than the uniform one here.
    const double uniformY = HVCGPointPath::interpolate(*control, 0, 5, 0)->pointAtIndex(2).y;
    const double chordalY = HVCGPointPath::interpolate(*control, 0, 5, 1)->pointAtIndex(2).y;
    EXPECT_NE(uniformY, chordalY);
}

TEST(HVCGPointPathSimplification, InterpolationRunsThroughEveryPoint)
{
    const auto path = pathOf({{0, 0}, {10, 4}, {20, -3}, {30, 0}});
    const auto smooth = path->interpolateWithPointsPerSegment(6, 2);
    // Six points per segment include both ends, and neighbouring segments share one. Each of the
    // three segments thus adds five to the first point: 16 in all, with original point i at
    // position 5 * i.
    ASSERT_EQ(smooth->count(), 1 + 3 * 5u);
    for (std::size_t index = 0; index < path->count(); ++index)
        EXPECT_EQ(smooth->pointAtIndex(index * 5), path->pointAtIndex(index)) << index;

    // Two points or fewer per segment, and the small paths of the automatic form, are the
    // receiver itself.
    EXPECT_EQ(path->interpolateWithPointsPerSegment(2, 2), path);
    const auto small = pathOf({{0, 0}, {5, 1}, {8.9, 2}});
    EXPECT_EQ(small->pointPathInterpolatedWithCatmullRom(), small);
    const auto single = pathOf({{4, 4}});
    EXPECT_EQ(pointsOf(single->interpolateWithPointsPerSegment(5, 2)), (std::vector<CGPoint>{{4, 4}}));

    // Width 30 over four points: seven points per segment.
    const auto automatic = path->pointPathInterpolatedWithCatmullRom();
    EXPECT_EQ(automatic->count(), 1 + 3 * 6u);
}

TEST(HVCGPointPathSimplification, BezierFormJoinsThreePointsPerCurve)
{
    const auto path = pathOf({{0, 0}, {10, 4}, {20, -3}, {30, 0}});
    const auto points = path->pointPathInterpolatedWithCatmullRom();
    ASSERT_EQ(points->count(), 19u);
    const QPainterPath bezier = path->bezierPathInterpolatedWithCatmullRom();
    // One move and eighteen further points, taken three at a time, make six cubic curves.
    // QPainterPath stores each curve as three elements, so element i belongs to smoothed point i
    // and the indices below can be used on both sides.
    ASSERT_EQ(bezier.elementCount(), 1 + 6 * 3);
    EXPECT_EQ(bezier.elementAt(0).type, QPainterPath::MoveToElement);
    EXPECT_EQ(bezier.elementAt(1).type, QPainterPath::CurveToElement);
    EXPECT_EQ(QPointF(bezier.elementAt(18)), points->pointAtIndex(18).toQPointF());
    EXPECT_EQ(QPointF(bezier.elementAt(4)), points->pointAtIndex(4).toQPointF());

    // A smoothed path of exactly three points gives the move alone.
    const QPainterPath three = pathOf({{0, 0}, {1, 1}, {2, 0}})->bezierPathInterpolatedWithCatmullRom();
    EXPECT_EQ(three.elementCount(), 1);
}

// ---- Against GEOS (python3-shapely) ----

TEST(HVCGPointPathSimplification, HullAndSimplificationMatchShapely)
{
    // A tie-free wobbly line: small heights over unit steps keep every foot of a perpendicular
    // inside its chord, where distances to the line and to the segment agree.
    auto line = HVCGPointPath::pointPathWithCapacity(400);
    QJsonArray lineJson;
    // Each point goes to the path and to the JSON at once, so both sides work on the same numbers.
    // The x values grow by at least about 0.7 per step, so the line does not fold back.
    for (int index = 0; index < 400; ++index) {
        const CGPoint point{index + 0.3 * mixed(2 * index), 0.5 * mixed(2 * index + 1)};
        line->appendPoint(point);
        lineJson.append(QJsonArray{point.x, point.y});
    }
    auto cloud = HVCGPointPath::pointPathWithCapacity(300);
    QJsonArray cloudJson;
    for (int index = 0; index < 300; ++index) {
        // The line uses the indices 0 to 799 of the number sequence; starting at 1000 keeps the
        // cloud independent of it.
        const CGPoint point{100 * mixed(1000 + 2 * index), 100 * mixed(1001 + 2 * index)};
        cloud->appendPoint(point);
        cloudJson.append(QJsonArray{point.x, point.y});
    }

    // Reads both point sets from standard input and prints one JSON object. Turning off topology
    // preservation selects the plain Douglas–Peucker simplification, the counterpart of the tested
    // method.
    const char *script = R"(
import sys, json
from shapely.geometry import LineString, MultiPoint
data = json.load(sys.stdin)
simple = LineString(data['line']).simplify(0.1, preserve_topology=False)
hull = MultiPoint(data['cloud']).convex_hull
print(json.dumps({'simple': list(simple.coords), 'hull': list(hull.exterior.coords)}))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    python.write(QJsonDocument(QJsonObject{{"line", lineJson}, {"cloud", cloudJson}}).toJson(QJsonDocument::Compact));
    // The script reads its input to the end, so it would wait on if the channel stayed open.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(120000));
    const QByteArray output = python.readAllStandardOutput();
    const QJsonObject answer = QJsonDocument::fromJson(output).object();
    // If Python or Shapely cannot be started or fails, nothing parseable is printed and the object
    // is empty; the error output then goes into the failure message.
    ASSERT_FALSE(answer.isEmpty()) << output.constData() << python.readAllStandardError().constData();

    const std::vector<CGPoint> simple = pointsOf(line->pointPathByCompressingPathWithAccuracy(0.1));
    const QJsonArray expectedSimple = answer.value("simple").toArray();
    ASSERT_EQ(simple.size(), std::size_t(expectedSimple.size()));
    // The two bounds make sure that the comparison says something: some points were removed and
    // more than the ends were kept.
    ASSERT_GT(simple.size(), 10u);
    ASSERT_LT(simple.size(), 400u);
    for (std::size_t index = 0; index < simple.size(); ++index) {
        // Exact comparison works because simplification selects points and computes no new ones,
        // and the coordinates survive the trip through JSON.
        EXPECT_EQ(simple[index].x, expectedSimple[qsizetype(index)].toArray()[0].toDouble()) << index;
        EXPECT_EQ(simple[index].y, expectedSimple[qsizetype(index)].toArray()[1].toDouble()) << index;
    }

    // GEOS runs its ring clockwise from another start: compare the vertex sets.
    std::vector<CGPoint> hull = pointsOf(cloud->pointPathForConvexHull());
    ASSERT_GE(hull.size(), 4u);
    EXPECT_EQ(hull.front(), hull.back());
    // The ring repeats its first point at the end. It is removed here, and the loop below leaves
    // out the last entry of the other ring, so that each corner counts once.
    hull.pop_back();
    std::vector<CGPoint> expectedHull;
    const QJsonArray hullJson = answer.value("hull").toArray();
    for (qsizetype index = 0; index + 1 < hullJson.size(); ++index)
        expectedHull.push_back({hullJson[index].toArray()[0].toDouble(), hullJson[index].toArray()[1].toDouble()});
    const auto byXY = [](CGPoint a, CGPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    std::sort(hull.begin(), hull.end(), byXY);
    std::sort(expectedHull.begin(), expectedHull.end(), byXY);
    EXPECT_EQ(hull, expectedHull);
    // Counterclockwise: positive signed area.
    const std::vector<CGPoint> ring = pointsOf(cloud->pointPathForConvexHull());
    // Sums the cross products of neighbouring corners, which gives twice the signed area; only the
    // sign matters. The ring is closed, so the pairs include the edge back to the start.
    double area = 0;
    for (std::size_t index = 0; index + 1 < ring.size(); ++index)
        area += ring[index].x * ring[index + 1].y - ring[index + 1].x * ring[index].y;
    EXPECT_GT(area, 0);
}
