#pragma once

#include "GeoLocationCoordinate2D.h"

#include "Platform/Location/Location.h"

#include <QString>

#include <optional>

// Locations made from coordinates and from a one-line text form with named components
// ("48.10000, 11.50000, 520.00000, 2015-03-05T12:00:00Z" for "lat,lon,altitude,timestamp"),
// and their accuracy, altitude and age tests.
namespace CLLocationAdditions {

// Component names are recognised by their beginning: "lat", "lon", "alt", "hor", "ver", "time".
inline const QString DefaultComponents = QStringLiteral("lat,lon,altitude,timestamp");

// At the coordinate with the platform's defaults, taken now.
platform::Location locationWithCoordinate2D(CLLocationCoordinate2D coordinate);
// Altitude 0, horizontal accuracy 70, vertical accuracy 12, taken at the time.
platform::Location locationWithCoordinate2D(CLLocationCoordinate2D coordinate, platform::Date time);
// The altitude, accuracies 70 and 12, no time.
platform::Location locationWithCoordinate2D(CLLocationCoordinate2D coordinate, double altitude);
platform::Location locationWithCoordinate2D(CLLocationCoordinate2D coordinate, double altitude, platform::Date time);
// Altitude 0, the horizontal accuracy, vertical accuracy 0, taken now.
platform::Location locationWithCoordinate2DHorizontalAccuracy(CLLocationCoordinate2D coordinate,
                                                              double horizontalAccuracy);

// A location from the text form: values and names paired by position; nothing for fewer than two
// values, or for a coordinate that is missing, invalid, (0, 0) or not a number. A latitude of 0
// or at least 85.051125 in magnitude, and a longitude of 0 or at least 180, are not taken.
std::optional<platform::Location> locationFromString(const QString &text);
std::optional<platform::Location> locationFromString(const QString &text, const QString &components);
// The text form: "%.5f" numbers, "0" for no altitude, the time as ISO 8601 UTC when after 1970,
// joined by ", ".
QString asString(const platform::Location &location);
QString asStringWithComponents(const platform::Location &location, const QString &components);

double hv_distanceFromLocation(const platform::Location &location, const platform::Location &other);
CLLocationCoordinate2D geoLocationCoordinate(const platform::Location &location);
// The horizontal accuracy, at least 10 metres.
double bestAccuracy(const platform::Location &location);
// Whether the horizontal accuracy is known and within the limit (70 metres for a limit that is not
// positive); always for the best-accuracy limit.
bool hasAccuracy(const platform::Location &location, double limit);
// Whether the altitude is set: neither 0 nor the undefined value.
bool hasAltitude(const platform::Location &location);
// Whether the time lies more than the seconds from now, in either direction (or is unknown).
bool isBeforePastSeconds(const platform::Location &location, double seconds);
// Equal coordinates, accuracies within 3 metres and altitudes within 1 metre; false for nil.
bool isEqualLocation(const platform::Location &location, const platform::Location *other);

} // namespace CLLocationAdditions
