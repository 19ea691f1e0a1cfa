// Laying out routes on the map (the route layout mode) and dragging detours into the selected
// route (the detour mode).

#include "LayoutElementFixture.h"

#include "HVApplicationLocalizer.h"
#include "ManualClockScope.h"
#include "MRRouteController.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace layouttest;
using routetest::RouteNetwork;

// A ladder: P0 … P5 in a row across the view, and Q1, Q2 above it joined to P1 and P4.
class RouteLayoutTest : public LayoutElementFixture
{
public:
    // The row lies at y 300 with x from 100 to 700 in steps of 120. Q1 stands 140 above P1 and Q2
    // 140 above P4, so P1 to P4 measures 360 along the row and 640 over the Qs. The tests count on
    // the row being the shorter way.
    void SetUp() override
    {
        LayoutElementFixture::SetUp();
        for (int i = 0; i < 6; ++i)
            addWayPoint(QStringLiteral("P%1").arg(i), {100.0 + 120 * i, 300});
        addWayPoint(QStringLiteral("Q1"), {220, 440});
        addWayPoint(QStringLiteral("Q2"), {580, 440});
        // Joins neighbours only, which makes five sections for six way points.
        for (int i = 0; i + 1 < 6; ++i)
            addSection(QStringLiteral("P%1").arg(i).toUtf8().constData(),
                       QStringLiteral("P%1").arg(i + 1).toUtf8().constData());
        addSection("P1", "Q1");
        addSection("Q1", "Q2");
        addSection("Q2", "P4");
        refresh();
    }

    // Switches the mode through the view, so the controller under test is the one that receives
    // the view's clicks. The assertions leave just this helper, not the calling test. Called
    // again, it replaces the clock with a fresh one.
    void startRouteMode()
    {
        view->modeState().setInteractionMode(MapView::MVLayoutRouteMode);
        clock.emplace();
        controller = view->modeState().layoutElementController();
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(controller->mode(), MRLayoutElementController::MRLayoutRouteMode);
    }

    // A click as the window delivers it; without an open section the map waits half a second
    // for a double click before it hands the click on.
    void routeClick(CGPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool doubleClick = false)
    {
        // The wait for the deferred press belongs inside the step too: the click may take effect
        // only there, and the tests expect one undoStep() to take back one click.
        step([&] {
            sendMouse(QEvent::MouseMove, point, modifiers);
            sendMouse(QEvent::MouseButtonPress, point, modifiers);
            sendMouse(QEvent::MouseButtonRelease, point, modifiers);
            // Qt reports a double click as press, release, double click, release, so the second
            // press never arrives as a plain one.
            if (doubleClick) {
                sendMouse(QEvent::MouseButtonDblClick, point, modifiers);
                sendMouse(QEvent::MouseButtonRelease, point, modifiers);
            }
            if (view->deferredPress().didScheduleDeferredMouseDown()) {
                // The loop takes the waiting call in before the clock moves past its time.
                moraveltest::runMainLoopFor(0);
                // 0.6 seconds passes the half second of waiting; the loop then runs until the view
                // has handed the click on.
                clock->advanceSeconds(0.6);
                ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !view->deferredPress().didScheduleDeferredMouseDown(); }));
            }
        });
    }
    void routeClick(const char *wayPoint) { routeClick(pointOf(wp(wayPoint))); }

    static QStringList names(std::initializer_list<const char *> list)
    {
        QStringList result;
        for (const char *name : list)
            result << QString::fromUtf8(name);
        return result;
    }
    // Without a layout route the walk is empty, so a missing route fails a comparison instead of
    // crashing the test.
    QStringList walkOfLayoutRoute() const
    {
        const auto route = controller->layoutRoute();
        return route ? RouteNetwork::walk(*route) : QStringList();
    }

    // Empty until startRouteMode() runs. routeClick() uses it without a check when a press is
    // deferred, so the mode has to be started first.
    std::optional<ManualClockScope> clock;
};

// ---- Route layout ----

TEST_F(RouteLayoutTest, WayPointsLayOutARouteAndItsLastWayPointClosesIt)
{
    startRouteMode();
    NotificationCount changes(MRLayoutElementController::DidChangeLayoutRouteNotification, controller.get());
    routeClick("P0");
    ASSERT_TRUE(controller->hasLayoutRoute());
    EXPECT_FALSE(controller->hasLayoutSection());
    // A route may consist of its start alone: one way point and no section.
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0"}));
    EXPECT_EQ(user->assistance, QStringList{QStringLiteral("layoutRouteChangedStart")});
    EXPECT_EQ(model->selectedWayPoint(), wp("P0"));
    EXPECT_GE(changes.count, 1);

    // A second way point: the shortest path to it.
    const int before = changes.count;
    routeClick("P3");
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0", "P1", "P2", "P3"}));
    ASSERT_FALSE(user->statusRoutes.isEmpty());
    EXPECT_EQ(user->statusRoutes.last(), controller->layoutRoute());
    EXPECT_EQ(model->selectedWayPoint(), wp("P3"));
    EXPECT_GT(changes.count, before);
    // Holds the route past its closing, when the controller no longer answers it.
    const auto route = controller->layoutRoute();

    // The last way point again ends the route: named, dated, added and selected.
    NotificationCount closes(MRLayoutElementController::DidCloseLayoutRouteNotification, controller.get());
    routeClick("P3");
    EXPECT_EQ(closes.count, 1);
    EXPECT_FALSE(controller->hasLayoutRoute());
    EXPECT_EQ(controller->routeController(), nullptr);
    ASSERT_TRUE(model->containsRoute(route.get()));
    EXPECT_TRUE(MRRouteController::routeHasDefaultName(route));
    EXPECT_TRUE(route->primitiveDate().has_value());
    EXPECT_EQ(model->selectedRoute(), route);

    // Its addition is all that can be undone.
    undoStep();
    EXPECT_FALSE(model->containsRoute(route.get()));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(RouteLayoutTest, AClosedRouteIsTakenUpAgainAndUndoClosesIt)
{
    startRouteMode();
    routeClick("P0");
    routeClick("P2");
    // The second click on P2 hits the route's end and closes the route.
    routeClick("P2");
    const auto route = model->selectedRoute();
    ASSERT_NE(route, nullptr);
    ASSERT_FALSE(controller->hasLayoutRoute());

    // Called directly, as an undo would call it, but inside a step. It registers the closing as
    // its own reverse, which is why the undoStep() below closes the route instead of opening it.
    step([&] { controller->undoCloseLayoutRoute(route); });
    EXPECT_EQ(controller->layoutRoute(), route);
    EXPECT_FALSE(model->containsRoute(route.get()));
    EXPECT_EQ(model->selectedWayPoint(), wp("P2"));
    undoStep();
    EXPECT_TRUE(model->containsRoute(route.get()));
    EXPECT_FALSE(controller->hasLayoutRoute());
    EXPECT_EQ(model->selectedRoute(), route);
}

TEST_F(RouteLayoutTest, RefusedClicksTellWhy)
{
    // With an empty "before" the click goes to "point"; otherwise the last way point named there
    // is clicked a second time and "point" is ignored.
    struct Case
    {
        const char *name;
        QStringList before; // way points clicked first
        CGPoint point;
        bool ctrl;
        bool doubleClick;
        QString warning;
    };
    // {280, 300} lies on the section from P1 (x 220) to P2 (x 340), while {400, 150} is well below
    // the row.
    const Case cases[] = {
        {"a section without a route", {}, {280, 300}, false, false, QStringLiteral("layoutRouteSelectStartWayPoint")},
        {"a double click in open country without a route", {}, {400, 150}, false, true,
         QStringLiteral("canNotCloseRoute")},
        {"closing a route without sections", {"P0"}, {}, false, false, QStringLiteral("canNotCloseRoute")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework calls SetUp() and TearDown() once around the whole body. Each round
        // starts by taking down the previous one, so the calls stay paired and the last round is
        // left to the framework.
        TearDown();
        net = {};
        user->warnings.clear();
        SetUp();
        startRouteMode();
        for (const QString &name : c.before)
            routeClick(name.toUtf8().constData());
        // Counted after the preparing clicks, so only the refused click could change the number.
        const int wayPoints = int(model->wayPoints().size());
        if (c.before.isEmpty())
            routeClick(c.point, c.ctrl ? Qt::ControlModifier : Qt::NoModifier, c.doubleClick);
        else
            routeClick(c.before.last().toUtf8().constData());
        EXPECT_EQ(user->shownWarnings(), QStringList{c.warning});
        EXPECT_EQ(int(model->wayPoints().size()), wayPoints);
        EXPECT_TRUE(model->routes().isEmpty());
    }
}

TEST_F(RouteLayoutTest, ASectionAtTheRoutesEndIsAppendedAndUndoTakesItOff)
{
    startRouteMode();
    routeClick("P0");
    // Between P0 at x 100 and P1 at x 220: the section touches the route's end and is appended
    // directly.
    routeClick({160, 300});
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0", "P1"}));
    EXPECT_EQ(model->selectedWayPoint(), wp("P1"));
    // A section farther on: the route is brought to it first.
    routeClick({400, 440});
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0", "P1", "Q1", "Q2"}));

    undoStep();
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0", "P1"}));
    undoStep();
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0"}));
    redoStep();
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0", "P1"}));
}

TEST_F(RouteLayoutTest, ADrawnSectionJoinsTheRouteWhenItIsClosed)
{
    startRouteMode();
    routeClick("P0");
    // Open country: a section from the route's end with a fixed point there.
    routeClick({100, 150});
    ASSERT_TRUE(controller->hasLayoutSection());
    const auto section = controller->layoutSection();
    EXPECT_EQ(section->startWayPoint(), wp("P0"));
    // The three are the start at P0, the fixed point just clicked and the end that follows the
    // pointer.
    EXPECT_EQ(section->trackPointCount(), 3u);
    // Answers a combined route of its own: it has one section while the layout route still has
    // none, so the open section is not yet part of the real route.
    const auto withSection = controller->layoutRouteWithLayoutSection();
    ASSERT_NE(withSection, nullptr);
    EXPECT_EQ(withSection->sectionsCount(), 1u);
    EXPECT_EQ(controller->layoutRoute()->sectionsCount(), 0u);

    // A way point closes the section, which enters the model and the route.
    routeClick("Q1");
    EXPECT_FALSE(controller->hasLayoutSection());
    EXPECT_TRUE(model->containsSection(section.get()));
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0", "Q1"}));
    ASSERT_EQ(controller->layoutRoute()->sectionsCount(), 1u);
    // The very section that was drawn enters the route, not a copy of it.
    EXPECT_EQ(controller->layoutRoute()->sections().first(), section);
}

TEST_F(RouteLayoutTest, EscapeWhileDrawingDropsTheSectionAndTheRoutesLastSection)
{
    for (const bool shouldClose : {false, true}) {
        SCOPED_TRACE(shouldClose ? "the controller closes routes" : "the owner keeps the route");
        TearDown();
        net = {};
        SetUp();
        startRouteMode();
        // Decides what Escape does to the route: with true the layout ends altogether, with false
        // the route stays open and loses its last section, here P1 to P2.
        controller->setShouldCloseLayoutRoute(shouldClose);
        routeClick("P0");
        routeClick("P2");
        routeClick({400, 150});
        ASSERT_TRUE(controller->hasLayoutSection());
        // Created after the clicks, so it counts what Escape alone causes.
        NotificationCount closes(MRLayoutElementController::DidCloseLayoutRouteNotification, controller.get());
        step([&] {
            // Sends both halves of the keystroke, as a keyboard would; character 27 is the escape
            // character.
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent escape(type, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
                QCoreApplication::sendEvent(view.get(), &escape);
            }
        });
        EXPECT_FALSE(controller->hasLayoutSection());
        EXPECT_TRUE(model->routes().isEmpty());
        if (shouldClose) {
            // The route is over, and none was added.
            EXPECT_FALSE(controller->hasLayoutRoute());
            EXPECT_EQ(closes.count, 1);
        } else {
            EXPECT_EQ(walkOfLayoutRoute(), names({"P0", "P1"}));
            EXPECT_EQ(closes.count, 0);
        }
    }
}

TEST_F(RouteLayoutTest, AnOwnerThatKeepsTheRouteIsToldWhenTheUserFinishes)
{
    startRouteMode();
    controller->setShouldCloseLayoutRoute(false);
    routeClick("P0");
    routeClick("P2");
    NotificationCount closes(MRLayoutElementController::DidCloseLayoutRouteNotification, controller.get());
    // The closing click still posts the notification once, but the route is neither added to the
    // model nor dropped by the controller. Taking it over is left to the owner.
    routeClick("P2");
    EXPECT_EQ(closes.count, 1);
    EXPECT_TRUE(model->routes().isEmpty());
    EXPECT_EQ(walkOfLayoutRoute(), names({"P0", "P1", "P2"}));
}

TEST_F(RouteLayoutTest, CtrlOnASectionSplitsItAndExtendsTheRouteThere)
{
    startRouteMode();
    routeClick("P0");
    const int sections = int(model->sections().size());
    // Midway between P2 at x 340 and P3 at x 460.
    routeClick({400, 300}, Qt::ControlModifier);
    const QStringList walk = walkOfLayoutRoute();
    // The new way point's name is not known here, so the walk is checked by its length and first
    // three names, and the end by its place below.
    ASSERT_EQ(walk.size(), 4);
    EXPECT_EQ(walk.mid(0, 3), names({"P0", "P1", "P2"}));
    // A split turns one section into two, hence one more.
    EXPECT_EQ(int(model->sections().size()), sections + 1);
    const auto end = controller->layoutRoute()->lastWayPoint();
    EXPECT_TRUE(model->containsWayPoint(end.get()));
    EXPECT_NEAR(pointOf(end).x, 400, 3);
}

// ---- Detours ----

class DetourTest : public RouteLayoutTest
{
public:
    // Selects the whole row as the route and P3 as the way point to pull away. The detour
    // controller is made here rather than by the view's mode, so the tests hand it mouse events
    // directly and "controller" stays unset.
    void SetUp() override
    {
        RouteLayoutTest::SetUp();
        route = net.addRoute(*model, names({"P0", "P1", "P2", "P3", "P4", "P5"}));
        model->setSelectedRoute(route);
        model->setSelectedWayPoint(wp("P3"));
        detour = MRLayoutElementController::layoutElementControllerWithMapView(view.get(),
                                                                               MRLayoutElementController::MRDetourRouteMode);
        detour->openDetourRoute(nullptr);
    }
    // Closes the detour while the view and model of the base fixture are still there. Tests that
    // rebuild the fixture in a loop depend on this too, since SetUp() replaces the pointer.
    void TearDown() override
    {
        detour->closeView(nullptr);
        RouteLayoutTest::TearDown();
    }

    // Converts from view coordinates to the widget's. On release the left button caused the event
    // but is no longer held, so it is missing from the pressed buttons, as Qt reports it.
    QMouseEvent dragEvent(QEvent::Type type, CGPoint point) const
    {
        const QPointF position = view->widgetPointFromViewPoint(point);
        return QMouseEvent(type, position, position, view->mapToGlobal(position), Qt::LeftButton,
                           type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    }
    // Needs no step: dragging changes the preview and leaves the route alone.
    void dragTo(CGPoint point)
    {
        QMouseEvent event = dragEvent(QEvent::MouseMove, point);
        detour->mouseDragged(&event);
    }
    // The release is where the route changes, so it runs as one step that a single undo takes
    // back.
    void releaseAt(CGPoint point)
    {
        step([&] {
            QMouseEvent event = dragEvent(QEvent::MouseButtonRelease, point);
            detour->mouseUp(&event);
        });
    }

    MRRoutePtr route;
    std::shared_ptr<MRLayoutElementController> detour;
};

TEST_F(DetourTest, ADragPreviewsTheDetourAndTheReleaseAppliesItAsOneUndoStep)
{
    const QStringList detoured = names({"P0", "P1", "Q1", "Q2", "P4", "P5"});
    // About 89 from P3 and 100 from Q2, so no way point is hit and no preview appears.
    dragTo({500, 380});
    EXPECT_EQ(view->preview().previewRoute(), nullptr);
    dragTo(pointOf(wp("Q2")));
    const auto preview = view->preview().previewRoute();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(RouteNetwork::walk(*preview), detoured);
    // The preview is a route of its own; the selected one keeps its walk until the release.
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
    ASSERT_FALSE(user->statusRoutes.isEmpty());
    EXPECT_EQ(user->statusRoutes.last(), preview);
    // The detour mode never answers a layout route of its own.
    EXPECT_FALSE(detour->hasLayoutRoute());

    releaseAt(pointOf(wp("Q2")));
    EXPECT_EQ(RouteNetwork::walk(*route), detoured);
    EXPECT_EQ(view->preview().previewRoute(), nullptr);
    EXPECT_EQ(model->selectedWayPoint(), wp("Q2"));
    EXPECT_EQ(wp("Q1")->modelController().get(), model.get());

    undoStep();
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
    // The same undo that restores the walk restores the selection, so the next drag starts from P3
    // again.
    EXPECT_EQ(model->selectedWayPoint(), wp("P3"));
    EXPECT_FALSE(undo->canUndo());
    redoStep();
    EXPECT_EQ(RouteNetwork::walk(*route), detoured);
}

TEST_F(DetourTest, AReleaseOverNoWayPointChangesNothing)
{
    dragTo(pointOf(wp("Q2")));
    ASSERT_NE(view->preview().previewRoute(), nullptr);
    // The place of the release counts, not the last preview: although the detour over Q2 was
    // showing, it is dropped and the status returns to the unchanged route.
    releaseAt({500, 380});
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
    EXPECT_EQ(view->preview().previewRoute(), nullptr);
    EXPECT_FALSE(undo->canUndo());
    ASSERT_FALSE(user->statusRoutes.isEmpty());
    EXPECT_EQ(user->statusRoutes.last(), route);
}

TEST_F(DetourTest, ADefaultNameFollowsTheNewDistance)
{
    MRRouteController::setDefaultNameForRoute(route);
    const QString before = route->name();
    dragTo(pointOf(wp("Q2")));
    releaseAt(pointOf(wp("Q2")));
    EXPECT_TRUE(MRRouteController::routeHasDefaultName(route));
    // The detour goes from P1 to P4 over the Qs, 640 instead of 360 in view units, so a name built
    // from the distance must differ.
    EXPECT_NE(route->name(), before);

    // A name of the user's stays.
    undoStep();
    route->setName(QStringLiteral("Evening loop"));
    // The first release had selected Q2; the second drag has to pull P3 again.
    model->setSelectedWayPoint(wp("P3"));
    dragTo(pointOf(wp("Q2")));
    releaseAt(pointOf(wp("Q2")));
    EXPECT_EQ(route->name(), QStringLiteral("Evening loop"));
}

TEST_F(DetourTest, ARouteWithAWorkoutAsksFirst)
{
    // "button" is the answer given. Cancelling keeps route and workout, disconnecting changes the
    // route and drops the workout, and replacing changes the route and keeps it.
    struct Case
    {
        const char *name;
        QString button;
        bool changed;
        bool keepsWorkout;
    };
    const Case cases[] = {
        {"cancel", MRLayoutElementController::cancelButtonTitle(), false, true},
        {"disconnect", MRLayoutElementController::disconnectButtonTitle(), true, false},
        {"replace", MRLayoutElementController::replaceButtonTitle(), true, true},
    };
    const QString question =
        HVApplicationLocalizer::localize(QStringLiteral("modifyRouteWithWorkoutAttached"), QStringLiteral("HelpStrings"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        net = {};
        SetUp();
        MRTrack::TrackPoints points;
        for (const char *name : {"P0", "P2", "P5"})
            points << MRWorkoutPoint::trackPointWithGeoPosition<MRWorkoutPoint>(wp(name)->geoPosition());
        const auto workout = MRWorkout::workoutWithWorkoutPoints(points);
        route->setWorkout(workout);
        // Copied before the drag, because replacing moves the workout's points. Index 1 is P2,
        // which the detour leaves out, so its point has to move.
        const GeoPoint firstBefore = workout->trackPointAtIndex(1)->geoPosition();

        // The user answers the question when it shows.
        QString asked;
        // The release does not return until the question is answered, so the answer has to come
        // from a timer that fires while the box is open. It repeats, since the box may not be
        // visible at the first tick.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // The question's box among the shown windows: another test's window may still be
            // the active modal one.
            QMessageBox *box = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *shown = qobject_cast<QMessageBox *>(widget); shown && shown->isVisible())
                    box = shown;
            if (!box)
                return;
            // Read before the click, which closes the box.
            asked = box->text();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == c.button) {
                    button->click();
                    return;
                }
            // No such button: the box goes, and the checks below fail instead of the run hanging.
            box->reject();
        });
        answer.start(10);

        dragTo(pointOf(wp("Q2")));
        releaseAt(pointOf(wp("Q2")));
        // Stopped before the checks and before the locals its handler refers to go out of scope.
        answer.stop();

        EXPECT_EQ(asked, question);
        EXPECT_EQ(RouteNetwork::walk(*route) != names({"P0", "P1", "P2", "P3", "P4", "P5"}), c.changed);
        EXPECT_EQ(route->hasWorkout(), c.keepsWorkout);
        // A cancelled detour must not leave an empty step behind.
        EXPECT_EQ(undo->canUndo(), c.changed);
        // Replacing moves the workout's course onto the changed route.
        if (c.name == std::string("replace")) {
            // Adds the shifts in latitude and longitude as absolute values, so that a move along
            // either axis counts and opposite signs cannot cancel out.
            EXPECT_GT(std::fabs(workout->trackPointAtIndex(1)->geoPosition().lat - firstBefore.lat)
                          + std::fabs(workout->trackPointAtIndex(1)->geoPosition().lon - firstBefore.lon),
                      1e-6);
        }
        EXPECT_EQ(view->preview().previewRoute(), nullptr);
    }
}

} // namespace
