/*
 * Runs the document's built-in exchange, diary, store and export cases by name through runUnitTest
 * and checks what they leave behind. The document looks up its collaborators through process-wide
 * shared objects, so the fixture installs doubles there before a case runs and withdraws them
 * afterwards. Evidence comes back along several paths: text captured from standard error, panes
 * the factory double built, steps the diary double logged, errors the document recorded and files
 * written to a temporary desktop. Input files come from the folder named in the user defaults,
 * which a test can switch to a folder of its own.
 */
#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"
#include "DocumentMessagesDouble.h"

#include "SidePanelDoubles.h"

#include "ASActivity.h"
#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "Converter/MRGPXExchange.h"
#include "ImportExport/RouteExportController.h"
#include "TNRouteToGoogleEarthExporter.h"
#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"
#include "Document/MRTestCaseSupport.h"
#include "HVExtendedArrayController.h"
#include "ManualClockScope.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "OutputCapture.h"
#include "RouteNetworkFixture.h"
#include "SportKitWorkoutImporter.h"
#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace MyDocumentExchangeTestCasesTests {

using namespace sidepaneldoubles;
using Shown = SourceControllerDouble::Shown;

// The user-defaults key that holds the fixture folder. SetUp and useFixtures write it, and
// TearDown removes it.
const QString FixtureFolderDefault = mrtest::FixturesFolderDefault;

QString fixtureFolder()
{
    return moraveltest::sourcePath(QStringLiteral("tests/Moravel/Document/ExchangeFixtures"));
}

// The document with the errors it presents recorded instead of shown.
class ExchangeDocument : public MyDocument
{
public:
    // Construction takes two steps because init() has to run on the complete object: virtual calls
    // it makes then reach the overrides below, which calls from a base constructor would not.
    static std::shared_ptr<ExchangeDocument> make()
    {
        auto document = std::make_shared<ExchangeDocument>();
        document->init();
        return document;
    }
    // Errors are kept in the order they arrive, so a test can check that exactly one was presented
    // as well as that none was.
    bool presentError(const platform::Error &error) override
    {
        errors.append(error);
        return false;
    }
    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        // The callback holds a bare pointer to this document, so the recorder must not report
        // after the document is gone. The keys are stored in the document and can still be read
        // once the recorder itself has been destroyed.
        recording->onAssistanceMessage = [this](const QString &key) { assistance.append(key); };
        return recording;
    }

    QList<platform::Error> errors;
    QStringList assistance;
};

// The panel factory, also recording what the import pane opened from converted elements shows.
class RecordingPanelFactory : public PanelFactoryDouble
{
public:
    std::shared_ptr<WorkoutCourseImportController> routeImportControllerForImportDict(const MRImportResult &importDict,
                                                                                      platform::Document *delegate) override
    {
        // The result is copied before the base class builds the pane, so the list has one entry
        // per call and stays readable after the pane is closed.
        shownDicts.append(importDict);
        return PanelFactoryDouble::routeImportControllerForImportDict(importDict, delegate);
    }

    QList<MRImportResult> shownDicts;
};

// A diary entry with a workout, a date and a moving duration.
class DiaryEntry : public ASActivity
{
public:
    // Without a workout the entry serves as a mere identity: the replacement tests compare
    // pointers to tell the old entry from the new one.
    explicit DiaryEntry(std::shared_ptr<MRWorkout> withWorkout = nullptr)
        : entryWorkout(std::move(withWorkout))
    {
    }
    std::shared_ptr<MRWorkout> workout() const override { return entryWorkout; }
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return nullptr; }
    platform::Date date() const override { return {}; }
    void setMovingDuration(double seconds) override { movingDuration = seconds; }

    std::shared_ptr<MRWorkout> entryWorkout;
    // Starts above zero so that a case which clears the duration leaves a visible change, from
    // 1800 to 0.
    double movingDuration = 1800;
};

// The diary window, recording the replacement of entries in the order it is asked.
class DiaryWindow : public DiaryWindowDouble
{
public:
    // The lookup is noted in askedDates and not in steps, so the step lists the tests expect hold
    // only changes to the diary and its window.
    std::shared_ptr<ASActivity> entryForDate(const platform::Date &date, const std::shared_ptr<ASSportDiary> &diary) const override
    {
        askedDates.append(date);
        return DiaryWindowDouble::entryForDate(date, diary);
    }
    std::shared_ptr<ASActivity> addEntryForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                   const std::shared_ptr<ASSportDiary> &diary,
                                                   platform::Error *error) override
    {
        steps.append(QStringLiteral("add"));
        return DiaryWindowDouble::addEntryForWorkout(workout, diary, error);
    }
    // Not passed on to the base class. The entry is kept alive in removed, where a test can
    // compare it by pointer.
    void removeEntry(const std::shared_ptr<ASActivity> &entry) override
    {
        steps.append(QStringLiteral("remove"));
        removed.append(entry);
    }
    void orderWindowFront(QObject *) override { steps.append(QStringLiteral("front")); }
    void setSelectedActivity(const std::shared_ptr<ASActivity> &activity) override
    {
        steps.append(QStringLiteral("select"));
        DiaryWindowDouble::setSelectedActivity(activity);
    }
    QList<std::shared_ptr<ASActivity>> diaryEntries() const override { return entries; }
    std::shared_ptr<ASActivity> entryForRouteIdentifier(const QString &identifier) const override
    {
        // Uses find() because the method is const and because an unknown identifier must answer
        // null without adding an empty entry to the map.
        const auto found = entriesByRoute.find(identifier);
        return found == entriesByRoute.end() ? nullptr : found->second;
    }

    // Mutable because entryForDate is const and still has to record what it was asked.
    mutable QList<platform::Date> askedDates;
    // One shared list for several methods, so that it shows their order relative to each other and
    // not just that each was called.
    QStringList steps;
    QList<std::shared_ptr<ASActivity>> removed;
    QList<std::shared_ptr<ASActivity>> entries;
    std::map<QString, std::shared_ptr<ASActivity>> entriesByRoute;
};

// A history period made from plain numbers, so that a test can place it exactly before, inside or
// after another one.
class HistoryPeriod : public ASHistoryPeriod
{
public:
    // Takes the start in seconds and the length in days. The end is the last second that still
    // belongs to the period, so periods that follow each other do not overlap: 7 days from
    // 800000000 end at 800000000 + 604800 - 1 = 800604799.
    HistoryPeriod(std::shared_ptr<ASSportDiary> ofDiary, std::uint64_t ofType, double from, double days)
        : diary(std::move(ofDiary))
        , periodType(ofType)
        , start(from)
        , end(from + days * 86400 - 1)
    {
    }
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return diary; }
    std::uint64_t type() const override { return periodType; }
    platform::Date startDate() const override { return platform::Date(start); }
    platform::Date endDate() const override { return platform::Date(end); }

    std::shared_ptr<ASSportDiary> diary;
    std::uint64_t periodType;
    double start;
    double end;
};

// Diaries are told apart by pointer, so two instances count as different diaries although both
// answer the same kind.
class Diary : public ASSportDiary
{
public:
    std::uint64_t kind() const override { return 3; }
};

// A store whose periods the test lists; fetches answer as the store's query would.
class PeriodStore : public MRActivityStoreControlling
{
public:
    void save() override {}
    bool hasManagedObjectContext() const override { return true; }
    QList<std::shared_ptr<ASHistoryPeriod>> fetchHistoryPeriods() const override { return periods; }
    // Finds the periods of one diary and type that start no later than startsBefore and end no
    // earlier than endsAfter. With the same instant passed for both, these are the periods
    // containing it.
    QList<std::shared_ptr<ASHistoryPeriod>> fetchHistoryPeriods(const std::shared_ptr<ASSportDiary> &diary, std::uint64_t type,
                                                                const platform::Date &startsBefore,
                                                                const platform::Date &endsAfter) const override
    {
        QList<std::shared_ptr<ASHistoryPeriod>> found;
        for (const auto &period : periods) {
            // Both limits are inclusive. For a week from 800000000 to 800604799, the instant
            // 800604799 still finds it and 800604800 does not.
            if (period->belongsToSportDiary() == diary && period->type() == type
                && period->startDate().timeIntervalSinceReferenceDate() <= startsBefore.timeIntervalSinceReferenceDate()
                && period->endDate().timeIntervalSinceReferenceDate() >= endsAfter.timeIntervalSinceReferenceDate())
                found.append(period);
        }
        return found;
    }
    void refreshObject(const std::shared_ptr<ASHistoryPeriod> &period, bool mergeChanges) override
    {
        // Keeps the flag beside the period, so a test can check how the refresh was asked for as
        // well as how often.
        refreshed.append({period, mergeChanges});
    }

    QList<std::shared_ptr<ASHistoryPeriod>> periods;
    QList<std::pair<std::shared_ptr<ASHistoryPeriod>, bool>> refreshed;
};

// Stands in for a connected player whose workouts are whatever the test puts in the list.
class Importer : public SportKitWorkoutImporter
{
public:
    bool isDeviceAvailable() override { return true; }
    // The optional always holds a value, so an empty list means a player without workouts and not
    // a failed read.
    std::optional<QList<std::shared_ptr<MRWorkout>>> workouts() override { return all; }
    // The same object as the end of the list, so a case that prints both the list and the last
    // workout names that one twice. An empty list answers null, since last() must not be called on
    // it.
    std::shared_ptr<MRWorkout> lastWorkout() override { return all.isEmpty() ? nullptr : all.last(); }

    QList<std::shared_ptr<MRWorkout>> all;
};

// The reason of the internal-inconsistency exception the call raises; empty when it raises none.
QString raisedReason(const std::function<void()> &call)
{
    // Only this exception type is turned into a result. Any other leaves the function and fails
    // the running test. A raised exception with an empty reason would read the same as no
    // exception.
    try {
        call();
    } catch (const platform::InternalInconsistencyException &exception) {
        return exception.reason();
    }
    return {};
}

QString contentsOf(const QString &path)
{
    // A file that cannot be opened gives an empty string, just as an empty file does, so callers
    // have to check the content they expect. Callers that need bytes encode the text again, which
    // restores the original as long as the file is valid UTF-8.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs an outside checker on a file: its exit code and its merged output.
std::pair<int, QString> runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Has to be set before start() to apply to this run. Checkers report problems on standard
    // error, and merging puts those messages into the text a failing test prints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so a tool that is not installed gives -1
    // just like one that runs longer than 30 seconds.
    if (!process.waitForFinished(30000))
        return {-1, QStringLiteral("did not finish")};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// A route document with a window, its pane stack, a sources pane, the test panel factory and a
// network of one route A-B-C-D with a branch at B; fixtures are read from the project's
// exchange fixtures, and the desktop is a temporary folder.
class ExchangeTestCasesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bundle name, panel factory and diary window are shared by the whole process. They
        // are set before the document is made, so that anything it looks up during init() already
        // finds the doubles.
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        MRSidePanelFactory::setFactory(factory);
        DiaryWindowController::setSharedInstance(diary);
        document = ExchangeDocument::make();
        document->setDocumentWindow(&window);
        document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
        document->panelHost().setSourceController(sources);
        for (const auto &controller :
             {document->wayPointsController(), document->sectionsController(), document->routesController()}) {
            // Switched off before the network is added below, so that inserting sections and a
            // route does not select them. Tests rely on starting with nothing selected.
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
        // B is the junction: C and E lie on opposite sides of it, at 47.31 and 47.29, so the
        // branch B-E meets the route at B alone.
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.30);
        net.add(QStringLiteral("C"), 8.51, 47.31);
        net.add(QStringLiteral("D"), 8.52, 47.31);
        net.add(QStringLiteral("E"), 8.51, 47.29);
        route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        route->setName(QStringLiteral("Walk"));
        const auto branch = net.route({QStringLiteral("B"), QStringLiteral("E")});
        document->modelController()->addSections(route->sections());
        // Only the sections of the branch enter the model, not its route. Walk stays the one route
        // there, while the boundary case can still find the way to E.
        document->modelController()->addSections(branch->sections());
        document->modelController()->addRoute(route);

        platform::UserDefaults::standard().setString(fixtureFolder(), FixtureFolderDefault);
        // The desktop is an XDG user folder, read from the user-dirs file at each request.
        userDirs = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs"));
        // XDG_CONFIG_HOME must name an existing folder that belongs to the test run, because the
        // file in it is overwritten here and deleted in TearDown.
        QFile dirs(userDirs);
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"" + desktop.path().toUtf8() + "\"\n");
        // Closing flushes the buffered text. The lookup on the next line reads the file from disk
        // and could otherwise find it empty.
        dirs.close();
        // Proves that the redirection works before any export runs. A fatal failure in SetUp skips
        // the test body, so no case can then write to the real desktop.
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), desktop.path());
    }

    // Undoes SetUp and also whatever single tests installed, such as the store and the importer
    // factory. Shared objects left in place would carry over into the next test of the same
    // process.
    void TearDown() override
    {
        QFile::remove(userDirs);
        platform::UserDefaults::standard().removeObjectForKey(FixtureFolderDefault);
        document->map().setPreviewRoute(nullptr);
        // The document is disposed of while the doubles are still installed, so anything it looks
        // up during its shutdown finds them and not null.
        document->dispose();
        document.reset();
        MRSidePanelFactory::setFactory(nullptr);
        DiaryWindowController::setSharedInstance(nullptr);
        MRActivityStoreControlling::setSharedStoreController(nullptr);
        SportKitWorkoutImporter::setFactory(nullptr);
        platform::Bundle::setMainBundleName({});
    }

    // The case is chosen by its name as text, so a misspelt name is not noticed by the compiler.
    void run(const char *testCase) { document->runUnitTest(QString::fromLatin1(testCase)); }

    // Runs the test case and answers what it wrote to standard error (its traces and log lines).
    QString runAndCapture(const char *testCase)
    {
        // Must exist before the case runs and is read before it goes out of scope. If the case
        // raises an exception, unwinding destroys the capture as well.
        OutputCapture capture;
        run(testCase);
        return QString::fromUtf8(capture.standardError());
    }

    // Until this is called the sources pane offers no selected route. Some tests use that first,
    // to show that a case does nothing without a selection.
    void showSelectedRoute()
    {
        sources->shown = Shown::Routes;
        sources->routesBrowserDouble.route = route;
    }

    QString onDesktop(const char *name) const { return desktop.filePath(QString::fromLatin1(name)); }

    // A folder of its own for a test that needs other fixtures.
    void useFixtures(const std::map<QString, QByteArray> &files)
    {
        // An empty map writes nothing, and the cases then look into an empty folder, which is how
        // the tests simulate missing fixtures. A failed ASSERT leaves only this helper, not the
        // calling test, and the default then still names the previous folder.
        for (const auto &[name, content] : files) {
            // Scoped to one pass of the loop, so the destructor closes and flushes each file
            // before a case reads it.
            QFile file(ownFixtures.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        platform::UserDefaults::standard().setString(ownFixtures.path(), FixtureFolderDefault);
    }

    // Declared first, so the clock is in place before the other members are built and is released
    // after them.
    ManualClockScope clock;
    // A widget needs a running QApplication, which has to exist before the fixture is constructed.
    QWidget window;
    // Both temporary folders delete themselves with the fixture, so every test starts with an
    // empty desktop and no fixtures of its own.
    QTemporaryDir desktop;
    QTemporaryDir ownFixtures;
    QString userDirs;
    std::shared_ptr<RecordingPanelFactory> factory = std::make_shared<RecordingPanelFactory>();
    std::shared_ptr<SourceControllerDouble> sources = std::make_shared<SourceControllerDouble>();
    // Tests may replace this object. They must then pass the new one to setSharedInstance as well,
    // or the cases keep reporting to the old one.
    std::shared_ptr<DiaryWindow> diary = std::make_shared<DiaryWindow>();
    std::shared_ptr<ExchangeDocument> document;
    routetest::RouteNetwork net;
    MRRoutePtr route;
};

// ---- Reading exchange files ----

TEST_F(ExchangeTestCasesTest, ReadingCasesTraceWhatTheConverterFound)
{
    const QString tcx = runAndCapture("testUnarchiveTCXFile");
    // Addresses differ from run to run, so only the label and the start of the pointer are
    // compared.
    EXPECT_TRUE(tcx.contains(QStringLiteral("dict 0x"))) << tcx.toStdString();
    EXPECT_TRUE(tcx.contains(QStringLiteral("workouts = 1;"))) << tcx.toStdString();
    EXPECT_TRUE(tcx.contains(QStringLiteral("workout 0x"))) << tcx.toStdString();
    // The workout's own answer, as a fresh read of the file gives it.
    const auto read = MRGPXExchange::sharedInstance().unarchiveElementsFromTCXWithData(
        contentsOf(QDir(fixtureFolder()).filePath(QStringLiteral("activity.tcx"))).toUtf8());
    // Fatal, because the next statement indexes the list.
    ASSERT_TRUE(read && read->workouts.size() == 1);
    // Built from the value just read and not written out as a constant, so the test keeps its
    // meaning when the fixture changes. The trace prints the flag as 1 or 0.
    const QString histogram =
        QStringLiteral("hasHeartRateHistogram: %1").arg(read->workouts[0]->hasHeartRateHistogram() ? 1 : 0);
    EXPECT_TRUE(tcx.contains(histogram)) << tcx.toStdString();

    const QString activity = runAndCapture("testUnarchiveGPXActivity");
    EXPECT_TRUE(activity.contains(QStringLiteral("dict 0x"))) << activity.toStdString();
    EXPECT_TRUE(activity.contains(QStringLiteral("workouts = 1;"))) << activity.toStdString();
}

TEST_F(ExchangeTestCasesTest, GPXTimingFollowsOnlyTheWorkoutsOfItsDayToTheirLastRoutePoint)
{
    const QString traced = runAndCapture("testUnarchiveGPXFile");
    for (const char *step : {"xmldoc: ", "workouts: ", "overall: "})
        EXPECT_TRUE(traced.contains(QString::fromLatin1(step))) << step;
    // Two tracks, one of them on the day.
    EXPECT_EQ(traced.count(QStringLiteral("lastWorkoutPoint 0x")), 1) << traced.toStdString();
    // The trailing space in the check that follows limits it to a null pointer: it matches "0x0 "
    // but not an address that merely begins with 0x0.
    EXPECT_EQ(traced.count(QStringLiteral("lastRoutePoint 0x")), 1) << traced.toStdString();
    EXPECT_FALSE(traced.contains(QStringLiteral("lastRoutePoint 0x0 "))) << traced.toStdString();

    QFile tracks(QDir(fixtureFolder()).filePath(QStringLiteral("tracks.gpx")));
    ASSERT_TRUE(tracks.open(QIODevice::ReadOnly));
    // The same tracks moved from 21 to 20 February, so that none is left on the day the case
    // follows. The file is taken from the project folder, which stays readable after the switch.
    useFixtures({{QStringLiteral("tracks.gpx"), tracks.readAll().replace("2010-02-21", "2010-02-20")}});
    const QString otherDay = runAndCapture("testUnarchiveGPXFile");
    EXPECT_TRUE(otherDay.contains(QStringLiteral("overall: ")));
    EXPECT_FALSE(otherDay.contains(QStringLiteral("lastWorkoutPoint")));
}

TEST_F(ExchangeTestCasesTest, MissingFixturesGiveNoDataAndNoFailure)
{
    useFixtures({});
    // Each case has to cope with absent data without raising. SCOPED_TRACE in the loop names the
    // case when a check fails.
    for (const char *testCase : {"testUnarchiveTCXFile", "testUnarchiveGPXActivity", "testUnarchiveGPXFile",
                                 "testImportPaceLedgerWorkout", "testHRMMerge"}) {
        SCOPED_TRACE(testCase);
        EXPECT_EQ(raisedReason([&] { runAndCapture(testCase); }), QString());
    }
    const QString traced = runAndCapture("testUnarchiveTCXFile");
    EXPECT_TRUE(traced.contains(QStringLiteral("hasHeartRateHistogram: 0"))) << traced.toStdString();
    // Without a workout nothing is replaced in the diary.
    EXPECT_TRUE(diary->steps.isEmpty());
}

// ---- Imports ----

TEST_F(ExchangeTestCasesTest, CourseImportOpensTheWorkoutCoursePaneWithTheHistoryFile)
{
    run("testWorkoutCourseImport");
    // The factory is asked through lock(), so a pane shows up only while something else still owns
    // it. Null means that none was built or that none was kept.
    const auto pane = factory->workoutCourseImport.lock();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->importContext, QDir(fixtureFolder()).filePath(QStringLiteral("activity.tcx")));
    EXPECT_TRUE(document->errors.isEmpty());
}

TEST_F(ExchangeTestCasesTest, ACourseImportThatCannotStartPresentsItsError)
{
    // Well-formed XML without a single activity: the file can be read, but there is no workout to
    // build a course from.
    useFixtures({{QStringLiteral("activity.tcx"), "<TrainingCenterDatabase></TrainingCenterDatabase>"}});
    run("testWorkoutCourseImport");
    EXPECT_EQ(document->errors.size(), 1);
    EXPECT_FALSE(factory->workoutCourseImport.lock());
}

TEST_F(ExchangeTestCasesTest, HistoryFileDataGoesToTheDiarysImportPanes)
{
    // The diary has to be the visible source, since the case hands its data to the panes of the
    // diary.
    sources->shown = Shown::Diary;
    const QString traced = runAndCapture("testImportGarminHistoryFile");
    EXPECT_TRUE(traced.contains(QStringLiteral("will import type: Garmin Training Center Database"))) << traced.toStdString();
    const auto merge = factory->workoutImport.lock();
    const auto course = factory->workoutCourseImport.lock();
    // Either pane is accepted here. The number of workouts can be checked only on the merge pane,
    // which must have been opened once with a single workout.
    ASSERT_TRUE(merge || course);
    if (merge) {
        ASSERT_EQ(merge->openedWorkouts.size(), 1);
        EXPECT_EQ(merge->openedWorkouts[0].size(), 1);
    }
}

TEST_F(ExchangeTestCasesTest, GPXWorkoutImportKeepsAFilePaneForTheTracks)
{
    run("testImportGPXWorkout");
    const auto pane = factory->workoutCourseImport.lock();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->importType, QStringLiteral("file"));
    EXPECT_EQ(pane->importContext, QDir(fixtureFolder()).filePath(QStringLiteral("tracks.gpx")));
    // The factory and the panel host must know the same pane. Being built is not enough: it also
    // has to be among the active panels.
    EXPECT_EQ(document->panelHost().workoutCourseImportController(), pane);
    EXPECT_TRUE(document->panelHost().activePanelControllers().contains(pane));
}

TEST_F(ExchangeTestCasesTest, TCXAndTrainingCenterImportsShowWhatWasRead)
{
    run("testImportTCXWorkout");
    ASSERT_EQ(factory->shownDicts.size(), 1);
    ASSERT_EQ(factory->shownDicts[0].workouts.size(), 1);
    EXPECT_EQ(factory->shownDicts[0].workouts[0]->workoutPoints().size(), 4);
    EXPECT_TRUE(document->panelHost().workoutCourseImportController());

    // No training-center store here: the pane opens with nothing to import.
    document->dispose();
    // TearDown disposes of the document held at that time only, so the first one is disposed of by
    // hand before it is replaced. The factory lives on, which is why the second import is found at
    // index 1.
    document = ExchangeDocument::make();
    document->setDocumentWindow(&window);
    document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
    run("testImportGTCWorkout");
    ASSERT_EQ(factory->shownDicts.size(), 2);
    EXPECT_TRUE(factory->shownDicts[1].isEmpty());
}

TEST_F(ExchangeTestCasesTest, WorkoutFilesReplaceTheDiaryEntryAtTheirDate)
{
    const struct
    {
        const char *testCase;
        double pointsAtLeast;
    } cases[] = {{"testImportPaceLedgerWorkout", 2}, {"testImportPolarWorkout", 5}, {"testImportNikeWorkout", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.testCase);
        // A fresh diary for each case, so that counts and steps begin at zero and the exact
        // comparisons below hold.
        diary = std::make_shared<DiaryWindow>();
        DiaryWindowController::setSharedInstance(diary);
        // Two separate entries, so that removing the new one or selecting the old one would be
        // noticed.
        diary->existingEntry = std::make_shared<DiaryEntry>();
        diary->workoutEntry = std::make_shared<DiaryEntry>();

        run(c.testCase);

        ASSERT_EQ(diary->workoutsAdded.size(), 1);
        const auto workout = diary->workoutsAdded[0];
        ASSERT_TRUE(workout);
        // A lower bound, not an exact count: the check shows that points were read without tying
        // the test to the length of the fixture.
        EXPECT_GE(workout->workoutPoints().size(), c.pointsAtLeast);
        ASSERT_EQ(diary->askedDates.size(), 1);
        // The entry to replace is looked up at the start time of the imported workout, not at the
        // current time.
        EXPECT_EQ(diary->askedDates[0].timeIntervalSinceReferenceDate(), workout->startTime());
        EXPECT_EQ(diary->removed, QList<std::shared_ptr<ASActivity>>{diary->existingEntry});
        // Compared as a whole, so a missing, extra or swapped step fails. The old entry goes
        // before the new one is added, and selecting comes last because it needs the added entry.
        EXPECT_EQ(diary->steps, (QStringList{"remove", "add", "front", "select"}));
        EXPECT_EQ(diary->selected, diary->workoutEntry);
    }

    // Nothing at the date: nothing is removed.
    diary = std::make_shared<DiaryWindow>();
    // This diary has no existing entry, so the lookup finds nothing and the remove step drops out
    // while the other three stay.
    DiaryWindowController::setSharedInstance(diary);
    run("testImportPolarWorkout");
    EXPECT_EQ(diary->steps, (QStringList{"add", "front", "select"}));
}

TEST_F(ExchangeTestCasesTest, AMissingPolarOrSensorWorkoutStillAsksTheDiary)
{
    useFixtures({});
    for (const char *testCase : {"testImportPolarWorkout", "testImportNikeWorkout"}) {
        SCOPED_TRACE(testCase);
        diary = std::make_shared<DiaryWindow>();
        DiaryWindowController::setSharedInstance(diary);
        run(testCase);
        // These two cases pass a null workout on to the diary. Without a workout there is no start
        // time, so no date is asked for and nothing is removed.
        EXPECT_EQ(diary->workoutsAdded, QList<std::shared_ptr<MRWorkout>>{nullptr});
        EXPECT_TRUE(diary->askedDates.isEmpty());
        EXPECT_EQ(diary->steps, (QStringList{"add", "front", "select"}));
    }
}

TEST_F(ExchangeTestCasesTest, SensorWorkoutsOfThePlayerAreLogged)
{
    const auto importer = std::make_shared<Importer>();
    for (const char *name : {"Lake run", "Hill run"}) {
        auto workout = std::make_shared<MRWorkout>();
        workout->setName(QString::fromLatin1(name));
        importer->all.append(workout);
    }
    // The lambda owns a share of the importer and keeps its workouts alive until TearDown clears
    // the factory.
    SportKitWorkoutImporter::setFactory([importer] { return importer; });
    const QString logged = runAndCapture("testMigrateiPodData");
    // Hill run is last in the list, so it is logged once with the list and once more as the last
    // workout. Lake run appears with the list only.
    EXPECT_EQ(logged.count(QStringLiteral("Hill run")), 2) << logged.toStdString();
    EXPECT_EQ(logged.count(QStringLiteral("Lake run")), 1) << logged.toStdString();
}

// ---- The diary ----

TEST_F(ExchangeTestCasesTest, DiaryCasesClearMovingDurationsAndGiveRoutesTheirLatestWorkout)
{
    const auto first = std::make_shared<DiaryEntry>();
    const auto second = std::make_shared<DiaryEntry>();
    diary->entries = {first, second};
    run("testRemoveMovingDurytionFromAllEntriesInActiveDiary");
    EXPECT_EQ(first->movingDuration, 0);
    EXPECT_EQ(second->movingDuration, 0);

    const auto workout = std::make_shared<MRWorkout>();
    diary->entriesByRoute[route->identifier()] = std::make_shared<DiaryEntry>(workout);
    run("testRoutesToDiary");
    // The first run is the counter-check: the diary already has a workout for this route, but
    // without a selection the route must not receive it.
    EXPECT_EQ(route->workout(), nullptr) << "no route selected";
    showSelectedRoute();
    run("testRoutesToDiary");
    EXPECT_EQ(route->workout(), workout);
}

// ---- The store ----

TEST_F(ExchangeTestCasesTest, EveryPeriodsMidpointMustLieInAWeekOfItsDiary)
{
    const auto store = std::make_shared<PeriodStore>();
    MRActivityStoreControlling::setSharedStoreController(store);
    const auto running = std::make_shared<Diary>();
    const auto cycling = std::make_shared<Diary>();
    const double monday = 800000000;
    const auto week = std::make_shared<HistoryPeriod>(running, ASHistoryPeriod::WeekPeriodType, monday, 7);
    const auto month = std::make_shared<HistoryPeriod>(running, 2, monday, 30);
    store->periods = {week, month};
    EXPECT_EQ(raisedReason([&] { run("testHistoryPeriodIndex"); }), QString());
    // One refresh for each of the two periods. This is checked before the runs below, which add to
    // the same list because it is never cleared.
    ASSERT_EQ(store->refreshed.size(), 2);
    EXPECT_FALSE(store->refreshed[0].second);

    // A month of another diary, or one whose midpoint falls after the week, has no week.
    const QString expected = QStringLiteral("#ensure failed for (result == ((void*)0) || [result count] == 0) == 0");
    // The dates are unchanged and only the diary differs, so the store's query finds no week for
    // this month.
    store->periods = {week, std::make_shared<HistoryPeriod>(cycling, 2, monday, 30)};
    EXPECT_EQ(raisedReason([&] { run("testHistoryPeriodIndex"); }), expected);
    // The month now starts at 800000000 + 432000 = 800432000, still before the week ends at
    // 800604799. A start inside the week is therefore not enough to pass.
    store->periods = {week, std::make_shared<HistoryPeriod>(running, 2, monday + 5 * 86400, 30)};
    EXPECT_EQ(raisedReason([&] { run("testHistoryPeriodIndex"); }), expected);
}

// ---- Exports ----

TEST_F(ExchangeTestCasesTest, WorkoutEncodingLogsTheWorkoutAndItsDecodedCopy)
{
    const auto read = MRGPXExchange::sharedInstance().unarchiveElementsFromTCXWithData(
        contentsOf(QDir(fixtureFolder()).filePath(QStringLiteral("activity.tcx"))).toUtf8());
    ASSERT_TRUE(read && read->workouts.size() == 1);
    sources->shown = Shown::Diary;
    sources->diaryBrowserDouble.workout = read->workouts[0];
    const QString logged = runAndCapture("testWorkoutEncoding");
    const qsizetype workoutLine = logged.indexOf(QStringLiteral("workout: "));
    const qsizetype decodedLine = logged.indexOf(QStringLiteral("decoded: "));
    ASSERT_GE(workoutLine, 0) << logged.toStdString();
    // Fatal checks, because the position is used to cut the text below. They also fix the order:
    // the decoded copy is logged after the original.
    ASSERT_GT(decodedLine, workoutLine) << logged.toStdString();
    EXPECT_FALSE(logged.mid(decodedLine).startsWith(QStringLiteral("decoded: (null)"))) << logged.toStdString();
}

TEST_F(ExchangeTestCasesTest, ExportsOfTheActiveRouteReadBackWithOutsideTools)
{
    showSelectedRoute();
    run("testTCXExport");
    run("testExportSelectedRouteAsPlist");
    run("testGPXAsRrte");

    // With --noout the tool prints nothing but its messages, and exit code 0 means the file
    // matches the schema. The test needs xmllint on the machine; without it the code is -1.
    const auto [tcxCode, tcxOutput] =
        runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                            moraveltest::sourcePath(QStringLiteral("tests/data/TrainingCenterDatabasev2.xsd")),
                                            onDesktop("export.tcx")});
    EXPECT_EQ(tcxCode, 0) << tcxOutput.toStdString();
    EXPECT_TRUE(contentsOf(onDesktop("export.tcx")).contains(QStringLiteral("<Course>")));

    // The old-style text form, which plistlib does not read: the platform's reader does.
    platform::Error error;
    // Starts as Xml on purpose, so that finding OpenStep afterwards proves that read() detected
    // the format.
    platform::PropertyList::Format format = platform::PropertyList::Format::Xml;
    // If reading fails, toMap() gives an empty map, and the name check below then prints the
    // reader's error.
    const QVariantMap plist =
        platform::PropertyList::read(contentsOf(onDesktop("Export.plist")).toUtf8(), &error, &format).toMap();
    EXPECT_EQ(format, platform::PropertyList::Format::OpenStep);
    EXPECT_EQ(plist.value(QStringLiteral("name")).toString(), QStringLiteral("Walk")) << error.localizedDescription().toStdString();
    EXPECT_FALSE(plist.value(QStringLiteral("trackPoints")).toList().isEmpty());

    const auto [gpxCode, gpxOutput] =
        runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                            moraveltest::sourcePath(QStringLiteral("tests/data/gpx.xsd")), onDesktop("rte.gpx")});
    EXPECT_EQ(gpxCode, 0) << gpxOutput.toStdString();
    // The schema shows only that the file is well built. Reading it back shows that the content
    // survived.
    const auto back = MRGPXExchange::sharedInstance().unarchiveRouteFromGPXWithFile(onDesktop("rte.gpx"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), QStringLiteral("Walk"));
}

TEST_F(ExchangeTestCasesTest, BoundaryRouteIsPreviewedAndWrittenAfterTheRoute)
{
    showSelectedRoute();
    run("testBoundaryRoute");
    const auto preview = document->map().previewRoute();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->name(), QStringLiteral("{Walk}"));
    // The branch to E and back is part of the boundary.
    EXPECT_EQ(preview->sections().size(), route->sections().size() + 2);

    const auto read = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithFile(onDesktop("export.gpx"));
    ASSERT_TRUE(read);
    // Fatal, because both entries are indexed below. The order counts: the selected route comes
    // first and its boundary second.
    ASSERT_EQ(read->routes.size(), 2);
    EXPECT_EQ(read->routes[0]->name(), QStringLiteral("Walk"));
    EXPECT_EQ(read->routes[1]->name(), QStringLiteral("{Walk}"));
}

TEST_F(ExchangeTestCasesTest, ExportCommandCasesOpenTheExportPane)
{
    showSelectedRoute();
    // The list of routes is set in addition to the single selected route, as the pane is expected
    // to receive a list.
    sources->routesBrowserDouble.routes = {route};
    run("testRouteExportController");
    auto pane = factory->routeExport.lock();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->exportMode, RouteExportController::ExportToFileMode);
    EXPECT_EQ(pane->exportRoutes, QList<MRRoutePtr>{route});

    document->dispose();
    // The second case starts with an empty pane stack, so the pane found afterwards is its own.
    // The sources double is handed over with the route still selected.
    document = ExchangeDocument::make();
    document->setDocumentWindow(&window);
    document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
    document->panelHost().setSourceController(sources);
    run("testExportGPXWorkout");
    pane = factory->routeExport.lock();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->exportMode, RouteExportController::SendToGPSUnitMode);
}

TEST_F(ExchangeTestCasesTest, GoogleEarthCaseSendsTheSelectedRoute)
{
    class Exporter : public TNRouteToGoogleEarthExporter
    {
    public:
        // Answers true whatever is installed on the machine, so the case gets as far as sending.
        bool isGoogleEarthInstalled() const override { return true; }
        bool sendRouteToGoogleEarthWithName(const QString &name, const std::shared_ptr<GeoLocationTrack> &,
                                            platform::Error *) override
        {
            sent.append(name);
            // Reports success, which is why the test can expect that the document presented no
            // error.
            return true;
        }
        QStringList sent;
    };
    const auto exporter = std::make_shared<Exporter>();
    TNRouteToGoogleEarthExporter::setSharedTNRouteToGoogleEarthExporter(exporter);
    run("testGoolgleEarthView");
    // The counter-check without a selection, made while the exporter is already installed, so an
    // unwanted send would be seen.
    EXPECT_TRUE(exporter->sent.isEmpty()) << "no route selected";
    showSelectedRoute();
    run("testGoolgleEarthView");
    // Withdrawn here because TearDown does not reset this shared object. EXPECT failures above do
    // not end the test, so this line is still reached after one.
    TNRouteToGoogleEarthExporter::setSharedTNRouteToGoogleEarthExporter(nullptr);
    EXPECT_EQ(exporter->sent, QStringList{QStringLiteral("Walk")});
    EXPECT_TRUE(document->errors.isEmpty());
}

} // namespace MyDocumentExchangeTestCasesTests
