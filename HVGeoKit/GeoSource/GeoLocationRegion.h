#pragma once

#include "GeoLocationCoordinate2D.h"

#include "Platform/Location/Location.h"

#include <QList>

// A region of the map: a centre and the extent in degrees of latitude and longitude. Its edges
// are centre ± delta/2, held to latitudes ±GeoLocationLatitudeLimit and longitudes ±180 wherever
// a function below reads them: regions never wrap at the 180° meridian.
struct GeoLocationSpan
{
    double latitudeDelta = 0;
    double longitudeDelta = 0;

    friend constexpr bool operator==(const GeoLocationSpan &, const GeoLocationSpan &) = default;
};

struct GeoLocationRegion
{
    CLLocationCoordinate2D center;
    GeoLocationSpan span;

    friend constexpr bool operator==(const GeoLocationRegion &, const GeoLocationRegion &) = default;
};

// The latitude where the tile projection's world ends.
inline constexpr double GeoLocationLatitudeLimit = 85.051125;
// Degrees per metre of a region made from a distance, whatever the latitude.
inline constexpr double GeoLocationLatitudeDegreesPerMeter = 8.98359364789584e-6;
inline constexpr double GeoLocationLongitudeDegreesPerMeter = 1.40271152352449e-5;

// A region's edges as the region functions and the pixel projection read them: centre ± delta/2,
// held to latitudes ±GeoLocationLatitudeLimit and longitudes ±180.
struct GeoLocationRegionEdges
{
    double south;
    double north;
    double west;
    double east;
};
GeoLocationRegionEdges GeoLocationRegionClampedEdges(const GeoLocationRegion &region);

// The missing coordinate with no extent.
inline constexpr GeoLocationRegion GeoLocationRegionZero{GeoLocationCoordinate2DZero, {0, 0}};
// The whole world between latitudes ±85.051125.
inline constexpr GeoLocationRegion GeoLocationRegionWorld{{0, 0}, {2 * GeoLocationLatitudeLimit, 360}};

inline bool GeoLocationRegionEquals(const GeoLocationRegion &a, const GeoLocationRegion &b)
{
    const double dLat = a.span.latitudeDelta - b.span.latitudeDelta;
    const double dLon = a.span.longitudeDelta - b.span.longitudeDelta;
    return GeoLocationCoordinate2DEquals(a.center, b.center)
           && dLat * dLat + dLon * dLon < kInfinitesimalDouble * kInfinitesimalDouble;
}

inline bool GeoLocationRegionIsValid(const GeoLocationRegion &r)
{
    return GeoLocationCoordinate2DIsValid(r.center) && r.span.latitudeDelta > 0 && r.span.longitudeDelta > 0;
}

// The smallest region enclosing the locations (no wrap at the 180° meridian); the zero region
// for none. A location at the missing coordinate is reported and still taken.
GeoLocationRegion GeoLocationRegionMakeWithLocations(const QList<platform::Location> &locations);

// Whether the coordinate lies in the region, edges included; reports the zero region and the
// missing coordinate.
bool GeoLocationCoordinate2DContainedInRegion(CLLocationCoordinate2D p, const GeoLocationRegion &r);
// The same test without the reports.
bool GeoLocactionRegionContainsCoordinate(const GeoLocationRegion &region, CLLocationCoordinate2D coordinate);
bool GeoLocationRegionContainsCLLocation(const GeoLocationRegion &region, const platform::Location &location);
// Whether the regions overlap or touch.
bool GeoLocationRegionIntersects(const GeoLocationRegion &a, const GeoLocationRegion &b);

// Centred on the coordinate, the perimeter in metres high and wide (at the fixed degrees per
// metre, nothing clamped).
GeoLocationRegion GeoLocationRegionMakeWithPerimeter(CLLocationCoordinate2D coordinate, double perimeter);
// The smallest region covering the region and the coordinate; for the zero region the coordinate
// with no extent.
GeoLocationRegion GeoLocationRegionMakeExtend(const GeoLocationRegion &region, CLLocationCoordinate2D c);
// The smallest region covering both; the zero region stands for nothing.
GeoLocationRegion GeoLocationRegionMakeUnion(const GeoLocationRegion &a, const GeoLocationRegion &b);

// 0 inside the region, else the distance in metres to its nearest corner or edge.
double GeoLocationCoordinate2DDistanceToRegion(CLLocationCoordinate2D p, const GeoLocationRegion &r);
