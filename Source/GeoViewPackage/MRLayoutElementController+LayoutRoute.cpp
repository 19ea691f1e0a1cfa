// The layout element controller's route: the layout route that a route finder holds while the
// user lays it out click by click (mode 2), closing and cancelling it, and the detours dragged
// into the selected route (mode 3).

#include "MRLayoutElementController.h"

#include "Event+HVKitAdditions.h"
#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

// ---- Accessors ----

std::shared_ptr<MRRoute> MRLayoutElementController::layoutRoute() const
{
    // Answers null outside mode 2 even when a finder is installed. In mode 3 the detour therefore
    // cannot be read back here, although setLayoutRoute() accepts it; the drag code passes its
    // detour on directly.
    if (_mode != MRLayoutRouteMode || !_routeController)
        return nullptr;
    return _routeController->layoutRoute();
}

void MRLayoutElementController::setLayoutRoute(const std::shared_ptr<MRRoute> &route)
{
    HVAssert(_mode == MRLayoutRouteMode || _mode == MRDetourRouteMode);
    if (_routeController)
        _routeController->setLayoutRoute(route);
}

// Adds the section still being drawn to a copy, so that the finder's route does not change.
// Without such a section the answer is the finder's own route, not a copy, and a caller that
// modified it would modify the layout. It is null only when there is neither a route nor a
// section.
std::shared_ptr<MRRoute> MRLayoutElementController::layoutRouteWithLayoutSection() const
{
    const auto route = layoutRoute();
    if (!_layoutSection)
        return route;
    const auto copy = route ? MRRoute::routeWithRoute(route) : MRRoute::route();
    copy->appendSection(_layoutSection);
    return copy;
}

// ---- The route finder ----

void MRLayoutElementController::installRouteControllerWithRoute(const std::shared_ptr<MRRoute> &route)
{
    // One finder at a time: finalizeLayoutRoute() has to release the previous one first, or its
    // observation would be overwritten and could no longer be removed.
    HVAssertNil(_routeController);
    _routeController = MRRouteController::routeControllerWithModel(modelController());
    // Set before the observer is added, so handing over the initial route does not reach the
    // observer; openLayoutRouteWith() posts that change itself.
    if (route)
        _routeController->setLayoutRoute(route);
    // The observer must not keep the controller alive, so it holds a weak reference and does
    // nothing once the controller is gone. This needs a controller owned by a shared_ptr;
    // otherwise weak_from_this() is empty and changes would go unnoticed.
    const std::weak_ptr<MRLayoutElementController> weakSelf = weak_from_this();
    _routeControllerObservation = platform::NotificationCenter::defaultCenter().addObserver(
        this, MRRouteController::RouteControllerRouteChangedNotification,
        static_cast<const void *>(_routeController.get()), [weakSelf](const platform::Notification &notification) {
            if (const auto self = weakSelf.lock())
                self->routeControllerDidChangeInteractiveLookupRoute(notification);
        });
}

void MRLayoutElementController::routeControllerDidChangeInteractiveLookupRoute(const platform::Notification &)
{
    postDidChangeLayoutRoute();
}

void MRLayoutElementController::finalizeLayoutRoute(const std::shared_ptr<MRRoute> &)
{
    // The observer goes before the finder whose address it was registered with; 0 marks that none
    // is registered.
    if (_routeControllerObservation) {
        platform::NotificationCenter::defaultCenter().removeObserver(_routeControllerObservation);
        _routeControllerObservation = 0;
    }
    _routeController.reset();
    // Posted after the finder is released, so a listener that asks for layoutRoute() now gets
    // null.
    postDidCloseLayoutRoute();
    redraw();
}

// ---- Opening and extending ----

void MRLayoutElementController::openLayoutRouteDrawingFrom(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    // Callers pass the result of makeWayPointAt() or splitAt() straight in, so a failure of either
    // arrives here as null and is reported once for both.
    if (!wayPoint) {
        warn(QStringLiteral("canNotPlaceWayPoint"));
        return;
    }
    openLayoutRouteWith(wayPoint);
    openLayoutSectionWith(wayPoint);
}

void MRLayoutElementController::openLayoutRouteWith(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    HVAssertNil(_routeController);
    HVAssertNotNil(wayPoint);
    installRouteControllerWithRoute(MRRoute::routeFromWayPoint(wayPoint));
    modelController()->undoableSetSelectedWayPoint(wayPoint);
    mapView()->statusMessages().displayAssistanceMessage(QStringLiteral("layoutRouteChangedStart"));
    postDidChangeLayoutRoute();
}

void MRLayoutElementController::reopenLayoutRouteWith(const std::shared_ptr<MRRoute> &route)
{
    // Unlike openLayoutRouteWith(), this neither posts a change nor shows the assistance message.
    HVAssertNil(_routeController);
    HVAssertNotNil(route);
    installRouteControllerWithRoute(route);
    modelController()->undoableSetSelectedWayPoint(route->lastWayPoint());
}

void MRLayoutElementController::selectEndOfLayoutRoute()
{
    const auto model = modelController();
    const auto route = layoutRoute();
    model->undoableSetSelectedSection(nullptr);
    // With no layout route the way point selection is cleared as well.
    model->undoableSetSelectedWayPoint(route ? route->lastWayPoint() : nullptr);
}

bool MRLayoutElementController::appendSectionToLayoutRoute(const std::shared_ptr<MRSection> &section)
{
    HVAssertNotNil(_routeController);
    HVAssertNotNil(section);
    const auto route = layoutRoute();
    HVAssertNotNil(route);
    const auto last = route->lastWayPoint();
    HVAssertNotNil(last);

    bool appended = false;
    // A section that touches the route's end can be appended directly; its undo step is registered
    // here and takes it off again with removeLast(). The other branch registers nothing itself and
    // leaves that to the finder's operation.
    if (section->containsWayPoint(last.get())) {
        registerUndo("appendSectionToLayoutRoute:", platform::toVariant(route),
                     [](MRLayoutElementController &self) { self.removeLast(); });
        appended = _routeController->performLayoutRouteOperationToSection(section);
    } else {
        // The route finder first brings the route to one end of the section by a shortest path.
        appended = _routeController->undobalePerformLayoutRouteOperationToSection(section);
    }
    // When nothing was appended, the scroll position and the selection stay as they were, and the
    // false answer lets the click code warn.
    if (appended) {
        focusDelegateOnLayoutRoute();
        selectEndOfLayoutRoute();
    }
    return appended;
}

bool MRLayoutElementController::appendPathToWayPointToLayoutRoute(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    HVAssertNotNil(_routeController);
    HVAssertNotNil(wayPoint);
    const bool appended = _routeController->undobalePerformLayoutRouteOperationToWayPoint(wayPoint);
    if (appended) {
        focusDelegateOnLayoutRoute();
        selectEndOfLayoutRoute();
    }
    return appended;
}

void MRLayoutElementController::focusDelegateOnLayoutRoute()
{
    // Asks the finder rather than layoutRoute(), so the answer does not depend on the mode.
    const auto route = _routeController ? _routeController->layoutRoute() : nullptr;
    if (!route)
        return;
    if (const auto last = route->lastWayPoint())
        mapView()->setLastGeoPointWithScroll(last->geoPosition(), true);
    redraw();
}

// ---- Closing and cancelling ----

bool MRLayoutElementController::canCloseLayoutRoute() const
{
    const auto route = layoutRoute();
    return route && route->validRoute(false);
}

// True means the closing was accepted, not that the layout is over. When the owner keeps the
// route, only the notification is posted and the finder stays installed; otherwise
// closeLayoutRoute() adds the route to the model and releases the finder. A refusal has already
// warned the user, so callers can ignore the result.
bool MRLayoutElementController::tryCloseLayoutRoute()
{
    if (!_shouldCloseLayoutRoute) {
        // The owner keeps the route and decides what becomes of it.
        postDidCloseLayoutRoute();
        return true;
    }
    if (!canCloseLayoutRoute()) {
        warn(QStringLiteral("canNotCloseRoute"));
        return false;
    }
    closeLayoutRoute();
    return true;
}

void MRLayoutElementController::closeLayoutRoute()
{
    HVAssertNotNil(_routeController);
    HVAssert(_shouldCloseLayoutRoute);
    // This reference keeps the route alive after finalizeLayoutRoute() has released the finder
    // that held it.
    const auto route = _routeController->layoutRoute();
    HVAssertNotNil(route);
    HVAssert(!route->isEmpty());

    // Name and date are set before the route is added, so it enters the model complete.
    MRRouteController::setDefaultNameForRoute(route);
    route->setDate(platform::Date::now());
    // The steps of the layout are forgotten: only the route's addition can be undone.
    emptyUndo();
    const auto model = modelController();
    // A reopened route may already be in the model and must not be added a second time.
    if (!model->containsRoute(route.get()))
        model->undoableAddRoute(route);
    model->undoableSetSelectedRoute(route);
    model->undoableSetSelectedSection(nullptr);
    finalizeLayoutRoute(route);
}

void MRLayoutElementController::cancelLayoutRoute()
{
    if (!_routeController)
        return;
    if (_layoutSection) {
        cancelLayoutSection();
        if (const auto route = _routeController->layoutRoute())
            route->removeLastSection();
    }
    // Only a layout that this controller closes itself is torn down. Otherwise the finder and the
    // undo steps stay, and the owner just learns of the change.
    if (_shouldCloseLayoutRoute) {
        _routeController->close();
        emptyUndo();
        finalizeLayoutRoute(nullptr);
    }
    // Posted in both cases; after the teardown layoutRoute() is null, which tells listeners that
    // no route is left.
    postDidChangeLayoutRoute();
}

void MRLayoutElementController::undoCloseLayoutRoute(const std::shared_ptr<MRRoute> &route)
{
    HVAssertNil(_routeController);
    HVAssertNotNil(route);
    // The finder has to hold the route again before anything else, because closeLayoutRoute(),
    // registered below as the reverse step, takes the route from the finder and not from an
    // argument.
    installRouteControllerWithRoute(route);
    const auto model = modelController();
    model->undoableSetSelectedWayPoint(route->lastWayPoint());
    // With the route out of the model, the containsRoute() test in closeLayoutRoute() fails and
    // the reverse step adds it again.
    model->removeRoute(route);
    registerUndo("undoCloseLayoutRoute:", platform::toVariant(route),
                 [](MRLayoutElementController &self) { self.closeLayoutRoute(); });
}

// ---- Route-mode clicks ----

void MRLayoutElementController::mouseDownForRouteMode(QInputEvent *event, const GeoPoint &location)
{
    // The click is reduced to five facts: on a way point (W), on a section (S), a section being
    // drawn (L), on that drawn section (H), and single or double. The cases below are tried in
    // order and the first match returns, so later ones rely on what earlier ones excluded. If a
    // double click's first press arrives as a single click in open country, case 5 opens a
    // section; its second press then finds L set and takes the last part of case 8, which closes
    // section and route.
    const Click click = classifyClick(event, location);
    const bool W = click.wayPoint != nullptr;
    const bool S = click.section != nullptr;
    const bool L = _layoutSection != nullptr;
    const bool H = click.onLayoutSection;
    const bool single = !click.doubleClick;
    const auto route = layoutRoute();

    if (!route) {
        // 1. Open country: a new way point starts the route and a section from it.
        if (!S && !W && !L) {
            if (!single) {
                warn(QStringLiteral("canNotCloseRoute"));
                return;
            }
            openLayoutRouteDrawingFrom(makeWayPointAt(click.screenPoint));
            return;
        }
        // 2. A way point starts the route there, without drawing.
        if (W && !L) {
            openLayoutRouteWith(click.wayPoint);
            return;
        }
        // 3. A section starts the route only through a split.
        if (S && !W && !L) {
            if (!click.command) {
                warn(QStringLiteral("layoutRouteSelectStartWayPoint"));
                return;
            }
            openLayoutRouteDrawingFrom(splitAt(click.screenPoint));
            return;
        }
        // 4. Nothing.
        return;
    }

    // 5. Open country, no section drawn.
    if (!S && !W && !L) {
        // The new section starts at the route's last way point, so that the drawn course stays
        // connected, and its first line runs to the click.
        if (single) {
            const auto last = route->lastWayPoint();
            if (!last) {
                warn(QStringLiteral("layoutRouteCannotExtendRoute"));
                return;
            }
            openLayoutSectionWith(last);
            lineLayoutSectionTo(location);
        } else if (makeWayPointAt(click.screenPoint)) {
            tryCloseLayoutRoute();
        } else {
            warn(QStringLiteral("canNotCloseRoute"));
        }
        return;
    }
    // 6. A way point, no section drawn.
    if (W && !L) {
        // A click on the route's last way point finishes the route, as a double click on any way
        // point does. For a route from A to B, a single click on B tries to close it, while one on
        // A appends a path back to A.
        if (single && click.wayPoint != route->lastWayPoint()) {
            if (appendPathToWayPointToLayoutRoute(click.wayPoint))
                mapView()->statusMessages().displayStatusMessageForRoute(layoutRoute());
            else
                warn(QStringLiteral("layoutRouteCannotExtendRoute"));
        } else {
            tryCloseLayoutRoute();
        }
        return;
    }
    // 7. Command held.
    if (click.command) {
        if (S && !W && !L) {
            // The split provides a way point within the section, so the route can end part of the
            // way along it.
            const auto wayPoint = splitAt(click.screenPoint);
            if (!wayPoint) {
                warn(QStringLiteral("layoutRouteCannotExtendRoute"));
                return;
            }
            if (_routeController->undobalePerformLayoutRouteOperationToWayPoint(wayPoint))
                mapView()->statusMessages().displayStatusMessageForRoute(layoutRoute());
            else
                warn(QStringLiteral("layoutRouteCannotExtendRoute"));
            return;
        }
        if (!W && L) {
            // With no existing section under the pointer, Command acts only on the course being
            // drawn: a hit splits it there, a miss does nothing.
            if (!S) {
                if (H)
                    splitCloseLayoutSectionAt(click.screenPoint);
                return;
            }
            const auto wayPoint = splitAt(click.screenPoint);
            if (wayPoint && closeLayoutSectionWith(wayPoint))
                postDidChangeLayoutRoute();
            else
                warn(QStringLiteral("canNotPlaceWayPoint"));
            return;
        }
        // What remains is Command on a way point while a section is drawn, which is ignored.
        return;
    }
    // 8. No Command.
    if (S && !W && !L) {
        if (single) {
            if (appendSectionToLayoutRoute(click.section))
                mapView()->statusMessages().displayStatusMessageForRoute(layoutRoute());
            else
                warn(QStringLiteral("layoutRouteCannotExtendRoute"));
        } else {
            tryCloseLayoutRoute();
        }
        return;
    }
    if (!W && L) {
        if (single) {
            // The line is drawn in any case; the warning only points out that touching a section
            // does not join it, which takes a split.
            lineLayoutSectionTo(location);
            if (H || S)
                warn(QStringLiteral("mayNeedToSplit"));
            return;
        }
        // Ending on another section would need a split, which is what Command does; a spot that
        // also lies on the drawn section is let through.
        if (S && !H) {
            warn(QStringLiteral("canNotCloseRoute"));
            return;
        }
        const auto wayPoint = makeWayPointAt(click.screenPoint);
        if (!wayPoint) {
            warn(QStringLiteral("canNotCloseRoute"));
            return;
        }
        // A section that stays open cannot end the route: it would be left without one.
        if (!closeLayoutSectionWith(wayPoint)) {
            warn(QStringLiteral("canNotPlaceWayPoint"));
            return;
        }
        tryCloseLayoutRoute();
        return;
    }
    if (W && L) {
        // A section without any course yet is not closed, so the test comes first and
        // closeLayoutSectionWith() is not called for it. After a successful close the route stays
        // open and the next click extends it.
        if (!_layoutSection->isEmpty() && closeLayoutSectionWith(click.wayPoint))
            return;
        warn(QStringLiteral("canNotPlaceWayPoint"));
    }
}

// ---- Detours ----

void MRLayoutElementController::openDetourRoute(QObject *)
{
    HVAssertNil(_routeController);
    installRouteControllerWithRoute(nullptr);
}

void MRLayoutElementController::mouseDragged(QInputEvent *event)
{
    if (_mode == MRDetourRouteMode)
        mouseDraggedForDetourRoute(event, false);
}

void MRLayoutElementController::mouseUp(QInputEvent *event)
{
    if (_mode == MRDetourRouteMode)
        mouseDraggedForDetourRoute(event, true);
}

// Runs for each drag event and once more for the release. Each run looks for the way point under
// the pointer, computes the detour through it and previews it; only the release (didEnd) asks
// about a workout and changes the model. Until then the selected route is untouched, so a drag
// that ends on no way point leaves its path as it was.
void MRLayoutElementController::mouseDraggedForDetourRoute(QInputEvent *event, bool didEnd)
{
    const auto model = modelController();
    const auto route = model->selectedRoute();
    if (!route)
        return;
    // Covers a drag that starts before openDetourRoute() has run; later events of the drag reuse
    // the same finder.
    if (!_routeController)
        installRouteControllerWithRoute(nullptr);
    const auto origin = model->selectedWayPoint();
    // detourLayoutRoute() looks up the index of this way point in the route, so it must lie on it.
    if (!origin || !route->containsWayPoint(origin.get()))
        return;

    MapView *view = mapView();
    std::shared_ptr<MRWayPoint> target;
    if (const auto *mouse = dynamic_cast<const QMouseEvent *>(event)) {
        // The event's local position refers to the widget that received it, which need not be the
        // map view, so the global position is converted. An event that is not a mouse event leaves
        // the target null and gives no detour.
        const QPointF local = view->mapFromGlobal(mouse->globalPosition());
        target = view->wayPointUnderScreenPoint(view->viewPointFromWidgetPoint(local), ClickAccuracy);
    }

    const auto detour = detourLayoutRoute(route, origin, target);
    // Null is passed on as well, when the pointer is over no way point or no detour was found.
    setLayoutRoute(detour);

    if (detour) {
        view->statusMessages().displayStatusMessageForRoute(detour);
        if (didEnd) {
            // Has to be asked before the path is replaced, while the name and the distance still
            // belong together.
            const bool hadDefaultName = MRRouteController::routeHasDefaultName(route);
            // 1 goes on without a workout, -1 goes on and updates the workout's course, and 0
            // leaves the route as it is.
            const int answer = confirmConnectedWorkoutForRoute(route);
            if (answer != 0) {
                // The detour was copied from the route while the workout was still attached: a
                // disconnected workout must not come back with the detour's content.
                if (answer == 1)
                    detour->primitiveSetWorkout(nullptr);
                model->undoableReplacePathOfRoute(route, detour);
                model->undoableSetSelectedWayPoint(target);
                // The default name tells the distance, which the detour changed.
                if (hadDefaultName)
                    MRRouteController::setDefaultNameForRoute(route);
                if (answer == -1) {
                    // Comes after the path was replaced, so the workout receives the route with
                    // its new course.
                    if (const auto workout = route->workout())
                        workout->undoableReplaceCourseWithRoute(route, _undo.get());
                }
            }
        }
    } else {
        view->statusMessages().displayStatusMessageForRoute(route);
    }

    // The release removes the preview whatever the user answered, even when the detour was
    // declined.
    view->preview().setPreviewRoute(didEnd ? nullptr : detour);
    // The general reset comes first; the other way round it would wipe the state just set for the
    // route.
    model->setSectionsState(MRSectionInteractionStateIdle);
    model->setSectionsStateForRoute(route);
    redraw();
}

std::shared_ptr<MRRoute> MRLayoutElementController::detourLayoutRoute(const std::shared_ptr<MRRoute> &route,
                                                                       const std::shared_ptr<MRWayPoint> &from,
                                                                       const std::shared_ptr<MRWayPoint> &to)
{
    HVAssertNotNil(_routeController);
    HVAssertNotNil(route);
    HVAssertNotNil(from);
    const std::size_t index = route->indexOfWayPoint(from.get(), MRRoute::NSPositionBeginning);
    // Usual during a drag, whenever the pointer is between way points.
    if (!to)
        return nullptr;
    const auto found = _routeController->findDetourRouteFor(route, index, to);
    if (!found)
        return nullptr;
    // The finder builds a detour at the route's start or end from the route's parts, without
    // its name, date, runs, speed or workout; the release gives the route all of the detour's
    // properties, so such a detour would leave the route nameless (the file then opens with a
    // made-up name) and without its workout. A copy of the route on the found course keeps them.
    const auto detour = MRRoute::routeWithRoute(route);
    if (!detour)
        return nullptr;
    detour->setSequence(found->asSequence());
    return detour;
}

QString MRLayoutElementController::disconnectButtonTitle()
{
    return HVApplicationLocalizer::localize(QStringLiteral("disconnect"));
}

QString MRLayoutElementController::cancelButtonTitle()
{
    return HVApplicationLocalizer::localize(QStringLiteral("cancel"));
}

QString MRLayoutElementController::replaceButtonTitle()
{
    return HVApplicationLocalizer::localize(QStringLiteral("replace"));
}

// Answers 1 when there is nothing to ask, because the route is null or has no workout, and also
// after the user chose to disconnect; -1 stands for replacing the workout's course and 0 for
// cancelling. The alert runs its own event loop in exec(), so the caller waits here until the user
// has decided.
int MRLayoutElementController::confirmConnectedWorkoutForRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route || !route->hasWorkout())
        return 1;
    const QString helpTable = QStringLiteral("HelpStrings");
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowModality(Qt::ApplicationModal);
    alert.setText(HVApplicationLocalizer::localize(QStringLiteral("modifyRouteWithWorkoutAttached"), helpTable));
    alert.setInformativeText(
        HVApplicationLocalizer::localize(QStringLiteral("modifyRouteWithWorkoutAttachedDetail"), helpTable)
        + QStringLiteral("\n\n")
        + HVApplicationLocalizer::localize(QStringLiteral("modifyRouteWithWorkoutAttachedSolution"), helpTable));
    QPushButton *disconnect = alert.addButton(disconnectButtonTitle(), QMessageBox::AcceptRole);
    QPushButton *cancel = alert.addButton(cancelButtonTitle(), QMessageBox::RejectRole);
    QPushButton *replace = alert.addButton(replaceButtonTitle(), QMessageBox::DestructiveRole);
    // The Return key thus disconnects the workout, while Escape cancels.
    alert.setDefaultButton(disconnect);
    // Closing the alert any other way keeps the route as it is.
    alert.setEscapeButton(cancel);
    alert.exec();
    const QAbstractButton *clicked = alert.clickedButton();
    if (clicked == disconnect) {
        // The workout is detached here already, before the caller replaces the path; the caller
        // only has to clear it from the detour copied earlier.
        route->detachWorkout();
        return 1;
    }
    if (clicked == replace)
        return -1;
    return 0;
}
