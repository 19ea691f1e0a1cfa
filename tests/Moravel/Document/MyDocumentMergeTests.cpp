/*
 * Imports routes, sections and way points into a document's network and checks what the merge
 * answers and leaves behind in network, selection, edited state, undo steps, alerts and progress.
 * The document under test replaces its messages and its model through two factory methods, so that
 * alerts and usage counts are recorded and a hook runs at progress reports, where a test can throw
 * or post events mid-merge. Positions are metres on a plane, with recorded routes running 2 m
 * beside a generated grid. The clock is manual, so effects put off to the main queue need
 * advance() before they are checked.
 */
#include "Document/MRDocumentMessages.h"
#include "DocumentMessagesDouble.h"
#include "Document/MyDocument.h"

#include "HVTaskQueue.h"
#include "HVUndoManager.h"
#include "ManualClockScope.h"
#include "MergeNetworkGenerator.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "TestSupport.h"

#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/Foundation/Bundle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace MyDocumentMergeTestsFile {

using mergegen::Metres;

// The document with its alerts, usage counts and exceptions recorded instead of shown, and a
// hook that runs at each progress report of the merge controller.
class MergeDocument : public MyDocument
{
public:
    // Initialisation is a step after construction, so virtual calls made by init() reach the
    // overrides of this class, which a base constructor could not do.
    static std::shared_ptr<MergeDocument> make()
    {
        auto document = std::make_shared<MergeDocument>();
        document->init();
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        // The exception itself is dropped; tests need only know whether the user would have been
        // told, and when.
        recording->onAlertWithException = [this](std::exception_ptr) { ++exceptionsShown; };
        return recording;
    }

    // One entry for each report, in order and with repeats, so a test can tell how often something
    // was counted.
    QStringList categories;
    QStringList alerts;
    int exceptionsShown = 0;
    int progressReports = 0;
    // Called after progressReports has been raised, so the hook sees 1 during the first report. It
    // may be empty.
    std::function<void()> onProgress;

protected:
    // The network part, recording into the document what it would count and show.
    class RecordingModel : public MRRouteDocumentModel
    {
    public:
        explicit RecordingModel(MergeDocument &document)
            : MRRouteDocumentModel(document)
            , _recorder(document)
        {
        }

        void addUsageCountForCategory(const QString &category) override { _recorder.categories.append(category); }
        void runAlertForKey(const QString &key) override { _recorder.alerts.append(key); }
        // The hook runs before the base class handles the report. If it throws, the base call is
        // skipped and the exception goes up into the running merge.
        void modelMergeController(MRModelMergeController *controller, const QString &task) override
        {
            ++_recorder.progressReports;
            if (_recorder.onProgress)
                _recorder.onProgress();
            MRRouteDocumentModel::modelMergeController(controller, task);
        }

    private:
        // The same document the base class gets, kept under its own type so that the recording
        // fields can be reached.
        MergeDocument &_recorder;
    };

    std::unique_ptr<MRRouteDocumentModel> makeModel() override { return std::make_unique<RecordingModel>(*this); }
};

// A document whose network is a grid of 3 × 3 way points 600 m apart, and routes recorded along
// its southern row as an import brings them.
class MyDocumentMergeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        document = MergeDocument::make();
        document->setDocumentWindow(&window);
        // Three way points 600 m apart span 0 to 1200 m in both directions; the tests choose their
        // positions by these numbers.
        grid = std::make_unique<mergegen::GridNetwork>(plane, 3, 600, 10);
        // Filling the network does not mark the document as edited, and tests that expect an
        // unedited document rely on that.
        grid->fill(document->modelController());
    }

    void TearDown() override
    {
        // Leaves the members ready for another SetUp, since one test calls the pair itself to
        // start afresh.
        document->dispose();
        document.reset();
        platform::Bundle::setMainBundleName({});
    }

    // A route along the southern row from east metre `from` to `to`, 2 m north of its sections.
    std::shared_ptr<MRRoute> recordedRoute(double from, double to, const QString &name) const
    {
        // The start may lie east of the end; the route then runs westwards. From -4 to 1204 it
        // passes both ends of the row by 4 m, so its ends are near the corner way points without
        // coinciding with them.
        return mergegen::importedRoute(plane, mergegen::alongPolyline({Metres(from, 2), Metres(to, 2)}, 10), name);
    }

    // Answers the first way point in the model's order that is near enough, which need not be the
    // nearest, or null if there is none. A distance of exactly the limit still counts.
    std::shared_ptr<MRWayPoint> wayPointNear(double east, double north, double within) const
    {
        const GeoPoint target = plane.at(east, north);
        for (const auto &wayPoint : model()->wayPoints()) {
            if (GeoUtils::distanceBetweenGeoPoint(wayPoint->geoPosition(), target) <= within)
                return wayPoint;
        }
        return nullptr;
    }

    std::shared_ptr<MRModelController> model() const { return document->modelController(); }

    void advance(double seconds)
    {
        // Work put off to the main queue runs inside this call, at a moment the test chooses.
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    ManualClockScope clock;
    // Declared before the document, which points to it, so the window is destroyed after the
    // document.
    QWidget window;
    mergegen::Plane plane{8.5, 47.3};
    std::unique_ptr<mergegen::GridNetwork> grid;
    std::shared_ptr<MergeDocument> document;
};

// ---- Merge options ----

TEST_F(MyDocumentMergeTest, EachMergeOptionFoldsRoutesInItsOwnWayAndCountsItsUse)
{
    // What one merge option must do with the same input: the usage counts, whether a route is
    // selected afterwards, and whether the imported sections are replaced by the network's.
    struct Case
    {
        unsigned long option;
        QStringList categories;
        bool selectsRoute;
        bool routeSplitAtNetwork;
    };
    // Two routes are imported, so an option that counts its use does so twice. Option 4 counts
    // nothing and selects nothing.
    const Case cases[] = {
        {1, {QStringLiteral("MP"), QStringLiteral("MP")}, true, false},
        {2, {QStringLiteral("MR"), QStringLiteral("MR")}, true, true},
        {3, {QStringLiteral("MR"), QStringLiteral("MR")}, true, true},
        {4, {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        // Each option starts from an untouched network, as routes left by the previous one could
        // be merged with. The framework's own SetUp and TearDown calls still pair up around the
        // loop.
        TearDown();
        SetUp();
        MRImportResult imported;
        // The second route goes back over the eastern half of the first, from 1204 to 596, so the
        // two overlap each other as well as the network.
        imported.routes = {recordedRoute(-4, 1204, QStringLiteral("west")), recordedRoute(1204, 596, QStringLiteral("back"))};
        // The lap ends in the middle of a 600 m section. The nearest grid way points are about 300
        // m away, so one found within 15 m can only stem from the lap.
        imported.lappoints = {MRTrackPoint::trackPointWithGeoPosition(plane.at(300, 2))};
        const auto sectionsBefore = model()->sections().size();
        // Held from before the merge, because a rebuilt route no longer leads to them. Holding
        // them also keeps their addresses from being reused by new sections, which would confuse
        // the comparison by pointer.
        const QList<std::shared_ptr<MRSection>> importedSections = {imported.routes.at(0)->firstSection(),
                                                                   imported.routes.at(1)->firstSection()};

        EXPECT_TRUE(document->model().importAndMergeElementsWithDict(imported, c.option));

        EXPECT_EQ(document->categories, c.categories);
        EXPECT_TRUE(document->alerts.isEmpty());
        EXPECT_TRUE(document->isDocumentEdited());
        const platform::ProgressSheet *progress = document->messages().progressIndicatorWindow();
        ASSERT_NE(progress, nullptr);
        // The scale has one step for each imported route. Afterwards the sheet still exists and
        // stands at its end, but is hidden.
        EXPECT_EQ(progress->maxValue(), 2.0);
        EXPECT_EQ(progress->doubleValue(), 2.0);
        EXPECT_FALSE(progress->isIndeterminate());
        EXPECT_FALSE(progress->isVisible());
        EXPECT_EQ(model()->selectedRoute() != nullptr, c.selectsRoute);
        if (c.selectsRoute) {
            // The selection must be a route of the network, not an imported one that was folded
            // away.
            EXPECT_TRUE(model()->containsRoute(model()->selectedRoute().get()));
        }
        if (c.routeSplitAtNetwork) {
            // Rebuilt over the network: the imported sections gave way to the network's.
            for (const auto &section : importedSections)
                EXPECT_FALSE(model()->containsSection(section.get()));
        }
        if (c.option == 3) {
            // The lap end became a way point of the network: the route's sections meet there.
            EXPECT_NE(wayPointNear(300, 2, 15), nullptr);
        } else {
            EXPECT_EQ(wayPointNear(300, 2, 15), nullptr);
        }
        if (c.option == 4) {
            ASSERT_EQ(model()->routes().size(), 2);
            // Option 4 takes the routes over as they are: the same object, still with its single
            // section, and two sections more in the network.
            EXPECT_EQ(model()->routes().first(), imported.routes.first());
            EXPECT_EQ(imported.routes.first()->sections().size(), 1);
            EXPECT_EQ(model()->sections().size(), sectionsBefore + 2);
        }
    }
}

TEST_F(MyDocumentMergeTest, OptionNothingAnswersYesAndLeavesTheDocumentAsItWas)
{
    MRImportResult imported;
    imported.routes = {recordedRoute(-4, 1204, QStringLiteral("west"))};
    const auto wayPointsBefore = model()->wayPoints().size();

    // The answer is true although nothing is imported: choosing to do nothing is not a failure. No
    // progress sheet is even made.
    EXPECT_TRUE(document->model().importAndMergeElementsWithDict(imported, 0));

    EXPECT_EQ(model()->wayPoints().size(), wayPointsBefore);
    EXPECT_TRUE(model()->routes().isEmpty());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->messages().progressIndicatorWindow(), nullptr);
    EXPECT_TRUE(document->categories.isEmpty());
}

TEST_F(MyDocumentMergeTest, InputWithoutElementsToMergeChangesNothing)
{
    struct Case
    {
        const char *name;
        MRImportResult imported;
        QStringList alerts;
    };
    // Lap points alone lead to an alert, whereas an entirely empty import is refused silently.
    MRImportResult lapsOnly;
    lapsOnly.lappoints = {MRTrackPoint::trackPointWithGeoPosition(plane.at(300, 2))};
    MRImportResult workoutsOnly;
    workoutsOnly.workouts = {std::make_shared<MRWorkout>()};
    const Case cases[] = {
        {"empty", MRImportResult(), {}},
        {"lap points only", lapsOnly, {QStringLiteral("noImportElements")}},
        // Workouts pass the emptiness test but are never merged.
        {"workouts only", workoutsOnly, {}},
    };
    // One count serves all the cases, because none of them may change the document. Only the
    // recorded alerts are cleared in between.
    const auto wayPointsBefore = model()->wayPoints().size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        document->alerts.clear();
        EXPECT_FALSE(document->model().importAndMergeElementsWithDict(c.imported, 2));
        EXPECT_EQ(document->alerts, c.alerts);
        EXPECT_EQ(model()->wayPoints().size(), wayPointsBefore);
        EXPECT_FALSE(document->isDocumentEdited());
    }
}

TEST_F(MyDocumentMergeTest, SectionsBesideRoutesAreNeitherAddedNorMerged)
{
    // Lies halfway between the grid rows at 600 and 1200 m, so a way point found within 5 m later
    // could only have come from this section.
    const auto start = plane.wayPoint(Metres(100, 900));
    const auto end = plane.wayPoint(Metres(500, 900));
    MRImportResult imported;
    imported.sections = {plane.section(start, {Metres(300, 905)}, end)};
    imported.routes = {recordedRoute(-4, 1204, QStringLiteral("west"))};

    EXPECT_TRUE(document->model().importAndMergeElementsWithDict(imported, 4));

    // An import with routes takes in just those; its loose section stays out, and so do that
    // section's way points.
    EXPECT_FALSE(model()->containsSection(imported.sections.first().get()));
    EXPECT_EQ(wayPointNear(100, 900, 5), nullptr);
    EXPECT_EQ(model()->routes().size(), 1);
}

TEST_F(MyDocumentMergeTest, WayPointsSnapToTheNetworkAndSectionsMergeWithoutRoutes)
{
    MRImportResult imported;
    // One way point beside a grid corner, one far from everything.
    imported.waypoints = {plane.wayPoint(Metres(3, 3), QStringLiteral("corner")),
                          plane.wayPoint(Metres(300, 300), QStringLiteral("field"))};
    const auto wayPointsBefore = model()->wayPoints().size();

    EXPECT_TRUE(document->model().importAndMergeElementsWithDict(imported, 4));

    // The first way point is about 4 m from the corner at 0, 0 and is absorbed by it. The second
    // is over 400 m from its nearest corners and is added, hence one more.
    EXPECT_EQ(model()->wayPoints().size(), wayPointsBefore + 1);
    EXPECT_NE(wayPointNear(300, 300, 1), nullptr);
    EXPECT_TRUE(document->isDocumentEdited());

    // Sections without routes enter the network and are merged with it; one far from every
    // section merges with none, and is imported all the same.
    MRImportResult sections;
    // The grid ends at 1200 m, which leaves this section well over a kilometre from everything in
    // the network.
    const auto from = plane.wayPoint(Metres(3000, 3000));
    const auto to = plane.wayPoint(Metres(3600, 3000));
    sections.sections = {plane.section(from, {Metres(3300, 3005)}, to)};
    const auto sectionsBefore = model()->sections().size();
    EXPECT_TRUE(document->model().importAndMergeElementsWithDict(sections, 4));
    EXPECT_EQ(model()->sections().size(), sectionsBefore + 1);
    EXPECT_NE(wayPointNear(3000, 3000, 1), nullptr);
}

// ---- Undo ----

TEST_F(MyDocumentMergeTest, AnImportThatChangedTheNetworkLeavesNoUndoStepsAndOneThatDidNotKeepsThem)
{
    // Puts one step on the undo stack, whose survival or removal is then observed.
    const auto undo = document->hvUndoManager();
    undo->beginUndoGrouping();
    model()->undoableAddWayPointAtGeoPoint(plane.at(900, 900));
    undo->endUndoGrouping();
    ASSERT_TRUE(undo->canUndo());

    // A route the network already holds adds nothing.
    MRImportResult known;
    known.routes = {recordedRoute(-4, 1204, QStringLiteral("west"))};
    // The route is put into the model beforehand, so that importing the same object changes
    // nothing. Clearing the change count afterwards makes the edited state speak for the import
    // alone.
    model()->addRoute(known.routes.first());
    document->updateChangeCount(MyDocument::ChangeCleared);
    EXPECT_TRUE(document->model().importAndMergeElementsWithDict(known, 4));
    // Undo steps are examined only after the queue has run, so a removal that was put off would be
    // noticed too.
    advance(1);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(undo->isUndoRegistrationEnabled());

    MRImportResult imported;
    // A route the model does not hold yet: this time the network changes, and the step from the
    // start of the test must be gone.
    imported.routes = {recordedRoute(1204, 596, QStringLiteral("back"))};
    EXPECT_TRUE(document->model().importAndMergeElementsWithDict(imported, 2));
    advance(1);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_TRUE(undo->isUndoRegistrationEnabled());
    EXPECT_TRUE(document->isDocumentEdited());
}

// ---- Exceptions ----

TEST_F(MyDocumentMergeTest, AnExceptionMidMergeRestoresTheNetworkBeforeTheAlert)
{
    // Positions are noted in the model's order and compared index by index, so the restored
    // network must have the same way points in the same order.
    QList<GeoPoint> positionsBefore;
    for (const auto &wayPoint : model()->wayPoints())
        positionsBefore.append(wayPoint->geoPosition());
    const auto sectionsBefore = model()->sections().size();
    // Stays at -1 if the hook never runs. The 0 expected later proves both that the merge was
    // interrupted and that no alert had come before that.
    int exceptionsBeforeRestore = -1;
    document->onProgress = [&] {
        exceptionsBeforeRestore = document->exceptionsShown;
        throw std::runtime_error("merge failed");
    };
    MRImportResult imported;
    // Brings in something besides the route, so a restore that took back only routes would leave
    // an additional way point.
    imported.waypoints = {plane.wayPoint(Metres(300, 300), QStringLiteral("field"))};
    imported.routes = {recordedRoute(-4, 1204, QStringLiteral("west"))};

    // The exception must not escape to the caller; it is turned into the answer false and a single
    // alert.
    EXPECT_FALSE(document->model().importAndMergeElementsWithDict(imported, 2));

    ASSERT_EQ(exceptionsBeforeRestore, 0);
    EXPECT_EQ(document->exceptionsShown, 1);
    QList<GeoPoint> positionsAfter;
    for (const auto &wayPoint : model()->wayPoints())
        positionsAfter.append(wayPoint->geoPosition());
    ASSERT_EQ(positionsAfter.size(), positionsBefore.size());
    // A centimetre of tolerance allows for rounding while still catching a way point that the
    // merge had moved.
    for (qsizetype i = 0; i < positionsBefore.size(); ++i)
        EXPECT_LT(GeoUtils::distanceBetweenGeoPoint(positionsAfter.at(i), positionsBefore.at(i)), 0.01);
    EXPECT_EQ(model()->sections().size(), sectionsBefore);
    EXPECT_TRUE(model()->routes().isEmpty());
    EXPECT_EQ(model()->selectedRoute(), nullptr);
    // The guarded state is left.
    EXPECT_TRUE(document->hvUndoManager()->isUndoRegistrationEnabled());
    EXPECT_FALSE(document->model().isDuringImportMerge());
    EXPECT_FALSE(document->messages().progressIndicatorWindow()->isVisible());
    advance(1);
    EXPECT_FALSE(document->hvUndoManager()->canUndo());
}

// ---- Events during the merge ----

// Records the quit requests that reach the application, and whether a merge was running then.
class QuitRecorder : public QObject
{
public:
    // A filter on the application object sees the events of other objects as well, so
    // eventFilter() has to check the receiver along with the type.
    explicit QuitRecorder(MyDocument &document) : _document(document) { qApp->installEventFilter(this); }
    ~QuitRecorder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit) {
            // The state is read at the moment of delivery, which tells a quit served mid-merge
            // from one that waited.
            quitsDuringMerge += _document.model().isDuringImportMerge() ? 1 : 0;
            ++quits;
            return true; // the test process goes on
        }
        return false;
    }

    int quits = 0;
    int quitsDuringMerge = 0;

private:
    MyDocument &_document;
};

class KeyRecorder : public QWidget
{
public:
    explicit KeyRecorder(MyDocument &document) : _document(document) {}
    // Events are posted straight to this widget, so it needs neither the focus nor to be shown.
    void keyPressEvent(QKeyEvent *) override
    {
        ++keys;
        keysDuringMerge += _document.model().isDuringImportMerge() ? 1 : 0;
    }

    int keys = 0;
    int keysDuringMerge = 0;

private:
    MyDocument &_document;
};

TEST_F(MyDocumentMergeTest, QuitCloseAndPostedInputDuringAMergeWaitForItsEnd)
{
    QuitRecorder quitRecorder(*document);
    KeyRecorder keys(*document);
    bool closedDuringMerge = false;
    int timersServed = 0;
    document->onProgress = [&] {
        // The merge reports several times, but the events are posted at the first report only,
        // since the closing check expects exactly one of each.
        if (document->progressReports != 1)
            return;
        // Serves as the control: it shows that events were processed during the merge. Without it,
        // the zero counts for quit and key would also hold if nothing had been processed at all.
        QTimer::singleShot(0, [&] { ++timersServed; });
        QCoreApplication::postEvent(&keys, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
        document->close();
        // Read directly after close(), so it tells whether the document closed at once or put the
        // request off.
        closedDuringMerge = document->isClosed();
    };
    MRImportResult imported;
    imported.routes = {recordedRoute(-4, 1204, QStringLiteral("west"))};

    EXPECT_TRUE(document->model().importAndMergeElementsWithDict(imported, 2));

    // What is posted at the first report can be served mid-merge only at a later one, so a single
    // report would make the checks below meaningless.
    ASSERT_GT(document->progressReports, 1);
    // Timers still ran while the merge reported progress; nothing else did.
    EXPECT_EQ(timersServed, 1);
    EXPECT_FALSE(closedDuringMerge);
    EXPECT_EQ(quitRecorder.quits, 0);
    EXPECT_EQ(keys.keys, 0);
    // The merge ran to its end and selected its route in spite of the close request and the
    // waiting key.
    EXPECT_NE(model()->selectedRoute(), nullptr);

    // Nothing is lost by waiting: once the main loop runs freely, the document closes and the quit
    // and the key arrive once each. The hook refers to local variables, which live until this
    // point.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return document->isClosed() && quitRecorder.quits == 1 && keys.keys == 1; }));
    EXPECT_EQ(quitRecorder.quitsDuringMerge, 0);
    EXPECT_EQ(keys.keysDuringMerge, 0);
}

} // namespace MyDocumentMergeTestsFile
