/*
 * Exercises the reading of points and rectangles from comma-separated text, the test cases a
 * document runs by name, the text report of its selection, the application's self-test and the
 * check of map servers. The fixtures create a new MyDocument for each test and dispose of it
 * afterwards. Results are read from return values, captured standard error, a shown alert or a
 * callback, and asynchronous work is awaited by running the main loop. The clock, the activity
 * store and the map-service server are process-wide, so a test installs them before the call that
 * uses them.
 */
#include "Document/AppController.h"
#include "Document/HVGeoStringParsing.h"
#include "Document/MRDocumentPrinter.h"
#include "Document/MRDocumentTestCases.h"
#include "Document/MyDocument.h"
#include "DurationFormatter.h"
#include "LocalizedShortDateFormatter.h"

#include "Converter/WMSService.h"
#include "Converter/WorldMapServicesServer.h"
#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "OutputCapture.h"
#include "RouteNetworkFixture.h"
#include "UXDispatchingAlertView.h"
#include "WorkoutTestSupport.h"
#include "Workouts/ASAthlete.h"
#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"

#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

namespace DeveloperTestRunnerTestsFile {

using moraveltest::runMainLoopUntil;

// ---- Geo text readers ----

struct PointCase
{
    const char *text;
    double lon;
    double lat;
    // Zero where the text has no third piece or that piece holds no number.
    double alt;
};

TEST(HVGeoPointFromWGS84String, ReadsLongitudeLatitudeAndAltitudeAsTheirLeadingNumbers)
{
    // The odd rows mark where a number stops: "5e" reads as 5 because the exponent has no digits,
    // "1e3" reads as 1000, ".5" needs no leading zero, and a lone "-" counts as no number and
    // gives 0.
    const PointCase cases[] = {
        {"-5.4203,50.19849", -5.4203, 50.19849, 0},
        // A fourth piece is a name the text carries along.
        {"8.652670,50.17050,0,de.HE.F.ABNord", 8.65267, 50.1705, 0},
        // Leading white space is passed over.
        {"0.01, 0.001", 0.01, 0.001, 0},
        {"7.1,46.2,512.5", 7.1, 46.2, 512.5},
        // A piece reads its longest leading number, and 0 without one.
        {"12.5abc,xyz", 12.5, 0, 0},
        {"1e3,2E-1,+4", 1000, 0.2, 4},
        {"5e,.5", 5, 0.5, 0},
        {"-,-0.25", 0, -0.25, 0},
    };
    for (const PointCase &c : cases) {
        SCOPED_TRACE(c.text);
        const GeoPoint point = HVGeoPointFromWGS84String(QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(point.lon, c.lon);
        EXPECT_DOUBLE_EQ(point.lat, c.lat);
        EXPECT_DOUBLE_EQ(point.alt, c.alt);
        // The projected coordinates are not computed; the rest is the zero point's.
        GeoPoint rest = point;
        // Once the three fields that were read are put back to their zero values, a single
        // comparison covers whatever else the point holds.
        rest.lon = HVZeroGeoPoint.lon;
        rest.lat = HVZeroGeoPoint.lat;
        rest.alt = HVZeroGeoPoint.alt;
        EXPECT_EQ(rest, HVZeroGeoPoint);
    }
}

TEST(HVGeoPointFromWGS84String, ATextOfFewerThanTwoPiecesIsNoPoint)
{
    // Too few pieces give the whole zero point: "8.5" does not leave a point with longitude 8.5
    // and latitude 0.
    for (const char *text : {"", "8.5", "   "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HVGeoPointFromWGS84String(QString::fromUtf8(text)), HVZeroGeoPoint);
    }
}

TEST(HVGeoRectFromString, ReadsWestSouthEastNorthIntoTheCorners)
{
    const GeoRect rect =
        HVGeoRectFromString(QStringLiteral("8.5418701171875,50.236663818359375,8.5693359375,50.240177154541016"));
    // Starting from the zero rectangle makes the comparison cover the fields that the text does
    // not set. The four numbers go in pairs, longitude before latitude, first to the bottom left
    // corner and then to the top right.
    GeoRect expected = HVZeroGeoRect;
    expected.botLeft.lon = 8.5418701171875;
    expected.botLeft.lat = 50.236663818359375;
    expected.topRight.lon = 8.5693359375;
    expected.topRight.lat = 50.240177154541016;
    EXPECT_EQ(rect, expected);

    // Pieces after the fourth are ignored; each reads its leading number.
    const GeoRect longer = HVGeoRectFromString(QStringLiteral(" 1,2x,3,4,5,6"));
    EXPECT_DOUBLE_EQ(longer.botLeft.lon, 1);
    EXPECT_DOUBLE_EQ(longer.botLeft.lat, 2);
    EXPECT_DOUBLE_EQ(longer.topRight.lon, 3);
    EXPECT_DOUBLE_EQ(longer.topRight.lat, 4);

    // With fewer than four pieces nothing is kept, so "1,2,3" gives the zero rectangle and not one
    // with a single corner filled.
    for (const char *text : {"", "1,2,3", "8.54,50.23"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HVGeoRectFromString(QString::fromUtf8(text)), HVZeroGeoRect);
    }
}

// ---- Runner ----

// A route document with a network of its own: way points A, B and C on a line east of 8.5°,
// sections A–B and B–C, and the route A–B–C.
class RunnerTest : public ::testing::Test
{
protected:
    // The document has to exist first, because the route is added to its model controller. The way
    // point and the section are then looked up by name, so that tests can select the very objects
    // the route uses.
    void SetUp() override
    {
        document = MyDocument::create();
        routetest::RouteNetwork network;
        network.add(QStringLiteral("A"), 8.50, 47.30);
        network.add(QStringLiteral("B"), 8.51, 47.30);
        network.add(QStringLiteral("C"), 8.52, 47.30);
        route = network.addRoute(*document->modelController(), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        wayPointB = network.at(QStringLiteral("B"));
        sectionAB = network.section(QStringLiteral("A"), QStringLiteral("B"));
    }

    // The document is disposed of explicitly before its pointer is released. The route, way point
    // and section pointers are held until the fixture itself is destroyed.
    void TearDown() override
    {
        document->dispose();
        document.reset();
    }

    // Members are destroyed in reverse order of declaration, so the clock scope, standing first,
    // outlasts the document and the model objects.
    ManualClockScope clock;
    std::shared_ptr<MyDocument> document;
    MRRoutePtr route;
    std::shared_ptr<MRWayPoint> wayPointB;
    MRSectionPtr sectionAB;
};

TEST_F(RunnerTest, ANullNameRunsAndLogsNothingAndAnUnknownOneIsRefusedAsAnUnknownOperation)
{
    OutputCapture capture;
    document->runUnitTest(QString());
    // This reads the output without ending the capture, which still has to collect the log of the
    // unknown name below.
    EXPECT_FALSE(capture.standardErrorSoFar().contains("unit test"));

    try {
        document->runUnitTest(QStringLiteral("testNoSuchCase"));
        FAIL() << "an unknown test case ran";
    } catch (const platform::InvalidArgumentException &exception) {
        EXPECT_TRUE(exception.reason().startsWith(QStringLiteral("-[MyDocument testNoSuchCase]: unrecognized selector")))
            << exception.reason().toStdString();
    }
    // The heading is logged before the name is refused, so it is there although the call threw.
    // The document has no file address yet, which shows as (null).
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("---- unit test testNoSuchCase for document (null) ----")) << log.constData();
}

TEST_F(RunnerTest, EveryTestCaseIsAnOperationOfTheDocumentWithATestName)
{
    const QList<MRDocumentTestCases::TestCase> &cases = MRDocumentTestCases::testCases();
    ASSERT_FALSE(cases.isEmpty());
    // Holds the names met so far, so that a duplicate is reported at its second appearance.
    QSet<QString> names;
    for (const MRDocumentTestCases::TestCase &testCase : cases) {
        EXPECT_TRUE(testCase.name.startsWith(QStringLiteral("test"))) << testCase.name.toStdString();
        EXPECT_FALSE(names.contains(testCase.name)) << "twice: " << testCase.name.toStdString();
        names.insert(testCase.name);
        // The table and the document are tied together only by this name: an entry whose name the
        // document does not answer to could be listed but not run.
        EXPECT_TRUE(document->respondsToOperation(testCase.name)) << testCase.name.toStdString();
    }
}

TEST_F(RunnerTest, ARunLogsTheCaseAndTheDocumentsAddress)
{
    // The heading of a run carries this address, so it must be set before the run starts.
    document->setFileURL(QUrl::fromLocalFile(QStringLiteral("/tmp/Runs/Alps.trail")));
    OutputCapture capture;
    document->runUnitTest(QStringLiteral("testUnitTestMethod"));
    EXPECT_TRUE(capture.standardError().contains("---- unit test testUnitTestMethod for document file:///tmp/Runs/Alps.trail ----"));
}

// ---- Selection report ----

TEST_F(RunnerTest, TheReportOfNothingSelectedIsEmptyAndShowsInAnAlertTitledSelectionDetails)
{
    document->modelController()->setSelectionToNone();
    EXPECT_EQ(document->printer().selectionInfoText(), QString());
    // The count is compared with its value before the call, as alerts presented earlier in the
    // process are included in it.
    const int before = UXDispatchingAlertView::presentedAlertCount();
    document->printer().selectionInfo(nullptr);
    // Time is moved on by hand and the main queue is updated directly, so that delayed work can
    // come due without a real wait.
    clock.advanceSeconds(0.2);
    HVTaskQueue::defaultMainQueue()->updateFromTimer();
    ASSERT_TRUE(runMainLoopUntil([&] { return UXDispatchingAlertView::presentedAlertCount() > before; }));
    // Other tests may have left alerts of their own open: the one wanted carries the title.
    QDialog *shown = nullptr;
    // The condition does the search itself: each pass goes through the visible top-level dialogs
    // again and keeps the last one that has a label with the title. The pointer is therefore set
    // once the wait has succeeded.
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                if (label->text() == QLatin1String("Selection Details"))
                    shown = dialog;
        }
        return shown != nullptr;
    }));
    // The report of nothing is empty: no label of the alert shows text but its title and button.
    for (const QLabel *label : shown->findChildren<QLabel *>())
        EXPECT_TRUE(label->text().isEmpty() || label->text() == QLatin1String("Selection Details")) << label->text().toStdString();
    // Closes the alert, so that it does not stay open for the tests that follow.
    shown->reject();
}

TEST_F(RunnerTest, TheReportShowsTheSelectedRouteWayPointAndSectionWithNamesAsTheyStand)
{
    // The name and the comment below contain percent signs that a formatting step would take for
    // placeholders. They must come out unchanged, which fails if a text already filled in is
    // formatted a second time.
    route->setName(QStringLiteral("Ridge 100% %@"));
    route->setDate(platform::Date(599616000.0));
    sectionAB->setComment(QStringLiteral("steep %1 part"));
    const auto &model = document->modelController();
    // The three selections stand side by side: setting the way point or the section must not clear
    // the route, since the report is expected to hold a block for each.
    model->setSelectedRoute(route);
    model->setSelectedWayPoint(wayPointB);
    model->setSelectedSection(sectionAB);
    // Taken before the report is made, because the report tries out compression on this section
    // and must not change its points.
    const qsizetype pointsBefore = sectionAB->count();

    const QString report = document->printer().selectionInfoText();
    const QStringList lines = report.split(QLatin1Char('\n'));
    EXPECT_TRUE(report.endsWith(QLatin1Char('\n')));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Route: Ridge 100% %@ <0x"))) << lines.first().toStdString();
    // The route A–B–C has two sections, and the line shows the addresses of the first and the last
    // in hexadecimal. Passing both to one call of arg fills the two places in a single pass.
    EXPECT_TRUE(lines.contains(QStringLiteral("Sections: 2 <%1>...<%2>")
                                   .arg(QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(route->firstSection().get()), 0, 16),
                                        QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(route->lastSection().get()), 0, 16))))
        << report.toStdString();
    // The expected text comes from the formatter itself, so the check does not depend on the
    // locale of the machine.
    EXPECT_TRUE(lines.contains(QStringLiteral("Creation Date: %1")
                                   .arg(LocalizedShortDateFormatter::stringWithShortDateFormatForDate(platform::Date(599616000.0)))))
        << report.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Name: B"))) << report.toStdString();
    // B ends both sections; the document's model holds it.
    EXPECT_TRUE(lines.contains(QStringLiteral("Connected Sections: 2"))) << report.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Comment: steep %1 part"))) << report.toStdString();
    // Looks for a distance line without a parenthesis, as its remainder is then a plain number.
    // "Distance: " has ten characters, so the conversion below starts at the tenth position.
    const auto distanceLine = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Distance: ")) && !line.contains(QLatin1Char('('));
    });
    // The iterator is dereferenced below, so the test has to stop here when no such line was
    // found.
    ASSERT_NE(distanceLine, lines.end());
    // 0.01° of longitude at 47.3° is about 754 m.
    EXPECT_NEAR(distanceLine->mid(10).toDouble(), 754, 5) << distanceLine->toStdString();
    // Blocks end with an empty line; the compression trials leave the section as it was.
    EXPECT_TRUE(report.contains(QStringLiteral("\n\nWayPoint: <0x")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n\nSection: <0x")));
    EXPECT_EQ(sectionAB->count(), pointsBefore);
}

// An athlete with fixed heart rate zones and no diaries, so that the split of a workout depends on
// nothing but its samples.
class ZonesAthlete : public ASAthlete
{
public:
    void updateMaxHeartRate() override {}
    HeartRateRange heartRateRangeForZone(int zone) const override
    {
        // A range is a start and a length: zone 1 begins at 110 and spans 20, so it holds 120, and
        // zone 2 begins at 130 and holds 140. A rate of 160 lies beyond both, and other zones get
        // an empty default range.
        return zone == 1 ? HeartRateRange{110, 20} : zone == 2 ? HeartRateRange{130, 20} : HeartRateRange{};
    }
    QList<std::shared_ptr<ASSportDiary>> sportDiaries() const override { return {}; }
};

// A store that saves nothing and hands out one and the same athlete, to be installed as the shared
// store.
class AthleteStore : public MRActivityStoreControlling
{
public:
    void save() override {}
    std::shared_ptr<ASAthlete> activeAthlete() const override { return athlete; }
    std::shared_ptr<ASAthlete> athlete = std::make_shared<ZonesAthlete>();
};

TEST_F(RunnerTest, TheWorkoutBlockSplitsTheDurationByTheAthletesHeartRateZonesAndNamesTheLastLap)
{
    using workouttest::sample;
    // 20 s at 120 bpm (zone 1), 20 s at 140 bpm (zone 2), 20 s at 160 bpm (neither).
    const auto last = sample(60, -1, 160);
    // The report names the lap of the last sample, so it is set on that one alone.
    last->setLap(3);
    const auto workout = MRWorkout::workout();
    // Four samples 20 s apart make three spans and 60 s in all. Each of the three kinds of effort
    // gets one span, and 20 of 60 seconds shows as 33 percent.
    workout->setWorkoutPoints({sample(0, -1, 100), sample(20, -1, 120), sample(40, -1, 140), last});
    route->setWorkout(workout);
    document->modelController()->setSelectedRoute(route);
    ASSERT_DOUBLE_EQ(workout->duration(), 60);

    const auto store = std::make_shared<AthleteStore>();
    // The store is shared by the whole process. The null set further down removes it again and at
    // the same time makes the case without an athlete.
    MRActivityStoreControlling::setSharedStoreController(store);
    const QStringList lines = document->printer().selectionInfoText().split(QLatin1Char('\n'));
    // Only %1 is replaced here: a percent sign with no digit after it is left alone by arg, so the
    // closing one stays as text.
    EXPECT_TRUE(lines.contains(QStringLiteral("Recovery Duration: %1 (20.00 sec.) 33 %").arg(DurationFormatter::stringForSeconds(20))))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Aerob Duration: %1 (20.00 sec.) 33 %").arg(DurationFormatter::stringForSeconds(20))));
    EXPECT_TRUE(lines.contains(QStringLiteral("Anaerob Duration: %1 (20.00 sec.) 33 %").arg(DurationFormatter::stringForSeconds(20))));
    EXPECT_TRUE(lines.contains(QStringLiteral("laps: 3")));

    // No athlete: all of it is recovery.
    MRActivityStoreControlling::setSharedStoreController(nullptr);
    const QStringList alone = document->printer().selectionInfoText().split(QLatin1Char('\n'));
    EXPECT_TRUE(alone.contains(QStringLiteral("Recovery Duration: %1 (60.00 sec.) 100 %").arg(DurationFormatter::stringForSeconds(60))))
        << alone.join(QLatin1Char('\n')).toStdString();
    // A kind of effort without any time keeps its line and shows zero; it is not left out.
    EXPECT_TRUE(alone.contains(QStringLiteral("Aerob Duration: %1 (0.00 sec.) 0 %").arg(DurationFormatter::stringForSeconds(0))));
}

// ---- Application self-test and document runs ----

TEST(AppControllerTestCases, TheSelfTestFindsTheShellAndNotAMissingProgram)
{
    OutputCapture capture;
    const auto controller = std::make_shared<AppController>();
    // A missing helper program is only logged as 0. It does not make the self-test fail, which is
    // why true is expected although one of the two programs is not found.
    EXPECT_TRUE(controller->unitTestApplication());
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("installed sh: 1")) << log.constData();
    EXPECT_TRUE(log.contains("installed moravel-missing-helper-program: 0")) << log.constData();
    // The array keeps the repeated 20, while the set in the next line holds it once.
    EXPECT_TRUE(log.contains("array: (10, 20, 20)"));
    EXPECT_TRUE(log.contains("set: (10, 20)"));
}

TEST(AppControllerTestCases, APathWhereNoFileIsDoesNothing)
{
    OutputCapture capture;
    const auto controller = std::make_shared<AppController>();
    controller->unitTestWithDocument(QStringLiteral("/nonexistent/Moravel.trail"), QStringLiteral("testTrace"));
    // A run logs its heading before anything else is checked, so a log without it shows that no
    // run was begun for the absent file.
    EXPECT_FALSE(capture.standardError().contains("unit test"));
}

// ---- Map-server availability ----

// The shared WMS server with the test's services, each asking its own path of a 127.0.0.1
// server.
class WMSCheckTest : public ::testing::Test
{
protected:
    // Stands in for the shared server with a list the test fills itself. The list is returned by
    // value, so a caller works on the services present at the time of its call.
    class Server : public WorldMapServicesServer
    {
    public:
        QList<std::shared_ptr<WMSService>> services() override { return list; }
        QList<std::shared_ptr<WMSService>> list;
    };

    void SetUp() override
    {
        // A real socket answers on the real clock.
        platform::Clock::install(nullptr);
        server = std::make_shared<Server>();
        // The installed server is process-wide, so TearDown has to install null again, or later
        // tests would meet the services of this one.
        WorldMapServicesServer::install(server);
        document = MyDocument::create();
    }

    void TearDown() override
    {
        WorldMapServicesServer::install(nullptr);
        document->dispose();
    }

    // Ties a service to one path of the local server: the answer is registered first, then a
    // service whose address is that path joins the list. The order of these calls matters, as
    // services are asked, and failures reported, in list order.
    void addService(const QString &name, const QString &path, const LocalHttpServer::Route &answer)
    {
        http.setRoute(path, answer);
        auto service = WMSService::serviceWithDictionary(QVariantMap{
            {WMSService::NameKey, name},
            {WMSService::RequestKey, WMSService::GetMapRequest},
            {WMSService::QualityLayerKey, 1},
            {WMSService::URLKey, http.address(path)},
            {WMSService::GeoCoverageKey, QStringLiteral("8,47,9,48")},
            {WMSService::FormatKey, QStringLiteral("image/png")},
        });
        service->setMapServer(server);
        server->list.append(service);
    }

    // Declared first and so destroyed last: the local server is still there while the service list
    // and the document go away.
    LocalHttpServer http;
    std::shared_ptr<Server> server;
    std::shared_ptr<MyDocument> document;
};

TEST_F(WMSCheckTest, AnAnswerCountsOnlyWithMoreThan99BytesAStatusOtherThan404AndAnImage)
{
    const QByteArray png = LocalHttpServer::tilePNG(QStringLiteral("wms"));
    // Good and Missing share this body, so it must pass the size limit by itself. Missing can then
    // fail only for its status, and cutting the body to 99 bytes leaves Short one byte under the
    // 100 that are needed.
    ASSERT_GT(png.size(), 100);
    LocalHttpServer::Route image;
    image.body = png;
    LocalHttpServer::Route short99;
    short99.body = png.left(99);
    LocalHttpServer::Route missing;
    missing.status = 404;
    missing.body = png;
    LocalHttpServer::Route text;
    // At 120 bytes and with the default status this passes the first two conditions, so only the
    // content can make it fail.
    text.body = QByteArray(120, 'x');
    addService(QStringLiteral("Good"), QStringLiteral("/good"), image);
    addService(QStringLiteral("Short"), QStringLiteral("/short"), short99);
    addService(QStringLiteral("Missing"), QStringLiteral("/missing"), missing);
    addService(QStringLiteral("Text"), QStringLiteral("/text"), text);

    OutputCapture capture;
    // Stays without a value until the callback has run. A plain list could not tell a check still
    // under way from one that found no failures.
    std::optional<QStringList> failed;
    document->unitTestWMSServicesAvailability([&](const QStringList &names) { failed = names; });
    // The check does not block: nothing has been answered yet.
    EXPECT_FALSE(failed.has_value());
    ASSERT_TRUE(runMainLoopUntil([&] { return failed.has_value(); }, 20000));
    EXPECT_EQ(*failed, (QStringList{QStringLiteral("Short"), QStringLiteral("Missing"), QStringLiteral("Text")}));

    const QString log = QString::fromUtf8(capture.standardError());
    EXPECT_TRUE(log.contains(QStringLiteral("-- testWMSServices started.")));
    EXPECT_TRUE(log.contains(QStringLiteral("success: Good statucCode: 200")));
    // The status 200 shows that Short did get its answer and was turned down for its size alone.
    // The address asked stands on the line after the failure.
    EXPECT_TRUE(log.contains(QStringLiteral("# failed: Short, statusCode: 200 (null)\n") + http.address(QStringLiteral("/short"))));
    EXPECT_TRUE(log.contains(QStringLiteral("# failed: Missing, statusCode: 404 (null)")));
    // Data that passed the size and status but is no image is shown as text.
    EXPECT_TRUE(log.contains(QString(120, QLatin1Char('x'))));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to access map servers:\nShort\nMissing\nText\n")));
    // The positions in the log confirm that the services are dealt with in the order in which they
    // were added.
    EXPECT_LT(log.indexOf(QStringLiteral("success: Good")), log.indexOf(QStringLiteral("# failed: Short")));
    EXPECT_TRUE(log.contains(QStringLiteral("-- testWMSServices finished.")));

    // The request asks for the service's extent around the centre of its area at 4000 points.
    const QStringList targets = http.requests();
    // Guards the calls of first() below, which need at least one request. That request belongs to
    // Good, the first service in the list.
    ASSERT_FALSE(targets.isEmpty());
    // The area 8,47,9,48 has its centre at 8.5 and 47.5. An extent of 0.04 degrees around it runs
    // from 8.48 to 8.52 in longitude and from 47.48 to 47.52 in latitude.
    EXPECT_TRUE(targets.first().contains(QStringLiteral("BBOX=8.480000,47.480000,8.520000,47.520000")))
        << targets.first().toStdString();
    EXPECT_TRUE(targets.first().contains(QStringLiteral("width=2000&height=2000"))) << targets.first().toStdString();
}

TEST_F(WMSCheckTest, AServerThatDoesNotAnswerIsAFailureAndTheNextServiceIsStillAsked)
{
    LocalHttpServer::Route image;
    image.body = LocalHttpServer::tilePNG(QStringLiteral("wms"));
    http.setRoute(QStringLiteral("/good"), image);
    // Put together here and not with addService, which would give the service an address on the
    // local server and so an answer.
    auto gone = WMSService::serviceWithDictionary(QVariantMap{
        {WMSService::NameKey, QStringLiteral("Gone")},
        {WMSService::RequestKey, WMSService::GetMapRequest},
        {WMSService::QualityLayerKey, 1},
        // A port nobody listens on: the connection is refused.
        {WMSService::URLKey, QStringLiteral("http://127.0.0.1:1/wms")},
        {WMSService::GeoCoverageKey, QStringLiteral("8,47,9,48")},
    });
    gone->setMapServer(server);
    // The unreachable service goes in first: Good can then succeed only if the check carries on
    // after a refused connection.
    server->list.append(gone);
    addService(QStringLiteral("Good"), QStringLiteral("/good"), image);

    OutputCapture capture;
    std::optional<QStringList> failed;
    document->unitTestWMSServicesAvailability([&](const QStringList &names) { failed = names; });
    ASSERT_TRUE(runMainLoopUntil([&] { return failed.has_value(); }, 20000));
    EXPECT_EQ(*failed, QStringList{QStringLiteral("Gone")});
    const QString log = QString::fromUtf8(capture.standardError());
    // The status is 0 because no HTTP answer ever came. The text after the last blank is left out
    // of the comparison.
    EXPECT_TRUE(log.contains(QStringLiteral("# failed: Gone, statusCode: 0 "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("success: Good statucCode: 200")));
}

} // namespace DeveloperTestRunnerTestsFile
