#include "AppController.h"

#include "Application+HVKitAdditions.h"
#include "HVInternetUtilities.h"
#include "HVStringLocalizer.h"
#include "HVUsageStatistic.h"
#include "PreferenceController.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/PlaceholderAddress.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"
#include "Platform/Net/URLSessionConfiguration.h"

#include <cmath>

namespace AppControllerVersionCheck {

// The check is one short request: it must not hold a connection for long.
constexpr double RequestTimeout = 30.0;
// However steadily bytes arrive, the check gives up after a minute: twice the idle time-out.
constexpr double RequestDeadline = 60.0;
// The answer is a version number; a few KiB leave room for a server's short notice page.
constexpr qint64 MaximumAnswerLength = 4096;
// Characters of the answer that reach the log: more than any version number has.
constexpr qsizetype LoggedVersionLength = 32;

// The answer as the log shows it: its printable ASCII start, up to the first other byte, cut
// to a version's length, so that no server can write what it likes into the log.
QString loggedVersion(const QByteArray &answer)
{
    qsizetype length = 0;
    while (length < answer.size() && length < LoggedVersionLength && answer[length] >= 0x20 && answer[length] < 0x7f)
        ++length;
    return QString::fromLatin1(answer.left(length));
}

std::optional<platform::Date> lastCheck()
{
    const QVariant stored = platform::UserDefaults::standard().objectForKey(AppController::LastVersionCheckKey);
    if (stored.canConvert<platform::Date>() && stored.metaType() == QMetaType::fromType<platform::Date>())
        return stored.value<platform::Date>();
    if (stored.metaType() == QMetaType::fromType<QDateTime>())
        return platform::Date::fromDateTime(stored.toDateTime());
    return std::nullopt;
}

QString usageSummary()
{
    // Usage is sent only when the user agreed to usage statistics; otherwise "0", as for an
    // empty summary.
    const std::shared_ptr<HVUsageStatistic> &statistic = HVUsageStatistic::sharedInstance();
    if (!statistic || !statistic->isEnabled())
        return QStringLiteral("0");
    const QString summary = statistic->serializedString();
    return summary.isEmpty() ? QStringLiteral("0") : summary;
}

// Degrees to a cell of a thousandth of the full circle, counted from -180.
long coarseCell(double degrees)
{
    return static_cast<long>((degrees / 360.0 + 0.5) * 1000.0);
}

} // namespace AppControllerVersionCheck

using namespace AppControllerVersionCheck;

QUrl AppController::versionCheckURL() const
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString version =
        platform::Bundle::main().objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey).toString();
    const double systemVersion = std::floor(HVKitAdditions::systemVersion()) - 100.0;
    const QStringList values{
        version,
        QString::number(defaults.integerForKey(DocumentsSaveCountKey)),
        QString::number(defaults.integerForKey(RunLogEntriesCountKey)),
        QStringLiteral("000-000"),
        QString::asprintf("%.0f", systemVersion),
        usageSummary(),
    };
    QString address = setting(VersionCheckServerURLKey);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return QUrl(address + VersionCheckPath + QStringLiteral("?v=") + values.join(QLatin1Char('-')));
}

void AppController::pingStatistic(const QVariant &)
{
    // The preferences' "check version automatically" box turns the whole request off; the
    // registered value is on.
    if (const QVariant automatically = platform::UserDefaults::standard().objectForKey(MRCheckVersionAutomaticallyKey);
        automatically.isValid() && !automatically.toBool())
        return;
    if (!isInternetAvailable(false))
        return;
    const platform::Date now = platform::Date::now();
    if (const std::optional<platform::Date> last = lastCheck(); last && last->timeIntervalSinceDate(now) + VersionCheckInterval > 0)
        return;
    const QUrl url = versionCheckURL();
    // Until an installation names its server, the request (with its counts) goes nowhere; no day
    // is counted, so naming one later sends at the next network change.
    if (platform::PlaceholderAddress::refuse(url, VersionCheckServerURLKey))
        return;
    platform::systemLog(QStringLiteral("pingStatistic: %1").arg(url.toString()));
    // The day's check counts from the moment it is sent, whatever its answer: reachability
    // changes while the request runs do not send another.
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setObject(QVariant::fromValue(now), LastVersionCheckKey);
    defaults.synchronize();
    if (!_versionCheckSession)
        _versionCheckSession = platform::URLSession::create(platform::URLSessionConfiguration(), platform::DispatchQueue::main());
    platform::URLRequest request(url, RequestTimeout);
    request.deadlineInterval = RequestDeadline;
    request.maximumBodyLength = MaximumAnswerLength;
    const auto task = _versionCheckSession->dataTask(
        request,
        [](const QByteArray &data, const std::shared_ptr<const platform::HTTPURLResponse> &response, const platform::Error &error) {
            const bool answered = error.isNull() && response && response->statusCode >= 200 && response->statusCode < 300;
            platform::systemLog(QStringLiteral("onlineVersionNumber: %1")
                                    .arg(answered ? loggedVersion(data) : QStringLiteral("(null)")));
        });
    task->resume();
}

bool AppController::isInternetAvailable(bool alert)
{
    const std::shared_ptr<HVInternetUtilities> &utilities = HVInternetUtilities::sharedInstance();
    const bool available = utilities && utilities->isInternetAvailable();
    if (!available && alert)
        showNoInternertConnectionAlert();
    return available;
}

void AppController::showNoInternertConnectionAlert()
{
    const platform::Bundle &bundle = platform::Bundle::main();
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        bundle.localizedStringForKey(QStringLiteral("noInternetConnection"), {}, {}),
        bundle.localizedStringForKey(QStringLiteral("noInternetConnectionDetail"), {}, {}));
    alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
    alert->showModalForWindow(nullptr);
}

void AppController::checkInternetAvailable()
{
    isInternetAvailable(false);
}

QString AppController::coarseLocation(const GeoPoint &point)
{
    const bool zero = point.x == HVZeroGeoPoint.x && point.y == HVZeroGeoPoint.y && point.lon == HVZeroGeoPoint.lon
                      && point.lat == HVZeroGeoPoint.lat;
    if (zero)
        return QStringLiteral("000-000");
    return QStringLiteral("%1-%2").arg(coarseCell(point.lat)).arg(coarseCell(point.lon));
}

void AppController::updateLastLocation(const GeoPoint &point)
{
    const QString location = coarseLocation(point);
    if (location != QLatin1String("000-000")) {
        if (const std::shared_ptr<HVInternetUtilities> &utilities = HVInternetUtilities::sharedInstance())
            utilities->setCurrentGeoLocation(CGPoint{point.lon, point.lat});
    }
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setString(location, DocumentsSaveOriginKey);
    defaults.synchronize();
}
