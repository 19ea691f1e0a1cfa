#include "Platform/Graphics/PathDrawing.h"

#include <QLineF>

#include <cmath>

namespace platform {

void addArcToPoint(QPainterPath &path, const QPointF &corner, const QPointF &next, double radius)
{
    const QPointF current = path.currentPosition();
    const QPointF u = current - corner;
    const QPointF v = next - corner;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    const double cross = u.x() * v.y() - u.y() * v.x();
    if (radius <= 0 || lu == 0 || lv == 0 || std::fabs(cross) < 1e-12 * lu * lv) {
        path.lineTo(corner);
        return;
    }
    const QPointF du = u / lu;
    const QPointF dv = v / lv;
    // Half the angle between the two legs; the tangent points lie radius / tan(half) from the
    // corner along each leg, and the centre radius / sin(half) along the bisector.
    const double cosAngle = std::clamp(du.x() * dv.x() + du.y() * dv.y(), -1.0, 1.0);
    const double half = std::acos(cosAngle) / 2;
    const double tangentDistance = radius / std::tan(half);
    const QPointF start = corner + du * tangentDistance;
    const QPointF end = corner + dv * tangentDistance;
    QPointF bisector = du + dv;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = corner + bisector * (radius / std::sin(half));

    path.lineTo(start);
    // QPainterPath angles are in degrees, counter-clockwise with y growing upwards on screen,
    // that is with y negated in the path's own coordinates.
    const double startAngle = std::atan2(-(start.y() - centre.y()), start.x() - centre.x());
    const double endAngle = std::atan2(-(end.y() - centre.y()), end.x() - centre.x());
    double sweep = endAngle - startAngle;
    while (sweep > M_PI)
        sweep -= 2 * M_PI;
    while (sweep < -M_PI)
        sweep += 2 * M_PI;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(circle, startAngle * 180 / M_PI, sweep * 180 / M_PI);
}

QPainterPath roundedRectPath(const QRectF &rect, const QPointF &mid, double radius)
{
    const double minX = rect.left(), minY = rect.top(), maxX = rect.right(), maxY = rect.bottom();
    QPainterPath path;
    path.moveTo(maxX, mid.y());
    addArcToPoint(path, {maxX, maxY}, {mid.x(), maxY}, radius);
    addArcToPoint(path, {minX, maxY}, {minX, mid.y()}, radius);
    addArcToPoint(path, {minX, minY}, {mid.x(), minY}, radius);
    addArcToPoint(path, {maxX, minY}, {maxX, mid.y()}, radius);
    path.closeSubpath();
    return path;
}

void setDashLengths(QPen &pen, double painted, double gap)
{
    if (painted <= 0) {
        pen.setStyle(Qt::SolidLine);
        return;
    }
    // A cosmetic or zero-width pen counts dashes in units of one.
    const double unit = pen.widthF() > 0 ? pen.widthF() : 1.0;
    pen.setDashPattern({painted / unit, std::max(gap, 0.0) / unit});
    pen.setDashOffset(0);
}

} // namespace platform
