// The workout import window over a real activity store: which workouts of a source it lists,
// which it checks and where it would enter them, how a second file and an empty one end, and
// what the import button writes into the diary file.

#include "../Diary/DiaryTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "AbstractHistoryImporter.h"
#include "MRImportItem.h"
#include "Converter/MRGPXExchange.h"
#include "WorkoutCourseImportController.h"

#include "ImportExport/MRHelperApplicationsManager.h"
#include "Diary/WorkoutLapCell.h"
#include "Document/MyDocument.h"

#include "HVActionToolbarItem.h"
#include "HVExtendedArrayController.h"
#include "HVLabelGridView.h"
#include "HVTaskQueue.h"
#include "HVUndoManager.h"
#include "MRWorkoutLap.h"
#include "MRRoute.h"
#include "MRTrackController.h"
#include "TestSupport.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QMutex>
#include <QSet>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace diarytest;

namespace WorkoutCourseImportControllerTests {

// Workouts by the path of the file that "holds" them, and the order in which the background
// passes of all files ran.
struct FakeFiles
{
    // The importers' passes run in the background while the test body runs on the main thread, so
    // the other members are touched only with this lock held. It is not recursive: code that
    // already holds it must not call file(), which takes it again.
    QMutex lock;
    // The key is the whole path, or for a helper importer the folder string its factory passes as
    // context. A key that is not there reads as an empty list, which makes an empty source.
    QHash<QString, QList<std::shared_ptr<MRWorkout>>> workouts;
    // An entry is "list " or "load " and the last component of the path: "/some/dir/a.fake" gives
    // "list a.fake". Files of the same name in two directories would look alike here.
    QStringList passes;
    // Files whose decoding also gives the routes of its workouts, as the file importers do, and
    // the routes it gave.
    QSet<QString> withRoutes;
    // Holds the very objects handed to the window, so a test can tell by pointer whether the
    // window kept a route or made another.
    QHash<QString, QList<std::shared_ptr<MRRoute>>> routes;
    // Applied to the routes of a file once they are made.
    QHash<QString, std::function<void(MRRoute &)>> routeChanges;
};

// One store for the whole process, because the importers are made by registered factories that
// pass them nothing but a controller and a context. SetUp must empty it, or the workouts and
// passes of an earlier test would still be there.
FakeFiles &fakeFiles()
{
    static FakeFiles files;
    return files;
}

// Lists one item per workout of its file, dated by it, and decodes each into its workout.
class FakeFileImporter : public AbstractHistoryImporter
{
public:
    using AbstractHistoryImporter::AbstractHistoryImporter;

    // Lists without decoding: the item gets the workout's date and its index in the file's list,
    // and loadContentItem later finds the workout by that index. The list stored for a path must
    // therefore stay as it is between the two passes.
    void loadList() override
    {
        QList<std::shared_ptr<MRWorkout>> workouts;
        {
            // The list is copied and the pass noted in one locked step; the lock is released
            // before the items are handed to the window, so nothing the window does in return can
            // wait on it.
            QMutexLocker locker(&fakeFiles().lock);
            workouts = fakeFiles().workouts.value(context().toString());
            fakeFiles().passes.append(QStringLiteral("list ") + context().toString().section(QLatin1Char('/'), -1));
        }
        ItemList items;
        for (int i = 0; i < workouts.size(); ++i) {
            auto item = MRImportItem::importItem();
            item->setDate(workouts.at(i)->date());
            // The index stands in for the data a real importer would decode. It is read back with
            // toInt(): the second workout of a file has decode data 1.
            item->setDecodeData(i);
            items.append(item);
        }
        setScheduledItems(items);
        addRouteItems(items);
    }

    // Runs once per item that gets decoded, so a file with two wanted workouts leaves two "load"
    // entries in passes. The lock is held to the end, also while routes are made and changed, so a
    // function in routeChanges must not take it.
    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override
    {
        QMutexLocker locker(&fakeFiles().lock);
        fakeFiles().passes.append(QStringLiteral("load ") + context().toString().section(QLatin1Char('/'), -1));
        MRImportResult result;
        // Both lookups use value(), which answers a missing path or an index past the end with a
        // default. The result would then hold a null workout rather than crash here.
        result.workouts.append(fakeFiles().workouts.value(context().toString()).value(item->decodeData().toInt()));
        if (fakeFiles().withRoutes.contains(context().toString())) {
            // Made from the workout just put into the result, so route and workout belong
            // together, and the workout's name must already be set by then.
            result.routes = MRGPXExchange::sharedInstance().routesForWorkouts(result.workouts);
            // A path without an entry gives an empty std::function, which tests false, so the
            // routes stay as they were made.
            if (const auto change = fakeFiles().routeChanges.value(context().toString()))
                for (const auto &route : std::as_const(result.routes))
                    change(*route);
            // The first item of a path creates the entry and later ones append to it. This comes
            // after the change, so the recorded routes are in the state in which the window
            // receives them.
            fakeFiles().routes[context().toString()].append(result.routes);
        }
        return result;
    }
};

// The route document the window serves, with the errors it was asked to present.
class ImportDocument : public MyDocument
{
public:
    // Construction and init() are two steps; a document made with std::make_shared alone would not
    // have been initialised.
    static std::shared_ptr<ImportDocument> make()
    {
        auto document = std::make_shared<ImportDocument>();
        document->init();
        return document;
    }
    // Records the error and reports it as not recovered from. The document is made anew for each
    // test, so the size of errors is the number of errors presented since SetUp.
    bool presentError(const platform::Error &error) override
    {
        errors.append(error);
        return false;
    }
    // Kept here rather than shown: an alert nobody answers would stay the application's active
    // window after the test, its Cancel button taking the Escape key of every later test.
    void warnUserForMissingHelperApplication(const QString &name, const QString &) override
    {
        missingHelpers.append(name);
    }
    QList<platform::Error> errors;
    QStringList missingHelpers;
};

// Pins down what the window takes from outside: the time is fixed at noon on 1 June 2024, the held
// modifier keys are a member variable, and files with the suffix "fake" are served from memory.
// These settings are process-wide, so TearDown has to take the key source, the clock and the
// shared diary window back.
class WorkoutImportWindowTest : public DiaryTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it supplies the diary window that the next line makes the
        // shared one.
        DiaryTest::SetUp();
        DiaryWindowController::setSharedInstance(window);
        WorkoutCourseImportController::registerFileImporter(
            QStringLiteral("fake"), QString(),
            [](const std::shared_ptr<WorkoutCourseImportController> &controller, const QString &context) {
                return std::make_shared<FakeFileImporter>(controller, context);
            });
        // The lambda reads the member each time it is asked, so a test presses or releases keys by
        // assigning to modifiers. It captures this, so it must be removed before the fixture goes
        // away.
        WorkoutCourseImportController::setModifierFlagsSource([this] { return modifiers; });
        // Whether a workout starts checked depends on its age, so a running clock would change the
        // outcome with the day of the test run. Against this date 2024-05-30 is two days old and
        // 2024-04-02 is sixty.
        WorkoutCourseImportController::setClock([] { return at(QStringLiteral("2024-06-01T12:00:00")); });
        // Hidden dates live in the user defaults and outlast a test. They are removed here as well
        // as in TearDown, so that a value left by an interrupted run cannot hide workouts from
        // this one.
        platform::UserDefaults::standard().removeObjectForKey(WorkoutCourseImportController::IgnoreDatesDefaultsKey);
        {
            QMutexLocker locker(&fakeFiles().lock);
            fakeFiles().workouts.clear();
            fakeFiles().passes.clear();
            fakeFiles().withRoutes.clear();
            fakeFiles().routes.clear();
            fakeFiles().routeChanges.clear();
        }
        document = ImportDocument::make();
        // The window gets a plain pointer to the document and does not own it, so the document has
        // to outlive the window.
        importWindow = std::make_shared<WorkoutCourseImportController>(document.get());
        // The window is loaded but not opened. The tests can then use its ib views directly,
        // without the launch pane coming in between.
        importWindow->loadedWindow();
        importWindow->setImportType(WorkoutCourseImportController::FileImportType);
    }

    // Undoes SetUp roughly backwards. The window is closed, disposed of and released before the
    // document it points to.
    void TearDown() override
    {
        if (importWindow) {
            importWindow->close();
            importWindow->dispose();
        }
        importWindow.reset();
        document->dispose();
        document.reset();
        // The source set in SetUp refers to this fixture object, which gtest destroys after
        // TearDown; left in place it would read freed memory in the next test.
        WorkoutCourseImportController::setModifierFlagsSource(nullptr);
        WorkoutCourseImportController::setClock(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(WorkoutCourseImportController::IgnoreDatesDefaultsKey);
        // Has to happen before the base tears down, as the shared instance is the base's window.
        DiaryWindowController::setSharedInstance(nullptr);
        DiaryTest::TearDown();
    }

    // Writes nothing to disk: the path is just the key under which FakeFileImporter finds the
    // workouts. The suffix chooses the importer, so names end in ".fake" except where a helper
    // importer is given the path as its folder. Using a name again replaces its workouts.
    QString file(const QString &name, const QList<std::shared_ptr<MRWorkout>> &workouts)
    {
        const QString path = dir.filePath(name);
        QMutexLocker locker(&fakeFiles().lock);
        fakeFiles().workouts.insert(path, workouts);
        return path;
    }

    // Reads the file in the window and waits until its importers are done.
    void readFile(const QString &path)
    {
        platform::Error error;
        // Success means that the file was accepted and its import scheduled; the items arrive
        // while the main loop runs, hence the wait that follows.
        ASSERT_TRUE(importWindow->updateDataSourceWithFile(path, &error));
        ASSERT_TRUE(moraveltest::runMainLoopUntil([this] { return !importWindow->importScheduled(); }));
    }

    // One text per listed item, for example "2024-05-30T07:00:00Z checked", or the date alone when
    // it is unchecked. The list is sorted, so the comparisons do not depend on the order in which
    // the window holds its items. An item without a date must not be listed when this is called.
    QStringList listedDates() const
    {
        QStringList dates;
        for (const auto &item : importWindow->routeItems())
            dates.append(item->date()->toDateTime().toString(Qt::ISODate) + (item->checked() ? " checked" : ""));
        dates.sort();
        return dates;
    }

    // Asks the command line tool in a process of its own, so it sees what has been saved to the
    // file and not the unsaved objects of the open store. The answer comes trimmed: a count of one
    // is "1" without its line end. Errors fail the test but do not stop it.
    static QString sqlite(const QString &path, const QString &sql)
    {
        QProcess shell;
        shell.start(QStringLiteral("/usr/bin/sqlite3"), {path, sql});
        // The limit is 30 seconds. It also fails when the program could not be started, so a
        // machine without the tool shows up here.
        EXPECT_TRUE(shell.waitForFinished(30000));
        const QString problems = QString::fromUtf8(shell.readAllStandardError()).trimmed();
        EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    }

    // The modifier keys held at the moment, as the window sees them; 0 means none. The window asks
    // when it needs them, so a test keeps the value for the whole action it concerns and then sets
    // it back to 0.
    quint64 modifiers = 0;
    std::shared_ptr<ImportDocument> document;
    std::shared_ptr<WorkoutCourseImportController> importWindow;
};

// Goes through the import in stages instead of using readFile, because the unchecked state exists
// only between the arrival of the workout and the end of loading.
TEST_F(WorkoutImportWindowTest, ALoneOldWorkoutIsCheckedOnlyOnceLoadingHasFinished)
{
    // 60 days before the window's "now": too old to start checked; alone in its file it is the
    // one the user means, so the end of loading checks it.
    const QString path = file(QStringLiteral("old.fake"), {workoutAt(at("2024-04-02T08:00:00"), 20)});
    platform::Error error;
    ASSERT_TRUE(importWindow->updateDataSourceWithFile(path, &error));
    // The main loop has not run since the call, so the import is still pending and the spinner
    // must be on.
    EXPECT_TRUE(importWindow->importScheduled());
    // The window was never shown, so isVisible() would be false in either case. isVisibleTo()
    // tells whether the spinner would show if the pane did.
    EXPECT_TRUE(importWindow->progressIndicator()->isVisibleTo(importWindow->ibImportPane));
    // Waits for the decoded workout, not just for the row: the list pass adds the item first and
    // the workout follows with the load pass.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([this] {
        const auto items = importWindow->routeItems();
        return items.size() == 1 && items.first()->workout();
    }));
    // Loading may finish within the same wait as the decoding. The intermediate state is then
    // already over, and the check is left out rather than failing by chance of timing.
    if (importWindow->importScheduled()) {
        EXPECT_FALSE(importWindow->routeItems().first()->checked());
    }
    ASSERT_TRUE(moraveltest::runMainLoopUntil([this] { return !importWindow->importScheduled(); }));
    EXPECT_EQ(listedDates(), QStringList{"2024-04-02T08:00:00Z checked"});
    EXPECT_FALSE(importWindow->progressIndicator()->isVisibleTo(importWindow->ibImportPane));
    // Its diary: the running diary of the athlete (the workout's sport kind 0 takes the active one).
    EXPECT_EQ(importWindow->routeItems().first()->targetSportDiary(), diary);
}

TEST_F(WorkoutImportWindowTest, RecentWorkoutsStartCheckedAndOldOnesDoNot)
{
    // The two are 2 and 42 days old. With two workouts in the file the rule for a lone one does
    // not apply, so the older one stays unchecked when loading ends.
    const QString path = file(QStringLiteral("mixed.fake"), {workoutAt(at("2024-05-30T07:00:00"), 20),
                                                            workoutAt(at("2024-04-20T07:00:00"), 20)});
    readFile(path);
    EXPECT_EQ(listedDates(), (QStringList{"2024-04-20T07:00:00Z", "2024-05-30T07:00:00Z checked"}));
}

// A GPX track without times (a planned walk) gives a workout without time: its row keeps the
// date the file gives, not the reference date 2001-01-01 its start 0 would read as.
TEST_F(WorkoutImportWindowTest, AnUntimedGPXTrackIsListedWithTheFileDate)
{
    // Read by the importer for real GPX files, not by the fake one. The time in the metadata is
    // the one date in the whole file; the track points carry none.
    QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                     "<metadata><time>2024-05-31T18:00:00Z</time></metadata><trk><name>Ridge</name><trkseg>\n";
    // Fifty points, each 0.0001 degrees further north, about 11 m, so the track is some 540 m
    // long. The seven fixed decimals keep such small steps from being rounded away: the second
    // point is written as 46.5001000.
    for (int i = 0; i < 50; ++i)
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"7.9\"/>\n").arg(46.5 + i * 0.0001, 0, 'f', 7).toUtf8();
    gpx += "</trkseg></trk></gpx>\n";
    const QString path = dir.filePath(QStringLiteral("untimed.gpx"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gpx);
    // Closing writes out what is still buffered; without it the importer could read a truncated
    // file.
    out.close();
    readFile(path);
    ASSERT_EQ(importWindow->routeItems().size(), 1);
    const auto item = importWindow->routeItems().first();
    ASSERT_TRUE(item->workout());
    EXPECT_FALSE(item->workout()->hasTime());
    // A date may be missing, and the next line dereferences it, so this has to be an ASSERT.
    ASSERT_TRUE(item->date());
    EXPECT_EQ(item->date()->toDateTime().toString(Qt::ISODate), QStringLiteral("2024-05-31T18:00:00Z"));
}

// Three workouts on three days: the 28th is in the diary, the 29th is hidden and the 30th is new.
// What is listed then depends on the Shift key alone.
TEST_F(WorkoutImportWindowTest, WorkoutsAlreadyInTheDiaryOrHiddenAreListedOnlyWithShift)
{
    entry(at("2024-05-28T07:00:00"));
    WorkoutCourseImportController::t_setIgnoredRouteItems({at("2024-05-29T07:00:00")});
    // A function rather than a list, so each run gets workouts of its own and nothing the window
    // did to them in the first run carries over into the second.
    const auto workouts = [] {
        return QList<std::shared_ptr<MRWorkout>>{workoutAt(at("2024-05-28T07:00:00"), 20),
                                                 workoutAt(at("2024-05-29T07:00:00"), 20),
                                                 workoutAt(at("2024-05-30T07:00:00"), 20)};
    };
    const struct
    {
        quint64 modifiers;
        QStringList listed;
    } cases[] = {
        {0, {"2024-05-30T07:00:00Z checked"}},
        // Held while the items arrive: all listed; the one already in the diary unchecked. The
        // hidden date is not decoded by the importer at all.
        {platform::ModifierFlagShift, {"2024-05-28T07:00:00Z", "2024-05-30T07:00:00Z checked"}},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(run);
        // Reading a file adds to the list, so the rows of the run before have to go first.
        importWindow->removeAllRouteItems();
        modifiers = c.modifiers;
        // The counter gives each run its own file name, week1.fake and then week2.fake. The
        // modifiers are set before the read because they count while the items arrive.
        readFile(file(QStringLiteral("week%1.fake").arg(++run), workouts()));
        EXPECT_EQ(listedDates(), c.listed);
    }
    // The window's own hiding rule also covers hidden dates that reach it another way.
    modifiers = 0;
    // Has a date but no workout: the rule must decide by the date alone.
    auto item = MRImportItem::importItem();
    item->setDate(at("2024-05-29T07:00:00"));
    EXPECT_TRUE(importWindow->ignoreRouteItem(item));
    modifiers = platform::ModifierFlagShift;
    EXPECT_FALSE(importWindow->ignoreRouteItem(item));
}

TEST_F(WorkoutImportWindowTest, ASecondFileIsReadAfterTheFirstAndAddsToTheList)
{
    const QString first = file(QStringLiteral("a.fake"), {workoutAt(at("2024-05-30T07:00:00"), 20),
                                                         workoutAt(at("2024-05-31T07:00:00"), 20)});
    const QString second = file(QStringLiteral("b.fake"), {workoutAt(at("2024-05-25T07:00:00"), 20)});
    platform::Error error;
    // Neither call runs the main loop, so the second file is requested while the first is still
    // waiting. Both imports are then scheduled at the same time.
    ASSERT_TRUE(importWindow->updateDataSourceWithFile(first, &error));
    ASSERT_TRUE(importWindow->updateDataSourceWithFile(second, &error));
    EXPECT_EQ(importWindow->scheduledImports().size(), 2);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([this] { return !importWindow->importScheduled(); }));
    EXPECT_EQ(importWindow->routeItems().size(), 3);
    QMutexLocker locker(&fakeFiles().lock);
    // The first file is listed and decoded completely, with one load for each of its two workouts,
    // before the second is even listed. Passes of two importers running side by side would be
    // interleaved here.
    EXPECT_EQ(fakeFiles().passes, (QStringList{"list a.fake", "load a.fake", "load a.fake", "list b.fake", "load b.fake"}));
}

TEST_F(WorkoutImportWindowTest, AnEmptySourceQueuesTheNothingToImportAlertAndAnUnknownFileIsRefused)
{
    readFile(file(QStringLiteral("empty.fake"), {}));
    EXPECT_TRUE(importWindow->routeItems().isEmpty());
    // The queue names a task by the address of its target and the name of its method. The same
    // text has to be built here, or the lookup would find nothing whether or not the alert was
    // queued.
    const QString alert = QString::asprintf("%p_%s", static_cast<const void *>(importWindow.get()),
                                            "presentNothingAvailableForImportAlert");
    EXPECT_TRUE(HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(alert));
    // A second request before it runs merges with the first.
    readFile(file(QStringLiteral("empty2.fake"), {}));
    // The alert has been queued but has not run. Taking it out of the queue keeps it from opening
    // during the rest of the test, and from running after the window is disposed of.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(alert);

    platform::Error error;
    // No importer is registered for this suffix, so the request fails at once and nothing needs
    // waiting for. The file does not exist either; the suffix is enough to refuse it.
    EXPECT_FALSE(importWindow->updateDataSourceWithFile(dir.filePath(QStringLiteral("notes.txt")), &error));
    // The messages are compared with the window's own strings by key, so the test holds in any
    // language.
    EXPECT_EQ(error.localizedDescription(), importWindow->localizedStringForKey(QStringLiteral("unknownFileType")));
    EXPECT_EQ(error.localizedRecoverySuggestion(),
              importWindow->localizedStringForKey(QStringLiteral("cannotImportFileTypeWithKnownFileTypes")));
    EXPECT_EQ(error.code(), 0);
    // A refused file leaves no spinner behind.
    EXPECT_FALSE(importWindow->progressIndicator()->isVisibleTo(importWindow->ibImportPane));
}

// Hands a finished result to the window, so no importer and no loading pass takes part.
TEST_F(WorkoutImportWindowTest, AnImportDictionaryListsEachWorkoutOnceAndChecksALoneOne)
{
    MRImportResult dict;
    auto workout = workoutAt(at("2024-03-01T07:00:00"), 20);
    workout->setIdentifier(QStringLiteral("same"));
    auto twin = workoutAt(at("2024-03-02T07:00:00"), 20);
    // The twin has another date but the same identifier: the identifier decides that both are one
    // workout, and the first in the list is kept.
    twin->setIdentifier(QStringLiteral("same"));
    dict.workouts = {workout, twin};
    importWindow->addRouteItemsWithImportDict(dict);
    ASSERT_EQ(importWindow->routeItems().size(), 1);
    // The workout is 92 days old and would not start checked for its age; it is checked because it
    // is the only one listed.
    EXPECT_TRUE(importWindow->routeItems().first()->checked());
    EXPECT_EQ(importWindow->checkedWorkouts(), QList<std::shared_ptr<MRWorkout>>{workout});
    ASSERT_TRUE(importWindow->importResult());

    // A dictionary without workouts lists nothing but is still held.
    auto empty = std::make_shared<WorkoutCourseImportController>(document.get());
    MRImportResult routesOnly;
    routesOnly.routes.append(MRRoute::routeWithWorkout(workoutAt(at("2024-03-03T07:00:00"), 5)));
    empty->addRouteItemsWithImportDict(routesOnly);
    EXPECT_TRUE(empty->routeItems().isEmpty());
    EXPECT_TRUE(empty->importResult());
    // TearDown knows only importWindow, so a window made inside a test has to be disposed of by
    // the test, while the document still exists.
    empty->dispose();
}

TEST_F(WorkoutImportWindowTest, ImportWritesTheCheckedWorkoutsAndSavesTheStore)
{
    const QString storePath = dir.filePath(QStringLiteral("ActivityStore.sqlite"));
    // Saving first brings the store file up to date, so that the count taken next is a true
    // starting point and the difference afterwards comes from the import.
    store->save();
    const QString before = sqlite(storePath, QStringLiteral("SELECT count(*) FROM ASWorkoutSummary WHERE belongsToSportDiary IS NOT NULL"));
    readFile(file(QStringLiteral("two.fake"), {workoutAt(at("2024-05-30T07:00:00"), 20),
                                               workoutAt(at("2024-05-31T07:00:00"), 20)}));
    ASSERT_EQ(importWindow->checkedRouteItems().size(), 2);
    // This copy keeps the items alive and within reach after the import has closed the window.
    const auto items = importWindow->routeItems();
    // Both values are set on the item and not on the workout, so finding them in the entry shows
    // that the import carries over what the user typed in.
    items.first()->setComment(QStringLiteral("windy"));
    items.first()->setWeight(71.5);
    importWindow->import(nullptr);
    // Counted in the file itself: it grows by exactly the two checked workouts, which also proves
    // that the import saved the store.
    EXPECT_EQ(sqlite(storePath, QStringLiteral("SELECT count(*) FROM ASWorkoutSummary WHERE belongsToSportDiary IS NOT NULL")), QString::number(before.toInt() + 2));
    EXPECT_TRUE(importWindow->isClosed());
    const auto written = window->entryForDate(items.first()->workout()->date(), diary);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->comment(), QStringLiteral("windy"));
    EXPECT_DOUBLE_EQ(written->valueForKey(QStringLiteral("weight")).toDouble(), 71.5);
    // The link is made in both directions of use: the entry is found by the workout's date, and
    // the workout now carries the identifier of its entry.
    EXPECT_EQ(items.first()->workout()->activityIdentifier(), written->identifier());
}

TEST_F(WorkoutImportWindowTest, NothingCheckedWritesNothingButStillSaves)
{
    const QString storePath = dir.filePath(QStringLiteral("ActivityStore.sqlite"));
    // Put into the store without saving, so the file does not have it yet.
    entry(at("2024-01-01T07:00:00"));
    readFile(file(QStringLiteral("one.fake"), {workoutAt(at("2024-05-30T07:00:00"), 20)}));
    // As the lone workout of its file it was checked when loading ended, so it has to be unchecked
    // by hand.
    importWindow->routeItems().first()->setChecked(false);
    importWindow->import(nullptr);
    // Nothing was imported, so the window stays for the user to choose; a successful import closes
    // it.
    EXPECT_FALSE(importWindow->isClosed());
    // The entry made above was unsaved; the press saved it.
    EXPECT_EQ(sqlite(storePath, QStringLiteral("SELECT count(*) FROM ASWorkoutSummary WHERE belongsToSportDiary IS NOT NULL")), "1");
}

TEST_F(WorkoutImportWindowTest, ADuplicateIsRefusedWithItsErrorAndTheExistingEntryCounts)
{
    const auto existing = entry(at("2024-05-28T07:00:00"));
    // Without Shift the workout already in the diary would not be listed, and there would be no
    // duplicate to import. The key is released again before anything is entered.
    modifiers = platform::ModifierFlagShift;
    readFile(file(QStringLiteral("dup.fake"), {workoutAt(at("2024-05-28T07:00:00"), 20),
                                               workoutAt(at("2024-05-29T07:00:00"), 20)}));
    modifiers = 0;
    QList<std::shared_ptr<MRImportItem>> items = importWindow->routeItems();
    // Puts the duplicate of the 28th first and the new workout of the 29th second, whatever order
    // the window listed them in. The dates are dereferenced, so both items must have one.
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return *a->date() < *b->date(); });
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items.first()->checked());
    platform::Error error;
    // An error and a result can come back together: the duplicate sets the error but does not stop
    // the remaining items. The entries match the items by position, with the existing entry
    // standing in for the duplicate.
    const auto entries = importWindow->addDiaryEntriesForRouteItems(items, &error);
    EXPECT_EQ(error.localizedDescription(), window->localizedStringForKey(QStringLiteral("entryAlreadyExists")));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ(entries->first(), existing);
    EXPECT_NE(entries->last(), existing);

    // Through the button the window stays open with its items.
    items.first()->setChecked(true);
    importWindow->import(nullptr);
    EXPECT_FALSE(importWindow->isClosed());
    EXPECT_EQ(importWindow->routeItems().size(), 2);
    ASSERT_EQ(document->errors.size(), 1);
    EXPECT_EQ(document->errors.first().localizedDescription(),
              window->localizedStringForKey(QStringLiteral("entryAlreadyExists")));
}

TEST_F(WorkoutImportWindowTest, ADeletedTargetDiaryGivesWayToTheActiveOne)
{
    // A second diary beside the active one, so that falling back to the active diary can be told
    // apart from keeping the chosen one.
    const auto other = store->addDiaryWithSportKind(5, athlete);
    ASSERT_TRUE(other);
    auto item = MRImportItem::importItem();
    importWindow->updateRouteItemWithWorkout(item, workoutAt(at("2024-05-30T07:00:00"), 20));
    // Set after updateRouteItemWithWorkout, because the item gets a target diary along with its
    // workout and the choice made here has to be the last.
    item->setTargetSportDiary(other);
    context->deleteObject(other);
    // Makes the context carry out the deletion now, without a save. The item goes on holding the
    // deleted diary, which is the state the import has to notice.
    context->processPendingChanges();
    platform::Error error;
    const auto entries = importWindow->addDiaryEntriesForRouteItems({item}, &error);
    ASSERT_TRUE(entries);
    // Falling back is not reported as an error: the entry is made, in the active diary.
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_EQ(platform::objectFromVariant<ASSportDiary>(entries->first()->valueForKey(QStringLiteral("belongsToSportDiary"))),
              store->activeSportDiary());
}

// A workout along a street: the samples of workoutAt, placed.
std::shared_ptr<MRWorkout> placedWorkoutAt(platform::Date start)
{
    auto workout = workoutAt(start, 20);
    int minute = 0;
    // The list holds shared pointers, so setting a position changes the workout's own samples and
    // not copies of them.
    for (const auto &point : workout->trackPoints()) {
        point->setLatitude(47.37 + 0.0015 * minute++);
        point->setLongitude(8.54);
    }
    return workout;
}

// The route the decoding made of a workout is the item's route: the window does not measure the
// samples into a second one. A route that no longer is the workout's as the window would make it
// is made again, and a workout that came without a route gets one.
TEST_F(WorkoutImportWindowTest, TheImportersRouteOfAWorkoutIsTheItemsRouteUnlessItNoLongerFollowsTheWorkout)
{
    const struct
    {
        const char *name;
        bool importerRoutes;
        QString workoutName;
        // Applied to the importer's route after the decoding, before the window takes it.
        std::function<void(MRRoute &)> change;
        // True when the item must end up with the very object the importer made. It is false for a
        // route made again and also where the importer made none.
        bool kept;
    } cases[] = {
        {"named", true, QStringLiteral("Morning run"), nullptr, true},
        {"unnamed", true, QString(), nullptr, true},
        {"renamed route", true, QStringLiteral("Morning run"), [](MRRoute &route) { route.setName(QStringLiteral("Other")); }, false},
        {"no route from the importer", false, QStringLiteral("Morning run"), nullptr, false},
    };
    int day = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        importWindow->removeAllRouteItems();
        // The day is padded to two digits, "2024-05-01" for the first case, since the date is
        // parsed from text. Each case has a day of its own.
        const auto workout = placedWorkoutAt(at(QStringLiteral("2024-05-%1T07:00:00").arg(day++, 2, 10, QLatin1Char('0'))));
        // Named before the file is registered: the importer makes the route from this workout
        // during decoding, and the route's name is later compared with the workout's.
        workout->setName(c.workoutName);
        const QString path = file(QStringLiteral("%1.fake").arg(QLatin1String(c.name)), {workout});
        {
            // Has to be in place before readFile, as the importer looks both up in its background
            // pass.
            QMutexLocker locker(&fakeFiles().lock);
            if (c.importerRoutes)
                fakeFiles().withRoutes.insert(path);
            if (c.change)
                fakeFiles().routeChanges.insert(path, c.change);
        }
        readFile(path);
        const auto items = importWindow->routeItems();
        ASSERT_EQ(items.size(), 1);
        const auto route = items.first()->route();
        ASSERT_TRUE(route);
        QList<std::shared_ptr<MRRoute>> given;
        {
            QMutexLocker locker(&fakeFiles().lock);
            given = fakeFiles().routes.value(path);
        }
        EXPECT_EQ(given.size(), c.importerRoutes ? 1 : 0);
        // Compares pointers, so an equal but newly made route does not count as kept. In the
        // renamed case the route says "Other" and the workout "Morning run", and the window
        // replaces it.
        EXPECT_EQ(!given.isEmpty() && route == given.first(), c.kept);
        // Whichever it is, it is the route of this workout as the window makes it.
        EXPECT_EQ(route->workout(), workout);
        // Route and workout have to point at each other; a route made again must not leave the
        // workout with the one it replaced.
        EXPECT_EQ(workout->route(), std::static_pointer_cast<MRWorkoutRoute>(route));
        // A route of an unnamed workout goes by its own identifier. That has to count as matching
        // too, or the unnamed case would have its route made again for nothing.
        EXPECT_EQ(route->name(), c.workoutName.isEmpty() ? route->identifier() : c.workoutName);
        EXPECT_EQ(route->arrangedRoutePoints().size(), workout->workoutPoints().size());
        // The yardstick is a route over a second workout made of the same points, so the distance
        // is not compared with the route being tested.
        const auto fresh = MRRoute::routeWithWorkout(MRWorkout::workoutWithWorkoutPoints(workout->workoutPoints()));
        ASSERT_TRUE(fresh);
        EXPECT_DOUBLE_EQ(route->distance(), fresh->distance());
    }
}

TEST_F(WorkoutImportWindowTest, AWorkoutWithoutPositionsIsLinkedToTheBorrowedRouteAndOneWithPositionsIsNot)
{
    // One route for both cases, made from a workout that is not itself imported.
    const auto borrowed = MRRoute::routeWithWorkout(placedWorkoutAt(at("2024-05-01T07:00:00")));
    ASSERT_TRUE(borrowed);
    const struct
    {
        std::shared_ptr<MRWorkout> workout;
        bool linked;
    } cases[] = {
        // The samples of workoutAt have no positions.
        {workoutAt(at("2024-05-30T07:00:00"), 20), true},
        {placedWorkoutAt(at("2024-05-31T07:00:00")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.linked);
        auto item = MRImportItem::importItem();
        importWindow->updateRouteItemWithWorkout(item, c.workout);
        // Comes after updateRouteItemWithWorkout, which gives an item with positions a route of
        // its own; set earlier, the borrowed route could be replaced.
        item->setRoute(borrowed);
        // The cases share the route, so the link is cleared first: an identifier found afterwards
        // was written by this case.
        borrowed->setActivityIdentifier(QString());
        platform::Error error;
        const auto entries = importWindow->addDiaryEntriesForRouteItems({item}, &error);
        ASSERT_TRUE(entries);
        const auto written = entries->first();
        // The workout is linked to its entry in both cases; the cases differ only in whether the
        // borrowed route is linked too.
        EXPECT_EQ(c.workout->activityIdentifier(), written->identifier());
        EXPECT_EQ(borrowed->activityIdentifier() == written->identifier(), c.linked);
    }
}

TEST_F(WorkoutImportWindowTest, ChangingTheHelperEmptiesTheListAndReadsTheNewSource)
{
    // Two helpers alike except for the identifier. They are marked for direct import and name no
    // program, so there is nothing to launch in this test.
    auto manager = std::make_shared<MRHelperApplicationsManager>(QList<QVariantMap>{
        {{MRHelperApplicationsManager::IdentifierKey, QStringLiteral("test.first")},
         {MRHelperApplicationsManager::ImportTypeKey, QStringLiteral("launch")},
         {MRHelperApplicationsManager::ImportDirectlyKey, true}},
        {{MRHelperApplicationsManager::IdentifierKey, QStringLiteral("test.second")},
         {MRHelperApplicationsManager::ImportTypeKey, QStringLiteral("launch")},
         {MRHelperApplicationsManager::ImportDirectlyKey, true}},
    });
    // Must be in place before the window is made, and it stays for the whole process until the
    // test sets it back to null at its end.
    MRHelperApplicationsManager::setSharedManager(manager);
    const QString firstFolder = file(QStringLiteral("first"), {workoutAt(at("2024-05-30T07:00:00"), 20)});
    const QString secondFolder = file(QStringLiteral("second"), {workoutAt(at("2024-05-20T07:00:00"), 20),
                                                                 workoutAt(at("2024-05-21T07:00:00"), 20)});
    for (const auto &[identifier, folder] : {std::pair{QStringLiteral("test.first"), firstFolder},
                                             std::pair{QStringLiteral("test.second"), secondFolder}}) {
        WorkoutCourseImportController::registerHelperImporter(
            identifier, QString(),
            [folder = folder](const std::shared_ptr<WorkoutCourseImportController> &controller, const QString &) {
                return std::make_shared<FakeFileImporter>(controller, folder);
            });
    }
    manager->setSelectedHelperApplicationIdentifier(QStringLiteral("test.first"), QStringLiteral("launch"));
    auto helperWindow = std::make_shared<WorkoutCourseImportController>(document.get());
    helperWindow->loadedWindow();
    platform::Error error;
    ASSERT_TRUE(helperWindow->updateDataSourcesWithError(&error));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !helperWindow->importScheduled(); }));
    EXPECT_EQ(helperWindow->routeItems().size(), 1);

    manager->setSelectedHelperApplicationIdentifier(QStringLiteral("test.second"), QStringLiteral("launch"));
    // Waits for both conditions together. Right after the selection nothing may be scheduled yet,
    // so waiting for the end of loading alone could return with the old list. Two rows, not three,
    // show that the first helper's workout has gone.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return helperWindow->routeItems().size() == 2 && !helperWindow->importScheduled(); }));
    helperWindow->close();
    helperWindow->dispose();
    // The selection is emptied after the window is disposed of, so this change no longer starts an
    // import in it.
    manager->setSelectedHelperApplicationIdentifier(QString(), QStringLiteral("launch"));
    MRHelperApplicationsManager::setSharedManager(nullptr);
}

// The user opens the window for a helper, changes the helper in the preferences while the
// launch pane shows, then continues: the new helper's source is read once, when continuing.
TEST_F(WorkoutImportWindowTest, ChangingTheHelperWhileTheLaunchPaneShowsListsEachWorkoutOnce)
{
    // These helpers are not marked for direct import, so opening the window stops at the launch
    // pane. Their program names are made up, so a launch attempt ends as an entry in
    // missingHelpers and starts nothing.
    auto manager = std::make_shared<MRHelperApplicationsManager>(QList<QVariantMap>{
        {{MRHelperApplicationsManager::IdentifierKey, QStringLiteral("test.first")},
         {MRHelperApplicationsManager::ImportTypeKey, QStringLiteral("launch")},
         {MRHelperApplicationsManager::ProgramKey, QStringLiteral("moravel-test-no-such-first")}},
        {{MRHelperApplicationsManager::IdentifierKey, QStringLiteral("test.second")},
         {MRHelperApplicationsManager::ImportTypeKey, QStringLiteral("launch")},
         {MRHelperApplicationsManager::ProgramKey, QStringLiteral("moravel-test-no-such-second")}},
    });
    MRHelperApplicationsManager::setSharedManager(manager);
    const QString firstFolder = file(QStringLiteral("first"), {workoutAt(at("2024-05-30T07:00:00"), 20)});
    const QString secondFolder = file(QStringLiteral("second"), {workoutAt(at("2024-05-20T07:00:00"), 20),
                                                                 workoutAt(at("2024-05-21T07:00:00"), 20)});
    for (const auto &[identifier, folder] : {std::pair{QStringLiteral("test.first"), firstFolder},
                                             std::pair{QStringLiteral("test.second"), secondFolder}}) {
        WorkoutCourseImportController::registerHelperImporter(
            identifier, QString(),
            [folder = folder](const std::shared_ptr<WorkoutCourseImportController> &controller, const QString &) {
                return std::make_shared<FakeFileImporter>(controller, folder);
            });
    }
    manager->setSelectedHelperApplicationIdentifier(QStringLiteral("test.first"), QStringLiteral("launch"));
    auto helperWindow = std::make_shared<WorkoutCourseImportController>(document.get());
    helperWindow->open(nullptr);
    ASSERT_TRUE(helperWindow->ibLaunchPane && !helperWindow->ibLaunchPane->isHidden());
    // While the pane waits for the user, no source may be read.
    EXPECT_FALSE(helperWindow->importScheduled());
    // The launch pane launches the helper, whose program is not there.
    EXPECT_EQ(document->missingHelpers, QStringList{QStringLiteral("moravel-test-no-such-first")});

    manager->setSelectedHelperApplicationIdentifier(QStringLiteral("test.second"), QStringLiteral("launch"));
    // The launch pane names the new helper once the window has taken the change.
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return helperWindow->ibLaunchActionButton->text().contains(QStringLiteral("moravel-test-no-such-second")); }));
    EXPECT_FALSE(helperWindow->importScheduled());
    EXPECT_TRUE(helperWindow->routeItems().isEmpty());

    // The button is found by its object name, so renaming it in the pane breaks this test.
    auto *continueButton = helperWindow->ibLaunchPane->findChild<QPushButton *>(QStringLiteral("continueButton"));
    ASSERT_NE(continueButton, nullptr);
    continueButton->click();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !helperWindow->importScheduled(); }));
    // Two rows are the second source read once. A source read on the change as well as on
    // continuing could list its workouts twice, and the first helper's workout would make a third
    // row.
    EXPECT_EQ(helperWindow->routeItems().size(), 2);
    QStringList dates;
    for (const auto &item : helperWindow->routeItems())
        dates.append(item->date()->toDateTime().toString(Qt::ISODate));
    dates.sort();
    EXPECT_EQ(dates, QStringList({at("2024-05-20T07:00:00").toDateTime().toString(Qt::ISODate),
                                  at("2024-05-21T07:00:00").toDateTime().toString(Qt::ISODate)}));
    helperWindow->close();
    helperWindow->dispose();
    manager->setSelectedHelperApplicationIdentifier(QString(), QStringLiteral("launch"));
    MRHelperApplicationsManager::setSharedManager(nullptr);
}

TEST_F(WorkoutImportWindowTest, OptionWhileOpeningSkipsTheLaunchPaneAndReadsTheSourceAtOnce)
{
    auto manager = std::make_shared<MRHelperApplicationsManager>(QList<QVariantMap>{
        {{MRHelperApplicationsManager::IdentifierKey, QStringLiteral("test.agent")},
         {MRHelperApplicationsManager::ImportTypeKey, QStringLiteral("launch")},
         {MRHelperApplicationsManager::ProgramKey, QStringLiteral("moravel-test-no-such-agent")}},
    });
    MRHelperApplicationsManager::setSharedManager(manager);
    manager->setSelectedHelperApplicationIdentifier(QStringLiteral("test.agent"), QStringLiteral("launch"));
    const QString folder = file(QStringLiteral("agent"), {workoutAt(at("2024-05-30T07:00:00"), 20)});
    WorkoutCourseImportController::registerHelperImporter(
        QStringLiteral("test.agent"), QString(),
        [folder](const std::shared_ptr<WorkoutCourseImportController> &controller, const QString &) {
            return std::make_shared<FakeFileImporter>(controller, folder);
        });
    auto helperWindow = std::make_shared<WorkoutCourseImportController>(document.get());
    // The key is held only during open(), which is when the window decides between the launch pane
    // and reading at once. Releasing it afterwards must not change that decision.
    modifiers = platform::ModifierFlagOption;
    helperWindow->open(nullptr);
    modifiers = 0;
    // Asked relative to the window, so the answer is about the pane itself and not about whether
    // the window is on the screen.
    EXPECT_FALSE(helperWindow->ibLaunchPane->isVisibleTo(helperWindow.get()));
    EXPECT_TRUE(helperWindow->importScheduled());
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return helperWindow->routeItems().size() == 1; }));
    // With Option and Command it is another gesture: the launch pane comes first.
    auto launching = std::make_shared<WorkoutCourseImportController>(document.get());
    modifiers = platform::ModifierFlagOption | platform::ModifierFlagCommand;
    launching->open(nullptr);
    modifiers = 0;
    EXPECT_FALSE(launching->importScheduled());
    EXPECT_TRUE(launching->ibLaunchPane && !launching->ibLaunchPane->isHidden());
    // Only the launch pane launches the helper.
    EXPECT_EQ(document->missingHelpers, QStringList{QStringLiteral("moravel-test-no-such-agent")});
    // Inside this loop the name window means the import windows and hides the fixture's diary
    // window.
    for (const auto &window : {helperWindow, launching}) {
        window->close();
        window->dispose();
    }
    manager->setSelectedHelperApplicationIdentifier(QString(), QStringLiteral("launch"));
    MRHelperApplicationsManager::setSharedManager(nullptr);
}


// ---- Details and list edits ----

// The window listing the workouts, as the list pass would, with nothing loading any more.
class ImportDetailsTest : public WorkoutImportWindowTest
{
protected:
    // Adds the workouts directly, without file or importer. The returned list holds everything the
    // window lists, not just what was added, so a test that calls it a second time takes the new
    // item from the end.
    QList<std::shared_ptr<MRImportItem>> list(const QList<std::shared_ptr<MRWorkout>> &workouts)
    {
        for (const auto &workout : workouts)
            EXPECT_TRUE(importWindow->addRouteItemWithWorkout(workout));
        return importWindow->routeItems();
    }

    // Selects the item and runs the selection's queued update at once.
    void select(const std::shared_ptr<MRImportItem> &item)
    {
        importWindow->setSelectedRouteItem(item);
        importWindow->delayedUpdateForImportRoutesSelectionIndexesChange();
    }

    // The identifiers in the order the form shows them. They are those of its last reload, so a
    // test that changed an item by other means has to reload the form first.
    QStringList formRows() const
    {
        QStringList rows;
        for (const auto &row : importWindow->ibSelectionInfoGridView->content())
            rows.append(row->identifier());
        return rows;
    }

    // Runs the queued route update of the selected item.
    void settleRoute()
    {
        importWindow->deferredUpdateForSelectedActivityRouteChange();
    }

    // Takes the date of the workout, not the one stored in the item, so after a split it shows
    // where the part's own points begin.
    static QString dateText(const std::shared_ptr<MRImportItem> &item)
    {
        return item->workout()->date().toDateTime().toString(Qt::ISODate);
    }

    // Date and number of points of each row, for example "2024-05-30T07:02:00Z/1", sorted. The
    // items must all have a workout.
    QStringList listedWorkouts() const
    {
        QStringList listed;
        for (const auto &item : importWindow->routeItems())
            listed.append(QStringLiteral("%1/%2").arg(dateText(item)).arg(item->workout()->workoutPoints().size()));
        listed.sort();
        return listed;
    }
};

TEST_F(ImportDetailsTest, TheDetailAreaShowsTheWantedViewOnlyWhenThereIsSomethingToShow)
{
    QWidget *info = importWindow->ibInfoView;
    QWidget *laps = importWindow->ibWorkoutLapsView;
    QWidget *infoEmpty = importWindow->ibInfoEmptyView;
    QWidget *lapsEmpty = importWindow->ibWorkoutLapsEmptyView;
    // Nothing listed, nothing loading: both buttons give the info-empty view.
    for (int index : {0, 1}) {
        importWindow->toggleDetailViewWithButtonIndex(index);
        EXPECT_EQ(importWindow->installedDetailView(), infoEmpty) << index;
        EXPECT_EQ(importWindow->ibLapsSelectButton->isChecked(), index == 1);
        EXPECT_EQ(importWindow->ibInfoSelectButton->isChecked(), index == 0);
    }

    // Joining is the way to get laps here: the two parts become the two laps of the result, while
    // a workout from workoutAt alone has none.
    auto joined = workoutAt(at("2024-05-30T07:00:00"), 10)->workoutByAppendingWorkout(workoutAt(at("2024-05-30T08:00:00"), 10));
    ASSERT_TRUE(joined && joined->hasLaps());
    const auto items = list({workoutAt(at("2024-05-29T07:00:00"), 10), joined});
    const auto plain = items.at(0);
    const auto lapped = items.at(1);
    // Listing may leave an item selected; the first case needs rows in the list with none of them
    // selected.
    importWindow->setSelectedRouteItem(nullptr);
    importWindow->delayedUpdateForImportRoutesSelectionIndexesChange();
    const struct
    {
        std::shared_ptr<MRImportItem> selected;
        int index;
        QWidget *shown;
    } cases[] = {
        {nullptr, 0, lapsEmpty},
        {plain, 0, info},
        {plain, 1, lapsEmpty},
        {lapped, 1, laps},
        {lapped, 0, info},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.selected == lapped).arg(c.index).toStdString());
        // The wanted view is chosen before the selection changes, so the view has to follow the
        // selection without another press of the button.
        importWindow->toggleDetailViewWithButtonIndex(c.index);
        select(c.selected);
        EXPECT_EQ(importWindow->installedDetailView(), c.shown);
        // The button keeps its state even where an empty view takes the place of the wanted one,
        // so the next item selected can bring that view back.
        EXPECT_EQ(importWindow->selectedDetailButtonIndex(), c.index);
    }
    // The laps table lists the selected workout's laps, each row as high as its lap cell.
    importWindow->toggleDetailViewWithButtonIndex(1);
    select(lapped);
    ASSERT_EQ(importWindow->ibWorkoutLapsController->arrangedObjects().size(), 2);
    EXPECT_EQ(importWindow->workoutLapForRow(1), joined->laps().at(1));
    // Two laps fill rows 0 and 1; a row past them gives null instead of reading beyond the list.
    EXPECT_EQ(importWindow->workoutLapForRow(2), nullptr);
    // The table keeps whole pixels and the cell reports a fraction, hence the rounding.
    EXPECT_EQ(importWindow->ibWorkoutLapsTableView->rowHeight(0),
              std::lround(WorkoutLapCell::cellHeightForLap(joined->laps().at(0))));
}

TEST_F(ImportDetailsTest, TheFormShowsTheRouteRowOnlyForAWorkoutWithoutPositions)
{
    const auto items = list({placedWorkoutAt(at("2024-05-29T07:00:00")), workoutAt(at("2024-05-30T07:00:00"), 10)});
    select(items.at(0));
    // The workout brings its own positions, so there is no route to borrow and its row is missing.
    // The laps row is there although the workout has no laps.
    EXPECT_EQ(formRows(), (QStringList{"targetDiary", "date", "laps", "equipmentTitle", "mood", "weather", "comment"}));
    select(items.at(1));
    EXPECT_TRUE(formRows().contains(QStringLiteral("route")));

    // Values with a figure add their rows, in the form's order.
    auto rich = workoutAt(at("2024-05-31T07:00:00"), 10);
    for (const auto &point : rich->trackPoints()) {
        // Heart rate and temperature belong to workout points, while trackPoints() gives the
        // general type; the cast relies on the samples of workoutAt being workout points.
        auto sample = std::static_pointer_cast<MRWorkoutPoint>(point);
        sample->setHeartRate(150);
        sample->setTemperature(18);
    }
    rich->flush();
    rich->setCalories(420);
    ASSERT_TRUE(rich->hasHeartRate());
    // Two items are already listed, so the new one is taken from the end.
    select(list({rich}).last());
    const QStringList rows{"targetDiary", "date", "calories", "avgHeartRate", "laps", "route",
                           "equipmentTitle", "mood", "weather", "avgTemperature", "comment"};
    QStringList expected = rows;
    // Whether these samples count as having a temperature is left to the workout itself; the form
    // has to agree with its answer either way.
    if (!rich->hasTemperature())
        expected.removeAll(QStringLiteral("avgTemperature"));
    EXPECT_EQ(formRows(), expected);
}

TEST_F(ImportDetailsTest, ABorrowedRouteIsMergedIntoACopyAndNoneRestoresTheWorkoutAsImported)
{
    // Has no positions, which is what makes a borrowed route useful; both routes below come from
    // placed workouts.
    const auto imported = workoutAt(at("2024-05-30T07:00:00"), 10);
    const auto item = list({imported}).first();
    select(item);
    const auto first = MRRoute::routeWithWorkout(placedWorkoutAt(at("2024-05-01T07:00:00")));
    const auto second = MRRoute::routeWithWorkout(placedWorkoutAt(at("2024-05-02T07:00:00")));
    ASSERT_TRUE(first && second);

    // Choosing the route through the selection, as the form's popup does, queues the merge (the
    // test's clock stands still, so the queued update is run here).
    importWindow->routeItemsArrayController()->setValueForKeyPath(platform::toVariant(first), QStringLiteral("selection.route"));
    EXPECT_EQ(item->route(), first);
    EXPECT_TRUE(HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(QString::asprintf(
        "%p_deferredUpdateForSelectedActivityRouteChange", static_cast<const void *>(importWindow.get()))));
    settleRoute();
    const auto mergedFirst = item->workout();
    // The item now has two workouts: the merged copy in use, and the imported one kept aside so
    // that the merge can be taken back.
    EXPECT_EQ(item->savedWorkout(), imported);
    EXPECT_NE(mergedFirst, imported);
    EXPECT_FALSE(mergedFirst->workoutPointsWithCoordinates().isEmpty());
    // The merge must not write positions into the imported workout, or there would be nothing left
    // to go back to.
    EXPECT_TRUE(imported->workoutPointsWithCoordinates().isEmpty());
    EXPECT_EQ(document->map().previewRoute(), first);
    // Still offered: the form keeps the route row for the merged copy.
    importWindow->ibSelectionInfoGridView->reloadData();
    EXPECT_TRUE(formRows().contains(QStringLiteral("route")));

    // A second route: the imported workout is restored first and merged afresh.
    item->setRoute(second);
    settleRoute();
    EXPECT_EQ(item->savedWorkout(), imported);
    // The first merged copy is still held by this test, so a different pointer really means a new
    // workout and not memory used again.
    EXPECT_NE(item->workout(), mergedFirst);
    EXPECT_NE(item->workout(), imported);

    // None: the workout as imported again.
    item->setRoute(nullptr);
    settleRoute();
    EXPECT_EQ(item->workout(), imported);
    // Null is the sign that no route is merged. If the old value stayed, a later change would
    // restore from a workout that is already in use.
    EXPECT_EQ(item->savedWorkout(), nullptr);
    EXPECT_EQ(document->map().previewRoute(), nullptr);
}

TEST_F(ImportDetailsTest, SplittingReplacesTheItemByThePartsBeforeAndAfterThePointAndUndoRestoresIt)
{
    // Three points (0, 1 and 2 minutes).
    const auto item = list({workoutAt(at("2024-05-30T07:00:00"), 2)}).first();
    const struct
    {
        std::size_t index;
        // The expected rows as listedWorkouts() gives them. The point at the split belongs to
        // neither part: of the minutes 0, 1 and 2, a split at index 1 leaves 0 on the left and 2
        // on the right.
        QStringList parts;
    } cases[] = {
        {1, {"2024-05-30T07:00:00Z/1", "2024-05-30T07:02:00Z/1"}},
        // At the first point the left part is empty.
        {0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        select(item);
        importWindow->splitSelectedWorkoutAtIndexes({c.index});
        const auto items = importWindow->routeItems();
        ASSERT_EQ(items.size(), 2);
        EXPECT_FALSE(items.contains(item));
        // The parts take over the item's check mark and target diary, so splitting does not change
        // what an import would do with them.
        for (const auto &part : items) {
            EXPECT_EQ(part->checked(), item->checked());
            EXPECT_EQ(part->targetSportDiary(), item->targetSportDiary());
        }
        // The left part has no points here, so its date says nothing and the rows are checked one
        // by one. The right part starts at minute 1 with the two remaining points.
        if (c.index == 0) {
            ASSERT_TRUE(items.at(0)->workout()->workoutPoints().isEmpty());
            EXPECT_EQ(items.at(1)->workout()->workoutPoints().size(), 2);
            EXPECT_EQ(dateText(items.at(1)), "2024-05-30T07:01:00Z");
        } else {
            EXPECT_EQ(listedWorkouts(), c.parts);
        }
        document->hvUndoManager()->undo();
        // Undo brings back the same item object and not an equal one, which also lets the next
        // case select and split it again.
        EXPECT_EQ(importWindow->routeItems(), QList<std::shared_ptr<MRImportItem>>{item});
    }
    EXPECT_TRUE(document->errors.isEmpty());
}

TEST_F(ImportDetailsTest, SplittingNeedsExactlyOnePointAndAWorkoutOfMoreThanTwo)
{
    // The first workout has 6 points, the second 2. The first serves for the wrong number of
    // indexes, the second for a workout that is too short.
    const auto items = list({workoutAt(at("2024-05-30T07:00:00"), 5), workoutAt(at("2024-05-29T07:00:00"), 1)});
    select(items.at(0));
    // No point and two points are both refused with an error, and the list stays as it was.
    for (const HVIndexSet &indexes : {HVIndexSet{}, HVIndexSet{1, 2}}) {
        importWindow->splitSelectedWorkoutAtIndexes(indexes);
        EXPECT_EQ(importWindow->routeItems(), items);
    }
    ASSERT_EQ(document->errors.size(), 2);
    EXPECT_EQ(document->errors.first().localizedDescription(),
              importWindow->localizedStringForKey(QStringLiteral("cannotModifyWorkout")));
    EXPECT_EQ(document->errors.first().localizedRecoverySuggestion(),
              importWindow->localizedStringForKey(QStringLiteral("requiresExactlyOneSelectedDataPoint")));
    // Two points: nothing to split.
    select(items.at(1));
    // One valid index, but too few points: this is passed over silently, so the number of errors
    // stays at two.
    importWindow->splitSelectedWorkoutAtIndexes({1});
    EXPECT_EQ(importWindow->routeItems(), items);
    EXPECT_EQ(document->errors.size(), 2);
}

TEST_F(ImportDetailsTest, HidingStoresTheDatesOfAllSelectedItemsAtOnceAndSelectsTheFirstRemaining)
{
    // A date hidden earlier, to show that hiding adds to the stored dates instead of replacing
    // them.
    WorkoutCourseImportController::t_setIgnoredRouteItems({at("2024-01-01T07:00:00")});
    const auto items = list({workoutAt(at("2024-05-28T07:00:00"), 5), workoutAt(at("2024-05-29T07:00:00"), 5),
                             workoutAt(at("2024-05-30T07:00:00"), 5)});
    importWindow->reloadData();
    importWindow->routeItemsArrayController()->setSelectedObjects({items.at(1), items.at(2)});
    importWindow->hideImportItem(nullptr);
    QList<platform::Date> hidden = WorkoutCourseImportController::t_ignoredRouteItems();
    ASSERT_EQ(hidden.size(), 3);
    // The dates kept before come first; the new ones follow in selection order.
    EXPECT_EQ(hidden.first(), at("2024-01-01T07:00:00"));
    // Sorted only after the first element has been checked, because sorting would hide where the
    // old date had been stored.
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (QList<platform::Date>{at("2024-01-01T07:00:00"), at("2024-05-29T07:00:00"), at("2024-05-30T07:00:00")}));
    EXPECT_EQ(importWindow->routeItems(), QList<std::shared_ptr<MRImportItem>>{items.at(0)});
    EXPECT_EQ(importWindow->selectedRouteItems(), QList<std::shared_ptr<MRImportItem>>{items.at(0)});
    // Not undoable; a later read skips the hidden workouts.
    EXPECT_FALSE(document->hvUndoManager()->canUndo());
    // The date was hidden a moment ago and Shift is not held, so the file adds no row to the one
    // that remained.
    readFile(file(QStringLiteral("again.fake"), {workoutAt(at("2024-05-29T07:00:00"), 5)}));
    EXPECT_EQ(importWindow->routeItems().size(), 1);
}

TEST_F(ImportDetailsTest, JoiningTwoCheckedItemsMakesOneItemAndUndoBringsBothBack)
{
    const auto items = list({workoutAt(at("2024-05-30T07:00:00"), 5), workoutAt(at("2024-05-30T08:00:00"), 5),
                             workoutAt(at("2024-05-20T08:00:00"), 5)});
    // One checked, then three: refused with the error.
    items.at(2)->setChecked(false);
    items.at(1)->setChecked(false);
    importWindow->appendImportItems(nullptr);
    items.at(1)->setChecked(true);
    items.at(2)->setChecked(true);
    importWindow->appendImportItems(nullptr);
    ASSERT_EQ(document->errors.size(), 2);
    EXPECT_EQ(document->errors.last().localizedDescription(),
              importWindow->localizedStringForKey(QStringLiteral("cannotAppendWorkouts")));
    // The text asks for more than one checked workout, but three are refused as well: joining
    // takes exactly two.
    EXPECT_EQ(document->errors.last().localizedRecoverySuggestion(),
              importWindow->localizedStringForKey(QStringLiteral("requiresMoreThanOneCheckedWorkout")));
    EXPECT_EQ(importWindow->routeItems(), items);

    items.at(2)->setChecked(false);
    importWindow->appendImportItems(nullptr);
    const auto listed = importWindow->routeItems();
    // Three rows less the two joined ones plus the new one.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed.contains(items.at(2)));
    // The position of the new row is left open; it is whichever row is not the untouched third
    // item.
    const auto joined = listed.at(0) == items.at(2) ? listed.at(1) : listed.at(0);
    ASSERT_TRUE(joined->workout());
    EXPECT_EQ(joined->workout()->laps().size(), 2);
    // Six points from each of the two workouts; none is dropped or added where they meet.
    EXPECT_EQ(joined->workout()->workoutPoints().size(), 12);
    EXPECT_EQ(joined->checked(), true);
    EXPECT_EQ(joined->targetSportDiary(), items.at(0)->targetSportDiary());
    // Date and target diary come from the earlier of the two, which is also the first listed.
    EXPECT_EQ(joined->date(), items.at(0)->workout()->date());

    document->hvUndoManager()->undo();
    QList<std::shared_ptr<MRImportItem>> restored = importWindow->routeItems();
    EXPECT_EQ(restored.size(), 3);
    EXPECT_FALSE(restored.contains(joined));
    for (const auto &item : items)
        EXPECT_TRUE(restored.contains(item));
}

TEST_F(ImportDetailsTest, LapSpeedsArePaceInARunningDiaryAndDistancePerHourOtherwise)
{
    const auto item = list({workoutAt(at("2024-05-30T07:00:00"), 5)}).first();
    select(item);
    // Kind 2 is the other diary; the line below makes sure that the fixture's own is kind 3, the
    // one the first case needs for pace.
    const auto cycling = store->addDiaryWithSportKind(2, athlete);
    ASSERT_EQ(diary->kind(), 3u);
    const struct
    {
        // The target may be null. That has to give distance per hour like any diary that is not
        // for running, and not fail.
        std::shared_ptr<ASSportDiary> target;
        std::uint64_t type;
    } cases[] = {{diary, 2}, {cycling, 1}, {nullptr, 1}};
    for (const auto &c : cases) {
        item->setTargetSportDiary(c.target);
        // A new cell for each case, so a type left over from the case before cannot pass for the
        // right one. The workout has no laps, so the speed format must be set from the diary even
        // where the row has no lap.
        WorkoutLapCell cell;
        importWindow->tableViewWillDisplayCell(importWindow->ibWorkoutLapsTableView, &cell, 0, 0);
        EXPECT_EQ(cell.speedFormatterType(), c.type);
    }
}

TEST_F(ImportDetailsTest, ToolbarItemsFollowTheSelection)
{
    const auto items = list({placedWorkoutAt(at("2024-05-29T07:00:00")), workoutAt(at("2024-05-30T07:00:00"), 5)});
    // Asks the window the way a toolbar does: an item that carries nothing but the action's name
    // is handed over for validation.
    const auto enabled = [this](const QString &action) {
        HVActionToolbarItem item(QStringLiteral("probe"));
        item.setAction(action);
        return importWindow->validateUserInterfaceItem(&item);
    };
    const QStringList actions{"hideImportItem:", "appendImportItems:", "openTrackInspector:", "playbackCourse:", "zoomToFit:"};
    const auto states = [&] {
        QList<bool> result;
        for (const QString &action : actions)
            result.append(enabled(action));
        return result;
    };
    // With no selection even the actions on checked items are off, although two rows are listed.
    importWindow->setSelectedRouteItem(nullptr);
    EXPECT_EQ(states(), (QList<bool>{false, false, false, false, false}));
    importWindow->setSelectedRouteItem(items.at(0));
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true, false}));
    // No positions: nothing to play back.
    importWindow->setSelectedRouteItem(items.at(1));
    EXPECT_EQ(states(), (QList<bool>{true, true, true, false, false}));
}


TEST_F(ImportDetailsTest, TheSelectedLapIsHighlightedFromItsStartAndAStartPastTheEndIsClamped)
{
    // The document highlights on the track it shows: the workout has positions.
    auto workout = placedWorkoutAt(at("2024-05-30T07:00:00"));
    const MRTrack::TrackPoints points = workout->workoutPoints();
    // The 21 points are divided without overlap: 0 to 10 for the first lap, 11 to 20 for the
    // second.
    auto first = MRWorkoutLap::workoutWithWorkoutPoints(points.mid(0, 11));
    auto second = MRWorkoutLap::workoutWithWorkoutPoints(points.mid(11));
    second->setStartDistance(50000); // far past the 3.6 km of the workout
    workout->setLaps(MRWorkout::Laps{first, second});
    const auto item = list({workout}).first();
    // The laps view has to be the installed one before the item is selected, since the highlight
    // follows the laps table only while it shows.
    importWindow->toggleDetailViewWithButtonIndex(1);
    importWindow->setSelectedRouteItem(item);
    // Queued tasks wait for the test's clock; moving it by 0.2 seconds lets the update for the
    // selection run.
    advance(0.2);
    ASSERT_EQ(importWindow->installedDetailView(), importWindow->ibWorkoutLapsView.data());
    const auto tracks = document->hiliteTrackController();
    ASSERT_TRUE(tracks);
    // The highlight is expressed as a share of the track this controller holds, so it is given the
    // workout's points here; without content there would be nothing to measure against.
    platform::ObjectList content;
    for (const auto &point : workout->workoutPoints())
        content << point;
    tracks->setContent(content);

    // The selection change queues the highlight.
    importWindow->ibWorkoutLapsController->setSelectionIndexes({1});
    EXPECT_TRUE(HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(QString::asprintf(
        "%p_updateTrackControllerForSelectedLap", static_cast<const void *>(importWindow.get()))));
    advance(0.2);
    // Starts at a value no highlight can have, so a call that leaves the variable alone is
    // noticed.
    double from = -1;
    tracks->selectionPercentFrom(&from, nullptr);
    // Taken literally, a start at 50 km of 3.6 km would be a share of almost 14. It is held to
    // 1.0, the end of the track.
    EXPECT_DOUBLE_EQ(from, 1.0);

    // With the form installed the laps' selection highlights nothing.
    importWindow->toggleDetailViewWithButtonIndex(0);
    // The first lap starts at the beginning, so a highlight would move the share to 0. That it is
    // still 1.0 shows that nothing was highlighted.
    importWindow->ibWorkoutLapsController->setSelectionIndexes({0});
    advance(0.2);
    tracks->selectionPercentFrom(&from, nullptr);
    EXPECT_DOUBLE_EQ(from, 1.0);
}

} // namespace WorkoutCourseImportControllerTests
