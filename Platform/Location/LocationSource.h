#pragma once

namespace platform {

// Where the location managers of the process get their fixes: a coordinate from the settings
// (FixedLocationSource), timed fixes of a script (the tests' ScriptedLocationSource) or the
// desktop's positioning service (QtPositioningLocationSource). One source serves the whole
// process; LocationManager::setSource installs it, and the managers start and stop it.
//
// A source answers through the location manager's class operations, on the main thread:
// LocationManager::setAuthorizationStatus with what it found out about access,
// sourceDidUpdateLocation with each fix and sourceDidFail with each failure. Main thread only.
class LocationSource
{
public:
    virtual ~LocationSource() = default;

    // Finds out whether the source may be used and says so, now or later: Restricted when
    // there is nothing to ask, Denied when access is refused, Authorized once it answers.
    virtual void requestAuthorization() = 0;
    // Starts and stops delivering fixes.
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    // The accuracy in metres the running managers ask for (the finest of them); a source that
    // can spare power for a coarser one may use it.
    virtual void setDesiredAccuracy(double accuracy) { (void)accuracy; }
};

} // namespace platform
