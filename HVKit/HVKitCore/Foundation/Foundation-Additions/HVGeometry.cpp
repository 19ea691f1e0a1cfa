/*
 * Measures, builds and places segments and rectangles, and works out how they meet. Most rectangle
 * queries come down to segments: CGRectGetPointInRect supplies the corners, these form four edges,
 * and one cross-product solver tests a segment against each edge. The distance functions then aim
 * a line at a rectangle's centre and measure to the crossing found there. The last function works
 * differently, bisecting on a plain overlap test. Searches answer a bool, and several leave their
 * out-parameters unwritten on a miss, so callers test the result before reading them.
 */
#include "HVGeometry.h"

#include "HVDebug.h"

#include "Platform/Foundation/Exception.h"

#include <QString>

namespace {

// True when a side is exactly 0 or the rectangle is null. Such a rectangle has no four distinct
// edges to cross, so the edge search treats it as a single point at its origin.
inline bool isDegenerate(const CGRect &rect)
{
    return rect.size.width == 0 || rect.size.height == 0 || CGRectIsNull(rect);
}

// Takes only the text of the condition; each caller makes the test itself, so the text has to be
// kept in step with that test by hand.
void report(const char *condition)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(condition)));
}

} // namespace

// ---- Lines ----

double CGPointLineGetRotation(const CGPointLine &line)
{
    // atan2 counts counterclockwise from +x within −π … π, while the result counts clockwise from
    // +y. The next step turns the sense round, and the added quarter turn moves the zero. Along +x
    // the angle is 0, turned is 2π, the quotient is 1.25 and the answer 0.25. As 1.25 is the
    // largest quotient, one subtraction is enough to bring it below 1. A line of length 0 also
    // gives 0.25, since atan2(0, 0) is 0.
    const double angle = CGPointLineGetAngleRadians(line);
    const double turned = angle < 0 ? std::fabs(angle) : HVGeometryTwoPi - angle;
    const double rotation = (turned + 1.5707963267948966) / HVGeometryTwoPi;
    return rotation >= 1 ? rotation - 1 : rotation;
}

CGRect CGPointLineGetFrame(const CGPointLine &line)
{
    return CGRectMakeWithPoints(line.start.x, line.start.y, line.end.x, line.end.y);
}

// The result is centre + (radius × sin angle, radius × cos angle): angle 0 gives the point
// straight up +y, and π/2 gives (radius, 0) from the centre.
CGPoint CGPointLineGetPointOnCircleAtAngle(CGPoint centre, double radius, double angle)
{
    // (0, radius) rotated by −angle, then moved to the centre.
    const double c = std::cos(-angle);
    const double s = std::sin(-angle);
    const CGPoint rotated{0 * c - radius * s, 0 * s + radius * c};
    return CGPointAdd(rotated, centre);
}

CGPoint CGPointLineGetPointOnCircleAtRotation(CGPoint centre, double radius, double rotation)
{
    return CGPointLineGetPointOnCircleAtAngle(centre, radius, rotation * HVGeometryTwoPi);
}

// Treats the start as the centre of a circle whose radius is the length, so the rotation has the
// same meaning as in CGPointLineGetRotation: 0.25 with length 10 ends at start + (10, 0).
CGPointLine CGPointLineMakeWithRotationAndLength(CGPoint start, double rotation, double length)
{
    const CGPoint offset = CGPointLineGetPointOnCircleAtAngle(CGPointZero, length, rotation * HVGeometryTwoPi);
    return {start, CGPointAdd(start, offset)};
}

CGPointLine CGPointLineSetLength(double length, const CGPointLine &line)
{
    const double thisLength = CGPointLineGetLength(line);
    // Written as "greater than 0" so that a NaN length is turned away too, before the division
    // below. A negative target length passes and puts the end on the other side of the start.
    if (!HVEnsure(thisLength > 0))
        return line;
    const double factor = length / thisLength;
    return {line.start,
            {line.start.x + (line.end.x - line.start.x) * factor, line.start.y + (line.end.y - line.start.y) * factor}};
}

CGPointLine CGPointLineMove(double distance, const CGPointLine &line)
{
    // Scaling a unit line that starts at the origin makes its end the offset itself. For a line of
    // length 0 the direction is CGPointZero, so CGPointLineSetLength reports it and the line comes
    // back unmoved.
    const CGPointLine unit{CGPointZero, CGPointLineGetDirection(line)};
    const CGPoint offset = CGPointLineSetLength(distance, unit).end;
    return CGPointLineAdd(offset, line);
}

CGPointLine CGPointLineInset(double inset, const CGPointLine &line)
{
    const double length = CGPointLineGetLength(line);
    // More than three insets leaves more than one inset of line after both ends are pulled in. A
    // line of length 10 with inset 2 passes (10 > 6) and becomes the stretch from 2 to 8; with
    // inset 4 it stays as it is.
    if (!(length > 3 * inset))
        return line;
    // Shortening moves only the end, by two insets; sliding the shorter line forward by one inset
    // then shares the cut between both ends.
    return CGPointLineMove(inset, CGPointLineSetLength(length - 2 * inset, line));
}

bool CGPointLineVectorGetIntersection_(bool segmentsOnly, CGPoint *outPoint, const CGPointLine &a, const CGPointLine &b)
{
    const CGPoint d1 = CGPointSubtract(a.end, a.start);
    const CGPoint d2 = CGPointSubtract(b.end, b.start);
    // The cross product of the two directions is 0 for parallel lines. It also grows with both
    // lengths, so the limit below is not a pure angle. Lines lying on top of each other fail here
    // as well, even where they overlap.
    const double denominator = d1.x * d2.y - d1.y * d2.x;
    if (std::fabs(denominator) < 0.0001)
        return false;
    const double dy = a.start.y - b.start.y;
    const double dx = a.start.x - b.start.x;
    // u is the position of the crossing along a, as a fraction from its start to its end; t below
    // is the same for b. Infinite lines need only u, because the crossing is computed from a.
    const double u = (dy * d2.x - dx * d2.y) / denominator;
    if (segmentsOnly) {
        const double t = (dy * d1.x - dx * d1.y) / denominator;
        // Both ends count as part of a segment, so touching at an end point is a crossing. The
        // negated form also rejects NaN fractions.
        if (!(t >= 0 && t <= 1) || !(u >= 0 && u <= 1))
            return false;
    }
    if (outPoint)
        *outPoint = CGPointAdd(a.start, CGPointMultiply(d1, u));
    return true;
}

bool CGPointLineGetIntersection(CGPoint *outPoint, const CGPointLine &a, const CGPointLine &b)
{
    return CGPointLineVectorGetIntersection_(true, outPoint, a, b);
}

bool CGPointLineGetInfiniteIntersection(CGPoint *outPoint, const CGPointLine &a, const CGPointLine &b)
{
    return CGPointLineVectorGetIntersection_(false, outPoint, a, b);
}

bool CGPointLineGetPerpendicularPoint(CGPoint *outPoint, CGPoint point, const CGPointLine &line)
{
    const double length = CGPointLineGetLength(line);
    // A segment this short gives no dependable direction, so its start serves as the foot and the
    // range test on u is skipped: the answer is true wherever the point lies.
    if (length < 0.1) {
        if (outPoint)
            *outPoint = line.start;
        return true;
    }
    const CGPoint d = CGPointSubtract(line.end, line.start);
    const CGPoint unit = CGPointNormalized(d);
    const CGPoint v = CGPointSubtract(point, line.start);
    // The dot product is the distance along the line, and dividing by the length makes it a
    // fraction of d. For (0, 0) to (10, 0) and the point (3, 4), u is 0.3 and the foot (3, 0).
    const double u = (v.x * unit.x + v.y * unit.y) / length;
    if (u < 0 || u > 1)
        return false;
    if (outPoint)
        *outPoint = CGPointAdd(line.start, CGPointMultiply(d, u));
    return true;
}

bool CGPointLineGetPerpendicularDistanceToPoint(double *outDistance, CGPoint *outPoint, CGPoint point,
                                                const CGPointLine &line)
{
    // A local foot is needed for the distance even when the caller passes no outPoint.
    CGPoint foot;
    if (!CGPointLineGetPerpendicularPoint(&foot, point, line))
        return false;
    if (outDistance)
        *outDistance = CGPointGetDistance(point, foot);
    if (outPoint)
        *outPoint = foot;
    return true;
}

bool CGPointLineGetIntersectionWithRect(CGPoint *outPoint, int *outEdge, const CGPointLine &line, const CGRect &rect)
{
    if (isDegenerate(rect)) {
        // The frame of a horizontal or vertical segment has no height or width. The small growth
        // gives it an area, so that an origin lying on the segment is found inside.
        const CGRect box = CGRectInset(CGPointLineGetFrame(line), -0.000001, -0.000001);
        if (!CGRectContainsPoint(box, rect.origin))
            return false;
        if (outPoint)
            *outPoint = rect.origin;
        if (outEdge)
            *outEdge = CGRectEdgeAll;
        return true;
    }
    // Set before the search, so a segment that crosses no edge, such as one wholly inside, leaves
    // CGRectEdgeNone. A miss in the branch above writes nothing.
    if (outEdge)
        *outEdge = CGRectEdgeNone;
    const CGPoint topLeft = CGRectGetPointInRect(CGRectAlignLeft, CGRectAlignTop, false, rect);
    const CGPoint topRight = CGRectGetPointInRect(CGRectAlignRight, CGRectAlignTop, false, rect);
    const CGPoint bottomLeft = CGRectGetPointInRect(CGRectAlignLeft, CGRectAlignBottom, false, rect);
    const CGPoint bottomRight = CGRectGetPointInRect(CGRectAlignRight, CGRectAlignBottom, false, rect);
    // The order of this table decides the answer when several edges are crossed. A segment from
    // (5, −5) to (5, 15) through a 10 × 10 rectangle at the origin reports (5, 10) on the max y
    // edge, though it meets min y first. A crossing at a corner likewise goes to the earlier edge.
    const struct
    {
        CGPointLine edge;
        int code;
    } edges[] = {
        {{topLeft, topRight}, CGRectEdgeMaxY},
        {{topRight, bottomRight}, CGRectEdgeMaxX},
        {{bottomLeft, bottomRight}, CGRectEdgeMinY},
        {{topLeft, bottomLeft}, CGRectEdgeMinX},
    };
    for (const auto &edge : edges) {
        CGPoint crossing;
        if (CGPointLineVectorGetIntersection_(true, &crossing, line, edge.edge)) {
            if (outPoint)
                *outPoint = crossing;
            if (outEdge)
                *outEdge = edge.code;
            return true;
        }
    }
    return false;
}

// ---- Rectangles ----

CGRect CGRectByCenteringSizeInRect(CGSize size, const CGRect &rect)
{
    return {{CGRectGetMinX(rect) + (rect.size.width - size.width) / 2,
             rect.origin.y + (rect.size.height - size.height) / 2},
            size};
}

CGRect CGRectByAligningSizeInRect(int horizontal, int vertical, bool flipped, CGSize size, const CGRect &rect)
{
    return CGRectByAligningSizeInRectUsingPadding(horizontal, vertical, flipped, size, 0, 0, rect);
}

// Any horizontal code other than centre or right acts as left, and any vertical code other than
// middle or bottom acts as top.
CGRect CGRectByAligningSizeInRectUsingPadding(int horizontal, int vertical, bool flipped, CGSize size,
                                              double horizontalPadding, double verticalPadding, const CGRect &rect)
{
    double x = CGRectGetMinX(rect) + horizontalPadding;
    if (horizontal == CGRectAlignCenter)
        x = CGRectGetMinX(rect) + (rect.size.width - size.width) / 2;
    else if (horizontal == CGRectAlignRight)
        x = CGRectGetMaxX(rect) - size.width - horizontalPadding;

    // The origin is the corner with the smallest y, so the side nearer the larger y must also
    // subtract the height. For y from 0 to 100, height 20 and padding 5, low is 5 and high is 75;
    // unflipped top takes 75.
    const double low = CGRectGetMinY(rect) + verticalPadding;
    const double high = CGRectGetMaxY(rect) - size.height - verticalPadding;
    double y;
    if (vertical == CGRectAlignMiddle)
        y = rect.origin.y + (rect.size.height - size.height) / 2;
    else if (vertical == CGRectAlignBottom)
        y = flipped ? high : low;
    else
        y = flipped ? low : high;
    return {{x, y}, size};
}

CGPoint CGRectGetPointInRect(int horizontal, int vertical, bool flipped, const CGRect &rect)
{
    // Aligning a size of zero makes the origin the wanted point itself, with no height or width to
    // subtract.
    return CGRectByAligningSizeInRectUsingPadding(horizontal, vertical, flipped, CGSizeZero, 0, 0, rect).origin;
}

CGRect CGRectExtend(double amount, const CGRect &rect)
{
    return {{rect.origin.x - amount / 2, rect.origin.y - amount / 2},
            {rect.size.width + amount, rect.size.height + amount}};
}

CGRect CGRectGetInsetRect(bool flipped, double left, double right, double top, double bottom, const CGRect &rect)
{
    // Insets that use up a side exactly are still accepted and give a side of 0; only larger ones
    // give CGRectVoid.
    if (left + right > rect.size.width || top + bottom > rect.size.height)
        return CGRectVoid;
    return {{rect.origin.x + left, rect.origin.y + (flipped ? top : bottom)},
            {rect.size.width - left - right, rect.size.height - top - bottom}};
}

CGRect CGRectGetOffsetRect(bool flipped, double dx, double dy, const CGRect &rect)
{
    return {{rect.origin.x + dx, flipped ? rect.origin.y + dy : rect.origin.y - dy}, rect.size};
}

CGRect CGRectGetClippedRect(double horizontalMargin, double verticalMargin, const CGRect &rect, const CGRect &bounds)
{
    CGRect result = rect;
    if (CGRectGetMinX(result) < horizontalMargin) {
        // The width shrinks by as much as the left edge moves, which keeps the right edge in place
        // for the test that follows. It must change before the origin, because the amount is read
        // from the old minimum; the vertical cut below has the same order.
        result.size.width -= horizontalMargin - CGRectGetMinX(result);
        result.origin.x = horizontalMargin;
    }
    const double maxX = CGRectGetMaxX(bounds) - horizontalMargin;
    if (CGRectGetMaxX(result) > maxX)
        result.size.width -= CGRectGetMaxX(result) - maxX;
    if (CGRectGetMinY(result) < verticalMargin) {
        result.size.height -= verticalMargin - CGRectGetMinY(result);
        result.origin.y = verticalMargin;
    }
    const double maxY = CGRectGetMaxY(bounds) - verticalMargin;
    if (CGRectGetMaxY(result) > maxY)
        result.size.height -= CGRectGetMaxY(result) - maxY;
    return result;
}

CGRect CGRectGetNearestEnclosingRect(const CGRect &rect, const CGRect &target)
{
    if (CGRectContainsRect(rect, target))
        return rect;
    double dx = 0;
    // The maximum side is tested first and wins. A rectangle from 0 to 10 with a target from 8 to
    // 14 moves by 4. With a target from −5 to 20 it moves by 10, and the target's low end stays
    // outside because the size is kept.
    if (CGRectGetMaxX(target) > CGRectGetMaxX(rect))
        dx = CGRectGetMaxX(target) - CGRectGetMaxX(rect);
    else if (CGRectGetMinX(rect) > CGRectGetMinX(target))
        dx = CGRectGetMinX(target) - CGRectGetMinX(rect);
    double dy = 0;
    if (CGRectGetMaxY(target) > CGRectGetMaxY(rect))
        dy = CGRectGetMaxY(target) - CGRectGetMaxY(rect);
    else if (CGRectGetMinY(rect) > CGRectGetMinY(target))
        dy = CGRectGetMinY(target) - CGRectGetMinY(rect);
    return {{rect.origin.x + dx, rect.origin.y + dy}, rect.size};
}

CGRect CGRectGetInterpolatedRect(double fraction, const CGRect &from, const CGRect &to)
{
    const auto mix = [fraction](double a, double b) { return a + (b - a) * fraction; };
    return {{mix(CGRectGetMinX(from), CGRectGetMinX(to)), mix(CGRectGetMinY(from), CGRectGetMinY(to))},
            {mix(from.size.width, to.size.width), mix(from.size.height, to.size.height)}};
}

CGRect CGRectGetUnion(const CGRect &a, const CGRect &b)
{
    // The void origin lies at the largest double, so a real union with it would stretch out that
    // far. Two void rectangles give a void one.
    if (CGRectIsVoid(a))
        return b;
    if (CGRectIsVoid(b))
        return a;
    return CGRectUnion(a, b);
}

CGRect CGRectByExtendingToPoint(CGPoint point, const CGRect &rect)
{
    // Testing the rectangle first lets a box be gathered point by point from CGRectVoid. A void
    // point given to a void rectangle yields CGRectVoid again, as both have that origin and size
    // zero.
    if (CGRectIsVoid(rect))
        return {point, CGSizeZero};
    if (CGPointIsVoid(point))
        return rect;
    return CGRectUnion(rect, {point, CGSizeZero});
}

CGPoint CGRectGetCenter(const CGRect &rect)
{
    if (!CGPointIsValid(rect.origin) || !CGSizeIsValid(rect.size.width, rect.size.height))
        return CGPointVoid;
    return {CGRectGetMidX(rect), CGRectGetMidY(rect)};
}

double CGRectGetDistance(CGPoint *outPoint, CGPoint point, const CGRect &rect)
{
    // For a point inside, outPoint stays unwritten; the same holds when no crossing is found,
    // which also answers 0.
    if (CGRectContainsPoint(rect, point))
        return 0;
    CGPoint crossing;
    // The line ends at the centre, so coming from outside it passes the border once and the edge
    // order has no effect on the result.
    if (!CGPointLineGetIntersectionWithRect(&crossing, nullptr, {point, CGRectGetCenter(rect)}, rect))
        return 0;
    if (outPoint)
        *outPoint = crossing;
    return CGPointGetDistance(point, crossing);
}

// Drops a perpendicular on each edge and keeps the shortest. For a 10 × 10 rectangle at the origin
// and the point (3, 14), the top edge gives 4, the bottom 14, and the upright edges have no foot.
// There is no test for containment, so a point inside gets its distance to the nearest edge, not
// 0.
bool CGRectGetNearestDistanceToPoint(double *outDistance, CGPoint *outPoint, CGPoint point, const CGRect &rect)
{
    const CGPoint topLeft = CGRectGetPointInRect(CGRectAlignLeft, CGRectAlignTop, false, rect);
    const CGPoint topRight = CGRectGetPointInRect(CGRectAlignRight, CGRectAlignTop, false, rect);
    const CGPoint bottomLeft = CGRectGetPointInRect(CGRectAlignLeft, CGRectAlignBottom, false, rect);
    const CGPoint bottomRight = CGRectGetPointInRect(CGRectAlignRight, CGRectAlignBottom, false, rect);
    const CGPointLine edges[] = {
        {topLeft, topRight},
        {topRight, bottomRight},
        {bottomLeft, bottomRight},
        {topLeft, bottomLeft},
    };
    bool found = false;
    double nearest = 0;
    CGPoint nearestFoot;
    for (const CGPointLine &edge : edges) {
        double distance;
        CGPoint foot;
        if (!CGPointLineGetPerpendicularDistanceToPoint(&distance, &foot, point, edge))
            continue;
        // The strict comparison keeps the earlier edge when two are equally near.
        if (!found || distance < nearest) {
            found = true;
            nearest = distance;
            nearestFoot = foot;
        }
    }
    if (!found)
        return false;
    if (outDistance)
        *outDistance = nearest;
    if (outPoint)
        *outPoint = nearestFoot;
    return true;
}

bool CGRectGetNearestDistanceLineToRect(double *outDistance, CGPointLine *outLine, const CGRect &a, const CGRect &b)
{
    if (CGRectEqualToRect(a, b) || CGRectIntersectsRect(a, b)) {
        if (outDistance)
            *outDistance = 0;
        if (outLine)
            *outLine = CGPointLineZero;
        return false;
    }
    // The centre line leaves a and enters b. For 10 × 10 rectangles at (0, 0) and (20, 0) it runs
    // from (5, 5) to (25, 5), the crossings are (10, 5) and (20, 5), and the gap is 10.
    const CGPointLine centres{CGRectGetCenter(a), CGRectGetCenter(b)};
    CGPoint exit = CGPointZero;
    CGPoint entry = CGPointZero;
    const bool leaves = CGPointLineGetIntersectionWithRect(&exit, nullptr, centres, a);
    const bool enters = CGPointLineGetIntersectionWithRect(&entry, nullptr, centres, b);
    // The outputs are written even if one crossing was missed, with CGPointZero in its place; the
    // returned bool tells whether both were found.
    if (outLine)
        *outLine = {exit, entry};
    if (outDistance)
        *outDistance = CGPointGetDistance(exit, entry);
    return leaves && enters;
}

double CGRectGetIntersectionDistanceToRect(const CGRect &a, const CGRect &b)
{
    double distance = 0;
    CGRectGetNearestDistanceLineToRect(&distance, nullptr, a, b);
    return distance;
}

CGPointLine CGRectGetIntersectionLineToRect(const CGRect &a, const CGRect &b)
{
    CGPointLine line = CGPointLineZero;
    CGRectGetNearestDistanceLineToRect(nullptr, &line, a, b);
    return line;
}

CGRect CGRectGetNearestAlignedRectForRect(CGPoint *outOffset, double *outDistance, double margin,
                                          const CGRect &rect, const CGRect &other)
{
    const CGPoint thisCentre = CGRectGetCenter(rect);
    const CGPoint otherCentre = CGRectGetCenter(other);
    // Equal centres give no direction to move in, so the other rectangle goes to the right. With
    // widths 100 and 40 and margin 10 it moves by 50 + 20 + 10 = 80, which puts its left edge 10
    // beyond the fixed one's right edge.
    if (thisCentre == otherCentre) {
        const double amount = rect.size.width / 2 + other.size.width / 2 + margin;
        if (outOffset)
            *outOffset = {amount, 0};
        if (outDistance)
            *outDistance = -amount;
        return {{other.origin.x + amount, other.origin.y}, other.size};
    }

    // The margin is built into the working copy, so the search only has to test for overlap. As a
    // result, rectangles merely closer than the margin count as overlapping too and get a negative
    // distance.
    CGRect otherWork = CGRectInset(other, -margin, -margin);
    const bool overlap = CGRectIntersectsRect(rect, otherWork);
    const CGRect both = CGRectUnion(rect, otherWork);
    // Twice the diagonal of the union is the upper end of the search: a move that long carries the
    // working copy clear of the fixed rectangle.
    double hi = 2 * CGPointGetMagnitude({CGRectGetMaxX(both) - both.origin.x, CGRectGetMaxY(both) - both.origin.y});
    const CGPoint direction = CGPointNormalized(CGPointSubtract(CGRectGetCenter(otherWork), thisCentre));

    if (!overlap) {
        // The shift runs along the line of centres, so the direction computed above still holds
        // afterwards. The bisection expects to begin from an overlap, hence the check.
        const CGPoint halfWay = CGPointDivide(CGPointSubtract(thisCentre, CGRectGetCenter(otherWork)), 2);
        otherWork.origin = CGPointAdd(otherWork.origin, halfWay);
        if (!CGRectIntersectsRect(otherWork, rect))
            report("CGRectIntersectsRect(otherWork, this)");
    }

    CGRect bestOther = otherWork;
    double lo = 0.1;
    int iterations = 0;
    // Without finite bounds the bisection would never narrow: keep the starting place then.
    const bool finite = std::isfinite(hi) && std::isfinite(direction.x) && std::isfinite(direction.y);
    // lo is the distance taken as still overlapping and hi the one taken as free; each pass halves
    // the gap between them. From a span of 1000 it takes about 17 passes to get below 0.01.
    while (finite && std::fabs(hi - lo) >= 0.01) {
        ++iterations;
        if (iterations > 1000)
            report("iterations < 1000");
        const double mid = lo + (hi - lo) / 2;
        const CGRect candidate{CGPointAdd(otherWork.origin, CGPointMultiply(direction, mid)), otherWork.size};
        if (CGRectIntersectsRect(candidate, rect)) {
            lo = mid;
        } else {
            // Only a candidate without overlap is stored, so the place kept is on the free side of
            // the limit, not the last one tried.
            bestOther = candidate;
            hi = mid;
        }
    }
    if (iterations > 30)
        platform::systemLog(QStringLiteral("\nCGRectGetNearestAlignedRectForRect iterations: %1").arg(iterations));
    if (platform::debugEnabled()) {
        if (CGRectEqualToRect(bestOther, CGRectZero))
            report("!CGRectEqualToRect(bestOther, CGRectZero)");
        if (CGRectIntersectsRect(bestOther, rect))
            report("!CGRectIntersectsRect(bestOther, thisRect)");
    }

    // Takes the margin off again, which restores the original size. For a 10 × 10 rectangle at the
    // origin, another at (4, 0) and margin 2, the working copy starts at x = 2 and comes free near
    // 10; the result lies near x = 12, with an offset of about 8 and a distance of about −8.
    const CGRect result = CGRectInset(bestOther, margin, margin);
    // Measured from the rectangle as passed in, so the offset includes the half-way shift as well
    // as the searched distance.
    const CGPoint offset = CGPointSubtract(result.origin, other.origin);
    if (outOffset)
        *outOffset = offset;
    if (outDistance)
        *outDistance = overlap ? -CGPointGetMagnitude(offset) : CGPointGetMagnitude(offset);
    return result;
}
