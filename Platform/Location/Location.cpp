#include "Platform/Location/Location.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

// The mean radius of the WGS-84 ellipsoid, (2a + b) / 3.
constexpr double EarthMeanRadius = 6371008.8;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

} // namespace

bool locationCoordinate2DIsValid(LocationCoordinate2D coordinate)
{
    return coordinate.latitude >= -90 && coordinate.latitude <= 90 && coordinate.longitude >= -180
           && coordinate.longitude <= 180;
}

Location::Location(double latitude, double longitude)
    : _coordinate{latitude, longitude}
    , _timestamp(Date::now())
{
}

Location::Location(LocationCoordinate2D coordinate, double altitude, double horizontalAccuracy,
                   double verticalAccuracy, std::optional<Date> timestamp)
    : _coordinate(coordinate)
    , _altitude(altitude)
    , _horizontalAccuracy(horizontalAccuracy)
    , _verticalAccuracy(verticalAccuracy)
    , _timestamp(timestamp)
{
}

double Location::distanceFromLocation(const Location &other) const
{
    // Haversine: well-conditioned for short distances, where most track points lie.
    const double lat1 = radians(_coordinate.latitude);
    const double lat2 = radians(other._coordinate.latitude);
    const double dLat = lat2 - lat1;
    const double dLon = radians(other._coordinate.longitude - _coordinate.longitude);
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * EarthMeanRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

} // namespace platform
