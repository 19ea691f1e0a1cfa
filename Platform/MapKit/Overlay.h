#pragma once

#include "Platform/MapKit/MapGeometry.h"

#include <memory>

namespace platform {

// Where an overlay is stacked: above the roads (under the map's labels) or above the labels.
// Within a level, overlays keep the order they were added or inserted in.
enum class OverlayLevel : int { AboveRoads = 0, AboveLabels = 1 };

// Something a map view draws over its base map through a renderer it asks its delegate for.
class Overlay
{
public:
    virtual ~Overlay() = default;

    // The map area the overlay covers; the view asks its renderer only for tiles within it.
    virtual MapRect boundingMapRect() const { return MapRectWorld; }
    // Whether the overlay covers the base map entirely, so the view need not draw one.
    virtual bool canReplaceMapContent() const { return false; }
};

using OverlayPtr = std::shared_ptr<Overlay>;

} // namespace platform
