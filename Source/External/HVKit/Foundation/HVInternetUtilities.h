#pragma once

#include "CGGeometry.h"
#include "HVNetworkMonitor.h"

#include "Platform/Foundation/Object.h"
#include "Platform/XML/XMLDocument.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The application's answer to whether the internet is reachable now. It turns the network
// monitor's states into a small status and posts "HVInternetUtilitiesStatusChangedNotification"
// (object: this instance) on the main thread at every report of the monitor. It keeps the last
// known position of the user in the user defaults, and can find the machine's public IP address
// through IP-echo pages and resolve it to a city and a position through an IP-to-location service.
//
// Main thread only. The lookups load their pages asynchronously with short time-outs and answer
// through their completion blocks on the main queue; without a reachable internet they answer
// nothing at once, without network access. The addresses of the pages and of the location
// service, and the service's account key, are user defaults (registered with built-in values).
class HVInternetUtilities : public platform::Object
{
public:
    // internetStatus values.
    enum : int { Checking = -2, Starting = -1, NotReachable = 0, Reachable = 1 };

    static inline const QString StatusChangedNotification =
        QStringLiteral("HVInternetUtilitiesStatusChangedNotification");
    // "%f,%f,%f,%f": seconds since 2001, certainty, longitude, latitude.
    static inline const QString GeoLocationDefaultsKey = QStringLiteral("HVInternetUtilities GeoLocation");
    // The four IP-echo pages, in the order they are tried (a list of four addresses).
    static inline const QString IPEchoPagesDefaultsKey = QStringLiteral("HVInternetUtilities IPEchoPages");
    // The resolve operation of the IP-to-location service, and its account key.
    static inline const QString IP2LocationAddressDefaultsKey =
        QStringLiteral("HVInternetUtilities IP2LocationAddress");
    static inline const QString IP2LocationLicenseKeyDefaultsKey =
        QStringLiteral("HVInternetUtilities IP2LocationLicenseKey");
    // How long one page may take before it counts as not loaded.
    static constexpr int PageTimeoutMilliseconds = 8000;

    using StringCompletion = std::function<void(const QString &text)>;
    using DocumentCompletion = std::function<void(const platform::XMLDocument &document)>;
    // The position (x longitude, y latitude; (0, 0) without answer) and its certainty (0 to 1;
    // nothing without answer).
    using LocationCompletion = std::function<void(CGPoint location, std::optional<double> certainty)>;

    // The instance of the application, registered with the shared network monitor.
    static const std::shared_ptr<HVInternetUtilities> &sharedInstance();
    // An instance following the given monitor.
    static std::shared_ptr<HVInternetUtilities> create(const std::shared_ptr<HVNetworkMonitor> &monitor);
    ~HVInternetUtilities() override;

    // The built-in addresses and account key, as registered defaults.
    static void registerDefaults();

    int internetStatus() const { return _internetStatus; }
    CGPoint lastLocation() const { return _lastLocation; }
    double lastCertainty() const { return _lastCertainty; }

    void flushCaches();
    bool isInternetChecking() const { return _internetStatus == Checking; }
    bool isInternetUnavailable() const { return _internetStatus == NotReachable; }
    bool isInternetAvailable() const { return _internetStatus == Reachable; }

    // Maps the monitor's state to the status and posts the notification, also when the status
    // did not change.
    void reachabilityChanged(const QVariant &object = QVariant());

    // The observer's named operation is called at every status notification of this instance
    // (with this instance as argument when the name ends with ":"). An observer without that
    // operation is a failed assertion.
    // The object's own observation calls stay visible beside the notification ones.
    using platform::Object::addObserver;
    using platform::Object::removeObserver;
    void addObserver(const std::shared_ptr<platform::Object> &observer, const QString &notificationSelector);
    void removeObserver(const platform::Object *observer);

    // The text between the first start marker and the next end marker of the page, or a null
    // string when the internet is not available, the page does not load or a marker is missing.
    void ipAddressFrom(const QString &pageAddress, const QString &startMarker, const QString &endMarker,
                       StringCompletion completion);
    // The location answer for the machine's public address, or a null document.
    void locationXMLForIPAddress(DocumentCompletion completion);
    // "City, Country" of the public address, or a null string.
    void cityFromIPAddress(StringCompletion completion);
    void geoLocationForIPAddressWithCertainty(LocationCompletion completion);

    // Takes a position given by the application itself (certainty 1) and stores it; a position
    // with a coordinate of exactly 0 is ignored.
    void setCurrentGeoLocation(CGPoint location);
    void saveCurrentGeoLocationWithCertainty();
    // Restores the held position from the stored default when none is held and the record is
    // at most a day old.
    void loadCurrentGeoLocationWithCertainty();

private:
    explicit HVInternetUtilities(std::shared_ptr<HVNetworkMonitor> monitor);
    void startObservingMonitor();
    // The page's bytes as they came, or a null array when it does not load.
    void loadPageData(const QUrl &address, std::function<void(const QByteArray &data)> completion);
    // The page as UTF-8 text.
    void loadPage(const QUrl &address, StringCompletion completion);
    void tryIPEchoPage(int index, const std::function<void(const QString &address)> &completion);
    static void answerLater(std::function<void()> block);

    std::shared_ptr<HVNetworkMonitor> _monitor;
    std::shared_ptr<HVNetworkMonitorObserver> _monitorObserver;
    std::unique_ptr<QNetworkAccessManager> _network;
    int _internetStatus = Starting;
    CGPoint _lastLocation{0, 0};
    double _lastCertainty = 0;
};
