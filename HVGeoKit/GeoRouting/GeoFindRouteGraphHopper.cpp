/*
 * Fetches a route between via points from a GraphHopper server and turns the answer into a track.
 * findRouteWithRequest first has the URL built, which may take a question to the server about
 * elevation data in the area, then downloads the route, decodes the polyline into the request and
 * reports the request's error. API key, cache folder, areas with elevation and the request limit
 * flag are shared by all instances. A status 429 on either question sets that flag, and
 * canEvaluatePredicate then refuses further requests.
 */
#include "GeoFindRouteGraphHopper.h"

#include "Bundle+HVKitAdditions.h"
#include "CLLocation+CLLocationAdditions.h"
#include "Error+TBExtensions.h"
#include "GeoFindRouteService.h"
#include "GeoPolylineDecoder.h"
#include "GeoServiceSettings.h"
#include "HVCGRectCollection.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadRedaction.h"
#include "HVTraceLog.h"
#include "MKGeometry.h"
#include "String+Components.h"
#include "TBDebugSwitchOption.h"
#include "dbgRoutingGroup.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <mutex>

// While set, an elevation question that the known areas cannot settle ends in a made-up error with
// status 429 instead of a download. The error takes the same way as a real one, so
// findRouteWithRequest also sets apiLimitReached, which stays set when the switch is turned off
// again.
std::atomic<bool> GeoFindRouteGraphHopper::dbgGeoFindRouteGraphHopperAPILimitReached {false};

namespace GeoFindRouteGraphHopperState {

const auto registration
    = platform::ClassRegistration<GeoFindRouteGraphHopper>(QStringLiteral("GeoFindRouteGraphHopper"));

// __POINTS__ is followed directly by the next parameter, so the text put there has to end in "&".
// __ELEVATION__ brings its own leading "&" and may be replaced by nothing.
const QString RouteTemplate = QStringLiteral(
    "/api/1/route?__POINTS__type=json&instructions=false&vehicle=__VEHICLE__&locale=en-en&encodedPolyline=true"
    "__ELEVATION__&key=__APIKEY__");
// The entry of an error's userInfo in which the HTTP status is looked up, for the limit test as
// well as for the usage events.
const QString StatusCodeKey = QStringLiteral("statusCode");
// Written into the route URL and later searched for in it by decodeTrackFromString to learn how
// many values a point has; both uses need the same text.
const QString ElevationParameter = QStringLiteral("&elevation=true");
// Answers are logged up to this many characters; a route answer can be large.
constexpr qsizetype LoggedAnswerLength = 4096;

// Values kept for the life of the process, touched on the provider's queue (the main queue);
// the key and the cache folder are made under the lock, as the first use may come from
// anywhere.
std::atomic<bool> apiLimitReached {false};
// Map rectangles for which the server has confirmed elevation; null until the first one. Negative
// answers leave no trace here.
std::shared_ptr<HVCGRectCollection> elevationAreas;
// Guards the key, its label, the cache folder and the event handler. It is not recursive: a
// function that holds it must not call another one that takes it.
std::mutex onceMutex;
// Kept apart from the key because an empty key is a possible result of reading the settings and
// must not cause another reading each time.
bool hasAPIKey = false;
QString apiKey;
QString apiKeyLabel;
QString cacheDirectory;
GeoFindRouteGraphHopper::UsageEventHandler usageEventHandler;

// The map rectangle of a region: the map points of its north-west and south-east corners.
CGRect mapRectForRegion(const GeoLocationRegion &region)
{
    // Half the span goes to each side of the center: center 47, 11 with spans 2 and 4 gives the
    // corners 48, 9 and 46, 13. Taking the minimum and the absolute difference below keeps width
    // and height from becoming negative, whichever corner has the larger map point.
    const double halfLatitude = region.span.latitudeDelta * 0.5;
    const double halfLongitude = region.span.longitudeDelta * 0.5;
    const MKMapPoint a
        = MKMapPointForCoordinate({region.center.latitude + halfLatitude, region.center.longitude - halfLongitude});
    const MKMapPoint b
        = MKMapPointForCoordinate({region.center.latitude - halfLatitude, region.center.longitude + halfLongitude});
    return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

QString percentEncoded(const QString &text)
{
    // Keeps a key with reserved characters inside its own parameter: "a&b" becomes "a%26b" and
    // cannot start a new one.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The debug switch joins the "Routing" group of the debug menu.
const bool createOptiondbgGeoFindRouteGraphHopperAPILimitReached
    = (dbgRoutingGroup::classRegistration().operation(
           QStringLiteral("createOptiondbgGeoFindRouteGraphHopperAPILimitReached"),
           &dbgRoutingGroup::createOptiondbgGeoFindRouteGraphHopperAPILimitReached),
       true);

} // namespace GeoFindRouteGraphHopperState

void dbgRoutingGroup::createOptiondbgGeoFindRouteGraphHopperAPILimitReached()
{
    // The option is given the address of the flag, which is static and therefore outlives any menu
    // that holds the option.
    addOption(std::make_shared<TBDebugSwitchOption>(QStringLiteral("GraphHopperAPILimitReached"), QString(),
                                                    &GeoFindRouteGraphHopper::dbgGeoFindRouteGraphHopperAPILimitReached,
                                                    false,
                                                    QStringLiteral("dbgGeoFindRouteGraphHopperAPILimitReached")));
}

GeoFindRouteGraphHopper::GeoFindRouteGraphHopper(TBDispatchQueuePtr dispatchQueue)
    : _dispatchQueue(std::move(dispatchQueue))
{ }

std::shared_ptr<GeoFindRouteGraphHopper> GeoFindRouteGraphHopper::initOnDispatchQueue(
    const TBDispatchQueuePtr &dispatchQueue)
{
    // An instance has to be owned by a shared_ptr, because findRouteWithRequest and
    // urlRequestForGraphHopperRequest call shared_from_this().
    return std::make_shared<GeoFindRouteGraphHopper>(dispatchQueue);
}

QString GeoFindRouteGraphHopper::classIdentifier()
{
    return QStringLiteral("com.graphhopper.routing");
}

// Reports a call from the wrong queue, and a missing queue counts as wrong. The callers here
// ignore the result, so after a report the work goes on.
bool GeoFindRouteGraphHopper::ensureOnQueue() const
{
    if (_dispatchQueue && _dispatchQueue->isCurrentDispatchQueue())
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
}

void GeoFindRouteGraphHopper::dispose()
{
    ensureOnQueue();
    // Only marks the provider. Downloads keep running; the answer to a route download is dropped
    // when it arrives and finds the mark.
    _disposed = true;
}

// ---- Provider ----

bool GeoFindRouteGraphHopper::canEvaluatePredicate(const GeoFindRoutePredicatePtr &predicate,
                                                   const QList<GeoFindRouteTransitLocationPtr> &)
{
    // The limit flag lasts for the life of the process, so after one status 429 no predicate is
    // accepted any more. The via points have no influence on the answer.
    if (GeoFindRouteGraphHopperState::apiLimitReached.load() || !predicate)
        return false;
    if (!predicate->isShorestDistance() || predicate->offline() == 1)
        return false;
    // Without a key or an address there is nobody to ask.
    return !apiKeyForGraphHopper().isEmpty() && !urlTemplateForGraphHopper().isEmpty();
}

bool GeoFindRouteGraphHopper::isConfigured() const
{
    // Leaves out the limit flag and the predicate, and so stays true after the limit has been
    // reached, when canEvaluatePredicate already answers false.
    return !apiKeyForGraphHopper().isEmpty() && !urlTemplateForGraphHopper().isEmpty();
}

void GeoFindRouteGraphHopper::findRouteWithRequest(const GeoFindRouteRequestPtr &request,
                                                   const ProgressHandler &progressHandler,
                                                   const CompletionHandler &completionHandler)
{
    HVEnsureNotNil(request);
    HVEnsureNotNil(progressHandler);
    HVEnsureNotNil(completionHandler);
    const CompletionHandler completion = completionHandler ? completionHandler : [](const platform::Error &) {};
    if (!request)
        return;
    HVEnsureNotNil(request->parentRequest());
    if (request->provider() != GeoFindRouteServiceGraphHopper)
        hvdebug::fail(
            HV_CHECK_SITE(false),
            QStringLiteral("%1 == %2 (%3 == %4)")
                .arg(QStringLiteral("segmentRequest.provider"), QStringLiteral("GeoFindRouteServiceGraphHopper"))
                .arg(request->provider())
                .arg(int(GeoFindRouteServiceGraphHopper)));
    HVEnsureEqualInts(request->transitLocations().size(), 2);
    ensureOnQueue();

    // The callbacks hold the request strongly but the provider weakly, so a pending download does
    // not keep the provider alive. Once the provider is gone they return silently, and completion
    // is not called.
    const std::weak_ptr<GeoFindRouteGraphHopper> weak
        = std::static_pointer_cast<GeoFindRouteGraphHopper>(shared_from_this());
    urlRequestForRequest(
        request,
        [weak, request, completion](const std::shared_ptr<HVURLRequest> &urlRequest, const platform::Error &urlError) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (urlError || !urlRequest) {
                // A callback with neither error nor URL request still has to end in an error, so
                // one for an unavailable service is made up.
                platform::Error error = urlError
                    ? urlError
                    : GeoFindRouteService::makeErrorForServiceUnavailableWithUnderlyingError(platform::Error(),
                                                                                             TB_ERROR_ORIGIN);
                // The status is looked up in the error as it came in, before another error is
                // wrapped around it. The test also sets the process-wide limit flag, so it must
                // not be dropped as a mere query.
                if (validateAPILimitReachedFromError(error))
                    error = GeoFindRouteService::makeErrorForServiceUnavailableWithUnderlyingError(error,
                                                                                                   TB_ERROR_ORIGIN);
                // Redaction comes last, so that it also runs over the error made by the wrapping
                // above.
                completion(redactedError(error));
                return;
            }
            // Has to be set before the download starts: decodeDownloadRequest checks for it, and
            // decodeTrackFromString reads from its URL whether the points carry an altitude.
            // Without it a three-valued polyline would be decoded as pairs.
            request->setUrlRequest(urlRequest);
            self->downloadManager()->downloadURLRequest(
                urlRequest, downloadManagerConfiguration(),
                [weak, request, completion](const QByteArray &data, const platform::Error &error,
                                            std::uint64_t *rewriteState, HVDownloadResultStats stats) {
                    // Any wait may have ended in a disposal. The answer is then neither counted
                    // nor decoded, and the caller hears nothing more.
                    const auto provider = weak.lock();
                    if (!provider || provider->isDisposed() || request->isDisposed())
                        return;
                    // Only answers that came over the network are reported as usage; one from a
                    // cache cost no request.
                    if (stats.source == HVDownloadResultSourceNetwork)
                        trackEventWithKey(QStringLiteral("findRoute"), error);
                    // The result is left in the request, either a track or an error, which is why
                    // the error for completion is read back from there and is empty on success.
                    provider->decodeDownloadRequest(request, data, error);
                    const platform::Error result = request->error();
                    // No route between the points: the download manager answers this URL as
                    // unavailable for a while instead of asking again.
                    if (result && result.domain() == GeoFindRouteService::ErrorDomain
                        && result.code() == GeoFindRouteService::ErrorFailedPathBetweenTransits && rewriteState)
                        *rewriteState = HVDownloadRewriteStateResourceUnavailable;
                    completion(result);
                });
        });
}

void GeoFindRouteGraphHopper::cancelRequest(const GeoFindRouteRequestPtr &request)
{
    if (!request)
        return;
    // The group belongs to the root request, so cancelling one segment also cancels the route
    // downloads of its sibling segments. The elevation question is started through fetchURL
    // without this group and is not reached from here.
    downloadManager()->cancelGroup(groupIdentifierForRequest(request));
}

// ---- Process-wide values ----

bool GeoFindRouteGraphHopper::hasAPILimitReached()
{
    return GeoFindRouteGraphHopperState::apiLimitReached.load();
}

QString GeoFindRouteGraphHopper::applicationCachesDirectory()
{
    std::lock_guard guard(GeoFindRouteGraphHopperState::onceMutex);
    // An empty path stands for "not made yet". Path and file manager are set up with the lock
    // held, so nothing called in this block may come back to a function that takes onceMutex.
    if (GeoFindRouteGraphHopperState::cacheDirectory.isEmpty()) {
        GeoFindRouteGraphHopperState::cacheDirectory
            = QDir(HVKitAdditions::applicationCacheFolder()).filePath(QStringLiteral("GraphHopper"));
        HVDispatchFileManager::fileManagerForDirectory(GeoFindRouteGraphHopperState::cacheDirectory);
    }
    return GeoFindRouteGraphHopperState::cacheDirectory;
}

QString GeoFindRouteGraphHopper::diskCachePathForURLRequest(const HVURLRequest &urlRequest)
{
    // A missing response type is reported but does not stop the path from being made; the name
    // then simply has no extension.
    hvdebug::checkNil(urlRequest.responseType(), false, "urlRequest.responseType", "", HV_CHECK_SITE(false));
    const QString signature = urlRequest.signature();
    QString name = signature;
    if (!urlRequest.responseType().isEmpty())
        name += QLatin1Char('.') + urlRequest.responseType();
    // The first two characters of the signature become a subfolder, which spreads the files:
    // signature "ab12cd" with type "json" ends in "ab/ab12cd.json".
    return QDir(applicationCachesDirectory()).filePath(signature.left(2) + QLatin1Char('/') + name);
}

QString GeoFindRouteGraphHopper::diskCachePathForRequest(const GeoFindRouteRequest &request)
{
    // The URL request exists only after findRouteWithRequest has received one, so before that
    // there is no path to give.
    if (!HVEnsureNotNil(request.urlRequest()))
        return {};
    return diskCachePathForURLRequest(*request.urlRequest());
}

QString GeoFindRouteGraphHopper::groupIdentifierForRequest(const GeoFindRouteRequestPtr &request) const
{
    if (!request)
        return {};
    const GeoFindRouteRequestPtr root = request->rootRequest();
    // The address of the root request serves as the name, giving all segments below one root the
    // same group. It is unique only as long as that root object lives.
    return QString::asprintf("%p", static_cast<const void *>(root.get()));
}

const std::shared_ptr<HVDownloadManager3> &GeoFindRouteGraphHopper::downloadManager() const
{
    return HVDownloadManager3::mainManager();
}

const HVDownloadManagerConfiguration &GeoFindRouteGraphHopper::downloadManagerConfiguration()
{
    // Built on the first call and then shared by all route downloads; a later change of the values
    // would need a new configuration, as callers get a const reference.
    static const HVDownloadManagerConfiguration configuration = [] {
        HVDownloadManagerConfiguration made = HVDownloadManagerConfiguration::createDefaultConfiguration();
        made.setTimeout(10);
        made.setCacheDuration(2629800);
        made.setMaximumRetries(1);
        made.setPriority(8);
        return made;
    }();
    return configuration;
}

QString GeoFindRouteGraphHopper::vehicleForNetworkType(std::uint64_t networkType)
{
    // The word goes into the route URL and is also the key under which the elevation answer lists
    // its features, so it has to be the server's own name for the vehicle. Any type not listed is
    // routed as "bike".
    switch (networkType) {
    case GeoFindRouteNetworkTypeFoot:
        return QStringLiteral("foot");
    case GeoFindRouteNetworkTypeHike:
        return QStringLiteral("hike");
    case GeoFindRouteNetworkTypeMountainBike:
        return QStringLiteral("mtb");
    case GeoFindRouteNetworkTypeRacingBike:
        return QStringLiteral("racingbike");
    case GeoFindRouteNetworkTypeCar:
    case GeoFindRouteNetworkTypeCar2:
        return QStringLiteral("car");
    default:
        return QStringLiteral("bike");
    }
}

// ---- URL requests ----

void GeoFindRouteGraphHopper::urlRequestForRequest(const GeoFindRouteRequestPtr &request,
                                                   const URLRequestCompletion &completion)
{
    urlRequestForGraphHopperRequest(request, completion);
}

QString GeoFindRouteGraphHopper::urlTemplateForGraphHopper()
{
    const QUrl base = GeoServiceSettings::secureBaseAddressForKey(BaseAddressDefaultsKey);
    // An empty text tells the callers that no server is set: canEvaluatePredicate and isConfigured
    // turn it into false, urlRequestForGraphHopperRequest into an error.
    if (base.isEmpty())
        return {};
    QString text = base.toString(QUrl::FullyEncoded);
    // The template starts with a slash, so all slashes at the end of the base are cut; otherwise
    // the path would begin with two.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text + GeoFindRouteGraphHopperState::RouteTemplate;
}

QString GeoFindRouteGraphHopper::infoURLStringForRegion(double minimumLatitude, double minimumLongitude,
                                                        double maximumLatitude, double maximumLongitude)
{
    const QUrl base = GeoServiceSettings::secureBaseAddressForKey(BaseAddressDefaultsKey);
    if (base.isEmpty())
        return {};
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // "%f" writes six decimals and "%%2C" leaves an encoded comma, so latitude 47.5 and longitude
    // 11.25 become "47.500000%2C11.250000". The two points are the south-west and north-east
    // corners of the area.
    text += QString::asprintf("/api/1/info?point=%f%%2C%f&point=%f%%2C%f&key=__APIKEY__", minimumLatitude,
                              minimumLongitude, maximumLatitude, maximumLongitude);
    return text.replace(QStringLiteral("__APIKEY__"),
                        GeoFindRouteGraphHopperState::percentEncoded(apiKeyForGraphHopper()));
}

void GeoFindRouteGraphHopper::urlRequestForGraphHopperRequest(const GeoFindRouteRequestPtr &request,
                                                              const URLRequestCompletion &completion)
{
    const QList<GeoFindRouteTransitLocationPtr> transitLocations = request->transitLocations();
    // Asks for more than one via point, while findRouteWithRequest expects exactly two. The loop
    // below writes however many there are, in their order, which is the direction of the route.
    hvdebug::compareIntegers(transitLocations.size(), 1, std::greater<long long>(),
                             "[segmentRequest.transitLocations count]", ">", "1", HV_CHECK_SITE(false));
    ensureOnQueue();

    QString urlText = urlTemplateForGraphHopper();
    if (urlText.isEmpty()) {
        completion(
            nullptr,
            GeoFindRouteService::makeErrorForServiceUnavailableWithUnderlyingError(platform::Error(), TB_ERROR_ORIGIN));
        return;
    }
    const GeoFindRoutePredicatePtr predicate = request->predicate();
    // A request without a predicate is treated as one for a bike.
    const QString vehicle = vehicleForNetworkType(predicate ? predicate->networkType() : GeoFindRouteNetworkTypeBike);
    QString points;
    for (const GeoFindRouteTransitLocationPtr &transit : transitLocations) {
        const CLLocationCoordinate2D coordinate = transit ? transit->coordinate() : GeoLocationCoordinate2DZero;
        // Latitude comes first, and the trailing "&" is the one the template relies on: 47.5,
        // 11.25 and 47.6, 11.3 give "point=47.500000%2C11.250000&point=47.600000%2C11.300000&".
        points += QString::asprintf("point=%f%%2C%f&", coordinate.latitude, coordinate.longitude);
    }
    urlText.replace(QStringLiteral("__VEHICLE__"), vehicle);
    urlText.replace(QStringLiteral("__POINTS__"), points);
    urlText.replace(QStringLiteral("__APIKEY__"), GeoFindRouteGraphHopperState::percentEncoded(apiKeyForGraphHopper()));

    const std::weak_ptr<GeoFindRouteGraphHopper> weak
        = std::static_pointer_cast<GeoFindRouteGraphHopper>(shared_from_this());
    // __ELEVATION__ stays open until this answer is there. For a known area, a missing address or
    // the debug switch the callback runs before this call returns, so completion may too.
    hasElevationForGraphHopperTransitLocations(
        transitLocations, vehicle,
        [weak, request, urlText, completion](bool hasElevation, const platform::Error &error) {
            const auto self = weak.lock();
            if (!self)
                return;
            // A failed elevation question fails the whole route request. This is also the way by
            // which a status 429 on that question gets to the limit test in findRouteWithRequest.
            if (error) {
                completion(nullptr, error);
                return;
            }
            QString text = urlText;
            text.replace(QStringLiteral("__ELEVATION__"),
                         hasElevation ? GeoFindRouteGraphHopperState::ElevationParameter : QString());
            auto urlRequest = HVURLRequest::requestWithURLString(text);
            // Set before the download path is made, because diskCachePathForURLRequest takes the
            // file extension from it.
            urlRequest->setResponseType(QStringLiteral("json"));
            urlRequest->setGroup(self->groupIdentifierForRequest(request));
            // With caching off the path is left empty, so no file of the disk cache is named for
            // this answer.
            urlRequest->setDownloadPath(request->isCaching() ? diskCachePathForURLRequest(*urlRequest) : QString());
            completion(urlRequest, platform::Error());
        });
}

QString GeoFindRouteGraphHopper::apiKeyForGraphHopper()
{
    std::lock_guard guard(GeoFindRouteGraphHopperState::onceMutex);
    if (!GeoFindRouteGraphHopperState::hasAPIKey) {
        // Read once and kept, while the base address is looked up on each call: a key changed in
        // the settings has no effect until the process starts anew or the values are reset.
        GeoFindRouteGraphHopperState::apiKey = GeoServiceSettings::stringForKey(APIKeyDefaultsKey).trimmed();
        const QString shipped
            = platform::UserDefaults::standard().registeredDefaults().value(APIKeyDefaultsKey).toString().trimmed();
        // The label appears in usage events in place of the key. It tells whether the key in use
        // equals the registered default; an empty key gets the same label as one entered by the
        // user.
        GeoFindRouteGraphHopperState::apiKeyLabel
            = !GeoFindRouteGraphHopperState::apiKey.isEmpty() && GeoFindRouteGraphHopperState::apiKey == shipped
            ? QStringLiteral("mrv")
            : QStringLiteral("public");
        GeoFindRouteGraphHopperState::hasAPIKey = true;
    }
    return GeoFindRouteGraphHopperState::apiKey;
}

QString GeoFindRouteGraphHopper::apiKeyLabel()
{
    // Makes sure that the label has been filled in. The call must be over before the guard below
    // is made, as it takes the same lock itself.
    apiKeyForGraphHopper();
    std::lock_guard guard(GeoFindRouteGraphHopperState::onceMutex);
    return GeoFindRouteGraphHopperState::apiKeyLabel;
}

// ---- Elevation ----

void GeoFindRouteGraphHopper::hasElevationForGraphHopperTransitLocations(
    const QList<GeoFindRouteTransitLocationPtr> &transitLocations, const QString &vehicleType,
    const ElevationCompletion &completion)
{
    double minimumLatitude = 0, maximumLatitude = 0, minimumLongitude = 0, maximumLongitude = 0;
    // The first point sets all four limits. Starting from the zeros above would stretch every area
    // to latitude 0 and longitude 0.
    bool first = true;
    for (const GeoFindRouteTransitLocationPtr &transit : transitLocations) {
        const CLLocationCoordinate2D coordinate = transit ? transit->coordinate() : GeoLocationCoordinate2DZero;
        if (first) {
            minimumLatitude = maximumLatitude = coordinate.latitude;
            minimumLongitude = maximumLongitude = coordinate.longitude;
            first = false;
            continue;
        }
        minimumLatitude = std::min(minimumLatitude, coordinate.latitude);
        maximumLatitude = std::max(maximumLatitude, coordinate.latitude);
        minimumLongitude = std::min(minimumLongitude, coordinate.longitude);
        maximumLongitude = std::max(maximumLongitude, coordinate.longitude);
    }
    // The center is the south-west corner plus half the span: points 47.5, 11.0 and 47.0, 11.5
    // give spans of 0.5 and the center 47.25, 11.25.
    GeoLocationRegion region;
    region.span.latitudeDelta = std::fabs(maximumLatitude - minimumLatitude);
    region.span.longitudeDelta = std::fabs(maximumLongitude - minimumLongitude);
    region.center.latitude = minimumLatitude + region.span.latitudeDelta * 0.5;
    region.center.longitude = minimumLongitude + region.span.longitudeDelta * 0.5;

    // Known areas are tried first, so neither the debug switch nor the network matters for them.
    if (graphHopperHasElevetionForRegion(region)) {
        completion(true, platform::Error());
        return;
    }
    if (dbgGeoFindRouteGraphHopperAPILimitReached.load()) {
        // Carries the status in the same userInfo entry as a real refusal, so the limit test and
        // the usage event cannot tell them apart.
        const platform::Error limit(platform::Error::UrlDomain, platform::URLError::Unknown,
                                    {{GeoFindRouteGraphHopperState::StatusCodeKey, qint64(429)}});
        trackEventWithKey(QStringLiteral("hasElevation"), limit);
        completion(false, limit);
        return;
    }
    const QString infoText
        = infoURLStringForRegion(minimumLatitude, minimumLongitude, maximumLatitude, maximumLongitude);
    if (infoText.isEmpty()) {
        completion(
            false,
            GeoFindRouteService::makeErrorForServiceUnavailableWithUnderlyingError(platform::Error(), TB_ERROR_ORIGIN));
        return;
    }
    // The text is already percent-encoded, hence the strict parsing. The callback captures only
    // values and no provider, so a confirmed area is kept even if the provider is gone by then.
    downloadManager()->fetchURL(QUrl(infoText, QUrl::StrictMode),
                                [region, vehicleType, completion](const QByteArray &data, const platform::Error &error,
                                                                  std::uint64_t *, HVDownloadResultStats stats) {
                                    bool hasElevation = false;
                                    if (!error) {
                                        // A missing level, or data that is no JSON, reads as
                                        // undefined and gives false without an error; the route is
                                        // then asked for without elevation.
                                        // {"features":{"bike":{"elevation":true}}} gives true for
                                        // "bike" and false for "foot".
                                        const QJsonDocument document = QJsonDocument::fromJson(data);
                                        const QJsonValue elevation = document.object()
                                                                         .value(QStringLiteral("features"))
                                                                         .toObject()
                                                                         .value(vehicleType)
                                                                         .toObject()
                                                                         .value(QStringLiteral("elevation"));
                                        hasElevation = elevation.isBool() && elevation.toBool();
                                        if (hasElevation)
                                            cacheGraphHopperHasElevetion(true, region);
                                    }
                                    if (stats.source == HVDownloadResultSourceNetwork)
                                        trackEventWithKey(QStringLiteral("hasElevation"), error);
                                    completion(hasElevation, error);
                                });
}

bool GeoFindRouteGraphHopper::graphHopperHasElevetionForRegion(const GeoLocationRegion &region)
{
    // An overlap is enough, the region need not lie inside a known rectangle. The rectangles carry
    // no vehicle, so one confirmed for "bike" also answers for "foot".
    return GeoFindRouteGraphHopperState::elevationAreas
        && GeoFindRouteGraphHopperState::elevationAreas->intersectsRect(
            GeoFindRouteGraphHopperState::mapRectForRegion(region));
}

void GeoFindRouteGraphHopper::cacheGraphHopperHasElevetion(bool hasElevation, const GeoLocationRegion &region)
{
    // Only confirmed areas are collected, as every rectangle in the collection counts as having
    // elevation; adding a negative one would turn its meaning round.
    if (!hasElevation)
        return;
    const CGRect rect = GeoFindRouteGraphHopperState::mapRectForRegion(region);
    // An area without height or width (via points on one latitude) is never kept.
    if (CGRectIsEmpty(rect))
        return;
    if (!GeoFindRouteGraphHopperState::elevationAreas)
        GeoFindRouteGraphHopperState::elevationAreas = HVCGRectCollection::collection();
    GeoFindRouteGraphHopperState::elevationAreas->addRect(rect);
}

// ---- Decoding ----

void GeoFindRouteGraphHopper::decodeDownloadRequest(const GeoFindRouteRequestPtr &request, const QByteArray &data,
                                                    const platform::Error &downloadError)
{
    // Expects a request that holds its URL request and has no result yet; decoding into the same
    // request a second time trips the checks.
    HVEnsureNotNil(request->urlRequest());
    HVEnsure(request->resultSegmentTracks().isEmpty());
    HVEnsure(!request->error());
    ensureOnQueue();

    // Starts as the download's error and is overwritten by the decoder if the download succeeded,
    // so the failure branch below handles both kinds alike.
    platform::Error error = downloadError;
    GeoLocationTrackPtr track;
    if (!downloadError) {
        const QString text = Components::stringFromArbitraryData(data);
        track = decodeTrackFromString(text, *request, &error);
        if (track)
            request->resultSegmentTracks().append(track);
    }
    if (downloadError || !track) {
        if (!error)
            error = GeoFindRouteService::errorWithReason(QStringLiteral("cannotDecodeTrack"));
        // The order counts: the status is tested first, then the error is wrapped, then redacted,
        // and only the redacted one is logged and stored in the request.
        if (validateAPILimitReachedFromError(error))
            error = GeoFindRouteService::makeErrorForServiceUnavailableWithUnderlyingError(error, TB_ERROR_ORIGIN);
        error = redactedError(error);
        HVLogError(error);
        const QString urlText = request->urlRequest() ? request->urlRequest()->finalURLString() : QString();
        HVTrace(QStringLiteral("urlRequest: %1").arg(redactedText(urlText)));
        // The data are cut to 4096 bytes before the conversion to text, so a large answer is not
        // converted as a whole just for the trace.
        HVTrace(QStringLiteral("answer: %1")
                    .arg(redactedText(Components::stringFromArbitraryData(
                        data.left(GeoFindRouteGraphHopperState::LoggedAnswerLength)))));
        request->setError(error);
        // Failed with an error, or finished with a track: these are the two outcomes that
        // GeoFindRouteCache::storeRequest accepts.
        request->setState(HVQueueItemStateFailed);
        return;
    }
    request->setState(HVQueueItemStateFinished);
}

// Whether the polyline holds two or three values per point cannot be told from its text. With the
// wrong choice altitudes would be read as coordinates, so it is taken from the URL.
GeoLocationTrackPtr GeoFindRouteGraphHopper::decodeTrackFromString(const QString &string,
                                                                   const GeoFindRouteRequest &request,
                                                                   platform::Error *error) const
{
    // Answers from the disk cache are decoded as fresh ones: the URL tells what was asked for.
    const bool elevation = request.urlRequest()
        && request.urlRequest()->finalURLString().contains(GeoFindRouteGraphHopperState::ElevationParameter);
    platform::Error decodeError;
    const QList<platform::Location> locations
        = decodeLocationsFromGraphHopperJSONString(string, elevation, &decodeError);
    if (decodeError) {
        platform::setError(error, decodeError);
        return nullptr;
    }
    GeoLocationTrackPtr track = GeoLocationTrack::trackWithLocations(locations);
    // The list holds at least two locations here, but the count that matters is the track's own:
    // with fewer than two points there is no line to follow.
    if (!track || track->count() < 2) {
        platform::setError(error, GeoFindRouteService::errorWithReason(QStringLiteral("cannotDecodeTrack")));
        return nullptr;
    }
    return track;
}

// Keeps two failures apart. A damaged polyline gives "cannotDecodeTrack"; an answer without a
// usable path gives ErrorFailedPathBetweenTransits, and only for that one does
// findRouteWithRequest tell the download manager that the resource is unavailable.
QList<platform::Location> GeoFindRouteGraphHopper::decodeLocationsFromGraphHopperJSONString(
    const QString &string, bool elevation, platform::Error *error) const
{
    // An answer that is no JSON object reads as an empty object: no route.
    const QJsonObject answer = QJsonDocument::fromJson(string.toUtf8()).object();
    // Only the first path is used, even if the server offers several.
    const QJsonArray paths = answer.value(QStringLiteral("paths")).toArray();
    const QString points
        = paths.isEmpty() ? QString() : paths.first().toObject().value(QStringLiteral("points")).toString();
    bool complete = true;
    // With no points the decoder is not run and complete stays true, so that such an answer ends
    // as "no route" below and not as a damaged polyline.
    const QList<platform::Location> locations = points.isEmpty()
        ? QList<platform::Location>()
        : loctionsFromEncodedPolylineString(points, elevation, &complete);
    if (!complete) {
        // A cut or garbled polyline is no route, however many points came before the fault.
        platform::setError(error, GeoFindRouteService::errorWithReason(QStringLiteral("cannotDecodeTrack")));
        return {};
    }
    if (locations.size() < 2) {
        QVariantMap userInfo {{platform::Error::LocalizedDescriptionKey,
                               QStringLiteral("cannot find route for requested transit locations")}};
        // Walks to info.errors[0].message. at(0) on an empty array gives an undefined value, so a
        // missing step anywhere just leaves the error without a failure reason.
        const QJsonValue message = answer.value(QStringLiteral("info"))
                                       .toObject()
                                       .value(QStringLiteral("errors"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QStringLiteral("message"));
        if (message.isString())
            userInfo.insert(platform::Error::LocalizedFailureReasonKey, message.toString());
        platform::setError(error,
                           platform::Error(GeoFindRouteService::ErrorDomain,
                                           GeoFindRouteService::ErrorFailedPathBetweenTransits, userInfo));
        return {};
    }
    return locations;
}

QList<platform::Location> GeoFindRouteGraphHopper::loctionsFromEncodedPolylineString(const QString &string,
                                                                                     bool elevation, bool *complete)
{
    QList<platform::Location> locations;
    bool valid = true;
    const GeoPolylineDecoder decoder;
    // Collects the points up to the end or the first fault. A coordinate out of range, such as
    // latitude 95, stops the decoder and clears valid; the points before it are still returned, so
    // a caller must look at complete before using them.
    const bool whole = decoder.decodePolylineString(
        string, elevation, [&](double latitude, double longitude, double altitude, bool *stop) {
            const CLLocationCoordinate2D coordinate {latitude, longitude};
            if (!CLLocationCoordinate2DIsValid(coordinate)) {
                valid = false;
                *stop = true;
                return;
            }
            locations.append(CLLocationAdditions::locationWithCoordinate2D(coordinate, elevation ? altitude : 0.0));
        });
    if (complete)
        *complete = whole && valid;
    return locations;
}

// ---- Request limit, usage events and redaction ----

bool GeoFindRouteGraphHopper::validateAPILimitReachedFromError(const platform::Error &error)
{
    const QVariant status = error.userInfo().value(GeoFindRouteGraphHopperState::StatusCodeKey);
    bool isNumber = false;
    // A status given as text counts as well if all of it is a number: "429" matches, "429 x" does
    // not.
    const qlonglong code = status.toLongLong(&isNumber);
    if (!status.isValid() || !isNumber || code != 429)
        return false;
    // More than a test: the flag is set for all instances, and here only
    // resetProcessValuesForTesting clears it.
    GeoFindRouteGraphHopperState::apiLimitReached.store(true);
    return true;
}

QString TrackEvent_GraphHopper(const QString &key, const QStringList &texts)
{
    // The parts are joined by slashes; a refused route question gives
    // "Routing/GraphHopper/findRoute/public/error/apiLimit" for a key with the label "public".
    QStringList parts {QStringLiteral("Routing"), QStringLiteral("GraphHopper"), key};
    parts.append(texts);
    const QString name = parts.join(QLatin1Char('/'));
    GeoFindRouteGraphHopper::UsageEventHandler handler;
    {
        // The handler is copied under the lock and called without it, so that it may itself call
        // functions that take onceMutex. A handler replaced in the meantime can therefore still be
        // called once.
        std::lock_guard guard(GeoFindRouteGraphHopperState::onceMutex);
        handler = GeoFindRouteGraphHopperState::usageEventHandler;
    }
    if (handler)
        handler(name);
    return name;
}

void GeoFindRouteGraphHopper::trackEventWithKey(const QString &key, const platform::Error &error)
{
    // No events are sent while a debugger is attached, so a handler under test stays silent there.
    if (HVIsDebuggerAttached())
        return;
    QStringList texts {apiKeyLabel()};
    if (error) {
        texts.append(QStringLiteral("error"));
        const QVariant status = error.userInfo().value(GeoFindRouteGraphHopperState::StatusCodeKey);
        // An error with status 500 ends the name in "error/500", one with status 429 in
        // "error/apiLimit", and one without a status in "error" alone.
        if (status.isValid())
            texts.append(status.toLongLong() == 429 ? QStringLiteral("apiLimit") : status.toString());
    }
    TrackEvent_GraphHopper(key, texts);
}

void GeoFindRouteGraphHopper::setUsageEventHandler(UsageEventHandler handler)
{
    std::lock_guard guard(GeoFindRouteGraphHopperState::onceMutex);
    // An empty function switches the events off, as TrackEvent_GraphHopper tests the handler
    // before calling it.
    GeoFindRouteGraphHopperState::usageEventHandler = std::move(handler);
}

QString GeoFindRouteGraphHopper::redactedText(const QString &text)
{
    QString key;
    {
        std::lock_guard guard(GeoFindRouteGraphHopperState::onceMutex);
        // Copied so that the redaction runs without the lock. The key is taken as kept and not
        // read from the settings here; building a URL with the key has already filled it in.
        key = GeoFindRouteGraphHopperState::apiKey;
    }
    return GeoServiceSettings::redacted(HVDownloadRedaction::redactedText(text), key);
}

platform::Error GeoFindRouteGraphHopper::redactedError(const platform::Error &error)
{
    return GeoServiceSettings::redactedError(error, &GeoFindRouteGraphHopper::redactedText);
}

void GeoFindRouteGraphHopper::resetProcessValuesForTesting()
{
    // The two flags and the areas are not covered by onceMutex and are reset before it is taken.
    // The areas are used without a lock, so this belongs on the provider's queue.
    GeoFindRouteGraphHopperState::apiLimitReached.store(false);
    dbgGeoFindRouteGraphHopperAPILimitReached.store(false);
    GeoFindRouteGraphHopperState::elevationAreas.reset();
    std::lock_guard guard(GeoFindRouteGraphHopperState::onceMutex);
    // Makes the next call of apiKeyForGraphHopper read key and label again from the settings.
    GeoFindRouteGraphHopperState::hasAPIKey = false;
    GeoFindRouteGraphHopperState::apiKey.clear();
    GeoFindRouteGraphHopperState::apiKeyLabel.clear();
    GeoFindRouteGraphHopperState::cacheDirectory.clear();
    GeoFindRouteGraphHopperState::usageEventHandler = nullptr;
}
