#pragma once

#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>

// What drawing code expects of paths and pens beyond what QPainterPath and QPen offer.
namespace platform {

// Adds to the path a line from its current point towards the corner, then an arc of the
// radius tangent to both the line from the current point to the corner and the line from the
// corner to the next point, ending at the second tangent point. When the three points are on
// one line, or the radius is 0 or less, the path gets a line to the corner only.
void addArcToPoint(QPainterPath &path, const QPointF &corner, const QPointF &next, double radius);

// A closed rounded rectangle through the rectangle's corners, started and ended at the middle
// of its right side: one tangent arc of the radius at each corner, the sides meeting at mid.
QPainterPath roundedRectPath(const QRectF &rect, const QPointF &mid, double radius);

// Sets a dash pattern of two lengths in user-space points (QPen counts them in pen widths), the
// painted length first, starting with paint. A painted length of 0 or less means a solid line.
void setDashLengths(QPen &pen, double painted, double gap);

} // namespace platform
