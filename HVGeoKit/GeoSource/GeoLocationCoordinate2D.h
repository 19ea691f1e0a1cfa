#pragma once

#include "CLLocationCoordinate2D.h"

// The geo kit's value for a missing coordinate; no place on Earth has it.
inline constexpr CLLocationCoordinate2D GeoLocationCoordinate2DZero{-188, -366};
// An altitude or coordinate part that is not set.
inline constexpr double GeoLocationUndefinedValue = -9999999.999999;

// Two coordinates are equal when the squared differences of latitude and longitude add up to
// less than 1e-10.
inline bool GeoLocationCoordinate2DEquals(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    const double dLat = a.latitude - b.latitude;
    const double dLon = a.longitude - b.longitude;
    return dLat * dLat + dLon * dLon < 1e-10;
}
