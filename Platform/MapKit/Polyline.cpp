/*
 * Builds a line from map points, or from coordinates converted to them, and finds its bounding
 * rectangle in one pass.
 */
#include "Platform/MapKit/Polyline.h"

#include <algorithm>

namespace platform {

Polyline::Polyline(std::vector<MapPoint> points)
    : _points(std::move(points))
{
    // The null rectangle stays, and front() is not called on an empty vector.
    if (_points.empty())
        return;
    double minX = _points.front().x;
    double maxX = minX;
    double minY = _points.front().y;
    double maxY = minY;
    for (const MapPoint &point : _points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    // Points (2, 5) and (6, 1) give origin (2, 1) and size 4 by 4; a single point gives a
    // rectangle of zero size.
    _boundingMapRect = {{minX, minY}, {maxX - minX, maxY - minY}};
}

Polyline Polyline::withCoordinates(std::span<const LocationCoordinate2D> coordinates)
{
    std::vector<MapPoint> points;
    points.reserve(coordinates.size());
    for (const LocationCoordinate2D &coordinate : coordinates)
        points.push_back(mapPointForCoordinate(coordinate));
    return Polyline(std::move(points));
}

} // namespace platform
