/*
 * Sends route requests through a route finder to its web provider, with a local HTTP server
 * answering in place of the routing service. For a route the provider first asks the info path
 * whether the area has elevation, then fetches the route and decodes its polyline into a track.
 * The tests check the URLs that reached the server, the resulting tracks, and the routing errors,
 * where 10001 stands for no route and 10003 for a provider that declined or hit its limit.
 * Downloads finish on the main loop, so a test must run that loop before it looks at a result.
 * Settings and reachability are shared by the process, so the fixture sets them before each test.
 */
#include "GeoFindRouteGraphHopper.h"

#include "Bundle+HVKitAdditions.h"
#include "GeoFindRouteService.h"
#include "GeoPolylineDecoder.h"
#include "GeoServiceSettings.h"
#include "GeoRoutingTestSupport.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace GeoRoutingTestSupport;
using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// Expected as the last query parameter of the info and route URLs, and searched for in the log
// output and error texts.
const QString TestKey = QStringLiteral("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0");

// An answer of the routing service: the points as an encoded polyline, with elevation when
// altitudes are given.
QByteArray routeAnswer(const QList<GeoPolylineElement> &points, bool elevation)
{
    // The polyline comes from the encoder that belongs to the decoder, so these answers test the
    // round trip through both.
    const QString polyline = GeoPolylineDecoder().encodePolylineWithElevation(
        elevation, points.size(), [&](qsizetype index) { return points.at(index); });
    // The path holds nothing but its points, so the provider has to manage without a distance, a
    // time or instructions.
    const QJsonObject path {{QStringLiteral("points"), polyline}};
    return QJsonDocument(QJsonObject {{QStringLiteral("paths"), QJsonArray {path}}}).toJson(QJsonDocument::Compact);
}

QByteArray infoAnswer(const QString &vehicle, bool elevation)
{
    // For "bike" and true this gives {"features":{"bike":{"elevation":true}}}. Other vehicles are
    // simply not listed.
    const QJsonObject features {{vehicle, QJsonObject {{QStringLiteral("elevation"), elevation}}}};
    return QJsonDocument(QJsonObject {{QStringLiteral("features"), features}}).toJson(QJsonDocument::Compact);
}

LocalHttpServer::Route jsonRoute(const QByteArray &body, int status = 200)
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    // The content type is JSON even for a garbled body or an error status, so a failure comes from
    // the body or the status and not from the type.
    route.headers = {{"Content-Type", "application/json"}};
    return route;
}

// A request whose signature is the test's, to see where its answer is kept.
class FixedSignatureURLRequest : public HVURLRequest
{
public:
    QString signature() const override { return QStringLiteral("abc123"); }
};

// The web provider inside a route finder of its own, pointed at the local server under a path
// of this test's own (so that no answer a disk or memory cache kept for another test of this
// process can match), with an API key set and the network reachable.
class GeoFindRouteGraphHopperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so the count goes on across the tests of the process: "/t1", "/t2" and so on.
        static int testNumber = 0;
        prefix = QStringLiteral("/t%1").arg(++testNumber);
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The monitor learns of the simulated change through the main loop. Without this wait a
        // test could start while it still holds an older state.
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        auto &defaults = platform::UserDefaults::standard();
        // Address and key are stored before the service and its provider are made, so they are in
        // place whenever the provider reads them.
        defaults.setObject(server.address(prefix), GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.setObject(TestKey, GeoFindRouteGraphHopper::APIKeyDefaultsKey);
        service = std::make_shared<GeoFindRouteService>();
        provider = std::dynamic_pointer_cast<GeoFindRouteGraphHopper>(
            service->serviceWithIdentifier(GeoFindRouteGraphHopper::classIdentifier()));
        ASSERT_TRUE(provider);
    }
    void TearDown() override
    {
        // Downloads are cancelled first and the loop then runs for 50 ms, so that late callbacks
        // arrive while the fixture and its server still exist.
        HVDownloadManager3::mainManager()->cancel();
        runMainLoopFor(50);
        auto &defaults = platform::UserDefaults::standard();
        // Removing the values, rather than storing empty ones, lets the registered defaults show
        // through again.
        defaults.removeObjectForKey(GeoFindRouteGraphHopper::BaseAddressDefaultsKey);
        defaults.removeObjectForKey(GeoFindRouteGraphHopper::APIKeyDefaultsKey);
    }

    QString routePath() const { return prefix + QStringLiteral("/api/1/route"); }
    QString infoPath() const { return prefix + QStringLiteral("/api/1/info"); }
    void serveRoute(const QByteArray &body, int status = 200) { server.setRoute(routePath(), jsonRoute(body, status)); }
    void serveInfo(const QString &vehicle, bool elevation)
    {
        server.setRoute(infoPath(), jsonRoute(infoAnswer(vehicle, elevation)));
    }
    QStringList requestsTo(const QString &path) const
    {
        QStringList found;
        for (const QString &target : server.requests()) {
            // The question mark is part of the match, so a longer path with the same beginning is
            // not counted, and neither is a request without a query.
            if (target.startsWith(path + QLatin1Char('?')))
                found.append(target);
        }
        return found;
    }

    // Routes the request and waits for its finish block; answers whether it came.
    bool route(const GeoFindRouteRequestPtr &request)
    {
        // The counter goes on through the whole test, so it is compared with its value before this
        // call. That lets one test route several requests in turn.
        const int before = finished;
        service->findRouteWithRequest(
            request, [](double, double) {}, [this] { ++finished; });
        // True means that the request finished, not that it succeeded, so callers look at its
        // error or state as well. The 15 seconds are longer than the provider's 10 second
        // time-out, so a download that times out still ends within the wait.
        return runMainLoopUntil([&] { return finished > before; }, 15000);
    }

    // Members are destroyed in reverse order, so the server outlives the provider and the service
    // that talk to it.
    LocalHttpServer server;
    QString prefix;
    std::shared_ptr<GeoFindRouteService> service;
    std::shared_ptr<GeoFindRouteGraphHopper> provider;
    // A count and not a flag, so that a finish block called twice would show.
    int finished = 0;
};

TEST(GeoFindRouteGraphHopperVehicleTests, NetworkTypesAskForTheirVehicles)
{
    // Types 5 and 6 share the car. The unlisted 7 and 999 fall back to the bike.
    const std::pair<std::uint64_t, const char *> cases[] = {
        {0, "foot"}, {1, "hike"}, {2, "bike"}, {3, "mtb"},    {4, "racingbike"},
        {5, "car"},  {6, "car"},  {7, "bike"}, {999, "bike"},
    };
    for (const auto &[type, vehicle] : cases)
        EXPECT_EQ(GeoFindRouteGraphHopper::vehicleForNetworkType(type), QString::fromUtf8(vehicle)) << type;
}

TEST_F(GeoFindRouteGraphHopperTest, TheRouteAndInfoRequestsAreExactly)
{
    serveInfo(QStringLiteral("bike"), false);
    // The middle point is not among the requested via points, so finding it in the track proves
    // that the track was built from the answer.
    serveRoute(routeAnswer({{47.3769, 8.5417, 0}, {47.2, 8.4, 0}, {47.05, 8.31, 0}}, false));
    auto request = rootRequest({via(47.3769, 8.5417), via(47.05, 8.31)});
    ASSERT_TRUE(route(request));
    ASSERT_FALSE(request->error()) << request->error().description().toStdString();

    const QString key = QStringLiteral("&key=") + TestKey;
    // The info request names the corners of the area, smallest values first: 47.05 and 8.31, then
    // 47.3769 and 8.5417. The route request below keeps the order of travel instead, which here is
    // the reverse.
    EXPECT_EQ(
        requestsTo(infoPath()),
        QStringList {infoPath() + QStringLiteral("?point=47.050000%2C8.310000&point=47.376900%2C8.541700") + key});
    EXPECT_EQ(requestsTo(routePath()),
              QStringList {routePath()
                           + QStringLiteral("?point=47.376900%2C8.541700&point=47.050000%2C8.310000&type=json"
                                            "&instructions=false&vehicle=bike&locale=en-en&encodedPolyline=true")
                           + key});
    ASSERT_EQ(request->resultSegmentTracks().size(), 1);
    const auto track = request->resultSegmentTracks().first();
    ASSERT_EQ(track->count(), 3u);
    // A polyline keeps five decimals, so the latitude is compared within 1e-5.
    EXPECT_NEAR(track->locations().at(1).coordinate().latitude, 47.2, 1e-5);
    EXPECT_EQ(track->locations().at(1).altitude(), 0);
    EXPECT_TRUE(track->title().isNull());
    EXPECT_EQ(request->provider(), GeoFindRouteServiceGraphHopper);

    // The answer stays on disk for the fetch's URL.
    const auto fetch = request->childRequests().first()->childRequests().first();
    // The request handed in is the root. Its first child's first child is the fetch that holds the
    // URL request.
    ASSERT_TRUE(fetch->urlRequest());
    EXPECT_EQ(fetch->urlRequest()->group(), provider->groupIdentifierForRequest(request));
    EXPECT_TRUE(QFile::exists(GeoFindRouteGraphHopper::diskCachePathForRequest(*fetch)));
}

TEST_F(GeoFindRouteGraphHopperTest, CarsAndBikesThroughTheService)
{
    // The answer lists the car alone. The bike routes below are still asked for, although their
    // vehicle is missing from it.
    serveInfo(QStringLiteral("car"), false);
    serveRoute(routeAnswer({{47, 8, 0}, {47.01, 8, 0}}, false));
    const std::pair<std::uint64_t, const char *> cases[] = {{5, "car"}, {6, "car"}, {2, "bike"}, {42, "bike"}};
    double latitude = 47;
    for (const auto &[type, vehicle] : cases) {
        // Each round moves 0.1 degrees north, so no URL repeats and every route has to reach the
        // server.
        latitude += 0.1;
        ASSERT_TRUE(route(rootRequest({via(latitude, 8), via(latitude + 0.01, 8)}, type)));
        ASSERT_FALSE(requestsTo(routePath()).isEmpty());
        // The ampersands on both sides make the whole value match, not just its beginning.
        EXPECT_TRUE(
            requestsTo(routePath()).last().contains(QStringLiteral("&vehicle=%1&").arg(QString::fromUtf8(vehicle))))
            << requestsTo(routePath()).last().toStdString();
    }
}

TEST_F(GeoFindRouteGraphHopperTest, AnAreaWithElevationAsksForItAndIsRemembered)
{
    serveInfo(QStringLiteral("bike"), true);
    serveRoute(routeAnswer({{47, 8, 523.45}, {47.005, 8.005, 530}, {47.01, 8.01, 512.5}}, true));
    auto request = rootRequest({via(47, 8), via(47.01, 8.01)});
    ASSERT_TRUE(route(request));
    ASSERT_FALSE(request->error()) << request->error().description().toStdString();
    ASSERT_EQ(requestsTo(routePath()).size(), 1);
    // The elevation parameter is added because the info answer said true; with false, the route
    // URL goes without it.
    EXPECT_TRUE(requestsTo(routePath()).first().contains(QStringLiteral("&encodedPolyline=true&elevation=true&key=")));
    const auto track = request->resultTrack();
    ASSERT_TRUE(track);
    ASSERT_EQ(track->count(), 3u);
    // 523.45 has to come back within 1e-6, so the hundredths of an altitude must survive the
    // encoding.
    EXPECT_NEAR(track->locations().first().altitude(), 523.45, 1e-6);
    EXPECT_NEAR(track->locations().last().altitude(), 512.5, 1e-6);

    // An area overlapping a known one counts as having elevation, also where it reaches beyond.
    ASSERT_TRUE(route(rootRequest({via(47.005, 8.005), via(47.2, 8.2)})));
    // The second route starts at 47.005, 8.005, inside the first area of 47 to 47.01 by 8 to 8.01.
    // That overlap is enough, so the info path is not asked a second time.
    EXPECT_EQ(requestsTo(infoPath()).size(), 1);
    EXPECT_EQ(requestsTo(routePath()).size(), 2);
    EXPECT_TRUE(requestsTo(routePath()).last().contains(QStringLiteral("&elevation=true")));
}

TEST_F(GeoFindRouteGraphHopperTest, AnAreaWithoutHeightIsNeverRemembered)
{
    serveInfo(QStringLiteral("bike"), true);
    serveRoute(routeAnswer({{47, 8, 500}, {47, 8.01, 510}}, true));
    // Both points lie on latitude 47, so the area is 0.01 degrees wide and has no height.
    ASSERT_TRUE(route(rootRequest({via(47, 8), via(47, 8.01)})));
    // Swapping the points gives the same area but another route URL, so the answer to the first
    // route cannot serve this one and the area has to be looked up again.
    ASSERT_TRUE(route(rootRequest({via(47, 8.01), via(47, 8)})));
    EXPECT_EQ(requestsTo(infoPath()).size(), 2);
}

TEST_F(GeoFindRouteGraphHopperTest, NegativeLongitudesGiveTheLargestAsSecondInfoPoint)
{
    serveInfo(QStringLiteral("bike"), false);
    serveRoute(routeAnswer({{-33.4, -70.6, 0}, {-33.9, -70.7, 0}}, false));
    ASSERT_TRUE(route(rootRequest({via(-33.4, -70.6), via(-33.9, -70.7)})));
    ASSERT_EQ(requestsTo(infoPath()).size(), 1);
    // The smallest values come first, -33.9 and -70.7, and the largest second, -33.4 and -70.6. A
    // maximum that started from 0 would never come down to a negative longitude, and this test
    // would show it.
    EXPECT_TRUE(requestsTo(infoPath())
                    .first()
                    .contains(QStringLiteral("?point=-33.900000%2C-70.700000&point=-33.400000%2C-70.600000&key=")));
}

TEST_F(GeoFindRouteGraphHopperTest, CachePathsAndCachingSwitch)
{
    FixedSignatureURLRequest fixed;
    fixed.setResponseType(QStringLiteral("json"));
    const QString path = GeoFindRouteGraphHopper::diskCachePathForURLRequest(fixed);
    // The path is the cache folder, a folder named by the first two characters of the signature,
    // then the signature with the response type as extension: "ab", then "abc123.json".
    EXPECT_EQ(path, HVKitAdditions::applicationCacheFolder() + QStringLiteral("/GraphHopper/ab/abc123.json"));
    EXPECT_EQ(GeoFindRouteGraphHopper::applicationCachesDirectory(),
              HVKitAdditions::applicationCacheFolder() + QStringLiteral("/GraphHopper"));

    const HVDownloadManagerConfiguration &configuration = GeoFindRouteGraphHopper::downloadManagerConfiguration();
    EXPECT_EQ(configuration.timeout(), 10);
    EXPECT_EQ(configuration.cacheDuration(), 2629800);
    EXPECT_EQ(configuration.maximumRetries(), 1u);
    EXPECT_EQ(configuration.priority(), 8);

    serveInfo(QStringLiteral("bike"), false);
    serveRoute(routeAnswer({{47, 8, 0}, {47.01, 8, 0}}, false));
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    request->setCaches(false);
    ASSERT_TRUE(route(request));
    ASSERT_FALSE(request->error());
    const auto fetch = request->childRequests().first()->childRequests().first();
    ASSERT_TRUE(fetch->urlRequest());
    // With caching off the fetch has no path to store its answer under, and the route finder's own
    // cache stays empty as well.
    EXPECT_TRUE(fetch->urlRequest()->downloadPath().isEmpty());
    EXPECT_EQ(service->requestsCache()->count(), 0);
}

TEST_F(GeoFindRouteGraphHopperTest, TheRequestLimitDeclinesEveryLaterRequest)
{
    serveInfo(QStringLiteral("bike"), false);
    // 429 is the HTTP status for too many requests.
    serveRoute("{\"message\":\"API limit reached\"}", 429);
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    ASSERT_TRUE(route(request));
    EXPECT_EQ(request->state(), HVQueueItemStateFailed);
    EXPECT_EQ(request->error().code(), 10003);
    EXPECT_EQ(request->error().domain(), GeoFindRouteService::ErrorDomain);
    // The routing error wraps the download's error, and the HTTP status is found in the user info
    // of that inner one.
    EXPECT_EQ(request->error().underlyingError().userInfo().value(QStringLiteral("statusCode")).toLongLong(), 429);
    EXPECT_TRUE(GeoFindRouteGraphHopper::hasAPILimitReached());

    // The limit overrides the criteria: type 2 with offline 0 or 2 would otherwise be accepted,
    // and all six combinations are now declined.
    for (std::uint64_t type : {0, 2, 5}) {
        for (std::uint64_t offline : {0, 2}) {
            auto predicate = GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(type);
            predicate->setOffline(offline);
            EXPECT_FALSE(provider->canEvaluatePredicate(predicate, {}));
        }
    }
    // Counted before the next request. It lies at another place, so its failure comes from the
    // remembered limit, and neither the info path nor the route path may be asked.
    const qsizetype asked = server.requests().size();
    auto later = rootRequest({via(48, 8), via(48.01, 8)});
    ASSERT_TRUE(route(later));
    EXPECT_EQ(later->error().code(), 10003);
    EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(GeoFindRouteGraphHopperTest, TheDebugSwitchActsAsTheRequestLimit)
{
    // The switch alone has to do it. The server has no route set up and never answers 429 here.
    GeoFindRouteGraphHopper::dbgGeoFindRouteGraphHopperAPILimitReached.store(true);
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    ASSERT_TRUE(route(request));
    EXPECT_EQ(request->error().code(), 10003);
    EXPECT_TRUE(GeoFindRouteGraphHopper::hasAPILimitReached());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GeoFindRouteGraphHopperTest, CriteriaItDeclines)
{
    auto predicate = GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(2);
    EXPECT_TRUE(provider->canEvaluatePredicate(predicate, {}));
    // Offline values 0 and 2 are accepted, 1 is declined.
    predicate->setOffline(2);
    EXPECT_TRUE(provider->canEvaluatePredicate(predicate, {}));
    predicate->setOffline(1);
    EXPECT_FALSE(provider->canEvaluatePredicate(predicate, {}));
    // Offline goes back to an accepted value, so that the distance is the only reason left to
    // decline.
    predicate->setOffline(0);
    predicate->setDistance(1000);
    EXPECT_FALSE(provider->canEvaluatePredicate(predicate, {}));
    // A null predicate is declined without being read.
    EXPECT_FALSE(provider->canEvaluatePredicate(nullptr, {}));
    EXPECT_EQ(provider->priority(), 0);
}

TEST(GeoFindRouteGraphHopperSettingsTests, TheShippedSettingsNameTheServiceAndNoKey)
{
    GeoServiceSettings::registerDefaults();
    // The registered defaults are read apart from stored settings, since a stored value would hide
    // the shipped one.
    const QVariantMap shipped = platform::UserDefaults::standard().registeredDefaults();
    EXPECT_EQ(shipped.value(GeoFindRouteGraphHopper::BaseAddressDefaultsKey).toString(),
              QStringLiteral("https://graphhopper.com"));
    EXPECT_TRUE(shipped.contains(GeoFindRouteGraphHopper::APIKeyDefaultsKey));
    EXPECT_TRUE(shipped.value(GeoFindRouteGraphHopper::APIKeyDefaultsKey).toString().isEmpty());
    // The process-wide route finder starts with the web provider registered.
    EXPECT_TRUE(GeoFindRouteService::sharedInstance()->serviceWithIdentifier(GeoFindRouteGraphHopper::classIdentifier()));
    EXPECT_EQ(GeoFindRouteService::sharedInstance(), GeoFindRouteService::sharedInstance());
}

TEST_F(GeoFindRouteGraphHopperTest, WithoutAKeyItDeclinesAndNothingIsAsked)
{
    platform::UserDefaults::standard().removeObjectForKey(GeoFindRouteGraphHopper::APIKeyDefaultsKey);
    // The reset comes after the removal, so a value read anew no longer finds the test's key.
    GeoFindRouteGraphHopper::resetProcessValuesForTesting();
    // The shipped default is empty.
    EXPECT_TRUE(GeoFindRouteGraphHopper::apiKeyForGraphHopper().isEmpty());
    EXPECT_FALSE(provider->canEvaluatePredicate(GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(2), {}));
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    ASSERT_TRUE(route(request));
    // A missing key ends in the same code as a reached limit, and not even the info path is asked.
    EXPECT_EQ(request->error().code(), 10003);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GeoFindRouteGraphHopperTest, AOnePointPolylineIsNoRouteAndTheURLIsThenUnavailable)
{
    serveInfo(QStringLiteral("bike"), false);
    // The answer is well formed and its polyline decodes, but a single point makes no route.
    QJsonObject answer = QJsonDocument::fromJson(routeAnswer({{47, 8, 0}}, false)).object();
    answer.insert(
        QStringLiteral("info"),
        QJsonObject {{QStringLiteral("errors"),
                      QJsonArray {QJsonObject {{QStringLiteral("message"), QStringLiteral("Cannot find point 1")}}}}});
    serveRoute(QJsonDocument(answer).toJson());
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    ASSERT_TRUE(route(request));
    EXPECT_EQ(request->state(), HVQueueItemStateFailed);
    EXPECT_EQ(request->error().domain(), GeoFindRouteService::ErrorDomain);
    EXPECT_EQ(request->error().code(), 10001);
    EXPECT_EQ(request->error().localizedDescription(),
              QStringLiteral("cannot find route for requested transit locations"));
    // The first message in the answer's error list becomes the failure reason, while the
    // description stays the route finder's own text.
    EXPECT_EQ(request->error().localizedFailureReason(), QStringLiteral("Cannot find point 1"));
    EXPECT_TRUE(request->resultSegmentTracks().isEmpty());

    // The download manager now answers the same URL as unavailable without asking the server.
    auto again = rootRequest({via(47, 8), via(47.01, 8)});
    ASSERT_TRUE(route(again));
    EXPECT_EQ(again->error().code(), 10001);
    EXPECT_EQ(requestsTo(routePath()).size(), 1);
}

TEST_F(GeoFindRouteGraphHopperTest, MalformedAnswersEndInRoutingErrors)
{
    serveInfo(QStringLiteral("bike"), false);
    // A real polyline of three points is taken out of a whole answer, to be damaged below.
    const QString whole
        = QString::fromUtf8(QJsonDocument::fromJson(routeAnswer({{47, 8, 0}, {47.5, 8.5, 0}, {48, 9, 0}}, false))
                                .object()
                                .value(QStringLiteral("paths"))
                                .toArray()
                                .first()
                                .toObject()
                                .value(QStringLiteral("points"))
                                .toString()
                                .toUtf8());
    // Without its last character the polyline breaks off inside the last number.
    const QString cut = whole.left(whole.size() - 1);
    // The answers go from text that is no JSON, through JSON of the wrong shape, to points that
    // are empty, cut short or out of range. They must all end in the same error.
    const QByteArray answers[] = {
        "not json at all",
        "[1, 2, 3]",
        "{}",
        "{\"paths\": []}",
        "{\"paths\": [{\"points\": 12}]}",
        "{\"paths\": [{\"points\": \"\"}]}",
        QJsonDocument(
            QJsonObject {{QStringLiteral("paths"), QJsonArray {QJsonObject {{QStringLiteral("points"), cut}}}}})
            .toJson(),
        // Characters outside the polyline alphabet.
        "{\"paths\": [{\"points\": \"ab\\u0001cd\"}]}",
        // Coordinates far outside the Earth.
        routeAnswer({{47, 8, 0}, {400, 8, 0}}, false),
    };
    double latitude = 40;
    for (const QByteArray &answer : answers) {
        // A URL that failed once is then answered as unavailable without a download. Moving on by
        // 0.1 degrees each round gives every bad answer a URL of its own, so that it is really
        // fetched.
        latitude += 0.1;
        serveRoute(answer);
        auto request = rootRequest({via(latitude, 8), via(latitude + 0.01, 8)});
        ASSERT_TRUE(route(request)) << answer.toStdString();
        EXPECT_EQ(request->state(), HVQueueItemStateFailed) << answer.toStdString();
        EXPECT_EQ(request->error().domain(), GeoFindRouteService::ErrorDomain) << answer.toStdString();
        EXPECT_EQ(request->error().code(), 10001) << answer.toStdString();
        // No partial track may be left, also when the first points could be decoded before the
        // damage.
        EXPECT_TRUE(request->resultSegmentTracks().isEmpty()) << answer.toStdString();
    }
}

TEST_F(GeoFindRouteGraphHopperTest, TheKeyNeverReachesALogLineOrAnErrorText)
{
    serveInfo(QStringLiteral("bike"), false);
    QList<platform::Error> errors;
    // Capturing starts before the first request and is read after the third, so the log lines of
    // all three failures are searched.
    OutputCapture capture;
    // A garbled answer is logged with its URL; a missing page comes back with the URL in the
    // download error.
    serveRoute("garbage");
    auto garbled = rootRequest({via(47, 8), via(47.01, 8)});
    ASSERT_TRUE(route(garbled));
    errors.append(garbled->error());
    // From here on the latitude changes with each request, 48 and then 49, so the failure of an
    // earlier URL does not answer for a later one.
    server.setRoute(routePath(), jsonRoute("missing", 404));
    auto missing = rootRequest({via(48, 8), via(48.01, 8)});
    ASSERT_TRUE(route(missing));
    errors.append(missing->error());
    // Now the info path fails as well, so that an error from that request would also be checked
    // for the key.
    server.setRoute(infoPath(), jsonRoute("missing", 404));
    auto noInfo = rootRequest({via(49, 8), via(49.01, 8)});
    ASSERT_TRUE(route(noInfo));
    errors.append(noInfo->error());
    const QString output = QString::fromUtf8(capture.standardOutput() + capture.standardError());

    EXPECT_FALSE(output.contains(TestKey)) << output.toStdString();
    // The path has to be in the log. Otherwise the check above would also pass if no URL had been
    // logged at all.
    EXPECT_TRUE(output.contains(QStringLiteral("api/1/route"))) << output.toStdString();
    for (const platform::Error &error : errors) {
        ASSERT_TRUE(error);
        EXPECT_FALSE(error.description().contains(TestKey)) << error.description().toStdString();
    }
    // The URL the errors name is still there, only without the key.
    EXPECT_TRUE(errors[1].description().contains(QStringLiteral("api/1/route")))
        << errors[1].description().toStdString();
}

// A route address that redirects to itself: the route fails with a routing error over the
// download's (a chain too long, -1007) after the first request and 5 redirects, not fetched
// again. Qt at times sends one of them again on a fresh connection, so up to three times 6 (18)
// reach the server. Before, Qt's limit of 50 and the provider's one refetch made 51 and more,
// until its 10 s time-out.
TEST_F(GeoFindRouteGraphHopperTest, ARedirectLoopFailsTheRouteAfterFiveHops)
{
    serveInfo(QStringLiteral("bike"), false);
    server.setHandler(routePath(), [this](const QString &target) {
        LocalHttpServer::Route loop;
        // The target is sent back with its query, so each hop asks for the same URL and is counted
        // under the route path.
        loop.redirectTo = server.address(target);
        return loop;
    });
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    ASSERT_TRUE(route(request));
    EXPECT_EQ(request->state(), HVQueueItemStateFailed);
    EXPECT_EQ(request->error().domain(), GeoFindRouteService::ErrorDomain);
    // The routing error stays on the outside; the reason for it is read from the download error
    // underneath.
    EXPECT_EQ(request->error().underlyingError().code(), platform::URLError::HTTPTooManyRedirects)
        << request->error().description().toStdString();
    EXPECT_GE(requestsTo(routePath()).size(), 6);
    EXPECT_LE(requestsTo(routePath()).size(), 18);
}

TEST_F(GeoFindRouteGraphHopperTest, ACancelledRootFinishesOnce)
{
    serveInfo(QStringLiteral("bike"), false);
    // The server takes the request but gives no answer, so the download is still open when it is
    // cancelled.
    server.setSilent(routePath());
    auto request = rootRequest({via(47, 8), via(47.01, 8)});
    // The helper that waits for the finish block is not used, because here the request must not
    // finish before it is cancelled.
    service->findRouteWithRequest(
        request, [](double, double) {}, [this] { ++finished; });
    // Waiting until the server has seen the request makes sure that a running download is
    // cancelled, not one still in preparation.
    ASSERT_TRUE(runMainLoopUntil([&] { return !requestsTo(routePath()).isEmpty(); }));
    service->cancelRequest(request);
    // The main loop does not run between the two lines, so the finish block has to be called
    // inside the cancel call itself.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(request->state(), HVQueueItemStateCanceled);
    // The download's own cancellation arrives later and changes nothing.
    runMainLoopFor(300);
    EXPECT_EQ(finished, 1);
    // The cancelled request must also be gone from the route finder's list of running ones.
    EXPECT_EQ(service->processingRequestCount(), 0);
}

TEST_F(GeoFindRouteGraphHopperTest, UsageEventsNameTheirOutcome)
{
    QStringList events;
    GeoFindRouteGraphHopper::setUsageEventHandler([&](const QString &name) { events.append(name); });
    serveInfo(QStringLiteral("bike"), false);
    serveRoute(routeAnswer({{47, 8, 0}, {47.01, 8, 0}}, false));
    ASSERT_TRUE(route(rootRequest({via(47, 8), via(47.01, 8)})));
    // The order of the events follows the requests: elevation first, then the route.
    EXPECT_EQ(events,
              (QStringList {QStringLiteral("Routing/GraphHopper/hasElevation/public"),
                            QStringLiteral("Routing/GraphHopper/findRoute/public")}));

    // The rest calls the tracker directly, without any download, so the events of the real route
    // are dropped first.
    events.clear();
    // No HTTP status in the user info, so the name ends in a plain "error".
    GeoFindRouteGraphHopper::trackEventWithKey(QStringLiteral("findRoute"),
                                               platform::Error(platform::Error::UrlDomain, -1009));
    // The status decides the ending and not the error code, which is -1 here and in the next call:
    // 429 becomes "apiLimit".
    GeoFindRouteGraphHopper::trackEventWithKey(
        QStringLiteral("findRoute"),
        platform::Error(platform::Error::UrlDomain, -1, {{QStringLiteral("statusCode"), 429}}));
    // Any other status is added as a number, here 500, and the key passed in picks the middle part
    // of the name.
    GeoFindRouteGraphHopper::trackEventWithKey(
        QStringLiteral("hasElevation"),
        platform::Error(platform::Error::UrlDomain, -1, {{QStringLiteral("statusCode"), 500}}));
    EXPECT_EQ(events,
              (QStringList {QStringLiteral("Routing/GraphHopper/findRoute/public/error"),
                            QStringLiteral("Routing/GraphHopper/findRoute/public/error/apiLimit"),
                            QStringLiteral("Routing/GraphHopper/hasElevation/public/error/500")}));
}

} // namespace
