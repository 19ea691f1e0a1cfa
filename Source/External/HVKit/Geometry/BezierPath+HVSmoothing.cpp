/*
 * Builds a curve in two passes: the first gives each vertex an incoming and an outgoing control
 * point, the second strings cubic segments from the outgoing point of one vertex to the incoming
 * point of the next.
 */
#include "BezierPath+HVSmoothing.h"

#include <algorithm>
#include <cmath>

namespace HVSmoothing {

namespace {

struct ControlPoints
{
    CGPoint incoming;
    CGPoint outgoing;
};

// For (0,0), (4,0), (4,4) and s = 1: m1 = (2,0), m2 = (4,2), k = 0.5, b = (3,1), giving (3,-1) and
// (5,1). Both lie on one line through p1, so the curve has no kink there.
ControlPoints controlPointsAt(CGPoint p0, CGPoint p1, CGPoint p2, double s)
{
    const CGPoint m1 = {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
    const CGPoint m2 = {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    const double d1 = std::hypot(p1.x - p0.x, p1.y - p0.y);
    const double d2 = std::hypot(p2.x - p1.x, p2.y - p1.y);
    // Two equal points give no direction: the vertex keeps its corner.
    const double k = d1 + d2 > 0 ? d1 / (d1 + d2) : 0.5;
    const CGPoint b = {m1.x + k * (m2.x - m1.x), m1.y + k * (m2.y - m1.y)};
    return {{p1.x + s * (m1.x - b.x), p1.y + s * (m1.y - b.y)}, {p1.x + s * (m2.x - b.x), p1.y + s * (m2.y - b.y)}};
}

} // namespace

QPainterPath smoothedPathThroughPoints(const std::vector<CGPoint> &points, double smoothness, bool closed)
{
    QPainterPath path;
    const std::size_t count = points.size();
    if (count == 0)
        return path;
    const double s = std::clamp(smoothness, 0.0, 1.0);
    std::vector<ControlPoints> controls(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool end = !closed && (i == 0 || i == count - 1);
        if (end || count < 3) {
            controls[i] = {points[i], points[i]};
            continue;
        }
        // Adding count before subtracting 1 keeps the unsigned index from wrapping below zero at i
        // = 0.
        const CGPoint &p0 = points[(i + count - 1) % count];
        const CGPoint &p2 = points[(i + 1) % count];
        controls[i] = controlPointsAt(p0, points[i], p2, s);
    }
    path.moveTo(points[0].x, points[0].y);
    // Two closed points get one segment; closeSubpath draws the way back.
    const std::size_t segments = closed && count > 2 ? count : count - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t next = (i + 1) % count;
        path.cubicTo(controls[i].outgoing.x, controls[i].outgoing.y, controls[next].incoming.x,
                     controls[next].incoming.y, points[next].x, points[next].y);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

} // namespace HVSmoothing
