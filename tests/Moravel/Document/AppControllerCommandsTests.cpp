/*
 * Runs the application controller's commands and checks what leaves the program: version requests,
 * opened links, started helper programs and windows. The outward ends are replaced, with links
 * going to a recorder, requests to a local server or proxy, and the run log store, diary and track
 * editor to doubles. Much of that is process-wide state, so scope objects and fixtures put it in
 * place before a command runs and take it away afterwards. The version tests also move a manual
 * clock, because the controller lets one check through a day. Results that arrive later are
 * awaited by running the main loop until a condition holds.
 */
#include "Document/AppController.h"

#include "SidePanelDoubles.h"

#include "Document/HVApplication.h"
#include "Document/PreferenceController.h"
#include "GeoViewPackage/UrlOpeningRecorder.h"
#include "SidePanels/TrackEditorController.h"
#include "Workouts/MRRunLogDataStore.h"

#include "Application+HVKitAdditions.h"
#include "HVInternetUtilities.h"
#include "HVUsageStatistic.h"
#include "LocalHttpServer.h"
#include "OutputCapture.h"
#include "ManualClockScope.h"
#include "MenuItemElement.h"
#include "ShotSupport.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Net/PlaceholderAddress.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWidget>

#include <cmath>

namespace AppControllerCommandsTests {

using moraveltest::runMainLoopUntil;
using platform::NetworkReachability;

// The links the controller opens, by scheme, instead of a browser or mail program.
class OpenedLinks
{
public:
    // Handlers are registered per scheme and for the whole process. Qt calls the recorder's slot
    // by the name given here, so renaming that slot breaks the recording at run time and not at
    // compile time.
    OpenedLinks()
    {
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &recorder, "openUrl");
    }
    // The handlers go before the recorder is destroyed, since members outlive the destructor's
    // body; Qt would otherwise keep a pointer to a dead object.
    ~OpenedLinks()
    {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    const QList<QUrl> &opened() const { return recorder.opened; }

private:
    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    UrlOpeningRecorder recorder;
};

// The application's bundle as the main one, for its texts and version.
class MoravelBundleScope
{
public:
    // The previous name is already stored at this point, because members are initialised before
    // the constructor's body runs.
    MoravelBundleScope() { platform::Bundle::setMainBundleName(QStringLiteral("Moravel")); }
    ~MoravelBundleScope() { platform::Bundle::setMainBundleName(_previous); }

private:
    const QString _previous = platform::Bundle::main().name();
};

// The maker's addresses pointed at a host that exists for the test alone; the links are only
// recorded, never loaded.
class MakerSiteScope
{
public:
    static inline const QString Site = QStringLiteral("https://www.moravel.test");

private:
    UserDefaultScope _site{AppController::WebSiteURLKey, Site};
    UserDefaultScope _dispatcher{HVApplication::HelpDispatcherURLKey, Site + QStringLiteral("/mrv/dispatcher.php")};
};

// ---- Version check ----

class AppControllerVersionCheck : public ::testing::Test
{
protected:
    // Without a stored time of the last check, the first check of each test is due. The server
    // answers with a plain version unless a test sets another route.
    void SetUp() override
    {
        server.setPage(AppController::VersionCheckPath, "2.0.1");
        platform::UserDefaults::standard().removeObjectForKey(AppController::LastVersionCheckKey);
    }
    void TearDown() override
    {
        // The controller is taken off the list of observers while it still exists. It was added in
        // only one of the tests, and removing it is done for all of them.
        HVInternetUtilities::sharedInstance()->removeObserver(controller.get());
        platform::UserDefaults::standard().removeObjectForKey(AppController::LastVersionCheckKey);
        // The network is reported as reachable once more before the simulation ends, so that a
        // test that finished offline does not leave that state behind.
        NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        NetworkReachability::endSimulation();
    }

    // Returns once HVInternetUtilities has taken in the simulated flags, so a check that follows
    // sees the new state. Flags of 0 mean not reachable. It returns void because ASSERT_TRUE needs
    // that; a failed wait leaves this helper, not the calling test.
    void setOnline(bool online)
    {
        NetworkReachability::simulate(online ? platform::kSCNetworkReachabilityFlagsReachable : 0);
        ASSERT_TRUE(runMainLoopUntil([&] { return HVInternetUtilities::sharedInstance()->isInternetAvailable() == online; }));
    }

    // What the request carries after "?v=" up to the usage summary.
    static QString expectedQueryStart()
    {
        const QString version =
            platform::Bundle::main().objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey).toString();
        // The whole part of the system version less 100 is sent, so the number is usually negative
        // and brings its own minus sign. Version 14.5 gives 14 - 100 = -86, and the query then
        // holds "000-000--86-".
        const double system = std::floor(HVKitAdditions::systemVersion()) - 100.0;
        // The 3 and the 7 are the saves and run log entries set in the fixture. "000-000" is the
        // coarse location of a missing position.
        return QStringLiteral("v=%1-3-7-000-000-%2-").arg(version, QString::asprintf("%.0f", system));
    }

    MoravelBundleScope bundle;
    ManualClockScope clock;
    LocalHttpServer server;
    // The server is declared above because its address is read here; members are built in the
    // order they are declared.
    UserDefaultScope address{AppController::VersionCheckServerURLKey, server.address(QStringLiteral("/"))};
    UserDefaultScope saves{AppController::DocumentsSaveCountKey, qint64(3)};
    UserDefaultScope entries{AppController::RunLogEntriesCountKey, qint64(7)};
    UserDefaultScope usageOff{HVUsageStatistic::EnabledDefaultsKey, false};
    // The summary is filled although usage statistics are switched off, so a query ending in "0"
    // shows that the switch decides and not a lack of data.
    UserDefaultScope summary{HVUsageStatistic::SummaryDefaultsKey, QVariantMap{{"BO", 5}, {"FG", 2}, {"OP", 120}}};
    // Declared last, the controller is built when all the settings above are in place and
    // destroyed before they are undone.
    std::shared_ptr<AppController> controller = std::make_shared<AppController>();
};

TEST_F(AppControllerVersionCheck, oneRequestADayHoweverOftenTheNetworkComesAndGoes)
{
    // From offline, whatever an earlier test left: only a change is reported.
    setOnline(false);
    HVInternetUtilities::sharedInstance()->addObserver(controller, QStringLiteral("pingStatistic:"));
    setOnline(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(server.requests().first(),
              AppController::VersionCheckPath + QLatin1Char('?') + expectedQueryStart() + QLatin1Char('0'));

    // Within the day: every change is heard, none sends.
    for (int i = 0; i < 3; ++i) {
        // Three hours pass here, then 86400 - 10800 - 1 = 75599 s more, which puts the direct call
        // one second short of a day. The 2 s after that bring the total to 86401, so the next
        // change of the network is due to send.
        clock.advanceSeconds(3600);
        setOnline(false);
        setOnline(true);
    }
    clock.advanceSeconds(86400 - 3 * 3600 - 1);
    controller->pingStatistic({});

    // A day after the first check the next change sends again; had any earlier change sent,
    // more requests than two would have arrived by then.
    clock.advanceSeconds(2);
    setOnline(false);
    setOnline(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() >= 2; }));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(AppControllerVersionCheck, aCheckCountsOnceSentWhateverTheAnswerAndNeverOffline)
{
    setOnline(false);
    // A call made offline must leave no time behind, or it would use up the day's check and the
    // one made later online would be skipped.
    controller->pingStatistic({});
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(AppController::LastVersionCheckKey).isValid())
        << "no check without the internet";

    LocalHttpServer::Route failing;
    failing.status = 500;
    server.setRoute(AppController::VersionCheckPath, failing);
    setOnline(true);
    controller->pingStatistic({});
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
    // This second call falls within the day and must not send. If the failed answer had not
    // counted, the server would hold three requests at the end instead of two.
    controller->pingStatistic({});
    clock.advanceSeconds(86401);
    controller->pingStatistic({});
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() >= 2; }));
    EXPECT_EQ(server.requests().size(), 2) << "a failed answer is the day's check";
}

// Whatever the server answers, the log shows at most a version's length of its printable start,
// and an answer too long for a version, or one that never ends, is no version at all.
TEST_F(AppControllerVersionCheck, theLogShowsOnlyAShortPrintableStartOfTheAnswer)
{
    const QByteArray longAnswer = "2.0.1-" + QByteArray(3000, 'A');
    LocalHttpServer::Route endless;
    endless.body = "9.9.9 ";
    endless.endless = true;
    // Wraps a body in a route whose other fields keep their defaults, so the cases differ in the
    // answer's bytes alone.
    auto answering = [](const QByteArray &body) {
        LocalHttpServer::Route route;
        route.body = body;
        return route;
    };
    // The logged part ends at the first character that cannot be printed: the escape after "2.1"
    // cuts off all that follows, including the printable letters. An answer that is too long or
    // does not end is logged as "(null)", not as a shortened version.
    const struct
    {
        const char *name;
        LocalHttpServer::Route route;
        QByteArray logged;
    } cases[] = {
        {"a version and a new line", answering("2.0.1\n"), "2.0.1"},
        // 32 characters: "2.0.1-" and 26 of the letters.
        {"a long answer within the bound", answering(longAnswer), "2.0.1-" + QByteArray(26, 'A')},
        {"terminal escapes", answering("2.1\x1b]0;owned\x07\n"), "2.1"},
        // 5000 bytes: past the few KiB a version answer may have.
        {"an answer past the bound", answering(QByteArray(5000, '7')), "(null)"},
        {"an endless answer", endless, "(null)"},
    };
    setOnline(true);
    qsizetype sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.setRoute(AppController::VersionCheckPath, c.route);
        // The capture starts before the check, since the answer is logged while the main loop
        // runs.
        OutputCapture capture;
        controller->pingStatistic({});
        // An earlier test's check may still answer into this log: the line looked for is this
        // case's own, and no line of the check may be longer than a version.
        const QByteArray line = "onlineVersionNumber: " + c.logged + '\n';
        EXPECT_TRUE(runMainLoopUntil([&] { return capture.standardErrorSoFar().contains(line); }));
        const QByteArray log = capture.standardError();
        // The prefix "onlineVersionNumber: " has 21 characters and a version at most 32, so from
        // the start of the prefix to the line's end there are at most 53.
        for (qsizetype at = log.indexOf("onlineVersionNumber: "); at >= 0; at = log.indexOf("onlineVersionNumber: ", at + 1))
            EXPECT_LE(log.indexOf('\n', at) - at, 21 + 32) << log.constData();
        EXPECT_EQ(server.requests().size(), ++sent);
        // Moves past the day, so that the next case's check is sent; the count above expects
        // exactly one request a case.
        clock.advanceSeconds(86401);
    }
}

// Every request the program sends goes to the proxy on this machine while the scope lasts: the
// proxy's log is all that would have left.
class ProxyScope
{
public:
    // The server is a member and thus already listening when its port is read. The proxy applies
    // to the whole application, and the destructor sets no proxy at all instead of restoring an
    // earlier one.
    ProxyScope() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port())); }
    ~ProxyScope() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
    LocalHttpServer proxy;
};

TEST_F(AppControllerVersionCheck, theShippedSettingsSendNothingAndSayOnceThatTheServerIsNotConfigured)
{
    // A placeholder host is reported once per process. Without this reset an earlier test could
    // have used up the one line that is counted at the end.
    platform::PlaceholderAddress::resetReportedHosts();
    ProxyScope watch;
    setOnline(true);
    const QString testHost = QStringLiteral("http://versions.moravel.test");
    // The proxy serves the whole process: a download an earlier test left going (a height, a
    // tile) passes it too. Only version checks count here.
    const auto versionChecks = [&] {
        QStringList checks;
        for (const QString &sent : watch.proxy.requests()) {
            if (sent.contains(AppController::VersionCheckPath))
                checks << sent;
        }
        return checks;
    };
    OutputCapture capture;
    {
        // The shipped address: nothing leaves, and no day is counted.
        UserDefaultScope shipped(AppController::VersionCheckServerURLKey, QVariant());
        EXPECT_EQ(controller->versionCheckURL().host(), QStringLiteral("www.moravel.example"));
        controller->pingStatistic({});
        controller->pingStatistic({});
        EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(AppController::LastVersionCheckKey).isValid());
    }
    // An address the installation named: the request reaches it, through the proxy that watches.
    {
        UserDefaultScope named(AppController::VersionCheckServerURLKey, testHost);
        controller->pingStatistic({});
        // This request goes out at once, with no change to the clock, which shows that the two
        // calls before it did not count as the day's check.
        ASSERT_TRUE(runMainLoopUntil([&] { return versionChecks().size() == 1; }));
    }
    clock.advanceSeconds(86401);
    {
        // A third call with the shipped address, a day later: it adds neither a request nor
        // another line to the log.
        UserDefaultScope shipped(AppController::VersionCheckServerURLKey, QVariant());
        controller->pingStatistic({});
    }
    clock.advanceSeconds(86401);
    {
        UserDefaultScope named(AppController::VersionCheckServerURLKey, testHost);
        controller->pingStatistic({});
        ASSERT_TRUE(runMainLoopUntil([&] { return versionChecks().size() >= 2; }));
    }
    const QByteArray log = capture.standardError();
    // A request to an HTTP proxy names the full address, so the host that was meant can be read
    // from it even though nothing resolves that name.
    for (const QString &sent : versionChecks())
        EXPECT_TRUE(sent.startsWith(testHost + AppController::VersionCheckPath + QStringLiteral("?v="))) << qPrintable(sent);
    EXPECT_EQ(versionChecks().size(), 2);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log.count("not configured"), 1) << log.constData();
    EXPECT_TRUE(log.contains("\"MRVersionCheckServerURL\" (www.moravel.example) is not configured")) << log.constData();
}

TEST_F(AppControllerVersionCheck, thePreferenceTurnsTheCheckOff)
{
    setOnline(true);
    {
        // Switched off, the check leaves no time behind, so it is still due when the preference is
        // turned on again a moment later.
        UserDefaultScope off(MRCheckVersionAutomaticallyKey, false);
        controller->pingStatistic({});
        EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(AppController::LastVersionCheckKey).isValid());
    }
    UserDefaultScope on(MRCheckVersionAutomaticallyKey, true);
    controller->pingStatistic({});
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
}

// Builds the address without sending it. With consent, the counters appear in key order as key and
// number: from BO 5, FG 2 and OP 120 comes "BO5OP99", as the 2 is left out and 120 is capped at
// 99. When nothing is left to report, or consent is missing, the field is "0" and not empty.
TEST_F(AppControllerVersionCheck, theUsageSummaryGoesOnlyWithTheUsersConsent)
{
    const struct
    {
        bool enabled;
        QVariant stored;
        const char *last;
    } cases[] = {
        {false, QVariantMap{{"BO", 5}}, "0"},
        {true, QVariantMap{{"BO", 5}, {"FG", 2}, {"OP", 120}}, "BO5OP99"},
        {true, QVariantMap{{"FG", 2}}, "0"},
        {true, QVariant(), "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last);
        UserDefaultScope enabled(HVUsageStatistic::EnabledDefaultsKey, c.enabled);
        UserDefaultScope stored(HVUsageStatistic::SummaryDefaultsKey, c.stored);
        const QString query = controller->versionCheckURL().query(QUrl::FullyDecoded);
        EXPECT_EQ(query, expectedQueryStart() + QString::fromLatin1(c.last));
    }
}

TEST(AppControllerLocation, theCoarseLocationIsStoredAndTheLastLocationKept)
{
    UserDefaultScope origin(AppController::DocumentsSaveOriginKey, QString());
    auto controller = std::make_shared<AppController>();
    // Starts from the missing position, so fields that a case does not name keep the sentinel's
    // values.
    const auto point = [](double lon, double lat, double x = 0, double y = 0) {
        GeoPoint p = HVZeroGeoPoint;
        p.lon = lon;
        p.lat = lat;
        p.x = x;
        p.y = y;
        return p;
    };
    // The text is two numbers joined by a hyphen. A real position is not padded, as in "250-0",
    // and a negative number keeps its sign, so "-22--516" is -22 and -516. A point counts as
    // missing by its coordinates and its place on the map, not by altitude or time: x = 10 is
    // enough to make the sentinel coordinates a position.
    const struct
    {
        GeoPoint point;
        const char *coarse;
    } cases[] = {
        {point(8.54, 47.37), "631-523"},
        {point(151.21, -33.87), "405-920"},
        {point(-180, -90), "250-0"},
        {HVZeroGeoPoint, "000-000"},
        // The missing position with other fields than the sentinel's.
        {[&] {
             GeoPoint p = point(HVGeoZeroLongitude, HVGeoZeroLatitude);
             p.alt = 512;
             p.time = 9;
             return p;
         }(),
         "000-000"},
        // A point placed on the map but at the sentinel coordinates is a position.
        {point(HVGeoZeroLongitude, HVGeoZeroLatitude, 10, 0), "-22--516"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.coarse);
        EXPECT_EQ(AppController::coarseLocation(c.point), QString::fromLatin1(c.coarse));
    }

    // The point goes two ways: the coarse text into the user defaults, and the exact coordinates
    // to HVInternetUtilities with the longitude as x and the latitude as y.
    controller->updateLastLocation(point(8.54, 47.37));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(AppController::DocumentsSaveOriginKey), QStringLiteral("631-523"));
    const CGPoint kept = HVInternetUtilities::sharedInstance()->lastLocation();
    EXPECT_DOUBLE_EQ(kept.x, 8.54);
    EXPECT_DOUBLE_EQ(kept.y, 47.37);

    // A missing point overwrites the coarse text but not the exact coordinates, so the two may
    // describe different moments.
    controller->updateLastLocation(point(HVGeoZeroLongitude, HVGeoZeroLatitude));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(AppController::DocumentsSaveOriginKey), QStringLiteral("000-000"));
    EXPECT_DOUBLE_EQ(HVInternetUtilities::sharedInstance()->lastLocation().x, 8.54) << "the missing point leaves it";
}

// ---- Help and links ----

TEST(AppControllerHelp, helpButtonsOpenTheirPageOrQuestionByTag)
{
    MoravelBundleScope bundle;
    MakerSiteScope site;
    OpenedLinks links;
    auto controller = std::make_shared<AppController>();
    // Calls actions by name, the way a button does, so the tests also cover that the controller
    // has registered them.
    const platform::ActionTarget target(controller);
    ASSERT_TRUE(target.respondsToAction(QStringLiteral("showHelpForHelpButton:")));
    // The tag alone picks what opens: some tags lead to a page of the help book, 9100 to a
    // question for the dispatcher, and an unknown one such as 7 to nothing. The "lang=C" comes
    // from the default locale, which the tests leave at C.
    const struct
    {
        int tag;
        const char *opened; // path and query; empty for nothing
    } cases[] = {
        {1401, "/mrv/HelpBook/en/pages/index.html?utm_source=moravel_app&utm_medium=CPC&utm_campaign=help"},
        {1600, "/mrv/HelpBook/en/pages/editTracks.html?utm_source=moravel_app&utm_medium=CPC&utm_campaign=help"},
        {9100, "/mrv/dispatcher.php?category=help&target=supportedDevices&lang=C"},
        {7, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        QObject button;
        // The controller reads the tag from the sender's property, so a plain object can play the
        // button.
        button.setProperty("tag", c.tag);
        const qsizetype before = links.opened().size();
        target.performAction(QStringLiteral("showHelpForHelpButton:"), &button);
        if (!*c.opened) {
            EXPECT_EQ(links.opened().size(), before);
            continue;
        }
        ASSERT_EQ(links.opened().size(), before + 1);
        const QUrl url = links.opened().last();
        EXPECT_EQ(url.host(), QStringLiteral("www.moravel.test"));
        EXPECT_EQ(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), QString::fromLatin1(c.opened));
    }
}

TEST(AppControllerHelp, theDispatcherLinkCarriesTargetAndLanguageAsOneFieldEach)
{
    MoravelBundleScope bundle;
    auto controller = std::make_shared<AppController>();
    UserDefaultScope dispatcher(HVApplication::HelpDispatcherURLKey, QStringLiteral("http://127.0.0.1:9/mrv/dispatcher.php"));
    // The locale has a country too, but the link is expected to carry only the language, "de". The
    // default is set back right after the links are built, because other tests count on C.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
    const QUrl german = controller->dispatcherURLForHelpTarget(QStringLiteral("faq"));
    // The "&" must be escaped to stay inside the target. Unescaped, it would end that field and
    // add a second "lang" with the value "xx b" beside "de".
    const QUrl crafted = controller->dispatcherURLForHelpTarget(QStringLiteral("a&lang=xx b"));
    QLocale::setDefault(QLocale::c());

    EXPECT_EQ(german.toString(), QStringLiteral("http://127.0.0.1:9/mrv/dispatcher.php?category=help&target=faq&lang=de"));
    const QUrlQuery query(crafted);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded), QStringLiteral("a&lang=xx b"));
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("lang")), QStringList{QStringLiteral("de")});
}

TEST(AppControllerHelp, menuCommandsOpenTheirDispatcherTargets)
{
    MakerSiteScope site;
    OpenedLinks links;
    auto controller = std::make_shared<AppController>();
    const platform::ActionTarget target(controller);
    const std::pair<const char *, const char *> cases[] = {
        {"showShortcuts:", "keyboardShortcuts"}, {"showTutorials:", "tutorial"}, {"showFAQ:", "faq"},
        {"showForum:", "supportForum"},          {"showWebSite:", "homeMRV"},    {"showNews:", "news"},
        {"showOnlineHelp:", "index"},
    };
    for (const auto &[action, helpTarget] : cases) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(target.respondsToAction(QString::fromLatin1(action)));
        target.performAction(QString::fromLatin1(action), nullptr);
        ASSERT_FALSE(links.opened().isEmpty());
        EXPECT_EQ(QUrlQuery(links.opened().last()).queryItemValue(QStringLiteral("target")), QString::fromLatin1(helpTarget));
    }
    // One link per command in total; the check inside the loop looks at the last link and would
    // miss an extra one opened before it.
    EXPECT_EQ(links.opened().size(), std::size(cases));
}

TEST(AppControllerHelp, mailLinksArePercentEscaped)
{
    MoravelBundleScope bundle;
    MakerSiteScope site;
    auto controller = std::make_shared<AppController>();
    const QUrl friendLink = controller->sendToFriendURL();
    // The encoded form is examined because a mail program receives that text: spaces and line
    // breaks must appear as %20 and %0A. The body is the localised text, an empty line, four
    // spaces and the site's address.
    const QByteArray friendText = friendLink.toEncoded();
    EXPECT_TRUE(friendText.startsWith("mailto:friend@example.com?Subject=Moravel&Body=")) << friendText.constData();
    EXPECT_FALSE(friendText.contains(' '));
    EXPECT_FALSE(friendText.contains('\n'));
    EXPECT_TRUE(friendText.contains("%0A%0A%20%20%20%20https%3A%2F%2Fwww.moravel.test")) << friendText.constData();
    const QString body = QUrlQuery(friendLink).queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded);
    EXPECT_EQ(body, controller->localizedStringForKey(QStringLiteral("sendToFriendURLBody"))
                        + QStringLiteral("\n\n    https://www.moravel.test"));
    EXPECT_NE(body.left(20), QStringLiteral("sendToFriendURLBody")) << "the body text is localised";

    UserDefaultScope address(AppController::FeedbackMailAddressKey, QStringLiteral("team@example.org"));
    const QUrl feedback = controller->sendFeedbackURL();
    const QString version =
        platform::Bundle::main().objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey).toString();
    EXPECT_TRUE(feedback.toEncoded().startsWith("mailto:team@example.org?Subject=Moravel%20Feedback%20%28"))
        << feedback.toEncoded().constData();
    // Decoding the subject gives back the spaces and brackets, so the escaping loses nothing.
    EXPECT_EQ(QUrlQuery(feedback).queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded),
              QStringLiteral("Moravel Feedback (%1)").arg(version));
}

TEST(AppControllerHelp, menuTitlesNameTheirActionsAsTheyStand)
{
    MakerSiteScope site;
    OpenedLinks links;
    auto *root = new QMenu;
    QMenu *help = root->addMenu(QStringLiteral("Help"));
    // Marks an item as one whose title names its action. Items without this mark, like "Quit"
    // below, must not be collected.
    const auto generic = [](QMenu *menu, const QString &title) {
        QAction *item = menu->addAction(title);
        platform::ResponderChain::setItemAction(item, HVAppController::HandleMenuItemAction);
        return item;
    };
    QAction *faq = generic(help, QStringLiteral("showFAQ"));
    generic(help, QStringLiteral("Export_"));
    help->addAction(QStringLiteral("Quit"));
    QMenu *more = help->addMenu(QStringLiteral("More"));
    generic(more, QStringLiteral("showNews"));
    platform::Application::setMainMenu(root);

    auto controller = std::make_shared<AppController>();
    // Collects the marked items from the main menu, so the menu has to be set first. Submenus are
    // entered in place, which gives "showFAQ:", "Export_:" and "showNews:"; each title is taken as
    // it is, underscore included, with a colon added.
    controller->setupMenuItemActions();
    QStringList actions;
    controller->menuItemActions()->enumerateObjectsUsingBlock(
        [&](const std::shared_ptr<MenuItemElement> &element, std::size_t, bool *) { actions.append(element->action()); });
    EXPECT_EQ(actions, (QStringList{QStringLiteral("showFAQ:"), QStringLiteral("Export_:"), QStringLiteral("showNews:")}));

    // The item passed in leads to the action by its title: "showFAQ" becomes "showFAQ:" and opens
    // the dispatcher's "faq" target.
    controller->handleMenuItem(faq);
    ASSERT_EQ(links.opened().size(), 1);
    EXPECT_EQ(QUrlQuery(links.opened().first()).queryItemValue(QStringLiteral("target")), QStringLiteral("faq"));
}

TEST(AppControllerHelp, versionHistoryAndReleaseNotesOpenTheFeedSetting)
{
    OpenedLinks links;
    UserDefaultScope feed(AppController::UpdaterFeedURLKey, QStringLiteral("https://updates.example.org/moravel.xml"));
    auto controller = std::make_shared<AppController>();
    // Both commands read the same setting, so the same address is opened twice.
    controller->showVersionHistory(nullptr);
    controller->showReleaseNotes(nullptr);
    EXPECT_EQ(links.opened(), (QList<QUrl>{QUrl(QStringLiteral("https://updates.example.org/moravel.xml")),
                                           QUrl(QStringLiteral("https://updates.example.org/moravel.xml"))}));
}

TEST(AppControllerHelp, theShippedPlaceholderAddressesAreNeverOpened)
{
    MoravelBundleScope bundle;
    OpenedLinks links;
    // No MakerSiteScope here: the shipped addresses must be in force. The reset makes the counts
    // below independent of what earlier tests reported.
    platform::PlaceholderAddress::resetReportedHosts();
    auto controller = std::make_shared<AppController>();
    OutputCapture capture;
    controller->showOnlineHelp(nullptr);
    controller->showFAQ(nullptr);
    controller->showWebSite(nullptr);
    controller->showVersionHistory(nullptr);
    controller->showHelpForHelpAnchor(QStringLiteral("maps"));
    controller->sendFeedback(nullptr);
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(links.opened().isEmpty()) << qPrintable(links.opened().value(0).toString());
    // One line for the web site's host and one for the feedback mailbox, however often asked.
    EXPECT_EQ(log.count("The address www.moravel.example is not configured"), 1) << log.constData();
    EXPECT_EQ(log.count("The address moravel.example is not configured"), 1) << log.constData();
    // The mail link can still be built; it is the opening that is held back.
    EXPECT_TRUE(controller->sendFeedbackURL().toString().startsWith(QStringLiteral("mailto:feedback@moravel.example?")));
}

// ---- Helper programs ----

class AppControllerHelperPrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The first script writes each argument on a line of its own to a file named after itself,
        // the second fails with a status of 3, and the third can be executed but names an
        // interpreter that does not exist, so starting it fails.
        writeScript(QStringLiteral("record-args"), "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\nexit 0\n");
        writeScript(QStringLiteral("fail-args"), "exit 3\n");
        writeScript(QStringLiteral("broken-interpreter"), "exit 0\n", "#!/no/such/interpreter\n");
        // The folder comes first in PATH, so the scripts are found by their bare names, while the
        // shell's own tools remain reachable behind it.
        qputenv("PATH", (folder.path() + QLatin1Char(':') + savedPath).toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", savedPath.toLocal8Bit()); }

    void writeScript(const QString &name, const QByteArray &body, const QByteArray &firstLine = "#!/bin/sh\n")
    {
        QFile script(folder.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(firstLine + body);
        script.close();
        // The permission to execute is what makes the file a program that can be found and started
        // by name.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Gives an empty list when the script did not run, as there is no file then. Empty arguments
    // are lost and one with a line break would be split, so the tests must use neither.
    QStringList recordedArguments() const
    {
        QFile file(folder.filePath(QStringLiteral("record-args.args")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir folder;
    // Read when the fixture is built, before SetUp() changes PATH, so it holds the value to go
    // back to.
    const QString savedPath = qEnvironmentVariable("PATH");
};

TEST_F(AppControllerHelperPrograms, theCommandReachesTheProgramAsItsArguments)
{
    auto controller = std::make_shared<AppController>();
    // Quotes, a semicolon and a command substitution, all of which a shell would act on. The name
    // must arrive as one unchanged argument, and no file "pwned" may appear in the current folder.
    const QString name = QStringLiteral("Run \"Home\"; touch pwned '$(id)'");
    // Empty until the callback runs, which tells "not called yet" apart from "failed".
    std::optional<bool> result;
    ASSERT_TRUE(controller->sendScriptCommand({QStringLiteral("open"), name}, QStringLiteral("record-args"),
                                              [&](bool succeeded) { result = succeeded; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(recordedArguments(), (QStringList{QStringLiteral("open"), name}));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST_F(AppControllerHelperPrograms, theResultIsTheProgramsOwn)
{
    auto controller = std::make_shared<AppController>();
    // The return value says whether the program started, the callback whether it succeeded, and
    // the callback comes in both cases. A program that ran and exited with 3 gives true and then
    // false. "/bin/sh" is refused although it exists: a program is given by name, not by path.
    const struct
    {
        const char *program;
        bool started;
        bool succeeded;
    } cases[] = {
        {"fail-args", true, false},
        {"broken-interpreter", false, false},
        {"no-such-helper-program", false, false},
        {"", false, false},
        {"/bin/sh", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        std::optional<bool> result;
        EXPECT_EQ(controller->sendScriptCommand({QStringLiteral("x")}, QString::fromLatin1(c.program),
                                                [&](bool succeeded) { result = succeeded; }),
                  c.started);
        ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.succeeded);
    }
}

// ---- Windows ----

class RunLogStoreDouble : public MRRunLogDataStore
{
public:
    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext() override
    {
        // Counted before the failure is thrown, so a failed attempt to load counts as a request
        // too.
        ++contextRequests;
        if (failure)
            throw std::runtime_error("the run log cannot be read");
        return nullptr;
    }
    TerminateReply applicationShouldTerminate() override
    {
        ++terminateQuestions;
        return terminateReply;
    }
    platform::ManagedObjectPtr primarySportActivity() override { return nullptr; }
    platform::ManagedObjectList entriesForSportActivity(const platform::ManagedObjectPtr &) override { return {}; }

    int contextRequests = 0;
    bool failure = false;
    int terminateQuestions = 0;
    TerminateReply terminateReply = TerminateReply::TerminateNow;
};

class TrackEditorDouble : public TrackEditorController
{
public:
    explicit TrackEditorDouble(HVWindowControllerDelegate *delegate)
        : TrackEditorController(delegate)
    {
        // An empty widget is all the content the window needs, since the tests look only at when
        // it is made, shown and closed.
        setCentralWidget(new QWidget(this));
    }
};

class AppControllerWindows : public ::testing::Test
{
protected:
    // The controller already exists when the doubles are installed, which works as long as it
    // looks up the shared instances and the factory at the time of use and not in its constructor.
    void SetUp() override
    {
        MRRunLogDataStore::setSharedInstance(store);
        DiaryWindowController::setSharedInstance(diary);
        TrackEditorController::setFactory([this](HVWindowControllerDelegate *delegate) {
            ++editorsMade;
            return std::make_unique<TrackEditorDouble>(delegate);
        });
    }
    void TearDown() override
    {
        // The controller goes first, while the doubles are still in place for anything its end may
        // call. The factory must be cleared as well, because it captures this fixture and would
        // outlive it.
        controller.reset();
        MRRunLogDataStore::setSharedInstance(nullptr);
        DiaryWindowController::setSharedInstance(nullptr);
        TrackEditorController::setFactory({});
    }

    std::shared_ptr<RunLogStoreDouble> store = std::make_shared<RunLogStoreDouble>();
    std::shared_ptr<sidepaneldoubles::DiaryWindowDouble> diary = std::make_shared<sidepaneldoubles::DiaryWindowDouble>();
    int editorsMade = 0;
    std::shared_ptr<AppController> controller = std::make_shared<AppController>();
};

TEST_F(AppControllerWindows, theDiaryLoadsTheRunLogFirstAndAFailureIsCaught)
{
    QObject sender;
    // The store returns no context here and the diary still opens: what keeps it closed is an
    // exception, not a null result.
    controller->showDiaryWindow(&sender);
    EXPECT_EQ(store->contextRequests, 1);
    EXPECT_EQ(diary->orderedFrontBy, QList<QObject *>{&sender});

    store->failure = true;
    // The exception is handled inside the command and must not reach the caller. The store was
    // asked again, so the earlier success was not remembered in place of a new request.
    EXPECT_NO_THROW(controller->showDiaryWindow(&sender));
    EXPECT_EQ(store->contextRequests, 2);
    EXPECT_EQ(diary->orderedFrontBy.size(), 1) << "the diary does not open on a store that failed";
}

TEST_F(AppControllerWindows, quittingAsksTheRunLogStoreWhichMayCancel)
{
    using TerminateReply = AppController::TerminateReply;
    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::TerminateNow);
    EXPECT_EQ(store->terminateQuestions, 1);

    // The user chose "cancel" after a failed save: the application stays.
    store->terminateReply = TerminateReply::TerminateCancel;
    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::TerminateCancel);
    EXPECT_EQ(store->terminateQuestions, 2);

    // Without a stand-in the application's own store answers: made on first use, it saves and
    // lets the application quit.
    MRRunLogDataStore::setSharedInstance(nullptr);
    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::TerminateNow);
}

TEST_F(AppControllerWindows, theTrackEditorIsKeptUntilItCloses)
{
    controller->showTrackEditorPanel(nullptr);
    TrackEditorController *first = controller->trackEditorController();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isClosedOrCanceled());
    // An open editor is reused: the pointer is the same and the factory is not called again.
    controller->showTrackEditorPanel(nullptr);
    EXPECT_EQ(controller->trackEditorController(), first);
    EXPECT_EQ(editorsMade, 1);

    // A guarded pointer turns null when the object is destroyed, so the deletion can be seen
    // without touching freed memory.
    QPointer<QObject> closed(first);
    first->close();
    EXPECT_EQ(controller->trackEditorController(), nullptr);
    // Closing clears the controller's pointer at once, but the object itself waits for a deferred
    // deletion. No event loop is running here to carry that out, so the event is delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "the closed editor is deleted";

    controller->showTrackEditorPanel(nullptr);
    EXPECT_EQ(editorsMade, 2);
    ASSERT_NE(controller->trackEditorController(), nullptr);
}

TEST_F(AppControllerWindows, windowsThisBuildLacksAreToldAsNotAvailable)
{
    const QString previousBundle = platform::Bundle::main().name();
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    DiaryWindowController::setSharedInstance(nullptr);
    // With an empty factory no editor can be made, and the command is expected to answer with an
    // alert. This undoes what SetUp() installed; the bundle is set because the alert's texts are
    // compared.
    TrackEditorController::setFactory({});
    const QString title = QStringLiteral("This panel is not available");
    const QList<std::pair<const char *, std::function<void()>>> commands = {
        {"track editor", [&] { controller->showTrackEditorPanel(nullptr); }},
    };
    for (const auto &[name, command] : commands) {
        SCOPED_TRACE(name);
        // The command has to return while the alert is still open, since the button that closes it
        // is clicked further down.
        command();
        QDialog *shown = nullptr;
        // Keeps the dialog it finds in shown, for the screenshot and the search for the button.
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return (shown = moraveltest::visibleDialogShowing(title)) != nullptr; }));
        EXPECT_TRUE(moraveltest::visibleDialogShowing(QStringLiteral("cannot open the panel you asked for")));
        moraveltest::saveShot(shown, QStringLiteral("alert-not-available-") + QString::fromLatin1(name).replace(' ', '-'));
        QAbstractButton *ok = nullptr;
        for (QAbstractButton *button : shown->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == QStringLiteral("OK"))
                ok = button;
        ASSERT_NE(ok, nullptr);
        ok->click();
        // Waits until the alert has gone, so that it is not left open for the next test.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(title) == nullptr; }));
    }
    platform::Bundle::setMainBundleName(previousBundle);
}

} // namespace AppControllerCommandsTests
