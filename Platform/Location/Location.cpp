/*
 * Builds location values and measures the ground distance between two of them.
 */
#include "Platform/Location/Location.h"

#include <GeographicLib/Geodesic.hpp>

namespace platform {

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
    double meters = 0;
    // Inverse takes degrees and writes the length of the shortest path into its last argument;
    // altitude plays no part, so two fixes one above the other are 0 metres apart.
    GeographicLib::Geodesic::WGS84().Inverse(_coordinate.latitude, _coordinate.longitude, other._coordinate.latitude,
                                             other._coordinate.longitude, meters);
    return meters;
}

} // namespace platform
