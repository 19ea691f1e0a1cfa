/*
 * Keeps a rendered image with the map rectangle it covers, and places coordinates on it by scaling
 * map points linearly to image points.
 */
#include "Platform/MapKit/MapSnapshot.h"

#include <utility>

namespace platform {

MapSnapshot::MapSnapshot(QImage image, const MapRect &mapRect, const QSizeF &size)
    : _image(std::move(image))
    , _mapRect(mapRect)
    , _size(size)
{
}

QPointF MapSnapshot::pointForCoordinate(LocationCoordinate2D coordinate) const
{
    // Guards the divisions below; an empty or negative rectangle puts every coordinate at (0, 0).
    if (_mapRect.size.width <= 0 || _mapRect.size.height <= 0)
        return {};
    const MapPoint point = mapPointForCoordinate(coordinate);
    return {(point.x - _mapRect.minX()) / _mapRect.size.width * _size.width(),
            (point.y - _mapRect.minY()) / _mapRect.size.height * _size.height()};
}

} // namespace platform
