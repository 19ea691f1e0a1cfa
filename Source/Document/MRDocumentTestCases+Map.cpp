// The route document's developer test cases of the map view, the geo helpers and the services
// the map relies on. They run through the runner (MRDocumentTestCases.cpp) on the document the
// test cases were made for.

#include "MRDocumentTestCases.h"

#include "HVGeoStringParsing.h"
#include "MRDocumentServices.h"
#include "MRTestCaseSupport.h"

#include "Bundle+HVKitAdditions.h"
#include "Converter/MRGPXExchange.h"
#include "Converter/OpenStreetMapServer.h"
#include "Date+ISO8601.h"
#include "GeoViewPackage/MapView.h"
#include "HVDataAnalyser.h"
#include "HVDispatchSemaphore.h"
#include "HVDownloadManager3.h"
#include "HVInternetUtilities.h"
#include "HVTaskQueue.h"
#include "HVURLRequest.h"
#include "Image+MRKitAdditions.h"
#include "LocalizedShortDateFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "String+Components.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMap>
#include <QPixmap>

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <array>
#include <cmath>
#include <optional>

// The cases were the document's own operations: their traces and failure reports keep naming the
// document, which is what developers search the log for. Restored at the end of the file, as the
// build joins source files.
#pragma push_macro("Q_FUNC_INFO")
#undef Q_FUNC_INFO
// The exchange cases restored the macro at their end, so it is set again here. In a lambda,
// __PRETTY_FUNCTION__ names the lambda's own call operator, so a trace inside a completion can
// carry a longer name than one in the method around it.
#define Q_FUNC_INFO mrtest::documentFunctionName(__PRETTY_FUNCTION__)


// Only methods without arguments fit into a row. The later steps of the web tests, such as
// continueNikePlusTest, take the answers of a request and are therefore reached from their
// completions and not from here. The check points need their rows, as testIdleQueue calls them by
// name.
QList<MRDocumentTestCases::TestCase> MRDocumentTestCases::mapAndServicesTestCases()
{
    return {
        {QStringLiteral("testDownloadPriorities"), &MRDocumentTestCases::testDownloadPriorities},
        {QStringLiteral("testNikePlus"), &MRDocumentTestCases::testNikePlus},
        {QStringLiteral("testUploadSelectedRouteToEveryTrail"), &MRDocumentTestCases::testUploadSelectedRouteToEveryTrail},
        {QStringLiteral("testElevationDownloadServices"), &MRDocumentTestCases::testElevationDownloadServices},
        {QStringLiteral("testIPAddress"), &MRDocumentTestCases::testIPAddress},
        {QStringLiteral("testIPToLocation"), &MRDocumentTestCases::testIPToLocation},
        {QStringLiteral("testTileCoordinates"), &MRDocumentTestCases::testTileCoordinates},
        {QStringLiteral("testMapViewZoom"), &MRDocumentTestCases::testMapViewZoom},
        {QStringLiteral("testMapViewScroll"), &MRDocumentTestCases::testMapViewScroll},
        {QStringLiteral("testDeepMapFetch"), &MRDocumentTestCases::testDeepMapFetch},
        {QStringLiteral("testBruteAnimateAlongRoute"), &MRDocumentTestCases::testBruteAnimateAlongRoute},
        {QStringLiteral("testIdleQueue"), &MRDocumentTestCases::testIdleQueue},
        {QStringLiteral("testIdleQueue_CheckPoint_A"), &MRDocumentTestCases::testIdleQueue_CheckPoint_A},
        {QStringLiteral("testIdleQueue_CheckPoint_C"), &MRDocumentTestCases::testIdleQueue_CheckPoint_C},
        {QStringLiteral("testIdleQueue_Background_B"), &MRDocumentTestCases::testIdleQueue_Background_B},
        {QStringLiteral("testGeoRectCoversGeoRect"), &MRDocumentTestCases::testGeoRectCoversGeoRect},
        {QStringLiteral("testGeoExtend"), &MRDocumentTestCases::testGeoExtend},
        {QStringLiteral("testDataAnalyzer"), &MRDocumentTestCases::testDataAnalyzer},
        {QStringLiteral("testDateFormatter"), &MRDocumentTestCases::testDateFormatter},
        {QStringLiteral("testApplicationSupport"), &MRDocumentTestCases::testApplicationSupport},
        {QStringLiteral("testImageResize"), &MRDocumentTestCases::testImageResize},
        {QStringLiteral("testRoutesBrowserController"), &MRDocumentTestCases::testRoutesBrowserController},
        {QStringLiteral("testRouteDescriptionController"), &MRDocumentTestCases::testRouteDescriptionController},
        {QStringLiteral("testTrace"), &MRDocumentTestCases::testTrace},
        {QStringLiteral("testUnitTestMethod"), &MRDocumentTestCases::testUnitTestMethod},
        {QStringLiteral("testUploadTrack"), &MRDocumentTestCases::testUploadTrack},
        {QStringLiteral("testWMSService"), &MRDocumentTestCases::testWMSService},
    };
}

void MRDocumentTestCases::testTileCoordinates()
{
    const GeoPoint point = HVGeoPointFromWGS84String(QStringLiteral("-5.4203,50.19849"));
    // A null string is logged as "(null)", so a missing reference can be told from an empty one.
    // The 2 is the zoom level the reference is asked for.
    const QString reference = OpenStreetMapServer::sharedServer()->imageReferenceStringForGeoPoint(point, 2);
    platform::systemLog(reference.isNull() ? QStringLiteral("(null)") : reference);
}

void MRDocumentTestCases::testMapViewZoom()
{
    MapView *view = _document.map->mapView();
    if (!view)
        return;
    // Each round goes three levels in and three out, so a view that starts at level 10 runs
    // through 11, 12, 13, 12, 11 and 10. The current level is read anew for each step. Should the
    // view limit the level on the way in, the way out starts from that limit and the round ends
    // lower than it began.
    for (int round = 0; round < 10; ++round) {
        for (int step = 0; step < 3; ++step)
            view->setZoomLevel(view->zoomLevel() + 1);
        for (int step = 0; step < 3; ++step)
            view->setZoomLevel(view->zoomLevel() - 1);
    }
}

void MRDocumentTestCases::testDeepMapFetch()
{
    if (MapView *view = _document.map->mapView())
        view->reloadBackgoundMapsForAllZoomLevels();
}

void MRDocumentTestCases::testBruteAnimateAlongRoute()
{
    MapView *view = _document.map->mapView();
    const std::shared_ptr<MRRoute> route = _document.map->activeRouteFromTrackContainer();
    if (!view || !route)
        return;
    const std::shared_ptr<MRTrack> track = route->track();
    if (!track)
        return;
    // The centre is moved before the background map is updated, so the update works on the new
    // position. The loop itself processes no events between points, in contrast to
    // testMapViewScroll, and the interface may not react until the last point is done.
    for (const std::shared_ptr<MRTrackPoint> &point : track->trackPoints()) {
        view->setCenterGeoPoint(point->geoPosition());
        view->updateBackgroundMap(true);
    }
}

void MRDocumentTestCases::testIdleQueue()
{
    // The check points are reached as operations of the document by name; the table makes sure
    // every test case is one.
    testCases();
    // The queue is the shared main one, so other work may already be waiting in it and run between
    // these steps.
    const std::shared_ptr<HVTaskQueue> &queue = HVTaskQueue::defaultMainQueue();
    // The target is the document and not this object, because the selectors are registered for the
    // document. shared_from_this() needs a document that is owned by a shared pointer and throws
    // otherwise.
    const std::shared_ptr<platform::Object> self = _document.document->shared_from_this();
    // The same selector is queued twice with another one in between. The log then shows the order
    // in which the queue runs them and what it does with a repeated selector.
    queue->performSelector(QStringLiteral("testIdleQueue_CheckPoint_C"), self, QVariant());
    queue->performSelector(QStringLiteral("testIdleQueue_CheckPoint_A"), self, QVariant());
    queue->performSelector(QStringLiteral("testIdleQueue_CheckPoint_C"), self, QVariant());
}

void MRDocumentTestCases::testIdleQueue_CheckPoint_A()
{
    platform::systemLog(QStringLiteral("CheckPoint A"));
}

void MRDocumentTestCases::testIdleQueue_CheckPoint_C()
{
    platform::systemLog(QStringLiteral("CheckPoint C"));
}

void MRDocumentTestCases::testIdleQueue_Background_B()
{
    platform::systemLog(QStringLiteral("did start Background B"));
    const platform::Date start = platform::Date::now();
    // The loop keeps its thread busy for five seconds and does not sleep or process events.
    // Started on the main thread, it stops the interface for that time. testIdleQueue does not
    // queue this step; it has to be started by name.
    while (platform::Date::now().timeIntervalSinceDate(start) < 5.0) {
    }
    platform::systemLog(QStringLiteral("did finish Background B"));
}

void MRDocumentTestCases::testGeoRectCoversGeoRect()
{
    const GeoRect outer = HVGeoRectFromString(
        QStringLiteral("8.5418701171875,50.236663818359375,8.5693359375,50.240177154541016"));
    const GeoRect inner = HVGeoRectFromString(
        QStringLiteral("8.5418699999999994,50.236663999999998,8.5473630000000007,50.240177000000003"));
    Q_UNUSED(outer);
    Q_UNUSED(inner);
}

void MRDocumentTestCases::testGeoExtend()
{
    // Both rectangles and the plain points report through this one format, two numbers with six
    // decimals, so the lines of the log can be compared directly.
    const auto logDistances = [](double first, double second) {
        platform::systemLog(QString::asprintf("%f, %f", first, second));
    };
    const GeoPoint p = HVGeoPointFromWGS84String(QStringLiteral("8.652670,50.17050,0,de.HE.F.ABNord"));
    // q moves only in longitude and r only in latitude. A degree of latitude is about 111 km, so
    // 0.0449 degrees put r about 5 km from p. Degrees of longitude shrink away from the equator,
    // which is why q needs the larger step.
    GeoPoint q = p;
    q.lon += 0.0701355761762245;
    GeoPoint r = p;
    r.lat += 0.044917968239479196;
    logDistances(GeoUtils::distanceBetweenGeoPoint(p, q), GeoUtils::distanceBetweenGeoPoint(p, r));

    // The rectangle has p in its middle: each offset is half of a step used above, for example
    // 0.0449 / 2 = 0.0225 degrees up and down. Its sides should thus come out close to the two
    // distances just logged.
    GeoRect rect = HVZeroGeoRect;
    rect.botLeft.lon = p.lon - 0.03506778808811225;
    rect.botLeft.lat = p.lat - 0.022458984119739598;
    rect.topRight.lon = p.lon + 0.03506778808811225;
    rect.topRight.lat = p.lat + 0.022458984119739598;
    // Corner 0 is measured against corner 3 first and corner 1 second. Both calls below keep this
    // order, so the numbers of the two rectangles stand in the same columns.
    const auto logCorners = [&logDistances](const GeoRect &geoRect) {
        const GeoPoint corner0 = GeoUtils::cornerPointForGeoRect(geoRect, 0);
        logDistances(GeoUtils::distanceBetweenGeoPoint(corner0, GeoUtils::cornerPointForGeoRect(geoRect, 3)),
                     GeoUtils::distanceBetweenGeoPoint(corner0, GeoUtils::cornerPointForGeoRect(geoRect, 1)));
    };
    logCorners(rect);

    // A valid point becomes a rectangle without size, with p at both corners, and the helper has
    // to widen it to 5000 by 5000. The result can be held against the hand-made rectangle above.
    // An invalid point starts from the zero rectangle instead.
    const GeoRect pointRect = HVIsValidGeoPoint(p) ? GeoRect{p, p} : HVZeroGeoRect;
    logCorners(GeoUtils::supplementGeoRect(pointRect, CGSizeMake(5000, 5000)));
}

void MRDocumentTestCases::testTrace()
{
    MRTestTraceMarker();
    // The number is put into the text before the trace sees it, so the expected line ends in
    // "parameter:5".
    HVTrace(QStringLiteral("parameter:%1").arg(5));
}

// ---- Outside services ----
//
// The addresses of the services are user defaults, so that a developer points the tests at the
// services of the day (or at a local stand-in); a test whose address is not set logs so and
// does nothing. The test accounts come from the environment and never appear in code, logs or
// addresses: they travel in request bodies and authorisation headers only.

namespace {

// These are the names of user defaults and not addresses. They are read through serviceAddress,
// which logs the name when nothing is set, so the spelling here is what a developer has to use.
const QString HikeBikeTilesDefault = QStringLiteral("MRDeveloperTestHikeBikeTilesURL");
const QString HillShadingTilesDefault = QStringLiteral("MRDeveloperTestHillShadingTilesURL");
const QString TilesScriptDefault = QStringLiteral("MRDeveloperTestTilesScriptURL");
const QString RunningServiceDefault = QStringLiteral("MRDeveloperTestRunningServiceURL");
const QString RoutePortalDefault = QStringLiteral("MRDeveloperTestRoutePortalURL");
const QString ElevationServiceDefault = QStringLiteral("MRDeveloperTestElevationServiceURL");
const QString ElevationWebServiceDefault = QStringLiteral("MRDeveloperTestElevationWebServiceURL");

// These names are plain C strings because qEnvironmentVariable takes a const char pointer. Only
// the names may go into a message, not the values behind them.
const char *const AccountEmailVariable = "MORAVEL_TEST_ACCOUNT_EMAIL";
const char *const AccountPasswordVariable = "MORAVEL_TEST_ACCOUNT_PASSWORD";
const char *const PortalUserVariable = "MORAVEL_TEST_PORTAL_USER";
const char *const PortalPasswordVariable = "MORAVEL_TEST_PORTAL_PASSWORD";

// The seven tiles of zoom level 15 the download test asks each layer for.
constexpr int DownloadTestZoom = 15;
// Each pair is x and then y. The order matters because the download test unpacks the pairs by
// position and puts x before y in both of its address forms.
constexpr std::array<std::pair<int, int>, 7> DownloadTestTiles{{
    {17474, 11994}, {17474, 11993}, {17473, 11994}, {17473, 11993}, {17473, 11992}, {17472, 11994}, {17472, 11993},
}};

// The address the default names, without a trailing "/"; empty (and logged) when it is not set.
QString serviceAddress(const QString &defaultKey)
{
    // Callers append paths that begin with "/", so all slashes at the end are removed, not just
    // one: " host/tiles// " becomes "host/tiles". A value of nothing but slashes ends up empty and
    // is logged as not set.
    QString address = platform::UserDefaults::standard().stringForKey(defaultKey).trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    if (address.isEmpty())
        platform::systemLog(QStringLiteral("no service address in the user default %1").arg(defaultKey));
    return address;
}

// The two values travel together, so a test has either a complete account or none. testAccount
// below refuses a pair with an empty half.
struct TestAccount
{
    QString email;
    QString password;
};

// The developer's test account, or nothing (logged by variable name) when the environment lacks it.
std::optional<TestAccount> testAccount()
{
    // A variable that is set but empty counts as missing. The message names both variables even if
    // only one is lacking, and it does not repeat the value that was found.
    const QString email = qEnvironmentVariable(AccountEmailVariable);
    const QString password = qEnvironmentVariable(AccountPasswordVariable);
    if (email.isEmpty() || password.isEmpty()) {
        platform::systemLog(QStringLiteral("no test account: set %1 and %2")
                                .arg(QLatin1String(AccountEmailVariable), QLatin1String(AccountPasswordVariable)));
        return std::nullopt;
    }
    return TestAccount{email, password};
}

// A form body, every name and value percent-encoded, in the order given.
QByteArray formBody(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // The "&" goes before every pair but the first. The test on an empty body is enough, since
        // each pair adds at least its "=".
        if (!body.isEmpty())
            body += '&';
        // Encoding the name and the value apart keeps "=" and "&" free as separators. A field "a
        // b" with the value "x&y" becomes "a%20b=x%26y"; a space is written as %20 and not as a
        // plus sign.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

platform::URLRequest formRequest(const QUrl &url, const QByteArray &body)
{
    // The body must already be encoded, as it is sent unchanged under the form content type.
    // formBody makes it.
    platform::URLRequest request(url);
    request.HTTPMethod = QByteArrayLiteral("POST");
    request.HTTPBody = body;
    request.setValueForHTTPHeaderField(QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"),
                                       QByteArrayLiteral("Content-Type"));
    // The length is counted in bytes of the encoded body. Note the order of the arguments: the
    // value comes first and the field name second.
    request.setValueForHTTPHeaderField(QByteArray::number(body.size()), QByteArrayLiteral("Content-length"));
    return request;
}

// The session of the web tests: answers arrive on the main queue, between events.
const std::shared_ptr<platform::URLSession> &webTestSession()
{
    // The session is made on the first call and then kept for the rest of the run, so all web
    // tests share it. As a local static it is not created during program start.
    static const std::shared_ptr<platform::URLSession> session =
        platform::URLSession::create(platform::URLSessionConfiguration(), platform::DispatchQueue::main());
    return session;
}

using TextCompletion = std::function<void(const QString &text, const platform::Error &error)>;

// Loads the request and hands its body over as UTF-8 text; a transfer that failed, and an
// answer other than 2xx, come with an error.
void loadText(const platform::URLRequest &request, TextCompletion completion)
{
    // The completion is moved into the callback, which outlives this function. loadText returns at
    // once, and the answer is handled later.
    webTestSession()
        ->dataTask(request, [completion = std::move(completion)](const QByteArray &data,
                                                                 const std::shared_ptr<const platform::HTTPURLResponse> &response,
                                                                 const platform::Error &error) {
            // An error of the transfer itself is kept, and the status is looked at only without
            // one. Statuses 200 to 299 pass, while 199, 301 and 404 become errors that carry the
            // number. The body is handed over in either case, so a completion can still read what
            // the server said.
            platform::Error failure = error;
            if (failure.isNull() && response && (response->statusCode < 200 || response->statusCode > 299))
                failure = platform::Error::withDescription(platform::Error::UrlDomain, response->statusCode,
                                                           QStringLiteral("HTTP status %1").arg(response->statusCode));
            completion(QString::fromUtf8(data), failure);
        })
        ->resume();
}

// The number at "./height/meters" of the elevation service's answer; 0 when it has none. The
// answer comes from outside: the reader neither loads from the network nor includes other files.
double heightMetersFromXML(const QByteArray &xml)
{
    double meters = 0;
    // Text that is not well-formed XML gives no document, and the answer is then 0. No option to
    // load a DTD or to replace entities is given, only the one that forbids network access.
    xmlDocPtr document = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!document)
        return meters;
    if (xmlXPathContextPtr context = xmlXPathNewContext(document)) {
        // The path starts with ".", so it depends on this node. With the document itself as the
        // start, "height" has to be the root element and "meters" its child. The cast follows
        // libxml2's layout, in which a document begins with the same fields as a node.
        context->node = reinterpret_cast<xmlNodePtr>(document);
        if (xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST "./height/meters", context)) {
            // The number is taken from the text of the first node found: a "meters" element
            // holding 112.5 gives 112.5. If nothing matches or the text is not a number, the
            // result is NaN, which is turned into 0 at the end.
            meters = xmlXPathCastToNumber(result);
            xmlXPathFreeObject(result);
        }
        xmlXPathFreeContext(context);
    }
    // The document is freed last because the nodes of the result point into it. Every way past the
    // parsing reaches this line, so nothing is left behind when the path finds nothing.
    xmlFreeDoc(document);
    // A caller cannot tell a height of zero from a missing one by this number alone. That is why
    // the elevation test logs the full answer next to it.
    return std::isnan(meters) ? 0 : meters;
}

// "host" or "host:port": what the download test calls a host (stand-ins share one address).
QString hostOf(const QUrl &url)
{
    // port() answers -1 when the address names no port. Keeping a given port in the name lets two
    // services on one machine, say at ports 8080 and 8081, have their own lines in the timing
    // report.
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

} // namespace

void MRDocumentTestCases::testDownloadPriorities()
{
    // All three addresses are read before the check, so one run logs every default that is missing
    // and not just the first.
    const QString hikeBike = serviceAddress(HikeBikeTilesDefault);
    const QString hillShading = serviceAddress(HillShadingTilesDefault);
    const QString tilesScript = serviceAddress(TilesScriptDefault);
    if (hikeBike.isEmpty() || hillShading.isEmpty() || tilesScript.isEmpty())
        return;
    // Two layers with seven tiles each and the script with seven more make 21 addresses. The
    // layers take zoom, x and y as a path, such as "/15/17474/11994.png", and the script takes the
    // same numbers as query fields.
    QList<QUrl> addresses;
    for (const QString &base : {hikeBike, hillShading}) {
        for (const auto &[x, y] : DownloadTestTiles)
            addresses.append(QUrl(QStringLiteral("%1/%2/%3/%4.png").arg(base).arg(DownloadTestZoom).arg(x).arg(y)));
    }
    for (const auto &[x, y] : DownloadTestTiles)
        addresses.append(QUrl(QStringLiteral("%1/tiles.php?x=%2&y=%3&z=%4").arg(tilesScript).arg(x).arg(y).arg(DownloadTestZoom)));

    // All times of the report count from here, including the wait for earlier downloads that comes
    // next.
    const platform::Date start = platform::Date::now();
    const std::shared_ptr<HVDownloadManager3> &manager = HVDownloadManager3::mainManager();
    // Up to 20 seconds are allowed for downloads already under way to finish, so they do not
    // compete with the test. The answer is not looked at: after the time is up the test goes on
    // regardless.
    HVDispatchSemaphore::waitWithTimeoutStopBlock(20, [&manager] { return manager->count() == 0; });
    platform::systemLog(QStringLiteral("# -------- fetch :%1").arg(addresses.size()));

    // Shared with the completions: fetches that finish after the wait still report here.
    struct Results
    {
        QStringList resultArray;
        QMap<QString, double> hostTimes;
    };
    const auto results = std::make_shared<Results>();
    // The completions hold the semaphore through their own shared pointers. A fetch that ends
    // after this method has returned can still signal it without touching a dead object.
    const auto semaphore = std::make_shared<HVDispatchSemaphore>();
    for (const QUrl &url : addresses) {
        // Data and error are both ignored, so a failed tile is listed and counted like a loaded
        // one. It has to signal too, or the wait below would last until its time limit whenever a
        // tile is missing.
        manager->fetchURL(url, [url, start, results, semaphore](const QByteArray &, const platform::Error &,
                                                                     std::uint64_t *, HVDownloadResultStats) {
            results->resultArray.append(url.toString());
            MRTestTrace(url.toString(), "url");
            // insert() replaces the earlier value for the host, so the time of its latest answer
            // remains. Answers after 0.40 and 1.70 seconds leave 1.70 in the report.
            results->hostTimes.insert(hostOf(url), platform::Date::now().timeIntervalSinceDate(start));
            semaphore->signal();
        });
    }
    _TraceLogFunction(Q_FUNC_INFO, __FILE__, __LINE__, manager->description());
    MRTestTraceMarker();
    // One signal is expected for each address, within 30 seconds in all. If some are late the
    // report below is still written, with the tiles that have arrived by then.
    semaphore->waitCount(addresses.size(), 30, false);

    MRTestTrace(QStringLiteral("(%1)").arg(results->resultArray.join(QStringLiteral(", "))), "resultArray");
    // The map is sorted by its keys, so the hosts appear in alphabetical order and not in the
    // order in which they finished.
    for (auto it = results->hostTimes.cbegin(); it != results->hostTimes.cend(); ++it)
        platform::systemLog(QString::asprintf("%s : %.2f", qPrintable(it.key()), it.value()));
    // The rate divides the number of requested tiles by the whole time, so late tiles count as
    // well: 21 tiles in 3.0 seconds are reported as 7.00 per second. A time of zero gives a rate
    // of 0 and no division.
    const double elapsed = platform::Date::now().timeIntervalSinceDate(start);
    platform::systemLog(QString::asprintf("overall : %.2f (tiles per sec:%.2f)", elapsed,
                                          elapsed > 0 ? double(addresses.size()) / elapsed : 0.0));
    MRTestTraceMarker();
}

void MRDocumentTestCases::testNikePlus()
{
    const QString service = serviceAddress(RunningServiceDefault);
    // The account is looked up before the address is checked, so a developer who has set neither
    // sees both messages in one run.
    const std::optional<TestAccount> account = testAccount();
    if (service.isEmpty() || !account)
        return;
    // The account goes in the body of a POST, never in the address.
    auto pinRequest = HVURLRequest::requestWithURL(QUrl(service + QStringLiteral("/nikeplus/v1/services/widget/generate_pin.jsp")));
    // The method and the body are both set before the request is handed to the download manager.
    // formBody encodes the password, so characters such as "&" in it do not split the form.
    pinRequest->setMethod(HVURLRequestMethodPOST);
    pinRequest->setHTTPBody(formBody({{QStringLiteral("login"), account->email}, {QStringLiteral("password"), account->password}}),
                            QStringLiteral("application/x-www-form-urlencoded"));
    // The completion holds the document weakly, so a slow answer does not keep a closed document
    // alive. The raw this pointer is used only after lock() has succeeded, and the locked pointer
    // keeps both objects alive until the step is done.
    const std::weak_ptr<platform::Object> weakDocument = _document.document->shared_from_this();
    HVDownloadManager3::mainManager()->fetchURLRequest(pinRequest, [this, weakDocument, service](const QByteArray &pinData,
                                                                                      const platform::Error &pinError,
                                                                                      std::uint64_t *, HVDownloadResultStats) {
        // The document keeps its test cases: while it lives, so does this object.
        const std::shared_ptr<platform::Object> document = weakDocument.lock();
        if (!document)
            return;
        // The test runs in three steps, each started by the answer to the one before: the pin
        // request, the run list and the final checks. The service address is passed along, so it
        // is not read from the user defaults again.
        continueNikePlusTest(service, pinData, pinError);
    });
}

void MRDocumentTestCases::continueNikePlusTest(const QString &service, const QByteArray &pinData, const platform::Error &pinError)
{
    MRTestEnsure(pinError.isNull(), "error");
    // The pin is only traced. The request for the run list is a plain fetch of its own address and
    // does not carry the pin.
    const QString pinString = QString::fromUtf8(pinData);
    MRTestTrace(pinString, "pinString");
    const QUrl listURL(service + QStringLiteral("/nikeplus/v2/services/app/run_list.jsp?_plus=true"));
    const std::weak_ptr<platform::Object> weakDocument = _document.document->shared_from_this();
    // This repeats the weak hold of the first step, since the pointer locked there ends with its
    // completion. The address is captured as well, because the last step writes it to the trace.
    HVDownloadManager3::mainManager()->fetchURL(listURL, [this, weakDocument, listURL](const QByteArray &listData,
                                                                            const platform::Error &listError,
                                                                            std::uint64_t *, HVDownloadResultStats) {
        const std::shared_ptr<platform::Object> document = weakDocument.lock();
        if (!document)
            return;
        finishNikePlusTest(listURL, listData, listError);
    });
}

void MRDocumentTestCases::finishNikePlusTest(const QUrl &listURL, const QByteArray &listData, const platform::Error &listError)
{
    MRTestEnsure(listError.isNull(), "error");
    // This asks for data that is not null, which is less than asking for content: an answer of
    // zero bytes that is not null passes and is traced as an empty text.
    MRTestEnsure(!listData.isNull(), "data");
    MRTestTrace(listURL.toString(), "listURL");
    MRTestTrace(QString::fromUtf8(listData), "listString");
    MRTestTraceMarker();
}

void MRDocumentTestCases::testUploadSelectedRouteToEveryTrail()
{
    const QString portal = serviceAddress(RoutePortalDefault);
    const std::optional<TestAccount> account = testAccount();
    // The model controller may be missing, and the route then counts as not selected. All three
    // needs are gathered before the check, so the messages about the address and the account
    // appear even without a route.
    const std::shared_ptr<MRRoute> route = modelController() ? modelController()->selectedRoute() : nullptr;
    if (portal.isEmpty() || !account || !route)
        return;
    // The program's own portal login goes in the authorisation header, not in the address.
    QByteArray authorization;
    // The portal login is optional. Without a user the authorisation text stays empty and neither
    // request gets the header. With one, "user:password" is encoded as Base64, as HTTP basic
    // authentication asks.
    const QString portalUser = qEnvironmentVariable(PortalUserVariable);
    if (!portalUser.isEmpty())
        authorization = "Basic " + (portalUser + QLatin1Char(':') + qEnvironmentVariable(PortalPasswordVariable)).toUtf8().toBase64();
    platform::URLRequest create = formRequest(QUrl(portal + QStringLiteral("/api/trip/create")),
                                              formBody({{QStringLiteral("username"), account->email},
                                                        {QStringLiteral("password"), account->password},
                                                        {QStringLiteral("title"), QStringLiteral("TestTrip")},
                                                        {QStringLiteral("time"), ISO8601::stringForUTCWithFormatISO8601(platform::Date::now())},
                                                        {QStringLiteral("visibility_id"), QStringLiteral("0")}}));
    if (!authorization.isEmpty())
        create.setValueForHTTPHeaderField(authorization, QByteArrayLiteral("Authorization"));
    // The GPX text is made before the first request is sent and is copied into the completion. The
    // upload therefore carries the route as it was at the start, even if it is edited while the
    // trip is being created.
    const QString gpx = MRGPXExchange::sharedInstance().getGPXForRoute(route);
    const std::weak_ptr<platform::Object> weakDocument = _document.document->shared_from_this();
    // The upload is nested in the answer to the creation because it needs the trip id from it. The
    // error is not looked at here; a failed creation shows as an empty id in the next lines.
    loadText(create, [this, weakDocument, portal, account, authorization, gpx](const QString &text, const platform::Error &) {
        const std::shared_ptr<platform::Object> document = weakDocument.lock();
        if (!document)
            return;
        const QString tripID = Components::contentsOfTag(text, QStringLiteral("trip"));
        // Reported, not raised: the upload is tried without a trip as well.
        if (tripID.isEmpty())
            HVDebugBreak(QStringLiteral("#ensure failed for tripID"));
        // The account and the GPX text are form fields of the body here as well. An empty trip id
        // is still sent as a field without a value, so the form keeps its shape.
        platform::URLRequest upload = formRequest(QUrl(portal + QStringLiteral("/api/trip/addgpx")),
                                                  formBody({{QStringLiteral("username"), account->email},
                                                            {QStringLiteral("password"), account->password},
                                                            {QStringLiteral("trip_id"), tripID},
                                                            {QStringLiteral("gpx"), gpx}}));
        if (!authorization.isEmpty())
            upload.setValueForHTTPHeaderField(authorization, QByteArrayLiteral("Authorization"));
        // The document is locked again for the second answer, as the outer lock ended when its
        // completion returned. If the document has been closed in the meantime, the upload itself
        // is not undone; only the check is left out.
        loadText(upload, [this, weakDocument, tripID](const QString &answer, const platform::Error &) {
            if (const std::shared_ptr<platform::Object> uploaded = weakDocument.lock())
                finishUploadTest(tripID, Components::contentsOfTag(answer, QStringLiteral("tripID")));
        });
    });
}

void MRDocumentTestCases::finishUploadTest(const QString &tripID, const QString &uploadTripID)
{
    // The portal is expected to name the same trip in both answers. Two empty texts are equal as
    // well, so when both requests failed, the message logged after the first one is what tells of
    // it.
    MRTestEnsure(uploadTripID == tripID, "[uploadTripID isEqual:tripID]");
    MRTestTraceMarker();
}

void MRDocumentTestCases::testElevationDownloadServices()
{
    // The way point is only needed for its position. Both service addresses are read before the
    // check, so each missing one is logged in the same run.
    const std::shared_ptr<MRWayPoint> wayPoint = modelController() ? modelController()->selectedWayPoint() : nullptr;
    const QString serviceA = serviceAddress(ElevationServiceDefault);
    const QString serviceB = serviceAddress(ElevationWebServiceDefault);
    if (!wayPoint || serviceA.isEmpty() || serviceB.isEmpty())
        return;
    const GeoPoint position = wayPoint->geoPosition();
    // This service takes latitude first and then longitude. asprintf writes a decimal point in any
    // locale, so latitude 50.1705 and longitude 8.65267 give "/height/50.170500/8.652670".
    const QUrl addressA(serviceA + QString::asprintf("/height/%f/%f", position.lat, position.lon));
    // Here the order is the other way round: X is the longitude and Y the latitude. Swapping the
    // two would ask for another place without any error in this code.
    const QUrl addressB(serviceB
                        + QString::asprintf("/XMLWebServices/TNM_Elevation_Service.asmx/getElevation?X_Value=%f&Y_Value=%f"
                                            "&Elevation_Units=METERS&Source_Layer=-1&Elevation_Only=1",
                                            position.lon, position.lat));
    // The second request starts when the first has answered, so both texts can be logged together
    // between the two rules. A failure of the first does not stop the second. The completions use
    // no member of this object, so they need no check that the document still exists.
    loadText(platform::URLRequest(addressA), [addressB](const QString &textA, const platform::Error &) {
        loadText(platform::URLRequest(addressB), [textA](const QString &textB, const platform::Error &) {
            platform::systemLog(QStringLiteral("-------"));
            // The answer is appended after the formatting and not passed as part of the format, so
            // a percent sign in it cannot be read as a placeholder. An answer without a height
            // shows 0.000000 before its text.
            platform::systemLog(QString::asprintf("earthtool: %f\n", heightMetersFromXML(textA.toUtf8())) + textA);
            platform::systemLog(textB);
            platform::systemLog(QStringLiteral("-------"));
        });
    });
}

void MRDocumentTestCases::testIPAddress()
{
    // The lookup is started with a completion that does nothing, so no result appears here.
    // testIPToLocation makes the same call and logs the city.
    HVInternetUtilities::sharedInstance()->cityFromIPAddress([](const QString &) {});
}

void MRDocumentTestCases::testIPToLocation()
{
    // A null city is written as "(null)", so a lookup without an answer can be told from an empty
    // name.
    HVInternetUtilities::sharedInstance()->cityFromIPAddress(
        [](const QString &city) { platform::systemLog(city.isNull() ? QStringLiteral("(null)") : city); });
}

// ---- Map view ----

void MRDocumentTestCases::testMapViewScroll()
{
    MapView *view = _document.map->mapView();
    if (!view)
        return;
    // A widget draws into its own backing store already; there is no layer to switch on.
    const platform::Date start = platform::Date::now();
    // The step changes its sign after each pass of ten moves. Three passes go 100 points forth and
    // three go 100 points back, so the scrolling adds up to zero at the end.
    CGPoint step{10, 10};
    for (int pass = 0; pass < 6; ++pass) {
        for (int i = 0; i < 10; ++i) {
            view->updateBackgroundMap(false);
            // The background is updated before the scroll, so the first update of a pass still
            // works on the old position.
            view->testScrollByPoint(step);
            view->update();
            // update() only asks for a repaint, and several requests would be merged into one.
            // Processing the events after each move lets every step be painted. User input is
            // handled here as well, so clicks during the test take effect.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        step = CGPoint{-step.x, -step.y};
    }
    const double elapsed = platform::Date::now().timeIntervalSinceDate(start);
    // 200 frames over the time, as the test has always reported it.
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        QString::asprintf("Overall test took %.2f seconds, %.2f fps", elapsed, elapsed > 0 ? 200.0 / elapsed : 0.0), QString());
    alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
    alert->showModalForWindow(_document.window->documentWindow());
}

// ---- Helpers of the kit ----

namespace {

// A data point of the analyser test: the values "x" and "y".
class DataAnalyzerTestPoint : public platform::Object
{
public:
    // The values are taken as QVariant, so whole and broken numbers can be mixed. Both arguments
    // are passed by value and moved into the members.
    DataAnalyzerTestPoint(QVariant x, QVariant y) : x(std::move(x)), y(std::move(y)) {}
    QString description() const override
    {
        return QStringLiteral("{x = %1; y = %2;}").arg(x.toString(), y.toString());
    }
    QVariant x;
    QVariant y;
};

// The analyser is given the property names "x" and "y" as text, and this registration ties those
// names to the members. The constant is needed for what its initialiser does at program start,
// even though no other line refers to it.
const auto dataAnalyzerTestPointClass =
    platform::ClassRegistration<DataAnalyzerTestPoint>(QStringLiteral("MRDataAnalyzerTestPoint"))
        .property(QStringLiteral("x"), [](const DataAnalyzerTestPoint &point) { return point.x; })
        .property(QStringLiteral("y"), [](const DataAnalyzerTestPoint &point) { return point.y; });

// Elements may be null and are then shown as "(null)", so a gap in a result keeps its place in the
// list. An empty list reads "()".
QString listDescription(const platform::ObjectList &objects)
{
    QStringList texts;
    for (const auto &object : objects)
        texts.append(object ? object->description() : QStringLiteral("(null)"));
    return QStringLiteral("(%1)").arg(texts.join(QStringLiteral(", ")));
}

} // namespace

void MRDocumentTestCases::testDataAnalyzer()
{
    // The points are given in rising order of x, and the y values peak at 50 for x = 5. That makes
    // it easy to find the highest point again in the logged lists.
    const platform::ObjectList points{
        std::make_shared<DataAnalyzerTestPoint>(QVariant(0.0), QVariant(0.0)),
        std::make_shared<DataAnalyzerTestPoint>(QVariant(5), QVariant(50)),
        std::make_shared<DataAnalyzerTestPoint>(QVariant(7), QVariant(14)),
        std::make_shared<DataAnalyzerTestPoint>(QVariant(10), QVariant(10)),
        std::make_shared<DataAnalyzerTestPoint>(QVariant(20), QVariant(5)),
        std::make_shared<DataAnalyzerTestPoint>(QVariant(30), QVariant(15)),
    };
    const auto analyser = std::make_shared<HVDataAnalyser>(points, QStringLiteral("x"), QStringLiteral("y"));
    // The interval has to be set before the calculation, and the lists are read after it. With 15,
    // the points at 0, 5, 7 and 10 lie within one interval of the first point, while those at 20
    // and 30 lie beyond it.
    analyser->setInterval(15.0);
    analyser->recalculate();
    platform::systemLog(listDescription(analyser->minDataPoints()));
    platform::systemLog(listDescription(analyser->medianDataPoints()));
    platform::systemLog(listDescription(analyser->maxDataPoints()));
    // dispose() comes last because the three lists are asked from the analyser just before.
    analyser->dispose();
}

void MRDocumentTestCases::testDateFormatter()
{
    // The time is taken once, so all lines describe the same instant. With a new time for each
    // line, a run across midnight could show two different days.
    const platform::Date now = platform::Date::now();
    platform::systemLog(LocalizedShortDateFormatter::stringWithShortDateFormatForDate(now));
    platform::systemLog(LocalizedShortDateFormatter::stringWithTimeFormatForDate(now));
    platform::systemLog(LocalizedShortDateFormatter::stringWithMediumMonthAndYearFormatForDate(now));
    // This goes through the formatter object and passes the date as a QVariant, where the lines
    // above use the static helpers with the date itself.
    platform::systemLog(LocalizedShortDateFormatter::localizedShortDateFormatter()->stringForObjectValue(QVariant::fromValue(now)));
    // The conversion to local time decides which weekday is shown: 23:30 UTC on a Sunday is
    // already Monday one hour to the east. "ddd" gives the short day name in the language of the
    // default locale.
    platform::systemLog(QLocale().toString(now.toDateTime().toLocalTime(), QStringLiteral("ddd")));
    MRTestTraceMarker();
}

void MRDocumentTestCases::testApplicationSupport()
{
    const QString path = QDir(HVKitAdditions::applicationSupportFolder()).filePath(QStringLiteral("MapServices.plist"));
    // Only the existence of the file is tested. Its content is not opened, so a damaged file is
    // reported by its path just the same.
    platform::systemLog(QFileInfo::exists(path) ? path : QStringLiteral("(null)"));
}

void MRDocumentTestCases::testImageResize()
{
    // An empty folder name ends the case here, since QDir would otherwise take it as the working
    // directory and pick up a picture lying there.
    const QString fixtures = mrtest::fixturesFolder();
    if (fixtures.isEmpty())
        return;
    // A missing picture and one that cannot be decoded both give a null image, and the case then
    // ends without a message.
    const QImage screenshot(QDir(fixtures).filePath(QStringLiteral("Screenshot.png")));
    if (screenshot.isNull())
        return;
    // The picture is wrapped as a pixmap in an icon, because that is what the helper takes.
    // Pixmaps need a running GUI application, so this case cannot run without one.
    const QIcon resized = MRKitAdditions::resizedImageTo(QIcon(QPixmap::fromImage(screenshot)), QSizeF(256, 256));
    const QDir desktop(mrtest::desktopFolder());
    // mkpath(".") creates the folder itself along with any missing parents and does no harm if it
    // is there already. Saving would not create the folder.
    desktop.mkpath(QStringLiteral("."));
    const QString path = desktop.filePath(QStringLiteral("ScreenshotResized.tiff"));
    // An icon may hand out a pixmap smaller than the size asked for, so the saved picture can be
    // less than 256 points on a side. TIFF support comes from a Qt image plugin; without it save()
    // fails, and the path is logged.
    if (!resized.pixmap(QSize(256, 256)).toImage().save(path, "TIFF"))
        platform::systemLog(QStringLiteral("could not write %1").arg(path));
}

void MRDocumentTestCases::testRoutesBrowserController()
{
    // The routes browser lives in the sources pane, which makes it with the document as its
    // delegate.
    _document.window->showRoutesBrowser(nullptr);
}

void MRDocumentTestCases::testRouteDescriptionController()
{
    // The application's delegate is asked for its window interface. If there is no delegate, or
    // one without that interface, the cast gives null and the case does nothing.
    if (const auto windows = std::dynamic_pointer_cast<MRApplicationWindowShowing>(platform::Application::delegate()))
        windows->showTrackEditorPanel(_document.document);
}

#pragma pop_macro("Q_FUNC_INFO")
