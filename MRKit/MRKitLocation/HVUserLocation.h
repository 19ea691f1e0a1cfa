#pragma once

#include "CLLocationCoordinate2D.h"
#include "HVController.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Location/Heading.h"
#include "Platform/Location/LocationManager.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Where a location came from; a smaller value is a more trusted source.
enum HVUserLocationSource : std::uint64_t {
    HVUserLocationSourceDevice = 0,
    HVUserLocationSourceIPAddress = 1,
    HVUserLocationSourceTimeZone = 2,
    HVUserLocationSourceSaved = 3,
    HVUserLocationSourceNone = 4,
};

// Where the user is. One shared instance serves the process. It keeps the best location known so
// far with the source it came from, and on request improves it step by step from four sources,
// cheapest first: the coordinate saved from an earlier fix, the coordinate of the system's time
// zone, a lookup of the machine's public IP address (only when the user switched it on) and the
// location manager. Every better location goes to the caller's update block until one is accurate
// enough, the caller stops or the request is cancelled; a request that gets no such location ends
// after twice its time-out with the best location known (none: nil). The completion block then
// gets the final location, once.
//
// It also owns the location manager with a use count, the tracking accuracy, a counted tracking
// mode, the saved last coordinate, and a gate that runs tasks once location services are
// authorised. Main thread only; `location` and `heading` may be read from any thread.
class HVUserLocation : public HVController, public platform::LocationManagerDelegate
{
public:
    // The location and a stop flag the block may set to end the request.
    using UpdateBlock = std::function<void(const CLLocation &location, bool *stop)>;
    using CompletionBlock = std::function<void(const std::optional<CLLocation> &location)>;
    using LocationBlock = std::function<void(const std::optional<CLLocation> &location)>;
    // The public address; a null string when none was found.
    using AddressBlock = std::function<void(const QString &ipAddress)>;
    // A null error when authorised.
    using AuthorizationTask = std::function<void(const platform::Error &error)>;

    // ---- Settings ----
    static inline const QString GeoLocationCoordinateKey = QStringLiteral("HVUserLocation GeoLocationCoordinate");
    static inline const QString GeoLocationAccuracyKey = QStringLiteral("HVUserLocation GeoLocationAccuracy");
    static inline const QString GeoLocationTimestampKey = QStringLiteral("HVUserLocation GeoLocationTimestamp");
    static inline const QString TrackingAccuracyKey = QStringLiteral("HVUserDefaults trackingAccuracy");
    // Whether the public IP address may be sent to the what-is-my-IP pages and location services
    // below; off unless the user switches it on.
    static inline const QString IPLookupEnabledKey = QStringLiteral("HVUserLocation ipLookupEnabled");
    // The services' addresses and the second service's licence (GeoServiceSettings); https, or
    // http only to this machine's loopback addresses.
    static inline const QString IPAddressPage1BaseAddressKey = QStringLiteral("HVUserLocation ipAddressPage1BaseAddress");
    static inline const QString IPAddressPage2BaseAddressKey = QStringLiteral("HVUserLocation ipAddressPage2BaseAddress");
    static inline const QString IPAddressPage3BaseAddressKey = QStringLiteral("HVUserLocation ipAddressPage3BaseAddress");
    static inline const QString IPAddressPage4BaseAddressKey = QStringLiteral("HVUserLocation ipAddressPage4BaseAddress");
    static inline const QString IPLocationService0BaseAddressKey =
        QStringLiteral("HVUserLocation ipLocationService0BaseAddress");
    static inline const QString IPLocationService1BaseAddressKey =
        QStringLiteral("HVUserLocation ipLocationService1BaseAddress");
    static inline const QString IPLocationService1LicenseKey = QStringLiteral("HVUserLocation ipLocationService1LicenseKey");

    // ---- Fixed values ----
    // The horizontal accuracy of a time-zone location and of an IP-address location, in metres.
    static constexpr double TimeZoneAccuracy = 600000;
    static constexpr double IPAddressAccuracy = 40000;
    // A location older than this (seconds) needs an update; a device fix older is stamped anew.
    static constexpr double MaximumLocationAge = 86400;
    // A request ends at the latest after this many of its time-outs.
    static constexpr double DeadlineTimeouts = 2;
    // How long one what-is-my-IP page may take, in seconds.
    static constexpr double IPAddressPageTimeout = 20;

    // ---- Shared instance ----
    // Made once, on first use; never disposed.
    static std::shared_ptr<HVUserLocation> sharedUserLocation();
    // Puts another instance in its place (tests); nullptr brings back a new one of the process's
    // own at the next use.
    static void setSharedUserLocation(std::shared_ptr<HVUserLocation> userLocation);
    static std::optional<CLLocation> lastLocation();
    static std::optional<platform::Heading> lastHeading();
    // Whether there is a location and its horizontal accuracy lies between 0 and 70 m.
    static bool isAccuracyValidForLocation(const std::optional<CLLocation> &location);

    HVUserLocation();
    ~HVUserLocation() override;

    // Drops the location and gives back one level of location updates.
    void dispose() override;

    // ---- Best location ----
    // The request: accuracy in metres, time-out in seconds (the period of its checks; it ends
    // after twice that at the latest). Both blocks run on the main thread; the update block may
    // run several times, each time with a location other than the one before; the completion
    // runs once, after which no update comes.
    virtual void bestUserLocationWithAccuracy(double accuracy, double timeout, UpdateBlock updateBlock,
                                              CompletionBlock completionBlock);
    // Offers the saved coordinate, then answers `location`.
    std::optional<CLLocation> lastKnownLocation();
    // Whether the candidate became `location`: not nil, not equal to it, and from the same or a
    // more trusted source, or else strictly more accurate.
    bool updateLocationWithCandidateLocation(const std::optional<CLLocation> &candidate, std::uint64_t source);
    // No location, one not accurate enough, or one older than a day.
    bool locationNeedsUpdateForAccuracy(double accuracy) const;
    // While the machine is on a Wi-Fi network, its location manager is trusted to know better than
    // an IP-address lookup.
    bool deviceHasGoodLocationEstimate() const;

    // ---- IP-address lookup (HVUserLocation+IPAddress.cpp) ----
    // Whether the user switched the lookup on ("HVUserLocation ipLookupEnabled").
    static bool isIPLookupEnabled();
    // The public address, then its location from service 0, else service 1: 40 km accurate, or
    // nil. The block runs once: at once when the lookup is off or the machine offline, else on the
    // main queue.
    void locationForCurrentIPAddressBlock(LocationBlock block);
    // The public address from the first of the four pages that yields one; the block runs once,
    // at once when off or offline, else on the main queue.
    void fetchIPAddressBlock(AddressBlock block);
    // Asks one location service (0 or 1) for the address's location; the block runs once on the
    // main queue (nil on any failure, and without a request for a bad index).
    void locationForIPAddress(const QString &ipAddress, int serviceIndex, LocationBlock block);
    // Reads one what-is-my-IP page: the text between the start and the end marker, when it has at
    // least three dot-separated parts. Takes at most IPAddressPageTimeout seconds; the block runs
    // once on the main queue.
    void fetchIPFrom(const QString &urlString, const QString &start, const QString &end, AddressBlock block);

    // ---- The saved coordinate ----
    void saveLastCoordinate();
    // saveLastCoordinate 0.1 s later on the main task queue, calls in between folded into one.
    void delayedSaveLastCoordinate();
    void restoreLastCoordinate();

    // ---- The location manager ----
    // In metres; 10 until set.
    double trackingAccuracy() const;
    void setTrackingAccuracy(double accuracy);
    void startUpdatingLocationManagerLocation();
    void stopUpdatingLocationManagerLocation();
    bool isUpdatingLocationManagerLocation() const { return _locationManagerUpdateStack > 0; }
    void updateLocationManagerTrackingAccuracy(double accuracy);
    void ensureLocationManager();
    // nullptr until first needed.
    platform::LocationManager *locationManager() const { return _locationManager.get(); }
    std::uint64_t locationManagerUpdateStack() const { return _locationManagerUpdateStack; }

    // ---- Tracking ----
    void startTracking();
    void stopTracking();
    bool isTracking() const { return _trackLocationStack > 0; }
    void performDebugTracking();
    std::uint64_t trackLocationStack() const { return _trackLocationStack; }

    // ---- Authorisation ----
    // Runs the task once location services are authorised (null error) or refused (the error
    // "Cannot access location services"); at once when that is known already.
    void performWhenAuthorized(AuthorizationTask task);
    void updateAfterAuthorizationHasChanged();

    // ---- Location-manager delegate ----
    void locationManagerDidUpdateToLocation(platform::LocationManager *manager,
                                            const std::optional<CLLocation> &newLocation,
                                            const std::optional<CLLocation> &oldLocation);
    void locationManagerDidFailWithError(platform::LocationManager *manager, const platform::Error &error);
    void locationManagerDidChangeAuthorizationStatus(platform::LocationManager *manager, int status);
    void didChangeAuthorizationStatus(platform::LocationManager *manager, int status) override;
    void didUpdateLocations(platform::LocationManager *manager, const QList<platform::Location> &locations) override;
    void didFailWithError(platform::LocationManager *manager, const platform::Error &error) override;

    // ---- Properties ----
    std::optional<CLLocation> location() const;
    void setLocation(const std::optional<CLLocation> &location);
    std::uint64_t locationSource() const { return _locationSource; }
    std::optional<platform::Heading> heading() const;
    void setHeading(const std::optional<platform::Heading> &heading);
    bool cancelBestUserLocation() const { return _cancelBestUserLocation; }
    void setCancelBestUserLocation(bool cancel) { _cancelBestUserLocation = cancel; }

private:
    struct BestLocationRequest;

    // The check of a running request, as its steps and every tick run it.
    void checkBestLocationRequest(const std::shared_ptr<BestLocationRequest> &request);
    // Ends a request that ran out of time: the best location known, reported first when it was
    // not yet, or nil.
    void finishBestLocationRequestAtDeadline(const std::shared_ptr<BestLocationRequest> &request);
    void finishBestLocationRequestIfNothingCanAnswer(const std::shared_ptr<BestLocationRequest> &request);
    void completeBestLocationRequest(const std::shared_ptr<BestLocationRequest> &request,
                                     const std::optional<CLLocation> &location);
    std::weak_ptr<HVUserLocation> weakSelf();

    std::unique_ptr<platform::LocationManager> _locationManager;
    std::uint64_t _locationManagerUpdateStack = 0;
    std::optional<QList<AuthorizationTask>> _tasksWhenAuthorized;
    bool _hasInitiallyAuthorized = false;
    bool _cancelBestUserLocation = false;
    mutable std::mutex _locationMutex;
    std::optional<CLLocation> _location;
    std::optional<platform::Heading> _heading;
    std::uint64_t _locationSource = HVUserLocationSourceNone;
    std::uint64_t _trackLocationStack = 0;
    // Tracking holds one level of updates from the completion of its first request on.
    bool _trackingHoldsUpdates = false;
    // The device's fix before the newest, for the delegate's "from" location.
    std::optional<CLLocation> _previousDeviceLocation;
    std::mutex _locationManagerMutex;
    // Requests still waiting for a location: a location service that refuses ends them.
    QList<std::weak_ptr<BestLocationRequest>> _openBestLocationRequests;
};
