#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/MapKit/MapGeometry.h"
#include "Platform/MapKit/MapType.h"

#include <QImage>
#include <QSize>

#include <functional>

namespace platform {

// What a base-map renderer is asked to draw: the map rectangle, edge to edge, into an image of
// the pixel size.
struct BaseMapRenderRequest
{
    MapRect mapRect;
    QSize pixelSize;
    MapType mapType = MapType::Standard;
    bool showsPointsOfInterest = true;
    bool showsBuildings = true;
};

// Draws the base map of snapshots. This platform has no map service of its own: the geo kit
// installs one that draws from its tile sources (MapSnapshotter::setBaseMapRenderer).
class BaseMapRenderer
{
public:
    // Receives the image, or a null image and the error that stopped the drawing.
    using Completion = std::function<void(const QImage &image, const Error &error)>;

    virtual ~BaseMapRenderer() = default;

    // Draws the request and calls the completion exactly once, on any thread, possibly before
    // returning. Called on a pool thread; it may block there or answer later from elsewhere.
    virtual void renderMapRect(const BaseMapRenderRequest &request, Completion completion) = 0;
};

} // namespace platform
