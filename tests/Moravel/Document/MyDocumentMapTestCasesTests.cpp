/*
 * Runs a document's built-in test cases by name and judges them by what they write to standard
 * error, where they leave the map, or what local HTTP servers received. The base fixture supplies
 * a document, a map that is never shown and a small route on a manual clock, so work put off to
 * the main task queue needs the test to advance the clock and update the queue. The derived
 * fixture returns to the real clock, puts account data into the environment and collects uncaught
 * exceptions. Its tests set server routes and address defaults first, run the case, then turn the
 * main loop until a result shows.
 */
#include "Document/HVGeoStringParsing.h"
#include "Document/MRTestCaseSupport.h"
#include "Document/MyDocument.h"

#include "Bundle+HVKitAdditions.h"
#include "Converter/OpenStreetMapServer.h"
#include "GeoViewPackage/ColourTilesServer.h"
#include "GeoViewPackage/MapView.h"
#include "HVDownloadManager3.h"
#include "HVInternetUtilities.h"
#include "HVNetworkMonitor.h"
#include "HVTaskQueue.h"
#include "LocalHttpServer.h"
#include "ManualClockScope.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "OutputCapture.h"
#include "RouteNetworkFixture.h"
#include "SidePanelDoubles.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Net/NetworkReachability.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace MyDocumentMapTestCasesTestsFile {

using moraveltest::runMainLoopUntil;

// Lines of the log that contain the text.
int countLines(const QString &log, const QString &text)
{
    // A line counts once however often the text occurs in it: "x x", newline, "x" holds the text
    // "x" in 2 lines.
    int count = 0;
    for (const QString &line : log.split(QLatin1Char('\n')))
        count += line.contains(text) ? 1 : 0;
    return count;
}

// The numbers of the lines "<a>, <b>" of the log, in order.
QList<std::pair<double, double>> numberPairs(const QString &log)
{
    // Both numbers need exactly six decimals and must end the line, while anything may stand
    // before them. "size 5000.123456, 4999.000001" gives a pair; "5000.1, 4999.0" gives none.
    // Being static, the pattern is compiled once.
    static const QRegularExpression pair(QStringLiteral("(-?\\d+\\.\\d{6}), (-?\\d+\\.\\d{6})$"));
    QList<std::pair<double, double>> pairs;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = pair.match(line);
        if (match.hasMatch())
            pairs.append({match.captured(1).toDouble(), match.captured(2).toDouble()});
    }
    return pairs;
}

// A route document with its map view over the route A–B–C east of 8.5° at 47.3°; the route is
// selected and so is way point B. Deferred work runs on the test clock.
class MapTestCasesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window is made before the map because it becomes the map's parent widget. The
        // identifier and the model controller are set on the map before the document receives it.
        document = MyDocument::create();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        document->setDocumentWindow(window.get());
        map = std::make_unique<MapView>(window.get());
        map->resize(400, 300);
        map->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        map->setModelController(document->modelController());
        document->setMapView(map.get());

        // The arguments are longitude, then latitude. A and B share a latitude; C lies 0.01°
        // further north as well as further east.
        network.add(QStringLiteral("A"), 8.50, 47.30);
        network.add(QStringLiteral("B"), 8.51, 47.30);
        network.add(QStringLiteral("C"), 8.52, 47.31);
        const auto &model = document->modelController();
        route = network.addRoute(*model, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        model->setSelectedRoute(route);
        model->setSelectedWayPoint(network.at(QStringLiteral("B")));
        // The routes browser shows the route: it is the document's active route.
        sources = std::make_shared<sidepaneldoubles::SourceControllerDouble>();
        // The double is filled in before the host gets it, so whatever the host reads on receiving
        // it is already in place.
        sources->routesBrowserDouble.route = route;
        sources->shown = sidepaneldoubles::SourceControllerDouble::Shown::Routes;
        document->panelHost().setSourceController(sources);
    }

    void TearDown() override
    {
        // The document holds a plain pointer to the map and gives it up first. The map must also
        // go before the window: as its parent, the window would delete it, and the unique_ptr
        // would then delete it a second time.
        document->setMapView(nullptr);
        map->dispose();
        map.reset();
        document->dispose();
        document.reset();
        window.reset();
    }

    // Runs the test case and answers what it logged.
    QString run(const QString &name)
    {
        // The capture ends with this call, so output from deferred or asynchronous work is missed.
        // Tests of such cases keep a capture of their own alive while they turn the main loop.
        OutputCapture capture;
        document->runUnitTest(name);
        return QString::fromUtf8(capture.standardError());
    }

    // Declared first and therefore destroyed last, so the manual clock outlives the other members.
    ManualClockScope clock;
    ColourTilesServerScope tiles;
    routetest::RouteNetwork network;
    std::shared_ptr<MyDocument> document;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MapView> map;
    MRRoutePtr route;
    std::shared_ptr<sidepaneldoubles::SourceControllerDouble> sources;
};

TEST_F(MapTestCasesTest, TheIdleQueueRunsTheTwoRequestsOfCheckPointCOnceAfterA)
{
    OutputCapture capture;
    document->runUnitTest(QStringLiteral("testIdleQueue"));
    // The case may only queue its requests; a check point logged here would have run inside the
    // call itself.
    EXPECT_FALSE(capture.standardErrorSoFar().contains("CheckPoint"));
    // Advancing moves the time and nothing else; the queue has to be updated afterwards to notice
    // that its work is due.
    clock.advanceSeconds(0.5);
    HVTaskQueue::defaultMainQueue()->updateFromTimer();
    ASSERT_TRUE(runMainLoopUntil([&] { return capture.standardErrorSoFar().contains("CheckPoint C"); }));
    // The wait above ends at the first C. Turning the loop a little longer gives a surplus second
    // C the chance to appear and spoil the count.
    moraveltest::runMainLoopFor(50);
    const QString log = QString::fromUtf8(capture.standardError());
    EXPECT_EQ(countLines(log, QStringLiteral("CheckPoint C")), 1) << log.toStdString();
    EXPECT_EQ(countLines(log, QStringLiteral("CheckPoint A")), 1) << log.toStdString();
    // The second request of C replaced the first, so C comes last.
    EXPECT_LT(log.indexOf(QStringLiteral("CheckPoint A")), log.indexOf(QStringLiteral("CheckPoint C")));
    EXPECT_FALSE(log.contains(QStringLiteral("Background B")));
}

TEST_F(MapTestCasesTest, GeoExtentsOfTheFixedOffsetsComeNear5000Metres)
{
    // The pairs are recognised by their format alone, so other lines the case logs do not disturb
    // the indexes used below.
    const QList<std::pair<double, double>> pairs = numberPairs(run(QStringLiteral("testGeoExtend")));
    ASSERT_EQ(pairs.size(), 3);
    // Both offsets and the rectangle's sides span about 5 km at 50.17° of latitude.
    for (int i = 0; i < 2; ++i) {
        // The tolerance of 25 m is half a percent of the distance, and the streamed index tells
        // which pair failed.
        EXPECT_NEAR(pairs.at(i).first, 5000, 25) << i;
        EXPECT_NEAR(pairs.at(i).second, 5000, 25) << i;
    }
    // The point's rectangle is enlarged to at least 5 km each way.
    EXPECT_GE(pairs.at(2).first, 4990);
    EXPECT_GE(pairs.at(2).second, 4990);
    // The upper bound catches a rectangle that was enlarged far beyond what the minimum asks for.
    EXPECT_LT(pairs.at(2).first, 6000);
}

TEST_F(MapTestCasesTest, TileCoordinatesAreThoseOfLongitudeFirst)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = -5.4203;
    point.lat = 50.19849;
    // The expected text is taken from the tile server class instead of being written out, so the
    // test fixes the order of the coordinates and not the format of the reference.
    const QString expected = OpenStreetMapServer::sharedServer()->imageReferenceStringForGeoPoint(point, 2);
    ASSERT_FALSE(expected.isEmpty());
    // Proves that the two orders give different references at this level. If they were equal, the
    // count below would pass with the coordinates exchanged.
    std::swap(point.lon, point.lat);
    ASSERT_NE(OpenStreetMapServer::sharedServer()->imageReferenceStringForGeoPoint(point, 2), expected);
    EXPECT_EQ(countLines(run(QStringLiteral("testTileCoordinates")), expected), 1);
}

TEST_F(MapTestCasesTest, ZoomingInAndOutEndsAtTheLevelItStarted)
{
    // A level is set explicitly so that the comparison does not depend on the one a new map starts
    // with.
    map->setZoomLevel(5);
    run(QStringLiteral("testMapViewZoom"));
    EXPECT_EQ(map->zoomLevel(), 5);
}

TEST_F(MapTestCasesTest, AnimatingAlongTheRouteLeavesTheMapCentredOnItsLastPoint)
{
    run(QStringLiteral("testBruteAnimateAlongRoute"));
    // The goal is read from the route's track, not from way point C, because the animation is
    // expected to end on the last track point.
    const GeoPoint last = route->track()->trackPoints().last()->geoPosition();
    EXPECT_NEAR(map->centerGeoPoint().lon, last.lon, 1e-6);
    EXPECT_NEAR(map->centerGeoPoint().lat, last.lat, 1e-6);
    // Ties the goal to C's longitude. Without this the checks above would only show that map and
    // track agree. The tolerance of 1e-6° is about 0.1 m of latitude.
    EXPECT_NEAR(last.lon, 8.52, 1e-6);
}

TEST_F(MapTestCasesTest, ScrollingBackAndForthEndsWhereItStartedAndReportsTheTimingInAnAlert)
{
    // The map has its grid, as a shown window's map has, before the scrolling starts.
    map->updateDisplayGeoRect();
    const GeoPoint before = map->centerGeoPoint();
    run(QStringLiteral("testMapViewScroll"));
    EXPECT_NEAR(map->centerGeoPoint().lon, before.lon, 1e-6);
    EXPECT_NEAR(map->centerGeoPoint().lat, before.lat, 1e-6);
    // The clock moves only after the case has returned, so the 0.2 seconds make the queued alert
    // due without entering the timing it reports.
    clock.advanceSeconds(0.2);
    HVTaskQueue::defaultMainQueue()->updateFromTimer();
    // The test clock stands still: no time passed. Other tests may have left alerts of their own
    // open: the one wanted carries the timing as its title.
    const QString title = QStringLiteral("Overall test took 0.00 seconds, 0.00 fps");
    QDialog *shown = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        // The dialogs are gathered anew at each poll, since the alert may open between two of
        // them. A dialog with a parent can be in both lists, which does no harm because only its
        // pointer is kept.
        QList<QDialog *> dialogs = window->findChildren<QDialog *>();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialogs.append(dialog);
        for (QDialog *dialog : dialogs) {
            // Closed dialogs can still exist as objects, so hidden ones do not count.
            if (!dialog->isVisible())
                continue;
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                if (label->text() == title)
                    shown = dialog;
        }
        return shown != nullptr;
    }));
    // Closes the alert so that it does not stay open for the tests that follow. The assertion
    // above guarantees the pointer is not null.
    shown->reject();
}

TEST_F(MapTestCasesTest, TheDataAnalyserLogsItsMinimumMedianAndMaximumPoints)
{
    // An empty list, logged as "()", is kept along with the lists of points. Dropping it would
    // shift the indexes, and the maximum points would no longer be at 2.
    const QStringList lines = run(QStringLiteral("testDataAnalyzer")).split(QLatin1Char('\n'));
    QStringList lists;
    for (const QString &line : lines)
        if (line.contains(QStringLiteral("({x = ")) || line.endsWith(QStringLiteral("()")))
            lists << line;
    ASSERT_EQ(lists.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    // The first interval (x below 15) holds its maximum at (5, 50).
    EXPECT_TRUE(lists.at(2).contains(QStringLiteral("{x = 5; y = 50;}"))) << lists.at(2).toStdString();
}

TEST_F(MapTestCasesTest, TraceWritesAMarkerThenTheParameter)
{
    const QString log = run(QStringLiteral("testTrace"));
    // The counts are exact, so a trace written twice fails just as one left out does.
    EXPECT_EQ(countLines(log, QStringLiteral("[MyDocument testTrace]")), 2) << log.toStdString();
    EXPECT_EQ(countLines(log, QStringLiteral("parameter:5")), 1);
}

TEST_F(MapTestCasesTest, ApplicationSupportFindsTheServiceListOnlyWhenItIsThere)
{
    const QString path = QDir(HVKitAdditions::applicationSupportFolder()).filePath(QStringLiteral("MapServices.plist"));
    // A file left by an earlier run would spoil the first half of the test. The result is ignored
    // because having nothing to remove is the usual case.
    QFile::remove(path);
    EXPECT_EQ(countLines(run(QStringLiteral("testApplicationSupport")), QStringLiteral("] (null)")), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Minimal content is enough, since the expectation is about the path being found and logged.
    file.write("<plist/>");
    file.close();
    EXPECT_EQ(countLines(run(QStringLiteral("testApplicationSupport")), path), 1);
    // Removed again so that other tests do not find a service list they did not put there.
    QFile::remove(path);
}

TEST_F(MapTestCasesTest, ImageResizeWritesA256PointTIFFOfTheFixtureScreenshotToTheDesktop)
{
    QTemporaryDir fixtures;
    // The source is not square, so a result of 256 by 256 shows that both sides are set whatever
    // the proportions.
    QImage screenshot(600, 400, QImage::Format_RGB32);
    screenshot.fill(Qt::darkCyan);
    ASSERT_TRUE(screenshot.save(QDir(fixtures.path()).filePath(QStringLiteral("Screenshot.png"))));
    // Declared after the temporary directory and so destroyed before it: the default's scope ends
    // while the folder it names still exists.
    UserDefaultScope folder(mrtest::FixturesFolderDefault, fixtures.path());
    const QString output = QDir(mrtest::desktopFolder()).filePath(QStringLiteral("ScreenshotResized.tiff"));
    // An image from an earlier run would otherwise let the test pass without the case writing
    // anything.
    QFile::remove(output);
    run(QStringLiteral("testImageResize"));
    // A missing or unreadable file gives a null image, so the next check covers both that the file
    // was written and that it can be decoded.
    const QImage resized(output);
    ASSERT_FALSE(resized.isNull());
    EXPECT_EQ(resized.size(), QSize(256, 256));
    QFile::remove(output);
}

TEST_F(MapTestCasesTest, CasesWithoutChecksRunToTheirEnd)
{
    // The map of this fixture is never shown, and its frame still has the calibration of an
    // earlier level: over it the deep fetch below would ask the map's level for an area some
    // thirty times too wide (about 47,000 tiles). Calibrated as showing the map would do it,
    // the fetch asks what a user's map asks.
    map->updateDisplayGeoRect();
    // Drops whatever was recorded so far, including requests the map's update may have caused, so
    // that the levels counted below come from the cases.
    tiles.server->requests.clear();
    for (const char *name : {"testGeoRectCoversGeoRect", "testDeepMapFetch", "testDateFormatter", "testUnitTestMethod",
                             "testUploadTrack", "testWMSService", "testRouteDescriptionController"}) {
        SCOPED_TRACE(name);
        // A failed expectation does not end the loop: the remaining cases still run, and the trace
        // names the one that threw.
        EXPECT_NO_THROW(document->runUnitTest(QString::fromLatin1(name)));
    }
    // The deep fetch asked for the map's level and every coarser one up to 10, without
    // placeholders.
    QSet<long> fetched;
    // Ordinary map drawing may ask the same server. Source and placeholder flag together pick out
    // the requests of the deep fetch.
    for (const ColourTilesServer::Request &request : tiles.server->requests) {
        if (request.source == MRMapBestAvailableQuality && !request.withPlaceholders)
            fetched.insert(request.zoomLevel);
    }
    // With the map at level 7, for example, levels 7, 8, 9 and 10 must all have been asked for.
    for (long level = map->zoomLevel(); level <= 10; ++level)
        EXPECT_TRUE(fetched.contains(level)) << level;
}

// ---- Outside services, played by 127.0.0.1 servers on the real clock ----

constexpr const char *TestEmail = "runner@example.org";
// Contains & and =, the characters that separate form fields. Sent unencoded they would cut the
// password short and start another field; encoded they become %26 and %3D.
constexpr const char *TestPassword = "s3cr&t=";

// Extends the map fixture for cases that talk to web services. What goes wrong in a later answer
// cannot reach the test as a return value, so it is gathered in the failures list.
class WebTestCasesTest : public MapTestCasesTest
{
protected:
    void SetUp() override
    {
        MapTestCasesTest::SetUp();
        // Back to the real clock once the base fixture is built: the tests below wait for real
        // network traffic, which a standing clock would not let them time.
        platform::Clock::install(nullptr);
        qputenv("MORAVEL_TEST_ACCOUNT_EMAIL", TestEmail);
        qputenv("MORAVEL_TEST_ACCOUNT_PASSWORD", TestPassword);
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The monitor learns of the simulated state through the main loop. Waiting here keeps a
        // case from starting while the network still counts as unreachable.
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        platform::setUncaughtExceptionHandler([this](std::exception_ptr exception) {
            try {
                // An exception_ptr cannot be inspected directly; throwing it again is how its type
                // and reason are read. Other types are recorded as "?", so the list is not empty
                // after them either.
                std::rethrow_exception(exception);
            } catch (const platform::Exception &raised) {
                failures << raised.reason();
            } catch (...) {
                failures << QStringLiteral("?");
            }
        });
    }

    void TearDown() override
    {
        // Downloads are cancelled first and the loop turned briefly, so that late callbacks arrive
        // while the document and the exception handler still exist.
        HVDownloadManager3::mainManager()->cancel();
        moraveltest::runMainLoopFor(30);
        // The handler captures this fixture and must be gone before the fixture is destroyed.
        platform::setUncaughtExceptionHandler(nullptr);
        qunsetenv("MORAVEL_TEST_ACCOUNT_EMAIL");
        qunsetenv("MORAVEL_TEST_ACCOUNT_PASSWORD");
        // Only one test sets the portal variables; unsetting a variable that does not exist is
        // harmless.
        qunsetenv("MORAVEL_TEST_PORTAL_USER");
        qunsetenv("MORAVEL_TEST_PORTAL_PASSWORD");
        MapTestCasesTest::TearDown();
    }

    static LocalHttpServer::Route answer(const QByteArray &body, int status = 200)
    {
        LocalHttpServer::Route route;
        route.status = status;
        route.body = body;
        return route;
    }

    LocalHttpServer http;
    // Reasons of the uncaught exceptions in order of arrival. Tests compare the whole list, so an
    // additional failure shows up too.
    QStringList failures;
};

TEST_F(WebTestCasesTest, TheRunningServiceGetsTheAccountInTheBodyAndTheRunListIsTraced)
{
    UserDefaultScope address(QStringLiteral("MRDeveloperTestRunningServiceURL"), http.address(QString()));
    http.setRoute(QStringLiteral("/nikeplus/v1/services/widget/generate_pin.jsp"), answer("<pin>1234</pin>"));
    http.setRoute(QStringLiteral("/nikeplus/v2/services/app/run_list.jsp"), answer("<runList>7 runs</runList>"));
    OutputCapture capture;
    document->runUnitTest(QStringLiteral("testNikePlus"));
    // This text belongs to the second answer, so once it is logged both requests are complete.
    ASSERT_TRUE(runMainLoopUntil([&] { return capture.standardErrorSoFar().contains("listString"); }, 20000));
    const QString log = QString::fromUtf8(capture.standardError());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("pinString 0x"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("<pin>1234</pin>")));
    EXPECT_TRUE(log.contains(QStringLiteral("<runList>7 runs</runList>")));
    EXPECT_TRUE(log.contains(QStringLiteral("run_list.jsp?_plus=true")));
    // The password travels in the body of a POST, encoded, and never shows in addresses or logs.
    ASSERT_EQ(http.requests().size(), 2);
    // The full address is compared, so account data added as a query would fail here.
    EXPECT_EQ(http.requests().at(0), QStringLiteral("/nikeplus/v1/services/widget/generate_pin.jsp"));
    EXPECT_TRUE(http.rawRequests().at(0).startsWith("POST "));
    // The body ends the raw request, which is why its end is compared: @ has become %40, & %26 and
    // = %3D.
    EXPECT_TRUE(http.rawRequests().at(0).endsWith("login=runner%40example.org&password=s3cr%26t%3D"))
        << http.rawRequests().at(0).constData();
    // Both spellings are searched for, because a logged request body would contain the encoded one
    // only.
    EXPECT_FALSE(log.contains(QLatin1String(TestPassword)));
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr%26t")));
}

TEST_F(WebTestCasesTest, AFailingRunningServiceFailsTheExpectationError)
{
    UserDefaultScope address(QStringLiteral("MRDeveloperTestRunningServiceURL"), http.address(QString()));
    http.setRoute(QStringLiteral("/nikeplus/v1/services/widget/generate_pin.jsp"), answer("down", 503));
    document->runUnitTest(QStringLiteral("testNikePlus"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !failures.isEmpty(); }, 20000));
    // The server's status 503 must arrive at the case as an error, and its expectation then raises
    // this reason.
    EXPECT_EQ(failures, QStringList{QStringLiteral("#ensure failed for error")});
}

TEST_F(WebTestCasesTest, WithoutAnAccountInTheEnvironmentNothingIsSent)
{
    UserDefaultScope address(QStringLiteral("MRDeveloperTestRunningServiceURL"), http.address(QString()));
    // Taking away one of the two variables is enough: the address alone must not lead to a
    // request.
    qunsetenv("MORAVEL_TEST_ACCOUNT_PASSWORD");
    const QString log = run(QStringLiteral("testNikePlus"));
    // Gives a request sent by mistake the time to reach the server before the list is checked for
    // being empty.
    moraveltest::runMainLoopFor(100);
    EXPECT_TRUE(http.requests().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("MORAVEL_TEST_ACCOUNT_PASSWORD"))) << log.toStdString();
}

TEST_F(WebTestCasesTest, TheSelectedRouteIsUploadedToTheTripThePortalMade)
{
    UserDefaultScope address(QStringLiteral("MRDeveloperTestRoutePortalURL"), http.address(QString()));
    qputenv("MORAVEL_TEST_PORTAL_USER", "0123456789abcdef0123456789abcdef");
    qputenv("MORAVEL_TEST_PORTAL_PASSWORD", "fedcba9876543210");
    // The spaces around 42 are deliberate: the upload further down must carry trip_id=42 without
    // them.
    http.setRoute(QStringLiteral("/api/trip/create"), answer("<response><trip> 42 </trip></response>"));
    http.setRoute(QStringLiteral("/api/trip/addgpx"), answer("<response><tripID>42</tripID></response>"));
    OutputCapture capture;
    document->runUnitTest(QStringLiteral("testUploadSelectedRouteToEveryTrail"));
    ASSERT_TRUE(runMainLoopUntil([&] { return http.requests().size() == 2; }, 20000));
    // The second request has arrived, but its answer may not have been handled yet. The case
    // compares the trip numbers then, and a mismatch would land in the failures.
    moraveltest::runMainLoopFor(100);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(http.requests(), (QStringList{QStringLiteral("/api/trip/create"), QStringLiteral("/api/trip/addgpx")}));
    const QByteArray create = http.rawRequests().at(0);
    const QByteArray upload = http.rawRequests().at(1);
    // Basic authorisation is user and password joined by a colon, in Base64. This login is
    // separate from the account, which travels in the body.
    const QByteArray basic = "Basic " + QByteArray("0123456789abcdef0123456789abcdef:fedcba9876543210").toBase64();
    EXPECT_TRUE(create.contains("Authorization: " + basic)) << create.constData();
    // The comparison stops at "time=" and leaves the value open.
    EXPECT_TRUE(create.contains("username=runner%40example.org&password=s3cr%26t%3D&title=TestTrip&time="));
    EXPECT_TRUE(create.contains("&visibility_id=0"));
    EXPECT_TRUE(upload.contains("username=runner%40example.org&password=s3cr%26t%3D&trip_id=42&gpx=%3C%3Fxml"))
        << upload.constData();
    // The announced length is that of the bytes sent.
    const qsizetype bodyStart = upload.indexOf("\r\n\r\n") + 4;
    // The body starts 4 bytes after the start of the blank-line separator. If that is at 200, the
    // body starts at 204, and a request of 1204 bytes must announce 1000.
    EXPECT_TRUE(upload.contains("Content-length: " + QByteArray::number(upload.size() - bodyStart)));
    EXPECT_FALSE(QString::fromUtf8(capture.standardError()).contains(QLatin1String(TestPassword)));
}

TEST_F(WebTestCasesTest, AnUploadAnsweredForAnotherTripFailsItsExpectation)
{
    UserDefaultScope address(QStringLiteral("MRDeveloperTestRoutePortalURL"), http.address(QString()));
    // The portal makes trip 42 but confirms the upload for 41. The failure naming the comparison
    // shows that the case got as far as checking the answer.
    http.setRoute(QStringLiteral("/api/trip/create"), answer("<trip>42</trip>"));
    http.setRoute(QStringLiteral("/api/trip/addgpx"), answer("<tripID>41</tripID>"));
    document->runUnitTest(QStringLiteral("testUploadSelectedRouteToEveryTrail"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !failures.isEmpty(); }, 20000));
    EXPECT_EQ(failures, QStringList{QStringLiteral("#ensure failed for [uploadTripID isEqual:tripID]")});
    // Without the program's portal login no authorisation is sent.
    EXPECT_FALSE(http.rawRequests().at(0).contains("Authorization"));
}

TEST_F(WebTestCasesTest, ElevationServicesAreAskedForTheSelectedWayPointLatitudeFirstAndLongitudeFirst)
{
    UserDefaultScope addressA(QStringLiteral("MRDeveloperTestElevationServiceURL"), http.address(QStringLiteral("/a")));
    UserDefaultScope addressB(QStringLiteral("MRDeveloperTestElevationWebServiceURL"), http.address(QStringLiteral("/b")));
    // Way point B lies at longitude 8.51 and latitude 47.30. This service takes latitude first in
    // the path; with the order exchanged the address would match no route of the server.
    http.setRoute(QStringLiteral("/a/height/47.300000/8.510000"), answer("<height><meters>412.5</meters></height>"));
    http.setRoute(QStringLiteral("/b/XMLWebServices/TNM_Elevation_Service.asmx/getElevation"), answer("<double>399</double>"));
    OutputCapture capture;
    document->runUnitTest(QStringLiteral("testElevationDownloadServices"));
    ASSERT_TRUE(runMainLoopUntil([&] { return countLines(QString::fromUtf8(capture.standardErrorSoFar()), QStringLiteral("-------")) == 2; },
                                 20000));
    const QString log = QString::fromUtf8(capture.standardError());
    // The six decimals show that 412.5 was read as a number and printed again, not copied from the
    // answer.
    EXPECT_TRUE(log.contains(QStringLiteral("earthtool: 412.500000"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("<double>399</double>")));
    ASSERT_EQ(http.requests().size(), 2);
    // Here longitude is X and latitude is Y. The index also fixes that this service is asked
    // second.
    EXPECT_EQ(http.requests().at(1),
              QStringLiteral("/b/XMLWebServices/TNM_Elevation_Service.asmx/getElevation?X_Value=8.510000&Y_Value=47.300000"
                             "&Elevation_Units=METERS&Source_Layer=-1&Elevation_Only=1"));
}

TEST_F(WebTestCasesTest, DownloadPrioritiesFetchTheTwentyOneTilesAndReportOneLinePerHost)
{
    // The report is grouped by host and port. A second server on the same address differs by its
    // port alone and must get a line of its own.
    LocalHttpServer second;
    http.serveZXYTiles(QStringLiteral("/hikebike"));
    http.serveZXYTiles(QStringLiteral("/hillshading"));
    second.serveZXYTiles(QStringLiteral("/tiles.php"));
    UserDefaultScope hikeBike(QStringLiteral("MRDeveloperTestHikeBikeTilesURL"), http.address(QStringLiteral("/hikebike")));
    UserDefaultScope hillShading(QStringLiteral("MRDeveloperTestHillShadingTilesURL"), http.address(QStringLiteral("/hillshading")));
    UserDefaultScope script(QStringLiteral("MRDeveloperTestTilesScriptURL"), second.address(QString()));
    // The report is already in the log when the call returns, so no further turning of the main
    // loop is needed.
    const QString log = run(QStringLiteral("testDownloadPriorities"));
    EXPECT_TRUE(log.contains(QStringLiteral("# -------- fetch :21")));
    // Three tile sources with 7 tiles each make 21: two of them are on the first server, giving
    // 14, and one is on the second.
    EXPECT_EQ(http.tileRequests().size(), 14);
    EXPECT_EQ(second.tileRequests().size(), 7);
    EXPECT_EQ(countLines(log, QStringLiteral("127.0.0.1:%1 : ").arg(http.port())), 1) << log.toStdString();
    EXPECT_EQ(countLines(log, QStringLiteral("127.0.0.1:%1 : ").arg(second.port())), 1);
    EXPECT_EQ(countLines(log, QStringLiteral("overall : ")), 1);
    EXPECT_EQ(countLines(log, QStringLiteral("url 0x")), 21);
    EXPECT_TRUE(log.contains(QStringLiteral("/hikebike/15/17474/11994.png")));
    // The script takes the column, row and level as query items, whereas the other two sources
    // have level, column and row in the path.
    EXPECT_TRUE(log.contains(QStringLiteral("/tiles.php?x=17472&y=11993&z=15")));
}

} // namespace MyDocumentMapTestCasesTestsFile
