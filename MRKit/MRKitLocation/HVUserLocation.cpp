#include "HVUserLocation.h"

#include "CLLocation+CLLocationAdditions.h"
#include "Error+HVKitAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoSourceTimeZones.h"
#include "HVDebug.h"
#include "HVNetworkMonitor.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

namespace {

// The task queue calls the delayed save by name.
const auto hvUserLocationRegistration = platform::ClassRegistration<HVUserLocation, HVController>(QStringLiteral("HVUserLocation"))
                                            .operation(QStringLiteral("saveLastCoordinate"), &HVUserLocation::saveLastCoordinate);

std::mutex &sharedUserLocationMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<HVUserLocation> &sharedUserLocationSlot()
{
    static std::shared_ptr<HVUserLocation> userLocation;
    return userLocation;
}

// A location whose coordinate names a place: not the missing coordinate, valid, no NaN and not
// (0, 0), which is what a service answering without a position gives.
bool isReportableLocation(const std::optional<CLLocation> &location)
{
    return location && GeoLocationCoordinate2DIsValid(location->coordinate());
}

platform::Error accessError()
{
    return HVKitAdditions::errorForApplicationDomainWithTitle(
        QCoreApplication::translate("HVUserLocation", "Cannot access location services"),
        QCoreApplication::translate("HVUserLocation",
                                    "To display your current location, please make sure that location services are enabled"));
}

QString trackLocationStackMessage(std::uint64_t stack)
{
    return QString::asprintf("%s > %s (%d > %d)", "self.trackLocationStack", "0", int(stack), 0);
}

} // namespace

// One best-location request: whether it is over, whether its first steps are, and what it
// reported last.
struct HVUserLocation::BestLocationRequest
{
    double accuracy = 0;
    UpdateBlock update;
    CompletionBlock completion;
    bool done = false;
    bool initialPhaseOver = false;
    // An address lookup was started for it and has not answered yet.
    bool lookingUpAddress = false;
    std::optional<CLLocation> lastReported;
};

// ---- Shared instance ----

std::shared_ptr<HVUserLocation> HVUserLocation::sharedUserLocation()
{
    std::lock_guard lock(sharedUserLocationMutex());
    std::shared_ptr<HVUserLocation> &slot = sharedUserLocationSlot();
    if (!slot)
        slot = std::make_shared<HVUserLocation>();
    return slot;
}

void HVUserLocation::setSharedUserLocation(std::shared_ptr<HVUserLocation> userLocation)
{
    std::lock_guard lock(sharedUserLocationMutex());
    sharedUserLocationSlot() = std::move(userLocation);
}

std::optional<CLLocation> HVUserLocation::lastLocation()
{
    return sharedUserLocation()->location();
}

std::optional<platform::Heading> HVUserLocation::lastHeading()
{
    return sharedUserLocation()->heading();
}

bool HVUserLocation::isAccuracyValidForLocation(const std::optional<CLLocation> &location)
{
    return location && location->horizontalAccuracy() >= 0 && location->horizontalAccuracy() <= 70;
}

HVUserLocation::HVUserLocation() = default;

HVUserLocation::~HVUserLocation()
{
    if (_locationManager)
        _locationManager->setDelegate(nullptr);
}

void HVUserLocation::dispose()
{
    // Once: a second dispose would give back a level of updates that another holder owns.
    if (isDisposed())
        return;
    setLocation(std::nullopt);
    stopUpdatingLocationManagerLocation();
    HVController::dispose();
}

std::weak_ptr<HVUserLocation> HVUserLocation::weakSelf()
{
    return std::static_pointer_cast<HVUserLocation>(shared_from_this());
}

// ---- Properties ----

std::optional<CLLocation> HVUserLocation::location() const
{
    std::lock_guard lock(_locationMutex);
    return _location;
}

void HVUserLocation::setLocation(const std::optional<CLLocation> &location)
{
    std::lock_guard lock(_locationMutex);
    _location = location;
}

std::optional<platform::Heading> HVUserLocation::heading() const
{
    std::lock_guard lock(_locationMutex);
    return _heading;
}

void HVUserLocation::setHeading(const std::optional<platform::Heading> &heading)
{
    std::lock_guard lock(_locationMutex);
    _heading = heading;
}

// ---- Candidates ----

bool HVUserLocation::updateLocationWithCandidateLocation(const std::optional<CLLocation> &candidate, std::uint64_t source)
{
    if (!candidate)
        return false;
    const std::optional<CLLocation> current = location();
    if (current && CLLocationAdditions::isEqualLocation(*candidate, &*current))
        return false;
    // A less trusted source wins only with a strictly better accuracy.
    if (current && _locationSource < source && !(candidate->horizontalAccuracy() < current->horizontalAccuracy()))
        return false;
    setLocation(candidate);
    _locationSource = source;
    return true;
}

bool HVUserLocation::locationNeedsUpdateForAccuracy(double accuracy) const
{
    const std::optional<CLLocation> current = location();
    if (!current || !CLLocationAdditions::hasAccuracy(*current, accuracy))
        return true;
    return CLLocationAdditions::isBeforePastSeconds(*current, MaximumLocationAge);
}

bool HVUserLocation::deviceHasGoodLocationEstimate() const
{
    // The monitor's present answer: waiting for a first one would turn the main loop in the
    // middle of a request's first steps.
    return HVNetworkMonitor::sharedMonitor()->connectedToWifi();
}

std::optional<CLLocation> HVUserLocation::lastKnownLocation()
{
    restoreLastCoordinate();
    return location();
}

// ---- Best location ----

void HVUserLocation::bestUserLocationWithAccuracy(double accuracy, double timeout, UpdateBlock updateBlock,
                                                  CompletionBlock completionBlock)
{
    auto request = std::make_shared<BestLocationRequest>();
    request->accuracy = accuracy;
    request->update = std::move(updateBlock);
    request->completion = std::move(completionBlock);
    const std::weak_ptr<HVUserLocation> weak = weakSelf();

    // 1. and 2.
    _cancelBestUserLocation = false;
    startUpdatingLocationManagerLocation();
    if (_locationManager)
        _locationManager->setDesiredAccuracy(platform::LocationAccuracyNearestTenMeters);

    // 3. The coordinate saved from an earlier fix.
    if (!request->done && locationNeedsUpdateForAccuracy(accuracy)) {
        restoreLastCoordinate();
        checkBestLocationRequest(request);
    }
    // 4. The city of the system's time zone.
    if (!request->done && locationNeedsUpdateForAccuracy(accuracy)) {
        const CLLocationCoordinate2D coordinate = GeoSourceTimeZones().geoLocationCoordinateForDefaultTimeZone();
        if (!GeoLocationCoordinate2DEquals(coordinate, GeoLocationCoordinate2DZero)) {
            updateLocationWithCandidateLocation(
                CLLocationAdditions::locationWithCoordinate2DHorizontalAccuracy(coordinate, TimeZoneAccuracy),
                HVUserLocationSourceTimeZone);
            checkBestLocationRequest(request);
        }
    }
    // 5. The public IP address, away from Wi-Fi (and only when the user allowed it).
    if (!deviceHasGoodLocationEstimate() && !request->done && locationNeedsUpdateForAccuracy(accuracy)) {
        request->lookingUpAddress = true;
        locationForCurrentIPAddressBlock([weak, request](const std::optional<CLLocation> &ipLocation) {
            const auto self = weak.lock();
            if (!self)
                return;
            request->lookingUpAddress = false;
            self->updateLocationWithCandidateLocation(ipLocation, HVUserLocationSourceIPAddress);
            self->checkBestLocationRequest(request);
            self->finishBestLocationRequestIfNothingCanAnswer(request);
        });
    }
    // 6. What the location manager holds already.
    if (_locationManager && _locationManager->location())
        updateLocationWithCandidateLocation(_locationManager->location(), HVUserLocationSourceDevice);
    // 7. and 8.
    request->initialPhaseOver = true;
    HVTrace(QString::asprintf("%s: %d", "[CLLocationManager authorizationStatus]",
                              platform::LocationManager::authorizationStatus()));

    // 9. A check now and then every time-out, while the machine has location services.
    const bool timed = timeout > 0;
    if (timed && platform::LocationManager::locationServicesEnabled()) {
        HVDispatchTimer_(
            [weak, request](double, bool *stop) {
                const auto self = weak.lock();
                if (self)
                    self->checkBestLocationRequest(request);
                *stop = !self || request->done;
            },
            timeout);
    }
    // Time-zone and IP-address locations never meet a fine accuracy, and a machine without
    // location services gets no other: the request ends after twice its time-out in any case,
    // and at once when no source is left that could still answer.
    if (!request->done) {
        _openBestLocationRequests.append(request);
        finishBestLocationRequestIfNothingCanAnswer(request);
    }
    if (!request->done) {
        const double deadline = timed ? DeadlineTimeouts * timeout : 0;
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchAfterDelay(deadline, [weak, request] {
            if (const auto self = weak.lock())
                self->finishBestLocationRequestAtDeadline(request);
        });
    }
}

void HVUserLocation::checkBestLocationRequest(const std::shared_ptr<BestLocationRequest> &request)
{
    if (request->done)
        return;
    const std::optional<CLLocation> current = location();
    if (!isReportableLocation(current))
        return;
    if (_cancelBestUserLocation) {
        request->done = true;
        request->initialPhaseOver = true;
    } else if (!CLLocationAdditions::isEqualLocation(*current, request->lastReported ? &*request->lastReported : nullptr)) {
        request->lastReported = current;
        if (request->update)
            request->update(*current, &request->done);
    }
    if (CLLocationAdditions::hasAccuracy(*current, request->accuracy) && request->initialPhaseOver)
        request->done = true;
    if (request->done)
        completeBestLocationRequest(request, current);
}

void HVUserLocation::finishBestLocationRequestIfNothingCanAnswer(const std::shared_ptr<BestLocationRequest> &request)
{
    // Nothing is known, the machine's location service was refused or is missing, and no address
    // lookup is on its way: waiting out the time-out would keep the caller (and the user) waiting
    // for nothing. A location known already (a time-zone city) waits for better as before.
    const int status = platform::LocationManager::authorizationStatus();
    const bool refused = !platform::LocationManager::locationServicesEnabled()
                         || status == platform::LocationManager::Restricted
                         || status == platform::LocationManager::Denied;
    if (!request->done && request->initialPhaseOver && refused && !request->lookingUpAddress
        && !isReportableLocation(location()))
        finishBestLocationRequestAtDeadline(request);
}

void HVUserLocation::finishBestLocationRequestAtDeadline(const std::shared_ptr<BestLocationRequest> &request)
{
    if (request->done)
        return;
    request->done = true;
    request->initialPhaseOver = true;
    std::optional<CLLocation> best = location();
    if (!isReportableLocation(best))
        best.reset();
    // A fix that came in since the last check is shown before the request ends with it.
    if (best && !_cancelBestUserLocation
        && !CLLocationAdditions::isEqualLocation(*best, request->lastReported ? &*request->lastReported : nullptr)) {
        request->lastReported = best;
        bool stop = true;
        if (request->update)
            request->update(*best, &stop);
    }
    completeBestLocationRequest(request, best);
}

void HVUserLocation::completeBestLocationRequest(const std::shared_ptr<BestLocationRequest> &request,
                                                 const std::optional<CLLocation> &location)
{
    _openBestLocationRequests.removeIf([&request](const std::weak_ptr<BestLocationRequest> &open) {
        const auto held = open.lock();
        return !held || held == request;
    });
    stopUpdatingLocationManagerLocation();
    const CompletionBlock completion = std::move(request->completion);
    request->completion = nullptr;
    request->update = nullptr;
    request->lastReported.reset();
    if (completion)
        completion(location);
}

// ---- The saved coordinate ----

void HVUserLocation::saveLastCoordinate()
{
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    if (const std::optional<CLLocation> current = location()) {
        defaults->setString(GeoLocationCoordinate2DGetString(current->coordinate()), GeoLocationCoordinateKey);
        defaults->setDouble(current->horizontalAccuracy(), GeoLocationAccuracyKey);
        defaults->setDate(current->timestamp().value_or(platform::Date::now()), GeoLocationTimestampKey);
    } else {
        defaults->removeObjectForKey(GeoLocationCoordinateKey);
        defaults->removeObjectForKey(GeoLocationAccuracyKey);
        defaults->removeObjectForKey(GeoLocationTimestampKey);
    }
    defaults->synchronize();
}

void HVUserLocation::delayedSaveLastCoordinate()
{
    HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("saveLastCoordinate"), shared_from_this());
}

void HVUserLocation::restoreLastCoordinate()
{
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    const QVariant stored = defaults->objectForKey(GeoLocationCoordinateKey);
    if (!stored.isValid() || platform::isNull(stored))
        return;
    const QString text = stored.toString();
    if (text.isEmpty())
        return;
    // Only the form saveLastCoordinate writes: two numbers that name a place.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    bool latitudeRead = false;
    bool longitudeRead = false;
    const CLLocationCoordinate2D coordinate{parts.at(0).trimmed().toDouble(&latitudeRead),
                                            parts.at(1).trimmed().toDouble(&longitudeRead)};
    if (!latitudeRead || !longitudeRead || !GeoLocationCoordinate2DIsValid(coordinate))
        return;
    const double accuracy = defaults->doubleForKey(GeoLocationAccuracyKey);
    const platform::Date timestamp = defaults->dateForKey(GeoLocationTimestampKey).value_or(platform::Date::now());
    updateLocationWithCandidateLocation(CLLocation(coordinate, 0, accuracy, 0, timestamp), HVUserLocationSourceSaved);
}

// ---- The location manager ----

double HVUserLocation::trackingAccuracy() const
{
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    if (!defaults->objectForKey(TrackingAccuracyKey).isValid())
        return platform::LocationAccuracyNearestTenMeters;
    return defaults->doubleForKey(TrackingAccuracyKey);
}

void HVUserLocation::setTrackingAccuracy(double accuracy)
{
    HVUserDefaults::standardUserDefaults()->setDouble(accuracy, TrackingAccuracyKey);
    updateLocationManagerTrackingAccuracy(trackingAccuracy());
}

void HVUserLocation::ensureLocationManager()
{
    std::lock_guard lock(_locationManagerMutex);
    if (_locationManager)
        return;
    _locationManager = std::make_unique<platform::LocationManager>();
    _locationManager->setDelegate(this);
}

void HVUserLocation::startUpdatingLocationManagerLocation()
{
    if (_locationManagerUpdateStack > 0) {
        ++_locationManagerUpdateStack;
        return;
    }
    ensureLocationManager();
    _locationManager->setDelegate(this);
    _locationManager->startUpdatingLocation();
    _locationManagerUpdateStack = 1;
    updateLocationManagerTrackingAccuracy(trackingAccuracy());
}

void HVUserLocation::stopUpdatingLocationManagerLocation()
{
    if (_locationManagerUpdateStack == 0)
        return;
    if (_locationManagerUpdateStack > 1) {
        --_locationManagerUpdateStack;
        return;
    }
    _locationManager->setDesiredAccuracy(platform::LocationAccuracyThreeKilometers);
    _locationManager->stopUpdatingLocation();
    _locationManagerUpdateStack = 0;
    _locationManager->setDelegate(nullptr);
}

void HVUserLocation::updateLocationManagerTrackingAccuracy(double accuracy)
{
    if (_locationManagerUpdateStack == 0 || !_locationManager || _locationManager->desiredAccuracy() == accuracy)
        return;
    _locationManager->setDesiredAccuracy(accuracy);
    if (platform::debugEnabled())
        HVTrace(QString::asprintf("%s: %.3f", "_locationManager.desiredAccuracy", accuracy));
}

// ---- Tracking ----

void HVUserLocation::startTracking()
{
    if (++_trackLocationStack != 1)
        return;
    const std::weak_ptr<HVUserLocation> weak = weakSelf();
    const auto holdUpdates = [weak](const std::optional<CLLocation> &) {
        const auto self = weak.lock();
        if (!self)
            return;
        // Tracking that ended before its first request did holds nothing.
        if (self->_trackLocationStack > 0 && !self->_trackingHoldsUpdates) {
            self->_trackingHoldsUpdates = true;
            self->startUpdatingLocationManagerLocation();
        }
        self->performDebugTracking();
    };
    bestUserLocationWithAccuracy(platform::LocationAccuracyHundredMeters, 5, [](const CLLocation &, bool *) {},
                                 holdUpdates);
}

void HVUserLocation::performDebugTracking()
{
    if (platform::debugEnabled() && _trackLocationStack == 0)
        HVDebugBreak(trackLocationStackMessage(_trackLocationStack));
}

void HVUserLocation::stopTracking()
{
    if (_trackLocationStack == 0) {
        // An unmatched stop; the count stays at 0 rather than wrapping round to "tracking".
        HVDebugBreak(trackLocationStackMessage(_trackLocationStack));
        return;
    }
    if (--_trackLocationStack == 0 && _trackingHoldsUpdates) {
        _trackingHoldsUpdates = false;
        stopUpdatingLocationManagerLocation();
    }
}

// ---- Authorisation ----

void HVUserLocation::performWhenAuthorized(AuthorizationTask task)
{
    if (!task) {
        HVDebugBreak(QString::asprintf("#ensure failed for %s != nil", "block"));
        return;
    }
    int status = platform::LocationManager::authorizationStatus();
    // The first request of the process asks again even when access was denied before.
    if (!_hasInitiallyAuthorized && status == platform::LocationManager::Denied)
        status = platform::LocationManager::NotDetermined;
    _hasInitiallyAuthorized = true;
    if (status == platform::LocationManager::Authorized) {
        task({});
        return;
    }
    if (status != platform::LocationManager::NotDetermined) {
        // Restricted, or denied after the first request: the caller hears it now, not never.
        task(accessError());
        return;
    }
    if (!_tasksWhenAuthorized)
        _tasksWhenAuthorized.emplace();
    _tasksWhenAuthorized->append(std::move(task));
    ensureLocationManager();
    // The last stop of the updates lets go of the manager's delegate; the answer must reach us.
    _locationManager->setDelegate(this);
    // The manager speaks only when the status changes; a status settled already (denied at the
    // first request) is looked at from the next pass of the main queue.
    const std::weak_ptr<HVUserLocation> weak = weakSelf();
    HVDispatchMain([weak] {
        if (const auto self = weak.lock())
            self->updateAfterAuthorizationHasChanged();
    });
}

void HVUserLocation::updateAfterAuthorizationHasChanged()
{
    const int status = platform::LocationManager::authorizationStatus();
    platform::Error error;
    if (status == platform::LocationManager::Restricted || status == platform::LocationManager::Denied)
        error = accessError();
    else if (status != platform::LocationManager::Authorized)
        return;
    const QList<AuthorizationTask> tasks = _tasksWhenAuthorized.value_or(QList<AuthorizationTask>());
    _tasksWhenAuthorized.reset();
    for (const AuthorizationTask &task : tasks)
        task(error);
}

// ---- Location-manager delegate ----

void HVUserLocation::didUpdateLocations(platform::LocationManager *manager, const QList<platform::Location> &locations)
{
    if (locations.isEmpty() || isDisposed())
        return;
    const std::optional<CLLocation> oldLocation =
        locations.size() > 1 ? std::optional<CLLocation>(locations.at(locations.size() - 2)) : _previousDeviceLocation;
    _previousDeviceLocation = locations.last();
    locationManagerDidUpdateToLocation(manager, locations.last(), oldLocation);
}

void HVUserLocation::locationManagerDidUpdateToLocation(platform::LocationManager *, const std::optional<CLLocation> &newLocation,
                                                        const std::optional<CLLocation> &)
{
    if (!newLocation)
        return;
    // A cached fix from long ago still tells where the device is, but not when.
    CLLocation candidate = *newLocation;
    if (CLLocationAdditions::isBeforePastSeconds(*newLocation, MaximumLocationAge))
        candidate = CLLocation(newLocation->coordinate(), 0, newLocation->horizontalAccuracy(), 0, platform::Date::now());
    updateLocationWithCandidateLocation(candidate, HVUserLocationSourceDevice);
    delayedSaveLastCoordinate();
}

void HVUserLocation::didFailWithError(platform::LocationManager *manager, const platform::Error &error)
{
    locationManagerDidFailWithError(manager, error);
}

void HVUserLocation::locationManagerDidFailWithError(platform::LocationManager *, const platform::Error &error)
{
    HVLogError(error);
}

void HVUserLocation::didChangeAuthorizationStatus(platform::LocationManager *manager, int status)
{
    locationManagerDidChangeAuthorizationStatus(manager, status);
}

void HVUserLocation::locationManagerDidChangeAuthorizationStatus(platform::LocationManager *, int)
{
    if (isDisposed())
        return;
    updateAfterAuthorizationHasChanged();
    // A service that refuses now will not answer the requests still open either.
    const QList<std::weak_ptr<BestLocationRequest>> open = _openBestLocationRequests;
    for (const std::weak_ptr<BestLocationRequest> &weakRequest : open)
        if (const auto request = weakRequest.lock())
            finishBestLocationRequestIfNothingCanAnswer(request);
}
