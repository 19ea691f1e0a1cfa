#pragma once

#include "HVRange.h"

#include <QList>
#include <QPainterPath>
#include <QVariantList>

// Cutting paths by element. Elements are counted as the desktop platform counts them: a move, a
// line, or a curve (one element with its end point and two control points). A path closed with
// closeSubpath() holds its closing line as a line element.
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

} // namespace HVKitAdditions
