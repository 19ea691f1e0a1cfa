/*
 * Checks how weather is looked up from three web sources and how their replies are decoded. A
 * request without a date goes to GeoNames first and to the current observation when that fails; a
 * request with a date goes to the daily history alone. The fixture's tests run the whole path
 * against a local HTTP server, while the decode tests hand bytes straight to decodeWeatherData.
 * All of them share one service instance and the standard user defaults, which hold the base
 * addresses and the account name, so a test that changes a default has to put it back. Routes and
 * defaults must be set before the fetch starts.
 */
#include "GeoWeatherService.h"

#include "GeoServiceSettings.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "OutputCapture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryFile>
#include <QThread>

#include <cmath>
#include <limits>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::Error;

namespace GeoWeatherServiceTestsDetail {

const QString UnavailableReason = QStringLiteral("The service for weather data seems not to be available.");
const QString DatapointReason = QStringLiteral("The weather condition for at least one datapoint could not be loaded.");
const QString HistoryReason = QStringLiteral("Weather conditions for the given location and time are not available.");

// What the caller saw inside the finish block.
struct Answer
{
    // Counted rather than flagged, so that a second call of the finish block shows up.
    int calls = 0;
    std::int64_t service = 0;
    double temperature = 0;
    QString clouds;
    QString weatherCondition;
    // Date and error have to be copied inside the finish block, because the request drops both
    // once the block has returned.
    std::optional<platform::Date> date;
    Error error;
};

// The temperature goes in as raw text, so callers can pass padded, extreme or unusable values.
// Clouds and condition carry blanks and line breaks that the decoder is expected to trim, and an
// inner observation element has the same name as its parent.
QByteArray geoNamesReply(const QByteArray &temperature)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<geonames>\n<observation>\n"
           "<observation>EDDF 221250Z 24008KT CAVOK 14/02 Q1015 NOSIG</observation>\n"
           "<observationTime>2013-04-22T12:50:00Z</observationTime>\n<stationName>Frankfurt / M-Flughafen</stationName>\n"
           "<temperature>"
        + temperature
        + "</temperature>\n<clouds> few clouds </clouds>\n<weatherCondition>\n n/a \n</weatherCondition>\n"
          "</observation>\n</geonames>\n";
}

// The message lands unescaped in an XML attribute, so a caller has to write an ampersand as &amp;
// itself. Tests send this reply with status 200: the failure is in the body, not in the HTTP
// status.
QByteArray geoNamesStatusReply(const QByteArray &message)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<geonames>\n<status message=\"" + message
        + "\" value=\"18\"/>\n</geonames>\n";
}

// Takes the complete temp_c element instead of its value, so that a test can also leave the
// element out by passing nothing. The Fahrenheit value stays in the reply in each case and must
// not be used in place of a missing temp_c.
QByteArray currentObservationReply(const QByteArray &tempC, const QByteArray &weather = "Partly Cloudy")
{
    return "<?xml version=\"1.0\"?>\n<current_observation version=\"1.0\">\n<observation_time>Last Updated on April 22, "
           "12:50 PM CEST</observation_time>\n<weather>"
        + weather + "</weather>\n<temp_f>57</temp_f>\n" + tempC + "\n</current_observation>\n";
}

// The values 9 before the table and 99 in its last row are decoys: only the first value inside the
// history table may be read. Taking the first match of the whole page would give 9.
QByteArray historyPage(const QByteArray &value, const QByteArray &unit)
{
    return "<html><body><div class=\"wx-value\">9</div>\n<table id=\"historyTable\" class=\"responsive airport-history-summary-table\">\n"
           "<tr><td><span>Mean Temperature</span></td>\n<td><span class=\"wx-data\"><span class=\"wx-value\">"
        + value + "</span>&nbsp;<span class=\"wx-unit\">" + unit
        + "</span></span></td></tr>\n<tr><td><span class=\"wx-value\">99</span></td></tr>\n</table></body></html>\n";
}

// The default type suits the XML sources; history pages pass text/html without a charset.
LocalHttpServer::Route route(int status, const QByteArray &body, const QByteArray &type = "text/xml; charset=utf-8")
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.headers = {{"Content-Type", type}};
    return route;
}

// The request after decoding one reply of a source, without network.
std::shared_ptr<GeoWeatherServiceRequest> decoded(std::int64_t service, const QByteArray &data)
{
    // The source has to be set before decoding, because it decides how the data is read. Nothing
    // disposes this request, so its error can still be inspected afterwards.
    auto request = GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(50.11, 8.68));
    request->setService(service);
    GeoWeatherService::sharedInstance()->decodeWeatherData(data, *request);
    return request;
}

} // namespace GeoWeatherServiceTestsDetail

using namespace GeoWeatherServiceTestsDetail;

// The three sources point at the local server; the network counts as reachable.
class GeoWeatherServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The monitor takes up the simulated state only while the main loop runs, so the set-up
        // waits for it. A fetch started earlier could still find the network unreachable.
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        // The defaults override the shipped addresses, which keeps the fixture's fetches on this
        // machine.
        auto &defaults = platform::UserDefaults::standard();
        defaults.setObject(server.address(QStringLiteral("/geonames")), GeoWeatherService::GeoNamesBaseAddressKey);
        defaults.setObject(server.address(QStringLiteral("/wui")), GeoWeatherService::CurrentObservationBaseAddressKey);
        // A trailing slash on a base address does not double the path's slash.
        defaults.setObject(server.address(QStringLiteral("/history/")), GeoWeatherService::DailyHistoryBaseAddressKey);
        defaults.setObject(QStringLiteral("weathertester"), GeoWeatherService::GeoNamesAccountUserNameKey);
    }

    void TearDown() override
    {
        // The defaults outlive the fixture. Left in place, they would point later tests at a
        // server that is gone and would hide the shipped settings from the test that checks them.
        auto &defaults = platform::UserDefaults::standard();
        for (const QString &key :
             {GeoWeatherService::GeoNamesBaseAddressKey, GeoWeatherService::CurrentObservationBaseAddressKey,
              GeoWeatherService::DailyHistoryBaseAddressKey, GeoWeatherService::GeoNamesAccountUserNameKey})
            defaults.removeObjectForKey(key);
        platform::NetworkReachability::endSimulation();
    }

    // Each path is the base path from SetUp followed by the part the service appends, so /geonames
    // plus /findNearByWeatherXML.
    static const QString geoNamesPath() { return QStringLiteral("/geonames/findNearByWeatherXML"); }
    static const QString observationPath() { return QStringLiteral("/wui/auto/wui/geo/WXCurrentObXML/index.xml"); }
    static const QString historyPath() { return QStringLiteral("/history/cgi-bin/findweather/getForecast"); }

    // Fetches the request and answers what the finish block saw; checks that the block ran once
    // and that the request was disposed after it.
    Answer fetch(const std::shared_ptr<GeoWeatherServiceRequest> &request)
    {
        // The block writes into this local by reference, so the function has to stay in its wait
        // until the block has run.
        Answer answer;
        GeoWeatherService::sharedInstance()->fetchWeatherConditions(request, [&answer, request] {
            ++answer.calls;
            EXPECT_TRUE(QThread::currentThread() == qApp->thread());
            answer.service = request->service();
            answer.temperature = request->temperature();
            answer.clouds = request->clouds();
            answer.weatherCondition = request->weatherCondition();
            answer.date = request->date();
            answer.error = request->error();
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return answer.calls > 0; }, 10000));
        // The loop goes on after the first call so that a repeated call would be counted and the
        // disposal has time to happen. Checking at once could miss the one and fail on the other.
        runMainLoopFor(50);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_FALSE(request->date().has_value());
        EXPECT_TRUE(request->error().isNull());
        return answer;
    }

    // A fresh fixture is built for each test, so routes and the list of received requests start
    // empty every time. Within one test the list keeps growing.
    LocalHttpServer server;
};

TEST_F(GeoWeatherServiceTest, CurrentWeatherComesFromGeoNames)
{
    server.setRoute(geoNamesPath(), route(200, geoNamesReply(" 14.3 ")));
    // The fallback would answer too, with 99 degrees. If it were asked although GeoNames
    // succeeded, both the request list and the temperature would show it.
    server.setRoute(observationPath(), route(200, currentObservationReply("<temp_c>99</temp_c>")));

    const Answer answer = fetch(GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(50.11, 8.68)));

    EXPECT_EQ(server.requests(),
              QList<QString>{QStringLiteral("/geonames/findNearByWeatherXML?lat=50.110000&lng=8.680000&username=weathertester")});
    EXPECT_TRUE(answer.error.isNull()) << answer.error.description().toStdString();
    EXPECT_EQ(answer.service, GeoWeatherServiceGeoNames);
    // The number is read in single precision and then widened: 14.3f becomes about 14.3000002,
    // which is not equal to the double 14.3. The expected value has to take the same way for an
    // exact comparison.
    EXPECT_EQ(answer.temperature, double(14.3f));
    EXPECT_EQ(answer.clouds, QStringLiteral("few clouds"));
    EXPECT_EQ(answer.weatherCondition, QStringLiteral("n/a"));
    ASSERT_TRUE(answer.date.has_value());
    EXPECT_EQ(answer.date->toDateTime(), QDateTime(QDate(2013, 4, 22), QTime(12, 50), Qt::UTC));
}

// Whatever makes GeoNames fail, the current observation is asked and only its answer counts.
TEST_F(GeoWeatherServiceTest, FailedGeoNamesFallsBackToTheCurrentObservation)
{
    struct Case
    {
        const char *name;
        LocalHttpServer::Route geoNames;
    };
    // Only one case fails by its HTTP status. The others arrive with status 200 and are turned
    // down for their content: a status element, text that is not well-formed, and a temperature
    // below the accepted range.
    const Case cases[] = {
        {"status message", route(200, geoNamesStatusReply("the hourly limit of 1000 credits has been exceeded"))},
        {"page not found", route(404, "no such page")},
        {"not XML", route(200, "<html><body>Service Temporarily Unavailable", "text/html")},
        {"temperature too low", route(200, geoNamesReply("-9999"))},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setRoute(geoNamesPath(), c.geoNames);
        server.setRoute(observationPath(), route(200, currentObservationReply("<temp_c> 13.5 </temp_c>")));
        // A coordinate of its own per case: the download manager remembers failed addresses.
        const double latitude = 47.5 + index++;
        // The server keeps the requests of earlier cases, so the check below looks only at those
        // added after this point.
        const qsizetype before = server.requests().size();
        const platform::Date start = platform::Date::now();

        const Answer answer = fetch(GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(latitude, -122.25)));

        // Coordinates appear in the address with six decimals, so 47.5 becomes 47.500000.
        const QString lat = QString::asprintf("%f", latitude);
        EXPECT_EQ(server.requests().mid(before),
                  (QList<QString>{QStringLiteral("/geonames/findNearByWeatherXML?lat=%1&lng=-122.250000&username=weathertester").arg(lat),
                                  QStringLiteral("/wui/auto/wui/geo/WXCurrentObXML/index.xml?query=%1,-122.250000").arg(lat)}));
        EXPECT_TRUE(answer.error.isNull()) << answer.error.description().toStdString();
        EXPECT_EQ(answer.service, GeoWeatherServiceCurrentObservation);
        EXPECT_EQ(answer.temperature, 13.5);
        EXPECT_EQ(answer.clouds, QStringLiteral("Partly Cloudy"));
        EXPECT_EQ(answer.weatherCondition, QStringLiteral("Partly Cloudy"));
        ASSERT_TRUE(answer.date.has_value());
        // The time printed in the reply, April 22, is not used; the date is about the moment of
        // the fetch. One second of slack on either side absorbs rounding.
        EXPECT_GE(answer.date->timeIntervalSinceReferenceDate(), start.timeIntervalSinceReferenceDate() - 1);
        EXPECT_LE(answer.date->timeIntervalSinceNow(), 1);
    }
}

// When the fallback fails as well, its error is what the caller sees; there is no further source.
TEST_F(GeoWeatherServiceTest, FailedCurrentObservationEndsTheLookUpWithItsError)
{
    struct Case
    {
        const char *name;
        LocalHttpServer::Route observation;
        qint64 code;
        const char *reason; // null: the download error as it came, without a weather reason
    };
    // A missing or empty temp_c ends with (1), a number below the limit with (2). In the case that
    // is not XML the value 12 is complete but the root element is never closed, and the reply is
    // still refused as a whole.
    const Case cases[] = {
        {"empty temp_c", route(200, currentObservationReply("<temp_c>  </temp_c>")), platform::URLError::ResourceUnavailable,
         "The weather condition for at least one datapoint could not be loaded. (1)"},
        {"no temp_c", route(200, currentObservationReply("")), platform::URLError::ResourceUnavailable,
         "The weather condition for at least one datapoint could not be loaded. (1)"},
        {"temp_c below -1000", route(200, currentObservationReply("<temp_c>-1273.5</temp_c>")),
         platform::URLError::ResourceUnavailable, "The weather condition for at least one datapoint could not be loaded. (2)"},
        {"not XML", route(200, "<current_observation><temp_c>12</temp_c>"), platform::URLError::ResourceUnavailable,
         "The service seems not to be available."},
        {"not found", route(404, "no such page"), platform::URLError::ResourceUnavailable, nullptr},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // GeoNames fails in every case to force the fallback. Its own message must not reach the
        // caller, since the reason expected below belongs to the second source.
        server.setRoute(geoNamesPath(), route(200, geoNamesStatusReply("no observation found")));
        server.setRoute(observationPath(), c.observation);

        const Answer answer =
            fetch(GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(10.0 + index++, 20.0)));

        EXPECT_EQ(answer.service, GeoWeatherServiceCurrentObservation);
        // A failed look-up leaves the temperature at its undefined marker, so callers can tell it
        // from a measured 0.
        EXPECT_EQ(answer.temperature, GeoWeatherServiceRequest::UndefinedTemperature);
        EXPECT_EQ(answer.error.domain(), Error::UrlDomain);
        EXPECT_EQ(answer.error.code(), c.code);
        if (c.reason) {
            EXPECT_EQ(answer.error.localizedDescription(), QStringLiteral("Connection Failure"));
        }
        // For a null reason fromUtf8 gives a null string, which compares equal to an empty one:
        // the download error must carry no suggestion.
        EXPECT_EQ(answer.error.localizedRecoverySuggestion(), QString::fromUtf8(c.reason));
    }
}

// A day in the past is looked up on the daily-history page only, with no fallback.
TEST_F(GeoWeatherServiceTest, PastDayComesFromTheDailyHistoryOnly)
{
    struct Case
    {
        const char *name;
        LocalHttpServer::Route page;
        double temperature; // NaN: fails with the reason
        const char *reason;
    };
    // NaN marks the failing cases because every ordinary number could be a temperature. It is
    // unequal even to itself, hence the isnan test further down.
    const double failed = std::numeric_limits<double>::quiet_NaN();
    // Fahrenheit is converted: (50 - 32) * 5 / 9 = 10 and (59 - 32) * 5 / 9 = 15; Celsius passes
    // unchanged. The Latin-1 page holds the degree sign as the single byte B0, which is not valid
    // UTF-8. Its literal is split because F is a hexadecimal digit and would otherwise be read as
    // part of the escape.
    const Case cases[] = {
        {"Fahrenheit", route(200, historyPage("50", "&deg;F"), "text/html"), 10, nullptr},
        {"Celsius", route(200, historyPage("-4.5", "&deg;C"), "text/html"), -4.5, nullptr},
        {"Latin-1 page", route(200, historyPage("59", "\xb0" "F"), "text/html"), 15, nullptr},
        {"no history table", route(200, "<html><span class=\"wx-value\">50</span><span>F</span></html>", "text/html"), failed,
         "Weather conditions for the given location and time are not available."},
        {"page not found", route(404, "gone"), failed, nullptr},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setRoute(historyPath(), c.page);
        // GeoNames stands ready with a good answer, so an unwanted fallback would turn a failing
        // case into a success with 20 degrees.
        server.setRoute(geoNamesPath(), route(200, geoNamesReply("20")));
        const qsizetype before = server.requests().size();
        // Noon in UTC: the same calendar day in the local time zones a test machine uses.
        const platform::Date day = platform::Date::fromDateTime(QDateTime(QDate(2012, 7, 3 + index), QTime(12, 0), Qt::UTC));
        auto request = GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(-33.5, 151.25), day);
        // The history page says nothing about clouds, so this value must survive the look-up,
        // whether it succeeds or fails.
        request->setClouds(QStringLiteral("as before"));

        const Answer answer = fetch(request);

        // Exactly one request may arrive. Month and day are written without leading zeros, and the
        // cases ask for consecutive days from 3 July on, so each has an address of its own.
        EXPECT_EQ(server.requests().mid(before),
                  QList<QString>{QStringLiteral("/history/cgi-bin/findweather/getForecast?airportorwmo=query&historytype="
                                                "DailyHistory&backurl=/history/index.html&code=-33.500000,151.250000"
                                                "&month=7&day=%1&year=2012")
                                     .arg(3 + index)});
        // Raised only here, because the day in the expected address above still needs the old
        // value.
        ++index;
        EXPECT_EQ(answer.service, GeoWeatherServiceDailyHistory);
        EXPECT_EQ(answer.clouds, QStringLiteral("as before"));
        if (std::isnan(c.temperature)) {
            EXPECT_FALSE(answer.error.isNull());
            EXPECT_EQ(answer.temperature, GeoWeatherServiceRequest::UndefinedTemperature);
            if (c.reason) {
                EXPECT_EQ(answer.error.localizedRecoverySuggestion(), QString::fromUtf8(c.reason));
            }
        } else {
            EXPECT_TRUE(answer.error.isNull()) << answer.error.description().toStdString();
            EXPECT_NEAR(answer.temperature, c.temperature, 1e-9);
            // The page gives no observation time: the date asked for stays until disposal.
            ASSERT_TRUE(answer.date.has_value());
            EXPECT_EQ(*answer.date, day);
        }
    }
}

TEST_F(GeoWeatherServiceTest, TheAccountUserNameIsEncodedAndNeverLogged)
{
    auto &defaults = platform::UserDefaults::standard();
    // The name contains characters that have a meaning in a query. Unencoded, its ampersand would
    // end the username and add a second lng parameter; encoded, it arrives as
    // wx%26lng%3D0%20Secret.
    defaults.setObject(QStringLiteral("wx&lng=0 Secret"), GeoWeatherService::GeoNamesAccountUserNameKey);
    server.setRoute(geoNamesPath(),
                    route(200, geoNamesStatusReply("user account wx&amp;lng=0 Secret not enabled to use the free webservice")));
    // The fallback fails as well, so the look-up ends with an error and the failure paths of both
    // sources run while the output is captured.
    server.setRoute(observationPath(), route(404, "down"));

    OutputCapture capture;
    const Answer answer = fetch(GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(1.5, 2.5)));
    const QByteArray log = capture.standardOutput() + capture.standardError();

    // Stops the test here, since first() on an empty list is not allowed.
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first(),
              QStringLiteral("/geonames/findNearByWeatherXML?lat=1.500000&lng=2.500000&username=wx%26lng%3D0%20Secret"));
    EXPECT_FALSE(answer.error.isNull());
    EXPECT_FALSE(log.contains("Secret")) << log.toStdString();
    EXPECT_FALSE(answer.error.description().contains(QStringLiteral("Secret")));
}

// The status message of GeoNames names the account; it reaches the error only without it.
TEST(GeoWeatherServiceDecodeTests, GeoNamesStatusMessageBecomesTheReasonWithoutTheUserName)
{
    auto &defaults = platform::UserDefaults::standard();
    // Set before decoding, because the name to be removed from the message is the one stored in
    // the defaults.
    defaults.setObject(QStringLiteral("zz-account-7"), GeoWeatherService::GeoNamesAccountUserNameKey);
    OutputCapture capture;
    const auto request = decoded(GeoWeatherServiceGeoNames,
                                 geoNamesStatusReply("the daily limit of 20000 credits for zz-account-7 has been exceeded"));
    const QByteArray log = capture.standardError();
    // There is no fixture to clean up here. The default is removed as soon as decoding is done,
    // before any check, so that it does not leak into other tests.
    defaults.removeObjectForKey(GeoWeatherService::GeoNamesAccountUserNameKey);

    EXPECT_EQ(request->error().localizedRecoverySuggestion(),
              QStringLiteral("the daily limit of 20000 credits for <redacted> has been exceeded"));
    EXPECT_EQ(request->error().code(), platform::URLError::ResourceUnavailable);
    EXPECT_TRUE(log.contains("<redacted> has been exceeded")) << log.toStdString();
    EXPECT_FALSE(log.contains("zz-account-7"));
    // A reply without status message gives the weather error without reason.
    EXPECT_TRUE(decoded(GeoWeatherServiceGeoNames, "<geonames/>")->error().localizedRecoverySuggestion().isEmpty());
}

// Replies that are cut, garbled or hostile end in the weather error with the source's reason.
TEST(GeoWeatherServiceDecodeTests, MalformedRepliesEndInTheSourcesErrors)
{
    struct Case
    {
        const char *name;
        std::int64_t service;
        // A byte array rather than a C string, because one case begins with a zero byte and needs
        // its length of 5 given explicitly.
        QByteArray data;
        const char *reason;
    };
    // The cut at 120 bytes falls inside the inner observation text, before the temperature. In the
    // entity case a holds 10 characters and each further level takes ten of the one before, so g
    // stands for 10 million and the message for 80 million; the document has to be refused instead
    // of expanded. The observation case with another document is well-formed but has no temp_c,
    // which gives the datapoint reason.
    const Case cases[] = {
        {"GeoNames empty", GeoWeatherServiceGeoNames, "", "The service for weather data seems not to be available."},
        {"GeoNames cut", GeoWeatherServiceGeoNames, geoNamesReply("12").left(120),
         "The service for weather data seems not to be available."},
        {"GeoNames binary", GeoWeatherServiceGeoNames, QByteArray("\x00\xff\xfe<\x01", 5),
         "The service for weather data seems not to be available."},
        {"GeoNames below -1000", GeoWeatherServiceGeoNames, geoNamesReply("-1000.5"),
         "The weather condition for at least one datapoint could not be loaded."},
        {"GeoNames entity bomb", GeoWeatherServiceGeoNames,
         "<?xml version=\"1.0\"?><!DOCTYPE g [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><geonames><status message=\"&g;&g;&g;&g;&g;&g;&g;&g;\"/></geonames>",
         "The service for weather data seems not to be available."},
        {"observation empty", GeoWeatherServiceCurrentObservation, "", "The service seems not to be available."},
        {"observation other document", GeoWeatherServiceCurrentObservation, geoNamesReply("12"),
         "The weather condition for at least one datapoint could not be loaded. (1)"},
        {"history empty", GeoWeatherServiceDailyHistory, "", "Weather conditions for the given location and time are not available."},
        {"history value without number", GeoWeatherServiceDailyHistory, historyPage("-", "&deg;F"),
         "Weather conditions for the given location and time are not available."},
        {"history cut after the value", GeoWeatherServiceDailyHistory,
         "<table id=\"historyTable\"><span class=\"wx-value\">", "Weather conditions for the given location and time are not available."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = decoded(c.service, c.data);
        EXPECT_EQ(request->error().domain(), Error::UrlDomain);
        EXPECT_EQ(request->error().code(), platform::URLError::ResourceUnavailable);
        EXPECT_EQ(request->error().localizedDescription(), QStringLiteral("Connection Failure"));
        EXPECT_EQ(request->error().localizedRecoverySuggestion(), QString::fromUtf8(c.reason));
        // Not even a partly readable reply may leave a temperature behind.
        EXPECT_EQ(request->temperature(), GeoWeatherServiceRequest::UndefinedTemperature);
    }
}

// The XML reader neither fetches external entities nor expands them into the answer.
TEST(GeoWeatherServiceDecodeTests, ExternalEntitiesAreNotRead)
{
    QTemporaryFile secret;
    ASSERT_TRUE(secret.open());
    // The file really exists and is readable, so a parser that followed the entity would bring
    // this text into the answer.
    secret.write("SECRET-FILE-CONTENT");
    // Written out at once, because the text could otherwise still sit in the buffer and the file
    // look empty to another reader.
    secret.flush();
    const QByteArray reply = "<?xml version=\"1.0\"?><!DOCTYPE geonames [<!ENTITY x SYSTEM \""
                             + QUrl::fromLocalFile(secret.fileName()).toEncoded()
                             + "\">]><geonames><observation><temperature>7</temperature><clouds>&x;</clouds>"
                               "</observation></geonames>";
    const auto request = decoded(GeoWeatherServiceGeoNames, reply);
    // Whether the reply is accepted or refused is left open; the text of the file must not turn up
    // in either outcome.
    EXPECT_FALSE(request->clouds().contains(QStringLiteral("SECRET")));
    EXPECT_FALSE(request->error().localizedRecoverySuggestion().contains(QStringLiteral("SECRET")));
}

TEST_F(GeoWeatherServiceTest, UnsetAddressOrInvalidCoordinateFailsWithoutNetwork)
{
    auto &defaults = platform::UserDefaults::standard();
    // An ftp address is not used for a request, so GeoNames fails at once and the look-up moves on
    // to the second source, whose error is the one reported.
    defaults.setObject(QStringLiteral("ftp://127.0.0.1/"), GeoWeatherService::GeoNamesBaseAddressKey);
    defaults.setObject(QString(), GeoWeatherService::CurrentObservationBaseAddressKey);
    // The finish block must run exactly once here too, although nothing is sent; fetch checks
    // that.
    Answer answer = fetch(GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(1, 2)));
    EXPECT_EQ(answer.service, GeoWeatherServiceCurrentObservation);
    EXPECT_EQ(answer.error.localizedRecoverySuggestion(), QStringLiteral("The address of the weather service is not set."));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The date alone selects the daily history, even when it is the present moment. The latitude
    // that is not a number is then refused before an address is requested.
    answer = fetch(GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(nan, 2), platform::Date::now()));
    EXPECT_EQ(answer.service, GeoWeatherServiceDailyHistory);
    EXPECT_EQ(answer.error.localizedRecoverySuggestion(), QStringLiteral("The location of the weather request is not valid."));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(GeoWeatherServiceDecodeTests, UnspecifiedSourceIsReportedAndLeftAlone)
{
    OutputCapture capture;
    auto request = GeoWeatherServiceRequest::create(CLLocationCoordinate2DMake(1, 2));
    EXPECT_TRUE(GeoWeatherService::sharedInstance()->requestURLForRequest(*request).isEmpty());
    GeoWeatherService::sharedInstance()->decodeWeatherData(geoNamesReply("12"), *request);
    const QByteArray log = capture.standardError();
    // Building the address and decoding each report the unspecified source once, which makes two.
    EXPECT_EQ(log.count("GeoWeatherServiceGeoNamesInitialized"), 2) << log.toStdString();
    EXPECT_EQ(request->temperature(), GeoWeatherServiceRequest::UndefinedTemperature);
    // The request stays as it was: no error is set, so a caller cannot learn from it that nothing
    // was decoded.
    EXPECT_TRUE(request->error().isNull());
}

TEST(GeoWeatherServiceRequestTests, DisposeDropsTheDateAndTheErrorOnly)
{
    GeoWeatherServiceRequest request(CLLocationCoordinate2DMake(1, 2), platform::Date(1000));
    EXPECT_EQ(request.service(), GeoWeatherServiceUnspecified);
    EXPECT_EQ(request.temperature(), GeoWeatherServiceRequest::UndefinedTemperature);
    request.setTemperature(3.5);
    request.setClouds(QStringLiteral("overcast"));
    request.setError(Error(Error::UrlDomain, -1));
    request.dispose();
    EXPECT_FALSE(request.date().has_value());
    EXPECT_TRUE(request.error().isNull());
    // The measured values outlast the disposal, so they can still be read from the request after
    // the finish block, unlike date and error.
    EXPECT_EQ(request.temperature(), 3.5);
    EXPECT_EQ(request.clouds(), QStringLiteral("overcast"));
}

// The shipped settings give each source its own host, and GeoNames the account they name, over
// https; an http address anywhere but on this machine gets no account.
TEST(GeoWeatherServiceDecodeTests, ShippedSettingsAddressTheServicesOwnHosts)
{
    GeoWeatherService &service = *GeoWeatherService::sharedInstance();
    // The values test the formatting: a negative number above -1, a longitude that would round to
    // 180 with fewer than six decimals, and a January date, which has to appear as month 1. The
    // same request serves all three sources, because the address depends on the service set last.
    GeoWeatherServiceRequest request(CLLocationCoordinate2DMake(-0.5, 179.999999),
                                     platform::Date::fromDateTime(QDateTime(QDate(2014, 1, 31), QTime(12, 0), Qt::UTC)));
    request.setService(GeoWeatherServiceGeoNames);
    // The account's name is read where it is kept: no other file of the tree holds it.
    const QString account = GeoServiceSettings::stringForKey(GeoWeatherService::GeoNamesAccountUserNameKey);
    // The name is appended to the expected address as it is, so the comparison holds only for a
    // name that needs no percent-encoding.
    EXPECT_FALSE(account.isEmpty());
    EXPECT_EQ(service.requestURLForRequest(request).toString(QUrl::FullyEncoded),
              QStringLiteral("https://secure.geonames.org/findNearByWeatherXML?lat=-0.500000&lng=179.999999&username=")
                  + account);
    request.setService(GeoWeatherServiceCurrentObservation);
    // This address carries no account name, so plain http is accepted for it.
    EXPECT_EQ(service.requestURLForRequest(request).toString(QUrl::FullyEncoded),
              QStringLiteral("http://api.wunderground.com/auto/wui/geo/WXCurrentObXML/index.xml?query=-0.500000,179.999999"));
    request.setService(GeoWeatherServiceDailyHistory);
    EXPECT_EQ(service.requestURLForRequest(request).toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.wunderground.com/cgi-bin/findweather/getForecast?airportorwmo=query&historytype="
                             "DailyHistory&backurl=/history/index.html&code=-0.500000,179.999999&month=1&day=31&year=2014"));

    // Overrides the GeoNames address until the end of the test. The host is not this machine,
    // unlike the local server of the fixture, which does get the account name over http.
    UserDefaultScope plain(GeoWeatherService::GeoNamesBaseAddressKey, QStringLiteral("http://geonames.test"));
    request.setService(GeoWeatherServiceGeoNames);
    // The whole address is withheld, not merely the user name, so no request can be made from it.
    EXPECT_TRUE(service.requestURLForRequest(request).isEmpty());
}
