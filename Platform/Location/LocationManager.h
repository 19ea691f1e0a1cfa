#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Location/Location.h"

#include <QList>

#include <memory>
#include <optional>

namespace platform {

class LocationManager;
class LocationSource;

// What a location manager tells its delegate, on the main thread.
class LocationManagerDelegate
{
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didChangeAuthorizationStatus(LocationManager *, int /*status*/) {}
    virtual void didUpdateLocations(LocationManager *, const QList<Location> &) {}
    virtual void didFailWithError(LocationManager *, const Error &) {}
};

// The application's access to the user's location. Whether it may use location services is the
// authorisation status of the process: the installed source (LocationSource) finds it out when
// a manager is made while it is not determined (no source at all: restricted), and a test may
// set it. Every manager's delegate is told when it changes. While at least one manager updates
// and the status is authorised, the source runs and its fixes reach every updating manager; one
// that starts while the source runs gets the newest fix at once. Main thread only.
class LocationManager
{
public:
    enum AuthorizationStatus : int {
        NotDetermined = 0,
        Restricted = 1,
        Denied = 2,
        Authorized = 3,
    };

    // Made while the status is not determined, the manager asks the source (none: restricted).
    LocationManager();
    virtual ~LocationManager();
    LocationManager(const LocationManager &) = delete;
    LocationManager &operator=(const LocationManager &) = delete;

    static int authorizationStatus();
    // Sets the status of the process and tells every manager's delegate, each from its own pass
    // of the main queue; setting the status it has already changes nothing.
    static void setAuthorizationStatus(int status);
    // Whether this machine offers location services at all: a source is installed and has not
    // found itself unusable (restricted).
    static bool locationServicesEnabled();

    // The source of the process; nullptr while none is installed.
    static std::shared_ptr<LocationSource> source();
    // Installs the source (nullptr: none), stopping the one before. The status is not determined
    // any more: the new source is asked at once when a manager exists, else by the next one.
    static void setSource(std::shared_ptr<LocationSource> source);

    // What the source reports. A fix goes to every manager that updates; a failure to them too.
    static void sourceDidUpdateLocation(const Location &location);
    static void sourceDidFail(const Error &error);

    LocationManagerDelegate *delegate() const { return _delegate; }
    void setDelegate(LocationManagerDelegate *delegate) { _delegate = delegate; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return _updatingLocation; }
    void startMonitoringSignificantLocationChanges();
    void stopMonitoringSignificantLocationChanges();
    bool isMonitoringSignificantLocationChanges() const { return _monitoringSignificantChanges; }
    // The accuracy in metres the manager asks of the source while it updates (LocationAccuracyBest
    // and the other accuracy constants); 3 km until set.
    double desiredAccuracy() const { return _desiredAccuracy; }
    void setDesiredAccuracy(double accuracy);
    // The last location reported to this manager, if any.
    const std::optional<Location> &location() const { return _location; }

private:
    bool wantsUpdates() const { return _updatingLocation || _monitoringSignificantChanges; }
    // Starts the source while a manager wants fixes and access is granted, stops it otherwise,
    // and hands it the finest accuracy asked for.
    static void updateSourceState();
    // Asks the source (or, without one, settles on restricted) while the status is open.
    static void determineAuthorization();
    // Hands the newest fix of the running source to this manager, from the next pass of the
    // main queue: a manager that joins a running source does not wait for its next fix.
    void deliverLastLocation();

    LocationManagerDelegate *_delegate = nullptr;
    bool _updatingLocation = false;
    bool _monitoringSignificantChanges = false;
    double _desiredAccuracy = LocationAccuracyThreeKilometers;
    std::optional<Location> _location;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace platform
