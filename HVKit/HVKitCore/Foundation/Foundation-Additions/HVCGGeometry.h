#pragma once

#include "CGGeometry.h"

#include <QVariantList>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// The kit's exported point, size and rectangle functions in double precision, used by the point
// path and by graph, map and annotation views. None has state.
//
// Markers shared with the point path: −9999999.999999 stands for an undefined length and
// 9999999.999999 for "off the segment" or "not found"; both are tested within 0.00001.

inline constexpr double HVCGPointUndefinedMarker = -9999999.999999;
inline constexpr double HVCGPointNotFoundMarker = 9999999.999999;
inline constexpr double HVCGPointMarkerTolerance = 0.00001;

// NO for a NaN coordinate, for a coordinate at the undefined marker, and for the not-found point
// (both coordinates at the not-found marker). A point with one coordinate at the not-found
// marker, or the void point at the largest double, still passes.
bool HVCGPointIsValid(CGPoint point);

// p + o; with the flag set the offset's y is subtracted (y grows downwards).
CGPoint HVCGPointOffset(CGPoint point, CGPoint offset, bool flipped);
CGPoint HVCGPointInverseOffset(CGPoint point, CGPoint offset);
// (p.x, maxY(r) − p.y)
CGPoint HVCGPointFlipVertical(CGPoint point, const CGRect &rect);
// The rectangle mirrored inside the container: its y becomes minY(c) + maxY(c) − maxY(r).
CGRect HVCGRectFlipVertical(const CGRect &rect, const CGRect &container);

// The small measures below are defined here, so that loops over millions of points (the
// simplifications, nearest-point searches) compile them in line instead of calling into the
// library for each point.
inline double HVCGPointSquareDistanceToPoint(CGPoint a, CGPoint b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}
// The plain Euclidean distance, the default metric of point paths.
inline double HVCGPointDistanceToPoint(CGPoint a, CGPoint b)
{
    return std::sqrt(HVCGPointSquareDistanceToPoint(a, b));
}
// Whether the points lie closer than epsilon.
bool HVCGPointEqualToPoint(CGPoint a, CGPoint b, double epsilon);
// Whether the point lies in the box spanned by a and b (any corner order) grown by the
// tolerance on every side, borders included.
bool HVCGPointContainedInPointRect(CGPoint point, CGPoint a, CGPoint b, double tolerance);
// a + f × (b − a), f not clamped.
inline CGPoint HVCGPointGetInterpolatedPoint(CGPoint a, CGPoint b, double factor)
{
    return {a.x + factor * (b.x - a.x), a.y + factor * (b.y - a.y)};
}
CGPoint HVCGPointOnVectorAtFactor(CGPoint a, CGPoint b, double factor);

CGPoint HVCGSizeGetMidPoint(CGSize size);
CGSize HVCGSizeGetMaxSize(CGSize a, CGSize b);
CGSize HVCGSizeGetInterpolatedSize(CGSize a, CGSize b, double factor);

CGRect HVCGRectMakeWithSize(CGSize size);
CGRect HVCGRectMakeWithOriginAndSize(CGPoint origin, CGSize size);
CGRect HVCGRectMakeWithCenterPointAndSize(CGPoint centre, CGSize size);
// The smallest rectangle holding the rectangle and the point; for the null rectangle the
// zero-size rectangle at the point.
CGRect HVCGRectExtendToPoint(const CGRect &rect, CGPoint point);
// (midX, midY), without any validity test.
CGPoint HVCGRectGetCenter(const CGRect &rect);
CGRect HVCGRectGetRectCenteredOnPoint(const CGRect &rect, CGPoint point);
CGRect HVCGRectGetRectCenteredInRect(const CGRect &rect, const CGRect &container);
// The point moved so that a square of side width centred on it lies inside the rectangle; when
// the rectangle is narrower than the square the upper bound wins.
CGPoint HVCGRectGetConstrainedPointWithWidth(CGPoint point, double width, const CGRect &rect);

// Edges of HVCGRectCropFromSide, numbered as the platform's rectangle division numbers them.
enum : int { HVCGRectMinXEdge = 0, HVCGRectMinYEdge = 1, HVCGRectMaxXEdge = 2, HVCGRectMaxYEdge = 3 };
// What is left after cutting a slice of the amount from the edge; the zero rectangle when
// nothing is left. The extent across the cut decides: the width for the x edges, the height
// for the y edges.
CGRect HVCGRectCropFromSide(const CGRect &rect, int edge, double amount);

// The vector a → b turned a quarter turn clockwise (y-up).
CGPoint HVCGPointVectorRotatedOrthogonal(CGPoint a, CGPoint b);
// The unit vector; not a number for the zero vector.
CGPoint HVCGPointBaseVector(CGPoint vector);
// The parameter t of the foot of the perpendicular from the point on the infinite line a–b
// (the foot is a + t × (b − a)); 0 when a and b lie closer than 0.00001.
inline double HVCGPointFactorForOrthognalCrossingPointForPointOnLine(CGPoint point, CGPoint lineStart, CGPoint lineEnd)
{
    const double dx = lineEnd.x - lineStart.x;
    const double dy = lineEnd.y - lineStart.y;
    const double squareLength = dx * dx + dy * dy;
    if (std::sqrt(squareLength) < HVCGPointMarkerTolerance)
        return 0;
    return ((point.x - lineStart.x) * dx + (point.y - lineStart.y) * dy) / squareLength;
}
inline CGPoint HVCGPointOrthognalCrossingPointForPointOnLine(CGPoint point, CGPoint lineStart, CGPoint lineEnd)
{
    return HVCGPointGetInterpolatedPoint(
        lineStart, lineEnd, HVCGPointFactorForOrthognalCrossingPointForPointOnLine(point, lineStart, lineEnd));
}
// Writes the foot of the perpendicular to the out point and answers whether it lies within the
// segment's box grown by 0.1. Without an out point the failure is reported and NO answered.
bool HVCGPointGetNearestPointFromPointOnLine(CGPoint *resultPoint, CGPoint point, CGPoint lineStart, CGPoint lineEnd);
// The perpendicular distance to the segment, writing the foot to the out point when given;
// the not-found marker (out point untouched) when the foot lies beyond either end.
double HVCGPointDistanceToLineWithIntersection(CGPoint *intersection, CGPoint point, CGPoint lineStart,
                                               CGPoint lineEnd);
double HVCGPointDistanceToLine(CGPoint point, CGPoint lineStart, CGPoint lineEnd);

// Douglas–Peucker simplification of an array of boxed points (see Value+HVKitAdditions.h):
// keeps the first and last point and, recursively, the point farthest from the line between
// the ends of each stretch while it lies farther than the accuracy. Arrays of two points or
// fewer come back as they are. Works over index ranges with an explicit stack, so tracks of
// millions of points need neither deep recursion nor copies.
QVariantList HVCGPointArrayCompress(const QVariantList &points, double accuracy);

// The Douglas–Peucker walk behind the kit's simplifications, over the indexes 0 … count − 1.
// Each stretch [first, last] keeps its ends; for a stretch of three or more points the interior
// point farthest from the infinite line through the ends (by squared plane distance, the first
// such point on ties, the first interior point when all lie on the line) is handed to
// splits(first, last, farthest, squareDistance), and a YES splits the stretch there. The
// stretches are visited in the order a recursion would visit them, left part first, but from an
// explicit stack of index ranges, so tracks of millions of points need neither deep recursion
// nor copies. Answers whether each index is kept.
template <typename PointAt, typename Splits>
std::vector<bool> HVCGPointIndexesCompress(std::size_t count, const PointAt &pointAt, Splits &&splits)
{
    std::vector<bool> keep(count, false);
    if (count == 0)
        return keep;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    stack.emplace_back(0, count - 1);
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        keep[first] = true;
        keep[last] = true;
        if (last - first < 2)
            continue;
        const CGPoint start = pointAt(first);
        const CGPoint end = pointAt(last);
        // HVCGPointOrthognalCrossingPointForPointOnLine and HVCGPointSquareDistanceToPoint with
        // what depends only on the chord taken out of the loop: the same operations in the same
        // order, so the same bits, without two calls and a square root per point.
        const double dx = end.x - start.x;
        const double dy = end.y - start.y;
        const double squareLength = dx * dx + dy * dy;
        const bool degenerate = std::sqrt(squareLength) < HVCGPointMarkerTolerance;
        const auto squareOffset = [&](std::size_t index) {
            const CGPoint point = pointAt(index);
            const double t = degenerate ? 0 : ((point.x - start.x) * dx + (point.y - start.y) * dy) / squareLength;
            const double offX = point.x - (start.x + t * dx);
            const double offY = point.y - (start.y + t * dy);
            return offX * offX + offY * offY;
        };
        // Two running maxima, of the even and of the odd steps, so that one comparison need
        // not wait for the one before; each keeps the first index of its largest value, and
        // the earlier of the two wins a tie, so the pick is the first farthest point as a
        // single pass would find it.
        double largest = -1;
        std::size_t farthest = first + 1;
        double largestOdd = -1;
        std::size_t farthestOdd = first + 1;
        std::size_t index = first + 1;
        for (; index + 1 < last; index += 2) {
            const double square = squareOffset(index);
            const double squareOdd = squareOffset(index + 1);
            if (square > largest) {
                largest = square;
                farthest = index;
            }
            if (squareOdd > largestOdd) {
                largestOdd = squareOdd;
                farthestOdd = index + 1;
            }
        }
        if (index < last) {
            const double square = squareOffset(index);
            if (square > largest) {
                largest = square;
                farthest = index;
            }
        }
        if (largestOdd > largest || (largestOdd == largest && farthestOdd < farthest)) {
            largest = largestOdd;
            farthest = farthestOdd;
        }
        if (!splits(first, last, farthest, largest))
            continue;
        stack.emplace_back(farthest, last);
        stack.emplace_back(first, farthest);
    }
    return keep;
}
