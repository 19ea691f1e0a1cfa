/*
 * Runs coordinate lookups against a local HTTP server and a fake platform geocoder, and checks the
 * toponym or error that comes back. A lookup first meets the service's memory cache, then takes
 * either the geocoder's road or the web road, depending on a switch and the zoom level. The web
 * road builds a request URL, stores the reply as a file and reads the address out of the JSON.
 * Tests count server and geocoder requests to tell a cached answer from a fresh one. The address
 * and name rules are also checked directly on records, without a server.
 */
#include "GeoToponymService.h"

#include "GeoServiceTestSupport.h"

#include "HVDownloadManager3.h"

#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <vector>

#include <optional>

// Named after the file: unity builds put several test files into one translation unit.
namespace GeoToponymServiceTests {

using geoservicetest::jsonRoute;
using moraveltest::runMainLoopUntil;

// What one callback delivered. The two fields are not exclusive: a failed web lookup brings an
// error together with a record that holds the request URL, while a failed geocoder lookup brings
// an error and a null record.
struct LookupResult
{
    GeoToponymPtr toponym;
    platform::Error error;
};

// A service of its own (empty memory cache) pointed at the local server.
class GeoToponymServiceTest : public ::testing::Test
{
protected:
    // The base address is set before the service is made, and the platform geocoder is switched
    // off so that lookups at every zoom level reach the local server. The derived fixture turns it
    // on again.
    void SetUp() override
    {
        geoservicetest::simulateReachableNetwork();
        settings.set(GeoToponymService::BaseAddressKey, server.address(QStringLiteral("/nominatim")));
        service = std::make_shared<GeoToponymService>();
        service->setUsesPlatformGeocoder(false);
    }
    // The order matters: dispose first, then wait for the queue, then give the service away. After
    // the move the fixture's pointer is null, so nothing may use it past this point.
    void TearDown() override
    {
        service->dispose();
        // Disposing cancels the service's download group later, on the download manager's
        // queue: waiting for that keeps it from cancelling the next test's requests of the same
        // group. Releasing the service would cancel the group once more, at whatever time the
        // last block holding it lets go, so disposed services are kept until the process ends.
        HVDownloadManager3::mainManager()->count();
        static std::vector<std::shared_ptr<GeoToponymService>> disposed;
        disposed.push_back(std::move(service));
    }

    // Sets the reply for every later reverse request until the route is set again, so a test can
    // change the server's answer between two lookups.
    void serve(const QByteArray &body, int status = 200)
    {
        server.setRoute(QStringLiteral("/nominatim/reverse"), jsonRoute(body, status));
    }

    // Turns the asynchronous call into a blocking one by running the main loop until the callback
    // has come. The callback writes to a local through a reference, which is why the wait happens
    // before returning. An empty optional means that no answer came, so callers assert on the
    // result before they read it. The default zoom level of 14 is high enough for the platform
    // geocoder when that is switched on.
    std::optional<LookupResult> lookup(CLLocationCoordinate2D coordinate, unsigned zoomLevel = 14)
    {
        std::optional<LookupResult> result;
        service->toponymForCoordinate(coordinate, zoomLevel, nullptr,
                                      [&](const GeoToponymPtr &toponym, const platform::Error &error) {
                                          EXPECT_TRUE(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
                                          // Catches a second answer only while the loop above
                                          // still runs.
                                          EXPECT_FALSE(result.has_value()) << "answered twice";
                                          result = LookupResult{toponym, error};
                                      });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
        return result;
    }

    // Counts from the start of the test, because each test gets a server of its own. The
    // conversion to int allows comparison with plain literals.
    int serverRequests() const { return int(server.requests().size()); }

    // Removes the reply file and what the download manager keeps in memory, so the next request
    // for the coordinate reaches the server unless the service answers it from its own cache.
    void forgetReplyOnDisk(CLLocationCoordinate2D coordinate, unsigned zoomLevel = 14)
    {
        // The zoom level is part of the request URL and the file path follows from that URL, so
        // the level given here must be the one used for the lookup.
        QFile::remove(service->diskCachePathForURL(service->requestURLForCoordinate(coordinate, zoomLevel)));
        HVDownloadManager3::mainManager()->drain();
    }

    // Members are destroyed in reverse order, so the server outlives the settings that point at
    // it.
    LocalHttpServer server;
    geoservicetest::SettingsScope settings;
    std::shared_ptr<GeoToponymService> service;
};

TEST_F(GeoToponymServiceTest, WebReplyBecomesACachedToponymAndAFileOnDisk)
{
    // The address holds more than the short name needs: suburb and state fill fields of their own,
    // but the joined toponym uses only city and country.
    serve(R"({"place_id": 1, "address": {"city": "München", "suburb": "Schwabing", "state": "Bavaria",
              "country": "Deutschland", "country_code": "de", "postcode": "80801"}})");
    // Seven decimals on purpose: the request and the cache key carry six, so the last digit must
    // drop out.
    const CLLocationCoordinate2D munich{48.1612345, 11.5867891};
    const auto result = lookup(munich);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->error) << qPrintable(result->error.description());
    ASSERT_TRUE(result->toponym);
    EXPECT_EQ(result->toponym->city(), QStringLiteral("München"));
    EXPECT_EQ(result->toponym->district(), QStringLiteral("Schwabing"));
    EXPECT_EQ(result->toponym->state(), QStringLiteral("Bavaria"));
    EXPECT_EQ(result->toponym->countryCode(), QStringLiteral("de"));
    // The application here has no "CountryNames" table: the code's lookup answers the key, so
    // the canonical form of the name the service gave stays.
    EXPECT_EQ(result->toponym->country(), QStringLiteral("Deutschland"));
    EXPECT_EQ(result->toponym->toponym(), QStringLiteral("München, Deutschland"));

    // Asserted rather than expected, because first() below needs a list that is not empty.
    ASSERT_EQ(server.requests().size(), 1);
    const QUrl sent(server.requests().first());
    EXPECT_EQ(sent.path(), QStringLiteral("/nominatim/reverse"));
    const QUrlQuery query(sent);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("format")), QStringLiteral("json"));
    // Coordinates go out with six decimals: 48.1612345 is sent as 48.161234 and 11.5867891 as
    // 11.586789.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("lat")), QStringLiteral("48.161234"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("lon")), QStringLiteral("11.586789"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("zoom")), QStringLiteral("14"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("addressdetails")), QStringLiteral("1"));
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("accept-language")).isEmpty());
    EXPECT_EQ(result->toponym->requestURL(), service->requestURLForCoordinate(munich, 14).toString(QUrl::FullyEncoded));

    const QString path = service->diskCachePathForURL(service->requestURLForCoordinate(munich, 14));
    // The slash keeps a sibling directory whose name merely begins like the caches directory from
    // passing.
    EXPECT_TRUE(path.startsWith(service->applicationCachesDirectory() + QStringLiteral("/")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".json")));
    EXPECT_TRUE(QFile::exists(path));

    // A coordinate that prints alike answers from memory whatever the zoom level.
    forgetReplyOnDisk(munich);
    // 48.16123449 and 11.58678912 print as 48.161234 and 11.586789, the same key as before. Zoom
    // level 10 would give another URL, but the memory key leaves the zoom level out.
    const auto again = lookup({48.16123449, 11.58678912}, 10);
    ASSERT_TRUE(again);
    // Compares pointers: the cache must hand out the very same record, not an equal one parsed
    // again.
    EXPECT_EQ(again->toponym, result->toponym);
    EXPECT_EQ(serverRequests(), 1);
}

TEST_F(GeoToponymServiceTest, FailedAndEmptyRepliesEndInErrorsAndAreNotCached)
{
    // Bounds: a lookup ends within the download manager's 60 s time-out (here at once); a failed
    // reply is neither retried nor remembered, so each lookup asks the server exactly once.
    struct Case
    {
        const char *name;
        QByteArray body;
        const char *message;
        QByteArray contentType = "application/json; charset=utf-8";
    };
    // Three groups of outcome. Known failure texts in the body map to a message of their own.
    // Anything that is not a JSON object with an address object inside ends in the decode message.
    // A well-formed address without a usable name, here only road and postcode, ends in the same
    // message as the service's own "Unable to geocode".
    const Case cases[] = {
        {"unable", R"({"error":"Unable to geocode"})", "Unable to geocode"},
        {"unavailable", "<html><body>503 Service Unavailable</body></html>", "Service Unavailable", "text/html"},
        {"internal", "INTERNAL SERVER ERROR", "Service Error", "text/plain"},
        {"error page", "<!DOCTYPE html><html><head><title>Bad Gateway</title></head><body></body></html>",
         "failed to decode json string", "text/html; charset=utf-8"},
        {"not json", "{\"address\": ", "failed to decode json string"},
        {"array", "[1, 2]", "failed to decode json string"},
        {"empty object", "{}", "failed to decode json string"},
        {"no address", R"({"place_id": 1, "licence": "Data © OpenStreetMap contributors"})", "failed to decode json string"},
        {"address not an object", R"({"address": "Munich"})", "failed to decode json string"},
        {"no usable names", R"({"address": {"road": "Leopoldstraße", "postcode": "80802"}})", "Unable to geocode"},
    };
    // Raised by one before each use, so the ten cases ask for latitudes 11 to 20. A fresh
    // coordinate keeps the good answer cached at the end of one case from answering the next.
    double latitude = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer::Route wrong;
        wrong.body = c.body;
        wrong.headers = {{"Content-Type", c.contentType}};
        server.setRoute(QStringLiteral("/nominatim/reverse"), wrong);
        const CLLocationCoordinate2D coordinate{latitude += 1, 20};
        const QString diskPath = service->diskCachePathForURL(service->requestURLForCoordinate(coordinate, 14));
        // The server counts over the whole test, so each case measures from its own starting
        // point: one request for each of its three lookups.
        const int before = serverRequests();
        const auto result = lookup(coordinate);
        ASSERT_TRUE(result);
        // Domain and code are the same for every bad reply. Only the message tells the cases
        // apart, and the user info names the request that failed.
        EXPECT_EQ(result->error.domain(), platform::Error::UrlDomain);
        EXPECT_EQ(result->error.code(), -1011);
        EXPECT_EQ(result->error.localizedDescription(), QString::fromUtf8(c.message));
        EXPECT_EQ(result->error.userInfo().value(platform::Error::UrlKey).toUrl(),
                  service->requestURLForCoordinate(coordinate, 14));
        ASSERT_TRUE(result->toponym);
        // Null, not just empty: the name was never set. The record exists only to carry the
        // request URL.
        EXPECT_TRUE(result->toponym->toponym().isNull());
        EXPECT_FALSE(result->toponym->requestURL().isEmpty());
        EXPECT_EQ(serverRequests(), before + 1);
        // The reply file may still exist when the callback runs, so its removal is waited for
        // instead of being checked once.
        EXPECT_TRUE(runMainLoopUntil([&] { return !QFile::exists(diskPath); }));

        // Not kept, neither by the service nor on disk nor in the download manager's memory:
        // the next lookup asks the service again.
        const auto again = lookup(coordinate);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->error.localizedDescription(), QString::fromUtf8(c.message));
        EXPECT_EQ(serverRequests(), before + 2);

        // Once the service answers right, the lookup names the place.
        serve(R"({"address": {"town": "Vaduz", "country": "Liechtenstein", "country_code": "li"}})");
        const auto right = lookup(coordinate);
        ASSERT_TRUE(right);
        EXPECT_FALSE(right->error) << qPrintable(right->error.description());
        ASSERT_TRUE(right->toponym);
        // The reply has no city, so the town takes its place in the joined name.
        EXPECT_EQ(right->toponym->toponym(), QStringLiteral("Vaduz, Liechtenstein"));
        EXPECT_EQ(serverRequests(), before + 3);
        // The same path that was cleared after the bad reply now keeps the good one.
        EXPECT_TRUE(QFile::exists(diskPath));
    }
}

TEST_F(GeoToponymServiceTest, DownloadFailureHandsOnTheErrorWithARecordHoldingOnlyTheURL)
{
    // Here the HTTP status makes the download itself fail, unlike the cases above, where a reply
    // arrives and its content is refused.
    serve("gone", 404);
    const auto result = lookup({30, 30});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->error);
    ASSERT_TRUE(result->toponym);
    EXPECT_FALSE(result->toponym->requestURL().isEmpty());
    // isNull is stricter than isEmpty: it shows that no field was filled from the body of the
    // failed reply.
    EXPECT_TRUE(result->toponym->toponym().isNull());
    EXPECT_TRUE(result->toponym->country().isNull());
}

TEST_F(GeoToponymServiceTest, UnconfiguredServiceAnswersServiceUnavailable)
{
    // The service already exists with a working address, so the lookup has to take the changed
    // setting into account. A file URL is not accepted as a base address, and the lookup ends
    // before a request is sent.
    settings.set(GeoToponymService::BaseAddressKey, QStringLiteral("file:///etc"));
    const auto result = lookup({31, 31});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error.code(), -1011);
    EXPECT_EQ(result->error.localizedDescription(), QStringLiteral("Service Unavailable"));
    EXPECT_EQ(serverRequests(), 0);
}

TEST(GeoToponymAddressTest, TheFirstKeyInPrecedenceOrderWinsEachField)
{
    // An expected "" stands for a field that was not filled: QString compares a null string and an
    // empty one as equal.
    struct Case
    {
        QVariantMap address;
        const char *city;
        const char *county;
        const char *district;
    };
    const auto s = [](const char *text) { return QVariant(QString::fromUtf8(text)); };
    // QVariantMap sorts its keys, so the order written here has no effect and precedence must come
    // from the service. The fourth case shows it: sorted, "farmyard" and "locality" come before
    // "residential", yet "Res" wins. A state district counts as county only when no county is
    // given.
    const Case cases[] = {
        {{{"town", s("Town")}, {"village", s("Village")}}, "Town", "", ""},
        {{{"village", s("Village")}, {"city", s("City")}, {"town", s("Town")}}, "City", "", ""},
        {{{"suburb", s("Suburb")}, {"hamlet", s("Hamlet")}}, "", "", "Suburb"},
        {{{"locality", s("Locality")}, {"farmyard", s("Farm")}, {"residential", s("Res")}}, "", "", "Res"},
        {{{"city_district", s("CD")}, {"neighbourhood", s("N")}}, "", "", "CD"},
        {{{"state_district", s("SD")}, {"county", s("County")}}, "", "County", ""},
        {{{"state_district", s("SD")}}, "", "SD", ""},
        // Empty texts and values that are no text do not count.
        {{{"city", s("")}, {"town", QVariant(42)}, {"village", s("Village")}}, "Village", "", ""},
    };
    for (const Case &c : cases) {
        GeoToponym record;
        GeoToponymService::fillToponymFromAddress(record, c.address);
        // The keys of the failing case are printed, since the cases have no names.
        EXPECT_EQ(record.city(), QString::fromUtf8(c.city)) << qPrintable(c.address.keys().join(QLatin1Char(',')));
        EXPECT_EQ(record.county(), QString::fromUtf8(c.county)) << qPrintable(c.address.keys().join(QLatin1Char(',')));
        EXPECT_EQ(record.district(), QString::fromUtf8(c.district)) << qPrintable(c.address.keys().join(QLatin1Char(',')));
    }
}

TEST(GeoToponymAddressTest, ToponymJoinsPlaceAndCountryAndFoldsCountryNames)
{
    struct Case
    {
        QVariantMap address;
        const char *country;
        const char *toponym;
    };
    const auto s = [](const char *text) { return QVariant(QString::fromUtf8(text)); };
    // The place part falls back from city to county to state, so "Landkreis" wins over "Bavaria"
    // in the fourth case. A missing part takes its comma with it: a country alone gives "DE", a
    // state alone "Hesse".
    const Case cases[] = {
        // "us" → "US" → canonical "USA"; the application's table lacks it and answers the key,
        // which differs from "US".
        {{{"country_code", s("us")}, {"country", s("United States of America")}, {"city", s("Boston")}}, "USA", "Boston, USA"},
        {{{"country", s("Germany")}}, "DE", "DE"},
        {{{"state", s("Hesse")}}, "", "Hesse"},
        {{{"county", s("Landkreis")}, {"state", s("Bavaria")}, {"country", s("Free State of Bavaria")}},
         "DE-Bavaria", "Landkreis, DE-Bavaria"},
        {{}, "", ""},
    };
    for (const Case &c : cases) {
        GeoToponym record;
        GeoToponymService::fillToponymFromAddress(record, c.address);
        // Joins the fields filled by the line above; the joined name has to be brought up to date
        // after the fields change.
        record.updateToponym();
        EXPECT_EQ(record.country(), QString::fromUtf8(c.country)) << c.toponym;
        EXPECT_EQ(record.toponym(), QString::fromUtf8(c.toponym)) << c.toponym;
    }
}

TEST(GeoToponymAddressTest, DisplayStringsAtTheThreeLevels)
{
    GeoToponym record;
    record.setCountryCode(QStringLiteral("de"));
    record.setCountry(QStringLiteral("Deutschland"));
    record.setState(QStringLiteral("Bavaria"));
    record.setCounty(QStringLiteral("Oberbayern"));
    record.setCity(QStringLiteral("Munich"));
    record.setDistrict(QStringLiteral("Schwabing"));
    // The localized name depends on the language of the machine, so it is read once and used to
    // build the expected strings below.
    const QString country = record.localizedCountryWithFormat(1);
    // The kit ships its own table; whatever the language, "DE" has a name there.
    EXPECT_FALSE(country.isEmpty());
    EXPECT_NE(country, QStringLiteral("DE"));
    // Level 0 gives the bare code in upper case, "DE" from the stored "de".
    EXPECT_EQ(record.localizedCountryWithFormat(0), QStringLiteral("DE"));

    // Level 0 is the narrowest name alone, level 1 adds city and country, and level 2 puts the
    // county between them. The state appears in none of them while narrower names exist. Level 3
    // is out of range and gives an empty string.
    EXPECT_EQ(record.stringWithFormat(0), QStringLiteral("Schwabing"));
    EXPECT_EQ(record.stringWithFormat(1), QStringLiteral("Schwabing, Munich, ") + country);
    EXPECT_EQ(record.stringWithFormat(2), QStringLiteral("Schwabing, Munich, Oberbayern, ") + country);
    EXPECT_EQ(record.stringWithFormat(3), QStringLiteral(""));

    GeoToponym sparse;
    sparse.setState(QStringLiteral("Hesse"));
    // With no district, city or county, the state stands in as the place at level 0 as well as
    // level 1.
    EXPECT_EQ(sparse.stringWithFormat(0), QStringLiteral("Hesse"));
    EXPECT_EQ(sparse.stringWithFormat(1), QStringLiteral("Hesse"));
    // Without a code, the country part is the canonical name of the country.
    sparse.setCountry(QStringLiteral("Vereinigte Staaten von Amerika"));
    EXPECT_EQ(sparse.localizedCountryWithFormat(1), sparse.localizedCountryWithFormat(2));
    EXPECT_FALSE(sparse.localizedCountryWithFormat(1).isEmpty());
    EXPECT_EQ(GeoToponym().stringWithFormat(1), QStringLiteral(""));
    // An empty record has no country at all, so the answer is null, while stringWithFormat answers
    // with an empty string.
    EXPECT_TRUE(GeoToponym().localizedCountryWithFormat(1).isNull());

    const auto copy = record.copy();
    EXPECT_EQ(copy->stringWithFormat(2), record.stringWithFormat(2));
    // Disposing clears the copy's fields. The original must keep its own, which shows that the two
    // share no state.
    copy->dispose();
    EXPECT_TRUE(copy->city().isNull());
    EXPECT_EQ(record.city(), QStringLiteral("Munich"));
}

TEST(GeoToponymServiceNamesTest, CanonicalAndLocalizedCountryNames)
{
    // Known long forms fold to a short canonical name. The match is case-sensitive: "Germany"
    // becomes "DE" in the cases above, but "germany" comes back unchanged, and a null name stays
    // null.
    EXPECT_EQ(GeoToponymService::canonicalCountryName(QStringLiteral("Federal Republic of Germany (land mass)")), QStringLiteral("DE"));
    EXPECT_EQ(GeoToponymService::canonicalCountryName(QStringLiteral("US")), QStringLiteral("USA"));
    EXPECT_EQ(GeoToponymService::canonicalCountryName(QStringLiteral("germany")), QStringLiteral("germany"));
    EXPECT_TRUE(GeoToponymService::canonicalCountryName(QString()).isNull());
    // The application's table is absent in the tests: a key answers itself, nothing answers "".
    EXPECT_EQ(GeoToponymService::localizedCountryName(QStringLiteral("Free State of Bavaria")), QStringLiteral("DE-Bavaria"));
    EXPECT_EQ(GeoToponymService::localizedCountryName(QString()), QStringLiteral(""));

    GeoToponymService service;
    // Latitude comes first, both values have six decimals, and the zoom level is absent.
    // Coordinates that agree to six decimals therefore share one entry.
    EXPECT_EQ(service.cacheKeyForCoordinate({48.1, -11.5}), QStringLiteral("CLGeocoder_48.100000, -11.500000"));
}

// The platform geocoder's road, driven by a fake geocoder.
class GeoToponymPlatformGeocoderTest : public GeoToponymServiceTest
{
protected:
    // The base must run first: it creates the service and switches the geocoder off, which is
    // undone here.
    void SetUp() override
    {
        GeoToponymServiceTest::SetUp();
        service->setUsesPlatformGeocoder(true);
    }
    geoservicetest::FakeGeocoderScope geocoder;
};

TEST_F(GeoToponymPlatformGeocoderTest, StreetDetailAsksThePlatformGeocoder)
{
    // The locality is preferred over the administrative area, and the country name is folded, so
    // the expected name is "Zurich, DE".
    platform::Placemark placemark;
    placemark.locality = QStringLiteral("Zurich");
    placemark.subAdministrativeArea = QStringLiteral("Bezirk Zürich");
    placemark.country = QStringLiteral("Germany");
    geocoder.answers->placemarks = {placemark};

    const auto result = lookup({47.37, 8.54});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->error);
    ASSERT_TRUE(result->toponym);
    EXPECT_EQ(result->toponym->toponym(), QStringLiteral("Zurich, DE"));
    // On this road only the joined name is checked to be filled from the locality; the city field
    // stays null, unlike after a web reply.
    EXPECT_TRUE(result->toponym->city().isNull());
    EXPECT_EQ(geocoder.answers->reverseRequests, 1);
    EXPECT_EQ(serverRequests(), 0);

    // Cached: no second question.
    ASSERT_TRUE(lookup({47.37, 8.54}));
    EXPECT_EQ(geocoder.answers->reverseRequests, 1);

    // With neither locality nor administrative area the place part is empty. The new coordinate
    // below avoids the cached answer.
    placemark.locality = QString();
    placemark.subAdministrativeArea = QString();
    geocoder.answers->placemarks = {placemark};
    const auto bare = lookup({47.5, 8.5});
    ASSERT_TRUE(bare && bare->toponym);
    // This road keeps the separator in front of the country, whereas an address with only a
    // country gives plain "DE" on the web road.
    EXPECT_EQ(bare->toponym->toponym(), QStringLiteral(", DE"));
}

TEST_F(GeoToponymPlatformGeocoderTest, LowDetailAndNetworkFailuresTakeTheWebRoad)
{
    serve(R"({"address": {"town": "Uster", "country": "Switzerland"}})");
    // Zoom level 13 is just below the level at which the geocoder is asked, so the request goes
    // straight to the web service.
    const auto coarse = lookup({47.35, 8.72}, 13);
    ASSERT_TRUE(coarse && coarse->toponym);
    EXPECT_EQ(coarse->toponym->toponym(), QStringLiteral("Uster, Switzerland"));
    EXPECT_EQ(geocoder.answers->reverseRequests, 0);
    EXPECT_EQ(serverRequests(), 1);

    // A network error from the geocoder is not final: the web service is asked next, and its
    // answer reaches the caller without an error. Each lookup in this test uses another
    // coordinate, so no cached toponym can hide the road taken.
    geocoder.answers->error = platform::Geocoder::makeError(platform::Geocoder::ErrorNetwork, QStringLiteral("offline"));
    const auto fallback = lookup({47.36, 8.72}, 14);
    ASSERT_TRUE(fallback && fallback->toponym);
    EXPECT_FALSE(fallback->error);
    EXPECT_EQ(fallback->toponym->toponym(), QStringLiteral("Uster, Switzerland"));
    EXPECT_EQ(geocoder.answers->reverseRequests, 1);
    EXPECT_EQ(serverRequests(), 2);

    // Other failures are handed on without a record and without asking the web service.
    geocoder.answers->error = platform::Geocoder::makeError(platform::Geocoder::ErrorGeocodeFoundNoResult, QStringLiteral("none"));
    const auto failed = lookup({47.37, 8.72}, 14);
    ASSERT_TRUE(failed);
    // Unlike a failed web lookup, this one brings no record, so callers must check the pointer
    // before using it.
    EXPECT_FALSE(failed->toponym);
    EXPECT_EQ(failed->error.code(), platform::Geocoder::ErrorGeocodeFoundNoResult);
    EXPECT_EQ(serverRequests(), 2);

    // No placemark and no error: a generic failure.
    geocoder.answers->error = {};
    geocoder.answers->placemarks = {};
    const auto empty = lookup({47.38, 8.72}, 14);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->toponym);
    EXPECT_TRUE(empty->error);
}

} // namespace GeoToponymServiceTests
