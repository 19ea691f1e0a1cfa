#pragma once

#include "Platform/Location/Location.h"

#include <QList>

#include <optional>

namespace platform {

class LocationManager;

// What a location manager tells its delegate, on the main thread.
class LocationManagerDelegate
{
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didChangeAuthorizationStatus(LocationManager *, int /*status*/) {}
    virtual void didUpdateLocations(LocationManager *, const QList<Location> &) {}
};

// The application's access to the user's location. Whether it may use location services is the
// authorisation status, which the user's settings (or a test) set for the whole process: every
// manager's delegate is told when it changes. Updates come from the configured user-location
// reports (UserLocationSource) while updating is on. Main thread only.
class LocationManager
{
public:
    enum AuthorizationStatus : int {
        NotDetermined = 0,
        Restricted = 1,
        Denied = 2,
        Authorized = 3,
    };

    LocationManager();
    virtual ~LocationManager();
    LocationManager(const LocationManager &) = delete;
    LocationManager &operator=(const LocationManager &) = delete;

    static int authorizationStatus();
    // Sets the status of the process and tells every manager's delegate, each from its own pass
    // of the main queue; setting the status it has already changes nothing.
    static void setAuthorizationStatus(int status);

    LocationManagerDelegate *delegate() const { return _delegate; }
    void setDelegate(LocationManagerDelegate *delegate) { _delegate = delegate; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return _updatingLocation; }
    void startMonitoringSignificantLocationChanges();
    void stopMonitoringSignificantLocationChanges();
    bool isMonitoringSignificantLocationChanges() const { return _monitoringSignificantChanges; }
    // The last location reported, if any.
    const std::optional<Location> &location() const { return _location; }

private:
    void requestLocations();

    LocationManagerDelegate *_delegate = nullptr;
    bool _updatingLocation = false;
    bool _monitoringSignificantChanges = false;
    std::optional<Location> _location;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace platform
