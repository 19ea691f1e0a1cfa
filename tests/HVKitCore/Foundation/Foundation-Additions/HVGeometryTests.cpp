/*
 * Checks the geometry functions against fixed inputs with hand-computed results: first the
 * platform's rectangle rules, then the points, lines and rects built on them, and last their
 * boxing in QVariant. The tests share no state beyond a few constants and one comparison helper,
 * so they can run in any order. Much of the weight lies on degenerate input: negative, zero, null,
 * void and NaN values, and lines without length. Out-parameters are often preset to a marker
 * value, so that a test can tell a written result from an untouched one. Exact comparison is used
 * where the arithmetic is exact, a tolerance where it rounds.
 */
#include "HVGeometry.h"
#include "Value+HVKitAdditions.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// NaN compares unequal to everything, itself included, so the cases built on it expect a refusal
// or a null or void result, not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The largest finite double is still a valid coordinate, and a point that has it in x alone must
// not be mistaken for CGPointVoid.
constexpr double kMax = std::numeric_limits<double>::max();

// Compares x and y separately with an absolute tolerance. The default of 1e-6 leaves room for
// lengths rounded to single precision, such as the one behind {0.6, 0.8}; the rotation cases pass
// a tighter value.
void expectPointNear(CGPoint actual, CGPoint expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// ---- The platform's rectangle rules ----

TEST(CGGeometry, NegativeSizesReadAsTheirStandardForm)
{
    // A size of -4 by -6 at (10, 10) covers x from 6 to 10 and y from 4 to 10. The accessors have
    // to answer from that area, not from the stored origin.
    const CGRect rect = CGRectMake(10, 10, -4, -6);
    EXPECT_EQ(CGRectGetMinX(rect), 6);
    EXPECT_EQ(CGRectGetMaxX(rect), 10);
    EXPECT_EQ(CGRectGetMinY(rect), 4);
    EXPECT_EQ(CGRectGetMaxY(rect), 10);
    EXPECT_EQ(CGRectStandardize(rect), CGRectMake(6, 4, 4, 6));
    // Equality goes by the area covered: the stored fields differ, yet both rects count as the
    // same.
    EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(6, 4, 4, 6)));
    EXPECT_TRUE(CGRectContainsPoint(rect, CGPointMake(7, 5)));
}

TEST(CGGeometry, UnionIgnoresTheNullRectButKeepsZeroSizeRects)
{
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    // CGRectNull is neutral on either side, so a union can be accumulated starting from it.
    EXPECT_EQ(CGRectUnion(CGRectNull, rect), rect);
    EXPECT_EQ(CGRectUnion(rect, CGRectNull), rect);
    EXPECT_TRUE(CGRectIsNull(CGRectUnion(CGRectNull, CGRectNull)));
    // A zero-size rect is a point that still widens the union (QRectF::united would drop it).
    EXPECT_EQ(CGRectUnion(rect, CGRectMake(20, -5, 0, 0)), CGRectMake(0, -5, 20, 15));
    // Two points span a real area: x from 1 to 3 and y from 1 to 4 give a size of 2 by 3.
    EXPECT_EQ(CGRectUnion(CGRectMake(1, 1, 0, 0), CGRectMake(3, 4, 0, 0)), CGRectMake(1, 1, 2, 3));
    // The negative size covers -5 to 5 on both axes, so the union runs from -5 to 10 and is 15
    // wide and high.
    EXPECT_EQ(CGRectUnion(rect, CGRectMake(5, 5, -10, -10)), CGRectMake(-5, -5, 15, 15));
}

TEST(CGGeometry, IntersectionOfDisjointOrTouchingRectsIsNull)
{
    struct Case
    {
        CGRect a, b;
        bool intersects;
        CGRect expected;
    };
    // Two rects with area must share area: 0 to 10 and 10 to 20 meet in an edge only and give
    // null. A zero-size rect is treated as a point, which hits even on the edge at x = 10 but not
    // at x = 12. The rect of size -10 by -10 at (10, 10) covers the same area as the plain 10 by
    // 10 one.
    const Case cases[] = {
        {CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10), true, CGRectMake(5, 5, 5, 5)},
        {CGRectMake(0, 0, 10, 10), CGRectMake(20, 0, 10, 10), false, CGRectNull},
        {CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10), false, CGRectNull}, // shared edge only
        {CGRectMake(0, 0, 10, 10), CGRectMake(0, 10, 10, 10), false, CGRectNull},
        {CGRectMake(0, 0, 10, 10), CGRectMake(4, 4, 0, 0), true, CGRectMake(4, 4, 0, 0)}, // a point inside
        {CGRectMake(0, 0, 10, 10), CGRectMake(10, 4, 0, 0), true, CGRectMake(10, 4, 0, 0)}, // a point on the edge
        {CGRectMake(0, 0, 10, 10), CGRectMake(12, 4, 0, 0), false, CGRectNull},
        {CGRectMake(0, 0, 10, 10), CGRectNull, false, CGRectNull},
        {CGRectMake(10, 10, -10, -10), CGRectMake(5, 5, 10, 10), true, CGRectMake(5, 5, 5, 5)},
        {CGRectMake(kNaN, 0, 10, 10), CGRectMake(0, 0, 10, 10), false, CGRectNull},
    };
    for (const Case &c : cases) {
        // The same lines run for each case, so the two origins are added to a failure message to
        // identify the pair.
        SCOPED_TRACE(testing::Message() << c.a.origin.x << "," << c.a.origin.y << " with " << c.b.origin.x << ","
                                        << c.b.origin.y);
        EXPECT_EQ(CGRectIntersectsRect(c.a, c.b), c.intersects);
        EXPECT_EQ(CGRectIntersectsRect(c.b, c.a), c.intersects);
        // A miss must be null and not merely empty, because a zero-size result is a genuine answer
        // when one of the rects is a point.
        const CGRect intersection = CGRectIntersection(c.a, c.b);
        if (c.intersects)
            EXPECT_EQ(intersection, c.expected);
        else
            EXPECT_TRUE(CGRectIsNull(intersection));
    }
}

TEST(CGGeometry, InsetOffsetAndConversions)
{
    // The inset is taken from both sides: the width becomes 10 - 2 * 2 = 6 and the height 10 - 2 *
    // 3 = 4.
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 10), 2, 3), CGRectMake(2, 3, 6, 4));
    // Taking 6 from each side of a width of 10 would leave -2. The answer is null, not a rect with
    // a negative width that would read as a real area.
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
    EXPECT_EQ(CGRectOffset(CGRectMake(0, 0, 10, 10), 2, -3), CGRectMake(2, -3, 10, 10));
    EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectMake(1, 1, 0, 5)));
    // A width of -1 still covers an area once standardised, so only a zero width or height, or the
    // null rect, counts as empty here.
    EXPECT_FALSE(CGRectIsEmpty(CGRectMake(1, 1, -1, 5)));
    EXPECT_TRUE(CGRectIsInfinite(CGRectInfinite));
    EXPECT_TRUE(CGRectContainsRect(CGRectMake(0, 0, 10, 10), CGRectMake(0, 0, 10, 10)));
    EXPECT_FALSE(CGRectContainsRect(CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 1)));
    // The maximum edge is outside for points: x = 10 is not contained in 0 to 10, although a rect
    // does contain a rect equal to itself.
    EXPECT_FALSE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), CGPointMake(10, 5)));

    // QRectF stores a negative width as given, so the trip there and back can return the same
    // rect.
    const CGRect negative = CGRectMake(1, 2, -3, 4);
    EXPECT_EQ(CGRect::fromQRectF(negative.toQRectF()), negative);
    EXPECT_EQ(CGPoint::fromQPointF(QPointF(1.5, -2)), CGPointMake(1.5, -2));
    EXPECT_EQ(CGSize::fromQSizeF(CGSizeMake(3, 4).toQSizeF()), CGSizeMake(3, 4));
}

TEST(CGGeometry, SizeValidity)
{
    // Zero is a valid length, so a valid size need not have an area. One negative or NaN component
    // is enough to make a size invalid.
    EXPECT_TRUE(CGSizeIsValid(0, 0));
    EXPECT_TRUE(CGSizeIsValid(3, 4));
    EXPECT_FALSE(CGSizeIsValid(-1, 4));
    EXPECT_FALSE(CGSizeIsValid(1, kNaN));
}

// ---- Points ----

TEST(HVGeometry, PointArithmeticAndDegenerateVectors)
{
    EXPECT_EQ(CGPointAdd({1, 2}, {3, 4}), CGPointMake(4, 6));
    EXPECT_EQ(CGPointSubtract({1, 2}, {3, 5}), CGPointMake(-2, -3));
    EXPECT_EQ(CGPointMultiply({1, -2}, 3), CGPointMake(3, -6));
    EXPECT_EQ(CGPointDivide({3, 6}, 3), CGPointMake(1, 2));
    // Division by zero answers the zero point instead of infinities that would spread through
    // later arithmetic.
    EXPECT_EQ(CGPointDivide({3, 6}, 0), CGPointZero);
    // Minimum and maximum are taken per axis, so {1, 2} and {3, 5} mix coordinates from both
    // inputs.
    EXPECT_EQ(CGPointGetMin({1, 5}, {3, 2}), CGPointMake(1, 2));
    EXPECT_EQ(CGPointGetMax({1, 5}, {3, 2}), CGPointMake(3, 5));
    EXPECT_EQ(CGPointGetMagnitude({3, 4}), 5);
    EXPECT_EQ(CGPointGetDistance({1, 1}, {4, 5}), 5);
    // The normal is a quarter turn that takes +x to +y. Negative and positive zero are equal as
    // doubles, so the sign of x does not decide this check.
    EXPECT_EQ(CGPointNormalVector({1, 0}), CGPointMake(-0.0, 1));
    expectPointNear(CGPointNormalized({3, 4}), {0.6, 0.8});
    // A vector without length has no direction. The zero point is returned where dividing by the
    // length would give NaN.
    EXPECT_EQ(CGPointNormalized({0, 0}), CGPointZero);
    EXPECT_EQ(CGPointLineGetDirection(CGPointLineMake(2, 2, 2, 2)), CGPointZero);
}

TEST(HVGeometry, LengthsCarrySinglePrecision)
{
    // sqrt(2) rounded to a float, not to a double.
    EXPECT_EQ(CGPointGetMagnitude({1, 1}), static_cast<double>(std::sqrt(2.0f)));
    // The two roots differ from about the eighth decimal place. Lengths such as 5 from {3, 4} are
    // exact in a float and can be compared with EXPECT_EQ; others need a tolerance.
    EXPECT_NE(CGPointGetMagnitude({1, 1}), std::sqrt(2.0));
}

TEST(HVGeometry, OffsetPointMovesDownwardsOnScreen)
{
    // The flag tells that y grows downwards, so a step of 3 down is 10 + 3 = 13 with it and 10 - 3
    // = 7 without. The x step does not depend on it.
    EXPECT_EQ(CGPointGetOffsetPoint({10, 10}, 2, 3, true), CGPointMake(12, 13));
    EXPECT_EQ(CGPointGetOffsetPoint({10, 10}, 2, 3, false), CGPointMake(12, 7));
}

TEST(HVGeometry, VoidAndValidPoints)
{
    EXPECT_TRUE(CGPointIsVoid(CGPointVoid));
    EXPECT_FALSE(CGPointIsValid(CGPointVoid));
    // NaN in either coordinate alone makes the point invalid.
    EXPECT_FALSE(CGPointIsValid({kNaN, 0}));
    EXPECT_FALSE(CGPointIsValid({0, kNaN}));
    EXPECT_TRUE(CGPointIsValid({kMax, 0}));
    EXPECT_FALSE(CGPointIsVoid({kMax, 0}));
    // CGPointNotFound is an ordinary finite point and passes the validity check, so code that uses
    // it as a marker has to compare with it explicitly.
    EXPECT_TRUE(CGPointIsValid(CGPointNotFound));
    EXPECT_EQ(CGPointNotFound, CGPointMake(9999999.999999, 9999999.999999));
}

// ---- Lines ----

TEST(HVGeometry, RotationIsClockwiseFromPlusY)
{
    struct Case
    {
        CGPointLine line;
        double rotation;
    };
    // Rotation is counted in whole turns: 0 points to +y, 0.25 to +x, 0.5 to -y and 0.75 to -x.
    // Only the direction matters, not the position: (5, 5) to (6, 6) lies halfway between +y and
    // +x, hence 0.125.
    const Case cases[] = {
        {CGPointLineMake(0, 0, 1, 0), 0.25},
        {CGPointLineMake(0, 0, 0, 1), 0},
        {CGPointLineMake(0, 0, 0, -1), 0.5},
        {CGPointLineMake(0, 0, -1, 0), 0.75},
        {CGPointLineMake(5, 5, 6, 6), 0.125},
    };
    for (const Case &c : cases) {
        const double rotation = CGPointLineGetRotation(c.line);
        EXPECT_NEAR(rotation, c.rotation, 1e-12) << c.line.end.x << "," << c.line.end.y;
        // The range is half open. A line to -x must read 0.75 and not -0.25, and a full turn must
        // not appear as 1.
        EXPECT_GE(rotation, 0);
        EXPECT_LT(rotation, 1);
    }
    const CGPointLine made = CGPointLineMakeWithRotationAndLength({0, 0}, 0.25, 10);
    expectPointNear(made.end, {10, 0}, 1e-9);
    // Half a turn points to -y, so a length of 2 leads from (1, 1) to (1, 1 - 2).
    expectPointNear(CGPointLineMakeWithRotationAndLength({1, 1}, 0.5, 2).end, {1, -1}, 1e-9);
    expectPointNear(CGPointLineGetPointOnCircleAtRotation({1, 1}, 2, 0), {1, 3}, 1e-12);
    // The angle variant takes radians but shares the zero direction of the rotation: a quarter
    // turn, pi / 2, lands on +x.
    expectPointNear(CGPointLineGetPointOnCircleAtAngle({0, 0}, 1, HVGeometryPi / 2), {1, 0}, 1e-12);
    // Made with a rotation, a line answers that rotation.
    EXPECT_NEAR(CGPointLineGetRotation(CGPointLineMakeWithRotationAndLength({3, 4}, 0.6, 7)), 0.6, 1e-9);
}

TEST(HVGeometry, LineMeasuresAndArithmetic)
{
    const CGPointLine line = CGPointLineMake(1, 1, 4, 5);
    EXPECT_EQ(CGPointLineGetLength(line), 5);
    expectPointNear(CGPointLineGetDirection(line), {0.6, 0.8});
    // This angle is measured from +x towards +y, unlike the rotation: a line along +y has pi / 2
    // here and a rotation of 0. The two must not be mixed.
    EXPECT_DOUBLE_EQ(CGPointLineGetAngleRadians(CGPointLineMake(0, 0, 0, 2)), HVGeometryPi / 2);
    // The frame sorts the ends, so a line drawn backwards from (4, 5) to (1, 1) still gets a
    // positive size.
    EXPECT_EQ(CGPointLineGetFrame(CGPointLineMake(4, 5, 1, 1)), CGRectMake(1, 1, 3, 4));
    // The multiplier counts line lengths from the start and is not limited to the segment: (1, 1)
    // + 2 * (3, 4) = (7, 9) lies beyond the end.
    EXPECT_EQ(CGPointLineGetPointAtMultiplier(2, line), CGPointMake(7, 9));
    EXPECT_EQ(CGPointLineAdd({1, 1}, line), CGPointLineMake(2, 2, 5, 6));
    EXPECT_EQ(CGPointLineSubtract({1, 1}, line), CGPointLineMake(0, 0, 3, 4));
    // Scaling applies to the coordinates of both ends, so the start moves as well, from (1, 1) to
    // (2, 2).
    EXPECT_EQ(CGPointLineMultiply(2, line), CGPointLineMake(2, 2, 8, 10));
    EXPECT_EQ(CGPointLineMakeWithRect(CGRectMake(1, 2, 3, 4)), CGPointLineMake(1, 2, 4, 6));
    EXPECT_TRUE(CGPointLineEquals(line, CGPointLineMake(1, 1, 4, 5)));
    EXPECT_FALSE(CGPointLineEquals(line, CGPointLineZero));
    // Only the sign carries the side: positive for left of the direction of travel with y up,
    // negative for right. Zero means on the infinite line, so (5, 0) counts although it lies past
    // the end at (1, 0).
    EXPECT_GT(CGPointLineIsPointLeft({0, 1}, CGPointLineMake(0, 0, 1, 0)), 0);
    EXPECT_LT(CGPointLineIsPointLeft({0, -1}, CGPointLineMake(0, 0, 1, 0)), 0);
    EXPECT_EQ(CGPointLineIsPointLeft({5, 0}, CGPointLineMake(0, 0, 1, 0)), 0);
}

TEST(HVGeometry, SetLengthMoveAndInset)
{
    const CGPointLine line = CGPointLineMake(0, 0, 3, 4);
    // The line has length 5 and direction (0.6, 0.8). Length 10 keeps the start and puts the end
    // at 10 times the direction, (6, 8).
    expectPointNear(CGPointLineSetLength(10, line).end, {6, 8});
    EXPECT_EQ(CGPointLineSetLength(10, line).start, line.start);
    // Moving slides both ends along the line's own direction, here by 5 * (0.6, 0.8) = (3, 4), and
    // keeps the length. A negative distance slides backwards.
    const CGPointLine moved = CGPointLineMove(5, line);
    expectPointNear(moved.start, {3, 4});
    expectPointNear(moved.end, {6, 8});
    expectPointNear(CGPointLineMove(-5, line).start, {-3, -4});

    // The inset is taken from each end, so a length of 10 shrinks to 8.
    const CGPointLine inset = CGPointLineInset(1, CGPointLineMake(0, 0, 10, 0));
    expectPointNear(inset.start, {1, 0});
    expectPointNear(inset.end, {9, 0});
    // 5 is not longer than three insets of 2.
    EXPECT_EQ(CGPointLineInset(2, CGPointLineMake(0, 0, 5, 0)), CGPointLineMake(0, 0, 5, 0));
}

TEST(HVGeometry, ZeroLengthLinesAreReportedAndLeftAlone)
{
    const CGPointLine point = CGPointLineMake(2, 2, 2, 2);
    // The capture must exist before the calls, since it collects what they write to standard
    // error. Both calls need a direction that a line without length cannot give, so each reports
    // once and returns its input.
    OutputCapture capture;
    EXPECT_EQ(CGPointLineSetLength(5, point), point);
    EXPECT_EQ(CGPointLineMove(5, point), point);
    const QByteArray log = capture.standardError();
    EXPECT_EQ(log.count("#ensure failed for thisLength > 0"), 2) << log.constData();
}

TEST(HVGeometry, SegmentAndInfiniteIntersections)
{
    // The marker lies on neither segment, so finding it unchanged later proves that nothing was
    // written.
    CGPoint crossing{-1, -1};
    EXPECT_TRUE(CGPointLineGetIntersection(&crossing, CGPointLineMake(0, 0, 2, 2), CGPointLineMake(0, 2, 2, 0)));
    expectPointNear(crossing, {1, 1});

    crossing = {-1, -1};
    EXPECT_FALSE(CGPointLineGetIntersection(&crossing, CGPointLineMake(0, 0, 2, 0), CGPointLineMake(0, 1, 2, 1)));
    EXPECT_FALSE(
        CGPointLineGetInfiniteIntersection(&crossing, CGPointLineMake(0, 0, 2, 0), CGPointLineMake(0, 1, 2, 1)));
    EXPECT_EQ(crossing, CGPointMake(-1, -1)); // parallel: untouched

    // They would meet at (3, 0) only when extended.
    const CGPointLine a = CGPointLineMake(0, 0, 1, 0);
    // The crossing lies outside both segments: 2 past the end of a and 1 below the start of b.
    // Only the infinite variant may report it.
    const CGPointLine b = CGPointLineMake(3, 1, 3, 2);
    EXPECT_FALSE(CGPointLineGetIntersection(&crossing, a, b));
    EXPECT_TRUE(CGPointLineGetInfiniteIntersection(&crossing, a, b));
    expectPointNear(crossing, {3, 0});

    // Both ends count.
    EXPECT_TRUE(CGPointLineGetIntersection(&crossing, CGPointLineMake(0, 0, 2, 0), CGPointLineMake(2, -1, 2, 1)));
    expectPointNear(crossing, {2, 0});
    EXPECT_TRUE(CGPointLineGetIntersection(nullptr, CGPointLineMake(0, 0, 2, 2), CGPointLineMake(0, 2, 2, 0)));
}

TEST(HVGeometry, PerpendicularFoot)
{
    CGPoint foot;
    EXPECT_TRUE(CGPointLineGetPerpendicularPoint(&foot, {5, 3}, CGPointLineMake(0, 0, 10, 0)));
    expectPointNear(foot, {5, 0});
    // The foot has to fall on the segment. For x = 11 and x = -1 it would lie beyond the end or
    // before the start, and the call fails.
    EXPECT_FALSE(CGPointLineGetPerpendicularPoint(&foot, {11, 3}, CGPointLineMake(0, 0, 10, 0)));
    EXPECT_FALSE(CGPointLineGetPerpendicularPoint(&foot, {-1, 3}, CGPointLineMake(0, 0, 10, 0)));
    // Shorter than 0.1: the start is the foot.
    EXPECT_TRUE(CGPointLineGetPerpendicularPoint(&foot, {7, 7}, CGPointLineMake(1, 1, 1.05, 1)));
    // The line is 0.05 long, so no projection is attempted, and even the distant point (7, 7) gets
    // (1, 1).
    EXPECT_EQ(foot, CGPointMake(1, 1));

    double distance = -1;
    // The distance is unsigned: a point at y = -4 is 4 away, whichever side of the line it is on.
    EXPECT_TRUE(CGPointLineGetPerpendicularDistanceToPoint(&distance, &foot, {2, -4}, CGPointLineMake(0, 0, 10, 0)));
    EXPECT_NEAR(distance, 4, 1e-6);
    expectPointNear(foot, {2, 0});
    distance = -1;
    // The foot is optional and may be null. On failure the distance keeps its earlier value, so
    // callers have to look at the return value first.
    EXPECT_FALSE(CGPointLineGetPerpendicularDistanceToPoint(&distance, nullptr, {20, 0}, CGPointLineMake(0, 0, 10, 0)));
    EXPECT_EQ(distance, -1);
}

TEST(HVGeometry, SegmentCrossingARectReportsTheEdge)
{
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    struct Case
    {
        CGPointLine line;
        bool crosses;
        int edge;
        CGPoint point;
    };
    // From (5, 5) inside the rect, a segment leaves through one side, which names the edge and
    // fixes the point. A segment that stays inside, such as (2, 2) to (8, 8), touches no edge and
    // is no crossing.
    const Case cases[] = {
        {CGPointLineMake(5, 5, 15, 5), true, CGRectEdgeMaxX, {10, 5}},
        {CGPointLineMake(5, 5, 5, 15), true, CGRectEdgeMaxY, {5, 10}},
        {CGPointLineMake(5, 5, 5, -5), true, CGRectEdgeMinY, {5, 0}},
        {CGPointLineMake(5, 5, -5, 5), true, CGRectEdgeMinX, {0, 5}},
        {CGPointLineMake(2, 2, 8, 8), false, CGRectEdgeNone, {}},
        // Through two edges: the edge at maximum y is tried first.
        {CGPointLineMake(5, 15, 5, -5), true, CGRectEdgeMaxY, {5, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.line.end.x << "," << c.line.end.y);
        CGPoint point{-1, -1};
        int edge = -1;
        EXPECT_EQ(CGPointLineGetIntersectionWithRect(&point, &edge, c.line, rect), c.crosses);
        // The edge is checked on a miss too, where CGRectEdgeNone is expected; the point is
        // compared only on a crossing.
        EXPECT_EQ(edge, c.edge);
        if (c.crosses)
            expectPointNear(point, c.point);
    }

    // A rect without area counts as crossed where its origin lies in the segment's box.
    CGPoint point;
    int edge = 0;
    EXPECT_TRUE(CGPointLineGetIntersectionWithRect(&point, &edge, CGPointLineMake(0, 0, 4, 4), CGRectMake(1, 3, 0, 0)));
    // The point (1, 3) is not on the diagonal from (0, 0) to (4, 4), only within its box, and that
    // is enough. No single side can be named for such a rect, so the edge is CGRectEdgeAll and the
    // point is the origin.
    EXPECT_EQ(edge, CGRectEdgeAll);
    EXPECT_EQ(point, CGPointMake(1, 3));
    // An origin at x = 5 lies outside the box, which ends at 4, so a rect of zero width is missed
    // there.
    EXPECT_FALSE(CGPointLineGetIntersectionWithRect(&point, &edge, CGPointLineMake(0, 0, 4, 4), CGRectMake(5, 3, 0, 2)));
    EXPECT_FALSE(CGPointLineGetIntersectionWithRect(&point, &edge, CGPointLineMake(0, 0, 4, 4), CGRectNull));
}

// ---- Rects ----

TEST(HVGeometry, MakingRects)
{
    EXPECT_EQ(CGRectMakeWithSize(3, 4), CGRectMake(0, 0, 3, 4));
    EXPECT_EQ(CGRectMakeCenteredWithSize({4, 6}), CGRectMake(-2, -3, 4, 6));
    EXPECT_EQ(CGRectMakeWithCenterAndSize({10, 10}, {4, 6}), CGRectMake(8, 7, 4, 6));
    // The two corners may come in any order: (5, 1) and (2, 7) give the smaller coordinates as
    // origin and the differences 3 and 6 as size.
    EXPECT_EQ(CGRectMakeWithPoints(5, 1, 2, 7), CGRectMake(2, 1, 3, 6));
    // The rect's own origin is ignored; only its size counts when it is centred on the point.
    EXPECT_EQ(CGRectByCenteringRect({0, 0}, CGRectMake(7, 7, 2, 4)), CGRectMake(-1, -2, 2, 4));
    // Half of the space left over goes on each side: 10 + (10 - 2) / 2 = 14 and 10 + (10 - 4) / 2
    // = 13.
    EXPECT_EQ(CGRectByCenteringSizeInRect({2, 4}, CGRectMake(10, 10, 10, 10)), CGRectMake(14, 13, 2, 4));
    // The 4 is the total growth per axis, split into 2 on each side, so the width becomes 14 and
    // not 18.
    EXPECT_EQ(CGRectExtend(4, CGRectMake(0, 0, 10, 10)), CGRectMake(-2, -2, 14, 14));
    EXPECT_EQ(CGRectGetInterpolatedRect(0.5, CGRectMake(0, 0, 10, 10), CGRectMake(10, 20, 20, 0)),
              CGRectMake(5, 10, 15, 5));
    // The factor is not clamped to 0 to 1: a factor of 2 carries x from 0 past 10 to 20.
    EXPECT_EQ(CGRectGetInterpolatedRect(2, CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10)),
              CGRectMake(20, 0, 10, 10));
    EXPECT_TRUE(CGRectIsDrawable(CGRectMake(0, 0, 1, 1)));
    EXPECT_FALSE(CGRectIsDrawable(CGRectMake(0, 0, 0, 1)));
    // Unlike CGRectIsEmpty, this check takes the width as stored, so a negative width is not
    // drawable.
    EXPECT_FALSE(CGRectIsDrawable(CGRectMake(0, 0, -1, 1)));
}

TEST(HVGeometry, AligningASizeHonoursTheFlip)
{
    const CGRect rect = CGRectMake(0, 0, 100, 50);
    const CGSize size{10, 4};
    struct Case
    {
        int horizontal, vertical;
        bool flipped;
        CGPoint origin;
    };
    // With the flip the top is at minimum y, so top with padding 3 is y = 3; without it, top is 50
    // - 4 - 3 = 43, and bottom is the reverse. Right is 100 - 10 - 2 = 88 in both. Centring
    // ignores the padding: (100 - 10) / 2 = 45 and (50 - 4) / 2 = 23.
    const Case cases[] = {
        {CGRectAlignLeft, CGRectAlignTop, true, {2, 3}},       {CGRectAlignLeft, CGRectAlignTop, false, {2, 43}},
        {CGRectAlignRight, CGRectAlignBottom, true, {88, 43}}, {CGRectAlignRight, CGRectAlignBottom, false, {88, 3}},
        {CGRectAlignCenter, CGRectAlignMiddle, true, {45, 23}}, {CGRectAlignCenter, CGRectAlignMiddle, false, {45, 23}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.horizontal << c.vertical << c.flipped);
        EXPECT_EQ(CGRectByAligningSizeInRectUsingPadding(c.horizontal, c.vertical, c.flipped, size, 2, 3, rect),
                  (CGRect{c.origin, size}));
    }
    EXPECT_EQ(CGRectByAligningSizeInRect(CGRectAlignRight, CGRectAlignTop, false, size, rect), CGRectMake(90, 46, 10, 4));
    // The single point follows the same rule as the aligned size: unflipped, the top of the rect
    // is its maximum y of 50.
    EXPECT_EQ(CGRectGetPointInRect(CGRectAlignLeft, CGRectAlignTop, false, rect), CGPointMake(0, 50));
    EXPECT_EQ(CGRectGetPointInRect(CGRectAlignLeft, CGRectAlignTop, true, rect), CGPointMake(0, 0));
    EXPECT_EQ(CGRectGetPointInRect(CGRectAlignCenter, CGRectAlignMiddle, true, rect), CGPointMake(50, 25));
}

TEST(HVGeometry, InsetAndOffsetRects)
{
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    // Insets of 6 + 5 exceed the width of 10 and give the void rect, whereas 5 + 5 use it up
    // exactly and leave a valid rect of zero width at x = 5.
    EXPECT_TRUE(CGRectIsVoid(CGRectGetInsetRect(false, 6, 5, 0, 0, rect)));
    EXPECT_TRUE(CGRectIsVoid(CGRectGetInsetRect(false, 0, 0, 6, 5, rect)));
    EXPECT_EQ(CGRectGetInsetRect(false, 5, 5, 0, 0, rect), CGRectMake(5, 0, 0, 10));
    // The insets come as left, right, top, bottom. The size is 10 - 1 - 2 = 7 by 10 - 3 - 4 = 3
    // either way; the flip only decides whether the top inset of 3 or the bottom inset of 4 lies
    // at minimum y.
    EXPECT_EQ(CGRectGetInsetRect(true, 1, 2, 3, 4, rect), CGRectMake(1, 3, 7, 3));
    EXPECT_EQ(CGRectGetInsetRect(false, 1, 2, 3, 4, rect), CGRectMake(1, 4, 7, 3));
    EXPECT_EQ(CGRectGetOffsetRect(true, 1, 3, rect), CGRectMake(1, 3, 10, 10));
    EXPECT_EQ(CGRectGetOffsetRect(false, 1, 3, rect), CGRectMake(1, -3, 10, 10));
}

TEST(HVGeometry, ClippedAndEnclosingRects)
{
    const CGRect bounds = CGRectMake(0, 0, 100, 100);
    // The margins shrink the bounds to x from 5 to 95 and y from 10 to 90. The rect covers -5 to
    // 15 on both axes, so x from 5 to 15 and y from 10 to 15 remain.
    EXPECT_EQ(CGRectGetClippedRect(5, 10, CGRectMake(-5, -5, 20, 20), bounds), CGRectMake(5, 10, 10, 5));
    EXPECT_EQ(CGRectGetClippedRect(5, 10, CGRectMake(90, 85, 20, 20), bounds), CGRectMake(90, 85, 5, 5));
    EXPECT_EQ(CGRectGetClippedRect(5, 10, CGRectMake(20, 20, 20, 20), bounds), CGRectMake(20, 20, 20, 20));

    const CGRect window = CGRectMake(0, 0, 10, 10);
    EXPECT_EQ(CGRectGetNearestEnclosingRect(window, CGRectMake(2, 2, 3, 3)), window);
    // The window keeps its size and moves only as far as needed, on the axis that needs it: a rect
    // ending at x = 15 puts the window's origin at 15 - 10 = 5 and leaves y alone.
    EXPECT_EQ(CGRectGetNearestEnclosingRect(window, CGRectMake(12, 2, 3, 3)), CGRectMake(5, 0, 10, 10));
    EXPECT_EQ(CGRectGetNearestEnclosingRect(window, CGRectMake(-4, -6, 3, 3)), CGRectMake(-4, -6, 10, 10));
    EXPECT_EQ(CGRectGetNearestEnclosingRect(window, CGRectMake(2, 9, 3, 3)), CGRectMake(0, 2, 10, 10));
}

TEST(HVGeometry, UnionAndExtensionWithVoidRects)
{
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    EXPECT_EQ(CGRectGetUnion(CGRectVoid, rect), rect);
    EXPECT_EQ(CGRectGetUnion(rect, CGRectVoid), rect);
    EXPECT_TRUE(CGRectIsVoid(CGRectGetUnion(CGRectVoid, CGRectVoid)));
    EXPECT_EQ(CGRectGetUnion(rect, CGRectMake(20, 20, 1, 1)), CGRectMake(0, 0, 21, 21));

    // A void rect stands for nothing collected yet, so the first point becomes a zero-size rect in
    // its place, not a rect stretched from the zero point.
    EXPECT_EQ(CGRectByExtendingToPoint({3, 4}, CGRectVoid), CGRectMake(3, 4, 0, 0));
    EXPECT_EQ(CGRectByExtendingToPoint(CGPointVoid, rect), rect);
    EXPECT_EQ(CGRectByExtendingToPoint({20, -5}, rect), CGRectMake(0, -5, 20, 15));
    // Growing a bounding box point by point keeps every point, the first included.
    CGRect box = CGRectVoid;
    for (const CGPoint point : {CGPoint{1, 1}, CGPoint{1, 1}, CGPoint{4, -2}})
        box = CGRectByExtendingToPoint(point, box);
    // The repeated (1, 1) leaves a zero-size rect, which must survive until (4, -2) widens it to x
    // from 1 to 4 and y from -2 to 1.
    EXPECT_EQ(box, CGRectMake(1, -2, 3, 3));
}

TEST(HVGeometry, CenterOfInvalidRectsIsVoid)
{
    EXPECT_EQ(CGRectGetCenter(CGRectMake(0, 0, 10, 4)), CGPointMake(5, 2));
    // A negative width is not standardised here but treated as invalid, while a zero size is
    // accepted and has its origin as centre.
    EXPECT_EQ(CGRectGetCenter(CGRectMake(0, 0, -10, 4)), CGPointVoid);
    EXPECT_EQ(CGRectGetCenter(CGRectMake(kNaN, 0, 10, 4)), CGPointVoid);
    EXPECT_EQ(CGRectGetCenter(CGRectVoid), CGPointVoid);
    EXPECT_EQ(CGRectGetCenter(CGRectMake(1, 1, 0, 0)), CGPointMake(1, 1));
}

TEST(HVGeometry, DistancesFromPointsToRects)
{
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    CGPoint point{-1, -1};
    EXPECT_EQ(CGRectGetDistance(&point, {5, 5}, rect), 0);
    // For a point inside, the distance is 0 and the nearest point is not written, so a caller must
    // not read it then.
    EXPECT_EQ(point, CGPointMake(-1, -1));
    EXPECT_NEAR(CGRectGetDistance(&point, {20, 5}, rect), 10, 1e-6);
    expectPointNear(point, {10, 5});

    double distance = -1;
    EXPECT_TRUE(CGRectGetNearestDistanceToPoint(&distance, &point, {3, 14}, rect));
    EXPECT_NEAR(distance, 4, 1e-6);
    expectPointNear(point, {3, 10});
    // For an inside point this measures to the closest edge, where CGRectGetDistance answers 0:
    // (2, 5) is 2 away from the side at x = 0.
    EXPECT_TRUE(CGRectGetNearestDistanceToPoint(&distance, &point, {2, 5}, rect));
    EXPECT_NEAR(distance, 2, 1e-6);
    expectPointNear(point, {0, 5});
    // Beyond a corner no foot lies on an edge.
    distance = -1;
    EXPECT_FALSE(CGRectGetNearestDistanceToPoint(&distance, &point, {15, 15}, rect));
    EXPECT_EQ(distance, -1);
}

TEST(HVGeometry, GapBetweenRects)
{
    const CGRect a = CGRectMake(0, 0, 10, 10);
    const CGRect b = CGRectMake(20, 0, 10, 10);
    double distance = -1;
    CGPointLine line;
    EXPECT_TRUE(CGRectGetNearestDistanceLineToRect(&distance, &line, a, b));
    EXPECT_NEAR(distance, 10, 1e-6);
    // The gap runs between the facing sides at x = 10 and x = 20, at the common centre height of
    // 5.
    expectPointNear(line.start, {10, 5});
    expectPointNear(line.end, {20, 5});
    EXPECT_NEAR(CGRectGetIntersectionDistanceToRect(a, b), 10, 1e-6);
    expectPointNear(CGRectGetIntersectionLineToRect(a, b).end, {20, 5});

    // The line starts out different from zero so that the reset shows: overlapping rects return
    // false but still write a distance of 0 and the zero line.
    line = CGPointLineMake(1, 1, 1, 1);
    EXPECT_FALSE(CGRectGetNearestDistanceLineToRect(&distance, &line, a, CGRectMake(5, 5, 10, 10)));
    EXPECT_EQ(distance, 0);
    EXPECT_EQ(line, CGPointLineZero);
    EXPECT_FALSE(CGRectGetNearestDistanceLineToRect(&distance, &line, a, a));
}

TEST(HVGeometry, AligningARectNextToAnother)
{
    const CGRect fixed = CGRectMake(0, 0, 10, 10);
    CGPoint offset;
    double distance = 0;
    // Equal centres: straight along +x.
    EXPECT_EQ(CGRectGetNearestAlignedRectForRect(&offset, &distance, 2, fixed, fixed), CGRectMake(12, 0, 10, 10));
    // With no direction between equal centres, +x is used: the width of 10 plus the margin of 2
    // gives 12. The distance is negative because the rect was pushed away.
    EXPECT_EQ(offset, CGPointMake(12, 0));
    EXPECT_EQ(distance, -12);

    // Overlapping to the right: pushed out along the line between the centres, margin kept.
    const CGRect overlapping = CGRectMake(6, 0, 10, 10);
    const CGRect placed = CGRectGetNearestAlignedRectForRect(&offset, &distance, 2, fixed, overlapping);
    // Moving from x = 6 to x = 12 keeps the margin of 2 and makes the distance about -6. The
    // position is only approximate, hence the tolerance of 0.05.
    EXPECT_NEAR(placed.origin.x, 12, 0.05);
    EXPECT_NEAR(placed.origin.y, 0, 1e-9);
    EXPECT_EQ(placed.size, overlapping.size);
    EXPECT_LT(distance, 0);
    EXPECT_NEAR(distance, -6, 0.05);
    // The negative inset grows the placed rect by the margin on each side. It may then touch the
    // fixed rect, as a shared edge is no intersection, but not overlap it.
    EXPECT_FALSE(CGRectIntersectsRect(CGRectInset(placed, -2, -2), fixed));

    // Apart: drawn in next to the fixed rect, margin kept.
    const CGRect apart = CGRectMake(0, 14, 10, 10);
    const CGRect near = CGRectGetNearestAlignedRectForRect(&offset, &distance, 1, fixed, apart);
    // The rect closes in from y = 14 to 10 + 1 = 11. The distance is positive when drawn in, while
    // the offset is the actual movement, here about -3 in y.
    EXPECT_NEAR(near.origin.y, 11, 0.05);
    EXPECT_EQ(near.origin.x, 0);
    EXPECT_GT(distance, 0);
    EXPECT_NEAR(distance, 3, 0.05);
    EXPECT_EQ(offset.x, 0);
    EXPECT_NEAR(offset.y, -3, 0.05);
}

// ---- Boxing ----

TEST(ValueHVKitAdditions, GeometryRoundTripsThroughThePlatformsBoxes)
{
    using namespace HVKitAdditions;
    const QVariant point = valueWithCGPoint({1.5, -2});
    // The box holds Qt's own point type, so code that knows only QPointF can read it.
    EXPECT_EQ(point.metaType(), QMetaType::fromType<QPointF>());
    EXPECT_EQ(CGPointValue(point), CGPointMake(1.5, -2));
    EXPECT_EQ(CGSizeValue(valueWithCGSize({3, 4})), CGSizeMake(3, 4));
    const CGRect negative = CGRectMake(1, 2, -3, 4);
    EXPECT_EQ(CGRectValue(valueWithCGRect(negative)), negative);
    EXPECT_EQ(CGRectValue(valueWithCGRect(CGRectVoid)), CGRectVoid);
    // An empty QVariant reads as the zero point, so reading a box that was never filled yields a
    // usable value.
    EXPECT_EQ(CGPointValue(QVariant()), CGPointZero);

    const QVariant coordinate = valueWithCoordinate2D(CLLocationCoordinate2DMake(48.2, 16.37));
    EXPECT_EQ(coordinate2DValue(coordinate), CLLocationCoordinate2DMake(48.2, 16.37));
    // A box holding another type is not converted: asking a boxed point for a coordinate gives (0,
    // 0).
    EXPECT_EQ(coordinate2DValue(point), CLLocationCoordinate2DMake(0, 0));
}

} // namespace
