/*
 * Plane geometry is checked here with small hand-computed figures: points, sizes, rectangles,
 * distances to lines and the thinning of point paths. Many tests run a table of inputs and
 * expected results through one function. The path tests box points into variant lists, compress
 * them and unbox the result, then compare it with fixed lists or with a plain recursive version
 * kept in this file. A hash-based height function supplies repeatable irregular paths for the
 * larger runs. Where a missing out pointer must be reported, standard error is captured.
 */
#include "HVCGGeometry.h"
#include "Value+HVKitAdditions.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// Pseudo-random heights in 0 … 1 from a mixing hash, so the farthest point of a stretch lies
// anywhere in it and the splits stay balanced.
double jaggedY(int index)
{
    // The unsigned products wrap around, which the mixing relies on. Shifting right by 11 leaves
    // 53 bits, as many as a double holds exactly, and dividing by 2^53 gives a value below 1. The
    // same index yields the same height in every run.
    std::uint64_t x = std::uint64_t(index) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    return double(x >> 11) / 9007199254740992.0;
}

QVariantList boxed(std::initializer_list<CGPoint> points)
{
    QVariantList list;
    for (const CGPoint &point : points)
        list.append(HVKitAdditions::valueWithCGPoint(point));
    return list;
}

// Results are compared as points rather than as variants, so a failure concerns coordinates and
// not the boxing.
std::vector<CGPoint> unboxed(const QVariantList &list)
{
    std::vector<CGPoint> points;
    for (const QVariant &value : list)
        points.push_back(HVKitAdditions::CGPointValue(value));
    return points;
}

} // namespace

TEST(HVCGGeometry, PointValidityRejectsNaNAndTheMarkers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    // The negative marker in either coordinate makes a point invalid, also when it is off by
    // 0.000004. The positive marker does so when both coordinates hold it; with a y of 0 the point
    // is valid, and so is the largest double.
    const struct {
        CGPoint point;
        bool valid;
    } cases[] = {
        {{1, 2}, true},
        {{nan, 0}, false},
        {{0, nan}, false},
        {{-9999999.999999, 5}, false},
        {{5, -9999999.999995}, false},
        {{9999999.999999, 9999999.999999}, false},
        {{9999999.999999, 0}, true},
        {{huge, huge}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HVCGPointIsValid(c.point), c.valid) << c.point.x << ", " << c.point.y;
}

TEST(HVCGGeometry, OffsetsFlipsAndInterpolation)
{
    // The last argument turns the y offset around while x is still added: 2 + 4 = 6 without it, 2
    // - 4 = -2 with it.
    EXPECT_EQ(HVCGPointOffset({1, 2}, {3, 4}, false), (CGPoint{4, 6}));
    EXPECT_EQ(HVCGPointOffset({1, 2}, {3, 4}, true), (CGPoint{4, -2}));
    EXPECT_EQ(HVCGPointInverseOffset({1, 2}, {3, 4}), (CGPoint{-2, -2}));
    // The rectangle spans y 5 to 10, so 2 becomes 10 - 2 = 8. A flipped rectangle also gives up
    // its own height, 20 - 2 - 4 = 14, so that its origin remains the corner with the smallest y.
    EXPECT_EQ(HVCGPointFlipVertical({1, 2}, CGRectMake(0, 5, 10, 5)), (CGPoint{1, 8}));
    EXPECT_EQ(HVCGRectFlipVertical(CGRectMake(1, 2, 3, 4), CGRectMake(0, 0, 10, 20)), CGRectMake(1, 14, 3, 4));
    // Factors are not clamped to 0 … 1: 1.5 goes past the second point.
    EXPECT_EQ(HVCGPointGetInterpolatedPoint({0, 0}, {10, 20}, 1.5), (CGPoint{15, 30}));
    EXPECT_EQ(HVCGPointOnVectorAtFactor({0, 0}, {10, 20}, 0.25), (CGPoint{2.5, 5}));
    EXPECT_EQ(HVCGSizeGetMidPoint({4, 6}), (CGPoint{2, 3}));
    EXPECT_EQ(HVCGSizeGetMaxSize({4, 1}, {2, 6}), (CGSize{4, 6}));
    EXPECT_EQ(HVCGSizeGetInterpolatedSize({0, 10}, {10, 20}, 0.5), (CGSize{5, 15}));
    EXPECT_EQ(HVCGPointVectorRotatedOrthogonal({0, 0}, {0, 1}), (CGPoint{1, 0}));
    EXPECT_EQ(HVCGPointBaseVector({3, 4}), (CGPoint{0.6, 0.8}));
}

TEST(HVCGGeometry, DistancesAndTolerantComparisons)
{
    EXPECT_EQ(HVCGPointSquareDistanceToPoint({0, 0}, {3, 4}), 25);
    EXPECT_EQ(HVCGPointDistanceToPoint({0, 0}, {3, 4}), 5);
    // The tolerance itself is excluded here: a distance of 5 does not count as equal within 5. The
    // containment checks below include their limit.
    EXPECT_TRUE(HVCGPointEqualToPoint({0, 0}, {3, 4}, 5.01));
    EXPECT_FALSE(HVCGPointEqualToPoint({0, 0}, {3, 4}, 5));
    // Any corner order, borders and tolerance included.
    EXPECT_TRUE(HVCGPointContainedInPointRect({10, 0}, {10, 5}, {0, 0}, 0));
    EXPECT_TRUE(HVCGPointContainedInPointRect({10.5, -0.5}, {10, 5}, {0, 0}, 0.5));
    EXPECT_FALSE(HVCGPointContainedInPointRect({10.6, 1}, {10, 5}, {0, 0}, 0.5));
}

TEST(HVCGGeometry, RectangleConstruction)
{
    EXPECT_EQ(HVCGRectMakeWithSize({3, 4}), CGRectMake(0, 0, 3, 4));
    EXPECT_EQ(HVCGRectMakeWithOriginAndSize({1, 2}, {3, 4}), CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(HVCGRectMakeWithCenterPointAndSize({5, 5}, {4, 2}), CGRectMake(3, 4, 4, 2));
    EXPECT_EQ(HVCGRectGetCenter(CGRectMake(0, 0, 4, 2)), (CGPoint{2, 1}));
    EXPECT_EQ(HVCGRectGetRectCenteredOnPoint(CGRectMake(100, 100, 4, 2), {0, 0}), CGRectMake(-2, -1, 4, 2));
    EXPECT_EQ(HVCGRectGetRectCenteredInRect(CGRectMake(100, 100, 4, 2), CGRectMake(0, 0, 10, 10)),
              CGRectMake(3, 4, 4, 2));
}

TEST(HVCGGeometry, ExtendingARectangleToPoints)
{
    // The null rectangle has no area to keep, so it becomes an empty one at the point. In the next
    // line x grows to 0 … 5 and y to -1 … 2, hence the height of 3.
    EXPECT_EQ(HVCGRectExtendToPoint(CGRectNull, {3, 4}), CGRectMake(3, 4, 0, 0));
    EXPECT_EQ(HVCGRectExtendToPoint(CGRectMake(0, 0, 2, 2), {5, -1}), CGRectMake(0, -1, 5, 3));
    EXPECT_EQ(HVCGRectExtendToPoint(CGRectMake(0, 0, 2, 2), {1, 1}), CGRectMake(0, 0, 2, 2));
}

TEST(HVCGGeometry, ConstrainedPointKeepsASquareInside)
{
    // A square of width 4 needs 2 on each side of its centre, so both coordinates are held to 2 …
    // 8. In the 2 by 2 rectangle the lower bound is 2 and the upper 0, and the result is 0.
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    EXPECT_EQ(HVCGRectGetConstrainedPointWithWidth({1, 1}, 4, rect), (CGPoint{2, 2}));
    EXPECT_EQ(HVCGRectGetConstrainedPointWithWidth({9, 9}, 4, rect), (CGPoint{8, 8}));
    EXPECT_EQ(HVCGRectGetConstrainedPointWithWidth({5, 6}, 4, rect), (CGPoint{5, 6}));
    // Narrower than the square: the upper bound wins.
    EXPECT_EQ(HVCGRectGetConstrainedPointWithWidth({0, 0}, 4, CGRectMake(0, 0, 2, 2)), (CGPoint{0, 0}));
}

TEST(HVCGGeometry, CroppingFromEachSide)
{
    const CGRect rect = CGRectMake(0, 0, 10, 4);
    // Once the cut reaches the full extent the answer is CGRectZero, not a rectangle of zero width
    // that keeps its height; a cut of exactly 10 from the width of 10 shows the limit.
    const struct {
        int edge;
        double amount;
        CGRect expected;
    } cases[] = {
        {HVCGRectMinXEdge, 3, CGRectMake(3, 0, 7, 4)},
        {HVCGRectMaxXEdge, 3, CGRectMake(0, 0, 7, 4)},
        {HVCGRectMinYEdge, 1, CGRectMake(0, 1, 10, 3)},
        {HVCGRectMaxYEdge, 1, CGRectMake(0, 0, 10, 3)},
        {HVCGRectMinXEdge, 10, CGRectZero},
        {HVCGRectMaxXEdge, 12, CGRectZero},
        // Cutting more than the height never leaves a negative height.
        {HVCGRectMinYEdge, 5, CGRectZero},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HVCGRectCropFromSide(rect, c.edge, c.amount), c.expected) << c.edge << " by " << c.amount;
}

TEST(HVCGGeometry, PerpendicularFeetAndSegmentDistances)
{
    // The factor is the position of the foot along the line: 50 / 100 = 0.5. Ends 0.000001 apart
    // count as one point and give 0; dividing by their tiny squared length would give a factor of
    // about 4000000.
    EXPECT_DOUBLE_EQ(HVCGPointFactorForOrthognalCrossingPointForPointOnLine({5, 5}, {0, 0}, {10, 0}), 0.5);
    EXPECT_EQ(HVCGPointFactorForOrthognalCrossingPointForPointOnLine({5, 5}, {1, 1}, {1, 1.000001}), 0);
    // The line is taken as endless, so the foot may lie beyond its second point.
    EXPECT_EQ(HVCGPointOrthognalCrossingPointForPointOnLine({15, 5}, {0, 0}, {10, 0}), (CGPoint{15, 0}));

    // The segment test has some slack: a foot 0.05 or 0.1 past an end still counts, one 0.2 past
    // does not. The foot is written in either case, which is why it is checked for the refused
    // probe too.
    const struct {
        CGPoint probe;
        CGPoint foot;
        bool onSegment;
    } cases[] = {
        {{5, 5}, {5, 0}, true},
        {{10.05, 3}, {10.05, 0}, true},
        {{10.2, 3}, {10.2, 0}, false},
        {{-0.1, 3}, {-0.1, 0}, true},
    };
    for (const auto &c : cases) {
        CGPoint foot{-1, -1};
        EXPECT_EQ(HVCGPointGetNearestPointFromPointOnLine(&foot, c.probe, {0, 0}, {10, 0}), c.onSegment) << c.probe.x;
        EXPECT_NEAR(foot.x, c.foot.x, 1e-12);
        EXPECT_NEAR(foot.y, c.foot.y, 1e-12);
    }

    CGPoint foot{-1, -1};
    EXPECT_DOUBLE_EQ(HVCGPointDistanceToLineWithIntersection(&foot, {4, 3}, {0, 0}, {10, 0}), 3);
    EXPECT_EQ(foot, (CGPoint{4, 0}));
    // Resetting the point shows whether the next call writes to it. The foot of (12, 3) lies 2
    // past the end, so the marker comes back as distance and the point is left alone, unlike with
    // the function tested above.
    foot = {-1, -1};
    EXPECT_EQ(HVCGPointDistanceToLineWithIntersection(&foot, {12, 3}, {0, 0}, {10, 0}), 9999999.999999);
    EXPECT_EQ(foot, (CGPoint{-1, -1}));
    EXPECT_DOUBLE_EQ(HVCGPointDistanceToLine({1, 1}, {0, 0}, {2, 2}), 0);
    EXPECT_DOUBLE_EQ(HVCGPointDistanceToLine({0, 2}, {0, 0}, {2, 2}), std::sqrt(2.0));
}

TEST(HVCGGeometry, NearestPointWithoutOutPointIsReported)
{
    OutputCapture capture;
    // The foot (5, 0) does lie on the segment, so the false answer comes from the missing out
    // pointer.
    EXPECT_FALSE(HVCGPointGetNearestPointFromPointOnLine(nullptr, {5, 5}, {0, 0}, {10, 0}));
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("resultPoint")) << log.constData();
}

TEST(HVCGGeometry, CompressKeepsPointsBeyondTheAccuracy)
{
    // The apex lies exactly 1 from the base. An accuracy of 1 drops it, as a distance equal to the
    // limit counts as within it, and 0.5 keeps it.
    const QVariantList triangle = boxed({{0, 0}, {5, 1}, {10, 0}});
    EXPECT_EQ(unboxed(HVCGPointArrayCompress(triangle, 1)), (std::vector<CGPoint>{{0, 0}, {10, 0}}));
    EXPECT_EQ(unboxed(HVCGPointArrayCompress(triangle, 0.5)), (std::vector<CGPoint>{{0, 0}, {5, 1}, {10, 0}}));

    // Two points have nothing between them to drop, so they come back unchanged even with an
    // accuracy of 0.
    const QVariantList pair = boxed({{0, 0}, {1, 1}});
    EXPECT_EQ(HVCGPointArrayCompress(pair, 0), pair);

    // Each split is measured against its own stretch: (1, 0.1) lies 0.47 from the line to
    // (3, 2) and stays; (4, 0.5) lies 0.1 from the line (3, 2)–(6, -2) and goes.
    const QVariantList zigzag = boxed({{0, 0}, {1, 0.1}, {3, 2}, {4, 0.5}, {6, -2}, {8, -0.05}, {10, 0}});
    // On the whole path (3, 2) and (6, -2) both lie 2 from the base. The first becomes the split,
    // and (6, -2) then splits the stretch from (3, 2) to the end.
    EXPECT_EQ(unboxed(HVCGPointArrayCompress(zigzag, 0.3)),
              (std::vector<CGPoint>{{0, 0}, {1, 0.1}, {3, 2}, {6, -2}, {8, -0.05}, {10, 0}}));

    // Collinear points leave only the ends, even for a negative accuracy.
    const QVariantList line = boxed({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    EXPECT_EQ(unboxed(HVCGPointArrayCompress(line, 0)), (std::vector<CGPoint>{{0, 0}, {3, 3}}));
    EXPECT_EQ(unboxed(HVCGPointArrayCompress(line, -1)), (std::vector<CGPoint>{{0, 0}, {3, 3}}));
}

namespace {

// Douglas-Peucker of boxed points as a plain recursion over copied stretches.
std::vector<CGPoint> recursiveCompress(const std::vector<CGPoint> &points, double accuracy)
{
    if (points.size() <= 2)
        return points;
    // Distances are compared as squares, and the root is taken once per stretch. The accuracies
    // used below are positive, so a stretch that splits has a farthest point strictly between its
    // ends and both halves are shorter than the whole.
    double largest = 0;
    std::size_t farthest = 0;
    for (std::size_t index = 1; index + 1 < points.size(); ++index) {
        const CGPoint point = points[index];
        const double square = HVCGPointSquareDistanceToPoint(
            point, HVCGPointOrthognalCrossingPointForPointOnLine(point, points.front(), points.back()));
        // The strict comparison keeps the first of equally distant points; another choice could
        // split elsewhere and keep different points.
        if (square > largest) {
            largest = square;
            farthest = index;
        }
    }
    if (accuracy >= std::sqrt(largest))
        return {points.front(), points.back()};
    // The split point ends the left half and starts the right one: five points split at index 2
    // give 0 … 2 and 2 … 4.
    std::vector<CGPoint> left =
        recursiveCompress(std::vector<CGPoint>(points.begin(), points.begin() + std::ptrdiff_t(farthest) + 1), accuracy);
    const std::vector<CGPoint> right =
        recursiveCompress(std::vector<CGPoint>(points.begin() + std::ptrdiff_t(farthest), points.end()), accuracy);
    // Both halves return the split point, so one copy is removed before joining.
    left.pop_back();
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

} // namespace

TEST(HVCGGeometry, CompressMatchesAPlainRecursion)
{
    // A random walk, whose splits nest deeply and unevenly, and a jagged line.
    std::vector<CGPoint> walk{{0, 0}};
    // Every step has length 1 and the height serves as a fraction of a full turn, so the
    // accuracies 0.7 and 4 lie below and above one step.
    for (int index = 1; index < 4000; ++index) {
        const double angle = 2 * M_PI * jaggedY(index);
        walk.push_back({walk.back().x + std::cos(angle), walk.back().y + std::sin(angle)});
    }
    std::vector<CGPoint> jagged;
    for (int index = 0; index < 4000; ++index)
        jagged.push_back({double(index), jaggedY(index)});
    for (const auto &[name, points, accuracy] : {std::tuple{"walk", walk, 0.7}, std::tuple{"walk", walk, 4.0},
                                                 std::tuple{"jagged", jagged, 0.01}, std::tuple{"jagged", jagged, 0.4}}) {
        SCOPED_TRACE(name);
        SCOPED_TRACE(accuracy);
        QVariantList list;
        for (const CGPoint &point : points)
            list.append(HVKitAdditions::valueWithCGPoint(point));
        const std::vector<CGPoint> result = unboxed(HVCGPointArrayCompress(list, accuracy));
        // More than the two ends must remain, or equal results would say little about the
        // splitting.
        EXPECT_GT(result.size(), 2u);
        // Exact comparison of doubles is fine here, since compression picks input points and
        // computes no new coordinates.
        EXPECT_EQ(result, recursiveCompress(points, accuracy));
    }
}

TEST(HVCGGeometry, CompressRunsOnAMillionPoints)
{
    // A jagged line keeps nearly every point: recursion over sub-array copies would take far
    // more memory and stack here.
    QVariantList line;
    const int count = 1000000;
    line.reserve(count);
    for (int index = 0; index < count; ++index)
        line.append(HVKitAdditions::valueWithCGPoint({double(index), jaggedY(index)}));
    const QVariantList result = HVCGPointArrayCompress(line, 0.001);
    // Stopping here on a short result also keeps first() and last() from being called on an empty
    // list.
    ASSERT_GT(result.size(), count / 2);
    EXPECT_EQ(result.first(), line.first());
    EXPECT_EQ(result.last(), line.last());
}

// The candidate of a stretch is the first of its farthest points, wherever the ties fall, and
// the stretches are visited left part first.
TEST(HVCGPointIndexesCompress, PicksTheFirstFarthestPointOfEveryStretch)
{
    struct Case
    {
        std::vector<CGPoint> points;
        std::size_t farthest; // of the whole path
    };
    // In the fourth row the heights rise to a tie of 2 at indexes 4 and 5, so 4 is expected. In
    // the straight row all distances are 0 and the first inner point is still offered. In the last
    // row the distances from the start are 1, 3 and 3, which gives index 2.
    const std::vector<Case> cases = {
        {{{0, 0}, {1, 0.5}, {2, 1}, {3, 1}, {4, 0}}, 2},
        {{{0, 0}, {1, 1}, {2, 1}, {3, 0.5}, {4, 0}}, 1},
        {{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 0}}, 1},
        {{{0, 0}, {1, 0.25}, {2, 0.5}, {3, 0.75}, {4, 2}, {5, 2}, {6, 0}}, 4},
        {{{0, 0}, {1, 0}, {2, 0}}, 1},
        // Ends closer than the tolerance: distances from the start.
        {{{0, 0}, {1, 0}, {0, 3}, {3, 0}, {0, 0}}, 2},
    };
    // The callback accepts every candidate, whatever its distance, so the splitting goes on until
    // no inner points are left.
    for (const Case &c : cases) {
        std::vector<std::size_t> picks;
        const std::vector<bool> keep = HVCGPointIndexesCompress(
            c.points.size(), [&](std::size_t index) { return c.points[index]; },
            [&](std::size_t, std::size_t, std::size_t farthest, double) {
                picks.push_back(farthest);
                return true;
            });
        ASSERT_FALSE(picks.empty());
        // The whole path is the first stretch visited, so the first pick belongs to it.
        EXPECT_EQ(picks.front(), c.farthest);
        // Accepting all candidates must keep all points, even the one on the straight line; a
        // lower count would mean that a stretch was skipped.
        EXPECT_EQ(std::count(keep.begin(), keep.end(), true), std::ptrdiff_t(c.points.size()));
    }
}
