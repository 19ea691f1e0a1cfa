#pragma once

#include "Platform/MapKit/MapGeometry.h"

#include <span>
#include <vector>

namespace platform {

// An open line of map points with its bounding rectangle, worked out once when it is made.
class Polyline
{
public:
    Polyline() = default;
    explicit Polyline(std::vector<MapPoint> points);
    static Polyline withCoordinates(std::span<const LocationCoordinate2D> coordinates);

    const std::vector<MapPoint> &points() const { return _points; }
    std::size_t pointCount() const { return _points.size(); }
    // The smallest rectangle holding every point; the null rectangle without points.
    const MapRect &boundingMapRect() const { return _boundingMapRect; }

private:
    std::vector<MapPoint> _points;
    MapRect _boundingMapRect = MapRectNull;
};

} // namespace platform
