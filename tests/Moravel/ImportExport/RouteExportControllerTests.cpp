/*
 * Tests how the export panel compresses routes, adds a boundary route, writes GPX or TCX, and
 * passes the result to a save sheet or a loader program. Tests of one step call a
 * RouteExportController that is not opened and dispose it themselves; tests of the whole command
 * use openPanel, and TearDown closes and disposes that panel. RecordingDocument collects what the
 * user would be told, a small network of way points A to F supplies the sections, and scoped user
 * defaults steer compression and the boundary route.
 */
#include "ImportExport/RouteExportController.h"

#include "GPXFileCheck.h"
#include "ManualClockScope.h"
#include "RouteNetworkFixture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Converter/MRGPXExchange.h"
#include "Services/MRDocumentTypes.h"
#include "Document/MyDocument.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace routetest;

namespace {

// The route document, with what it was asked to show the user recorded instead of shown.
class RecordingDocument : public MyDocument
{
public:
    // Tests get the document from here and not from make_shared alone, because init() has to run
    // once the shared pointer owns the object.
    static std::shared_ptr<RecordingDocument> make()
    {
        auto document = std::make_shared<RecordingDocument>();
        document->init();
        return document;
    }

    void showAssistanceMessage(const QString &key) override { messages.append(key); }
    void warnUserForMissingHelperApplication(const QString &name, const QString &detailKey) override
    {
        // Name and detail are appended together, so the same index in both lists belongs to one
        // alert.
        missingHelpers.append(name);
        missingHelperDetails.append(detailKey);
    }
    bool presentError(const platform::Error &error) override
    {
        errors.append(error);
        return false;
    }

    QStringList messages;
    QStringList missingHelpers;
    QStringList missingHelperDetails;
    QList<platform::Error> errors;
};

// A loader program on a private PATH entry: it writes the number of its arguments and each
// argument on a line of its own into a file beside it.
class LoaderDouble
{
public:
    LoaderDouble()
    {
        const QString script = folder.filePath(QStringLiteral("fake-gps-loader"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes to a .tmp file and renames it at the end. The arguments file thus
        // appears complete in one step, and arguments(), which waits for it to exist, can't read
        // half of it. For the single argument "x" it holds the lines "1" and "x".
        file.write(QStringLiteral("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '%1.tmp'\n"
                                  "mv '%1.tmp' '%1'\n")
                       .arg(argumentsFile())
                       .toUtf8());
        // Closing flushes the script to disk before anything tries to run it.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        _previousPath = qgetenv("PATH");
        // The folder goes in front so that the double is found first; the old entries stay because
        // the script itself needs mv.
        qputenv("PATH", folder.path().toUtf8() + ":" + _previousPath);
    }
    // The destructor body runs before the members are destroyed, so PATH is restored before the
    // folder it pointed to is removed.
    ~LoaderDouble() { qputenv("PATH", _previousPath); }

    QString argumentsFile() const { return folder.filePath(QStringLiteral("arguments")); }
    // The lines the loader wrote, once it has run; empty when it did not run within the time.
    QStringList arguments(int timeoutMs = 5000) const
    {
        // The outcome of the wait is not needed: if the file never came, opening it below fails
        // and the list is empty.
        moraveltest::runMainLoopUntil([this] { return QFile::exists(argumentsFile()); }, timeoutMs);
        QFile file(argumentsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Empty lines are dropped, so an empty argument would show only in the leading count: "a"
        // and "" give the list "2", "a".
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir folder;

private:
    QByteArray _previousPath;
};

class RouteExportControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        document = RecordingDocument::make();
        // Longitude comes first, then latitude. A to D lie on one line from west to east, 0.01
        // degrees apart; E is north of B and F south of it, which makes B the junction where the
        // boundary tests branch off.
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.30);
        net.add(QStringLiteral("C"), 8.52, 47.30);
        net.add(QStringLiteral("D"), 8.53, 47.30);
        net.add(QStringLiteral("E"), 8.51, 47.31);
        net.add(QStringLiteral("F"), 8.51, 47.29);
    }

    void TearDown() override
    {
        // The panel goes before the document, since it was built with a raw pointer to it. Both
        // checks are needed because a test may already have closed or disposed the panel itself.
        if (panel && !panel->isClosed())
            panel->close();
        if (panel && !panel->isDisposed())
            panel->dispose();
        panel.reset();
        document->dispose();
        document.reset();
        platform::Bundle::setMainBundleName({});
    }

    // The document's network holds the named sections, in this order.
    void putInNetwork(const QList<MRSectionPtr> &sections)
    {
        QList<std::shared_ptr<MRWayPoint>> wayPoints;
        for (const auto &wayPoint : net.wayPoints)
            wayPoints.append(wayPoint);
        // All way points of the net go in, also those that none of the given sections touches.
        document->modelController()->setWayPoints(wayPoints);
        document->modelController()->setSections(sections);
    }

    // A panel of the mode, opened on the document with the routes.
    std::shared_ptr<RouteExportController> openPanel(int mode, const QList<MRRoutePtr> &routes)
    {
        // The fixture remembers only the latest panel, so a test that opens several must dispose
        // each one before opening the next.
        panel = std::make_shared<RouteExportController>(document.get(), mode);
        panel->setExportRoutes(routes);
        panel->open(nullptr);
        settle();
        return panel;
    }

    // Lets the panel's deferred reload and preview run.
    void settle()
    {
        // Several short rounds instead of one long one, so that work queued by one deferred step
        // gets its turn in a later round. Together they advance the manual clock by one second and
        // run the main loop for about 100 ms.
        for (int i = 0; i < 5; ++i) {
            clock.advanceSeconds(0.2);
            moraveltest::runMainLoopFor(20);
        }
    }

    // A route of many points along a wavy line, named and with its own speed.
    MRRoutePtr wavyRoute(int points)
    {
        // The track has exactly the asked number of points, given at least two: A, then points - 2
        // on the wave, then D. For 60 that is 1 + 58 + 1. The fraction f stays below 1, so the
        // last wave point still lies west of D, at about 8.529 for 60 points.
        MRTrack::TrackPoints track{net.at(QStringLiteral("A"))};
        for (int i = 1; i < points - 1; ++i) {
            const double f = double(i) / points;
            track.append(MRTrackPoint::trackPointWithGeoPosition(
                modeltest::geoPoint(8.50 + 0.03 * f, 47.30 + 0.001 * std::sin(i * 0.7))));
        }
        track.append(net.at(QStringLiteral("D")));
        const auto section = MRSection::sectionWithTrackPoints(track);
        auto route = routeWith(net.at(QStringLiteral("A")), {section});
        // Name and speed are set so that the tests can see whether a copy carries them over.
        route->setName(QStringLiteral("Wavy"));
        route->setSpeed(4.5);
        return route;
    }

    // Declared first, so the clock is in place before the other members are built and outlasts
    // them all.
    ManualClockScope clock;
    // Each test starts without compression and without a boundary route; a test that needs other
    // values puts a scope of its own on top of these.
    UserDefaultScope compress{RouteExportController::CompressTracksKey, false};
    UserDefaultScope pointCount{RouteExportController::CompressTrackPointCountKey, qint64(500)};
    UserDefaultScope boundary{RouteExportController::ExportBoundaryRouteKey, false};
    RouteNetwork net;
    std::shared_ptr<RecordingDocument> document;
    std::shared_ptr<RouteExportController> panel;
};

// ---- Compressed copies ----

TEST_F(RouteExportControllerTest, aCompressedCopyKeepsAtMostTheSetPointCountAndAtLeastItsEnds)
{
    const auto route = wavyRoute(60);
    const auto exporter = std::make_shared<RouteExportController>(document.get());
    // A setting of 0 or 1 still allows two points, because the two ends are always kept. A setting
    // of 1000 is more than the route has, so its own 60 points are the limit.
    const struct
    {
        qint64 setting;
        qsizetype atMost;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {10, 10}, {1000, 60}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        UserDefaultScope count(RouteExportController::CompressTrackPointCountKey, c.setting);
        const auto compressed = exporter->compressedRouteForRoute(route);
        ASSERT_NE(compressed, nullptr);
        const auto points = compressed->track()->trackPoints();
        EXPECT_LE(points.size(), c.atMost);
        EXPECT_GE(points.size(), 2);
        // The ends stay where they were.
        EXPECT_DOUBLE_EQ(points.first()->longitude(), 8.50);
        EXPECT_DOUBLE_EQ(points.last()->longitude(), 8.53);
        EXPECT_EQ(compressed->name(), QStringLiteral("Wavy"));
        EXPECT_DOUBLE_EQ(compressed->speed(), 4.5);
    }
    // The original is left as it was.
    EXPECT_EQ(route->track()->trackPoints().size(), 60);
    exporter->dispose();
}

// ---- Boundary route ----

TEST_F(RouteExportControllerTest, theBoundaryRouteDetoursIntoEachBranchOnceInNetworkOrder)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    const auto bc = net.section(QStringLiteral("B"), QStringLiteral("C"));
    const auto cd = net.section(QStringLiteral("C"), QStringLiteral("D"));
    const auto bf = net.section(QStringLiteral("B"), QStringLiteral("F"));
    const auto be = net.section(QStringLiteral("B"), QStringLiteral("E"));
    // A second track between B and C: a branch at B and again at C, taken only at B.
    const auto bcOther = sectionBetween(net.at(QStringLiteral("B")), net.at(QStringLiteral("C")), -0.0003);
    // This order decides the order of the detours. Of the sections that meet the route at B
    // without belonging to it, bf is listed first, then bcOther, then be, and the result has to
    // visit them in that sequence before going on along bc.
    putInNetwork({ab, bc, cd, bf, bcOther, be});
    auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    route->setName(QStringLiteral("Ridge"));

    const auto exporter = std::make_shared<RouteExportController>(document.get());
    const auto result = exporter->boundaryRouteForRoute(route);
    ASSERT_NE(result, nullptr);
    // A detour goes out and back over the same section, so each branch appears twice in a row.
    // Three sections of the route and three branches taken twice make 9 sections, and thus 10 way
    // points in the walk below.
    EXPECT_EQ(result->sections(), (MRRoute::Sections{ab, bf, bf, bcOther, bcOther, be, be, bc, cd}));
    EXPECT_EQ(RouteNetwork::walk(*result),
              (QStringList{"A", "B", "F", "B", "C", "B", "E", "B", "C", "D"}));
    // The braces around the name tell the boundary route from the route it was made from.
    EXPECT_EQ(result->name(), QStringLiteral("{Ridge}"));
    // The route itself is not changed.
    EXPECT_EQ(route->sections(), (MRRoute::Sections{ab, bc, cd}));
    exporter->dispose();
}

TEST_F(RouteExportControllerTest, theBoundaryRouteOfARouteWithoutBranchesIsTheRouteAgain)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    const auto bc = net.section(QStringLiteral("B"), QStringLiteral("C"));
    // The network holds nothing but the route's own sections, so there is nowhere to detour.
    putInNetwork({ab, bc});
    auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    route->setName(QString());
    const auto exporter = std::make_shared<RouteExportController>(document.get());
    const auto result = exporter->boundaryRouteForRoute(route);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->sections(), (MRRoute::Sections{ab, bc}));
    // The braces are added even when the route has no name.
    EXPECT_EQ(result->name(), QStringLiteral("{}"));
    EXPECT_EQ(exporter->boundaryRouteForRoute(nullptr), nullptr);
    exporter->dispose();
}

// ---- Export data and files ----

TEST_F(RouteExportControllerTest, theExportedGPXAndTCXReadBack)
{
    const auto first = wavyRoute(40);
    auto second = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // The ampersand must be escaped in the XML, or the file could not be read back.
    second->setName(QStringLiteral("Second & last"));
    const auto exporter = std::make_shared<RouteExportController>(document.get());

    const QByteArray gpx = exporter->dataForExportRoutes({first, second}, QStringLiteral("gpx"));
    ASSERT_FALSE(gpx.isEmpty());
    // The first check is a round trip through the application's own reader; gpsbabel, where
    // installed, gives a second and independent one further down.
    const auto read = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithData(gpx);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->routes.size(), 2);
    EXPECT_EQ(read->routes.at(0)->name(), QStringLiteral("Wavy"));
    EXPECT_EQ(read->routes.at(0)->track()->trackPoints().size(), 40);

    const QByteArray tcx = exporter->dataForExportRoutes({first}, QStringLiteral("tcx"));
    ASSERT_FALSE(tcx.isEmpty());
    const auto course = MRGPXExchange::sharedInstance().unarchiveElementsFromTCXWithData(tcx);
    ASSERT_TRUE(course.has_value());
    EXPECT_EQ(course->workouts.size(), 1);

    // Only the two types, and only with routes.
    EXPECT_TRUE(exporter->dataForExportRoutes({first}, QStringLiteral("kml")).isNull());
    // The test asks for a null array, which is stricter than an empty one.
    EXPECT_TRUE(exporter->dataForExportRoutes({}, QStringLiteral("gpx")).isNull());

    if (QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).isEmpty()) {
        // GTEST_SKIP returns from the test, so the exporter has to be disposed before it. The
        // checks above have already run by then and still count.
        exporter->dispose();
        GTEST_SKIP() << "gpsbabel is not installed";
    }
    // The csv output goes to standard output with one line for each point, so counting the lines
    // that are not empty counts the points gpsbabel understood.
    const QString gpxTracks = outputOf(QStringLiteral("gpsbabel"),
                                       {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gpx"),
                                        QStringLiteral("-f"), QStringLiteral("FILE"), QStringLiteral("-o"),
                                        QStringLiteral("csv"), QStringLiteral("-F"), QStringLiteral("-")},
                                       QString::fromUtf8(gpx));
    // gpsbabel reads every point we wrote: the track points and the way points.
    EXPECT_EQ(gpxTracks.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(),
              gpx.count("<trkpt") + gpx.count("<wpt") + gpx.count("<rtept"));
    // 40 points of the wavy route and at least the two ends of the second one.
    EXPECT_GE(gpx.count("<trkpt"), 40 + 2);
    const QString tcxTracks = outputOf(QStringLiteral("gpsbabel"),
                                       {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gtrnctr"),
                                        QStringLiteral("-f"), QStringLiteral("FILE"), QStringLiteral("-o"),
                                        QStringLiteral("csv"), QStringLiteral("-F"), QStringLiteral("-")},
                                       QString::fromUtf8(tcx));
    // It also names each lap's start as a point of its own ("LAP001").
    EXPECT_EQ(tcxTracks.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(),
              tcx.count("<Trackpoint>") + tcx.count("<CoursePoint>") + tcx.count("<Lap>"));
    EXPECT_GE(tcx.count("<Trackpoint>"), 40);
    exporter->dispose();
}

TEST_F(RouteExportControllerTest, exportToAFileTakesTheTypeFromTheExtensionAndReportsAFailedWrite)
{
    QTemporaryDir folder;
    const auto route = wavyRoute(20);
    const auto exporter = std::make_shared<RouteExportController>(document.get());

    // The upper case extension is deliberate: it must still select TCX.
    const QString tcxPath = folder.filePath(QStringLiteral("course.TCX"));
    ASSERT_TRUE(exporter->exportRoutesToFile({route}, tcxPath));
    QFile tcx(tcxPath);
    ASSERT_TRUE(tcx.open(QIODevice::ReadOnly));
    EXPECT_TRUE(tcx.readAll().contains("<TrainingCenterDatabase"));

    // A folder that is not there: an error, no file, and an earlier file left alone.
    platform::Error error;
    EXPECT_FALSE(exporter->exportRoutesToFile({route}, folder.filePath(QStringLiteral("gone/route.gpx")), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("gone/route.gpx"))));
    // An extension that is not supported is refused without leaving a file. The error was already
    // set by the call above, so checking it again would prove nothing here.
    EXPECT_FALSE(exporter->exportRoutesToFile({route}, folder.filePath(QStringLiteral("route.kml")), &error));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("route.kml"))));
    exporter->dispose();
}

// ---- The GPS loader ----

TEST_F(RouteExportControllerTest, theLoaderGetsThePathAsItsOneArgument)
{
    LoaderDouble loader;
    UserDefaultScope application(RouteExportController::GPSLoaderApplicationKey, QStringLiteral("fake-gps-loader"));
    const auto exporter = std::make_shared<RouteExportController>(document.get(), RouteExportController::SendToGPSUnitMode);
    // A shell would split this name at the spaces and the semicolon and expand $HOME. Getting the
    // count 1 and the unchanged path back shows that the loader is started directly, with the path
    // as one argument. The file need not exist, since the double only writes down what it was
    // given.
    const QString path = loader.folder.filePath(QStringLiteral("my route; rm -rf $HOME.gpx"));
    EXPECT_TRUE(exporter->sendRouteFile(path));
    EXPECT_EQ(loader.arguments(), (QStringList{QStringLiteral("1"), path}));
    EXPECT_TRUE(document->missingHelpers.isEmpty());
    exporter->dispose();
}

TEST_F(RouteExportControllerTest, aMissingLoaderIsReportedAndNothingRuns)
{
    // This loader is on PATH but never named in the setting, so its arguments file would betray a
    // program started by mistake.
    LoaderDouble loader;
    const auto exporter = std::make_shared<RouteExportController>(document.get(), RouteExportController::SendToGPSUnitMode);
    // A name that is not on PATH, the full path of a program that does exist, and no name at all.
    // The second is refused as well: the setting takes a program's name, not a path.
    for (const QString &name : {QStringLiteral("no-such-gps-loader"), QStringLiteral("/bin/sh"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        UserDefaultScope application(RouteExportController::GPSLoaderApplicationKey, name);
        EXPECT_FALSE(exporter->sendRouteFile(loader.folder.filePath(QStringLiteral("route.gpx"))));
        EXPECT_EQ(document->missingHelpers.last(), name);
    }
    EXPECT_EQ(document->missingHelpers.size(), 3);
    // The alert's detail names the setting the loader's name came from.
    EXPECT_EQ(document->missingHelperDetails,
              QStringList(3, MyDocument::MissingGPSLoaderDetailKey));
    EXPECT_FALSE(QFile::exists(loader.argumentsFile()));
    exporter->dispose();
}

TEST_F(RouteExportControllerTest, sendingToTheLoaderWritesAPrivateFileAndClosesThePanel)
{
    LoaderDouble loader;
    UserDefaultScope application(RouteExportController::GPSLoaderApplicationKey, QStringLiteral("fake-gps-loader"));
    const auto route = wavyRoute(30);
    openPanel(RouteExportController::SendToGPSUnitMode, {route});
    ASSERT_FALSE(panel->isClosed());

    panel->exportCheckedRoutes(panel->exportButton());
    // Waits for the loader, which runs as a process of its own. The two lines expected are the
    // argument count and the path.
    const QStringList arguments = loader.arguments();
    ASSERT_EQ(arguments.size(), 2);
    const QString written = arguments.at(1);
    EXPECT_NE(written, QStringLiteral("/tmp/export.gpx"));
    // The file lies directly in the temporary folder, not in a folder below it.
    EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(written).suffix(), QStringLiteral("gpx"));
    // Masks out the read bits of group and others; none may be set, so only the owner can read the
    // exported route.
    EXPECT_EQ(QFile::permissions(written) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto read = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithData(file.readAll());
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->routes.size(), 1);
    EXPECT_EQ(read->routes.first()->name(), QStringLiteral("Wavy"));
    // The file outlives the command, because the loader reads it after the panel is done; the test
    // has to remove it.
    QFile::remove(written);
    EXPECT_TRUE(panel->isClosed());
}

TEST_F(RouteExportControllerTest, aFailedWriteOfTheLoaderFileRunsNothing)
{
    LoaderDouble loader;
    UserDefaultScope application(RouteExportController::GPSLoaderApplicationKey, QStringLiteral("fake-gps-loader"));
    openPanel(RouteExportController::SendToGPSUnitMode, {wavyRoute(10)});
    // A null value means the variable was not set, which differs from set but empty; the restoring
    // code below depends on that.
    const QByteArray previousTemp = qgetenv("TMPDIR");
    // A plain file where the temporary folder should be: nothing can be made inside it, not even
    // by root (a missing folder would make Qt fall back to /tmp).
    const QString notAFolder = loader.folder.filePath(QStringLiteral("not-a-folder"));
    {
        QFile blocker(notAFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Changed only now, because the loader's own folder and the panel had to be made with the
    // usual temporary folder. It is put back straight after the command and before the first
    // ASSERT, which could leave the test early and pass the broken folder on to later tests.
    qputenv("TMPDIR", notAFolder.toUtf8());
    panel->exportCheckedRoutes(panel->exportButton());
    if (previousTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTemp);

    ASSERT_EQ(document->errors.size(), 1);
    // No file is expected, so this call waits its full time; 300 ms replaces the usual 5 seconds.
    EXPECT_TRUE(loader.arguments(300).isEmpty());
    EXPECT_TRUE(document->missingHelpers.isEmpty());
    // The user may try again.
    EXPECT_FALSE(panel->isClosed());
}

// ---- The export command ----

TEST_F(RouteExportControllerTest, withoutCheckedRoutesTheUserIsToldThereIsNothingToExport)
{
    openPanel(RouteExportController::ExportToFileMode, {});
    panel->exportCheckedRoutes(panel->exportButton());
    EXPECT_EQ(document->messages, QStringList{QStringLiteral("nothingToExport")});
    // The command must stop before it makes a save sheet, and leave the panel open.
    EXPECT_EQ(document->panelHost().exportSavePanel(), nullptr);
    EXPECT_FALSE(panel->isClosed());
}

TEST_F(RouteExportControllerTest, openingWithOneRouteChecksIt)
{
    const auto route = wavyRoute(10);
    openPanel(RouteExportController::ExportToFileMode, {route});
    // No call to setCheckRoutes is needed: opening with a single route checks its row and also
    // selects it.
    EXPECT_EQ(panel->checkedRowRoutes(), (QList<MRRoutePtr>{route}));
    EXPECT_EQ(panel->selectedRoute(), route);
}

TEST_F(RouteExportControllerTest, checkRoutesChecksASingleRouteOrTheActiveOneAmongSeveral)
{
    const auto first = wavyRoute(10);
    auto second = net.route({QStringLiteral("A"), QStringLiteral("B")});
    openPanel(RouteExportController::ExportToFileMode, {first, second});

    // A list of one route checks that route, whichever one is active.
    panel->setCheckRoutes({second});
    settle();
    EXPECT_EQ(panel->checkedRowRoutes(), (QList<MRRoutePtr>{second}));

    // The document's preview route is what counts as active. Of the two routes offered next, only
    // this one may end up checked.
    document->setPreviewRoute(second);
    panel->setCheckRoutes({first, second});
    settle();
    EXPECT_EQ(panel->checkedRowRoutes(), (QList<MRRoutePtr>{second}));

    // An empty list leaves the rows as they are.
    panel->setCheckRoutes({});
    EXPECT_EQ(panel->checkedRowRoutes(), (QList<MRRoutePtr>{second}));
}

TEST_F(RouteExportControllerTest, theSaveSheetProposesTheNameOrElseTheIdentifierAndClosesThePanel)
{
    QTemporaryDir folder;
    // The dot in "Lake.Loop" becomes an underscore, so that "Loop" can't be taken for the file's
    // extension. A route without a name is proposed under its identifier, which is known only once
    // the route exists; "ID" holds its place until then.
    const struct
    {
        QString name;
        QString fileType;
        QString proposed;
    } cases[] = {
        {QStringLiteral("Lake.Loop"), MRGPXDocumentType, QStringLiteral("Lake_Loop.gpx")},
        {QString(), MRGarminHistoryDocumentType, QStringLiteral("ID.tcx")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.proposed.toStdString());
        auto route = wavyRoute(10);
        route->setName(c.name);
        QString proposed = c.proposed;
        // The match is case sensitive and "Lake_Loop.gpx" has no "ID" in it, so the first case
        // passes through unchanged.
        proposed.replace(QStringLiteral("ID"), route->identifier());
        openPanel(RouteExportController::ExportToFileMode, {route});
        panel->setExportFileType(c.fileType);
        panel->exportCheckedRoutes(panel->exportButton());

        auto *sheet = qobject_cast<QFileDialog *>(document->panelHost().exportSavePanel());
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->selectedFiles().size(), 1);
        EXPECT_EQ(QFileInfo(sheet->selectedFiles().first()).fileName(), proposed);
        // The panel waits behind the sheet and closes only after the sheet is accepted.
        EXPECT_FALSE(panel->isClosed());

        const QString path = folder.filePath(proposed);
        sheet->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(sheet)->accept();
        EXPECT_TRUE(panel->isClosed());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(c.fileType == MRGPXDocumentType ? "<gpx" : "<TrainingCenterDatabase"));
        // The next round replaces the fixture's panel, and TearDown would then see only the last
        // one.
        panel->dispose();
    }
    EXPECT_TRUE(document->errors.isEmpty());
}

// ---- Routes for export ----

TEST_F(RouteExportControllerTest, exportedRoutesAreCompressedAndFollowedByTheBoundaryRouteWhenAskedFor)
{
    const auto ab = net.section(QStringLiteral("A"), QStringLiteral("B"));
    const auto bc = net.section(QStringLiteral("B"), QStringLiteral("C"));
    const auto be = net.section(QStringLiteral("B"), QStringLiteral("E"));
    putInNetwork({ab, bc, be});
    auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    route->setName(QStringLiteral("Short"));
    openPanel(RouteExportController::ExportToFileMode, {route});

    // With both switches off, the very same route object is exported, not a copy.
    EXPECT_EQ(panel->routesForExport(), (QList<MRRoutePtr>{route}));

    // This scope lasts until the end of the test, so the later steps have the boundary route and
    // compression switched on together.
    UserDefaultScope withBoundary(RouteExportController::ExportBoundaryRouteKey, true);
    auto routes = panel->routesForExport();
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes.at(0), route);
    EXPECT_EQ(routes.at(1)->name(), QStringLiteral("{Short}"));
    // E hangs off B, so the detour be, be comes between the two sections of the route.
    EXPECT_EQ(routes.at(1)->sections(), (MRRoute::Sections{ab, be, be, bc}));

    UserDefaultScope compressed(RouteExportController::CompressTracksKey, true);
    UserDefaultScope twoPoints(RouteExportController::CompressTrackPointCountKey, qint64(2));
    routes = panel->routesForExport();
    ASSERT_EQ(routes.size(), 2);
    // Compression has to work on a copy. With a limit of two points only the ends A and C are left
    // in it.
    EXPECT_NE(routes.at(0), route);
    EXPECT_EQ(routes.at(0)->track()->trackPoints().size(), 2);
    // The boundary route is made from the network, never from the compressed copy.
    EXPECT_EQ(routes.at(1)->sections(), (MRRoute::Sections{ab, be, be, bc}));

    // Without a selected row, only the checked routes.
    panel->setSelectedRouteItemWithRoute(nullptr);
    // The boundary route belongs to the selected row. With the selection gone its switch is still
    // on, but just the one checked route remains.
    EXPECT_EQ(panel->routesForExport().size(), 1);
}

TEST_F(RouteExportControllerTest, thePreviewIsTheSelectedRouteOrItsCompressedCopy)
{
    const auto route = wavyRoute(50);
    openPanel(RouteExportController::ExportToFileMode, {route});
    EXPECT_EQ(document->previewRoute(), route);

    // Without compression a new point count changes nothing on the map.
    platform::UserDefaults::standard().setInteger(40, RouteExportController::CompressTrackPointCountKey);
    EXPECT_EQ(document->previewRoute(), route);

    // Written straight to the defaults and with no settle() after it: the preview has to follow
    // the change at once.
    platform::UserDefaults::standard().setBool(true, RouteExportController::CompressTracksKey);
    const auto preview = document->previewRoute();
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview, route);
    EXPECT_LE(preview->track()->trackPoints().size(), 40);
    // The panel keeps the copy it shows, together with the point count it was made for, so preview
    // and compressed route are one object.
    EXPECT_EQ(panel->compressedRoute(), preview);
    EXPECT_EQ(panel->compressedRouteCompression(), 40u);

    // A new count while compression is on must replace the copy made for 40 points.
    platform::UserDefaults::standard().setInteger(5, RouteExportController::CompressTrackPointCountKey);
    EXPECT_LE(document->previewRoute()->track()->trackPoints().size(), 5);

    // Closing the panel has to take its preview off the map, or the compressed copy would stay
    // there.
    panel->close();
    EXPECT_EQ(document->previewRoute(), nullptr);
}

} // namespace
