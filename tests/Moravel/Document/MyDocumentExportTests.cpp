/*
 * Drives the document's export commands through a fixture with one known route, then judges the
 * results from outside the exporter. A command opens a save sheet, the fixture reads the proposed
 * name or confirms the sheet into a temporary folder, and gpsbabel, Python or xmllint reads the
 * written file back. Which command finds something to export depends on the source double's shown
 * value, which showRoute() sets to the route and single tests change. Write errors end up in the
 * document's error list instead of a dialog. The last tests cover GPX on the clipboard and the
 * default names for routes and workouts.
 */
#include "DocumentWindowFixture.h"

#include "ImportExport/RouteExportController.h"
#include "Services/MRDocumentTypes.h"
#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "RouteNetworkFixture.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "TestSupport.h"
#include "VisibleDialog.h"

#include "Platform/Foundation/Date.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace MyDocumentExportTests {

using documentwindowtest::DocumentWindowTest;
using sidepaneldoubles::SourceControllerDouble;

// A diary entry with a workout, dated.
class WorkoutActivity : public ASActivity
{
public:
    WorkoutActivity(std::shared_ptr<MRWorkout> workout, platform::Date date)
        : _workout(std::move(workout))
        , _date(date)
    {
    }
    std::shared_ptr<MRWorkout> workout() const override { return _workout; }
    // Without a diary the activity stands alone, so the exports here get by with its workout and
    // its date.
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return nullptr; }
    platform::Date date() const override { return _date; }

private:
    std::shared_ptr<MRWorkout> _workout;
    platform::Date _date;
};

// The document with the errors it presents recorded instead of shown.
class ExportDocument : public documentwindowtest::WindowDocument
{
public:
    static std::shared_ptr<ExportDocument> make()
    {
        // The document is initialised once a shared pointer owns it, and the source double is
        // connected to the panel host before anyone gets the document. A test can therefore set
        // sources->shown straight after make().
        auto document = std::make_shared<ExportDocument>();
        document->init();
        document->sources = std::make_shared<SourceControllerDouble>();
        document->panelHost().setSourceController(document->sources);
        return document;
    }
    bool presentError(const platform::Error &error) override
    {
        // Errors pile up in order for the whole test, so a test can ask both for exactly one error
        // and for none at all. The answer false reports that nothing was done about the error.
        errors.append(error);
        return false;
    }

    QList<platform::Error> errors;
};

// The standard output of a program run on a file; fails the test when the program fails.
QString outputOf(const QString &program, const QStringList &arguments)
{
    // The arguments go to the program as a list without a shell, so blanks or line breaks in a
    // path or a Python script need no quoting. A program that cannot be started, runs longer than
    // 60 seconds, crashes or exits with a code other than 0 counts as failed. The failure is not
    // fatal: the caller goes on with an empty string, and a comparison with expected text then
    // fails as well.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The route "Walk" over the way points A, B ("Brücke"), C and D; the section B-C has the comment
// "Ridge path". The routes browser shows the route unless a test hides it.
class MyDocumentExportTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        // The base fixture has already built a document. It is disposed of before the recording
        // one takes its place, and the window is then handed to the new document, which the sheets
        // and dialogs belong to.
        document->dispose();
        exportDocument = ExportDocument::make();
        document = exportDocument;
        document->setDocumentWindow(window.get());
        for (const auto &controller :
             {document->wayPointsController(), document->sectionsController(), document->routesController()}) {
            // Both switches are set before the model is filled below, so that adding the sections
            // and the route does not select them as a side effect.
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
        model = document->modelController();
        // The numbers are longitude, then latitude: A lies at 8.50 east, 47.30 north. GPX readers
        // print latitude first, so the same point shows up as "47.3000 8.5000" in the export test.
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.30);
        net.add(QStringLiteral("C"), 8.51, 47.31);
        net.add(QStringLiteral("D"), 8.52, 47.31);
        net.section(QStringLiteral("B"), QStringLiteral("C"))->setComment(QStringLiteral("Ridge path"));
        route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        // Only the way point's name changes; the network still finds it under the key "B", which
        // later tests use in net.route(). The umlaut makes every export that writes this name show
        // whether its text is really UTF-8.
        net.at(QStringLiteral("B"))->setName(QStringLiteral("Brücke"));
        route->setName(QStringLiteral("Walk"));
        model->addSections(route->sections());
        model->addRoute(route);
        showRoute();
    }

    void TearDown() override
    {
        // The sheet is reached through the document, so it has to be closed before the base class
        // takes the document down.
        closeSheet();
        DocumentWindowTest::TearDown();
    }

    void showRoute()
    {
        document->sources->shown = SourceControllerDouble::Shown::Routes;
        document->sources->routesBrowserDouble.route = route;
    }

    // Null when no save panel is open and also when the panel is not a file dialog, so callers can
    // use one check for both.
    QFileDialog *sheet() const { return qobject_cast<QFileDialog *>(document->exchange().exportSavePanel()); }

    // The file name the shown save sheet proposes; empty without a sheet.
    QString proposedName() const
    {
        QFileDialog *shown = sheet();
        if (!shown || shown->selectedFiles().isEmpty())
            return {};
        return QFileInfo(shown->selectedFiles().first()).fileName();
    }

    // Confirms the shown sheet with the file under the proposed name in the temporary folder; answers
    // the file's path.
    QString saveProposed()
    {
        // The name must be read while the sheet is still open. Joined with the folder it makes an
        // absolute path, so the file lands in the temporary folder whatever directory the sheet
        // started in.
        const QString path = folder.filePath(proposedName());
        QFileDialog *shown = sheet();
        EXPECT_NE(shown, nullptr);
        if (!shown)
            return {};
        shown->selectFile(path);
        // QFileDialog declares accept() as protected, QDialog as public. The call through the base
        // class compiles and, being virtual, still runs the file dialog's own accept().
        static_cast<QDialog *>(shown)->accept();
        return path;
    }

    void closeSheet()
    {
        // Does nothing without a sheet, so TearDown() can call it after tests that have already
        // confirmed theirs.
        if (QFileDialog *shown = sheet())
            static_cast<QDialog *>(shown)->reject();
    }

    static QString contentsOf(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened is recorded as a failure, and the caller then gets an empty
        // string.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll());
    }

    // A sender with the tag the export commands read.
    QObject *taggedSender(int tag)
    {
        // All calls share one sender, so a new tag replaces the last one. For the GPX command tag
        // 1 leads to the save sheet and tag 0 to the route export pane.
        sender.setProperty("tag", tag);
        return &sender;
    }

    std::shared_ptr<MRWayPoint> wp(const char *name) const { return net.at(QString::fromUtf8(name)); }

    // The same object as the fixture's document, kept under its own type so that tests can reach
    // the recorded errors.
    std::shared_ptr<ExportDocument> exportDocument;
    std::shared_ptr<MRModelController> model;
    routetest::RouteNetwork net;
    MRRoutePtr route;
    // QTemporaryDir removes the folder with its files when the fixture is destroyed.
    QTemporaryDir folder;
    QObject sender;
};

// ---- File names ----

TEST_F(MyDocumentExportTest, ProposedNamesAreFileNamesOfTheFolderTheUserPicks)
{
    // Each dot, slash and control character of the base becomes one underscore, with no merging:
    // "../../" has six such characters and gives six underscores, so the name cannot lead out of
    // the folder. Character 0 and 0x7f count as control characters, which turns the third-last
    // kind of base into "nul_end_". Letters beyond ASCII and the long dash stay. The dot before
    // the type is added afterwards, so an empty base leaves just ".gpx".
    const struct
    {
        QString base;
        QString type;
        QString expected;
    } cases[] = {
        {QStringLiteral("Tour 2.5"), QStringLiteral("gpx"), QStringLiteral("Tour 2_5.gpx")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("gpx"), QStringLiteral("______etc_passwd.gpx")},
        {QStringLiteral("Line\nbreak\tand\rreturn"), QStringLiteral("txt"),
         QStringLiteral("Line_break_and_return.txt")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("end") + QChar(0x7f), QStringLiteral("kml"),
         QStringLiteral("nul_end_.kml")},
        {QStringLiteral("Größe – Über Berg"), QStringLiteral("tcx"), QStringLiteral("Größe – Über Berg.tcx")},
        {QString(), QStringLiteral("gpx"), QStringLiteral(".gpx")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MRDocumentExchange::proposedExportFileName(c.base, c.type), c.expected) << c.base.toStdString();
}

TEST_F(MyDocumentExportTest, SaveSheetsProposeTheRouteNameOrItsStandIn)
{
    const std::function<void()> gpx = [this] { document->exchange().exportRouteAsGPX(taggedSender(1)); };
    const std::function<void()> kml = [this] { document->exchange().exportRouteAsKML(nullptr); };
    // The PDF name follows a rule of its own: it keeps dots, so "Tour 2.5" gives "Tour 2.5.pdf",
    // but a slash still becomes an underscore.
    const std::function<void()> pdf = [this] { document->exchange().exportRouteAsPDF(nullptr); };
    const std::function<void()> txt = [this] { document->exchange().exportRouteCheckpointsAsText(nullptr); };
    // A nameless route is exported to GPX and KML under its identifier, whose dots are replaced
    // like those of a name. PDF and text use the fixed word "Route" instead. The copy is needed
    // because replace() changes the string it is called on.
    const QString identifier = QString(route->identifier()).replace(QLatin1Char('.'), QLatin1Char('_'));
    const struct
    {
        QString name;
        std::function<void()> command;
        QString expected;
    } cases[] = {
        {QStringLiteral("Tour 2.5"), gpx, QStringLiteral("Tour 2_5.gpx")},
        {QStringLiteral("Tour 2.5"), kml, QStringLiteral("Tour 2_5.kml")},
        {QStringLiteral("Tour 2.5"), pdf, QStringLiteral("Tour 2.5.pdf")},
        {QStringLiteral("Tour 2.5"), txt, QStringLiteral("Tour 2_5.txt")},
        {QStringLiteral("In/Out 1.0"), gpx, QStringLiteral("In_Out 1_0.gpx")},
        {QStringLiteral("In/Out 1.0"), pdf, QStringLiteral("In_Out 1.0.pdf")},
        {QString(), gpx, identifier + QStringLiteral(".gpx")},
        {QString(), kml, identifier + QStringLiteral(".kml")},
        {QString(), pdf, QStringLiteral("Route.pdf")},
        {QString(), txt, QStringLiteral("Route.txt")},
    };
    for (const auto &c : cases) {
        route->setName(c.name);
        c.command();
        EXPECT_EQ(proposedName(), c.expected) << c.name.toStdString() << " → " << c.expected.toStdString();
        // Each row needs its own sheet; one left open could hand its name to the next row's check.
        closeSheet();
    }
}

TEST_F(MyDocumentExportTest, WayPointsAndActivitiesAreNamedByTheirDate)
{
    // The pattern checks the shape, such as 2024-05-01-100007.gpx, and the comparison below checks
    // the moment itself.
    const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.gpx$"));
    // The test clock stands still: "now" is the same moment for the document and the test.
    const QDateTime now = platform::Date::now().toDateTime().toLocalTime();
    document->exchange().exportWayPointsAsGPX(nullptr);
    const QString name = proposedName();
    EXPECT_TRUE(dated.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(name, now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".gpx"));
    closeSheet();

    // The TCX command exports the activity the diary browser shows.
    const QDateTime start(QDate(2024, 5, 1), QTime(10, 0, 7), Qt::UTC);
    const auto workout = MRWorkout::workoutWithRoute(route);
    // The shown source decides what the TCX command does. With the diary it opens a save sheet for
    // the activity; with the routes browser the same command opens the route export pane.
    document->sources->shown = SourceControllerDouble::Shown::Diary;
    document->sources->diaryBrowserDouble.activity =
        std::make_shared<WorkoutActivity>(workout, platform::Date::fromDateTime(start));
    document->exchange().exportRouteAsTCX(nullptr);
    EXPECT_EQ(proposedName(),
              start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".tcx"));
}

// ---- Files other programs read ----

TEST_F(MyDocumentExportTest, ExportedRouteWayPointsAndActivityAreReadByOtherPrograms)
{
    const QString gpsbabel = QStringLiteral("gpsbabel");
    // The points of one kind ("-w" way points, "-r" routes, "-t" tracks) gpsbabel reads.
    const auto pointsOf = [&](const QString &kind, const QString &format, const QString &path) {
        // "-F -" makes gpsbabel write to standard output. Its unicsv format starts with a line of
        // column names, which mid(1) drops, so four points arrive as five lines and count as four.
        // After a failed run the list is empty.
        const QString csv =
            outputOf(gpsbabel, {kind, QStringLiteral("-i"), format, QStringLiteral("-f"), path, QStringLiteral("-o"),
                                QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("-")});
        return csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    };

    document->exchange().exportRouteAsGPX(taggedSender(1));
    const QString gpx = saveProposed();
    // A lower limit: the four way points must be there, and further points between them are
    // allowed.
    EXPECT_GE(pointsOf(QStringLiteral("-r"), QStringLiteral("gpx"), gpx).size(), 4);
    // The script prints the number of routes and the name, then the first and last point. These
    // are A and D, so swapped coordinates or a reversed route would change the second line.
    const QString gpxpy = outputOf(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("import sys, gpxpy\n"
                                                   "g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))\n"
                                                   "r = g.routes[0]\n"
                                                   "print(len(g.routes), r.name)\n"
                                                   "p, q = r.points[0], r.points[-1]\n"
                                                   "print('%.4f %.4f %.4f %.4f' % (p.latitude, p.longitude, "
                                                   "q.latitude, "
                                                   "q.longitude))\n"),
                                    gpx});
    EXPECT_EQ(gpxpy, QStringLiteral("1 Walk\n47.3000 8.5000 47.3100 8.5200\n"));

    document->exchange().exportRouteAsKML(nullptr);
    const QString kml = saveProposed();
    // In the KML file gpsbabel finds the route as a track, hence "-t" and not "-r".
    EXPECT_GE(pointsOf(QStringLiteral("-t"), QStringLiteral("kml"), kml).size(), 4);

    document->exchange().exportWayPointsAsGPX(nullptr);
    const QString wayPoints = saveProposed();
    // Sorting makes the result independent of the order in the file. Python prints the list with
    // its quotes and brackets, which the expected text repeats.
    const QString names = outputOf(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("import sys, gpxpy\n"
                                                   "g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))\n"
                                                   "print(sorted(w.name for w in g.waypoints))\n"),
                                    wayPoints});
    EXPECT_EQ(names, QStringLiteral("['A', 'Brücke', 'C', 'D']\n"));
    EXPECT_EQ(pointsOf(QStringLiteral("-w"), QStringLiteral("gpx"), wayPoints).size(), 4);

    const auto workout = MRWorkout::workoutWithRoute(route);
    // The check for two track points further down only makes sense if the workout has more than
    // one sample to write.
    ASSERT_GT(workout->count(), 1);
    // This command is given its activity directly, so the source double can go on showing the
    // route.
    document->exchange().exportActivityAsTCX(std::make_shared<WorkoutActivity>(
        workout, platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))));
    const QString tcx = saveProposed();
    // Written for people to read as well: one element a line.
    EXPECT_GT(contentsOf(tcx).count(QLatin1Char('\n')), 10);
    // "gtrnctr" is gpsbabel's name for the TCX format.
    EXPECT_GE(pointsOf(QStringLiteral("-t"), QStringLiteral("gtrnctr"), tcx).size(), 2);
    EXPECT_TRUE(exportDocument->errors.isEmpty());
}

TEST_F(MyDocumentExportTest, TheCheckPointListIsUTF8WithSixTabFieldsPerCheckPoint)
{
    document->exchange().exportRouteCheckpointsAsText(nullptr);
    const QString path = saveProposed();
    // Python reads it as UTF-8 and splits each check-point line at its tabs.
    const QString fields = outputOf(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("import sys\n"
                                                    "lines = open(sys.argv[1], encoding='utf-8', newline='').read()"
                                                    ".split('\\n')\n"
                                                    "assert lines[-1] == ''\n"
                                                    "for line in lines[1:-1]:\n"
                                                    "    f = line.split('\\t')\n"
                                                    "    print(len(f), f[0], f[5])\n"),
                                     path});
    // Field 0 is the way point's name and field 5 the comment of the section that starts there.
    // Only B-C has a comment, so the other lines print an empty last field and end with a blank.
    EXPECT_EQ(fields, QStringLiteral("6 A \n6 Brücke Ridge path\n6 C \n6 D \n"));

    const QStringList lines = contentsOf(path).split(QLatin1Char('\n'));
    // One title line, four check points and the empty string that split() gives after the final
    // line break.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Walk, "))) << lines[0].toStdString();
    // Two separators mean that the title line has three parts, the route name being the first.
    EXPECT_EQ(lines[0].count(QStringLiteral(", ")), 2);
    const QRegularExpression time(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}$"));
    // value(1) answers an empty string when a line has no second field, so a malformed line fails
    // the match instead of reading past the list.
    for (int line = 1; line <= 4; ++line)
        EXPECT_TRUE(time.match(lines[line].split(QLatin1Char('\t')).value(1)).hasMatch()) << lines[line].toStdString();
    // The last check point has no following section: its line ends with the tab.
    EXPECT_TRUE(lines[4].endsWith(QLatin1Char('\t')));
}

TEST_F(MyDocumentExportTest, AFailedWriteIsPresentedAndLeavesNoFile)
{
    document->exchange().exportRouteAsKML(nullptr);
    // The folder "missing" is never created, so the file cannot be opened for writing.
    // saveProposed() would not do here, as it picks the temporary folder itself, which exists.
    const QString path = folder.filePath(QStringLiteral("missing/route.kml"));
    sheet()->selectFile(path);
    static_cast<QDialog *>(sheet())->accept();
    ASSERT_EQ(exportDocument->errors.size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MyDocumentExportTest, NothingToExportTellsTheUserAndOpensNoSheet)
{
    // The messages are expected to be children of the document window, so it has to be on screen
    // first.
    window->show();
    document->sources->shown = SourceControllerDouble::Shown::None;
    const std::function<void()> commands[] = {
        [this] { document->exchange().exportRouteAsGPX(taggedSender(1)); },
        [this] { document->exchange().exportRouteAsKML(nullptr); },
        [this] { document->exchange().exportRouteAsPDF(nullptr); },
        [this] { document->exchange().exportRouteCheckpointsAsText(nullptr); },
        [this] {
            // Way points are exported even when no route is shown, so hiding the source is not
            // enough here and the model is emptied. This command comes last because nothing puts
            // the model back.
            model->setRoutes({});
            model->setSections({});
            model->setWayPoints({});
            document->exchange().exportWayPointsAsGPX(nullptr);
        },
    };
    const QString title = QStringLiteral("Nothing to export");
    for (const auto &command : commands) {
        command();
        EXPECT_EQ(sheet(), nullptr);
        QDialog *shown = nullptr;
        // The message is not expected at once. Each pass moves the test clock on by 0.2 seconds,
        // which lets delayed work fall due, and the condition stores the dialog it finds for the
        // checks below.
        moraveltest::runMainLoopUntil([&] {
            clock.advanceSeconds(0.2);
            return (shown = moraveltest::visibleDialogShowing(title)) != nullptr;
        });
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->parentWidget(), window.get());
        shown->done(QDialog::Accepted);
        // Every message has the same title, so the old one must be gone before the next command
        // runs; otherwise the search would find it again.
        moraveltest::runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(title) == nullptr; });
    }
}

// ---- Route export pane ----

TEST_F(MyDocumentExportTest, TCXAndGPSCommandsOpenTheRouteExportPaneSetToTCX)
{
    // The factory double stands in for the one that makes the side panels, and the pane stack
    // double gives the panes a place to open. Both must be set before the first command.
    const auto factory = std::make_shared<sidepaneldoubles::PanelFactoryDouble>();
    document->sources->routesBrowserDouble.routes = {route};
    MRSidePanelFactory::setFactory(factory);
    document->panelHost().setPaneController(std::make_shared<sidepaneldoubles::PaneStackDouble>());

    document->exchange().exportRouteAsTCX(nullptr);
    // lock() gives null if no pane was made and otherwise keeps the pane alive while it is
    // checked.
    auto pane = factory->routeExport.lock();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->exportMode, RouteExportController::ExportToFileMode);
    EXPECT_EQ(pane->exportFileType(), MRGarminHistoryDocumentType);
    EXPECT_EQ(pane->exportRoutes, QList<MRRoutePtr>{route});
    pane->close();

    document->exchange().sendGPXToGPSUnit(nullptr);
    pane = factory->routeExport.lock();
    ASSERT_NE(pane, nullptr);
    // Sending to a GPS unit uses the same pane in another mode, again preset to TCX.
    EXPECT_EQ(pane->exportMode, RouteExportController::SendToGPSUnitMode);
    EXPECT_EQ(pane->exportFileType(), MRGarminHistoryDocumentType);
    pane->close();

    // Tag 0 of the GPX command is the pane too, with the format left as the pane has it.
    document->exchange().exportRouteAsGPX(taggedSender(0));
    pane = factory->routeExport.lock();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_NE(pane->exportFileType(), MRGarminHistoryDocumentType);
    pane->close();
    // The factory is set through a static function and outlives the fixture, so the double is
    // taken out again for the tests that follow.
    MRSidePanelFactory::setFactory(nullptr);
}

// ---- The pasteboard ----

TEST_F(MyDocumentExportTest, CopiedObjectsAreOneWellFormedGPXText)
{
    QClipboard *pasteboard = QGuiApplication::clipboard();
    const auto workout = MRWorkout::workoutWithRoute(route);
    const auto track = std::make_shared<MRTrack>();
    track->setTrackPoints(route->sections().first()->trackPoints());
    // One object of each kind: way point A, a workout, the section B-C, a track with the points of
    // the first section, and the whole route.
    const QList<std::shared_ptr<platform::Object>> objects{wp("A"), workout, route->sections().at(1), track, route};
    ASSERT_TRUE(document->exchange().exportObjects(objects, pasteboard));

    const QString text = QString::fromUtf8(pasteboard->mimeData()->data(QStringLiteral("text/plain")));
    // The way points come first, directly after the root tag, although a section and a route also
    // add tracks.
    EXPECT_TRUE(text.startsWith(QStringLiteral("<gpx><wpt"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n</gpx>")));
    // The way point, the section's end points and track, the track and the route's track; the workout
    // is not a plain track and is left out.
    const QString path = folder.filePath(QStringLiteral("pasted.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    // xmllint only parses here and prints nothing, so the result is not used; text that is not
    // well formed makes it exit with an error, which outputOf() turns into a failure.
    outputOf(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // ElementTree puts a namespace in front of tag names. The plain "gpx" and the plain search
    // words match only because the copied text declares none.
    const QString counts = outputOf(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                                                    "r = E.parse(sys.argv[1]).getroot()\n"
                                                    "print(r.tag, len(r.findall('wpt')), len(r.findall('trk')))\n"),
                                     path});
    const QStringList read = counts.split(QLatin1Char(' '));
    ASSERT_EQ(read.size(), 3) << counts.toStdString();
    EXPECT_EQ(read[0], QStringLiteral("gpx"));
    // A and the section's ends B and C make at least three way points. The tracks are exactly
    // three: section, track and route. The last number still carries Python's line break, hence
    // trimmed().
    EXPECT_GE(read[1].toInt(), 3);
    EXPECT_EQ(read[2].trimmed(), QStringLiteral("3"));
}

TEST_F(MyDocumentExportTest, CopyingNothingThatGivesGPXAnswersNoAndLeavesThePasteboard)
{
    QClipboard *pasteboard = QGuiApplication::clipboard();
    // This text is the marker: if any of the refused copies below cleared or replaced the
    // clipboard, the final comparison would show it.
    pasteboard->setText(QStringLiteral("kept"));
    const auto workout = MRWorkout::workoutWithRoute(route);
    // A way point that was never given a position has nothing to write as GPX.
    const auto nowhere = std::make_shared<MRWayPoint>();
    EXPECT_FALSE(document->exchange().exportObjects({workout, MRWorkout::workoutWithRoute(route)}, pasteboard));
    EXPECT_FALSE(document->exchange().exportObject(nowhere, pasteboard));
    EXPECT_FALSE(document->exchange().exportObjects({}, pasteboard));
    // Here the object could be exported, but there is no clipboard to take it, and the answer is
    // no as well.
    EXPECT_FALSE(document->exchange().exportObject(wp("A"), nullptr));
    EXPECT_EQ(pasteboard->text(), QStringLiteral("kept"));

    // One way point is enough.
    EXPECT_TRUE(document->exchange().exportObjects({workout, wp("A")}, pasteboard));
    EXPECT_EQ(pasteboard->text().count(QStringLiteral("<wpt")), 1);
    EXPECT_FALSE(pasteboard->text().contains(QStringLiteral("<trk")));
}

// ---- Default names ----

TEST_F(MyDocumentExportTest, ImportedRoutesAreNamedAfterTheirStartOrTheNearestNamedWayPoint)
{
    // "Mill" lies about 75 m from the nameless start of the imported route, the network's other
    // way points more than a kilometre.
    const auto mill = net.add(QStringLiteral("Mill"), 8.5410, 47.3300);
    const auto nameless = net.add(QStringLiteral("X"), 8.5400, 47.3300);
    nameless->setName(QString());
    // Mill belongs to no route, so it has to be added to the model by itself before it can serve
    // as a neighbour.
    model->addWayPoint(mill);
    const auto imported = routetest::routeWith(nameless, {routetest::sectionBetween(nameless, wp("D"))});
    const auto fromA = net.route({QStringLiteral("A"), QStringLiteral("B")});
    const auto named = net.route({QStringLiteral("C"), QStringLiteral("D")});
    named->setName(QStringLiteral("Kept"));
    const auto withoutStart = std::make_shared<MRRoute>();
    // A route made from an unnamed workout is called by its identifier: that is no name.
    const auto byIdentifier = net.route({QStringLiteral("B"), QStringLiteral("C")});
    byIdentifier->setName(byIdentifier->identifier());

    // The list mixes every case, including a null entry that has to be passed over without
    // stopping the others. The checks look only at how a name begins, since the text after the way
    // point's name is left open.
    document->exchange().setDefaultNamesForRoutes({imported, fromA, named, withoutStart, byIdentifier, nullptr});
    EXPECT_TRUE(imported->name().startsWith(QStringLiteral("Mill"))) << imported->name().toStdString();
    EXPECT_TRUE(fromA->name().startsWith(QStringLiteral("A"))) << fromA->name().toStdString();
    EXPECT_EQ(named->name(), QStringLiteral("Kept"));
    // This route starts at the way point keyed "B", whose name is "Brücke".
    EXPECT_TRUE(byIdentifier->name().startsWith(QStringLiteral("B"))) << byIdentifier->name().toStdString();
    // Without a start there is no place to name the route after, so the name stays empty.
    EXPECT_TRUE(withoutStart->name().isEmpty());
}

TEST_F(MyDocumentExportTest, UnnamedWorkoutsTakeTheirRoutesNameOrADefaultName)
{
    const auto ofRoute = MRWorkout::workoutWithRoute(route);
    // The name is cleared by hand, so whatever workoutWithRoute() may have set cannot pass for the
    // result.
    ofRoute->setName(QString());
    const auto unnamedRoute = net.route({QStringLiteral("C"), QStringLiteral("D")});
    const auto ofUnnamedRoute = MRWorkout::workoutWithRoute(unnamedRoute);
    ofUnnamedRoute->setName(QString());
    const auto named = MRWorkout::workout();
    named->setName(QStringLiteral("Morning run"));

    document->exchange().setDefaultNamesForWorkouts({ofRoute, ofUnnamedRoute, named, nullptr});
    EXPECT_EQ(ofRoute->name(), QStringLiteral("Walk"));
    // The route has no name to lend, so the workout must get a default of its own, and it has to
    // differ from the route's name.
    EXPECT_FALSE(ofUnnamedRoute->name().isEmpty());
    EXPECT_NE(ofUnnamedRoute->name(), unnamedRoute->name());
    EXPECT_EQ(named->name(), QStringLiteral("Morning run"));
}

} // namespace MyDocumentExportTests
