#pragma once

#include "CGGeometry.h"

#include <QPainterPath>

#include <vector>

// Smooth curves through the vertices of a polygon, by the midpoint method of Bezier
// interpolation: every segment becomes a cubic curve through its two end points. For an inner
// vertex P1 with neighbours P0 and P2, m1 and m2 are the midpoints of P0P1 and P1P2,
// k = |P0P1| / (|P0P1| + |P1P2|) and B = m1 + k (m2 − m1); the control points beside P1 are
// P1 + s (m1 − B) on the incoming side and P1 + s (m2 − B) on the outgoing side, with the
// smoothness s clamped to 0…1 (0 keeps the polygon's corners). The ends of an open polygon keep
// their own point as control point.
namespace HVSmoothing {

// Empty for no points; a single move for one point. A closed polygon wraps its neighbours
// around and ends with a close.
QPainterPath smoothedPathThroughPoints(const std::vector<CGPoint> &points, double smoothness, bool closed);

} // namespace HVSmoothing
