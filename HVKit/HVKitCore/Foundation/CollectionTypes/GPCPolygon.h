#pragma once

#include "GPCPolygonClip.h"

#include <QList>
#include <QTransform>

#include <memory>

class HVCGPointPath;

// The bridge between a point path and the clipper's polygon form. A polygon made from a path
// holds one contour with a vertex per element of the path; a polygon filled by the clipper is
// turned back into one closed path per contour. Lives for one polygon operation.
//
// The clipper's results are expected off the coordinate axes of the path's own space: a path
// whose bounds start exactly at x = 0 (or y = 0) enters the polygon shifted by 0.00001 along
// that axis, and the shift is taken back when the polygon's own contours become paths again.
class GPCPolygon
{
public:
    // An empty polygon with the identity transform.
    GPCPolygon();
    // One contour from the path's points (a copy of the path is kept). Coordinates that are
    // still exactly 0 after the shift are reported and handed on as they are.
    explicit GPCPolygon(const HVCGPointPath &pointPath);
    // Frees the polygon.
    ~GPCPolygon();

    GPCPolygon(const GPCPolygon &) = delete;
    GPCPolygon &operator=(const GPCPolygon &) = delete;

    // The polygon handed to the clipper: the result of an operation is written here.
    gpc_polygon *poly() { return &_poly; }
    const gpc_polygon *poly() const { return &_poly; }
    const QTransform &offsetTransform() const { return _offsetTransform; }

    // One new closed path per contour, in contour order, each vertex mapped back through the
    // inverse of the offset transform (repeated vertices collapse). Holes are not told apart
    // from outer contours.
    QList<std::shared_ptr<HVCGPointPath>> asPointPathArray() const;
    // The path the polygon was made from; otherwise the first contour as a path, kept from then
    // on (a polygon of two or more contours is reported first). Null for an empty polygon.
    std::shared_ptr<HVCGPointPath> asPointPath();

private:
    gpc_polygon _poly;
    std::shared_ptr<HVCGPointPath> _pointPath;
    QTransform _offsetTransform;
};
