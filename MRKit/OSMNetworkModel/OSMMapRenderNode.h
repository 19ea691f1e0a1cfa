#pragma once

#include "OSMMapStyle.h"

#include <memory>

class MKMapPointPath;

// One way to draw: its map-point path and its resolved style, both copies, so that the drawing
// sees neither a later change of the style nor a flush of the way's caches.
struct OSMMapRenderNode
{
    std::shared_ptr<MKMapPointPath> path;
    OSMMapStylePtr style;
};
