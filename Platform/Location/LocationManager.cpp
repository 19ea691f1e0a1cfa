#include "Platform/Location/LocationManager.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Location/UserLocationSource.h"

#include <QSet>

#include <atomic>
#include <memory>

namespace platform {

namespace {

std::atomic<int> locationAuthorizationStatus{LocationManager::NotDetermined};

QSet<LocationManager *> &liveLocationManagers()
{
    static QSet<LocationManager *> managers;
    return managers;
}

} // namespace

LocationManager::LocationManager()
{
    liveLocationManagers().insert(this);
}

LocationManager::~LocationManager()
{
    *_alive = false;
    liveLocationManagers().remove(this);
}

int LocationManager::authorizationStatus()
{
    return locationAuthorizationStatus.load();
}

void LocationManager::setAuthorizationStatus(int status)
{
    if (locationAuthorizationStatus.exchange(status) == status)
        return;
    for (LocationManager *manager : std::as_const(liveLocationManagers())) {
        std::weak_ptr<bool> alive = manager->_alive;
        DispatchQueue::main()->async([manager, alive, status] {
            if (alive.expired() || !*alive.lock())
                return;
            if (manager->_delegate)
                manager->_delegate->didChangeAuthorizationStatus(manager, status);
        });
    }
}

void LocationManager::startUpdatingLocation()
{
    if (_updatingLocation)
        return;
    _updatingLocation = true;
    requestLocations();
}

void LocationManager::stopUpdatingLocation()
{
    _updatingLocation = false;
}

void LocationManager::startMonitoringSignificantLocationChanges()
{
    if (_monitoringSignificantChanges)
        return;
    _monitoringSignificantChanges = true;
    requestLocations();
}

void LocationManager::stopMonitoringSignificantLocationChanges()
{
    _monitoringSignificantChanges = false;
}

void LocationManager::requestLocations()
{
    // Without authorisation nothing is reported.
    if (authorizationStatus() != Authorized)
        return;
    std::weak_ptr<bool> alive = _alive;
    UserLocationSource::shared().bestUserLocation(
        LocationAccuracyBest, 10, [this, alive](const std::optional<Location> &location) {
            if (alive.expired() || !location || !(_updatingLocation || _monitoringSignificantChanges))
                return;
            _location = location;
            if (_delegate)
                _delegate->didUpdateLocations(this, {*location});
        },
        {});
}

} // namespace platform
