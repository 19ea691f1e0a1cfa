/*
 * Fits a row's extents into a rectangle as one linear scale and origin per axis; if a scale or the
 * lower bound is not finite, the default transform comes back with valid false.
 */
#include "HVGraphTransform.h"

#include <algorithm>
#include <cmath>

HVGraphTransform HVGraphTransformForExtents(const HVGraphRowExtents &extents, const CGRect &rect, double topInset)
{
    HVGraphTransform transform;
    // With minimum 0, median 30 and maximum 100 this is 30, so a centred range runs from 0 to 60.
    const double half = std::min(std::fabs(extents.medianY - extents.minY), std::fabs(extents.medianY - extents.maxY));
    double lower = extents.minY;
    double upper = extents.maxY;
    if (extents.rangeFraction < 1.0) {
        lower = extents.medianY - half;
        upper = extents.medianY + half;
    }
    const bool alignMinimum = extents.verticalAlignType == 0;
    if (alignMinimum)
        lower = extents.minY;
    const double height = rect.size.height - topInset - (alignMinimum ? 20.0 : 0.0);
    // A span below 1 counts as 1, so a single point does not divide by zero.
    const double xScale = rect.size.width / std::max(extents.maxX - extents.minX, 1.0);
    double yScale = 0;
    if (extents.verticalExtentRule == 2) {
        yScale = xScale * extents.verticalExtentValue;
    } else {
        yScale = height / std::max(upper - lower, 1.0);
        if (extents.verticalExtentRule == 3)
            yScale *= extents.verticalExtentValue;
    }
    if (!std::isfinite(xScale) || !std::isfinite(yScale) || !std::isfinite(lower))
        return transform;
    transform.valid = true;
    transform.xOrigin = extents.minX;
    transform.yOrigin = lower;
    transform.xScale = xScale;
    transform.yScale = yScale;
    transform.viewOrigin = {rect.origin.x, rect.origin.y + (alignMinimum ? 20.0 : 0.0)};
    return transform;
}
