#pragma once

#include "CGGeometry.h"

// The mapping of data values (x, y) into a view rectangle, worked out once so that long series
// are placed without asking the row for its extents at every point:
// view = (xScale · (x − xOrigin) + viewOrigin.x, yScale · (y − yOrigin) + viewOrigin.y).
struct HVGraphTransform
{
    bool valid = false;
    double xOrigin = 0;
    double yOrigin = 0;
    double xScale = 1;
    double yScale = 1;
    CGPoint viewOrigin;

    double viewX(double x) const { return xScale * (x - xOrigin) + viewOrigin.x; }
    double viewY(double y) const { return (y - yOrigin) * yScale + viewOrigin.y; }
    CGPoint apply(CGPoint dataPoint) const { return {viewX(dataPoint.x), viewY(dataPoint.y)}; }
};
