/*
 * Holds the options of a snapshot and keeps its area in two forms, where each setter stores its
 * argument unchanged and derives the other form from it.
 */
#include "Platform/MapKit/MapSnapshotOptions.h"

namespace platform {

MapSnapshotOptions::MapSnapshotOptions()
    : _size(256, 256)
{
    // Goes through the setter so that the region is filled in too.
    setMapRect(MapRectWorld);
}

void MapSnapshotOptions::setRegion(const CoordinateRegion &region)
{
    _region = region;
    _mapRect = mapRectForCoordinateRegion(region);
}

void MapSnapshotOptions::setMapRect(const MapRect &mapRect)
{
    _mapRect = mapRect;
    _region = coordinateRegionForMapRect(mapRect);
}

MapRect mapRectForCoordinateRegion(const CoordinateRegion &region)
{
    const double halfLatitude = region.span.latitudeDelta / 2;
    const double halfLongitude = region.span.longitudeDelta / 2;
    // As y grows southwards, the north-west corner is the origin. A region centred on longitude
    // 170 and spanning 40 runs to 190, past the world's east edge.
    const MapPoint northWest
        = mapPointForCoordinate({region.center.latitude + halfLatitude, region.center.longitude - halfLongitude});
    const MapPoint southEast
        = mapPointForCoordinate({region.center.latitude - halfLatitude, region.center.longitude + halfLongitude});
    return {northWest, {southEast.x - northWest.x, southEast.y - northWest.y}};
}

} // namespace platform
