// The layout element controller: its life cycle, the layout section and the clicks of the
// section layout mode. The layout route, the route layout mode and the detours are in
// MRLayoutElementController+LayoutRoute.cpp.

#include "MRLayoutElementController.h"

#include "Event+HVKitAdditions.h"
#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVCGGeometry.h"
#include "HVShape.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRRoute.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Exception.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace MRLayoutElementControllerFile {

bool isMissingGeoPoint(const GeoPoint &point)
{
    return HVIsZeroGeoPoint(point) || !HVIsValidGeoPoint(point);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

QString describe(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    return wayPoint ? wayPoint->description() : QStringLiteral("(null)");
}

QString describe(const std::shared_ptr<MRSection> &section)
{
    return section ? section->shortDescription() : QStringLiteral("(null)");
}

} // namespace MRLayoutElementControllerFile

using namespace MRLayoutElementControllerFile;

// ---- Creation and life cycle ----

std::shared_ptr<MRLayoutElementController> MRLayoutElementController::layoutElementControllerWithMapView(
    MapView *mapView, std::int32_t mode)
{
    if (!HVAssertNotNil(mapView))
        return nullptr;
    auto controller = std::make_shared<MRLayoutElementController>(mapView);
    controller->setMode(mode);
    controller->viewDidLoad();
    controller->awake();
    return controller;
}

MRLayoutElementController::MRLayoutElementController(MapView *mapView)
    : _mapView(mapView)
{
    _mode = MRLayoutUndefinedMode;
    _undo = mapView ? mapView->hvUndoManager() : nullptr;
    _layoutSection.reset();
    _routeController.reset();
    _shouldCloseLayoutRoute = true;
    // The view is given: the controller is open.
    _isClosed = false;
}

MRLayoutElementController::~MRLayoutElementController()
{
    if (_routeControllerObservation)
        platform::NotificationCenter::defaultCenter().removeObserver(_routeControllerObservation);
    HVDisposingDisposeDyingObject(this);
}

void MRLayoutElementController::viewDidLoad()
{
    // The view is the document's map view: it carries no texts of this controller's table.
}

void MRLayoutElementController::awake()
{
    HVDisposing::awake();
    // The route finder's steps of an earlier layout refer to a route that is gone. Drawing
    // sections leaves the history as it is: what was done before stays undoable.
    if (_mode == MRLayoutRouteMode)
        emptyUndo();
}

void MRLayoutElementController::closeView(QObject *)
{
    if (_isClosed)
        return;
    _isClosed = true;
    // A layout route's half-done steps are the route finder's and go with the mode. Of a
    // section layout only the controller's own steps go (dispose takes them out): the sections
    // it added, and their undo and redo, stay in the history when the user takes another tool.
    if (_mode == MRLayoutRouteMode)
        emptyUndo();
    dispose();
}

void MRLayoutElementController::dispose()
{
    if (isDisposed())
        return;
    _isClosed = true;
    if (_routeControllerObservation) {
        platform::NotificationCenter::defaultCenter().removeObserver(_routeControllerObservation);
        _routeControllerObservation = 0;
    }
    _HVDisposingDisposeControllerHandler(this, _undo.get());
    _disposingState = HVDisposingStateDisposed;
}

void MRLayoutElementController::cancel()
{
    if (_mode == MRLayoutRouteMode)
        cancelLayoutRoute();
    else if (_mode == MRLayoutSectionMode)
        cancelLayoutSection();
}

void MRLayoutElementController::removeLast()
{
    if (_layoutSection) {
        removeLastTrackPointFromLayoutSection();
    } else if (hasLayoutRoute()) {
        if (const auto model = modelController()) {
            model->undoableSetSelectedSection(nullptr);
            model->undoableSetSelectedWayPoint(nullptr);
        }
        _routeController->undobaleRemoveLastSectionFromLayoutRoute();
        focusDelegateOnLayoutRoute();
    }
    if (_layoutSection && hasLayoutRoute())
        postDidChangeLayoutRoute();
}

// ---- Accessors ----

MapView *MRLayoutElementController::mapView() const
{
    MapView *view = _mapView.data();
    HVAssertNotNil(view);
    return view;
}

void MRLayoutElementController::setMode(std::int32_t mode)
{
    HVAssert(_mode == MRLayoutUndefinedMode);
    _mode = mode;
}

std::shared_ptr<MRModelController> MRLayoutElementController::modelController() const
{
    MapView *view = mapView();
    const auto &model = view->modelController();
    HVAssertNotNil(model);
    return model;
}

// ---- Plumbing ----

void MRLayoutElementController::registerUndo(const char *caller, const QVariant &context,
                                             std::function<void(MRLayoutElementController &)> action)
{
    if (!_undo)
        return;
    const std::weak_ptr<MRLayoutElementController> weakSelf = weak_from_this();
    _undo->prepareWithInvocationTarget(this, caller, context).record([weakSelf, action = std::move(action)] {
        if (const auto self = weakSelf.lock())
            action(*self);
    });
}

void MRLayoutElementController::emptyUndo()
{
    if (_undo)
        _undo->immediateRemoveAllActions();
}

void MRLayoutElementController::redraw()
{
    if (MapView *view = _mapView.data())
        view->setNeedsDisplay();
}

void MRLayoutElementController::warn(const QString &key)
{
    mapView()->statusMessages().displayWarningMessage(key);
}

void MRLayoutElementController::postDidChangeLayoutRoute()
{
    platform::NotificationCenter::defaultCenter().post(DidChangeLayoutRouteNotification,
                                                       static_cast<const void *>(this));
}

void MRLayoutElementController::postDidCloseLayoutRoute()
{
    platform::NotificationCenter::defaultCenter().post(DidCloseLayoutRouteNotification,
                                                       static_cast<const void *>(this));
}

// ---- Mouse entry points ----

void MRLayoutElementController::mouseDown(QInputEvent *event, const GeoPoint &location)
{
    if (_mode == MRLayoutSectionMode)
        mouseDownForSectionMode(event, location);
    else
        mouseDownForRouteMode(event, location);
}

void MRLayoutElementController::mouseMoved(QInputEvent *, const GeoPoint &location)
{
    if (!_layoutSection || _layoutSection->trackPointCount() < 2)
        return;
    _layoutSection->setLocation(location, _layoutSection->indexOfLastTrackPoint());
    redraw();
}

MRLayoutElementController::Click MRLayoutElementController::classifyClick(QInputEvent *event, const GeoPoint &location)
{
    MapView *view = mapView();
    Click click;
    click.location = location;
    click.doubleClick = event && event->type() == QEvent::MouseButtonDblClick;
    click.command = event && HVKitAdditions::modifiersDown(event, HVKitAdditions::HVEventModifierFlagCommand);
    click.screenPoint = view->screenPointForGeoPoint(location);
    click.wayPoint = view->wayPointUnderScreenPoint(click.screenPoint, ClickAccuracy);
    click.section = view->sectionUnderScreenPoint(click.screenPoint, ClickAccuracy);
    click.onLayoutSection = isOnDrawnPartOfLayoutSection(click.screenPoint);
    platform::systemLog(QStringLiteral("layout click: double %1, command %2, on layout section %3, way point %4, "
                                       "section %5")
                            .arg(yesNo(click.doubleClick), yesNo(click.command), yesNo(click.onLayoutSection),
                                 describe(click.wayPoint), describe(click.section)));
    modelController();
    return click;
}

void MRLayoutElementController::mouseDownForSectionMode(QInputEvent *event, const GeoPoint &location)
{
    const Click click = classifyClick(event, location);
    const bool W = click.wayPoint != nullptr;
    const bool S = click.section != nullptr;
    const bool L = _layoutSection != nullptr;
    const bool H = click.onLayoutSection;
    const bool single = !click.doubleClick;

    // 1. Open country, nothing open: a new way point starts a section.
    if (!S && !W && !L) {
        if (const auto wayPoint = makeWayPointAt(click.screenPoint))
            openLayoutSectionWith(wayPoint);
        else
            warn(QStringLiteral("canNotPlaceWayPoint"));
        return;
    }
    // 2. A way point, nothing open: the section starts there.
    if (single && W && !L) {
        openLayoutSectionWith(click.wayPoint);
        return;
    }
    // 3. Open country while drawing.
    if (!S && !W && L) {
        if (click.command && H) {
            splitCloseLayoutSectionAt(click.screenPoint);
            return;
        }
        if (single) {
            lineLayoutSectionTo(location);
            warn(QString());
            if (H)
                warn(QStringLiteral("mayNeedToSplit"));
            return;
        }
        if (H) {
            const auto last = _layoutSection->lastTrackPoint();
            const GeoPoint lastPosition = last ? last->geoPosition() : HVZeroGeoPoint;
            const bool atLastPoint = last && std::fabs(lastPosition.lat - location.lat) <= SamePlaceTolerance
                                     && std::fabs(lastPosition.lon - location.lon) <= SamePlaceTolerance;
            if (!atLastPoint) {
                if (_layoutSection->canSplitAtGeoPoint(location))
                    splitCloseLayoutSectionAt(click.screenPoint);
                else
                    warn(QStringLiteral("mayNeedToSplit"));
                return;
            }
        }
        // A double click ends the section at a new way point there.
        const auto wayPoint = makeWayPointAt(click.screenPoint);
        if (!wayPoint || !closeLayoutSectionWith(wayPoint))
            warn(QStringLiteral("canNotPlaceWayPoint"));
        return;
    }
    // 4. A way point while drawing closes the section there.
    if (W && L) {
        if (_layoutSection->isEmpty() && click.wayPoint == _layoutSection->startWayPoint()) {
            warn(QStringLiteral("canNotPlaceWayPoint"));
            return;
        }
        if (!closeLayoutSectionWith(click.wayPoint))
            warn(QStringLiteral("canNotPlaceWayPoint"));
        return;
    }
    // 5. An existing section while drawing.
    if (S && !W && L) {
        if (click.command) {
            if (!single)
                return;
            const auto wayPoint = splitAt(click.screenPoint);
            if (!wayPoint || !closeLayoutSectionWith(wayPoint))
                warn(QStringLiteral("canNotPlaceWayPoint"));
            return;
        }
        if (single) {
            lineLayoutSectionTo(location);
            warn(QString());
            warn(QStringLiteral("mayNeedToSplit"));
        } else {
            warn(QStringLiteral("canNotPlaceWayPoint"));
        }
        return;
    }
    // 6. An existing section, nothing open: only a split makes a start there.
    if (S && !W && !L) {
        if (click.command) {
            if (const auto wayPoint = splitAt(click.screenPoint))
                openLayoutSectionWith(wayPoint);
            else
                warn(QStringLiteral("canNotPlaceWayPoint"));
        } else {
            warn(QStringLiteral("canNotPlaceWayPointWithoutSplit"));
        }
        return;
    }
    // 7. A double click on a way point while nothing is open: nothing.
}

// ---- The layout section ----

void MRLayoutElementController::openLayoutSectionWith(const std::shared_ptr<MRWayPoint> &startWayPoint)
{
    HVAssertNil(_layoutSection);
    HVAssertNotNil(startWayPoint);
    const auto model = modelController();
    HVAssert(model->containsWayPoint(startWayPoint.get()));
    const GeoPoint start = startWayPoint->geoPosition();
    if (HVIsZeroGeoPoint(start))
        return;

    const auto mousePoint = MRTrackPoint::trackPointWithGeoPosition(start);
    const auto section = MRSection::sectionWithTrackPoints({startWayPoint, mousePoint});
    if (!HVAssertNotNil(section))
        return;
    section->setEndWayPoint(MRWayPoint::wayPointWithTrackPoint(mousePoint.get()));

    undoableValidateUndoSate(BeforeOpenState);
    // Undo drops the section again, redo reopens it.
    registerUndo("openLayoutSectionWith:", QVariant(),
                 [section](MRLayoutElementController &self) { self.undoableCancelLayoutSection(section); });
    undoableSetLayoutSection(section);

    model->undoableSetSelectedSection(nullptr);
    model->undoableSetSelectedWayPoint(startWayPoint);

    undoableValidateUndoSate(AfterOpenState);
    redraw();
    if (hasLayoutRoute())
        postDidChangeLayoutRoute();
}

void MRLayoutElementController::lineLayoutSectionTo(const GeoPoint &geoPoint)
{
    HVAssertNotNil(_layoutSection);
    const auto trackPoint = MRTrackPoint::trackPointWithGeoPosition(geoPoint);
    undoableValidateUndoSate(BeforeLineState);
    appendTrackPointToLayoutSection(trackPoint);
    undoableValidateUndoSate(AfterLineState);
    mapView()->setLastGeoPointWithScroll(geoPoint, true);
    redraw();
}

void MRLayoutElementController::appendTrackPointToLayoutSection(const std::shared_ptr<MRTrackPoint> &trackPoint)
{
    HVAssertNotNil(_layoutSection);
    HVAssertNotNil(trackPoint);
    HVAssert(_layoutSection->trackPointCount() >= 2);
    registerUndo("appendTrackPointToLayoutSection:", QVariant(),
                 [](MRLayoutElementController &self) { self.removeLastTrackPointFromLayoutSection(); });

    const auto mousePoint = _layoutSection->lastTrackPoint();
    _layoutSection->setEndWayPoint(nullptr);
    _layoutSection->removeLastTrackPoint();
    _layoutSection->appendTrackPoint(trackPoint);
    _layoutSection->appendTrackPoint(mousePoint);
    _layoutSection->setEndWayPoint(MRWayPoint::wayPointWithTrackPoint(mousePoint.get()));

    redraw();
    if (hasLayoutRoute())
        postDidChangeLayoutRoute();
}

void MRLayoutElementController::removeLastTrackPointFromLayoutSection()
{
    // With only the start and the mouse point there is no fixed point to take back: removing
    // would take the start way point out of its own track.
    if (!_layoutSection || _layoutSection->trackPointCount() < 3)
        return;
    _layoutSection->setEndWayPoint(nullptr);
    const auto mousePoint = _layoutSection->lastTrackPoint();
    _layoutSection->removeLastTrackPoint();
    const auto removed = _layoutSection->lastTrackPoint();
    registerUndo("removeLastTrackPointFromLayoutSection", QVariant(), [removed](MRLayoutElementController &self) {
        self.appendTrackPointToLayoutSection(removed);
    });
    _layoutSection->removeLastTrackPoint();
    _layoutSection->appendTrackPoint(mousePoint);
    _layoutSection->setEndWayPoint(MRWayPoint::wayPointWithTrackPoint(mousePoint.get()));

    redraw();
    if (hasLayoutRoute())
        postDidChangeLayoutRoute();
}

bool MRLayoutElementController::cleanLayoutSectionForDuplicateLastTrackPoint()
{
    // The start and the mouse point stay, wherever the mouse point lies: a track of one point is
    // no section, and closing moves the mouse point onto the end way point anyway.
    if (!_layoutSection || _layoutSection->trackPointCount() < 3)
        return false;
    const std::size_t last = _layoutSection->indexOfLastTrackPoint();
    const auto lastPoint = _layoutSection->trackPointAtIndex(last);
    const auto previous = _layoutSection->trackPointAtIndex(last - 1);
    if (!lastPoint || !lastPoint->isEqualToTrackPoint(previous.get()))
        return false;
    _layoutSection->removeLastTrackPoint();
    return true;
}

bool MRLayoutElementController::closeLayoutSectionWith(const std::shared_ptr<MRWayPoint> &endWayPoint)
{
    const auto section = _layoutSection;
    HVAssertNotNil(section);
    HVAssertNotNil(section->startWayPoint());
    HVAssertNotNil(endWayPoint);
    const auto model = modelController();
    HVAssert(model->containsWayPoint(endWayPoint.get()));

    if (section->isEmpty())
        return false;
    // A loop needs at least one fixed point.
    if (endWayPoint->isEqualToTrackPoint(section->startWayPoint().get()) && section->segmentCount() == 1)
        return false;

    undoableValidateUndoSate(AfterLineState);

    section->setEndWayPoint(nullptr);
    const bool droppedMousePoint = cleanLayoutSectionForDuplicateLastTrackPoint();
    section->setEndWayPoint(endWayPoint);
    registerUndo("closeLayoutSectionWith:", QVariant(), [section, droppedMousePoint](MRLayoutElementController &self) {
        self.undoCloseLayoutSection(section, droppedMousePoint);
    });

    model->undoableInsertObject(section);
    undoableSetLayoutSection(nullptr);

    if (hasLayoutRoute())
        _routeController->undobalePerformLayoutRouteOperationToSection(section);

    const auto matching = model->sectionsMatchingSection(section);
    if (!matching.isEmpty()) {
        const auto alert = UXDispatchingAlertView::alertViewWithTitle(
            HVApplicationLocalizer::localize(QStringLiteral("mergedSectionWithExistingSection")),
            HVApplicationLocalizer::localize(QStringLiteral("mergedSectionWithExistingSectionDetail")));
        alert->addDefaultButtonWithTitle(HVApplicationLocalizer::localize(QStringLiteral("ignore")));
        const std::weak_ptr<MRModelController> weakModel = model;
        alert->addAlternateButtonWithTitle(HVApplicationLocalizer::localize(QStringLiteral("replace")),
                                           [weakModel, matching, section] {
                                               const auto model = weakModel.lock();
                                               if (!model || !model->containsSection(section.get()))
                                                   return;
                                               const auto merge =
                                                   MRModelMergeController::modelMergeControllerModelController(model);
                                               merge->replaceSections(matching, section);
                                           });
        alert->showModalForWindow(nullptr);
    }

    model->undoableSetSelectedSection(section);
    model->undoableSetSelectedWayPoint(endWayPoint);
    undoableValidateUndoSate(AfterCloseState);
    redraw();
    return true;
}

void MRLayoutElementController::undoCloseLayoutSection(const std::shared_ptr<MRSection> &section,
                                                       bool droppedMousePoint)
{
    HVAssertNotNil(section);
    const auto endWayPoint = section->endWayPoint();
    HVAssert(section->trackPointCount() >= 2);
    // The section opens again as it was when the user clicked: every point it had, ending in the
    // mouse point where the click closed it (the close had moved that point onto the end way
    // point, or dropped it where it lay on the last fixed point). Moving the mouse point onto the
    // fixed point before it instead would make the close drop it the next time, and with it the
    // track's last fixed point or, for a section without any, all but one point.
    section->setEndWayPoint(nullptr);
    if (droppedMousePoint)
        section->appendTrackPoint(MRTrackPoint::trackPointWithCoordinateFromTrackPoint(section->lastTrackPoint().get()));
    section->setEndWayPoint(MRWayPoint::wayPointWithTrackPoint(section->lastTrackPoint().get()));
    // Redo clicks there again, wherever the pointer went in between: the same section comes back.
    // Once the section is no longer open here (another tool was taken, Escape, or this
    // controller is gone with its mode), the model's own redo brings the section back: it is
    // given its end way point again first, as closing did.
    const GeoPoint clicked = section->lastTrackPoint()->geoPosition();
    if (_undo) {
        const std::weak_ptr<MRLayoutElementController> weakSelf = weak_from_this();
        _undo->prepareWithInvocationTarget(section.get(), "undoCloseLayoutSection:", QVariant())
            .record([weakSelf, section, endWayPoint, clicked, droppedMousePoint] {
                const auto self = weakSelf.lock();
                if (self && !self->isDisposed() && self->_layoutSection == section) {
                    self->mouseMoved(nullptr, clicked);
                    self->closeLayoutSectionWith(endWayPoint);
                    return;
                }
                section->setEndWayPoint(nullptr);
                if (droppedMousePoint && section->trackPointCount() > 2)
                    section->removeLastTrackPoint();
                section->setEndWayPoint(endWayPoint);
            });
    }
    // Drawn up to where the close was clicked, the open section would look as if Undo had left
    // it on the map: its line ends at the point before it until the pointer moves over the map.
    if (!droppedMousePoint) {
        const std::size_t last = section->indexOfLastTrackPoint();
        section->setLocation(section->trackPointAtIndex(last - 1)->geoPosition(), last);
    }
    // Taking the section out of the model may have left another one selected (the sections'
    // controller avoids an empty selection): while a section is drawn none is.
    if (const auto model = modelController(); model->selectedSection())
        model->setSelectedSection(nullptr);
    undoableValidateUndoSate(AfterLineState);
    redraw();
}

void MRLayoutElementController::splitCloseLayoutSectionAt(CGPoint screenPoint)
{
    const auto wayPoint = makeWayPointAt(screenPoint);
    if (!wayPoint || !closeLayoutSectionWith(wayPoint))
        return;
    const auto model = modelController();
    const auto route = layoutRoute();
    // The split rewrites the routes of the model: the layout route joins them for its length.
    if (route)
        model->undoableAddRoute(route);
    const auto sections = model->sectionsNearGeoPoint(wayPoint->geoPosition(), wayPoint->perimeter());
    if (!sections.isEmpty()) {
        const auto merge = MRModelMergeController::modelMergeControllerModelController(model);
        merge->splitSections(sections, {wayPoint}, 1);
    }
    mapView()->elementSelection().setSelectedSection(nullptr);
    if (route)
        model->undoableDeleteObject(route);
}

void MRLayoutElementController::cancelLayoutSection()
{
    _layoutSection.reset();
    redraw();
}

void MRLayoutElementController::undoableSetLayoutSection(const std::shared_ptr<MRSection> &section)
{
    const auto previous = _layoutSection;
    registerUndo("undoableSetLayoutSection:", QVariant(),
                 [previous](MRLayoutElementController &self) { self.undoableSetLayoutSection(previous); });
    _layoutSection = section;
}

void MRLayoutElementController::undoableCancelLayoutSection(const std::shared_ptr<MRSection> &section)
{
    registerUndo("undoableCancelLayoutSection:", QVariant(),
                 [section](MRLayoutElementController &self) { self.undoableReopenLayoutSection(section); });
    _layoutSection.reset();
    redraw();
}

void MRLayoutElementController::undoableReopenLayoutSection(const std::shared_ptr<MRSection> &section)
{
    registerUndo("undoableReopenLayoutSection:", QVariant(),
                 [section](MRLayoutElementController &self) { self.undoableCancelLayoutSection(section); });
    undoableSetLayoutSection(section);
    if (const auto model = modelController(); model && section)
        model->undoableSetSelectedWayPoint(section->startWayPoint());
    redraw();
}

// ---- Debug checkpoints ----

void MRLayoutElementController::undoableValidateUndoSate(int state)
{
    if (!platform::debugEnabled())
        return;
    registerUndo("undoableValidateUndoSate:", QString::asprintf("%d", state),
                 [state](MRLayoutElementController &self) { self.undoableValidateUndoSate(state); });
    validateUndoState(state);
}

void MRLayoutElementController::validateUndoState(int state)
{
    const auto model = modelController();
    const auto section = _layoutSection;
    // What every state with an open section expects of it and of the model.
    const auto expectOpenSection = [&] {
        HVAssertNotNil(section);
        if (!section)
            return;
        HVAssert(section->startWayPoint() != section->endWayPoint());
        HVAssertNil(model->selectedSection());
        HVAssert(!model->containsSection(section.get()));
        HVAssert(model->containsWayPoint(section->startWayPoint().get()));
        HVAssert(!model->containsWayPoint(section->endWayPoint().get()));
    };
    switch (state) {
    case BeforeOpenState:
    case AfterCloseState:
        HVAssertNil(section);
        break;
    case AfterOpenState:
        if (section) {
            expectOpenSection();
            HVAssert(model->selectedWayPoint() == section->startWayPoint());
        }
        break;
    case BeforeLineState:
    case AfterLineState:
        expectOpenSection();
        break;
    default:
        HVAssertSwitch(state);
        break;
    }
}

// ---- Helpers ----

bool MRLayoutElementController::isOnDrawnPartOfLayoutSection(CGPoint screenPoint) const
{
    // The line from the last fixed point to the mouse point ends under the pointer, so every
    // click would hit it: only the fixed part of the section counts as the section.
    if (!_layoutSection || !_mapView)
        return false;
    const MapView *view = _mapView.data();
    const std::size_t count = _layoutSection->trackPointCount();
    if (count < 2)
        return false;
    const double radius = view->hitRadius();
    CGPoint previous = view->screenPointForGeoPoint(_layoutSection->trackPointPositionAtIndex(0));
    if (std::hypot(screenPoint.x - previous.x, screenPoint.y - previous.y) <= radius)
        return true;
    for (std::size_t index = 1; index + 1 < count; ++index) {
        const CGPoint next = view->screenPointForGeoPoint(_layoutSection->trackPointPositionAtIndex(index));
        const double dx = next.x - previous.x;
        const double dy = next.y - previous.y;
        const double lengthSquared = dx * dx + dy * dy;
        double t = lengthSquared > 0 ? ((screenPoint.x - previous.x) * dx + (screenPoint.y - previous.y) * dy) / lengthSquared
                                     : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double footX = previous.x + t * dx;
        const double footY = previous.y + t * dy;
        if (std::hypot(screenPoint.x - footX, screenPoint.y - footY) <= radius)
            return true;
        previous = next;
    }
    return false;
}

std::shared_ptr<MRWayPoint> MRLayoutElementController::makeWayPointAt(CGPoint screenPoint)
{
    const GeoPoint geoPoint = mapView()->geoPointForScreenPoint(screenPoint);
    const auto model = modelController();
    if (auto wayPoint = model->undoableAddWayPointAtGeoPoint(geoPoint))
        return wayPoint;
    return model->wayPointAtGeoPoint(geoPoint);
}

std::shared_ptr<MRWayPoint> MRLayoutElementController::splitAt(CGPoint screenPoint)
{
    MapView *view = mapView();
    const GeoPoint geoPoint = view->geoPointForScreenPoint(screenPoint);
    if (isMissingGeoPoint(geoPoint))
        return nullptr;
    const auto model = modelController();

    // The split rewrites the routes of the model; a layout route not yet in it joins them for the
    // length of the split.
    const auto route = layoutRoute();
    const bool addedRoute = route && !model->containsRoute(route.get());
    if (addedRoute)
        model->undoableAddRoute(route);
    const auto removeAddedRoute = [&] {
        if (addedRoute)
            model->undoableDeleteObject(route);
    };

    const auto sections = model->sectionsNearGeoPoint(geoPoint);
    if (sections.isEmpty()) {
        removeAddedRoute();
        return nullptr;
    }
    CGPoint snapped = HVNotFoundPoint;
    for (const auto &section : sections) {
        const CGPoint hit = section->hitByScreenPoint(screenPoint, view->displayGeoRect());
        if (HVCGPointIsValid(hit)) {
            snapped = hit;
            break;
        }
    }
    if (!HVCGPointIsValid(snapped)) {
        removeAddedRoute();
        return nullptr;
    }
    const GeoPoint snappedGeoPoint = view->geoPointForScreenPoint(snapped);
    if (isMissingGeoPoint(snappedGeoPoint)) {
        removeAddedRoute();
        return nullptr;
    }
    const auto wayPoint = MRWayPoint::wayPointWithGeoPoint(snappedGeoPoint);
    if (!wayPoint) {
        removeAddedRoute();
        return nullptr;
    }
    model->undoableAddWayPoint(wayPoint);
    const auto merge = MRModelMergeController::modelMergeControllerModelController(model);
    merge->splitSections(sections, {wayPoint}, 1);
    const auto mapped = merge->mappedWayPoint(wayPoint);
    if (route)
        setLayoutRoute(merge->mappedRoute(route));
    removeAddedRoute();
    return mapped;
}
