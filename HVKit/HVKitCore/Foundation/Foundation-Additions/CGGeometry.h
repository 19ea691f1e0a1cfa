#pragma once

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <limits>

// The double-precision geometry values the kit's drawing and layout code computes with: points,
// sizes and rectangles in y-up coordinates, with the desktop platform's rectangle rules, which
// Qt's QRectF does not follow:
// - the null rectangle (origin at +infinity) stands for "no rectangle": unions ignore it,
//   intersections of disjoint rectangles answer it;
// - negative sizes are allowed and read as their standardised form (origin moved, size made
//   positive) by every min/max/mid query, union, intersection and containment test;
// - a union keeps zero-size rectangles (QRectF::united() drops them, which would lose a point
//   that a bounding box is extended to);
// - rectangles that only share an edge do not intersect; a zero-width or zero-height rectangle
//   intersects a rectangle that it lies in or on.
// Conversions to and from Qt's types are at hand for drawing code.

struct CGPoint
{
    double x = 0;
    double y = 0;

    QPointF toQPointF() const { return {x, y}; }
    static CGPoint fromQPointF(const QPointF &point) { return {point.x(), point.y()}; }
    friend constexpr bool operator==(const CGPoint &, const CGPoint &) = default;
};

struct CGSize
{
    double width = 0;
    double height = 0;

    QSizeF toQSizeF() const { return {width, height}; }
    static CGSize fromQSizeF(const QSizeF &size) { return {size.width(), size.height()}; }
    friend constexpr bool operator==(const CGSize &, const CGSize &) = default;
};

struct CGRect
{
    CGPoint origin;
    CGSize size;

    // QRectF keeps the four numbers as they are, negative sizes included.
    QRectF toQRectF() const { return {origin.x, origin.y, size.width, size.height}; }
    static CGRect fromQRectF(const QRectF &rect) { return {{rect.x(), rect.y()}, {rect.width(), rect.height()}}; }
    // Exact equality of the four numbers; CGRectEqualToRect compares standardised rectangles.
    friend constexpr bool operator==(const CGRect &, const CGRect &) = default;
};

Q_DECLARE_METATYPE(CGPoint)
Q_DECLARE_METATYPE(CGSize)
Q_DECLARE_METATYPE(CGRect)

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
inline constexpr CGRect CGRectNull{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
                                   {0, 0}};
inline constexpr CGRect CGRectInfinite{
    {-std::numeric_limits<double>::max() / 2, -std::numeric_limits<double>::max() / 2},
    {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}};

constexpr CGPoint CGPointMake(double x, double y)
{
    return {x, y};
}
constexpr CGSize CGSizeMake(double width, double height)
{
    return {width, height};
}
constexpr CGRect CGRectMake(double x, double y, double width, double height)
{
    return {{x, y}, {width, height}};
}

constexpr bool CGPointEqualToPoint(CGPoint a, CGPoint b)
{
    return a == b;
}
constexpr bool CGSizeEqualToSize(CGSize a, CGSize b)
{
    return a == b;
}

// A width and height that neither is NaN nor negative (0 by 0 is valid).
inline bool CGSizeIsValid(double width, double height)
{
    return !std::isnan(width) && !std::isnan(height) && width >= 0 && height >= 0;
}

inline bool CGRectIsNull(const CGRect &rect)
{
    return rect.origin.x == std::numeric_limits<double>::infinity()
           || rect.origin.y == std::numeric_limits<double>::infinity();
}

inline bool CGRectIsInfinite(const CGRect &rect)
{
    return rect == CGRectInfinite;
}

// The null rectangle, or one without area.
inline bool CGRectIsEmpty(const CGRect &rect)
{
    return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

// The same rectangle with a non-negative width and height.
inline CGRect CGRectStandardize(const CGRect &rect)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect result = rect;
    if (result.size.width < 0) {
        result.origin.x += result.size.width;
        result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
        result.origin.y += result.size.height;
        result.size.height = -result.size.height;
    }
    return result;
}

inline double CGRectGetMinX(const CGRect &rect)
{
    return rect.size.width < 0 ? rect.origin.x + rect.size.width : rect.origin.x;
}
inline double CGRectGetMaxX(const CGRect &rect)
{
    return rect.size.width < 0 ? rect.origin.x : rect.origin.x + rect.size.width;
}
inline double CGRectGetMidX(const CGRect &rect)
{
    return rect.origin.x + rect.size.width / 2;
}
inline double CGRectGetMinY(const CGRect &rect)
{
    return rect.size.height < 0 ? rect.origin.y + rect.size.height : rect.origin.y;
}
inline double CGRectGetMaxY(const CGRect &rect)
{
    return rect.size.height < 0 ? rect.origin.y : rect.origin.y + rect.size.height;
}
inline double CGRectGetMidY(const CGRect &rect)
{
    return rect.origin.y + rect.size.height / 2;
}
inline double CGRectGetWidth(const CGRect &rect)
{
    return std::fabs(rect.size.width);
}
inline double CGRectGetHeight(const CGRect &rect)
{
    return std::fabs(rect.size.height);
}

// Equal once standardised; two null rectangles are equal.
inline bool CGRectEqualToRect(const CGRect &a, const CGRect &b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}

// The smallest rectangle holding both; the null rectangle stands for nothing, a zero-size
// rectangle still counts with its origin.
inline CGRect CGRectUnion(const CGRect &a, const CGRect &b)
{
    if (CGRectIsNull(a))
        return CGRectStandardize(b);
    if (CGRectIsNull(b))
        return CGRectStandardize(a);
    const double minX = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    const double minY = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    const double maxX = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const double maxY = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

// The common part, or the null rectangle when the two do not overlap (sharing only an edge
// does not count, unless one of them has no extent across that edge).
inline CGRect CGRectIntersection(const CGRect &a, const CGRect &b)
{
    const auto hasNaN = [](const CGRect &r) {
        return std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width)
               || std::isnan(r.size.height);
    };
    if (CGRectIsNull(a) || CGRectIsNull(b) || hasNaN(a) || hasNaN(b))
        return CGRectNull;
    const double minX = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    const double minY = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    const double maxX = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const double maxY = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    if (maxX < minX || maxY < minY)
        return CGRectNull;
    if (maxX == minX && a.size.width != 0 && b.size.width != 0)
        return CGRectNull;
    if (maxY == minY && a.size.height != 0 && b.size.height != 0)
        return CGRectNull;
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

inline bool CGRectIntersectsRect(const CGRect &a, const CGRect &b)
{
    return !CGRectIsNull(CGRectIntersection(a, b));
}

// Minimum edges inclusive, maximum edges exclusive, as for pixels.
inline bool CGRectContainsPoint(const CGRect &rect, CGPoint point)
{
    if (CGRectIsNull(rect))
        return false;
    return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) && point.y >= CGRectGetMinY(rect)
           && point.y < CGRectGetMaxY(rect);
}

// Whether every point of the inner rectangle lies in the outer one (edges inclusive).
inline bool CGRectContainsRect(const CGRect &outer, const CGRect &inner)
{
    if (CGRectIsNull(outer) || CGRectIsNull(inner))
        return false;
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) && CGRectGetMaxX(inner) <= CGRectGetMaxX(outer)
           && CGRectGetMinY(inner) >= CGRectGetMinY(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

// The standardised rectangle with dx taken off the left and right and dy off the bottom and
// top (negative values grow it); the null rectangle when nothing is left.
inline CGRect CGRectInset(const CGRect &rect, double dx, double dy)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect result = CGRectStandardize(rect);
    result.origin.x += dx;
    result.origin.y += dy;
    result.size.width -= 2 * dx;
    result.size.height -= 2 * dy;
    if (result.size.width < 0 || result.size.height < 0)
        return CGRectNull;
    return result;
}

inline CGRect CGRectOffset(const CGRect &rect, double dx, double dy)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect result = CGRectStandardize(rect);
    result.origin.x += dx;
    result.origin.y += dy;
    return result;
}
