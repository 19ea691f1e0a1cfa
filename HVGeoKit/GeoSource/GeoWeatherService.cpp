/*
 * Turns a weather request into a web address, downloads the reply and writes the decoded answer or
 * an error back into the same request. The request carries the state of a look-up from step to
 * step: its service number picks both the address and the decoder, and its error decides whether a
 * second source is asked. Failures are not returned or thrown but stored as the request's error,
 * so the finish block has to look there first. The decoders write an answer only after their
 * checks have passed, so a rejected reply leaves the earlier temperature in place.
 */
#include "GeoWeatherService.h"

#include "GeoServiceSettings.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVTraceLog.h"
#include "String+Components.h"
#include "TBDispatchQueue.h"
#include "XMLDocument+HVKitGDataAdditions.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/Scanner.h"
#include "Platform/Net/URLError.h"
#include "Platform/XML/XMLDocument.h"

#include <QDateTime>

using platform::Error;
using platform::XMLDocument;

namespace GeoWeatherServiceDetail {

// A reply that reads as a temperature below this is no answer.
constexpr double LowestTemperature = -1000;

const QString ConnectionFailure = QStringLiteral("Connection Failure");
const QString GeoNamesNotAvailable = QStringLiteral("The service for weather data seems not to be available.");
const QString CurrentObservationNotAvailable = QStringLiteral("The service seems not to be available.");
const QString DailyHistoryNotText = QStringLiteral("The service for weather history seems not to be available.");
// The three datapoint texts tell apart where a reading was rejected: this one is for a GeoNames
// temperature below the limit, "(1)" for an empty current observation and "(2)" for a current
// observation below the limit.
const QString DatapointNotLoaded = QStringLiteral("The weather condition for at least one datapoint could not be loaded.");
const QString DatapointEmpty = QStringLiteral("The weather condition for at least one datapoint could not be loaded. (1)");
const QString DatapointTooLow = QStringLiteral("The weather condition for at least one datapoint could not be loaded. (2)");
const QString HistoryNotAvailable =
    QStringLiteral("Weather conditions for the given location and time are not available.");
const QString NoAddress = QStringLiteral("The address of the weather service is not set.");
const QString InvalidCoordinate = QStringLiteral("The location of the weather request is not valid.");

// Numbers in addresses are written in the C locale, as "%f" gives them: QString::asprintf
// ignores the user's locale.
QString fixed(double value)
{
    // Six decimals and no exponent: 47.3 becomes "47.300000" and 0.00001 becomes "0.000010".
    return QString::asprintf("%f", value);
}

} // namespace GeoWeatherServiceDetail

using namespace GeoWeatherServiceDetail;

const std::shared_ptr<GeoWeatherService> &GeoWeatherService::sharedInstance()
{
    // Built on the first call, once even when several threads arrive together. It has to be held
    // by a shared_ptr because the look-ups call shared_from_this().
    static const std::shared_ptr<GeoWeatherService> instance = std::make_shared<GeoWeatherService>();
    return instance;
}

// Settles the source, then runs one or two passes of fetchFromSource(). The first pass ends in a
// continuation that either finishes or switches the request to the fallback source and starts the
// second pass.
void GeoWeatherService::fetchWeatherConditions(const std::shared_ptr<GeoWeatherServiceRequest> &request,
                                               FinishBlock didFinishBlock)
{
    if (!request) {
        HVDebugBreak(QStringLiteral("#ensure failed for request != nil"));
        // The finish block is run even without a request, so a caller waiting for it is not left
        // hanging.
        if (didFinishBlock)
            TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock(std::move(didFinishBlock));
        return;
    }
    // An explicitly chosen source is kept, even when the request also has a date. Otherwise a
    // request with a date goes from 0 to 3 (daily history) and one without goes from 0 to 1
    // (GeoNames). The choice is stored in the request because the address, the decoder and the
    // fallback test below all read it from there.
    if (request->service() == GeoWeatherServiceUnspecified)
        request->setService(request->date() ? GeoWeatherServiceDailyHistory : GeoWeatherServiceGeoNames);

    // Holds the request until the look-up is over, so the caller may drop its own pointer. The
    // caller's block must run before dispose(), which clears the error and the date the block may
    // want to read.
    auto finish = [request, didFinishBlock = std::move(didFinishBlock)] {
        if (didFinishBlock)
            didFinishBlock();
        request->dispose();
    };
    // The shared instance lives for the whole process; a service of the caller's own is kept
    // alive until its look-up has finished.
    auto self = std::static_pointer_cast<const GeoWeatherService>(shared_from_this());
    fetchFromSource(request, [self, request, finish = std::move(finish)] {
        // Only a failed GeoNames pass goes on to a second source. A success ends here, and so does
        // a failed daily history, since current weather would be no answer for a past day.
        if (request->error().isNull() || request->service() != GeoWeatherServiceGeoNames) {
            finish();
            return;
        }
        // Whatever made GeoNames fail, the current observation may still answer; only its
        // outcome counts.
        request->setService(GeoWeatherServiceCurrentObservation);
        // The decoders set an error on failure but do not clear one on success. Without this reset
        // a good current observation would still carry the GeoNames error and look failed.
        request->setError(Error());
        // The second pass gets the plain finish block and not this continuation, so there is no
        // third attempt.
        self->fetchFromSource(request, finish);
    });
}

// One pass for the source currently set in the request. The outcome is left in the request, and
// the block is called whether the pass succeeded or not, as it is the only thing that moves the
// look-up on.
void GeoWeatherService::fetchFromSource(const std::shared_ptr<GeoWeatherServiceRequest> &request, FinishBlock block) const
{
    const QUrl url = requestURLForRequest(*request);
    if (url.isEmpty()) {
        // The empty address does not say what was wrong, so the coordinate is tested again to pick
        // the text. Causes other than the coordinate, among them an unset GeoNames user name, are
        // reported as NoAddress.
        const bool validCoordinate = CLLocationCoordinate2DIsValid(request->coordinate());
        request->setError(makeErrorWithReason(validCoordinate ? NoAddress : InvalidCoordinate));
        // Queued instead of called directly, so that the block runs after this method has
        // returned, as it does after a download.
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock(std::move(block));
        return;
    }
    auto self = std::static_pointer_cast<const GeoWeatherService>(shared_from_this());
    // The manager may call back again after a rejected result; the look-up goes on only once.
    auto called = std::make_shared<bool>(false);
    // The flag is shared through a pointer because the callback may be copied: the copies must see
    // the same flag, and a plain captured bool could not be changed inside this lambda.
    HVDownloadManager3::mainManager()->fetchURL(
        url, [self, request, block = std::move(block), called](const QByteArray &data, const Error &error,
                                                             std::uint64_t *, HVDownloadResultStats) {
            if (*called)
                return;
            *called = true;
            // A download error can quote the failing address, which holds the user name for
            // GeoNames, so it is redacted before it is stored. Decoding relies on the request
            // still having the service the address was built for; the fallback changes it only
            // later, inside the block.
            if (!error.isNull())
                request->setError(self->redactedError(error));
            else
                self->decodeWeatherData(data, *request);
            block();
        });
}

// Builds the address as text from the base address and the source's fixed path and query. An empty
// result means that something needed is missing, and fetchFromSource() turns that into an error.
QUrl GeoWeatherService::requestURLForRequest(const GeoWeatherServiceRequest &request) const
{
    const CLLocationCoordinate2D coordinate = request.coordinate();
    // A coordinate outside the world (or NaN) would be sent as text such as "nan".
    if (!CLLocationCoordinate2DIsValid(coordinate) && request.service() != GeoWeatherServiceUnspecified)
        return {};
    QString text;
    switch (request.service()) {
    case GeoWeatherServiceGeoNames: {
        // The secure variant of the base address is used here because this query carries the
        // account's user name; the other two sources send no account and use the plain variant.
        const QUrl base = GeoServiceSettings::secureBaseAddressForKey(GeoNamesBaseAddressKey);
        const QString userName = geoNamesUserName();
        if (base.isEmpty() || userName.isEmpty())
            return {};
        // The user name is a setting: encoded, it cannot add parameters of its own to the query.
        text = GeoServiceSettings::baseAddressText(base)
               + QStringLiteral("/findNearByWeatherXML?lat=%1&lng=%2&username=")
                     .arg(fixed(coordinate.latitude), fixed(coordinate.longitude))
               + QString::fromLatin1(QUrl::toPercentEncoding(userName));
        break;
    }
    case GeoWeatherServiceCurrentObservation: {
        const QUrl base = GeoServiceSettings::baseAddressForKey(CurrentObservationBaseAddressKey);
        if (base.isEmpty())
            return {};
        text = GeoServiceSettings::baseAddressText(base)
               + QStringLiteral("/auto/wui/geo/WXCurrentObXML/index.xml?query=%1,%2")
                     .arg(fixed(coordinate.latitude), fixed(coordinate.longitude));
        break;
    }
    case GeoWeatherServiceDailyHistory: {
        const QUrl base = GeoServiceSettings::baseAddressForKey(DailyHistoryBaseAddressKey);
        const std::optional<platform::Date> date = request.date();
        // The date is checked here as well, because a caller can choose the daily history
        // explicitly without giving a day.
        if (base.isEmpty() || !date)
            return {};
        // The day as the user sees it: in the local time zone.
        const QDate day = date->toDateTime().toLocalTime().date();
        // The two-value arg() fills %1 and %2 together; each following call then fills the lowest
        // marker left, so the order month, day, year must match %3, %4, %5. The parts are not
        // padded: 3 July 2014 gives month=7&day=3&year=2014. A moment of 23:30 UTC on that day is
        // sent as day=4 for a user two hours ahead of UTC.
        text = GeoServiceSettings::baseAddressText(base)
               + QStringLiteral("/cgi-bin/findweather/getForecast?airportorwmo=query&historytype=DailyHistory"
                                "&backurl=/history/index.html&code=%1,%2&month=%3&day=%4&year=%5")
                     .arg(fixed(coordinate.latitude), fixed(coordinate.longitude))
                     .arg(day.month())
                     .arg(day.day())
                     .arg(day.year());
        break;
    }
    case GeoWeatherServiceUnspecified:
        HVDebugBreak(QStringLiteral("GeoWeatherServiceGeoNamesInitialized"));
        return {};
    // The service is held as a plain 64-bit integer, so setService() can store a number outside
    // the enumeration; such a request gets no address.
    default:
        HVDebugBreak(QStringLiteral("#ensure failed for switch(request.service()):%1").arg(request.service()));
        return {};
    }
    // The text is already percent-encoded, so it is parsed as such and not encoded a second time.
    // Strict mode does not repair malformed escapes.
    return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
}

// The reply itself is not examined to find its format: the request's service alone selects the
// decoder, so it must still be the one the reply was asked from.
void GeoWeatherService::decodeWeatherData(const QByteArray &data, GeoWeatherServiceRequest &request) const
{
    switch (request.service()) {
    case GeoWeatherServiceGeoNames:
        decodeGeoNamesData(data, request);
        break;
    case GeoWeatherServiceCurrentObservation:
        decodeCurrentObservationData(data, request);
        break;
    case GeoWeatherServiceDailyHistory:
        decodeDailyHistoryData(data, request);
        break;
    case GeoWeatherServiceUnspecified:
        HVDebugBreak(QStringLiteral("GeoWeatherServiceGeoNamesInitialized"));
        break;
    default:
        HVDebugBreak(QStringLiteral("#ensure failed for switch(request.service()):%1").arg(request.service()));
        break;
    }
}

// Checks run from the outside in: is it XML, does it have a temperature, is the temperature
// plausible. The setters come last, so a failed reply changes nothing but the error.
void GeoWeatherService::decodeGeoNamesData(const QByteArray &data, GeoWeatherServiceRequest &request) const
{
    // The XML reader never loads a document type definition or replaces entities, so a reply
    // cannot make it read a file or another address.
    const XMLDocument document = XMLDocument::fromData(data);
    if (document.isNull()) {
        request.setError(makeErrorWithReason(GeoNamesNotAvailable));
        return;
    }
    const QString temperaturePath = QStringLiteral("./geonames/observation/temperature");
    if (!HVKitGDataAdditions::hasElementsForXPath(document, temperaturePath)) {
        // The service says why in its status element, e.g. that the account's limit is spent;
        // that text names the account.
        const QString message = HVKitCoreAdditions::stringForAttribute(document.rootElement(), QStringLiteral("message"),
                                                                       QStringLiteral("./status"));
        // Without a message the null string is passed on, and makeErrorWithReason() then leaves
        // the recovery suggestion out. A message is redacted first because the error is logged as
        // soon as it is made.
        request.setError(makeErrorWithReason(message.isNull() ? QString() : redactedText(message)));
        return;
    }
    const double temperature = HVKitGDataAdditions::floatForXPath(document, temperaturePath);
    // The limit lies far below absolute zero (-273.15), so no real reading is lost: -40 passes,
    // while -9999 is rejected. UndefinedTemperature would be rejected too.
    if (temperature < LowestTemperature) {
        request.setError(makeErrorWithReason(DatapointNotLoaded));
        return;
    }
    request.setTemperature(temperature);
    // From here on the date is the time of the observation and no longer a day asked for. That is
    // harmless to the choice of source, which fetchWeatherConditions() has already made.
    request.setDate(HVKitGDataAdditions::dateForXPath(document, QStringLiteral("./geonames/observation/observationTime")));
    request.setClouds(HVKitGDataAdditions::stringForXPath(document, QStringLiteral("./geonames/observation/clouds")));
    request.setWeatherCondition(
        HVKitGDataAdditions::stringForXPath(document, QStringLiteral("./geonames/observation/weatherCondition")));
}

// Works like the GeoNames decoder but reads the temperature as text first, so that a missing or
// empty element can be told from a number.
void GeoWeatherService::decodeCurrentObservationData(const QByteArray &data, GeoWeatherServiceRequest &request) const
{
    const XMLDocument document = XMLDocument::fromData(data);
    if (document.isNull()) {
        request.setError(makeErrorWithReason(CurrentObservationNotAvailable));
        return;
    }
    const QString text = HVKitGDataAdditions::stringForXPath(document, QStringLiteral("./current_observation/temp_c"));
    if (text.isEmpty()) {
        request.setError(makeErrorWithReason(DatapointEmpty));
        return;
    }
    // Passing through float rounds to single precision: "21.3" is stored as about 21.2999992,
    // which still prints as 21.300 in the request's description.
    const double temperature = double(float(platform::Scanner::doubleValueOfString(text)));
    if (temperature < LowestTemperature) {
        request.setError(makeErrorWithReason(DatapointTooLow));
        return;
    }
    const QString weather = HVKitGDataAdditions::stringForXPath(document, QStringLiteral("./current_observation/weather"));
    request.setTemperature(temperature);
    // No observation time is read from this reply, so the moment of decoding stands in for it.
    request.setDate(platform::Date::now());
    // The single weather text of this source fills both descriptions.
    request.setClouds(weather);
    request.setWeatherCondition(weather);
    HVTrace(request.description());
}

// Scrapes the page with a scanner that only moves forward, so the order of the scans is the order
// of the markup. A marker that is not found ends in an empty or non-numeric value and so in the
// HistoryNotAvailable error.
void GeoWeatherService::decodeDailyHistoryData(const QByteArray &data, GeoWeatherServiceRequest &request) const
{
    const QString text = Components::stringFromArbitraryData(data);
    if (text.isNull()) {
        request.setError(makeErrorWithReason(DailyHistoryNotText));
        return;
    }
    // The first value of the page's history table stands in a span of class "wx-value", its
    // unit in the span after it: ...historyTable...<span class="wx-value">50</span>&nbsp;
    // <span class="wx-unit">&deg;F</span>. The value text starts inside the opening tag; the
    // "<" put in front of it closes that tag again for the stripping of tags.
    platform::Scanner scanner(text);
    // Moving to the table first keeps an earlier "wx-value" on the page from being taken for the
    // day's value.
    scanner.scanUpToString(QStringLiteral("historyTable"));
    scanner.scanUpToString(QStringLiteral("wx-value"));
    QString valueText;
    scanner.scanUpToString(QStringLiteral("</span>"), &valueText);
    // The closing tag has to be consumed; otherwise the next scan would stop at it at once and the
    // unit would be empty.
    scanner.scanString(QStringLiteral("</span>"));
    QString unitText;
    scanner.scanUpToString(QStringLiteral("</span>"), &unitText);

    // A value without a number would otherwise read as 0 degrees, a plausible but false answer.
    double value = 0;
    platform::Scanner number(Components::stringByStrippingTags(QStringLiteral("<") + valueText));
    // For the sample markup valueText is 'wx-value">50'; with the "<" in front, stripping leaves
    // "50", which scans as 50.
    if (valueText.isEmpty() || !number.scanDouble(&value)) {
        request.setError(makeErrorWithReason(HistoryNotAvailable));
        return;
    }
    // The unit text still has its opening markup in front, so only its last letter is compared.
    // With "F", 50 becomes (50 - 32) / 1.8 = 10; a value with another unit is stored unchanged.
    if (unitText.endsWith(u'F'))
        value = (value - 32) / 1.8;
    // Only the temperature is set: the date remains the day asked for, and the descriptions stay
    // as they were.
    request.setTemperature(value);
    HVTrace(QStringLiteral("%1 %2 > %3 °C").arg(valueText, unitText, QString::asprintf("%.3f", value)));
}

// The reason goes into the log as it stands, so a caller passing text that came from a server must
// redact it first, as decodeGeoNamesData() does.
Error GeoWeatherService::makeErrorWithReason(const QString &reason) const
{
    QVariantMap userInfo;
    userInfo.insert(Error::LocalizedDescriptionKey, ConnectionFailure);
    if (!reason.isNull())
        userInfo.insert(Error::LocalizedRecoverySuggestionKey, reason);
    const Error error(Error::UrlDomain, platform::URLError::ResourceUnavailable, userInfo);
    HVLogError(error);
    return error;
}

// Asked from the settings at each use and not kept here, so the address and the redaction both
// work from the current setting.
QString GeoWeatherService::geoNamesUserName() const
{
    return GeoServiceSettings::stringForKey(GeoNamesAccountUserNameKey);
}

QString GeoWeatherService::redactedText(const QString &text) const
{
    return GeoServiceSettings::redactedSecrets(text, {GeoNamesAccountUserNameKey});
}

// Hands redactedText() over as the function to apply, so download errors and GeoNames status
// messages are cleaned by the same rule.
Error GeoWeatherService::redactedError(const Error &error) const
{
    return GeoServiceSettings::redactedError(error, [this](const QString &text) { return redactedText(text); });
}
