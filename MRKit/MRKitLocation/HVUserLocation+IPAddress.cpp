// The IP-address lookup of the user-location service: the machine's public address from
// what-is-my-IP pages, and its coordinate from two IP-to-location services. It tells third
// parties where the user is, so it runs only when the user switched it on, only over https (or
// plain http to this machine, for tests), and only to the hosts the settings name.

#include "HVUserLocation.h"

#include "Bundle+HVKitAdditions.h"
#include "CLLocation+CLLocationAdditions.h"
#include "GeoServiceSettings.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVNetworkMonitor.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "HVUserDefaults.h"
#include "Scanner+HVKitAdditions.h"
#include "String+Components.h"
#include "String+Crypto.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Scanner.h"
#include "Platform/Net/PlaceholderAddress.h"

#include <QDir>
#include <QStringList>

namespace {

// One what-is-my-IP page: the setting of its address and the markers around the address.
struct IPAddressPage
{
    const QString &addressKey;
    QString start;
    QString end;
};

const QList<IPAddressPage> &ipAddressPages()
{
    static const QList<IPAddressPage> pages{
        {HVUserLocation::IPAddressPage1BaseAddressKey, QStringLiteral("Your IP is "), QStringLiteral("</a>")},
        {HVUserLocation::IPAddressPage2BaseAddressKey, QStringLiteral("readonly\">"), QStringLiteral("</textarea>")},
        {HVUserLocation::IPAddressPage3BaseAddressKey, QStringLiteral("Your IP is "), QStringLiteral("</title>")},
        {HVUserLocation::IPAddressPage4BaseAddressKey, QStringLiteral("LOOKUPADDRESS\" value=\""), QStringLiteral("\"")},
    };
    return pages;
}

// The monitor's present answer: waiting for a first one would turn the main loop inside a
// request; an unknown state counts as offline.
bool isOnline()
{
    const unsigned state = HVNetworkMonitor::sharedMonitor()->state();
    return state == HVNetworkMonitorStateReachable || state == HVNetworkMonitorStateReachableViaCellular;
}

// The address the setting names, when the user's address may go there: https, or http to this
// machine; empty for anything else and for the placeholders of hosts not chosen yet.
QUrl serviceAddress(const QString &key)
{
    const QUrl url = GeoServiceSettings::secureBaseAddressForKey(key);
    if (url.isEmpty() || platform::PlaceholderAddress::refuse(url, key))
        return {};
    return url;
}

// The base address with the path appended.
QString serviceURLString(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url.toString();
}

std::optional<CLLocation> ipLocationAt(double latitude, double longitude)
{
    return CLLocationAdditions::locationWithCoordinate2DHorizontalAccuracy({latitude, longitude},
                                                                           HVUserLocation::IPAddressAccuracy);
}

// Service 0 writes the coordinate into a map script: "google.maps.LatLng(lat, lon)".
std::optional<CLLocation> locationFromService0(const QString &text)
{
    platform::Scanner scanner(text);
    const QString arguments = HVKitAdditions::scanAfterStringContentsBetweenString(
        scanner, QStringLiteral("google.maps.LatLng"), QStringLiteral("("), QStringLiteral(")"));
    if (arguments.isNull())
        return std::nullopt;
    const QStringList parts = arguments.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    return ipLocationAt(platform::Scanner::doubleValueOfString(parts.at(0)),
                        platform::Scanner::doubleValueOfString(parts.at(1)));
}

// Service 1 answers XML with the elements "Latitude" and "Longitude"; a missing one reads as 0.
std::optional<CLLocation> locationFromService1(const QString &text)
{
    return ipLocationAt(platform::Scanner::doubleValueOfString(Components::contentsOfTag(text, QStringLiteral("Latitude"))),
                        platform::Scanner::doubleValueOfString(Components::contentsOfTag(text, QStringLiteral("Longitude"))));
}

QString describeLocation(const std::optional<CLLocation> &location)
{
    return location ? CLLocationAdditions::asStringWithComponents(*location, QStringLiteral("lat,lon,horizontal"))
                    : QStringLiteral("(null)");
}

} // namespace

bool HVUserLocation::isIPLookupEnabled()
{
    return HVUserDefaults::standardUserDefaults()->boolForKey(IPLookupEnabledKey) != 0;
}

void HVUserLocation::locationForCurrentIPAddressBlock(LocationBlock block)
{
    if (!block)
        return;
    if (!isIPLookupEnabled() || !isOnline()) {
        block(std::nullopt);
        return;
    }
    const std::weak_ptr<HVUserLocation> weak = weakSelf();
    fetchIPAddressBlock([weak, block](const QString &ipAddress) {
        const auto self = weak.lock();
        if (!self || ipAddress.isNull()) {
            block(std::nullopt);
            return;
        }
        self->locationForIPAddress(ipAddress, 0, [weak, block, ipAddress](const std::optional<CLLocation> &location) {
            const auto self = weak.lock();
            if (location || !self) {
                block(location);
                return;
            }
            self->locationForIPAddress(ipAddress, 1, block);
        });
    });
}

void HVUserLocation::fetchIPAddressBlock(AddressBlock block)
{
    if (!block)
        return;
    if (!isIPLookupEnabled() || !isOnline()) {
        block(QString());
        return;
    }
    // The pages one after the other, each after the one before has answered.
    auto tryPage = std::make_shared<std::function<void(qsizetype)>>();
    const std::weak_ptr<HVUserLocation> weak = weakSelf();
    *tryPage = [weak, block, weakTry = std::weak_ptr<std::function<void(qsizetype)>>(tryPage)](qsizetype index) {
        const auto self = weak.lock();
        const auto next = weakTry.lock();
        if (!self || !next || index >= ipAddressPages().size()) {
            HVDispatchMain([block] { block(QString()); });
            return;
        }
        const IPAddressPage &page = ipAddressPages().at(index);
        const QUrl address = serviceAddress(page.addressKey);
        if (address.isEmpty()) {
            (*next)(index + 1);
            return;
        }
        self->fetchIPFrom(address.toString(), page.start, page.end, [block, next, index](const QString &ipAddress) {
            if (ipAddress.isNull())
                (*next)(index + 1);
            else
                block(ipAddress);
        });
    };
    (*tryPage)(0);
}

void HVUserLocation::fetchIPFrom(const QString &urlString, const QString &start, const QString &end, AddressBlock block)
{
    if (!block)
        return;
    const QUrl url = GeoServiceSettings::baseAddressFromString(urlString);
    if (!isIPLookupEnabled() || url.isEmpty() || !GeoServiceSettings::carriesSecretsSafely(url)) {
        HVDispatchMain([block] { block(QString()); });
        return;
    }
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createNonpersistentConfiguration();
    // A page that takes longer gives no address; the next one is asked then.
    configuration.setTimeout(IPAddressPageTimeout);
    HVDownloadManager3::mainManager()->downloadURLRequest(
        HVURLRequest::requestWithURLString(urlString), configuration,
        [block, start, end](const QByteArray &data, const platform::Error &error, std::uint64_t *, HVDownloadResultStats) {
            QString ipAddress;
            if (!error) {
                const QString between =
                    Components::contentsBetweenString(Components::stringFromArbitraryData(data), start, end).trimmed();
                if (between.split(QLatin1Char('.')).size() >= 3)
                    ipAddress = between;
            }
            block(ipAddress);
        });
}

void HVUserLocation::locationForIPAddress(const QString &ipAddress, int serviceIndex, LocationBlock block)
{
    if (!block) {
        HVDebugBreak(QString::asprintf("#ensure failed for %s != nil", "block"));
        return;
    }
    const auto answerNil = [block] { HVDispatchMain([block] { block(std::nullopt); }); };
    if (ipAddress.isNull()) {
        HVDebugBreak(QString::asprintf("#ensure failed for %s != nil", "ipAddress"));
        answerNil();
        return;
    }
    if (serviceIndex != 0 && serviceIndex != 1) {
        HVDebugBreak(QStringLiteral("serviceIndex out of bounds"));
        answerNil();
        return;
    }
    if (!isIPLookupEnabled()) {
        answerNil();
        return;
    }

    std::shared_ptr<HVURLRequest> request;
    if (serviceIndex == 0) {
        const QUrl base = serviceAddress(IPLocationService0BaseAddressKey);
        if (base.isEmpty()) {
            answerNil();
            return;
        }
        request = HVURLRequest::requestWithURLString(serviceURLString(base, QStringLiteral("/geolocation")));
        request->setMethod(HVURLRequestMethodPOST);
        request->setObjectForKeyedSubscript(ipAddress, QStringLiteral("ip"));
    } else {
        const QUrl base = serviceAddress(IPLocationService1BaseAddressKey);
        const QString licence = GeoServiceSettings::stringForKey(IPLocationService1LicenseKey);
        // Without its licence the service answers nothing useful: it is not asked.
        if (base.isEmpty() || licence.isEmpty()) {
            answerNil();
            return;
        }
        request = HVURLRequest::requestWithURLString(serviceURLString(base, QStringLiteral("/ip2geo/ip2geo.asmx/ResolveIP")));
        request->setObjectForKeyedSubscript(ipAddress, QStringLiteral("IPaddress"));
        request->setObjectForKeyedSubscript(licence, QStringLiteral("LicenseKey"));
    }
    // One file per service host and address, named by the address's hash.
    request->setDownloadPath(QDir::cleanPath(HVKitAdditions::applicationCacheFolder() + QStringLiteral("/ip2location/")
                                             + request->url().host() + QLatin1Char('/') + Crypto::stringForHash(ipAddress)
                                             + QStringLiteral(".html")));
    const QString urlString = request->urlString();
    HVDownloadManager3::mainManager()->fetchURLRequest(
        request, [block, serviceIndex, urlString](const QByteArray &data, const platform::Error &error, std::uint64_t *,
                                                  HVDownloadResultStats) {
            if (error) {
                block(std::nullopt);
                return;
            }
            auto location = std::make_shared<std::optional<CLLocation>>();
            TBDispatchQueue::globalDefaultPriorityQueue()->asynchronouslyDispatchBlock(
                [data, serviceIndex, location] {
                    const QString text = Components::stringFromArbitraryData(data);
                    if (text.isNull())
                        return;
                    *location = serviceIndex == 0 ? locationFromService0(text) : locationFromService1(text);
                },
                TBDispatchQueue::mainQueue(),
                [block, urlString, location] {
                    HVTrace(QStringLiteral("ip2Location: %1 : %2").arg(urlString, describeLocation(*location)));
                    block(*location);
                });
        });
}
