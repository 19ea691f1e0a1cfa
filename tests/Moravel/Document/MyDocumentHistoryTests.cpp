/*
 * Exercises the map part of a document: saving, comparing and restoring view states, the history
 * fed by them, splitting a section, moving between check points, and what the graph and the diary
 * are asked. The fixture builds one window with a map, a graph double and the route "Walk". That
 * route stays out of the document's saved states until showRoute() puts it into the routes browser
 * and its points into the track controller. Time stands still until advance() moves the manual
 * clock and runs the main queue, so delayed work happens at a point the test chooses. Doubles
 * record the calls they get, and tests compare those records.
 */
#include "DocumentWindowFixture.h"
#include "Document/MRDocumentMap.h"

#include "ASSportDiary.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "MetricNetworkFixture.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "RouteNetworkFixture.h"
#include "SidePanels/MRSelectionHistoryController.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace MyDocumentHistoryTests {

using documentwindowtest::DocumentWindowTest;
using sidepaneldoubles::SourceControllerDouble;

// The graph pane below the map: open or closed as the test says, recording what it is told.
class GraphDouble : public MRWorkoutGraphViewControlling
{
public:
    void reloadData() override {}
    bool isVisible() const override { return visible; }
    // Records the request without changing `visible`, so a saved state's split view flag follows
    // what the test set and not what a restore asked for.
    void showSplitView(bool show) override { shown.append(show); }

    bool visible = false;
    // Holds requests in order, so a test can tell one call from two and sees a repeated value as
    // well.
    QList<bool> shown;
};

// A diary of a fixed kind. The sport test gives it 7, a number different from both preference
// defaults (3 and 5), so the answer shows where it came from.
class SportDiary : public ASSportDiary
{
public:
    explicit SportDiary(std::uint64_t kind) : _kind(kind) {}
    std::uint64_t kind() const override { return _kind; }

private:
    std::uint64_t _kind;
};

// A diary entry whose diary can be taken away by resetting `diary`, and which keeps the workouts
// handed to it instead of storing them.
class DiaryEntry : public documentwindowtest::DiaryActivity
{
public:
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return diary; }
    void updateWithWorkout(const std::shared_ptr<MRWorkout> &workout) override { stored.append(workout); }

    std::shared_ptr<ASSportDiary> diary;
    QList<std::shared_ptr<MRWorkout>> stored;
};

// Looks entries up by identifier and notes each identifier asked for, so a test can tell "not
// asked" from "asked and not found".
class ActivityStore : public MRActivityStoreControlling
{
public:
    void save() override {}
    std::shared_ptr<ASActivity> activityWithIdentifier(const QString &identifier) const override
    {
        asked.append(identifier);
        // An unknown identifier yields a null pointer, the default value of the hash.
        return entries.value(identifier);
    }

    QHash<QString, std::shared_ptr<ASActivity>> entries;
    // Mutable because the lookup that fills it is const in the interface.
    mutable QStringList asked;
};

// The document window with its map (800 by 600 at the closest level) and graph pane, and the
// route "Walk" A-B-C-D, about 750 m between way points.
class MyDocumentHistoryTest : public DocumentWindowTest
{
protected:
    // The base class goes first because it provides the document used from the next line on. The
    // map is given its identifier, model, frame, zoom and centre before the document gets to see
    // it.
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        // The way point, section and route controllers must not select anything by themselves when
        // the network is filled below. Tests compare the selected route and way point with exact
        // values, including null, so a selection has to come from the call under test.
        for (const auto &controller : {document->wayPointsController(), document->sectionsController(),
                                       document->routesController()}) {
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
        map = std::make_unique<MapView>();
        map->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        map->setModelController(document->modelController());
        map->setFrame(QRectF(0, 0, 800, 600));
        map->primitiveSetZoomLevel(0);
        map->setCenterGeoPoint(modeltest::geoPoint(8.51, 47.305));
        // The document gets a plain pointer while the fixture keeps ownership, which is why
        // TearDown() takes the map out of the document before it goes.
        document->setMapView(map.get());
        document->map().setWorkoutGraphViewController(graph);

        model = document->modelController();
        // Coordinates are given longitude first, as in modeltest::geoPoint(). A to B runs east, B
        // to C north and C to D east again.
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.30);
        net.add(QStringLiteral("C"), 8.51, 47.31);
        net.add(QStringLiteral("D"), 8.52, 47.31);
        route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        route->setName(QStringLiteral("Walk"));
        // The sections enter the model before the route that is made of them.
        model->addSections(route->sections());
        model->addRoute(route);
    }

    void TearDown() override
    {
        // The shared store is process-wide. Clearing it keeps a store set by one test from
        // answering in the next.
        MRActivityStoreControlling::setSharedStoreController(nullptr);
        // The order matters: the document lets go of the map first, then the map is disposed and
        // destroyed, and the window fixture is taken down last.
        document->setMapView(nullptr);
        map->dispose();
        map.reset();
        DocumentWindowTest::TearDown();
    }

    // The routes browser shows the route, and the track controller its points, as the binding does.
    void showRoute()
    {
        // The browser has to show the route before the active route's points are asked for below;
        // until then the document has no route to save in a state.
        document->sources->shown = SourceControllerDouble::Shown::Routes;
        document->sources->routesBrowserDouble.route = route;
        const auto &points = document->map().arrangedRoutePointsForActiveRoute();
        document->hiliteTrackController()->setContent(platform::ObjectList(points.begin(), points.end()));
    }

    // Both steps are needed: moving the clock makes delayed tasks due, and updating the queue runs
    // them. No real time passes.
    void advance(double seconds)
    {
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    // From one arrangement: a new one makes new check points.
    std::shared_ptr<MRRouteCheckPoint> checkPoint(const char *name)
    {
        // The arrangement is made on the first call and reused, because tests compare check points
        // by pointer, for example D's previous one with C. A route changed after that call would
        // not show here.
        if (arranged.isEmpty())
            arranged = document->map().localizedArrangedCheckPointsForRoute(route, false);
        // Way points are matched by identity, not by name, and the first match is returned. A way
        // point that is not on the route gives null.
        for (const auto &point : arranged) {
            if (point->wayPoint() == net.at(QString::fromUtf8(name)))
                return point;
        }
        return nullptr;
    }

    // Owned here; the document sees it through setMapView() and must have dropped it before it is
    // reset.
    std::unique_ptr<MapView> map;
    std::shared_ptr<GraphDouble> graph = std::make_shared<GraphDouble>();
    std::shared_ptr<MRModelController> model;
    routetest::RouteNetwork net;
    MRRoutePtr route;
    // Empty until checkPoint() is first called, then fixed for the rest of the test.
    QList<std::shared_ptr<MRRouteCheckPoint>> arranged;
};

// ---- Saving and comparing states ----

TEST_F(MyDocumentHistoryTest, ASavedStateHoldsTheViewWithTheCentreAsText)
{
    // The digits are chosen to show rounding: five decimals for the coordinates turn 7.123456 into
    // 7.12346, and the altitude of 512 is written with three decimals as 512.000.
    GeoPoint centre = modeltest::geoPoint(7.123456, 46.123456);
    centre.alt = 512;
    map->setCenterGeoPoint(centre);
    map->primitiveSetZoomLevel(4);
    graph->visible = true;

    QVariantMap state = document->map().saveStateForHistoryController(nullptr);
    EXPECT_EQ(state.value(QStringLiteral("centerGeoPoint")), QStringLiteral("7.12346,46.12346,512.000"));
    EXPECT_EQ(state.value(QStringLiteral("zoomLevel")).toLongLong(), 4);
    EXPECT_EQ(state.value(QStringLiteral("elevationSplitView")), true);
    EXPECT_TRUE(state.contains(QStringLiteral("selectionPercent")));
    EXPECT_TRUE(state.value(QStringLiteral("date")).canConvert<platform::Date>());
    // The key is left out altogether instead of holding an empty text. Comparing and restoring
    // both depend on whether it is there.
    EXPECT_FALSE(state.contains(QStringLiteral("selectedRouteIdentifier"))) << "no route is shown";

    showRoute();
    state = document->map().saveStateForHistoryController(nullptr);
    ASSERT_FALSE(route->identifier().isEmpty());
    EXPECT_EQ(state.value(QStringLiteral("selectedRouteIdentifier")), route->identifier());

    // Without a map the missing position stands in.
    document->setMapView(nullptr);
    state = document->map().saveStateForHistoryController(nullptr);
    // Written in the same format as a real centre, but outside the coordinate ranges (longitude
    // below -180, latitude below -90), so it cannot be taken for a place on the earth.
    EXPECT_EQ(state.value(QStringLiteral("centerGeoPoint")), QStringLiteral("-366.00000,-188.00000,0.000"));
}

// Date and split view may differ between equal states. Zoom, centre, track selection and route
// must match, and a route identifier missing on either side makes the states unequal.
TEST_F(MyDocumentHistoryTest, StatesAreEqualOnlyWhenCentreZoomSelectionAndRouteAreInTheFirstAndMatch)
{
    // Even a state compared with itself is unequal here, because neither side names a route.
    const QVariantMap noRoute = document->map().saveStateForHistoryController(nullptr);
    EXPECT_FALSE(document->map().isStateEqualToState(noRoute, noRoute, nullptr)) << "states without a route never match";

    showRoute();
    const QVariantMap base = document->map().saveStateForHistoryController(nullptr);
    ASSERT_TRUE(base.contains(QStringLiteral("selectedRouteIdentifier")));
    EXPECT_TRUE(document->map().isStateEqualToState(base, base, nullptr));

    // One row changes one key in one of two copies of the same state, so the expected answer can
    // be traced to that key and that side.
    struct Case
    {
        const char *key;
        QVariant value; // invalid: the key is removed
        bool fromFirst; // change the first state, else the second
        bool equal;
    };
    // The split view value is the opposite of the saved one, so it is sure to differ. Removing the
    // route identifier is tried on both sides, since a check of just one of them would pass half
    // of the rows.
    const QList<Case> cases = {
        {"date", QVariant::fromValue(platform::Date::distantPast()), true, true},
        {"elevationSplitView", !base.value(QStringLiteral("elevationSplitView")).toBool(), false, true},
        {"zoomLevel", 9, false, false},
        {"centerGeoPoint", QStringLiteral("8.00000,47.00000,0.000"), true, false},
        {"selectionPercent", 0.75, false, false},
        {"selectedRouteIdentifier", QStringLiteral("other"), true, false},
        {"selectedRouteIdentifier", QVariant(), true, false},
        {"selectedRouteIdentifier", QVariant(), false, false},
    };
    for (const Case &c : cases) {
        // Both copies start from the base state in each pass; changes from earlier rows do not
        // carry over.
        QVariantMap first = base;
        QVariantMap second = base;
        QVariantMap &changed = c.fromFirst ? first : second;
        if (c.value.isValid())
            changed.insert(QString::fromUtf8(c.key), c.value);
        else
            changed.remove(QString::fromUtf8(c.key));
        EXPECT_EQ(document->map().isStateEqualToState(first, second, nullptr), c.equal)
            << c.key << (c.fromFirst ? " in the first" : " in the second");
    }
}

// ---- Restoring ----

TEST_F(MyDocumentHistoryTest, RestoringWithoutARouteSetsZoomAndCentreOnly)
{
    showRoute();
    document->hiliteTrackController()->setSelectionPercent(0.1);
    // The value read back is what must survive, whatever the controller made of the 0.1 it was
    // given.
    const double percent = document->hiliteTrackController()->selectionPercent();
    model->setSelectedRoute(route);

    // The state names a split view and a track selection but no route. Those two belong to a
    // route, so they are passed over, while zoom and centre are applied.
    document->map().restoreStateForHistoryController(nullptr, {{QStringLiteral("zoomLevel"), 6},
                                                         {QStringLiteral("centerGeoPoint"), QStringLiteral("8.52000,47.31000,100.000")},
                                                         {QStringLiteral("elevationSplitView"), true},
                                                         {QStringLiteral("selectionPercent"), 0.9}});
    EXPECT_EQ(map->zoomLevel(), 6);
    EXPECT_DOUBLE_EQ(map->centerGeoPoint().lon, 8.52);
    EXPECT_DOUBLE_EQ(map->centerGeoPoint().lat, 47.31);
    EXPECT_DOUBLE_EQ(map->centerGeoPoint().alt, 100);
    EXPECT_TRUE(graph->shown.isEmpty());
    EXPECT_DOUBLE_EQ(document->hiliteTrackController()->selectionPercent(), percent);
    // A state without a route identifier leaves the selected route alone. That differs from an
    // identifier whose route cannot be found, which clears the selection.
    EXPECT_EQ(model->selectedRoute(), route);

    // Two parts: no altitude. One part is no place to go to.
    document->map().restoreStateForHistoryController(nullptr, {{QStringLiteral("centerGeoPoint"), QStringLiteral("8.5,47.3")}});
    EXPECT_DOUBLE_EQ(map->centerGeoPoint().lon, 8.5);
    // The altitude was 100 before this call, so 0 shows that a missing third part resets it and
    // does not keep the old one.
    EXPECT_DOUBLE_EQ(map->centerGeoPoint().alt, 0);
    document->map().restoreStateForHistoryController(nullptr, {{QStringLiteral("centerGeoPoint"), QStringLiteral("9.1")}});
    // A text with one part is ignored as a whole: the longitude stays 8.5 and does not become 9.1.
    EXPECT_DOUBLE_EQ(map->centerGeoPoint().lon, 8.5);
}

TEST_F(MyDocumentHistoryTest, RestoringARouteSelectsItWithItsGraphPaneAndTrackSelection)
{
    showRoute();
    const QVariantMap state = {{QStringLiteral("selectedRouteIdentifier"), route->identifier()},
                               {QStringLiteral("elevationSplitView"), true},
                               {QStringLiteral("selectionPercent"), 0.5}};
    document->map().restoreStateForHistoryController(nullptr, state);
    EXPECT_EQ(model->selectedRoute(), route);
    // Exactly one request reached the pane. Comparing the whole list also catches a second,
    // repeated call.
    EXPECT_EQ(graph->shown, QList<bool>{true});
    EXPECT_DOUBLE_EQ(document->hiliteTrackController()->selectionPercent(), 0.5);

    // A route that is gone clears the selection.
    QVariantMap gone = state;
    // The identifier is present but matches no route in the model, which takes the path of a route
    // deleted after the state was saved.
    gone.insert(QStringLiteral("selectedRouteIdentifier"), QStringLiteral("no-such-route"));
    gone.insert(QStringLiteral("elevationSplitView"), false);
    document->map().restoreStateForHistoryController(nullptr, gone);
    EXPECT_EQ(model->selectedRoute(), nullptr);
    // The pane still follows the state when the route is gone, so the second request, false, is
    // added to the list.
    EXPECT_EQ(graph->shown, (QList<bool>{true, false}));
}

TEST_F(MyDocumentHistoryTest, TheDocumentKeepsItsOwnHistoryUntilItIsDisposed)
{
    // The document hands out the general history type; the cast reaches the concrete one, whose
    // delegate, stack and disabled flag the tests look at.
    const auto history = std::dynamic_pointer_cast<MRSelectionHistoryController>(document->map().selectionHistoryController());
    ASSERT_NE(history, nullptr);
    // The cast gives the address of the delegate part inside the map object, which is the one the
    // history holds.
    EXPECT_EQ(history->delegate().get(), static_cast<MRSelectionHistoryControllerDelegate *>(&document->map()));
    // Level 3 is saved and 7 is set afterwards, so finding 3 again can be the work of the restore
    // alone.
    map->primitiveSetZoomLevel(3);
    history->saveState();
    map->primitiveSetZoomLevel(7);
    history->restoreState();
    EXPECT_EQ(map->zoomLevel(), 3);

    document->dispose();
    // The history outlives the document here through the pointer held above, and must report
    // itself disabled.
    EXPECT_TRUE(history->isDisabled());
}

// A saved state first lies on the stack as an unsettled mark. Once the view has been quiet for 3
// seconds, the pending marks collapse into one idle state, unless an equal one is already on top.
TEST_F(MyDocumentHistoryTest, MapChangesSettleIntoOneIdleStatePerViewOnTheClock)
{
    const auto history = std::dynamic_pointer_cast<MRSelectionHistoryController>(document->map().selectionHistoryController());
    ASSERT_NE(history, nullptr);
    showRoute();
    advance(3.1); // the mark the history makes when it is created
    ASSERT_EQ(history->historyStack().size(), 1);

    // A burst of zoom changes, as the map announces them, is one settled view 3 s after the last.
    for (long level : {3, 4, 5}) {
        map->primitiveSetZoomLevel(level);
        document->map().mapViewZoomOrCenterChanged();
        advance(0.3);
    }
    // The last pass already let 0.3 s go by, so this makes 2.9 s since the last change.
    advance(2.6);
    // One settled state from the start plus three marks, for levels 3, 4 and 5.
    EXPECT_EQ(history->historyStack().size(), 4) << "not settled yet";
    // Now 3.1 s have gone by: the three marks become one state and the stack goes from 4 to 2. It
    // holds level 5, the last of the burst.
    advance(0.2);
    ASSERT_EQ(history->historyStack().size(), 2);
    EXPECT_EQ(history->topState().value(QStringLiteral("zoomLevel")).toLongLong(), 5);
    EXPECT_EQ(history->topState().value(QStringLiteral("selectedRouteIdentifier")), route->identifier());

    // A change that leaves the view as it was (another tool) is absorbed by the equal idle state.
    history->saveState();
    advance(3.1);
    EXPECT_EQ(history->historyStack().size(), 2);

    // The document never takes two states without a route for the same view, so each settles
    // into an entry of its own.
    document->sources->routesBrowserDouble.route = nullptr;
    history->saveState();
    advance(3.1);
    history->saveState();
    advance(3.1);
    EXPECT_EQ(history->historyStack().size(), 4);
    EXPECT_FALSE(history->topState().contains(QStringLiteral("selectedRouteIdentifier")));

    // Going back pops the settled views newest first.
    history->restoreState();
    history->restoreState();
    map->primitiveSetZoomLevel(9);
    history->restoreState();
    EXPECT_EQ(map->zoomLevel(), 5);
    EXPECT_EQ(model->selectedRoute(), route);
}

// ---- Splitting under a placed way point ----

TEST_F(MyDocumentHistoryTest, TheViewComesBackAfterASplit)
{
    // A section of its own, about 800 m long from south to north and away from the route "Walk",
    // so the split has one candidate.
    const auto south = net.add(QStringLiteral("S"), 8.60, 47.40);
    const auto north = net.add(QStringLiteral("N"), 8.60, 47.4072);
    const auto section = modeltest::straight(south, north);
    model->addSections({section});
    // Counted after the new section is in, so the split alone accounts for the difference.
    const auto sectionCount = model->sections().size();

    map->primitiveSetZoomLevel(2);
    map->setCenterGeoPoint(modeltest::geoPoint(8.60, 47.403));
    const GeoPoint middle = GeoUtils::geoPointBetweenGeoPoint(south->geoPosition(), north->geoPosition(), 0.5);
    EXPECT_TRUE(document->map().mapViewSplitSectionsAtLocation(map.get(), middle));
    // The split section is replaced by two, a net gain of one, and the old object is no longer in
    // the model.
    EXPECT_EQ(model->sections().size(), sectionCount + 1);
    EXPECT_FALSE(model->containsSection(section.get()));

    // What the split did to the view is undone once it has been drawn.
    map->primitiveSetZoomLevel(5);
    map->setCenterGeoPoint(modeltest::geoPoint(8.70, 47.50));
    advance(0.2);
    EXPECT_EQ(map->zoomLevel(), 2);
    EXPECT_NEAR(map->centerGeoPoint().lon, 8.60, 1e-5);
    EXPECT_NEAR(map->centerGeoPoint().lat, 47.403, 1e-5);

    // Nowhere near a section: nothing split, the view still restored.
    map->setCenterGeoPoint(modeltest::geoPoint(8.70, 47.50));
    EXPECT_FALSE(document->map().mapViewSplitSectionsAtLocation(map.get(), modeltest::geoPoint(9.5, 46.5)));
    EXPECT_EQ(model->sections().size(), sectionCount + 1);
    map->setCenterGeoPoint(modeltest::geoPoint(8.10, 47.10));
    advance(0.2);
    EXPECT_NEAR(map->centerGeoPoint().lon, 8.70, 1e-5);
}

// ---- Check-point animation ----

TEST_F(MyDocumentHistoryTest, ACheckPointNotFollowingTheLastSelectedOneIsJumpedToWithoutAnimation)
{
    showRoute();
    // C comes after B, but no check point has been selected yet, so C does not follow the last
    // selected one and the document jumps.
    const auto c = checkPoint("C");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(document->map().lastSelectedRouteCheckPoint(), nullptr);

    const double sliderBefore = map->routeSlider().routeSliderProgress();
    document->map().animateFromRouteCheckPoint(c);
    EXPECT_EQ(map->trackAnimations().runningAnimationCount(), 0u);
    EXPECT_EQ(map->routeSlider().routeSliderProgress(), sliderBefore) << "the map did not move along the route";
    EXPECT_EQ(model->selectedWayPoint(), net.at(QStringLiteral("C")));
    EXPECT_EQ(document->map().lastSelectedRouteCheckPoint(), c);
    // The track selection is C's distance along the route as a share of the whole length.
    EXPECT_NEAR(document->hiliteTrackController()->selectionPercent(), c->distance() / route->distance(), 1e-9);
    const QString jumpedStatus = statusText->text();
    EXPECT_FALSE(jumpedStatus.isEmpty());

    // The next one follows the one selected last: the map moves along the route from C to it
    // (its slider runs on from C's share of the route) and selects it at the end, as the jump does.
    const auto d = checkPoint("D");
    ASSERT_EQ(d->previousCheckPoint(), c);
    document->map().animateFromRouteCheckPoint(d);
    // An animation that is still running is brought to its end by hand, by reporting full
    // progress, since no frames are drawn in the test. The checks below hold either way.
    if (map->trackAnimations().runningAnimationCount() == 1u)
        map->animationDidReachProgressMark(*map->trackAnimations().runningAnimations().first(), 1.0f);
    EXPECT_EQ(map->trackAnimations().runningAnimationCount(), 0u);
    // The slider must have passed C's share of the route, which tells a move along the route from
    // a jump that leaves the slider where it was.
    EXPECT_GT(map->routeSlider().routeSliderProgress(), c->distance() / route->distance());
    EXPECT_EQ(model->selectedWayPoint(), net.at(QStringLiteral("D")));
    EXPECT_EQ(document->map().lastSelectedRouteCheckPoint(), d);
    // D ends the route, so its share is the full length, 1.0.
    EXPECT_NEAR(document->hiliteTrackController()->selectionPercent(), 1.0, 1e-9);

    // C's text is set again directly and compared with the one the jump left, so the test does not
    // depend on the wording.
    document->messages().setStatusTextForRouteCheckPoint(c);
    EXPECT_EQ(statusText->text(), jumpedStatus) << "the jump shows the check point's own status text";

    // The first check point has none before it: nothing happens.
    const auto a = checkPoint("A");
    document->map().animateFromRouteCheckPoint(a);
    // The last selected check point is still D, so the call for A returned without selecting.
    EXPECT_EQ(document->map().lastSelectedRouteCheckPoint(), d);

}

// ---- Workout graph ----

TEST_F(MyDocumentHistoryTest, TheGraphsSportIsTheDiarysElseThePreferencesDefault)
{
    // These preferences are shared by the whole process, so the key is removed again once both
    // defaults have been checked.
    auto &defaults = platform::UserDefaults::standard();
    defaults.setObject(QStringLiteral("Time"), QStringLiteral("MRSpeedUnits"));
    EXPECT_EQ(document->map().sportActivityTypeForContentForWorkoutGraphViewController(graph.get()), 3u);
    defaults.setObject(QStringLiteral("Distance"), QStringLiteral("MRSpeedUnits"));
    EXPECT_EQ(document->map().sportActivityTypeForContentForWorkoutGraphViewController(graph.get()), 5u);
    defaults.removeObjectForKey(QStringLiteral("MRSpeedUnits"));

    const auto entry = std::make_shared<DiaryEntry>();
    entry->diary = std::make_shared<SportDiary>(7);
    // With an entry selected, its diary's kind decides and the preference is no longer consulted.
    document->setSelectedActivity(entry);
    EXPECT_EQ(document->map().sportActivityTypeForContentForWorkoutGraphViewController(graph.get()), 7u);

    // An entry outside any diary is a broken store.
    entry->diary.reset();
    EXPECT_THROW(document->map().sportActivityTypeForContentForWorkoutGraphViewController(graph.get()),
                 platform::InternalInconsistencyException);
}

TEST_F(MyDocumentHistoryTest, TheGraphAsksTheDiaryOnlyWhileItsBrowserShows)
{
    // The value is there from the beginning, so an invalid answer below means that the diary
    // browser was not asked.
    document->sources->diaryBrowserDouble.graphValues.insert(QStringLiteral("weekly.distance"), 42.5);
    EXPECT_FALSE(document->map().workoutGraphViewControllerValueForKeyPath(graph.get(), QStringLiteral("weekly.distance")).isValid())
        << "the diary browser is not installed";
    // Selecting an entry brings up the diary browser, which then answers for the graph.
    document->setSelectedActivity(std::make_shared<DiaryEntry>());
    EXPECT_EQ(document->map().workoutGraphViewControllerValueForKeyPath(graph.get(), QStringLiteral("weekly.distance")), 42.5);
    // The entry remains selected; hiding the browser is enough to end the answers.
    document->sources->diaryBrowserDouble.visible = false;
    EXPECT_FALSE(document->map().workoutGraphViewControllerValueForKeyPath(graph.get(), QStringLiteral("weekly.distance")).isValid());
}

// ---- The selected route's workout ----

TEST_F(MyDocumentHistoryTest, TheRoutesWorkoutReachesItsDiaryEntryOnlyWithAnIdentifier)
{
    // The store knows the entry "run-1" from the start, and the document must not ask for it
    // before the workout carries that identifier.
    const auto store = std::make_shared<ActivityStore>();
    const auto entry = std::make_shared<DiaryEntry>();
    store->entries.insert(QStringLiteral("run-1"), entry);
    MRActivityStoreControlling::setSharedStoreController(store);

    // No route, or a route without workout: nothing to do.
    document->map().updateWorkoutForSelectedRoute();
    showRoute();
    document->map().updateWorkoutForSelectedRoute();
    EXPECT_TRUE(store->asked.isEmpty());

    const auto workout = std::make_shared<MRWorkout>();
    route->setWorkout(workout);
    // The route now has a workout, but without an identifier the store is not even asked.
    document->map().updateWorkoutForSelectedRoute();
    EXPECT_TRUE(store->asked.isEmpty()) << "a workout without identifier has no entry";

    workout->setActivityIdentifier(QStringLiteral("run-1"));
    document->map().updateWorkoutForSelectedRoute();
    // One question in the whole test: the three earlier calls stopped before reaching the store.
    EXPECT_EQ(store->asked, QStringList{QStringLiteral("run-1")});
    ASSERT_EQ(entry->stored.size(), 1);
    // The entry receives the route's own workout object, compared by pointer.
    EXPECT_EQ(entry->stored.first(), workout);
}

} // namespace MyDocumentHistoryTests
