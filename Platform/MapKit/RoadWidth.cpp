/*
 * Works out a road's on-screen width from the zoom level and converts it to map points.
 */
#include "Platform/MapKit/RoadWidth.h"

#include <algorithm>
#include <cmath>

namespace platform {

double roadWidthAtZoomScale(double zoomScale)
{
    // Written as a negation so that NaN is caught as well.
    if (!(zoomScale > 0) || !std::isfinite(zoomScale))
        return 0;
    const double level = std::log2(zoomScale) + 20;
    // At zoom scale 1/64 the level is 14 and the width 3 points, which makes 192 map points.
    const double points = std::clamp(1 + 0.5 * (level - 10), 1.0, 6.0);
    return points / zoomScale;
}

} // namespace platform
