/*
 * Drives HVInternetUtilities without the real network. Simulated reachability reaches an
 * HVNetworkMonitor, which reports to the utilities, and these post a notification and call their
 * observers. Look-ups go to a local server because the fixture writes its addresses into the user
 * defaults; their answers come through callbacks, so the tests run the main loop until one
 * arrives. Reachability, defaults and clock are shared by the whole process, so the fixture and
 * the clock test set or restore what they use.
 */
#include "HVInternetUtilities.h"
#include "LocalHttpServer.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::NetworkReachability;
using platform::UserDefaults;

namespace {

// An object that wants to hear of status changes.
class StatusListener : public platform::Object
{
public:
    void statusChanged(const QVariant &sender)
    {
        ++calls;
        // Yields a null pointer if the variant holds another type, so the comparison with the
        // sender would then fail.
        lastSender = sender.value<platform::ObjectPtr>();
    }
    int calls = 0;
    platform::ObjectPtr lastSender;
};
// Observers are given by operation name. Without this entry addObserver would raise, as it does
// for "noSuchOperation:".
const auto listenerRegistration = platform::ClassRegistration<StatusListener>(QStringLiteral("StatusListener"))
                                      .operation(QStringLiteral("statusChanged:"), &StatusListener::statusChanged);

// The spaces around Berlin must not reach the result, which is "Berlin, Germany". The certainty is
// a percentage: 75 is handed on as 0.75.
const QByteArray kLocationAnswer = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                   "<IPInformation xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                                   "  <City> Berlin </City>\n  <Country>Germany</Country>\n"
                                   "  <Longitude>13.41</Longitude>\n  <Latitude>52.52</Latitude>\n"
                                   "  <Certainty>75</Certainty>\n</IPInformation>\n";

// Holds a fresh server, monitor and utilities object for each test, starting with the network
// state unknown.
class HVInternetUtilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the monitor exists, so the machine's real connection does not decide its
        // first state. An empty value stands for a state not yet known.
        NetworkReachability::simulate(std::nullopt);
        monitor = std::make_shared<HVNetworkMonitor>();
        monitor->once_startObserving();
        utilities = HVInternetUtilities::create(monitor);
        UserDefaults &defaults = UserDefaults::standard();
        // The pages are asked in this order until one gives an address.
        defaults.setObject(QVariantList{server.address("/echo1"), server.address("/echo2"),
                                        server.address("/echo3"), server.address("/echo4")},
                           HVInternetUtilities::IPEchoPagesDefaultsKey);
        defaults.setString(server.address("/ip2geo/ResolveIP"), HVInternetUtilities::IP2LocationAddressDefaultsKey);
        // Shows up again as LicenseKey=5 in the location request.
        defaults.setInteger(5, HVInternetUtilities::IP2LocationLicenseKeyDefaultsKey);
        // The standard defaults outlive a test, so a position stored by an earlier one would
        // otherwise be there to load.
        defaults.removeObjectForKey(HVInternetUtilities::GeoLocationDefaultsKey);
    }
    // The network comes back up before the simulation ends: every download manager of the
    // process heard the tests' outages, and an unknown state would leave them offline.
    void TearDown() override
    {
        NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        NetworkReachability::endSimulation();
    }

    // The report arrives through the main loop, hence the wait. A fatal failure leaves only this
    // helper; the calling test goes on.
    void goOnline()
    {
        NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(runMainLoopUntil([&] { return utilities->isInternetAvailable(); }));
    }

    // Keeps two outcomes apart: an empty optional means that the callback never came, a null
    // string inside it that the look-up answered with nothing.
    std::optional<QString> city()
    {
        std::optional<QString> answer;
        utilities->cityFromIPAddress([&](const QString &text) { answer = text; });
        EXPECT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }, 20000));
        return answer;
    }

    // Members are destroyed in reverse order, so the server is still there while the utilities and
    // the monitor go.
    LocalHttpServer server;
    std::shared_ptr<HVNetworkMonitor> monitor;
    std::shared_ptr<HVInternetUtilities> utilities;
};

} // namespace

TEST_F(HVInternetUtilitiesTest, StatusFollowsEveryMonitorReportAndIsPosted)
{
    int posted = 0;
    // Limited to this utilities object as sender, so posts by other instances are not counted.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        HVInternetUtilities::StatusChangedNotification, utilities.get(), [&](const platform::Notification &) {
            EXPECT_TRUE(platform::DispatchQueue::isMainThread());
            ++posted;
        });

    // -1 stands for not known yet, which is neither available, unavailable nor checking.
    EXPECT_EQ(utilities->internetStatus(), -1);
    EXPECT_FALSE(utilities->isInternetAvailable());
    EXPECT_FALSE(utilities->isInternetUnavailable());
    EXPECT_FALSE(utilities->isInternetChecking());
    runMainLoopFor(100);
    EXPECT_EQ(posted, 0) << "no report before the monitor knows";

    goOnline();
    EXPECT_EQ(posted, 1);
    NetworkReachability::simulate(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return utilities->isInternetUnavailable(); }));
    EXPECT_EQ(posted, 2);

    // Forgets the last report: the status goes from 0, unavailable, back to -1.
    utilities->flushCaches();
    EXPECT_EQ(utilities->internetStatus(), -1);
    EXPECT_FALSE(utilities->isInternetAvailable());
    EXPECT_FALSE(utilities->isInternetUnavailable());

    // Each monitor state, reported again and again; a report that changes nothing still posts.
    struct Case
    {
        unsigned state;
        int status;
    };
    // Pairs of monitor state and expected status: 2 and 3 count as connected, 0, 1 and 7 do not.
    // The repeated first pair is the report that changes nothing.
    const Case cases[] = {{2, 1}, {2, 1}, {0, 0}, {3, 1}, {1, 0}, {7, 0}};
    int expectedPosts = posted;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        monitor->setState(c.state);
        // Called directly, so the status and the notification are checked at once, without running
        // the main loop.
        utilities->reachabilityChanged();
        EXPECT_EQ(utilities->internetStatus(), c.status);
        EXPECT_EQ(posted, ++expectedPosts);
    }
    // The handler refers to the local counter, so it has to be gone before this function returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(HVInternetUtilitiesTest, ObserversAreCalledByNameUntilRemoved)
{
    auto listener = std::make_shared<StatusListener>();
    utilities->addObserver(listener, QStringLiteral("statusChanged:"));
    goOnline();
    EXPECT_EQ(listener->calls, 1);
    // The sender handed to the operation is the utilities object itself, not the monitor.
    EXPECT_EQ(listener->lastSender.get(), utilities.get());
    utilities->removeObserver(listener.get());
    // A report made after the removal must leave the count at 1.
    utilities->reachabilityChanged();
    EXPECT_EQ(listener->calls, 1);

    // An unknown operation raises on registration, not at the first report.
    EXPECT_THROW(utilities->addObserver(listener, QStringLiteral("noSuchOperation:")),
                 platform::InternalInconsistencyException);
}

TEST_F(HVInternetUtilitiesTest, FindsCityAndPositionThroughTheFirstPageWithAnAddress)
{
    // Page 1 holds text that is no address (it would add a field to the location query), page 2
    // does not load, page 3 has the address, page 4 is never asked.
    server.setPage("/echo1", "<textarea readonly\">203.0.113.7&LicenseKey=9&x=</textarea>");
    server.setPage("/echo3", "<a href=\"/\">Your IP is 203.0.113.7</a>");
    server.setPage("/echo4", "LOOKUPADDRESS198.51.100.1\"");
    server.setPage("/ip2geo/ResolveIP", kLocationAnswer);
    goOnline();

    EXPECT_EQ(city(), QStringLiteral("Berlin, Germany"));
    // Three pages in order, then the location request with the third page's address; "/echo4" is
    // absent because the search had ended.
    const QList<QString> expected{"/echo1", "/echo2", "/echo3", "/ip2geo/ResolveIP?IPaddress=203.0.113.7&LicenseKey=5"};
    EXPECT_EQ(server.requests(), expected);

    bool answered = false;
    CGPoint location;
    std::optional<double> certainty;
    utilities->geoLocationForIPAddressWithCertainty([&](CGPoint position, std::optional<double> value) {
        location = position;
        certainty = value;
        answered = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }, 20000));
    // x is the longitude and y the latitude, matching 13.41 and 52.52 in the answer.
    EXPECT_DOUBLE_EQ(location.x, 13.41);
    EXPECT_DOUBLE_EQ(location.y, 52.52);
    ASSERT_TRUE(certainty.has_value());
    EXPECT_DOUBLE_EQ(*certainty, 0.75);
    EXPECT_EQ(utilities->lastLocation().x, 0.0) << "a looked-up position is not held";

    // Each page's own markers.
    server.setPage("/echo1", "<textarea readonly\">192.0.2.1</textarea>");
    // The address is the text between a start and an end marker, and the IPv6 form is accepted as
    // well.
    server.setPage("/echo2", "<title>Your IP is 2001:db8::1</title>");
    std::optional<QString> ip;
    utilities->ipAddressFrom(server.address("/echo2"), "Your IP is ", "</title>", [&](const QString &text) { ip = text; });
    ASSERT_TRUE(runMainLoopUntil([&] { return ip.has_value(); }));
    EXPECT_EQ(*ip, "2001:db8::1");
    ip.reset();
    utilities->ipAddressFrom(server.address("/echo4"), "LOOKUPADDRESS", "\"", [&](const QString &text) { ip = text; });
    ASSERT_TRUE(runMainLoopUntil([&] { return ip.has_value(); }));
    EXPECT_EQ(*ip, "198.51.100.1");
    ip.reset();
    // A missing marker still leads to a callback, with a null string, so a caller is not left
    // waiting.
    utilities->ipAddressFrom(server.address("/echo4"), "NOSUCHMARKER", "\"", [&](const QString &text) { ip = text; });
    ASSERT_TRUE(runMainLoopUntil([&] { return ip.has_value(); }));
    EXPECT_TRUE(ip->isNull());
}

TEST_F(HVInternetUtilitiesTest, LocationAnswersThatAreIncompleteOrNotXMLGiveNothing)
{
    server.setPage("/echo1", "<textarea readonly\">192.0.2.1</textarea>");
    goOnline();
    struct Case
    {
        const char *name;
        QByteArray answer;
    };
    // The first two must give a null answer. In the third the city is an entity naming a local
    // file; if the document parses with that entity left empty, city and country join to ", Here".
    const Case cases[] = {
        {"city without country", "<IPInformation><City>Berlin</City></IPInformation>"},
        {"not XML", "<html><body>Service unavailable"},
        {"entity from a local file", "<?xml version=\"1.0\"?><!DOCTYPE IPInformation [<!ENTITY x SYSTEM "
                                     "\"file:///etc/hostname\">]><IPInformation><City>&x;</City>"
                                     "<Country>Here</Country></IPInformation>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setPage("/ip2geo/ResolveIP", c.answer);
        const std::optional<QString> answer = city();
        ASSERT_TRUE(answer.has_value());
        if (answer->isNull())
            continue;
        // A document that parses may answer, but never with the file's contents.
        EXPECT_EQ(*answer, QStringLiteral(", Here"));
    }

    // No page with an address: nothing, and no location request.
    server.setPage("/echo1", "no address here");
    // Requests from the cases above are already in the list, so only those after this position are
    // checked.
    const int before = int(server.requests().size());
    EXPECT_TRUE(city()->isNull());
    for (int i = before; i < server.requests().size(); ++i)
        EXPECT_FALSE(server.requests().at(i).startsWith("/ip2geo"));
}

TEST_F(HVInternetUtilitiesTest, AnAnswerIsDecodedAsItDeclares)
{
    server.setPage("/echo1", "<textarea readonly\">192.0.2.1</textarea>");
    goOnline();
    // In ISO-8859-1 the single byte fc is ü, but in UTF-8 it is invalid, so the declared encoding
    // has to be followed. A hex escape takes in every hex digit after it; the r that follows here
    // is none.
    server.setPage("/ip2geo/ResolveIP", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                        "<IPInformation><City>Z\xfcrich</City><Country>Schweiz</Country></IPInformation>");
    EXPECT_EQ(city(), QStringLiteral("Zürich, Schweiz"));
    // The same letter as two bytes, c3 bc, under a UTF-8 declaration.
    server.setPage("/ip2geo/ResolveIP", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<IPInformation><City>M\xc3\xbcnchen</City><Country>Deutschland</Country></IPInformation>");
    EXPECT_EQ(city(), QStringLiteral("München, Deutschland"));
}

TEST_F(HVInternetUtilitiesTest, StaysSilentWhileTheMonitorReportsNoConnection)
{
    server.setPage("/echo1", "<textarea readonly\">192.0.2.1</textarea>");
    server.setPage("/ip2geo/ResolveIP", kLocationAnswer);
    // Reachable alone counts as online; together with ConnectionRequired it counts as unavailable.
    NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable
                                  | platform::kSCNetworkReachabilityFlagsConnectionRequired);
    ASSERT_TRUE(runMainLoopUntil([&] { return utilities->isInternetUnavailable(); }));

    // Both pages are ready to answer, so a null result can only come from the status. The other
    // two look-ups below also call back, with position 0, 0, no certainty and a null address.
    EXPECT_TRUE(city()->isNull());
    bool located = false;
    utilities->geoLocationForIPAddressWithCertainty([&](CGPoint position, std::optional<double> certainty) {
        EXPECT_EQ(position.x, 0.0);
        EXPECT_EQ(position.y, 0.0);
        EXPECT_FALSE(certainty.has_value());
        located = true;
    });
    std::optional<QString> ip;
    utilities->ipAddressFrom(server.address("/echo1"), "readonly\">", "</textarea>", [&](const QString &text) { ip = text; });
    ASSERT_TRUE(runMainLoopUntil([&] { return located && ip.has_value(); }));
    EXPECT_TRUE(ip->isNull());
    // The look-ups end before any request is sent, not after a failed one.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HVInternetUtilitiesTest, PagesThatDoNotAnswerTimeOut)
{
    server.setSilent("/echo1");
    goOnline();
    std::optional<QString> ip;
    // The markers do not matter here, as no page text arrives to be searched.
    utilities->ipAddressFrom(server.address("/echo1"), "a", "b", [&](const QString &text) { ip = text; });
    // Bounds a hang only: the page's time-out ends the wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return ip.has_value(); }, 60000));
    EXPECT_TRUE(ip->isNull());
}

// A page that redirects to itself gives nothing after the first request and 5 redirects (Qt
// at times sends one of them again on a fresh connection: up to three times 6, 18, reach the
// server); Qt's own limit let it ask 51 times.
TEST_F(HVInternetUtilitiesTest, APageThatRedirectsToItselfGivesNothingAfterFiveHops)
{
    LocalHttpServer::Route loop;
    // The target is the page's own address, so every hop leads to the same route.
    loop.redirectTo = server.address("/echo1");
    server.setRoute("/echo1", loop);
    goOnline();
    std::optional<QString> ip;
    utilities->ipAddressFrom(server.address("/echo1"), "a", "b", [&](const QString &text) { ip = text; });
    ASSERT_TRUE(runMainLoopUntil([&] { return ip.has_value(); }, 20000));
    EXPECT_TRUE(ip->isNull());
    EXPECT_GE(server.requests().count("/echo1"), 6);
    EXPECT_LE(server.requests().count("/echo1"), 18);
}

TEST_F(HVInternetUtilitiesTest, KeepsTheApplicationsPositionForADay)
{
    // With this clock installed the time stands still, so the time read below equals the one
    // written with the position, and the age limit can be tested to the second.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    UserDefaults &defaults = UserDefaults::standard();
    const QString key = HVInternetUtilities::GeoLocationDefaultsKey;

    // A zero in either coordinate is taken as no position: nothing is stored and the certainty
    // stays 0.
    utilities->setCurrentGeoLocation(CGPoint{0, 52.5});
    utilities->setCurrentGeoLocation(CGPoint{13.4, 0});
    EXPECT_TRUE(defaults.stringForKey(key).isNull());
    EXPECT_EQ(utilities->lastCertainty(), 0.0);

    utilities->setCurrentGeoLocation(CGPoint{13.25, 52.5});
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // The stored text is time, certainty, longitude and latitude, parted by commas. A position set
    // by the application gets the full certainty of 1.
    EXPECT_EQ(defaults.stringForKey(key), QString::asprintf("%.6f,1.000000,13.250000,52.500000", now));
    EXPECT_EQ(utilities->lastCertainty(), 1.0);

    struct Case
    {
        const char *name;
        QString stored;
        bool restored;
        double certainty, longitude, latitude;
    };
    // The limit is 86400 seconds and includes that age; one second more and the entry is ignored.
    // A missing latitude reads as 0 while the other values are still used.
    const Case cases[] = {
        {"exactly a day old", QString::asprintf("%f,0.5,7.5,47.25", now - 86400), true, 0.5, 7.5, 47.25},
        {"a second older", QString::asprintf("%f,0.5,7.5,47.25", now - 86401), false, 0, 0, 0},
        {"missing latitude", QString::asprintf("%f,0.25,7.5", now), true, 0.25, 7.5, 0},
        {"empty", QString(""), false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because one that already holds a position would not load
        // another.
        auto fresh = HVInternetUtilities::create(monitor);
        defaults.setString(c.stored, key);
        fresh->loadCurrentGeoLocationWithCertainty();
        EXPECT_EQ(fresh->lastCertainty(), c.certainty);
        EXPECT_EQ(fresh->lastLocation().x, c.longitude);
        EXPECT_EQ(fresh->lastLocation().y, c.latitude);
    }
    // A held position is not replaced.
    defaults.setString(QString::asprintf("%f,0.5,7.5,47.25", now), key);
    utilities->loadCurrentGeoLocationWithCertainty();
    // The defaults now offer 7.5, but the longitude set earlier, 13.25, stays.
    EXPECT_EQ(utilities->lastLocation().x, 13.25);
    // The clock is set for the whole process, so the manual one is taken out before the test ends.
    platform::Clock::install(nullptr);
}
