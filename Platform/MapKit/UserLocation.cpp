/*
 * Serves the user's position as an annotation, with NaN for both coordinates while no location is
 * known.
 */
#include "Platform/MapKit/UserLocation.h"

#include <QCoreApplication>

#include <limits>

namespace platform {

LocationCoordinate2D UserLocation::coordinate() const
{
    if (!_location)
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return _location->coordinate();
}

QString UserLocation::title() const
{
    return QCoreApplication::translate("MapKit", "My Location");
}

void UserLocation::setLocation(const std::optional<Location> &location)
{
    _location = location;
    // Comes after the store, so that a reader reacting to the change gets the new coordinate.
    coordinateDidChange();
}

} // namespace platform
