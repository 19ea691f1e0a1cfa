/*
 * Checks how a position is found from the public IP address: web pages are asked in turn until one
 * shows an address, and a location service, with a second as fallback, turns that address into a
 * coordinate. A local server plays the pages and services, and scoped user defaults direct the
 * lookup to it. Answers come through callbacks, so most tests run the main loop until one has
 * fired. The server's list of requests then shows what was asked and in what order, or that
 * nothing was asked when the lookup is offline or switched off.
 */
#include "HVUserLocation.h"

#include "Bundle+HVKitAdditions.h"
#include "HVDownloadManager3.h"
#include "HVNetworkMonitor.h"
#include "String+Crypto.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Named after the file: unity builds put several test files into one translation unit.
namespace HVUserLocationIPAddressTests {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

// Belongs to a range reserved for documentation, as does the address the losing pages show, so no
// real host is named. The two differ so that a test can tell which page was believed.
const QByteArray Address = "203.0.113.7";

// The text of each what-is-my-IP page around the address, in the order the lookup asks them.
QByteArray pageText(int page, const QByteArray &address)
{
    // The four forms place the address in a link text, a textarea, a title and a form field's
    // value, so each page needs its own way of reading. Page 4 is the default case.
    switch (page) {
    case 1:
        return "<html><body><a href=\"/\">Your IP is " + address + "</a></body></html>";
    case 2:
        return "<textarea readonly\">" + address + "</textarea>";
    case 3:
        return "<html><head><title>Your IP is " + address + "</title></head></html>";
    default:
        return "<input name=\"LOOKUPADDRESS\" value=\"" + address + "\" type=\"hidden\">";
    }
}

QByteArray service0Answer(const QByteArray &arguments)
{
    // The arguments go between the parentheses as they are, which lets a test pass the wrong
    // number of values. The empty pair after Map comes first, so a reader has to look for LatLng
    // and not for the first parenthesis.
    return "<script>var map = new google.maps.Map(); var here = new google.maps.LatLng(" + arguments +
           "); map.setCenter(here);</script>";
}

QByteArray service1Answer(const QByteArray &latitude, const QByteArray &longitude)
{
    // A null argument leaves its element out altogether, whereas an empty but non-null one would
    // still write the tags. The spaces and line breaks around the numbers are part of the test:
    // the lookup has to read 46.948 from a text that starts with a newline.
    QByteArray xml = "<?xml version=\"1.0\"?>\n<IPInformation>\n";
    if (!latitude.isNull())
        xml += "  <Latitude>\n    " + latitude + "\n  </Latitude>\n";
    if (!longitude.isNull())
        xml += "  <Longitude> " + longitude + " </Longitude>\n";
    return xml + "</IPInformation>\n";
}

// Builds an answer that fails by its HTTP status; the short body holds neither an address nor a
// coordinate.
LocalHttpServer::Route status(int code)
{
    LocalHttpServer::Route route;
    route.status = code;
    route.body = "unavailable";
    return route;
}

// The pages and services on one local server, the lookup switched on, a reachable wired network.
class HVUserLocationIPAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reachable with no link-local flags means online but not on Wi-Fi. That is the state in
        // which the best-location search turns to the web, as the last test shows.
        simulateNetwork(platform::kSCNetworkReachabilityFlagsReachable, 0);
        const QString keys[] = {HVUserLocation::IPAddressPage1BaseAddressKey, HVUserLocation::IPAddressPage2BaseAddressKey,
                                HVUserLocation::IPAddressPage3BaseAddressKey, HVUserLocation::IPAddressPage4BaseAddressKey};
        // Pages count from 1 and the array from 0, so /page1 goes with keys[0].
        for (int page = 1; page <= 4; ++page)
            scopes.push_back(std::make_unique<UserDefaultScope>(keys[page - 1], server.address(QStringLiteral("/page%1").arg(page))));
        scopes.push_back(std::make_unique<UserDefaultScope>(HVUserLocation::IPLocationService0BaseAddressKey,
                                                            server.address(QStringLiteral("/service0/"))));
        scopes.push_back(std::make_unique<UserDefaultScope>(HVUserLocation::IPLocationService1BaseAddressKey,
                                                            server.address(QStringLiteral("/service1"))));
        // The licence turns up again as LicenseKey=7 in the query sent to service one.
        scopes.push_back(std::make_unique<UserDefaultScope>(HVUserLocation::IPLocationService1LicenseKey, QStringLiteral("7")));
        scopes.push_back(std::make_unique<UserDefaultScope>(HVUserLocation::IPLookupEnabledKey, true));
    }

    // Waits until the monitor has taken the state, Wi-Fi flag included, and so has the download
    // manager, which hears of it later through its own queue: a manager that still believes the
    // network gone answers a request from the file an earlier test left under the same name.
    static void simulateNetwork(platform::NetworkReachabilityFlags internet, platform::NetworkReachabilityFlags linkLocal)
    {
        // Through "not reachable", so that the monitor looks at the link again.
        platform::NetworkReachability::simulate(0);
        // A failed assertion here leaves only this function; the calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE(runMainLoopUntil([] {
            return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateNotReachable
                   && HVDownloadManager3::mainManager()->isNetworkNotReachable();
        }));
        platform::NetworkReachability::simulate(internet, linkLocal);
        // Any non-zero flags count as reachable. With 0 the monitor and the download manager must
        // both report the network gone before the wait ends.
        const unsigned wanted = internet ? HVNetworkMonitorStateReachable : HVNetworkMonitorStateNotReachable;
        ASSERT_TRUE(runMainLoopUntil([wanted, linkLocal] {
            const auto &monitor = HVNetworkMonitor::sharedMonitor();
            // The Wi-Fi flag is compared as well as the state, because two calls with the same
            // internet flags can differ only in linkLocal.
            return monitor->state() == wanted && monitor->connectedToWifi() == (linkLocal != 0)
                   && HVDownloadManager3::mainManager()->isNetworkNotReachable() == (wanted == HVNetworkMonitorStateNotReachable);
        }));
    }

    void servePage(int page, const QByteArray &text) { server.setPage(QStringLiteral("/page%1").arg(page), text); }

    // The whole lookup; answers once it has answered.
    std::optional<CLLocation> lookUp()
    {
        bool answered = false;
        std::optional<CLLocation> result;
        // The callback writes to the two locals by reference, so the loop runs until it has fired
        // before the function returns. If the wait gives up, the expectation below fails, and a
        // test that expects no location cannot pass by mere silence.
        service->locationForCurrentIPAddressBlock([&](const std::optional<CLLocation> &location) {
            answered = true;
            result = location;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return answered; }));
        return result;
    }

    // Runs just the page half of the lookup, without a location service. The result is a null
    // string when no address was found.
    QString fetchAddress()
    {
        bool answered = false;
        QString result;
        service->fetchIPAddressBlock([&](const QString &address) {
            answered = true;
            result = address;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return answered; }));
        return result;
    }

    // Declared first and therefore destroyed last, after the service that sends requests to it and
    // the scopes that hold its addresses.
    LocalHttpServer server;
    // Set for each test so that a coordinate stored earlier under this key does not enter the
    // result.
    UserDefaultScope savedCoordinate{HVUserLocation::GeoLocationCoordinateKey, QVariant()};
    std::vector<std::unique_ptr<UserDefaultScope>> scopes;
    std::shared_ptr<HVUserLocation> service = std::make_shared<HVUserLocation>();
};

TEST_F(HVUserLocationIPAddressTest, TheFirstPageWithAnAddressWinsAndServiceZeroLocatesIt)
{
    // Every page first shows another address and then page 1 gets the expected one. Had a
    // different page been used, the form field checked below would hold the wrong value.
    for (int page = 1; page <= 4; ++page)
        servePage(page, pageText(page, "198.51.100.1"));
    servePage(1, pageText(1, Address));
    server.setPage(QStringLiteral("/service0/geolocation"), service0Answer("47.3769, 8.5417"));

    const std::optional<CLLocation> location = lookUp();
    ASSERT_TRUE(location.has_value());
    EXPECT_DOUBLE_EQ(location->coordinate().latitude, 47.3769);
    EXPECT_DOUBLE_EQ(location->coordinate().longitude, 8.5417);
    EXPECT_EQ(location->horizontalAccuracy(), HVUserLocation::IPAddressAccuracy);
    EXPECT_EQ(location->altitude(), 0);
    // Exactly two requests: the remaining pages are not asked once page 1 has answered, nor is
    // service one once service zero has located the address.
    EXPECT_EQ(server.requests(), QList<QString>({QStringLiteral("/page1"), QStringLiteral("/service0/geolocation")}));
    // The address goes to the service as the form field "ip" of a POST.
    const QByteArray post = server.rawRequests().last();
    EXPECT_TRUE(post.startsWith("POST /service0/geolocation ")) << post.constData();
    EXPECT_TRUE(post.endsWith("ip=203.0.113.7")) << post.constData();

    // The answer is kept under the service's host and the address's hash, and fetched anew.
    const QString kept = QDir(HVKitAdditions::applicationCacheFolder())
                             .filePath(QStringLiteral("ip2location/127.0.0.1/%1.html")
                                           .arg(Crypto::stringForHash(QString::fromLatin1(Address))));
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kept.toStdString();
    EXPECT_EQ(file.readAll(), service0Answer("47.3769, 8.5417"));
    // The kept file exists by now, yet a second lookup asks the service again, which the count of
    // 2 proves.
    ASSERT_TRUE(lookUp().has_value());
    EXPECT_EQ(server.requests().count(QStringLiteral("/service0/geolocation")), 2);
}

TEST_F(HVUserLocationIPAddressTest, EachPageFormIsReadAndThePagesBeforeItAreTriedFirst)
{
    for (int winning = 1; winning <= 4; ++winning) {
        // A new server per round starts with an empty request list, so requests from the previous
        // round cannot count towards this one.
        LocalHttpServer pages;
        for (int page = 1; page <= 4; ++page) {
            // Overwrites the keys that the fixture pointed at its own server, so this round's
            // requests go to the new one.
            platform::UserDefaults::standard().setString(pages.address(QStringLiteral("/page%1").arg(page)),
                                                         page == 1   ? HVUserLocation::IPAddressPage1BaseAddressKey
                                                         : page == 2 ? HVUserLocation::IPAddressPage2BaseAddressKey
                                                         : page == 3 ? HVUserLocation::IPAddressPage3BaseAddressKey
                                                                     : HVUserLocation::IPAddressPage4BaseAddressKey);
            // The pages before the winning one answer without the address form: a missing
            // page, a page without the marker, and one whose text has only two parts.
            if (page < winning)
                pages.setPage(QStringLiteral("/page%1").arg(page), page == 2 ? pageText(page, "10.1") : "<html>busy</html>");
            else
                pages.setPage(QStringLiteral("/page%1").arg(page), pageText(page, page == winning ? Address : "198.51.100.1"));
        }
        // Replaces the text set for page 1 in the loop, so the step from page 1 to page 2 is
        // caused by an error status and not by an unreadable text.
        if (winning > 1)
            pages.setRoute(QStringLiteral("/page1"), status(404));
        EXPECT_EQ(fetchAddress(), QString::fromLatin1(Address)) << "page " << winning;
        // The pages up to the winning one are asked, none after it. A page that saw two
        // transfers (once, on a busy machine) counts once: how many transfers reach the server
        // is the download manager's business, not the lookup's choice.
        QSet<QString> expected;
        // With page 3 winning, the set is /page1, /page2 and /page3; a request for /page4 would
        // make the sets differ.
        for (int page = 1; page <= winning; ++page)
            expected.insert(QStringLiteral("/page%1").arg(page));
        const QList<QString> &asked = pages.requests();
        EXPECT_EQ(QSet<QString>(asked.cbegin(), asked.cend()), expected) << "page " << winning;
    }
}

TEST_F(HVUserLocationIPAddressTest, AnAddressOfThreeDotSeparatedPartsCounts)
{
    // Two dots are enough for a text to pass as an address. Together with the refused "10.1" in
    // the test above, this pins the lower limit at three parts.
    servePage(1, pageText(1, "10.0.1"));
    EXPECT_EQ(fetchAddress(), QStringLiteral("10.0.1"));
}

TEST_F(HVUserLocationIPAddressTest, NoPageWithAnAddressMeansNoLocationAndNoServiceIsAsked)
{
    for (int page = 1; page <= 4; ++page)
        servePage(page, "<html>nothing here</html>");
    EXPECT_FALSE(lookUp().has_value());
    // Four requests are the four pages, which leaves none for a service: without an address there
    // is nothing to ask it about.
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(HVUserLocationIPAddressTest, ServiceOneIsAskedWhenServiceZeroGivesNoLocation)
{
    servePage(1, pageText(1, Address));
    // Three numbers are no coordinate.
    server.setPage(QStringLiteral("/service0/geolocation"), service0Answer("47.3769, 8.5417, 400"));
    // Service one is reached by a longer path below its base address, and unlike service zero it
    // gets the address in the query string.
    server.setPage(QStringLiteral("/service1/ip2geo/ip2geo.asmx/ResolveIP"), service1Answer("46.948", "7.4474"));

    const std::optional<CLLocation> location = lookUp();
    ASSERT_TRUE(location.has_value());
    EXPECT_DOUBLE_EQ(location->coordinate().latitude, 46.948);
    EXPECT_DOUBLE_EQ(location->coordinate().longitude, 7.4474);
    EXPECT_EQ(location->horizontalAccuracy(), HVUserLocation::IPAddressAccuracy);
    // One page and two services make three requests. The size is asserted before last() is called,
    // which must not happen on an empty list.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests().last(),
              QStringLiteral("/service1/ip2geo/ip2geo.asmx/ResolveIP?IPaddress=203.0.113.7&LicenseKey=7"));
}

TEST_F(HVUserLocationIPAddressTest, ServiceOneWithoutItsElementsGivesTheZeroPoint)
{
    servePage(1, pageText(1, Address));
    server.setRoute(QStringLiteral("/service0/geolocation"), status(500));
    server.setPage(QStringLiteral("/service1/ip2geo/ip2geo.asmx/ResolveIP"), service1Answer(QByteArray(), QByteArray()));
    bool answered = false;
    std::optional<CLLocation> result;
    // Index 1 goes straight to service one, so the outcome does not depend on the pages or on the
    // failing service zero.
    service->locationForIPAddress(QString::fromLatin1(Address), 1, [&](const std::optional<CLLocation> &location) {
        answered = true;
        result = location;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }));
    // An answer that arrives without its elements still counts as a location, at 0, 0 and with the
    // usual accuracy. It is not the empty result that a refused or skipped request gives.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->coordinate().latitude, 0);
    EXPECT_EQ(result->coordinate().longitude, 0);
    EXPECT_EQ(result->horizontalAccuracy(), HVUserLocation::IPAddressAccuracy);
}

TEST_F(HVUserLocationIPAddressTest, WithoutItsLicenceServiceOneIsNotAsked)
{
    // Covers the fixture's licence for this test only. Being local, it is gone before the
    // fixture's own scope for the same key.
    UserDefaultScope noLicence(HVUserLocation::IPLocationService1LicenseKey, QString());
    servePage(1, pageText(1, Address));
    server.setPage(QStringLiteral("/service0/geolocation"), "<html>no map</html>");
    EXPECT_FALSE(lookUp().has_value());
    // Service zero gives no map, so service one would be next; the list ending there shows that it
    // was passed over.
    EXPECT_EQ(server.requests(), QList<QString>({QStringLiteral("/page1"), QStringLiteral("/service0/geolocation")}));
}

TEST_F(HVUserLocationIPAddressTest, OfflineTheAnswerIsNilAtOnceAndNothingIsRequested)
{
    simulateNetwork(0, 0);
    servePage(1, pageText(1, Address));
    bool located = false;
    bool fetched = false;
    service->locationForCurrentIPAddressBlock([&](const std::optional<CLLocation> &location) {
        located = true;
        EXPECT_FALSE(location.has_value());
    });
    service->fetchIPAddressBlock([&](const QString &address) {
        fetched = true;
        EXPECT_TRUE(address.isNull());
    });
    // No main loop has run since the calls, so both callbacks must have fired before the calls
    // returned.
    EXPECT_TRUE(located);
    EXPECT_TRUE(fetched);
    // Lets the main loop run for a while, so that a request sent late would still reach the server
    // and show in its list.
    runMainLoopFor(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HVUserLocationIPAddressTest, SwitchedOffNothingIsRequested)
{
    // Overrides the value true from SetUp. Page and service are still served, so an empty request
    // list can only come from the switch.
    UserDefaultScope off(HVUserLocation::IPLookupEnabledKey, QVariant());
    servePage(1, pageText(1, Address));
    server.setPage(QStringLiteral("/service0/geolocation"), service0Answer("47.3769, 8.5417"));
    EXPECT_FALSE(HVUserLocation::isIPLookupEnabled());
    bool located = false;
    service->locationForCurrentIPAddressBlock([&](const std::optional<CLLocation> &location) {
        located = true;
        EXPECT_FALSE(location.has_value());
    });
    EXPECT_TRUE(located);
    bool asked = false;
    service->locationForIPAddress(QString::fromLatin1(Address), 0, [&](const std::optional<CLLocation> &location) {
        asked = true;
        EXPECT_FALSE(location.has_value());
    });
    // This call is waited for, unlike the one above, whose answer had to be there at once.
    ASSERT_TRUE(runMainLoopUntil([&] { return asked; }));
    // Nor does a request for the best location ask the web.
    bool completed = false;
    // The empty braces pass no block for intermediate locations; only completion matters here.
    service->bestUserLocationWithAccuracy(600, 0.01, {}, [&](const std::optional<CLLocation> &) { completed = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return completed; }));
    runMainLoopFor(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HVUserLocationIPAddressTest, TheShippedPlaceholdersAreNeverAsked)
{
    // Drops the fixture's addresses and with them its switch, which is why the next line turns the
    // lookup on again. With the lookup off, an empty answer would say nothing about the
    // placeholders.
    scopes.clear();
    UserDefaultScope on(HVUserLocation::IPLookupEnabledKey, true);
    EXPECT_FALSE(lookUp().has_value());
}

TEST_F(HVUserLocationIPAddressTest, AServiceIndexOtherThanZeroOrOneRequestsNothing)
{
    bool answered = false;
    // The pair of valid indexes is 0 and 1, so 2 is the first value past them. The callback still
    // has to fire, with no location, so a caller waiting for it is not left hanging.
    service->locationForIPAddress(QString::fromLatin1(Address), 2, [&](const std::optional<CLLocation> &location) {
        answered = true;
        EXPECT_FALSE(location.has_value());
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HVUserLocationIPAddressTest, TheBestLocationTakesTheIPLocationAwayFromWiFiButNotOnIt)
{
    servePage(1, pageText(1, Address));
    server.setPage(QStringLiteral("/service0/geolocation"), service0Answer("47.3769, 8.5417"));
    std::optional<CLLocation> reported;
    std::optional<CLLocation> final;
    bool completed = false;
    service->bestUserLocationWithAccuracy(
        600, 30,
        [&](const CLLocation &location, bool *stop) {
            // Setting stop ends the search with this first location, which is then the one checked
            // for its IP accuracy and source.
            reported = location;
            *stop = true;
        },
        [&](const std::optional<CLLocation> &location) {
            completed = true;
            final = location;
        });
    ASSERT_TRUE(runMainLoopUntil([&] { return completed; }));
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->horizontalAccuracy(), HVUserLocation::IPAddressAccuracy);
    EXPECT_EQ(service->locationSource(), HVUserLocationSourceIPAddress);
    EXPECT_DOUBLE_EQ(final->coordinate().latitude, 47.3769);

    // On Wi-Fi the device knows better: the web is not asked.
    simulateNetwork(platform::kSCNetworkReachabilityFlagsReachable, platform::kSCNetworkReachabilityFlagsReachable);
    EXPECT_TRUE(service->deviceHasGoodLocationEstimate());
    // A new object starts without the location the first one has just found, so that result cannot
    // be the reason why no request is sent.
    const auto onWiFi = std::make_shared<HVUserLocation>();
    // The first half of the test has already filled the request list, so the check compares counts
    // and does not expect an empty list.
    const qsizetype before = server.requests().size();
    bool done = false;
    onWiFi->bestUserLocationWithAccuracy(600, 0.01, {}, [&](const std::optional<CLLocation> &) { done = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    runMainLoopFor(50);
    EXPECT_EQ(server.requests().size(), before);
}

} // namespace HVUserLocationIPAddressTests
