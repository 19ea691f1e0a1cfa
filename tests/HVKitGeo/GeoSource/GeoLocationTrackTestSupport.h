#pragma once

#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationTrack.h"

#include <QList>

#include <cmath>
#include <optional>

// Locations and tracks for the track tests: points along a meridian, a given number of metres
// apart, with optional altitudes and times.
namespace GeoTrackTestSupport {

// Degrees of latitude that make about one metre.
inline constexpr double DegreesPerMetre = 1.0 / 111195.0;

inline platform::Location location(double latitude, double longitude, double altitude = 0,
                                   std::optional<double> time = std::nullopt)
{
    if (time)
        return CLLocationAdditions::locationWithCoordinate2D({latitude, longitude}, altitude, platform::Date(*time));
    return CLLocationAdditions::locationWithCoordinate2D({latitude, longitude}, altitude);
}

// Locations from (47, 8) northwards every `spacing` metres; altitudes and times by index when given.
inline QList<platform::Location> locationsNorthwards(int count, double spacing,
                                                     const QList<double> &altitudes = {},
                                                     std::optional<double> secondsApart = std::nullopt)
{
    QList<platform::Location> locations;
    for (int k = 0; k < count; ++k) {
        const double altitude = k < altitudes.size() ? altitudes.at(k) : 0;
        const std::optional<double> time =
            secondsApart ? std::optional<double>(1000 + k * *secondsApart) : std::nullopt;
        locations.append(location(47 + k * spacing * DegreesPerMetre, 8, altitude, time));
    }
    return locations;
}

// Locations have no equality of their own; their coordinates stand for them in comparisons.
inline QList<CLLocationCoordinate2D> coordinatesOf(const QList<platform::Location> &locations)
{
    QList<CLLocationCoordinate2D> coordinates;
    for (const platform::Location &location : locations)
        coordinates.append(location.coordinate());
    return coordinates;
}

} // namespace GeoTrackTestSupport
