#pragma once

#include "CLLocationCoordinate2D.h"

#include "Platform/MapKit/MapGeometry.h"
#include "Platform/MapKit/Polyline.h"

#include <limits>

// The geo kit's names for the platform's Web-Mercator map: map points 2^28 to the world's
// width, y growing southwards.
using MKMapPoint = platform::MapPoint;
using MKMapSize = platform::MapSize;
using MKMapRect = platform::MapRect;
using MKCoordinateSpan = platform::CoordinateSpan;
using MKCoordinateRegion = platform::CoordinateRegion;
using MKPolyline = platform::Polyline;

inline constexpr MKMapSize MKMapSizeWorld = platform::MapSizeWorld;
inline constexpr MKMapRect MKMapRectWorld = platform::MapRectWorld;
inline constexpr MKMapRect MKMapRectNull = platform::MapRectNull;
// No map point: both coordinates the most negative finite double. Caches of projected points
// start from it, and a coordinate that cannot be projected keeps answering it.
inline constexpr MKMapPoint MKMapPointVoid{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};

constexpr MKMapPoint MKMapPointMake(double x, double y)
{
    return {x, y};
}
constexpr MKMapRect MKMapRectMake(double x, double y, double width, double height)
{
    return {{x, y}, {width, height}};
}
inline bool MKMapRectIsNull(const MKMapRect &rect)
{
    return platform::mapRectIsNull(rect);
}
inline MKMapRect MKMapRectUnion(const MKMapRect &a, const MKMapRect &b)
{
    return platform::mapRectUnion(a, b);
}
inline bool MKMapRectIntersectsRect(const MKMapRect &a, const MKMapRect &b)
{
    return platform::mapRectIntersectsRect(a, b);
}
inline bool MKMapRectContainsPoint(const MKMapRect &rect, MKMapPoint point)
{
    return platform::mapRectContainsPoint(rect, point);
}
inline MKMapPoint MKMapPointForCoordinate(CLLocationCoordinate2D coordinate)
{
    return platform::mapPointForCoordinate(coordinate);
}
inline CLLocationCoordinate2D MKCoordinateForMapPoint(MKMapPoint point)
{
    return platform::coordinateForMapPoint(point);
}
// The WGS-84 geodesic in metres.
inline double MKMetersBetweenMapPoints(MKMapPoint a, MKMapPoint b)
{
    return platform::metersBetweenMapPoints(a, b);
}
inline double MKMapPointsPerMeterAtLatitude(double latitude)
{
    return platform::mapPointsPerMeterAtLatitude(latitude);
}
inline MKCoordinateRegion MKCoordinateRegionForMapRect(const MKMapRect &rect)
{
    return platform::coordinateRegionForMapRect(rect);
}
