#pragma once

#include "CGGeometry.h"
#include "HVGeometry.h"

// The view kit's rectangle functions and its not-found point, which the application's map and
// geo code use for screen rectangles and point searches.

// The rectangle spanned by the corners (x1, y1) and (x2, y2), given in either order: origin at the
// smaller coordinates, width and height the absolute differences.
inline CGRect HVMakeRectWithValues(double x1, double y1, double x2, double y2)
{
    return CGRectMakeWithPoints(x1, y1, x2, y2);
}

// The same normalised rectangle spanned by two corner points.
inline CGRect HVMakeRectWithCornerPoints(CGPoint a, CGPoint b)
{
    return CGRectMakeWithPoints(a.x, a.y, b.x, b.y);
}

// The answer of point searches that find nothing: (9999999.999999, 9999999.999999).
inline constexpr CGPoint HVNotFoundPoint = CGPointNotFound;
