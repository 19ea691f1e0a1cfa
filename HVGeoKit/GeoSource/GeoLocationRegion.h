#pragma once

#include "GeoLocationCoordinate2D.h"

#include "Platform/Location/Location.h"

#include <QList>

// A region of the map: a centre and the extent in degrees of latitude and longitude.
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

// The missing coordinate with no extent.
inline constexpr GeoLocationRegion GeoLocationRegionZero{GeoLocationCoordinate2DZero, {0, 0}};

// The smallest region enclosing the locations (no wrap at the 180° meridian); the zero region
// for none. A location at the missing coordinate is reported and still taken.
GeoLocationRegion GeoLocationRegionMakeWithLocations(const QList<platform::Location> &locations);
