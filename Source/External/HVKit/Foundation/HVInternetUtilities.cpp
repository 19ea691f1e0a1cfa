#include "HVInternetUtilities.h"

#include "HVDebug.h"
#include "String+Components.h"
#include "TBDispatchQueue.h"
#include "XMLDocument+HVKitGDataAdditions.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLSession.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace {

const auto hvInternetUtilitiesRegistration = platform::ClassRegistration<HVInternetUtilities>(QStringLiteral("HVInternetUtilities"))
                                                 .operation(QStringLiteral("reachabilityChanged:"), &HVInternetUtilities::reachabilityChanged)
                                                 .operation(QStringLiteral("flushCaches"), &HVInternetUtilities::flushCaches);

// The markers around the address on each IP-echo page, in the order the pages are tried.
struct EchoMarkers
{
    QString start;
    QString end;
};
const EchoMarkers kEchoMarkers[] = {
    {QStringLiteral("readonly\">"), QStringLiteral("</textarea>")},
    {QStringLiteral("Your IP is "), QStringLiteral("</title>")},
    {QStringLiteral("Your IP is "), QStringLiteral("</a>")},
    {QStringLiteral("LOOKUPADDRESS"), QStringLiteral("\"")},
};
constexpr int kEchoPageCount = int(std::size(kEchoMarkers));

// A stored position older than this is not restored.
constexpr double kGeoLocationMaximumAge = 86400.0;

} // namespace

const std::shared_ptr<HVInternetUtilities> &HVInternetUtilities::sharedInstance()
{
    static const std::shared_ptr<HVInternetUtilities> shared = create(HVNetworkMonitor::sharedMonitor());
    return shared;
}

std::shared_ptr<HVInternetUtilities> HVInternetUtilities::create(const std::shared_ptr<HVNetworkMonitor> &monitor)
{
    std::shared_ptr<HVInternetUtilities> utilities(new HVInternetUtilities(monitor));
    utilities->startObservingMonitor();
    return utilities;
}

HVInternetUtilities::HVInternetUtilities(std::shared_ptr<HVNetworkMonitor> monitor)
    : _monitor(std::move(monitor))
{
    registerDefaults();
}

HVInternetUtilities::~HVInternetUtilities()
{
    if (_monitor && _monitorObserver)
        _monitor->removeObserver(_monitorObserver);
    platform::NotificationCenter::defaultCenter().removeObserver(nullptr, StatusChangedNotification, this);
}

void HVInternetUtilities::registerDefaults()
{
    platform::UserDefaults::standard().registerDefaults({
        {IPEchoPagesDefaultsKey,
         QStringList{QStringLiteral("https://www.whatismyip.com/"), QStringLiteral("https://www.showmyip.com/"),
                     QStringLiteral("https://www.ipchicken.com/"), QStringLiteral("https://www.lookupaddress.org/")}},
        {IP2LocationAddressDefaultsKey, QStringLiteral("https://ws.cdyne.com/ip2geo/ip2geo.asmx/ResolveIP")},
        {IP2LocationLicenseKeyDefaultsKey, 0},
    });
}

void HVInternetUtilities::startObservingMonitor()
{
    if (!_monitor)
        return;
    // The block runs on the main queue; the instance is reached weakly so that one that is not
    // the shared instance can go away.
    std::weak_ptr<HVInternetUtilities> weakSelf = std::static_pointer_cast<HVInternetUtilities>(shared_from_this());
    _monitorObserver = _monitor->observeStateOnQueue(nullptr, [weakSelf](bool, unsigned, bool *) {
        if (auto self = weakSelf.lock())
            self->reachabilityChanged();
    });
}

void HVInternetUtilities::flushCaches()
{
    _internetStatus = Starting;
}

void HVInternetUtilities::reachabilityChanged(const QVariant &)
{
    switch (_monitor ? _monitor->state() : HVNetworkMonitorStateUnknown) {
    case HVNetworkMonitorStateUnknown:
    case HVNetworkMonitorStateNotReachable:
        _internetStatus = NotReachable;
        break;
    case HVNetworkMonitorStateReachable:
    case HVNetworkMonitorStateReachableViaCellular:
        _internetStatus = Reachable;
        break;
    default:
        break;
    }
    platform::NotificationCenter::defaultCenter().post(StatusChangedNotification, static_cast<const void *>(this));
}

void HVInternetUtilities::addObserver(const std::shared_ptr<platform::Object> &observer,
                                      const QString &notificationSelector)
{
    if (!observer || !observer->respondsToOperation(notificationSelector)) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [observer respondsToSelector:selector]");
        return;
    }
    std::weak_ptr<platform::Object> weakObserver = observer;
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        observer.get(), StatusChangedNotification, this,
        [weakObserver, weakSelf, notificationSelector](const platform::Notification &) {
            const auto target = weakObserver.lock();
            if (!target)
                return;
            if (notificationSelector.endsWith(QLatin1Char(':')))
                target->performOperation(notificationSelector, {QVariant::fromValue(weakSelf.lock())});
            else
                target->performOperation(notificationSelector);
        });
}

void HVInternetUtilities::removeObserver(const platform::Object *observer)
{
    if (observer)
        platform::NotificationCenter::defaultCenter().removeObserver(observer, StatusChangedNotification, this);
}

void HVInternetUtilities::answerLater(std::function<void()> block)
{
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock(std::move(block));
}

void HVInternetUtilities::loadPage(const QUrl &address, StringCompletion completion)
{
    loadPageData(address, [completion](const QByteArray &data) {
        completion(data.isNull() ? QString() : QString::fromUtf8(data));
    });
}

void HVInternetUtilities::loadPageData(const QUrl &address, std::function<void(const QByteArray &data)> completion)
{
    if (!HVEnsure(platform::DispatchQueue::isMainThread()) || !address.isValid()) {
        answerLater([completion] { completion(QByteArray()); });
        return;
    }
    if (!_network)
        _network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(address);
    request.setTransferTimeout(PageTimeoutMilliseconds);
    // As the download service's sessions: a few redirects at most, and none from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(platform::URLSession::MaximumRedirects);
    QNetworkReply *reply = _network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            completion(QByteArray());
            return;
        }
        completion(reply->readAll());
    });
}

void HVInternetUtilities::ipAddressFrom(const QString &pageAddress, const QString &startMarker,
                                        const QString &endMarker, StringCompletion completion)
{
    if (!completion)
        return;
    if (!isInternetAvailable()) {
        answerLater([completion] { completion(QString()); });
        return;
    }
    loadPage(QUrl(pageAddress), [startMarker, endMarker, completion](const QString &page) {
        if (page.isNull()) {
            completion(QString());
            return;
        }
        completion(Components::contentsBetweenString(page, startMarker, endMarker));
    });
}

void HVInternetUtilities::tryIPEchoPage(int index, const std::function<void(const QString &address)> &completion)
{
    const QStringList pages = platform::UserDefaults::standard().stringArrayForKey(IPEchoPagesDefaultsKey);
    if (index >= kEchoPageCount) {
        completion(QString());
        return;
    }
    if (index >= pages.size() || pages.at(index).isEmpty()) {
        tryIPEchoPage(index + 1, completion);
        return;
    }
    std::weak_ptr<HVInternetUtilities> weakSelf = std::static_pointer_cast<HVInternetUtilities>(shared_from_this());
    ipAddressFrom(pages.at(index), kEchoMarkers[index].start, kEchoMarkers[index].end,
                  [weakSelf, index, completion](const QString &text) {
                      // Only an IP address may enter the location query: anything else a page
                      // holds between the markers counts as no answer.
                      QHostAddress address;
                      if (!text.isNull() && address.setAddress(text.trimmed())) {
                          completion(address.toString());
                          return;
                      }
                      if (auto self = weakSelf.lock())
                          self->tryIPEchoPage(index + 1, completion);
                      else
                          completion(QString());
                  });
}

void HVInternetUtilities::locationXMLForIPAddress(DocumentCompletion completion)
{
    if (!completion)
        return;
    if (!isInternetAvailable()) {
        answerLater([completion] { completion(platform::XMLDocument()); });
        return;
    }
    std::weak_ptr<HVInternetUtilities> weakSelf = std::static_pointer_cast<HVInternetUtilities>(shared_from_this());
    tryIPEchoPage(0, [weakSelf, completion](const QString &ipAddress) {
        auto self = weakSelf.lock();
        if (ipAddress.isNull() || !self || !self->isInternetAvailable()) {
            completion(platform::XMLDocument());
            return;
        }
        const platform::UserDefaults &defaults = platform::UserDefaults::standard();
        QUrl request(defaults.stringForKey(IP2LocationAddressDefaultsKey));
        QUrlQuery query(request);
        query.addQueryItem(QStringLiteral("IPaddress"), ipAddress);
        request.setQuery(query);
        // The account key is not logged.
        platform::systemLog(QStringLiteral("ip2Location: %1").arg(request.toString()));
        query.addQueryItem(QStringLiteral("LicenseKey"),
                           QString::number(defaults.integerForKey(IP2LocationLicenseKeyDefaultsKey)));
        request.setQuery(query);
        // The answer's bytes go to the parser as they came, to be decoded as the answer
        // declares (a city with accents in an answer declared ISO-8859-1).
        self->loadPageData(request, [completion](const QByteArray &answer) {
            if (answer.isNull()) {
                completion(platform::XMLDocument());
                return;
            }
            platform::Error error;
            const platform::XMLDocument document = platform::XMLDocument::fromData(answer, &error);
            completion(document);
        });
    });
}

void HVInternetUtilities::cityFromIPAddress(StringCompletion completion)
{
    if (!completion)
        return;
    locationXMLForIPAddress([completion](const platform::XMLDocument &document) {
        if (document.isNull()) {
            completion(QString());
            return;
        }
        const QString city = HVKitGDataAdditions::stringForXPath(document, QStringLiteral("./IPInformation/City"));
        const QString country =
            HVKitGDataAdditions::stringForXPath(document, QStringLiteral("./IPInformation/Country"));
        QString result;
        if (!city.isNull() && !country.isNull())
            result = QStringLiteral("%1, %2").arg(city, country);
        platform::systemLog(QStringLiteral("cityFromIPAddress: %1").arg(result.isNull() ? QStringLiteral("(null)") : result));
        completion(result);
    });
}

void HVInternetUtilities::geoLocationForIPAddressWithCertainty(LocationCompletion completion)
{
    if (!completion)
        return;
    locationXMLForIPAddress([completion](const platform::XMLDocument &document) {
        if (document.isNull()) {
            completion(CGPoint{0, 0}, std::nullopt);
            return;
        }
        const double longitude =
            HVKitGDataAdditions::doubleForXPath(document, QStringLiteral("./IPInformation/Longitude"));
        const double latitude = HVKitGDataAdditions::doubleForXPath(document, QStringLiteral("./IPInformation/Latitude"));
        const double certainty =
            HVKitGDataAdditions::doubleForXPath(document, QStringLiteral("./IPInformation/Certainty"));
        // The position is not written to the log.
        completion(CGPoint{longitude, latitude}, certainty / 100.0);
    });
}

void HVInternetUtilities::setCurrentGeoLocation(CGPoint location)
{
    if (location.x == 0 || location.y == 0)
        return;
    _lastLocation = location;
    _lastCertainty = 1.0;
    saveCurrentGeoLocationWithCertainty();
}

void HVInternetUtilities::saveCurrentGeoLocationWithCertainty()
{
    if (_lastLocation.x == 0 || _lastLocation.y == 0)
        return;
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    platform::UserDefaults::standard().setString(
        QString::asprintf("%f,%f,%f,%f", now, _lastCertainty, _lastLocation.x, _lastLocation.y),
        GeoLocationDefaultsKey);
}

void HVInternetUtilities::loadCurrentGeoLocationWithCertainty()
{
    if (_lastLocation.x != 0 || _lastLocation.y != 0)
        return;
    const QString stored = platform::UserDefaults::standard().stringForKey(GeoLocationDefaultsKey);
    if (stored.isEmpty())
        return;
    const QStringList fields = stored.split(QLatin1Char(','));
    const auto field = [&fields](int index) { return index < fields.size() ? fields.at(index).toDouble() : 0.0; };
    const double time = field(0);
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    if (now - time > kGeoLocationMaximumAge)
        return;
    _lastCertainty = field(1);
    _lastLocation = CGPoint{field(2), field(3)};
}
