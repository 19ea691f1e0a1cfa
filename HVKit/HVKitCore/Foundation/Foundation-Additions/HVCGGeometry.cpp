/*
 * Implements the geometry functions that are not inline in the header; all work on values alone
 * and keep no state. The rectangle centring functions call each other down to one that builds a
 * rectangle from centre and size. The line functions rest on the header's factor t, the position
 * of the perpendicular's foot along the line, with 0 at the start and 1 at the end. The array
 * simplification unboxes its points, lets the header's index walk decide which to keep, and
 * supplies only the accuracy test.
 */
#include "HVCGGeometry.h"

#include "HVDebug.h"
#include "Value+HVKitAdditions.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Compares with a tolerance because markers may pick up rounding errors on their way. A NaN value
// is near no marker, which is why the validity test checks for NaN separately.
bool nearMarker(double value, double marker)
{
    return std::fabs(value - marker) < HVCGPointMarkerTolerance;
}

} // namespace

// Infinite coordinates pass, since they are neither NaN nor near a marker.
bool HVCGPointIsValid(CGPoint point)
{
    if (std::isnan(point.x) || std::isnan(point.y))
        return false;
    if (nearMarker(point.x, HVCGPointUndefinedMarker) || nearMarker(point.y, HVCGPointUndefinedMarker))
        return false;
    return !(nearMarker(point.x, HVCGPointNotFoundMarker) && nearMarker(point.y, HVCGPointNotFoundMarker));
}

CGPoint HVCGPointOffset(CGPoint point, CGPoint offset, bool flipped)
{
    return {point.x + offset.x, flipped ? point.y - offset.y : point.y + offset.y};
}

// Undoes HVCGPointOffset only when that was called without the flipped flag; with the flag, y was
// moved the other way.
CGPoint HVCGPointInverseOffset(CGPoint point, CGPoint offset)
{
    return {point.x - offset.x, point.y - offset.y};
}

// Measures y down from the rectangle's upper edge, without adding its minimum back. In a rectangle
// from y 10 to 30, a point at 12 gives 18.
CGPoint HVCGPointFlipVertical(CGPoint point, const CGRect &rect)
{
    return {point.x, CGRectGetMaxY(rect) - point.y};
}

CGRect HVCGRectFlipVertical(const CGRect &rect, const CGRect &container)
{
    CGRect result = rect;
    // The origin is the low corner, so the old high edge becomes the new origin. In a container
    // from 10 to 30, a rectangle at 12 with height 5 moves to 10 + 30 − 17 = 23 and ends at 28:
    // the gap of 2 changes sides.
    result.origin.y = CGRectGetMinY(container) + CGRectGetMaxY(container) - (CGRectGetMinY(rect) + CGRectGetHeight(rect));
    return result;
}

bool HVCGPointEqualToPoint(CGPoint a, CGPoint b, double epsilon)
{
    // The comparison is strict, so with an epsilon of 0 even identical points count as different.
    return epsilon > HVCGPointDistanceToPoint(a, b);
}

// The box of a horizontal or vertical segment has no thickness; the tolerance lets points that are
// off by rounding still count as inside.
bool HVCGPointContainedInPointRect(CGPoint point, CGPoint a, CGPoint b, double tolerance)
{
    return point.x >= std::min(a.x, b.x) - tolerance && point.x <= std::max(a.x, b.x) + tolerance
           && point.y >= std::min(a.y, b.y) - tolerance && point.y <= std::max(a.y, b.y) + tolerance;
}

CGPoint HVCGPointOnVectorAtFactor(CGPoint a, CGPoint b, double factor)
{
    return HVCGPointGetInterpolatedPoint(a, b, factor);
}

CGPoint HVCGSizeGetMidPoint(CGSize size)
{
    return {size.width / 2, size.height / 2};
}

// Takes the larger value for each dimension on its own, so the result can differ from both inputs:
// 10 × 2 and 4 × 8 give 10 × 8.
CGSize HVCGSizeGetMaxSize(CGSize a, CGSize b)
{
    return {std::max(a.width, b.width), std::max(a.height, b.height)};
}

CGSize HVCGSizeGetInterpolatedSize(CGSize a, CGSize b, double factor)
{
    return {a.width + factor * (b.width - a.width), a.height + factor * (b.height - a.height)};
}

CGRect HVCGRectMakeWithSize(CGSize size)
{
    return {{0, 0}, size};
}

CGRect HVCGRectMakeWithOriginAndSize(CGPoint origin, CGSize size)
{
    return {origin, size};
}

CGRect HVCGRectMakeWithCenterPointAndSize(CGPoint centre, CGSize size)
{
    return {{centre.x - size.width / 2, centre.y - size.height / 2}, size};
}

CGRect HVCGRectExtendToPoint(const CGRect &rect, CGPoint point)
{
    // The null rectangle has no edges to extend from, so the point starts the box. A bounding box
    // over many points can thus begin with the null rectangle.
    if (CGRectIsNull(rect))
        return {point, {0, 0}};
    const double minX = std::min(CGRectGetMinX(rect), point.x);
    const double minY = std::min(CGRectGetMinY(rect), point.y);
    const double maxX = std::max(CGRectGetMaxX(rect), point.x);
    const double maxY = std::max(CGRectGetMaxY(rect), point.y);
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

CGPoint HVCGRectGetCenter(const CGRect &rect)
{
    return {CGRectGetMidX(rect), CGRectGetMidY(rect)};
}

CGRect HVCGRectGetRectCenteredOnPoint(const CGRect &rect, CGPoint point)
{
    return HVCGRectMakeWithCenterPointAndSize(point, rect.size);
}

CGRect HVCGRectGetRectCenteredInRect(const CGRect &rect, const CGRect &container)
{
    return HVCGRectGetRectCenteredOnPoint(rect, HVCGRectGetCenter(container));
}

CGPoint HVCGRectGetConstrainedPointWithWidth(CGPoint point, double width, const CGRect &rect)
{
    const double half = width / 2;
    // The order of min and max decides the narrow case. With x from 0 to 10 and a width of 20, a
    // point at 3 is first raised to 10 and then lowered to 0, the upper bound.
    return {std::min(CGRectGetMaxX(rect) - half, std::max(point.x, CGRectGetMinX(rect) + half)),
            std::min(CGRectGetMaxY(rect) - half, std::max(point.y, CGRectGetMinY(rect) + half))};
}

CGRect HVCGRectCropFromSide(const CGRect &rect, int edge, double amount)
{
    // Cutting the height by a width-sized test could leave a negative height; the extent
    // across the cut decides instead.
    const bool vertical = edge == HVCGRectMinYEdge || edge == HVCGRectMaxYEdge;
    const double extent = vertical ? CGRectGetHeight(rect) : CGRectGetWidth(rect);
    if (extent <= amount)
        return CGRectZero;
    // Standardizing makes the origin the minimum corner and the size positive, which the
    // arithmetic in the switch relies on.
    CGRect result = CGRectStandardize(rect);
    // A negative amount cuts nothing; without the clamp it would make the rectangle grow.
    const double slice = std::max(amount, 0.0);
    switch (edge) {
    // Cutting at a minimum edge moves the origin and shrinks the size by the same amount, so the
    // opposite edge stays put: x 10 with width 100 cut by 30 becomes x 40 with width 70.
    case HVCGRectMinXEdge:
        result.origin.x += slice;
        result.size.width -= slice;
        break;
    case HVCGRectMaxXEdge:
        result.size.width -= slice;
        break;
    case HVCGRectMinYEdge:
        result.origin.y += slice;
        result.size.height -= slice;
        break;
    case HVCGRectMaxYEdge:
        result.size.height -= slice;
        break;
    default:
        break;
    }
    return result;
}

// Keeps the length of the vector: from (0, 0) to (3, 1) the result is (1, −3).
CGPoint HVCGPointVectorRotatedOrthogonal(CGPoint a, CGPoint b)
{
    return {b.y - a.y, -(b.x - a.x)};
}

CGPoint HVCGPointBaseVector(CGPoint vector)
{
    const double length = std::sqrt(vector.x * vector.x + vector.y * vector.y);
    return {vector.x / length, vector.y / length};
}

bool HVCGPointGetNearestPointFromPointOnLine(CGPoint *resultPoint, CGPoint point, CGPoint lineStart, CGPoint lineEnd)
{
    if (!HVEnsureParameterNotNil(resultPoint))
        return false;
    *resultPoint = HVCGPointOrthognalCrossingPointForPointOnLine(point, lineStart, lineEnd);
    // The foot lies on the infinite line, so the box test tells whether it falls between the ends.
    // For the segment (0, 0)–(10, 0), the point (10.05, 3) still passes and (12, 3) does not; the
    // foot is written in both cases.
    return HVCGPointContainedInPointRect(*resultPoint, lineStart, lineEnd, 0.1);
}

double HVCGPointDistanceToLineWithIntersection(CGPoint *intersection, CGPoint point, CGPoint lineStart,
                                               CGPoint lineEnd)
{
    const double t = HVCGPointFactorForOrthognalCrossingPointForPointOnLine(point, lineStart, lineEnd);
    if (t < 0 || t > 1)
        return HVCGPointNotFoundMarker;
    const double dx = lineEnd.x - lineStart.x;
    const double dy = lineEnd.y - lineStart.y;
    // The cross product is the area of the parallelogram over the segment; divided by the
    // segment's length it gives the height. For (4, 3) and the segment (0, 0)–(10, 0) that is 30 /
    // 10 = 3.
    const double distance = std::fabs((lineStart.x - point.x) * dy - (lineStart.y - point.y) * dx)
                            / std::sqrt(dx * dx + dy * dy);
    if (intersection)
        *intersection = HVCGPointGetInterpolatedPoint(lineStart, lineEnd, t);
    return distance;
}

double HVCGPointDistanceToLine(CGPoint point, CGPoint lineStart, CGPoint lineEnd)
{
    return HVCGPointDistanceToLineWithIntersection(nullptr, point, lineStart, lineEnd);
}

QVariantList HVCGPointArrayCompress(const QVariantList &points, double accuracy)
{
    const qsizetype count = points.size();
    if (count <= 2)
        return points;

    // Unboxed once up front, because the walk reads a point again for each stretch that contains
    // it.
    std::vector<CGPoint> values;
    values.reserve(std::size_t(count));
    for (const QVariant &value : points)
        values.push_back(HVKitAdditions::CGPointValue(value));

    // Without a point off the line every interior point lies on it: the ends suffice, even for
    // a (misused) negative accuracy, which would otherwise split every stretch.
    const std::vector<bool> keep = HVCGPointIndexesCompress(
        values.size(), [&](std::size_t index) { return values[index]; },
        [&](std::size_t, std::size_t, std::size_t, double square) {
            // The walk hands over a squared distance, hence the root. The test is strict: for (0,
            // 0), (5, 1), (10, 0) the middle point is dropped at accuracy 1 and kept at 0.5.
            return square > 0 && accuracy < std::sqrt(square);
        });

    // Collects the caller's own boxed values in their old order instead of boxing the converted
    // points again.
    QVariantList result;
    for (qsizetype index = 0; index < count; ++index) {
        if (keep[std::size_t(index)])
            result.append(points.at(index));
    }
    return result;
}
