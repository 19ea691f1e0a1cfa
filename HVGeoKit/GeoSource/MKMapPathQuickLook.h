#pragma once

#include "MKGeometry.h"

#include <QImage>

#include <functional>

class QPainter;

// The debug picture of the map-path collections: an image of the bounds' shape, 1024 points on
// its longer side, with north at the top. The painter hands to `draw` maps map points into the
// image: a map point m lands at b · (m − bounds' origin) + 2, where b, handed over as the scale,
// is 127/128 of 1024 over the longer side (a frame of a few points stays clear). A null image
// for bounds that are null or have no extent.
QImage MKMapPathQuickLookImage(const MKMapRect &bounds, const std::function<void(QPainter &painter, double scale)> &draw);
