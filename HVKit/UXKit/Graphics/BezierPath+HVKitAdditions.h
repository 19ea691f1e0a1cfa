#pragma once

#include "HVRange.h"

#include <QList>
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QVariantList>

// Cutting paths by element. Elements are counted as the desktop platform counts them: a move, a
// line, or a curve (one element with its end point and two control points). QPainterPath has no
// close element of its own: closeSubpath() adds a line back to the subpath's start, so a line
// that ends a subpath at that subpath's start is taken as its close element.
namespace HVKitAdditions {

// The polyline through the boxed points (Value+HVKitAdditions.h): a move to the first point and a
// line to each following one, not closed; one point gives a single move. Empty for no points.
// Polylines are stroked with round caps and joins (PolylineCapStyle, PolylineJoinStyle), which a
// path of its own does not carry.
QPainterPath bezierPathWithPoints(const QVariantList &points);
inline constexpr Qt::PenCapStyle PolylineCapStyle = Qt::RoundCap;
inline constexpr Qt::PenJoinStyle PolylineJoinStyle = Qt::RoundJoin;

// The number of elements of the path.
qsizetype bezierElementCount(const QPainterPath &path);

// A new path of the elements in the range, the first of them turned into a move to its end
// point. An empty path gives an empty path. A range beyond the last element, or one of fewer
// than two elements, is reported through HVDebugBreak and cut as far as the path reaches.
QPainterPath subpathWithRange(const QPainterPath &path, NSRange range);

// Two paths, the elements from 0 to the index and from the index to the last, sharing the
// element at the index; empty when the path has fewer than three elements or the index is 0,
// the last element's or beyond it.
QList<QPainterPath> bezierPathesSplittedAtIndex(const QPainterPath &path, qsizetype index);

// The platform's curve-to element: a cubic curve to the end point through the two control points.
void addCurveToPoint(QPainterPath &path, const QPointF &endPoint, const QPointF &controlPoint1,
                     const QPointF &controlPoint2);
// The platform's line-to element.
void addLineToPoint(QPainterPath &path, const QPointF &point);

// Closes the area between the path and the line y = 0 (a graph's area): lines down from the
// last element's point and across to the first element's x, then a close. An empty path or one
// that already ends with a close is reported and left as it is.
void closePathBottom(QPainterPath &path);
// Closes the path along the rect's bottom line (y = rect y): lines to its right end, to its left
// end, then a close.
void closePathBottomForRect(QPainterPath &path, const QRectF &rect);

// Appends the other path's elements, leaving out its first move, so that its first segment
// continues from the path's current point. Into an empty path, which has no current point, the
// first move is kept.
void appendBezierPathByIgnoringFirstMoveToPoint(QPainterPath &path, const QPainterPath &other);

// Fills the path in the current graphics context with a gradient of the two colours at 90
// degrees: the start colour at the path's smallest y (the bottom in a y-up space), the end
// colour at its largest. Nothing is drawn outside a drawing or with an invalid colour.
void fillRectUsingLinearGradientWithStartColor(const QPainterPath &path, const QColor &startColor,
                                               const QColor &endColor);

} // namespace HVKitAdditions
