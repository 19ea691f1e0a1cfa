#pragma once

namespace platform {

// The width in view points of a main road drawn at the zoom scale (view points per map point):
// 1 point up to zoom level 10, half a point more for each level above it, 6 points from level 20
// on; between whole levels it grows linearly with the level, log2(zoomScale) + 20.
double roadWidthAtZoomScale(double zoomScale);

} // namespace platform
