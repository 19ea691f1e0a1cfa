/*
 * Checks what a document treats as selected: way points and sections in the model, the active
 * route, and the track whose points the map and the graph show. Doubles for the sources pane,
 * diary, graph, history and panels supply the selections and record what the document does with
 * them. A test sets up a double, calls the document's selection or map part, and then reads the
 * model, the view or the counters. Display updates are deferred on a manual clock, so nothing
 * deferred shows until advance moves the time and updates the queue. Factories and shared
 * controllers are process-wide and have to be taken out again after use.
 */
#include "Document/MyDocument.h"
#include "Document/MRDocumentSelection.h"
#include "Document/MRDocumentMap.h"
#include "DocumentMessagesDouble.h"

#include "DocumentWindowFixture.h"
#include "SidePanelDoubles.h"

#include "GeoViewPackage/ColourTilesServer.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "MapView.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "UserDefaultScope.h"

#include "Platform/Foundation/Bundle.h"

#include <QAction>

#include <gtest/gtest.h>

namespace MyDocumentSelectionTestsFile {

using namespace sidepaneldoubles;

// Replaces the two ways in which a document speaks to the user, messages and errors, with lists,
// so that no test waits for a dialog.
class SelectionDocument : public MyDocument
{
public:
    static std::shared_ptr<SelectionDocument> make()
    {
        // The overrides here, makeMessages among them, take effect only on a finished object,
        // which is why init is a separate step after construction.
        auto document = std::make_shared<SelectionDocument>();
        document->init();
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        // The callback writes into this document, so the messages object must not be used after
        // the document is gone. It is handed back to the document itself.
        recording->onAssistanceMessage = [this](const QString &key) { assistance << key; };
        return recording;
    }
    bool presentError(const platform::Error &error) override
    {
        // Just the code is kept. It is enough to recognise an error that a test has planted, such
        // as the 7 of the diary test.
        errors << error.code();
        return false;
    }

    QStringList assistance;
    QList<qint64> errors;
};

// Stands in for the workout graph. One reload stands for one display update, so the counter shows
// whether a burst of changes was drawn together.
class PointsRecordingGraph : public MRWorkoutGraphViewControlling
{
public:
    void reloadData() override { ++reloads; }
    void setRepresentedObject(const std::shared_ptr<platform::Object> &object) override { represented = object; }
    int reloads = 0;
    std::shared_ptr<platform::Object> represented;
};

// Counts the saved states. The tests use it to see whether a new preview route moved the map.
class RecordingHistory : public MRSelectionHistoryControlling
{
public:
    void saveState() override { ++saves; }
    void dispose() override {}
    int saves = 0;
};

// Points north from 47.30 in steps of 0.001 degrees at 8.5.
MRTrack::TrackPoints pointsNorth(int count, double lon = 8.5)
{
    // Another longitude gives a track beside the first that shares no point with it, so several
    // routes and workouts can be told apart by place as well as by identity.
    MRTrack::TrackPoints points;
    for (int i = 0; i < count; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(lon, 47.30 + 0.001 * i, 400)));
    return points;
}

// A document with its map view over a network of one route, the panels made by the test
// factory, and deferred work on the test clock.
class MyDocumentSelectionTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // The factory is set before the document exists, so that any panel the document makes is a
        // double and no real window opens.
        MRSidePanelFactory::setFactory(factory);
        document = SelectionDocument::make();
        model = document->modelController();
        route = MRRoute::routeWithTrackPoints(pointsNorth(5));
        route->setName(QStringLiteral("North"));
        model->addRoute(route);
        view = std::make_unique<MapView>();
        view->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        view->setModelController(model);
        view->setFrame(QRectF(0, 0, 800, 600));
        // The route runs from 47.300 to 47.304 at 8.5, so this is its middle and the whole route
        // lies around the centre of the view.
        view->setCenterGeoPoint(modeltest::geoPoint(8.5, 47.302));
        view->updateDisplayGeoRect();
        document->setMapView(view.get());
        // The graph and the history are attached before a test begins, so their counters cover all
        // that the test does, beginning at zero.
        document->map().setWorkoutGraphViewController(graph);
        document->map().setSelectionHistoryController(history);
        document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
    }

    void TearDown() override
    {
        document->map().setPreviewRoute(nullptr);
        // The view belongs to the fixture and the document has only its address, so the document
        // lets go of it before it is destroyed.
        document->setMapView(nullptr);
        document->dispose();
        view->dispose();
        view.reset();
        MRSidePanelFactory::setFactory(nullptr);
        // Cleared for all tests, though just one installs a diary, so that it is removed even if
        // that test stops early.
        DiaryWindowController::setSharedInstance(nullptr);
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    void advance(double seconds)
    {
        // Time passes first and the queue looks for due work afterwards. Display updates wait 0.1
        // s, so the tests advance by 0.11 s to get just past it.
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    // A sources pane showing the routes browser with the route selected.
    std::shared_ptr<SourceControllerDouble> sourcesShowing(const std::shared_ptr<MRRoute> &selected)
    {
        // The pane starts open, with the routes browser in front. Passing null gives a browser in
        // which nothing is selected. The double is returned so that a test can change what it
        // shows without installing it again.
        auto sources = std::make_shared<SourceControllerDouble>();
        sources->closed = false;
        sources->shown = SourceControllerDouble::Shown::Routes;
        sources->routesBrowserDouble.route = selected;
        document->panelHost().setSourceController(sources);
        return sources;
    }

    // A route of two corners at the screen points.
    std::shared_ptr<MRRoute> routeOnScreen(CGPoint from, CGPoint to) const
    {
        // The points are converted with the view's current centre and level, so sizes in screen
        // points hold only as long as neither changes between this call and the check.
        MRTrack::TrackPoints points;
        for (const CGPoint point : {from, to})
            points.append(MRTrackPoint::trackPointWithGeoPosition(view->geoPointForScreenPoint(point)));
        return MRRoute::routeWithTrackPoints(points);
    }

    // Declared first and therefore destroyed last: the document and its model are gone before the
    // manual clock is.
    ManualClockScope clock;
    QString previousMainBundle;
    ColourTilesServerScope tiles;
    std::shared_ptr<PanelFactoryDouble> factory = std::make_shared<PanelFactoryDouble>();
    std::shared_ptr<PointsRecordingGraph> graph = std::make_shared<PointsRecordingGraph>();
    std::shared_ptr<RecordingHistory> history = std::make_shared<RecordingHistory>();
    std::shared_ptr<SelectionDocument> document;
    std::shared_ptr<MRModelController> model;
    std::shared_ptr<MRRoute> route;
    std::unique_ptr<MapView> view;
};

} // namespace MyDocumentSelectionTestsFile

using namespace MyDocumentSelectionTestsFile;

// ---- Selection ----

TEST_F(MyDocumentSelectionTest, SelectingATrackPoint)
{
    ASSERT_FALSE(model->sections().isEmpty());
    const auto section = model->sections().first();
    const auto points = section->trackPoints();
    ASSERT_GE(points.size(), 3);
    // Way points are the ends of sections and belong to the model itself, while the inner points
    // used below are known only to their section. The two kinds take different paths.
    const auto wayPoint = model->wayPoints().first();

    // A way point: the map selects it and no section.
    model->setSelectedSection(section);
    // A section was selected just before, so the check that none is left shows that the way point
    // replaced it and was not added to it.
    document->selection().selectTrackPoint(wayPoint);
    EXPECT_EQ(document->selection().selectedWayPoint(), wayPoint);
    EXPECT_EQ(model->selectedSection(), nullptr);

    // A point of a section: the section becomes selected and marks the point.
    document->selection().selectTrackPoint(points.at(1));
    EXPECT_EQ(model->selectedSection(), section);
    // The index counts from zero, so the second point of the section has index 1.
    EXPECT_EQ(section->selectedTrackPointIndex(), 1u);

    // Another point of the selected section: only the mark moves.
    document->selection().selectTrackPoint(points.at(2));
    EXPECT_EQ(model->selectedSection(), section);
    EXPECT_EQ(section->selectedTrackPointIndex(), 2u);

    // A point at the same place that belongs to no section, and one far from every section:
    // nothing changes.
    model->setSelectedSection(nullptr);
    // A new object with the same coordinates as a point of the section. That it selects nothing
    // shows that the object decides and not the place.
    const auto loose = MRTrackPoint::trackPointWithGeoPosition(points.at(1)->geoPosition());
    document->selection().selectTrackPoint(loose);
    document->selection().selectTrackPoint(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(9.5, 48.0)));
    document->selection().selectTrackPoint(nullptr);
    EXPECT_EQ(model->selectedSection(), nullptr);
}

TEST_F(MyDocumentSelectionTest, SelectingByNameAndComment)
{
    const auto sections = model->sections();
    ASSERT_FALSE(sections.isEmpty());
    sections.first()->setComment(QStringLiteral("Riverside path"));
    EXPECT_EQ(document->selection().selectSectionWithCommentBeginningWith(QStringLiteral("River")), sections.first());
    EXPECT_EQ(model->selectedSection(), sections.first());
    // With no match the method answers null; the beginning of the comment has to fit, and no other
    // section stands in.
    EXPECT_EQ(document->selection().selectSectionWithCommentBeginningWith(QStringLiteral("Forest")), nullptr);

    const auto wayPoint = model->wayPoints().last();
    wayPoint->setName(QStringLiteral("Summit"));
    document->selection().selectWayPointWithNameBeginningWith(QStringLiteral("Sum"));
    EXPECT_EQ(document->selection().selectedWayPoint(), wayPoint);
}

// The one combination that is refused for a selected section is a multi-use section that a route
// runs along. A single-use section may be switched even then, and without a route both directions
// are open.
TEST_F(MyDocumentSelectionTest, MultiUseCanChangeUnlessARouteHoldsTheSectionToIt)
{
    const auto used = model->sections().first();
    // Lies at 8.6, away from the route at 8.5, and is added as a bare section, so no route uses
    // it.
    const auto unused = MRSection::sectionWithTrackPoints(pointsNorth(3, 8.6));
    model->addSection(unused);
    struct Case
    {
        const char *name;
        std::shared_ptr<MRSection> selected;
        bool multiuse;
        bool expected;
    };
    const QList<Case> cases = {
        {"nothing selected", nullptr, false, false},
        {"single-use under a route", used, false, true},
        {"multi-use under a route", used, true, false},
        {"multi-use without route", unused, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSelectedSection(c.selected);
        // The flag is set on each round because the same section serves two cases, and the value
        // left by the first would spoil the second.
        if (c.selected)
            c.selected->setMultiuse(c.multiuse);
        EXPECT_EQ(document->selection().canChangeMultiuseOfSelectedSection(), c.expected);
    }
}

// ---- Active route and the track container ----

TEST_F(MyDocumentSelectionTest, TheTrackContainerFollowsItsPrecedence)
{
    // The test climbs from the weakest source to the strongest: browser selection, preview route,
    // workout of the visible diary, workout of the import pane. Lower sources stay in place, so
    // each step shows that the new one beats them.
    const auto sources = sourcesShowing(route);
    EXPECT_EQ(document->selection().activeSelectedRoute(), route);
    EXPECT_EQ(document->map().activeRoutePointsTrackContainer(), route);

    // The preview route wins over the browser's selection.
    const auto preview = MRRoute::routeWithTrackPoints(pointsNorth(3, 8.51));
    document->map().setPreviewRoute(preview);
    EXPECT_EQ(document->selection().activeSelectedRoute(), preview);
    EXPECT_EQ(document->map().activeRoutePointsTrackContainer(), preview);
    EXPECT_EQ(document->map().activeRouteFromTrackContainer(), preview);

    // The visible diary's workout wins over both.
    const auto diaryWorkout = MRWorkout::workoutWithWorkoutPoints(pointsNorth(4, 8.52));
    sources->shown = SourceControllerDouble::Shown::Diary;
    sources->diaryBrowserDouble.workout = diaryWorkout;
    EXPECT_EQ(document->map().activeRoutePointsTrackContainer(), diaryWorkout);
    const auto fromWorkout = document->map().activeRouteFromTrackContainer();
    // The container is a workout here, so the document has to supply a route made from it. That it
    // differs from the preview route and has the workout's four points shows where it came from.
    ASSERT_TRUE(fromWorkout);
    EXPECT_NE(fromWorkout, preview);
    EXPECT_EQ(document->map().arrangedRoutePointsForActiveRoute().size(), 4);
    // A hidden diary browser does not count.
    sources->diaryBrowserDouble.visible = false;
    // The workout is still set in the diary's double; being hidden alone takes it out, and the
    // preview route is next in line.
    EXPECT_EQ(document->map().activeRoutePointsTrackContainer(), preview);
    sources->diaryBrowserDouble.visible = true;

    // The workout selected in an open import pane wins over everything.
    const auto importPane = document->panelHost().showImportWorkoutWithMergePaneWithFilePath(QStringLiteral("/data/run.fit"));
    ASSERT_TRUE(importPane);
    const auto imported = MRWorkout::workoutWithWorkoutPoints(pointsNorth(2, 8.53));
    factory->workoutImport.lock()->workout = imported;
    // The sources pane is put back after the import pane has opened, so that the diary's workout
    // is there to be beaten.
    document->panelHost().setSourceController(sources);
    EXPECT_EQ(document->map().activeRoutePointsTrackContainer(), imported);

    // Closed, the pane no longer counts.
    factory->workoutImport.lock()->close();
    // With the import pane closed and the sources pane set again, the choice falls back one step
    // to the diary and not to the preview route.
    document->panelHost().setSourceController(sources);
    EXPECT_EQ(document->map().activeRoutePointsTrackContainer(), diaryWorkout);
}

TEST_F(MyDocumentSelectionTest, AnEmptyPreviewRouteGivesNoContainerAndTheMergeEditorsSectionComesLast)
{
    const auto sources = sourcesShowing(nullptr);
    const auto empty = MRRoute::route();
    document->map().setPreviewRoute(empty);
    EXPECT_EQ(document->map().previewRoute(), empty);
    // The empty route is still the preview route, but it has no points to show. No other source is
    // selected here either, so nothing takes its place.
    EXPECT_EQ(document->map().activeRoutePointsTrackContainer(), nullptr);
    EXPECT_FALSE(document->map().hasRoutePointsTrackContainer());

    document->map().setPreviewRoute(nullptr);
    sources->shown = SourceControllerDouble::Shown::Tracks;
    const auto section = model->sections().first();
    sources->mergeEditorDouble.section = section;
    // With no preview route and no other selection, the section in the merge editor is used as the
    // last choice.
    EXPECT_EQ(document->map().activeRoutePointsTrackContainer(), section);
    // A section can supply points without being a route, so a container does not imply an active
    // route. Callers have to check both.
    EXPECT_EQ(document->map().activeRouteFromTrackContainer(), nullptr);
}

TEST_F(MyDocumentSelectionTest, PreviewRouteUpdatesOncePerBurstAndReachesTheMap)
{
    document->map().setPreviewRoute(route);
    // The first report waits like every other.
    EXPECT_EQ(graph->reloads, 0);
    // The deferred update is due after 0.1 s, so 0.11 s is enough to run it once.
    advance(0.11);
    EXPECT_EQ(graph->reloads, 1);
    EXPECT_EQ(view->preview().previewRoute(), route);
    EXPECT_EQ(graph->represented, route);

    // Setting it again changes nothing.
    document->map().setPreviewRoute(route);
    advance(0.11);
    // The same route again is no change, so no second update was queued even though the time for
    // one has passed.
    EXPECT_EQ(graph->reloads, 1);

    // A burst of shape changes (the end moves north): one update, 0.1 s after the last.
    const auto end = route->arrangedWayPoints().last();
    // The changes are 0.05 s apart, and each one starts the 0.1 s anew. After the loop 0.25 s have
    // passed but just 0.05 s since the last change, so nothing is drawn. Another 0.06 s make 0.11
    // s and bring one update.
    for (int i = 1; i <= 5; ++i) {
        end->setGeoPosition(modeltest::geoPoint(8.5, 47.304 + 0.001 * i, 400));
        advance(0.05);
    }
    EXPECT_EQ(graph->reloads, 1);
    advance(0.06);
    EXPECT_EQ(graph->reloads, 2);
    advance(0.5);
    // A long wait after the update shows that the earlier changes of the burst left no updates
    // behind.
    EXPECT_EQ(graph->reloads, 2);

    // No preview route: the map loses it at once.
    document->map().setPreviewRoute(nullptr);
    // Checked without advancing the clock: removing the preview route does not wait as setting one
    // does, so the map cannot go on showing a route that is no longer there.
    EXPECT_EQ(view->preview().previewRoute(), nullptr);
    EXPECT_EQ(graph->reloads, 3);

    // An empty route stays off the map.
    document->map().setPreviewRoute(MRRoute::route());
    advance(0.11);
    EXPECT_EQ(view->preview().previewRoute(), nullptr);
}

TEST_F(MyDocumentSelectionTest, ANewPreviewRouteClearsTheSelectedRouteAndMovesTheMapOnce)
{
    document->selection().setSelectedRoute(route);
    EXPECT_EQ(document->routesController()->selectedObjects().size(), 1);
    const auto other = MRRoute::routeWithTrackPoints(pointsNorth(3, 8.51));
    // The second argument asks for the map to move. It adds one saved state, and setting the same
    // route with false adds none.
    document->map().setPreviewRoute(other, true);
    // The preview route takes the place of the selected one; leaving both would give two
    // candidates for the active route.
    EXPECT_TRUE(document->routesController()->selectedObjects().isEmpty());
    EXPECT_EQ(history->saves, 1);
    document->map().setPreviewRoute(other, false);
    EXPECT_EQ(history->saves, 1);
}

TEST_F(MyDocumentSelectionTest, SmallRoutesAreZoomedToFitLargerOnesScrolledTo)
{
    UserDefaultScope fit(MyDocument::MapScaleToFitSelectedRouteDefault, false);
    struct Case
    {
        const char *name;
        CGPoint from;
        CGPoint to;
        bool zooms;
    };
    // One short side is enough. The first route is 80 by 160 points and the second 200 by 80, and
    // both are zoomed; the third, at 120 by 120, is small in neither direction and is only
    // scrolled to.
    const QList<Case> cases = {
        {"80 points wide", {100, 100}, {180, 260}, true},
        {"80 points high", {100, 100}, {300, 180}, true},
        {"120 by 120 points", {100, 100}, {220, 220}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(document->map().shouldZoomToFitRoute(routeOnScreen(c.from, c.to)), c.zooms);
    }
    EXPECT_FALSE(document->map().shouldZoomToFitRoute(nullptr));

    UserDefaultScope always(MyDocument::MapScaleToFitSelectedRouteDefault, true);
    // With the default switched on, the size no longer matters: the route of 120 by 120 points
    // refused above is now zoomed to fit.
    EXPECT_TRUE(document->map().shouldZoomToFitRoute(routeOnScreen({100, 100}, {220, 220})));
}

TEST_F(MyDocumentSelectionTest, DeferredPointUpdatesCoalesce)
{
    for (int i = 0; i < 4; ++i)
        document->map().delayedUpdateDisplayTrackFromActiveSource();
    // Four calls have been made and none has reached the graph. After the delay they arrive
    // together as one reload.
    EXPECT_EQ(graph->reloads, 0);
    advance(0.11);
    EXPECT_EQ(graph->reloads, 1);
}

// ---- Route commands ----

TEST_F(MyDocumentSelectionTest, EditRouteOpensTheLayoutPanelForTheActiveRoute)
{
    sourcesShowing(route);
    document->selection().editRoute(nullptr);
    // The factory keeps a weak pointer, so a successful lock shows that the document itself is
    // holding the panel.
    const auto panel = factory->layoutRoute.lock();
    ASSERT_TRUE(panel);
    EXPECT_EQ(document->panelHost().layoutRoutePanelController(), panel);
    EXPECT_EQ(panel->modifyRoute, route);
    EXPECT_EQ(panel->mode, MRLayoutRoutePanelController::ModifyRouteMode);
    EXPECT_EQ(panel->document, document.get());
    EXPECT_FALSE(panel->isClosed());
    EXPECT_TRUE(document->selection().isInInteractiveLookupRouteMode());
    // The sources pane made way.
    EXPECT_EQ(document->panelHost().sourceController(), nullptr);

    // Open already: nothing new.
    sourcesShowing(route);
    // The sources pane was taken away when the panel opened, so it is set again to supply an
    // active route. The call must then find the open panel and make no other.
    document->selection().editRoute(nullptr);
    EXPECT_EQ(factory->layoutRoute.lock(), panel);
}

TEST_F(MyDocumentSelectionTest, EditRouteDoesNothingWhileAnotherPanelRefuses)
{
    const auto sources = sourcesShowing(route);
    // The pane refuses to be left, as one with unfinished work would. The command has to ask
    // before it creates anything, so that a refusal leaves the pane as it was and no panel behind.
    sources->canLeave = false;
    document->selection().editRoute(nullptr);
    EXPECT_TRUE(factory->layoutRoute.expired());
    EXPECT_EQ(document->panelHost().layoutRoutePanelController(), nullptr);
    EXPECT_EQ(document->panelHost().sourceController(), sources);
    EXPECT_FALSE(sources->isClosed());

    // And without an active route.
    sources->canLeave = true;
    sources->routesBrowserDouble.route = nullptr;
    document->selection().editRoute(nullptr);
    EXPECT_TRUE(factory->layoutRoute.expired());
}

TEST_F(MyDocumentSelectionTest, DuplicateAndEditWorksOnACopyInTheNetwork)
{
    sourcesShowing(route);
    document->selection().duplicateAndEditRoute(nullptr);
    ASSERT_EQ(model->routes().size(), 2);
    // The copy is added at the end of the model's list. The original keeps its place, and the
    // editor works on the network's new route.
    const auto copy = model->routes().last();
    EXPECT_NE(copy, route);
    EXPECT_EQ(copy->name(), QStringLiteral("North Copy"));
    ASSERT_TRUE(factory->layoutRoute.lock());
}

TEST_F(MyDocumentSelectionTest, DebugModeSwitchesAndTheMenuItemShowsIt)
{
    QAction item;
    // The command is given the menu item as its sender and sets its check mark, so item and mode
    // cannot drift apart as long as this item sends it.
    document->selection().lookupRouteDebugMode(&item);
    EXPECT_TRUE(document->selection().layoutRouteDebugMode());
    EXPECT_TRUE(item.isChecked());
    document->selection().lookupRouteDebugMode(&item);
    EXPECT_FALSE(document->selection().layoutRouteDebugMode());
    EXPECT_FALSE(item.isChecked());
}

TEST_F(MyDocumentSelectionTest, ARunCountsOnlyWhenTheDiaryMadeAnEntry)
{
    const auto diary = std::make_shared<DiaryWindowDouble>();
    DiaryWindowController::setSharedInstance(diary);
    sourcesShowing(route);
    const auto entry = std::make_shared<documentwindowtest::DiaryActivity>();

    // The diary refuses with an error: no run, the error is shown, nothing is selected.
    diary->failure = platform::Error(QStringLiteral("ASDiaryErrorDomain"), 7);
    document->selection().addRunLogEntry(nullptr);
    EXPECT_EQ(route->runs(), 0u);
    EXPECT_EQ(document->errors, QList<qint64>{7});
    EXPECT_EQ(diary->selected, nullptr);

    // An entry already there at that date is shown, but no run is added.
    diary->failure = platform::Error();
    // Clearing the failure lets the request succeed. Finding an entry is not the same as making
    // one, so the number of runs stays at 0 although the entry is selected.
    diary->existingEntry = entry;
    document->selection().addRunLogEntry(nullptr);
    EXPECT_EQ(route->runs(), 0u);
    EXPECT_EQ(diary->selected, entry);

    // A new entry counts the run and is selected.
    const auto fresh = std::make_shared<documentwindowtest::DiaryActivity>();
    diary->newEntry = fresh;
    document->selection().addRunLogEntry(nullptr);
    EXPECT_EQ(route->runs(), 1u);
    EXPECT_EQ(diary->selected, fresh);
    // The diary was asked three times, the refused request included. The call without an active
    // route below must leave this number at 3.
    EXPECT_EQ(diary->routes.size(), 3);

    // Without an active route nothing is asked.
    document->panelHost().setSourceController(nullptr);
    document->selection().addRunLogEntry(nullptr);
    EXPECT_EQ(diary->routes.size(), 3);
}

TEST_F(MyDocumentSelectionTest, DoubleClicksOpenTheInspectorOnlyForASelection)
{
    const auto inspector = std::make_shared<InspectorDouble>();
    ModelInspectorController::setSharedController(inspector);
    // A double click arrives here without any selection, which must not open an empty inspector.
    model->setSelectionToNone();
    document->selection().wayPointDoubleClicked({});
    document->selection().sectionDoubleClicked({});
    EXPECT_TRUE(inspector->shownFor.isEmpty());
    model->setSelectedWayPoint(model->wayPoints().first());
    document->selection().wayPointDoubleClicked({});
    model->setSelectedSection(model->sections().first());
    document->selection().sectionDoubleClicked({});
    // The shared controller is taken out before the final check. The local pointer still keeps the
    // double, so its record can be read.
    ModelInspectorController::setSharedController(nullptr);
    EXPECT_EQ(inspector->shownFor.size(), 2);
}

TEST_F(MyDocumentSelectionTest, RemoveRedundantJoinsTheSectionsAtTheSelectedWayPoint)
{
    const auto point = [](double lat) { return modeltest::geoPoint(8.6, lat, 400); };
    const auto a = MRWayPoint::wayPointWithGeoPoint(point(47.30));
    const auto b = MRWayPoint::wayPointWithGeoPoint(point(47.31));
    const auto c = MRWayPoint::wayPointWithGeoPoint(point(47.32));
    const auto inner = [&point](double lat) { return MRTrackPoint::trackPointWithGeoPosition(point(lat)); };
    // Both sections are built with the same object b, not with two points at one place, so they
    // meet in one way point of the model. The inner points are plain track points and give no
    // further joins.
    model->addSection(MRSection::sectionWithTrackPoints({a, inner(47.305), b}));
    model->addSection(MRSection::sectionWithTrackPoints({b, inner(47.315), c}));
    const auto sectionsBefore = model->sections().size();

    // Nothing selected, no active route: nothing to join.
    model->setSelectionToNone();
    // Without a selected way point or an active route there is no place to work on, so the count
    // must stay the same even though b could be joined.
    document->map().removeRedundant(nullptr);
    EXPECT_EQ(model->sections().size(), sectionsBefore);

    model->setSelectedWayPoint(b);
    document->map().removeRedundant(nullptr);
    // The two sections a-b and b-c become one, so the count falls by one, and b, no longer the end
    // of any section, leaves the model.
    EXPECT_EQ(model->sections().size(), sectionsBefore - 1);
    EXPECT_FALSE(model->containsWayPoint(b.get()));
}
