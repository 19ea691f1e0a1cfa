/*
 * Runs GeoSearchPlaceService against a local HTTP server and checks the places, errors, requests
 * and cached files that result. The fixture points the three web services at different path
 * prefixes of that server, so a test sets a route, calls search() and can then count requests by
 * prefix. search() runs the main loop until the completion arrives and returns its arguments as a
 * value. The platform geocoder is switched off except in the derived fixture, which puts a fake
 * one in its place. The services share a download group, so the order of teardown matters from one
 * test to the next.
 */
#include "GeoSearchPlaceService.h"
#include "HVDownloadManager3.h"

#include "Platform/Net/URLError.h"
#include "Platform/Foundation/UserDefaults.h"

#include "GeoServiceTestSupport.h"

#include "String+Crypto.h"

#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <vector>

#include <optional>

// Named after the file: unity builds put several test files into one translation unit.
namespace GeoSearchPlaceServiceTests {

using geoservicetest::jsonRoute;
using moraveltest::runMainLoopUntil;
using PlacesList = GeoSearchPlaceService::PlacesList;

// Holds copies of the completion's arguments, so that a test can examine them after the callback
// has returned.
struct SearchResult
{
    QString searchString;
    PlacesList places;
    platform::Error error;
};

// Returns the first place whose toponym name matches exactly, or null. It serves lists that mix
// web and geocoder places, where a test should not depend on their order; callers assert the
// pointer before using it.
GeoSearchPlaceItemPtr placeNamed(const PlacesList &places, const QString &name)
{
    for (const GeoSearchPlaceItemPtr &place : places)
        if (place->toponymName() == name)
            return place;
    return nullptr;
}

class GeoSearchPlaceServiceTest : public ::testing::Test
{
protected:
    // The settings are filled before the service is made. Tests may still change them later,
    // because request URLs follow the settings in force at the time of the call.
    void SetUp() override
    {
        geoservicetest::simulateReachableNetwork();
        // The prefixes /osm, /mq and /gn show in the server's request list which service was
        // asked.
        settings.set(GeoSearchPlaceService::NominatimBaseAddressKey, server.address(QStringLiteral("/osm")));
        settings.set(GeoSearchPlaceService::MapQuestBaseAddressKey, server.address(QStringLiteral("/mq")));
        // The key is already percent-encoded. The request has to carry mq%7Csecret as it stands;
        // encoding it again would turn it into mq%257Csecret.
        settings.set(GeoSearchPlaceService::MapQuestKeyKey, QStringLiteral("mq%7Csecret"));
        settings.set(GeoSearchPlaceService::GeoNamesBaseAddressKey, server.address(QStringLiteral("/gn")));
        settings.set(GeoSearchPlaceService::GeoNamesUserNameKey, QStringLiteral("ownaccount"));
        service = std::make_shared<GeoSearchPlaceService>();
        // With the geocoder off, a search has the web answer as its only source, and the expected
        // number of places depends on the route alone.
        service->setUsesPlatformGeocoder(false);
    }
    void TearDown() override
    {
        service->dispose();
        // Disposing cancels the service's download group later, on the download manager's
        // queue: waiting for that keeps it from cancelling the next test's requests of the same
        // group. Releasing the service would cancel the group once more, at whatever time the
        // last block holding it lets go, so disposed services are kept until the process ends.
        HVDownloadManager3::mainManager()->count();
        static std::vector<std::shared_ptr<GeoSearchPlaceService>> disposed;
        // The move leaves the fixture's pointer null, so destroying the fixture releases no
        // service.
        disposed.push_back(std::move(service));
    }

    // With a service number, only that web service is searched and its names stay as sent, such as
    // "Germany". Without one, the general place search runs, which also asks the geocoder if
    // enabled and localizes region names, so "Germany" becomes "DE".
    std::optional<SearchResult> search(const QString &text, std::optional<int> webService = std::nullopt)
    {
        std::optional<SearchResult> result;
        const auto block = [&](const QString &searchString, const PlacesList &places, const platform::Error &error) {
            // A search completes once; a second call before search() returns fails the test.
            EXPECT_FALSE(result.has_value()) << "answered twice";
            result = SearchResult{searchString, places, error};
        };
        // This asks whether a service was given, not whether its number is nonzero: 0 is a valid
        // service, the one behind /osm/search.
        if (webService)
            service->searchPlaceWithString(text, *webService, block);
        else
            service->searchPlaceWithString(text, block);
        // An answer from memory has already set the result by now, and the wait ends at once. If
        // no answer comes in time, the returned optional is empty, which is why callers assert it
        // first.
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
        return result;
    }

    // Counts from the start of the server, not from the last call. Tests with several searches
    // therefore take the count beforehand and compare differences.
    int requestsTo(const QString &prefix) const
    {
        int count = 0;
        for (const QString &request : server.requests())
            count += request.startsWith(prefix) ? 1 : 0;
        return count;
    }

    // Members are destroyed in reverse order, so the server outlives the settings that hold its
    // address.
    LocalHttpServer server;
    geoservicetest::SettingsScope settings;
    std::shared_ptr<GeoSearchPlaceService> service;
};

// Ten entries, of which seven become places. Coordinates are strings here, and the name sits under
// a key that varies with the kind, such as "peak", "aeroway" or "water". The last entry is not
// even an object and must be skipped without spoiling the rest.
const QByteArray nominatimAnswer = R"([
  {"lat": "48.1500", "lon": "11.5800", "type": "house",
   "address": {"road": "Leopoldstraße", "suburb": "Schwabing", "city": "Munich", "state": "Bavaria", "country": "Germany"}},
  {"lat": "48.9", "lon": "11.4", "type": "state", "address": {"state": "Bavaria", "country": "Germany"}},
  {"lat": "47.42", "lon": "10.98", "type": "peak", "address": {"peak": "Zugspitze", "county": "Garmisch", "state": "Bavaria", "country": "Germany"}},
  {"lat": "48.35", "lon": "11.78", "type": "aerodrome", "address": {"aeroway": "Munich Airport", "county": "Freising", "country": "Germany"}},
  {"lat": "47.9", "lon": "11.3", "type": "water", "address": {"water": "Starnberger See", "county": "Starnberg", "state": "Bavaria", "country": "Germany"}},
  {"lat": "48.0", "lon": "11.0", "type": "administrative", "address": {"state_district": "Upper Bavaria", "state": "Bavaria", "country": "Germany"}},
  {"lat": "48.1", "lon": "11.6", "type": "town", "address": {"town": "Garching", "state": "Bavaria", "country": "Germany"}},
  {"lat": "1", "lon": "2", "type": "city", "address": {}},
  {"lat": "1", "lon": "2", "type": "village", "address": {"village": "Nowhere"}},
  "not an object"
])";

// Checks how an address is split into name, kind and region, and how the search text is encoded in
// the request.
TEST_F(GeoSearchPlaceServiceTest, NominatimKindsAndNames)
{
    server.setRoute(QStringLiteral("/osm/search"), jsonRoute(nominatimAnswer));
    const auto result = search(QStringLiteral("Leopold Straße & Co"), GeoSearchPlaceService::ServiceNominatim);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->error) << qPrintable(result->error.description());
    EXPECT_EQ(result->searchString, QStringLiteral("Leopold Straße & Co"));

    // The region path names only what lies above the place. The state Bavaria is left with
    // "Germany", while Upper Bavaria, a district within it, keeps "Bavaria > Germany". Counties do
    // not appear: the airport in Freising has only its country.
    struct Expected
    {
        const char *toponymName;
        std::uint64_t type;
        const char *regionDisplayPath;
    };
    const Expected expected[] = {
        {"Leopoldstraße, Schwabing, Munich", GeoSearchPlaceTypeNone, "Bavaria > Germany"},
        {"Bavaria", GeoSearchPlaceTypeDistrict, "Germany"},
        {"Zugspitze", GeoSearchPlaceTypeMountain, "Bavaria > Germany"},
        {"Munich Airport", GeoSearchPlaceTypeAirport, "Germany"},
        {"Starnberger See", GeoSearchPlaceTypeLake, "Bavaria > Germany"},
        {"Upper Bavaria", GeoSearchPlaceTypeDistrict, "Bavaria > Germany"},
        {"Garching", GeoSearchPlaceTypeCity, "Bavaria > Germany"},
    };
    // The empty city and the village without a region are dropped.
    ASSERT_EQ(result->places.size(), std::size(expected));
    // Places keep the order of the answer, so they are compared by index. The size assertion above
    // keeps the index within the expected table.
    for (qsizetype i = 0; i < result->places.size(); ++i) {
        const GeoSearchPlaceItemPtr &place = result->places.at(i);
        EXPECT_EQ(place->toponymName(), QString::fromUtf8(expected[i].toponymName)) << i;
        EXPECT_EQ(place->type(), expected[i].type) << i;
        EXPECT_EQ(place->regionDisplayPath(), QString::fromUtf8(expected[i].regionDisplayPath)) << i;
    }
    const GeoSearchPlaceItemPtr house = result->places.first();
    // The toponym name "Leopoldstraße, Schwabing, Munich" is the title followed by the locality.
    EXPECT_EQ(house->title(), QStringLiteral("Leopoldstraße"));
    EXPECT_EQ(house->locality(), QStringLiteral("Schwabing, Munich"));
    EXPECT_DOUBLE_EQ(house->coordinate().latitude, 48.15);
    EXPECT_DOUBLE_EQ(house->coordinate().longitude, 11.58);
    EXPECT_EQ(house->fullDisplayPath(), QStringLiteral("Leopoldstraße, Schwabing, Munich > Bavaria > Germany"));
    // A place that is itself a state does not also name itself as its state; otherwise its path
    // would read "Bavaria > Germany".
    EXPECT_TRUE(result->places.at(1)->stateName().isEmpty());

    ASSERT_EQ(server.requests().size(), 1);
    // The value of accept-language is left open, so the URL is checked by its beginning and its
    // end. The ampersand of the search text has to arrive as %26, or it would start a new
    // parameter.
    const QString sent = server.requests().first();
    EXPECT_TRUE(sent.startsWith(QStringLiteral("/osm/search?q=Leopold%20Stra%C3%9Fe%20%26%20Co&format=json&addressdetails=1&accept-language=")))
        << qPrintable(sent);
    EXPECT_TRUE(sent.endsWith(QStringLiteral("&exclude_place_ids=yes"))) << qPrintable(sent);
}

// djb2 multiplies by 33 before it adds the next character, so "Ab" gives 65 × 33 + 98 = 2243 and
// "BA" gives 66 × 33 + 65 = 2243. The assertion makes sure that the two texts really collide
// before the cache is tested with them.
TEST_F(GeoSearchPlaceServiceTest, MemoryCacheAnswersAtOnceAndKeepsSearchesApart)
{
    // "Ab" and "BA" have the same djb2 hash; a cache keyed on it would swap their answers.
    ASSERT_EQ(Crypto::djb2Hash(QStringLiteral("Ab")), Crypto::djb2Hash(QStringLiteral("BA")));
    server.setRoute(QStringLiteral("/osm/search"), jsonRoute(R"([{"lat": "1", "lon": "2", "type": "city",
        "address": {"city": "First", "country": "Germany"}}])"));
    const auto first = search(QStringLiteral("Ab"), GeoSearchPlaceService::ServiceNominatim);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->places.size(), 1);

    // From here on the server knows only "Second". If "First" appears again later, it can only
    // come from a cache.
    server.setRoute(QStringLiteral("/osm/search"), jsonRoute(R"([{"lat": "3", "lon": "4", "type": "city",
        "address": {"city": "Second", "country": "Germany"}}])"));
    const auto second = search(QStringLiteral("BA"), GeoSearchPlaceService::ServiceNominatim);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->places.size(), 1);
    EXPECT_EQ(second->places.first()->toponymName(), QStringLiteral("Second"));
    // Two requests show that the second text was not answered with the first one's entry.
    EXPECT_EQ(requestsTo(QStringLiteral("/osm/")), 2);

    // A repeated search is answered from memory before the call returns.
    bool answered = false;
    // Called directly instead of through search(), which runs the main loop and so could not tell
    // an immediate answer from a later one.
    service->searchPlaceWithString(QStringLiteral("Ab"), GeoSearchPlaceService::ServiceNominatim,
                                   [&](const QString &, const PlacesList &places, const platform::Error &error) {
                                       answered = true;
                                       EXPECT_FALSE(error);
                                       // A failing ASSERT leaves only this lambda, not the test.
                                       // The flag is set before it, so the check after the call
                                       // still tells whether an answer came.
                                       ASSERT_EQ(places.size(), 1);
                                       EXPECT_EQ(places.first()->toponymName(), QStringLiteral("First"));
                                   });
    EXPECT_TRUE(answered);
    // The count is still 2, so the repeated search sent nothing.
    EXPECT_EQ(requestsTo(QStringLiteral("/osm/")), 2);
}

// Seven entries go in and five places come out: an empty country and a null code each drop their
// entry.
TEST_F(GeoSearchPlaceServiceTest, GeoNamesCodesBecomeKinds)
{
    server.setRoute(QStringLiteral("/gn/searchJSON"), jsonRoute(R"({"geonames": [
        {"name": "Augsburg", "adminName1": "Bavaria", "countryName": "Germany", "lat": "48.37", "lng": "10.89", "fcode": "PPLA"},
        {"name": "Isar", "adminName1": "Bavaria", "countryName": "Germany", "lat": "48.0", "lng": "11.5", "fcode": "STMI"},
        {"name": "Seen", "adminName1": "Bavaria", "countryName": "Germany", "lat": "47.9", "lng": "11.3", "fcode": "LKS"},
        {"name": "Hotel Post", "adminName1": "Bavaria", "countryName": "Germany", "lat": "47.5", "lng": "11.1", "fcode": "HTL"},
        {"name": "Gymnasium", "adminName1": "Bavaria", "countryName": "Germany", "lat": "48.1", "lng": "11.6", "fcode": "SCH"},
        {"name": "No country", "adminName1": "Bavaria", "countryName": "", "lat": "1", "lng": "1", "fcode": "PPL"},
        {"name": "No code", "adminName1": "Bavaria", "countryName": "Germany", "lat": "1", "lng": "1", "fcode": null}
    ]})"));
    const auto result = search(QStringLiteral("Bayern"), GeoSearchPlaceService::ServiceGeoNames);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->error);
    ASSERT_EQ(result->places.size(), 5);
    // The kinds belong to PPLA, STMI, LKS, HTL and SCH in that order. SCH is a code without a kind
    // of its own: its entry is kept with 0, unlike the one whose code is null.
    const std::uint64_t kinds[] = {6, 4, 3, 10, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(result->places.at(i)->type(), kinds[i]) << i;
    EXPECT_EQ(result->places.first()->toponymName(), QStringLiteral("Augsburg"));
    EXPECT_EQ(result->places.first()->stateName(), QStringLiteral("Bavaria"));
    EXPECT_DOUBLE_EQ(result->places.first()->coordinate().longitude, 10.89);

    const QString sent = server.requests().first();
    EXPECT_TRUE(sent.startsWith(QStringLiteral("/gn/searchJSON?q=Bayern&&isNameRequired=true&maxRows=100&lang="))) << qPrintable(sent);
    EXPECT_TRUE(sent.endsWith(QStringLiteral("&username=ownaccount"))) << qPrintable(sent);
}

// The mapping is a static function, so this test needs neither the fixture nor a server. A shared
// beginning is not enough for a match: RK and RKS are both 2, but MT is 2 while MTSX is 0, and RD
// is 7 while RDX is 0.
TEST(GeoSearchPlaceKindsTest, GeoNamesCodesInTheirOrder)
{
    const std::pair<const char *, std::uint64_t> cases[] = {
        {"RK", 2},  {"RKS", 2},  {"MT", 2},   {"PASS", 2}, {"STM", 4}, {"CNLA", 4}, {"CHN", 4}, {"WELL", 4},
        {"LK", 3},  {"LKO", 3},  {"OAS", 3},  {"ADM1", 5}, {"PPL", 6}, {"PPLC", 6}, {"RD", 7},  {"AIRP", 9},
        {"HTL", 10}, {"REST", 11}, {"MTSX", 0}, {"RDX", 0},  {"X", 0},
    };
    for (const auto &[code, kind] : cases)
        EXPECT_EQ(GeoSearchPlaceService::placeTypeForGeoNamesCode(QString::fromLatin1(code)), kind) << code;
}

// GeoNames reports a limit as a JSON status object instead of a list of places. The message has to
// reach the caller as the error text, and the service has to stay usable with the same account.
TEST_F(GeoSearchPlaceServiceTest, AGeoNamesLimitIsTheSearchsErrorAndTheAccountStays)
{
    // The message names the account, so the expected error text also shows that the name is
    // replaced before it is passed on.
    const QByteArray limit = R"({"status": {"message": "the daily limit of 20000 credits for ownaccount has been exceeded.", "value": 18}})";
    server.setRoute(QStringLiteral("/gn/searchJSON"), jsonRoute(limit));
    // Two different texts, so that no cache can answer the second search. It must go out even
    // though the first one met the limit.
    for (const char *text : {"Alps", "Jura"}) {
        SCOPED_TRACE(text);
        const auto result = search(QString::fromLatin1(text), GeoSearchPlaceService::ServiceGeoNames);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error.code(), -1008);
        EXPECT_EQ(result->error.localizedDescription(),
                  QStringLiteral("the daily limit of 20000 credits for <redacted> has been exceeded."));
        EXPECT_TRUE(result->places.isEmpty());
    }
    // One request for each text: the limit leads neither to a retry nor to a service that is no
    // longer asked.
    ASSERT_EQ(server.requests().size(), 2);
    for (const QString &sent : server.requests())
        EXPECT_TRUE(sent.endsWith(QStringLiteral("username=ownaccount"))) << qPrintable(sent);
}

TEST_F(GeoSearchPlaceServiceTest, KeysAndAccountsTravelOnlyOverHttps)
{
    // The shipped settings: every keyed service on https.
    for (const QString &key : {GeoSearchPlaceService::NominatimBaseAddressKey, GeoSearchPlaceService::MapQuestBaseAddressKey,
                               GeoSearchPlaceService::MapQuestKeyKey, GeoSearchPlaceService::GeoNamesBaseAddressKey,
                               GeoSearchPlaceService::GeoNamesUserNameKey})
        platform::UserDefaults::standard().removeObjectForKey(key);
    for (const int shipped : {GeoSearchPlaceService::ServiceNominatim, GeoSearchPlaceService::ServiceMapQuest,
                              GeoSearchPlaceService::ServiceGeoNames}) {
        // An empty URL has an empty scheme, so this check also fails if a service has no shipped
        // address, key or account.
        const QUrl url = service->requestURLForService(shipped, QStringLiteral("Bern"));
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << shipped << qPrintable(url.toString());
    }

    // An http address elsewhere than on this machine gets no key or account: the search is
    // unavailable and nothing is sent.
    settings.set(GeoSearchPlaceService::MapQuestBaseAddressKey, QStringLiteral("http://mapquest.test"));
    settings.set(GeoSearchPlaceService::GeoNamesBaseAddressKey, QStringLiteral("http://geonames.test"));
    // The fixture itself reaches the keyed services over http, which works only because its server
    // runs on this machine. These two host names are not local and so get an empty URL.
    for (const int keyed : {GeoSearchPlaceService::ServiceMapQuest, GeoSearchPlaceService::ServiceGeoNames}) {
        SCOPED_TRACE(keyed);
        EXPECT_TRUE(service->requestURLForService(keyed, QStringLiteral("Bern")).isEmpty());
        // A declined search still calls its completion, with an error, so callers need no separate
        // path for it.
        const auto declined = search(QStringLiteral("Bern"), keyed);
        ASSERT_TRUE(declined);
        EXPECT_EQ(declined->error.code(), -1008);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // The free search carries no secret and may use plain http.
    settings.set(GeoSearchPlaceService::NominatimBaseAddressKey, QStringLiteral("http://nominatim.test"));
    EXPECT_FALSE(service->requestURLForService(GeoSearchPlaceService::ServiceNominatim, QStringLiteral("Bern")).isEmpty());
}

TEST_F(GeoSearchPlaceServiceTest, MalformedAnswersEndInErrorsOrNoPlaces)
{
    // The service is given by number: 0 is asked through /osm/search, and 2, the other one used
    // here, through /gn/searchJSON.
    struct Case
    {
        const char *name;
        int service;
        QByteArray body;
        const char *error; // null: no error
    };
    // An empty list means that nothing was found and is no error, but a list with entries of which
    // none is usable is one. Nominatim may also send a single object in place of a list. The same
    // "[]" is an error from GeoNames, whose list has to sit under "geonames" in an object.
    const Case cases[] = {
        {"nominatim not json", 0, "<html>oops", "Failed to decode result"},
        {"nominatim number", 0, "42", "Failed to decode result"},
        {"nominatim error object", 0, R"({"error": {"code": 400, "message": "Nothing to search for."}})", "Failed to decode result"},
        {"nominatim list of no results", 0, R"([1, "x", {"place_id": 7}])", "Failed to decode result"},
        {"nominatim nothing found", 0, "[]", nullptr},
        {"nominatim object", 0, R"({"lat": "1", "lon": "2", "type": "city", "address": {"city": "Solo", "country": "Germany"}})", nullptr},
        {"geonames not json", 2, "{{", "Failed to decode result"},
        {"geonames unavailable", 2, "503 Service Unavailable", "Failed to decode result"},
        {"geonames internal", 2, "INTERNAL SERVER ERROR", "Failed to decode result"},
        {"geonames status", 2, R"({"status": {"message": "invalid user ownaccount"}})", "invalid user <redacted>"},
        {"geonames array", 2, "[]", "Failed to decode result"},
        {"geonames other object", 2, R"({"totalResultsCount": 0})", "Failed to decode result"},
        {"geonames wrong list", 2, R"({"geonames": [1, "x", null]})", "Failed to decode result"},
        {"geonames nothing found", 2, R"({"totalResultsCount": 0, "geonames": []})", nullptr},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setRoute(c.service == 0 ? QStringLiteral("/osm/search") : QStringLiteral("/gn/searchJSON"), jsonRoute(c.body));
        // Each case searches a text of its own, "malformed 1", "malformed 2" and so on, so that no
        // cached answer of an earlier case stands in for this body.
        const auto result = search(QStringLiteral("malformed %1").arg(++index), c.service);
        ASSERT_TRUE(result);
        if (c.error) {
            EXPECT_EQ(result->error.domain(), platform::Error::UrlDomain);
            EXPECT_EQ(result->error.code(), -1008);
            EXPECT_EQ(result->error.localizedDescription(), QString::fromUtf8(c.error));
            EXPECT_TRUE(result->places.isEmpty());
        } else {
            EXPECT_FALSE(result->error) << qPrintable(result->error.description());
        }
    }
}

// Each case searches the same text three times: a wrong answer, the wrong answer again through a
// fresh service, then a right one. The request count rises by one each time, which shows that the
// wrong answers were not kept.
TEST_F(GeoSearchPlaceServiceTest, WrongAnswersAreErrorsAndNeverKept)
{
    // Bounds: a search ends within the download manager's 60 s time-out (here at once); a wrong
    // answer is neither retried nor remembered, so each search asks the server exactly once.
    struct Case
    {
        const char *name;
        int service;
        LocalHttpServer::Route wrong;
    };
    // A web page in place of JSON, labelled as HTML by its content type.
    LocalHttpServer::Route page;
    page.body = "<!DOCTYPE html><html><head><title>Service Temporarily Unavailable</title></head><body></body></html>";
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    const Case cases[] = {
        {"nominatim error page", GeoSearchPlaceService::ServiceNominatim, page},
        {"nominatim cut answer", GeoSearchPlaceService::ServiceNominatim, jsonRoute(R"([{"lat": "47.1", "lon": )")},
        {"nominatim other JSON", GeoSearchPlaceService::ServiceNominatim, jsonRoute(R"({"error": "Bad Gateway"})")},
        {"geonames error page", GeoSearchPlaceService::ServiceGeoNames, page},
        {"geonames other JSON", GeoSearchPlaceService::ServiceGeoNames, jsonRoute("[]")},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString prefix = c.service == GeoSearchPlaceService::ServiceNominatim ? QStringLiteral("/osm/") : QStringLiteral("/gn/");
        const QString route = c.service == GeoSearchPlaceService::ServiceNominatim ? QStringLiteral("/osm/search")
                                                                                   : QStringLiteral("/gn/searchJSON");
        const QString text = QStringLiteral("wrong %1").arg(++index);
        // The cache file's path follows from the request URL, so it can be worked out before the
        // search and watched afterwards.
        const QString diskPath = service->diskCachePathForURL(service->requestURLForService(c.service, text));
        const int before = requestsTo(prefix);
        server.setRoute(route, c.wrong);

        const auto wrong = search(text, c.service);
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->error.domain(), platform::Error::UrlDomain);
        EXPECT_EQ(wrong->error.code(), -1008);
        EXPECT_EQ(wrong->error.localizedDescription(), QStringLiteral("Failed to decode result"));
        EXPECT_TRUE(wrong->places.isEmpty());
        EXPECT_EQ(requestsTo(prefix), before + 1);
        // The file may be removed after the completion has run, so its absence is waited for, not
        // checked just once.
        EXPECT_TRUE(runMainLoopUntil([&] { return !QFile::exists(diskPath); }));

        // A service of a later run, with a memory of its own, finds nothing kept: neither on disk
        // nor in the download manager's memory, nor a mark that the search is unavailable.
        // Kept to the end of the process: releasing a service cancels its download group,
        // which the searches of this test share.
        static std::vector<std::shared_ptr<GeoSearchPlaceService>> laterServices;
        // This is a copy of the pointer. The list keeps its own reference, so the service lives on
        // when the local one goes out of scope.
        auto later = laterServices.emplace_back(std::make_shared<GeoSearchPlaceService>());
        later->setUsesPlatformGeocoder(false);
        // search() uses the fixture's member, so the later service takes its place for one call.
        std::swap(later, service);
        const auto again = search(text, c.service);
        // Swapped back before the assertion below, which may leave the test: TearDown has to
        // dispose the fixture's own service.
        std::swap(later, service);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->error.localizedDescription(), QStringLiteral("Failed to decode result"));
        EXPECT_EQ(requestsTo(prefix), before + 2);

        // The server answers right: the next search has its places, and they are kept.
        server.setRoute(route, c.service == GeoSearchPlaceService::ServiceNominatim
                                   ? jsonRoute(R"([{"lat": "47.1", "lon": "9.5", "type": "city", "address": {"city": "Vaduz", "country": "Liechtenstein"}}])")
                                   : jsonRoute(R"({"geonames": [{"name": "Vaduz", "adminName1": "Vaduz", "countryName": "Liechtenstein",
                                                  "lat": "47.1", "lng": "9.5", "fcode": "PPLC"}]})"));
        // The fixture's first service searches again. Its own memory met the wrong answer too, and
        // must not hold on to the failure.
        const auto right = search(text, c.service);
        ASSERT_TRUE(right);
        EXPECT_FALSE(right->error) << qPrintable(right->error.description());
        ASSERT_EQ(right->places.size(), 1);
        EXPECT_EQ(right->places.first()->toponymName(), QStringLiteral("Vaduz"));
        EXPECT_EQ(requestsTo(prefix), before + 3);
        // A right answer is on disk by the time the completion runs, so no waiting is needed here.
        EXPECT_TRUE(QFile::exists(diskPath));
    }
}

TEST_F(GeoSearchPlaceServiceTest, RequestURLsOfTheThreeServicesAndUnknownOnes)
{
    // The fully encoded form keeps the escapes visible, so that the space as %20 and the key's %7C
    // can be compared literally.
    const QString mapQuest = service->requestURLForService(GeoSearchPlaceService::ServiceMapQuest, QStringLiteral("a b")).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(mapQuest.startsWith(server.address(QStringLiteral("/mq/nominatim/v1/search?key=mq%7Csecret&q=a%20b&format=json&addressdetails=1&accept-language="))))
        << qPrintable(mapQuest);
    // 3 and -1 lie on either side of the known service numbers; both give an empty URL.
    EXPECT_TRUE(service->requestURLForService(3, QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(service->requestURLForService(-1, QStringLiteral("x")).isEmpty());

    // A service without its key or account is not offered.
    settings.set(GeoSearchPlaceService::MapQuestKeyKey, QString());
    // The same service object gave a full URL above, so the key is looked up for each request and
    // not kept from construction.
    EXPECT_TRUE(service->requestURLForService(GeoSearchPlaceService::ServiceMapQuest, QStringLiteral("x")).isEmpty());
    const auto declined = search(QStringLiteral("x"), GeoSearchPlaceService::ServiceMapQuest);
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->error.code(), -1008);
    EXPECT_TRUE(server.requests().isEmpty());
}

// The account is part of the GeoNames request URL, so an error text that quoted the URL would
// reveal it. The whole description is searched, not just the localized text.
TEST_F(GeoSearchPlaceServiceTest, DownloadErrorsCarryNoAccountName)
{
    server.setRoute(QStringLiteral("/gn/searchJSON"), jsonRoute("nope", 403));
    const auto result = search(QStringLiteral("Secretless"), GeoSearchPlaceService::ServiceGeoNames);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->error);
    EXPECT_FALSE(result->error.description().contains(QLatin1String("ownaccount"))) << qPrintable(result->error.description());
    EXPECT_TRUE(result->places.isEmpty());
}

TEST_F(GeoSearchPlaceServiceTest, DiskCachingCanBeSwitchedOff)
{
    // Set before the search, since the file would be written when the answer arrives.
    service->setEnableDiskCaching(false);
    server.setRoute(QStringLiteral("/osm/search"), jsonRoute(R"([{"lat": "1", "lon": "2", "type": "city",
        "address": {"city": "Nodisk", "country": "Germany"}}])"));
    const auto result = search(QStringLiteral("Nodisk"), GeoSearchPlaceService::ServiceNominatim);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->places.size(), 1);
    // The same service and text give the same URL, and so the path at which the file would
    // otherwise be.
    const QUrl url = service->requestURLForService(0, QStringLiteral("Nodisk"));
    EXPECT_FALSE(QFile::exists(service->diskCachePathForURL(url)));
}

TEST_F(GeoSearchPlaceServiceTest, PlaceSearchWithoutGeocoderLocalizesTheWebPlaces)
{
    server.setRoute(QStringLiteral("/osm/search"), jsonRoute(R"([{"lat": "50.1", "lon": "8.7", "type": "city",
        "address": {"city": "Frankfurt", "state": "Hesse", "country": "Germany"}}])"));
    // No service number is given, so this is the general place search, the one that localizes
    // region names.
    const auto result = search(QStringLiteral("Frankfurt"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->error);
    ASSERT_EQ(result->places.size(), 1);
    // The application has no "CountryNames" table here: names become their canonical keys.
    EXPECT_EQ(result->places.first()->countryName(), QStringLiteral("DE"));
    // The key of a state starts with that of its country: Germany becomes "DE", and Hesse within
    // it "DE-Hesse".
    EXPECT_EQ(result->places.first()->stateName(), QStringLiteral("DE-Hesse"));
    EXPECT_EQ(result->places.first()->regionDisplayPath(), QStringLiteral("DE-Hesse > DE"));
}

// Adds the platform geocoder to the search, answered by a fake whose placemarks and error each
// test sets.
class GeoSearchPlaceGeocoderTest : public GeoSearchPlaceServiceTest
{
protected:
    void SetUp() override
    {
        // The base has to run first: it makes the service and switches the geocoder off, which the
        // next line reverses.
        GeoSearchPlaceServiceTest::SetUp();
        service->setUsesPlatformGeocoder(true);
    }
    // Built with the fixture, and so in place before SetUp makes the service.
    geoservicetest::FakeGeocoderScope geocoder;
};

TEST_F(GeoSearchPlaceGeocoderTest, WebAndGeocoderPlacesArriveInOneCompletion)
{
    server.setRoute(QStringLiteral("/osm/search"), jsonRoute(R"([{"lat": "50.1", "lon": "8.7", "type": "city",
        "address": {"city": "Frankfurt", "country": "Germany"}}])"));
    // The place's name is joined from name, thoroughfare and locality, giving "Römer, Römerberg,
    // Frankfurt". Its locality comes from subAdministrativeArea instead, hence "Frankfurt am
    // Main".
    platform::Placemark street;
    street.coordinate = {50.11, 8.68};
    street.name = QStringLiteral("Römer");
    street.thoroughfare = QStringLiteral("Römerberg");
    street.locality = QStringLiteral("Frankfurt");
    street.subAdministrativeArea = QStringLiteral("Frankfurt am Main");
    street.administrativeArea = QStringLiteral("Hesse");
    street.country = QStringLiteral("Germany");
    // Has no name, street or locality, so subAdministrativeArea has to serve as the name. The
    // inland water does not name the place but makes it a lake.
    platform::Placemark bare;
    bare.subAdministrativeArea = QStringLiteral("Kreis Offenbach");
    bare.administrativeArea = QStringLiteral("Hesse");
    bare.country = QStringLiteral("Germany");
    bare.inlandWater = QStringLiteral("Main");
    geocoder.answers->placemarks = {street, bare};
    // "No result" is not reported as an error.
    geocoder.answers->error = platform::Geocoder::makeError(platform::Geocoder::ErrorGeocodeFoundNoResult, QStringLiteral("none"));

    const auto result = search(QStringLiteral("Frankfurt"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->error);
    EXPECT_EQ(geocoder.answers->forwardRequests, 1);
    EXPECT_EQ(geocoder.answers->lastAddressString, QStringLiteral("Frankfurt"));
    // One place from the web and two from the geocoder, delivered together.
    ASSERT_EQ(result->places.size(), 3);

    const GeoSearchPlaceItemPtr roemer = placeNamed(result->places, QStringLiteral("Römer, Römerberg, Frankfurt"));
    ASSERT_TRUE(roemer);
    EXPECT_EQ(roemer->title(), QStringLiteral("Römer"));
    EXPECT_EQ(roemer->locality(), QStringLiteral("Frankfurt am Main"));
    EXPECT_EQ(roemer->type(), GeoSearchPlaceTypeLocality);
    EXPECT_EQ(roemer->stateName(), QStringLiteral("DE-Hesse"));

    const GeoSearchPlaceItemPtr county = placeNamed(result->places, QStringLiteral("Kreis Offenbach"));
    ASSERT_TRUE(county);
    EXPECT_EQ(county->title(), QStringLiteral("Kreis Offenbach"));
    // The placemark does have an administrative area, but a place named after its county is given
    // neither state nor locality.
    EXPECT_TRUE(county->stateName().isEmpty());
    EXPECT_TRUE(county->locality().isEmpty());
    EXPECT_EQ(county->type(), GeoSearchPlaceTypeLake);

    // Another failure of the geocoder is the search's error, with the places of the web.
    geocoder.answers->placemarks = {};
    geocoder.answers->error = platform::Geocoder::makeError(platform::Geocoder::ErrorNetwork, QStringLiteral("offline"));
    // The same text again, yet the geocoder's new answer counts: its earlier placemarks are gone,
    // and the one place left is that of the web.
    const auto failed = search(QStringLiteral("Frankfurt"));
    ASSERT_TRUE(failed);
    // Error and places come together here, unlike a failed web search, whose list of places is
    // empty.
    EXPECT_EQ(failed->error.code(), platform::Geocoder::ErrorNetwork);
    EXPECT_EQ(failed->places.size(), 1);
}

TEST(GeoSearchPlaceDistanceTest, DistancesNeedAValidOrigin)
{
    GeoSearchPlaceService service;
    auto place = std::make_shared<GeoSearchPlaceItem>();
    place->setCoordinate({48.0, 11.0});
    // A distance that is never computed, so that an update which leaves the place alone can be
    // told from one that writes 0.
    place->setDistance(-1);
    service.updateDistancesForPlaces({place}, {0, 0});
    service.updateDistancesForPlaces({place}, GeoLocationCoordinate2DZero);
    EXPECT_EQ(place->distance(), -1);
    service.updateDistancesForPlaces({place}, {48.0, 12.0});
    // One degree of longitude at 48° north is about 111.3 km × cos 48° (0.669), or 74.5 km. The
    // tolerance of 500 m leaves room for the choice of earth model.
    EXPECT_NEAR(place->distance(), 74'600, 500);

    place->setToponymName(QStringLiteral("Somewhere"));
    place->setCountryName(QStringLiteral("Germany"));
    // A missing state is left out of the path together with its separator.
    EXPECT_EQ(place->fullDisplayPath(), QStringLiteral("Somewhere > Germany"));
    place->setStateName(QStringLiteral("Bavaria"));
    EXPECT_EQ(place->fullDisplayPath(), QStringLiteral("Somewhere > Germany")); // kept until flushed
    // Drops the path built earlier, so that the next call builds it again with the state.
    place->flush();
    EXPECT_EQ(place->fullDisplayPath(), QStringLiteral("Somewhere > Bavaria > Germany"));
    place->dispose();
    EXPECT_TRUE(place->isDisposed());
    EXPECT_TRUE(place->toponymName().isNull());
    // Disposing also resets the coordinate to the zero value, which distance updates do not accept
    // as an origin.
    EXPECT_TRUE(GeoLocationCoordinate2DEquals(place->coordinate(), GeoLocationCoordinate2DZero));
}

// A search address that redirects to itself: the search ends with the error of a chain too
// long (-1007) after the first request and 5 redirects, not fetched again. Qt at times sends one
// of them again on a fresh connection, so up to three times 6 (18) reach the server; before,
// Qt's own limit of 50 with three refetches made 204. Nothing of it is kept: the next search
// asks again.
TEST_F(GeoSearchPlaceServiceTest, ARedirectLoopEndsTheSearchWithAnErrorAfterFiveHops)
{
    LocalHttpServer::Route loop;
    loop.redirectTo = server.address(QStringLiteral("/osm/search"));
    server.setRoute(QStringLiteral("/osm/search"), loop);
    // The second round searches the same text. A remembered error or answer would show as fewer
    // than 6 new requests.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The server counts both rounds together, so each round is measured from its own start.
        const int before = requestsTo(QStringLiteral("/osm/"));
        const auto result = search(QStringLiteral("Loopstadt"), GeoSearchPlaceService::ServiceNominatim);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error.code(), platform::URLError::HTTPTooManyRedirects)
            << qPrintable(result->error.description());
        EXPECT_TRUE(result->places.isEmpty());
        const int requests = requestsTo(QStringLiteral("/osm/")) - before;
        EXPECT_GE(requests, 6);
        EXPECT_LE(requests, 18);
    }
}

} // namespace GeoSearchPlaceServiceTests

