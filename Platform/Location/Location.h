#pragma once

#include "Platform/Foundation/Date.h"

#include <QMetaType>

#include <optional>

namespace platform {

// A position in degrees of latitude and longitude (WGS-84).
struct LocationCoordinate2D
{
    double latitude = 0;
    double longitude = 0;

    friend constexpr bool operator==(const LocationCoordinate2D &, const LocationCoordinate2D &) = default;
};

// Whether the latitude lies within ±90 and the longitude within ±180 degrees (never for NaN).
inline bool locationCoordinate2DIsValid(LocationCoordinate2D coordinate)
{
    return coordinate.latitude >= -90 && coordinate.latitude <= 90 && coordinate.longitude >= -180
           && coordinate.longitude <= 180;
}

// The accuracy that asks for the best a location service can give, and the coarser steps a
// caller may ask for instead, in metres.
inline constexpr double LocationAccuracyBest = -1;
inline constexpr double LocationAccuracyNearestTenMeters = 10;
inline constexpr double LocationAccuracyHundredMeters = 100;
inline constexpr double LocationAccuracyThreeKilometers = 3000;

// A located position: coordinate, altitude in metres, horizontal and vertical accuracy in metres
// (negative: unknown) and the time it was taken, if known.
class Location
{
public:
    // At (0, 0), altitude 0, accuracies 0 and -1, no time.
    Location() = default;
    // At the coordinate, altitude 0, horizontal accuracy 0, vertical accuracy -1 (no altitude
    // reading), taken now.
    Location(double latitude, double longitude);
    Location(LocationCoordinate2D coordinate, double altitude, double horizontalAccuracy, double verticalAccuracy,
             std::optional<Date> timestamp);

    LocationCoordinate2D coordinate() const { return _coordinate; }
    double altitude() const { return _altitude; }
    double horizontalAccuracy() const { return _horizontalAccuracy; }
    double verticalAccuracy() const { return _verticalAccuracy; }
    const std::optional<Date> &timestamp() const { return _timestamp; }

    // The distance in metres along the WGS-84 ellipsoid (the geodesic), accurate to well under a
    // millimetre at any distance.
    double distanceFromLocation(const Location &other) const;

private:
    LocationCoordinate2D _coordinate;
    double _altitude = 0;
    double _horizontalAccuracy = 0;
    double _verticalAccuracy = -1;
    std::optional<Date> _timestamp;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::LocationCoordinate2D)
Q_DECLARE_METATYPE(platform::Location)
