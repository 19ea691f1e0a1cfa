#pragma once

namespace platform {

// The width of a main road drawn at the zoom scale (view points per map point), in map points,
// the units a renderer draws in: on screen it is 1 point up to zoom level 10, half a point more
// for each level above it and 6 points from level 20 on, growing linearly with the level,
// log2(zoomScale) + 20, between whole levels.
double roadWidthAtZoomScale(double zoomScale);

} // namespace platform
