#pragma once

#include "Platform/MapKit/MapGeometry.h"
#include "Platform/MapKit/MapType.h"

#include <QSizeF>

namespace platform {

// What a map snapshot shows: the area (as a coordinate region or as a map rectangle: setting
// one sets the other), the image size in points, the pixels per point, the map type and two
// content flags. A plain value; copies are independent.
class MapSnapshotOptions
{
public:
    // The whole world, 256 × 256 points at one pixel a point, standard map, points of interest
    // and buildings shown.
    MapSnapshotOptions();

    const CoordinateRegion &region() const { return _region; }
    // Also sets the map rectangle to the one that spans the region.
    void setRegion(const CoordinateRegion &region);
    const MapRect &mapRect() const { return _mapRect; }
    // Also sets the region to the one the rectangle spans.
    void setMapRect(const MapRect &mapRect);

    const QSizeF &size() const { return _size; }
    void setSize(const QSizeF &size) { _size = size; }
    // Pixels per point of the snapshot's image.
    double scale() const { return _scale; }
    void setScale(double scale) { _scale = scale; }
    MapType mapType() const { return _mapType; }
    void setMapType(MapType mapType) { _mapType = mapType; }
    bool showsPointsOfInterest() const { return _showsPointsOfInterest; }
    void setShowsPointsOfInterest(bool shows) { _showsPointsOfInterest = shows; }
    bool showsBuildings() const { return _showsBuildings; }
    void setShowsBuildings(bool shows) { _showsBuildings = shows; }

private:
    CoordinateRegion _region;
    MapRect _mapRect;
    QSizeF _size;
    double _scale = 1;
    MapType _mapType = MapType::Standard;
    bool _showsPointsOfInterest = true;
    bool _showsBuildings = true;
};

// The map rectangle between the region's edges; latitudes beyond the world's edge are held
// there, longitudes are not wrapped.
MapRect mapRectForCoordinateRegion(const CoordinateRegion &region);

} // namespace platform
