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

// What a row's transform is worked out from: its extents and layout settings.
struct HVGraphRowExtents
{
    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;
    double medianY = 0;
    // Below 1 the y range is centred on the median, as wide as the nearer extreme allows.
    double rangeFraction = 1;
    // 0: the minimum sits 20 points above the rectangle's bottom.
    int verticalAlignType = 1;
    // 2: y is scaled as x times extentValue; 3: the fitted scale times extentValue.
    int verticalExtentRule = 0;
    double verticalExtentValue = 2;
};

// The transform of both graph families; the height lost to the top inset (a line's width in the
// kit's family, none in the diary's) is left free above the curve. Invalid when a scale is not
// finite.
HVGraphTransform HVGraphTransformForExtents(const HVGraphRowExtents &extents, const CGRect &rect, double topInset);
