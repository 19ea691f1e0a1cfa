#include "Platform/Location/LocationManager.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Location/LocationSource.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>

namespace platform {

namespace {

std::atomic<int> locationAuthorizationStatus{LocationManager::NotDetermined};

// The registry and the source's state live to the very end of the process: a manager kept by a
// static object (the application's shared user location) is destroyed among the exit handlers,
// after statics made later than it, and still leaves the registry and stops the source.
QSet<LocationManager *> &liveLocationManagers()
{
    static auto *managers = new QSet<LocationManager *>();
    return *managers;
}

struct SourceState
{
    std::shared_ptr<LocationSource> source;
    bool running = false;
    double desiredAccuracy = 0;
    // The newest fix of the running source: a manager that joins gets it at once, as a source
    // that reports only on change (a fixed one) would otherwise leave it waiting.
    std::optional<Location> lastLocation;
};

SourceState &sourceState()
{
    static auto *state = new SourceState();
    return *state;
}

} // namespace

LocationManager::LocationManager()
{
    liveLocationManagers().insert(this);
    determineAuthorization();
}

LocationManager::~LocationManager()
{
    *_alive = false;
    liveLocationManagers().remove(this);
    updateSourceState();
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
    updateSourceState();
}

bool LocationManager::locationServicesEnabled()
{
    return sourceState().source && authorizationStatus() != Restricted;
}

std::shared_ptr<LocationSource> LocationManager::source()
{
    return sourceState().source;
}

void LocationManager::setSource(std::shared_ptr<LocationSource> source)
{
    SourceState &state = sourceState();
    if (state.source == source)
        return;
    if (state.source && state.running)
        state.source->stopUpdatingLocation();
    state.running = false;
    state.lastLocation.reset();
    state.source = std::move(source);
    // What the old source granted says nothing about the new one.
    setAuthorizationStatus(NotDetermined);
    if (!liveLocationManagers().isEmpty())
        determineAuthorization();
}

void LocationManager::determineAuthorization()
{
    if (authorizationStatus() != NotDetermined)
        return;
    if (const auto source = sourceState().source)
        source->requestAuthorization();
    else
        setAuthorizationStatus(Restricted);
}

void LocationManager::sourceDidUpdateLocation(const Location &location)
{
    sourceState().lastLocation = location;
    // A copy: a delegate may make or end managers while it is told.
    const QList<LocationManager *> managers = liveLocationManagers().values();
    for (LocationManager *manager : managers) {
        if (!liveLocationManagers().contains(manager) || !manager->wantsUpdates())
            continue;
        manager->_location = location;
        if (manager->_delegate)
            manager->_delegate->didUpdateLocations(manager, {location});
    }
}

void LocationManager::sourceDidFail(const Error &error)
{
    const QList<LocationManager *> managers = liveLocationManagers().values();
    for (LocationManager *manager : managers) {
        if (!liveLocationManagers().contains(manager) || !manager->wantsUpdates())
            continue;
        if (manager->_delegate)
            manager->_delegate->didFailWithError(manager, error);
    }
}

void LocationManager::updateSourceState()
{
    SourceState &state = sourceState();
    if (!state.source)
        return;
    bool wanted = false;
    double accuracy = LocationAccuracyThreeKilometers;
    for (const LocationManager *manager : std::as_const(liveLocationManagers())) {
        if (!manager->wantsUpdates())
            continue;
        wanted = true;
        accuracy = std::min(accuracy, manager->_desiredAccuracy);
    }
    wanted = wanted && authorizationStatus() == Authorized;
    if (wanted && (!state.running || accuracy != state.desiredAccuracy)) {
        state.desiredAccuracy = accuracy;
        state.source->setDesiredAccuracy(accuracy);
    }
    if (wanted == state.running)
        return;
    state.running = wanted;
    if (!wanted)
        state.lastLocation.reset();
    // The source may answer from within; the state says already what it is.
    const auto source = state.source;
    if (wanted)
        source->startUpdatingLocation();
    else
        source->stopUpdatingLocation();
}

void LocationManager::setDesiredAccuracy(double accuracy)
{
    _desiredAccuracy = accuracy;
    if (wantsUpdates())
        updateSourceState();
}

void LocationManager::startUpdatingLocation()
{
    if (_updatingLocation)
        return;
    const bool joining = sourceState().running;
    _updatingLocation = true;
    determineAuthorization();
    updateSourceState();
    if (joining)
        deliverLastLocation();
}

void LocationManager::deliverLastLocation()
{
    const std::optional<Location> last = sourceState().lastLocation;
    if (!last)
        return;
    std::weak_ptr<bool> alive = _alive;
    DispatchQueue::main()->async([this, alive, last] {
        if (alive.expired() || !*alive.lock() || !wantsUpdates())
            return;
        _location = last;
        if (_delegate)
            _delegate->didUpdateLocations(this, {*last});
    });
}

void LocationManager::stopUpdatingLocation()
{
    if (!_updatingLocation)
        return;
    _updatingLocation = false;
    updateSourceState();
}

void LocationManager::startMonitoringSignificantLocationChanges()
{
    if (_monitoringSignificantChanges)
        return;
    const bool joining = sourceState().running && !_updatingLocation;
    _monitoringSignificantChanges = true;
    determineAuthorization();
    updateSourceState();
    if (joining)
        deliverLastLocation();
}

void LocationManager::stopMonitoringSignificantLocationChanges()
{
    if (!_monitoringSignificantChanges)
        return;
    _monitoringSignificantChanges = false;
    updateSourceState();
}

} // namespace platform
