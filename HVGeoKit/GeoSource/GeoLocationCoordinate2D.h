#pragma once

#include "CLLocationCoordinate2D.h"

#include <QString>

#include <cmath>

// The geo kit's value for a missing coordinate; no place on Earth has it.
inline constexpr CLLocationCoordinate2D GeoLocationCoordinate2DZero{-188, -366};
// An altitude or coordinate part that is not set.
inline constexpr double GeoLocationUndefinedValue = -9999999.999999;
// No distance could be measured.
inline constexpr double GeoLocationFarValue = 9999999.999999;
// The tolerance of the kit's equality tests, compared squared.
inline constexpr double kInfinitesimalDouble = 1e-5;

// Two coordinates are equal when the squared differences of latitude and longitude add up to
// less than 1e-10, that is, when they lie less than 1e-5 degrees apart.
inline bool GeoLocationCoordinate2DEquals(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    const double dLat = a.latitude - b.latitude;
    const double dLon = a.longitude - b.longitude;
    return dLat * dLat + dLon * dLon < kInfinitesimalDouble * kInfinitesimalDouble;
}

// A usable position: not the missing coordinate, within ±90 and ±180, no NaN, and not (0, 0),
// which is what an unset coordinate usually holds.
inline bool GeoLocationCoordinate2DIsValid(CLLocationCoordinate2D c)
{
    return !GeoLocationCoordinate2DEquals(c, GeoLocationCoordinate2DZero) && CLLocationCoordinate2DIsValid(c)
           && !std::isnan(c.latitude) && !std::isnan(c.longitude) && !GeoLocationCoordinate2DEquals(c, {0, 0});
}

// "latitude, longitude" with six decimals.
inline QString GeoLocationCoordinate2DGetString(CLLocationCoordinate2D c)
{
    return QString::asprintf("%f, %f", c.latitude, c.longitude);
}

// The great-circle distance in metres on a sphere of radius 6378.137 km; exactly 0 for
// coordinates that are equal by GeoLocationCoordinate2DEquals.
double GeoLocationCoordinate2DDistance(CLLocationCoordinate2D a, CLLocationCoordinate2D b);
// The same distance for a step of a path that is summed up: measured whatever its size (a
// walker's step under a metre is within the equality's tolerance), 0 only for the very same
// coordinate.
double GeoLocationCoordinate2DStepDistance(CLLocationCoordinate2D a, CLLocationCoordinate2D b);
// The distance from c to the foot of its perpendicular on the segment a-b, the coordinates taken
// as plane points; GeoLocationFarValue when the foot lies beyond either end.
double GeoLocationCoordinate2DDistanceToLine(CLLocationCoordinate2D c, CLLocationCoordinate2D a,
                                             CLLocationCoordinate2D b);
