#pragma once

#include "Platform/MapKit/MapGeometry.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>

namespace platform {

// A rendered map: the image and the map rectangle it shows. The image is size × scale pixels
// with its device pixel ratio set to the scale.
class MapSnapshot
{
public:
    MapSnapshot(QImage image, const MapRect &mapRect, const QSizeF &size);

    const QImage &image() const { return _image; }
    // The map rectangle the image shows, edge to edge.
    const MapRect &mapRect() const { return _mapRect; }
    // Where the coordinate lies on the image, in points from its top-left corner (y downwards,
    // as the image's rows run). Coordinates outside the shown area give points outside it.
    QPointF pointForCoordinate(LocationCoordinate2D coordinate) const;

private:
    QImage _image;
    MapRect _mapRect;
    QSizeF _size;
};

} // namespace platform
