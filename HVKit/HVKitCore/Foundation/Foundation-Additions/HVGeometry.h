#pragma once

#include "CGGeometry.h"

#include <cmath>
#include <limits>

// Plain functions over points, lines and rectangles (y-up unless a function takes a flipped
// flag, which means y grows downwards). All are pure; every out-parameter may be null.
//
// Every length and distance is computed in single precision (the sum of squares is converted
// to float, its square root taken and widened again), so results that depend on a length carry
// single precision.

// A segment from start to end; its infinite line runs through both points.
struct CGPointLine
{
    CGPoint start;
    CGPoint end;

    friend constexpr bool operator==(const CGPointLine &, const CGPointLine &) = default;
};

// "No point" and "no rectangle": coordinates at the largest finite double.
inline constexpr CGPoint CGPointVoid{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
inline constexpr CGRect CGRectVoid{{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}, {0, 0}};
// A point a search did not find.
inline constexpr CGPoint CGPointNotFound{9999999.999999, 9999999.999999};
inline constexpr CGPointLine CGPointLineZero{{0, 0}, {0, 0}};

// Alignment codes of a size inside a rectangle; top and bottom are resolved through the flipped
// flag.
enum : int { CGRectAlignLeft = 0, CGRectAlignCenter = 1, CGRectAlignRight = 2 };
enum : int { CGRectAlignTop = 0, CGRectAlignMiddle = 1, CGRectAlignBottom = 2 };

// Edge codes of CGPointLineGetIntersectionWithRect.
enum : int {
    CGRectEdgeNone = 0,
    CGRectEdgeMaxY = 1,
    CGRectEdgeMinX = 2,
    CGRectEdgeMinY = 4,
    CGRectEdgeMaxX = 8,
    CGRectEdgeAll = 15
};

inline constexpr double HVGeometryPi = 3.141592653589793;
inline constexpr double HVGeometryTwoPi = 6.283185307179586;

// The square root of a sum of squares, in single precision.
inline double HVGeometryLength(double sumOfSquares)
{
    return static_cast<double>(std::sqrt(static_cast<float>(sumOfSquares)));
}

// ---- Points ----

inline CGPoint CGPointAdd(CGPoint a, CGPoint b)
{
    return {a.x + b.x, a.y + b.y};
}
inline CGPoint CGPointSubtract(CGPoint a, CGPoint b)
{
    return {a.x - b.x, a.y - b.y};
}
inline CGPoint CGPointMultiply(CGPoint point, double factor)
{
    return {point.x * factor, point.y * factor};
}
// CGPointZero for a divisor of 0.
inline CGPoint CGPointDivide(CGPoint point, double divisor)
{
    if (divisor == 0)
        return CGPointZero;
    return {point.x / divisor, point.y / divisor};
}
inline CGPoint CGPointGetMin(CGPoint a, CGPoint b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y)};
}
inline CGPoint CGPointGetMax(CGPoint a, CGPoint b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}
inline double CGPointGetMagnitude(CGPoint vector)
{
    return HVGeometryLength(vector.x * vector.x + vector.y * vector.y);
}
inline double CGPointGetDistance(CGPoint a, CGPoint b)
{
    return CGPointGetMagnitude(CGPointSubtract(b, a));
}
// The vector turned a quarter turn counterclockwise (y-up).
inline CGPoint CGPointNormalVector(CGPoint vector)
{
    return {-vector.y, vector.x};
}
// The unit vector of the same direction; CGPointZero for a zero vector.
inline CGPoint CGPointNormalized(CGPoint vector)
{
    const double length = CGPointGetMagnitude(vector);
    if (length == 0)
        return CGPointZero;
    return {vector.x / length, vector.y / length};
}
// A positive dy moves downwards on the screen whichever way y grows.
inline CGPoint CGPointGetOffsetPoint(CGPoint point, double dx, double dy, bool flipped)
{
    return {point.x + dx, flipped ? point.y + dy : point.y - dy};
}
inline bool CGPointIsVoid(CGPoint point)
{
    return point == CGPointVoid;
}
// Neither coordinate NaN, and not the void point (one coordinate at the largest double is
// still a point).
inline bool CGPointIsValid(CGPoint point)
{
    return !std::isnan(point.x) && !std::isnan(point.y) && !CGPointIsVoid(point);
}

// ---- Lines ----

inline CGPointLine CGPointLineMake(double startX, double startY, double endX, double endY)
{
    return {{startX, startY}, {endX, endY}};
}
// From the origin to the corner at the maximum x and y.
inline CGPointLine CGPointLineMakeWithRect(const CGRect &rect)
{
    return {rect.origin, {CGRectGetMaxX(rect), CGRectGetMaxY(rect)}};
}
inline bool CGPointLineEquals(const CGPointLine &a, const CGPointLine &b)
{
    return a == b;
}
inline double CGPointLineGetLength(const CGPointLine &line)
{
    return CGPointGetDistance(line.start, line.end);
}
// The unit vector from start to end; CGPointZero for a line of length 0.
inline CGPoint CGPointLineGetDirection(const CGPointLine &line)
{
    return CGPointNormalized(CGPointSubtract(line.end, line.start));
}
inline double CGPointLineGetAngleRadians(const CGPointLine &line)
{
    return std::atan2(line.end.y - line.start.y, line.end.x - line.start.x);
}
// The direction as a fraction of a full turn clockwise from +y: 0 along +y, 0.25 along +x,
// 0.5 along −y, 0.75 along −x.
double CGPointLineGetRotation(const CGPointLine &line);
CGRect CGPointLineGetFrame(const CGPointLine &line);
// start + (end − start) × factor; factors outside 0 … 1 run beyond the ends.
inline CGPoint CGPointLineGetPointAtMultiplier(double factor, const CGPointLine &line)
{
    return {line.start.x + (line.end.x - line.start.x) * factor, line.start.y + (line.end.y - line.start.y) * factor};
}
// The point at the angle (radians, clockwise from +y) on the circle.
CGPoint CGPointLineGetPointOnCircleAtAngle(CGPoint centre, double radius, double angle);
// The same with the angle as a fraction of a full turn.
CGPoint CGPointLineGetPointOnCircleAtRotation(CGPoint centre, double radius, double rotation);
CGPointLine CGPointLineMakeWithRotationAndLength(CGPoint start, double rotation, double length);
inline CGPointLine CGPointLineAdd(CGPoint point, const CGPointLine &line)
{
    return {CGPointAdd(line.start, point), CGPointAdd(line.end, point)};
}
inline CGPointLine CGPointLineSubtract(CGPoint point, const CGPointLine &line)
{
    return {CGPointSubtract(line.start, point), CGPointSubtract(line.end, point)};
}
// Scales both ends about the origin.
inline CGPointLine CGPointLineMultiply(double factor, const CGPointLine &line)
{
    return {CGPointMultiply(line.start, factor), CGPointMultiply(line.end, factor)};
}
// Keeps the start and moves the end along the direction to the given length. A line of length
// 0 has no direction: reported, and answered unchanged.
CGPointLine CGPointLineSetLength(double length, const CGPointLine &line);
// Shifts the line along its own direction (backwards for a negative distance).
CGPointLine CGPointLineMove(double distance, const CGPointLine &line);
// Pulls both ends inwards by the inset when the line is longer than three insets.
CGPointLine CGPointLineInset(double inset, const CGPointLine &line);
// The signed cross product: positive left of start → end (y-up), 0 on the line.
inline double CGPointLineIsPointLeft(CGPoint point, const CGPointLine &line)
{
    return (line.end.x - line.start.x) * (point.y - line.start.y)
           - (point.x - line.start.x) * (line.end.y - line.start.y);
}
// Whether the two segments cross; fills the crossing.
bool CGPointLineGetIntersection(CGPoint *outPoint, const CGPointLine &a, const CGPointLine &b);
// Whether the two infinite lines cross (are not parallel); fills the crossing.
bool CGPointLineGetInfiniteIntersection(CGPoint *outPoint, const CGPointLine &a, const CGPointLine &b);
// The worker of the two above; lines closer to parallel than 0.0001 never cross.
bool CGPointLineVectorGetIntersection_(bool segmentsOnly, CGPoint *outPoint, const CGPointLine &a,
                                       const CGPointLine &b);
// Whether the foot of the perpendicular from the point lies on the segment; fills the foot.
// A segment shorter than 0.1 has its start as the foot.
bool CGPointLineGetPerpendicularPoint(CGPoint *outPoint, CGPoint point, const CGPointLine &line);
// The same, also filling the distance from the point to the foot.
bool CGPointLineGetPerpendicularDistanceToPoint(double *outDistance, CGPoint *outPoint, CGPoint point,
                                                const CGPointLine &line);
// Whether the segment crosses an edge of the rectangle; fills the first crossing in the order
// max y, max x, min y, min x and its edge code. A rectangle without area (or the null
// rectangle) counts as crossed, with edge code 15, when its origin lies in the segment's
// bounding box.
bool CGPointLineGetIntersectionWithRect(CGPoint *outPoint, int *outEdge, const CGPointLine &line, const CGRect &rect);

// ---- Rectangles ----

inline CGRect CGRectMakeWithSize(double width, double height)
{
    return {{0, 0}, {width, height}};
}
inline CGRect CGRectMakeCenteredWithSize(CGSize size)
{
    return {{-size.width / 2, -size.height / 2}, size};
}
inline CGRect CGRectMakeWithCenterAndSize(CGPoint centre, CGSize size)
{
    return {{centre.x - size.width / 2, centre.y - size.height / 2}, size};
}
// The rectangle spanned by two corners in any order.
inline CGRect CGRectMakeWithPoints(double x1, double y1, double x2, double y2)
{
    return {{std::min(x1, x2), std::min(y1, y2)}, {std::fabs(x1 - x2), std::fabs(y1 - y2)}};
}
// The rectangle's size centred on the point.
inline CGRect CGRectByCenteringRect(CGPoint point, const CGRect &rect)
{
    return CGRectMakeWithCenterAndSize(point, rect.size);
}
CGRect CGRectByCenteringSizeInRect(CGSize size, const CGRect &rect);
// The size aligned inside the rectangle by the alignment codes.
CGRect CGRectByAligningSizeInRect(int horizontal, int vertical, bool flipped, CGSize size, const CGRect &rect);
// The same, kept the paddings away from the edges it is aligned to (centring uses none).
CGRect CGRectByAligningSizeInRectUsingPadding(int horizontal, int vertical, bool flipped, CGSize size,
                                              double horizontalPadding, double verticalPadding, const CGRect &rect);
// A corner, an edge midpoint or the centre.
CGPoint CGRectGetPointInRect(int horizontal, int vertical, bool flipped, const CGRect &rect);
// Grown by half the amount on every side.
CGRect CGRectExtend(double amount, const CGRect &rect);
// The rectangle less the insets (top and bottom in the flip sense); CGRectVoid when the insets
// are larger than the rectangle.
CGRect CGRectGetInsetRect(bool flipped, double left, double right, double top, double bottom, const CGRect &rect);
// A positive dy moves downwards on the screen whichever way y grows.
CGRect CGRectGetOffsetRect(bool flipped, double dx, double dy, const CGRect &rect);
// The rectangle cut to keep the margins inside the bounds.
CGRect CGRectGetClippedRect(double horizontalMargin, double verticalMargin, const CGRect &rect, const CGRect &bounds);
// The rectangle itself when it contains the target, else moved by the least offset per axis
// towards the target's far edge.
CGRect CGRectGetNearestEnclosingRect(const CGRect &rect, const CGRect &target);
// Each of min x, min y, width and height from + (to − from) × fraction, without clamping.
CGRect CGRectGetInterpolatedRect(double fraction, const CGRect &from, const CGRect &to);
// The union, where a void rectangle stands for nothing.
CGRect CGRectGetUnion(const CGRect &a, const CGRect &b);
// The rectangle grown to hold the point; the zero-size rectangle at the point when the
// rectangle is void.
CGRect CGRectByExtendingToPoint(CGPoint point, const CGRect &rect);
// The midpoint; CGPointVoid for a rectangle without a valid origin or size.
CGPoint CGRectGetCenter(const CGRect &rect);
inline bool CGRectIsVoid(const CGRect &rect)
{
    return CGRectEqualToRect(rect, CGRectVoid);
}
inline bool CGRectIsDrawable(const CGRect &rect)
{
    return rect.size.width > 0 && rect.size.height > 0;
}
// The distance from the point to where the line to the rectangle's centre enters it (filled
// into the out point); 0 for a point inside.
double CGRectGetDistance(CGPoint *outPoint, CGPoint point, const CGRect &rect);
// The nearest perpendicular foot on an edge; NO for a point diagonally beyond a corner.
bool CGRectGetNearestDistanceToPoint(double *outDistance, CGPoint *outPoint, CGPoint point, const CGRect &rect);
// The gap between two rectangles along the line joining their centres, from a's edge to b's.
// NO with distance 0 and CGPointLineZero for equal or overlapping rectangles.
bool CGRectGetNearestDistanceLineToRect(double *outDistance, CGPointLine *outLine, const CGRect &a, const CGRect &b);
double CGRectGetIntersectionDistanceToRect(const CGRect &a, const CGRect &b);
CGPointLine CGRectGetIntersectionLineToRect(const CGRect &a, const CGRect &b);
// The other rectangle moved the least distance (found by bisection along the line between the
// centres) so that it no longer overlaps the fixed rectangle, keeping the margin. Fills the
// offset it was moved by and the distance, negative when it overlapped at first.
CGRect CGRectGetNearestAlignedRectForRect(CGPoint *outOffset, double *outDistance, double margin,
                                          const CGRect &rect, const CGRect &other);
