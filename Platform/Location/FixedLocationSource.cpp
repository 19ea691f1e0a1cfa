#include "Platform/Location/FixedLocationSource.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Location/LocationManager.h"

#include <QStringList>

namespace platform {

std::optional<LocationCoordinate2D> FixedLocationSource::settingCoordinate()
{
    const QStringList parts = UserDefaults::standard().stringForKey(CoordinateKey).split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool latitudeRead = false;
    bool longitudeRead = false;
    const LocationCoordinate2D coordinate{parts.at(0).trimmed().toDouble(&latitudeRead),
                                          parts.at(1).trimmed().toDouble(&longitudeRead)};
    if (!latitudeRead || !longitudeRead || !locationCoordinate2DIsValid(coordinate))
        return std::nullopt;
    return coordinate;
}

void FixedLocationSource::requestAuthorization()
{
    LocationManager::setAuthorizationStatus(settingCoordinate() ? LocationManager::Authorized
                                                                : LocationManager::Restricted);
}

void FixedLocationSource::startUpdatingLocation()
{
    const quint64 generation = ++_generation;
    // As a device would, the fix comes after the start returned.
    DispatchQueue::main()->async([weakSelf = weak_from_this(), generation] {
        const auto self = weakSelf.lock();
        if (!self || self->_generation != generation)
            return;
        const auto coordinate = settingCoordinate();
        if (!coordinate) {
            LocationManager::setAuthorizationStatus(LocationManager::Restricted);
            return;
        }
        LocationManager::sourceDidUpdateLocation(Location(*coordinate, 0, HorizontalAccuracy, -1, Date::now()));
    });
}

void FixedLocationSource::stopUpdatingLocation()
{
    ++_generation;
}

} // namespace platform
