#pragma once

#include "Platform/Location/Location.h"

// A geographic position: latitude and longitude in degrees, as the location services hand
// them over.
using CLLocationCoordinate2D = platform::LocationCoordinate2D;
// A located position; an immutable value, every field set when it is made.
using CLLocation = platform::Location;
// The accuracy that asks a location service for the best it can give.
inline constexpr double kCLLocationAccuracyBest = platform::LocationAccuracyBest;

constexpr CLLocationCoordinate2D CLLocationCoordinate2DMake(double latitude, double longitude)
{
    return {latitude, longitude};
}

// Latitude within ±90 and longitude within ±180 degrees.
inline bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D coordinate)
{
    return platform::locationCoordinate2DIsValid(coordinate);
}
