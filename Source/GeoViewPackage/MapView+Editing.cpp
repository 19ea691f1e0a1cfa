// Pointer and keyboard editing on the map: selecting, placing way points (splitting a section
// with Command), moving way points and track points with one undo per drag, deleting, copy and
// paste, drops and map-service links.

#include "MapView.h"

#include "Error+TBExtensions.h"
#include "Event+HVKitAdditions.h"
#include "HVDebug.h"
#include "MRLayoutElementController.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRPositionable.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MapViewEditor.h"
#include "MapViewLayoutMode.h"
#include "MapViewMode.h"
#include "String+MRKitAdditions.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <cmath>
#include <optional>

using namespace HVKitAdditions;

// Turns pointer, key, menu and drop events into map edits. Pointer events run through the base
// view first and are then offered to the MapViewMode of the current interaction mode. A press
// records the window, view and geographic points that the drag and the release rely on, and an
// invalid geographic point keeps both from the modes. What a mode does not consume goes to the
// deferred press if there is an interaction mode delegate. Deletion tries the mode's own step,
// then the layout, the interaction delegate and the joining of sections, and last the user
// delegate. The undo manager is the model controller's, null without one.
std::shared_ptr<HVUndoManager> MapView::hvUndoManager() const
{
    return _modelController ? _modelController->hvUndoManager() : nullptr;
}

// ---- Pointer events ----

void MapView::mousePressEvent(QMouseEvent *event)
{
    // The press of a double click arrives as its own event type; its release counts 2.
    _clickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    // The count is stored before the base handles the press, so whatever the base calls from here
    // already reads the new value. scrollTrackingDidEnd uses it to recognise a double click.
    GeoView::mousePressEvent(event);
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    // Without the left button a move is hovering and goes to mouseMoved. A scroll or zoom being
    // tracked is the exception: the base has to go on receiving its moves even with no button
    // down.
    if (!(event->buttons() & Qt::LeftButton) && !isTrackingForScroll() && !isTrackingForZoom()) {
        mouseMoved(event);
        return;
    }
    GeoView::mouseMoveEvent(event);
}

void MapView::mouseDown(QMouseEvent *event)
{
    // The base goes first so that the test below sees the tracking state it leaves behind.
    GeoView::mouseDown(event);
    if (isTrackingForScroll() && _modeState.alternateInteractionMode() == MVScrollMode)
        return; // a press while the space bar holds the map only grabs it
    if (_emptyMessage.emptyMessageView())
        _emptyMessage.setShouldShowEmptyMessageView(false);
    _windowDownPoint = windowPointOfEvent(event->scenePosition());
    _currentPoint = viewPointFromWidgetPoint(event->position());
    _mouseDownGeoPoint = geoPointForScreenPoint(_currentPoint);
    // The invalid point stays stored on purpose: mouseDragged and mouseUp test it again and so
    // leave the whole gesture alone, not just the press.
    if (!HVIsValidGeoPoint(_mouseDownGeoPoint)) {
        if (platform::debugEnabled())
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("invalid _mouseDownGeoPoint")));
        return;
    }
    // True from the mode means that it consumed the press. Only an unconsumed press is deferred,
    // and only while an interaction mode delegate is set.
    if (MapViewMode *modeObject = _modeState.modeFor(_modeState.mainInteractionMode());
        modeObject && modeObject->mouseDown(event))
        return;
    if (_modeState.interactionModeDelegate())
        _deferredPress.deferMouseDown(event);
}

void MapView::mouseDragged(QMouseEvent *event)
{
    GeoView::mouseDragged(event);
    // A drag is no click, so the held press is dropped before any of the returns below.
    _deferredPress.cancelDeferredMouseDown();
    if (!HVIsValidGeoPoint(_mouseDownGeoPoint))
        return;
    const CGPoint dragPoint = viewPointFromWidgetPoint(event->position());
    if (MapViewMode *mode = _modeState.modeFor(_modeState.mainInteractionMode()))
        mode->mouseDragged(event, dragPoint);
    if (const auto delegate = _modeState.interactionModeDelegate()) {
        // The flag separates the start of a drag from its course. Starting with it unset, three
        // drag events give one mapViewWillDragFromLocation, which sets it, and then two
        // mapViewDuringDragFromLocation calls with the start and the current position.
        if (_editor->duringDragMouseMode()) {
            delegate->mapViewDuringDragFromLocation(this, geoPointForScreenPoint(_mouseDownPoint),
                                                    geoPointForScreenPoint(dragPoint));
        } else {
            delegate->mapViewWillDragFromLocation(this, geoPointForScreenPoint(_mouseDownPoint));
            _editor->setDuringDragMouseMode(true);
        }
    }
}

void MapView::mouseUp(QMouseEvent *event)
{
    GeoView::mouseUp(event);
    _currentPoint = viewPointFromWidgetPoint(event->position());
    // A release that ends a scroll, or one that follows a press at an invalid point, edits nothing
    // and returns before the drag is ended or the last point moved.
    if (_modeState.alternateInteractionMode() != MVStaticMode || !HVIsValidGeoPoint(_mouseDownGeoPoint))
        return;
    try {
        handleMouseUp(event);
    } catch (...) {
        // The drag state is cleared below whatever went wrong; the user sees what it was.
        if (const auto delegate = userDelegate())
            delegate->showAlertWithException(std::current_exception());
    }
    _editor->endDrag();
    setLastPoint(_currentPoint);
    setNeedsDisplay();
}

// Gives the release to the mode first and to the deferred press only if the mode returns false.
// Exceptions are not caught here; mouseUp reports them and still ends the drag.
void MapView::handleMouseUp(QMouseEvent *event)
{
    if (MapViewMode *modeObject = _modeState.modeFor(_modeState.mainInteractionMode());
        modeObject && modeObject->mouseUp(event))
        return;
    if (_modeState.interactionModeDelegate())
        _deferredPress.deliverMouseUpToPanel(event);
}

void MapView::mouseMoved(QMouseEvent *event)
{
    // This stands before the return below so that the highlighted section is redrawn on each move
    // with Command held, even when the pointer position has not changed.
    if (modifiersDown(event, HVEventModifierFlagCommand) && _elementSelection.hiliteSection())
        setNeedsDisplaySection(_elementSelection.hiliteSection());
    const CGPoint point = viewPointFromWidgetPoint(event->position());
    // Repeated events at one position stop here. While an alternate mode is in effect the current
    // point is not advanced either, so the first move afterwards is handled as a new position.
    if (CGPointEqualToPoint(point, _currentPoint) || _modeState.alternateInteractionMode() != MVStaticMode)
        return;
    _currentPoint = point;
    if (MapViewMode *mode = _modeState.modeFor(_modeState.mainInteractionMode()))
        mode->mouseMoved(event, point);
    // Does nothing where the mode highlights neither way points nor sections.
    _elementSelection.hiliteForMouse(point, event);
}

// Switches to the scroll mode before the base begins tracking, and takes the switch back through
// scrollTrackingDidEnd when the base did not begin. Without that the alternate mode would stay set
// and mouseUp would go on ignoring releases. A call during a running scroll changes neither mode
// nor cursor.
void MapView::trackForScroll(QInputEvent *event)
{
    _deferredPress.cancelDeferredMouseDown();
    if (isTrackingForScroll())
        return;
    _modeState._alternateInteractionMode = MVScrollMode;
    _cursors.setScrollCursor();
    GeoView::trackForScroll(event);
    if (!isTrackingForScroll()) {
        // The base did not start (no event): nothing to wait for.
        scrollTrackingDidEnd(nullptr);
    }
}

void MapView::scrollTrackingDidEnd(QInputEvent *endEvent)
{
    _modeState._alternateInteractionMode = MVStaticMode;
    // Only a scroll begun with the space bar has a mode to bring back; after other scrolls the
    // interaction mode stays as it is.
    if (const auto mode = _keyboard.takeModeBeforeSpaceScroll())
        _modeState._interactionMode = *mode;
    _deferredPress.cancelDeferredMouseDown();
    // Follows the restoring of both modes, since the cursor is chosen for the mode then in effect.
    _cursors.setCursorForInteractionMode(nullptr);
    // The event is null when trackForScroll found that no scroll had started. The type is tested
    // before the cast because only a mouse release may be read as a QMouseEvent here.
    if (endEvent && endEvent->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(endEvent)->button() == Qt::LeftButton && _clickCount >= 2) {
        // A double click while the hand holds the map zooms one step there.
        const GeoPoint centre = geoPointForScreenPoint(_mouseDownPoint);
        // The clicked place is worked out above, before the zoom changes, because the same view
        // point stands for another place at another zoom level. From level 5 a double click goes
        // to 4, with Option to 6, and the clicked place then becomes the centre.
        const bool wider = modifiersDown(endEvent, HVEventModifierFlagOption);
        setZoomLevel(_zoomLevel + (wider ? 1 : -1));
        setCenterGeoPoint(centre);
    }
}

// ---- Keys ----

void MapView::keyPressEvent(QKeyEvent *event)
{
    _keyboard.keyPressEvent(event);
}

void MapView::keyReleaseEvent(QKeyEvent *event)
{
    _keyboard.keyReleaseEvent(event);
}

void MapView::focusOutEvent(QFocusEvent *event)
{
    // Key releases go to the widget that has the focus, so those of keys still down would not
    // arrive here and the keys would seem held for good.
    _keyboard.forgetKeysDown();
    GeoView::focusOutEvent(event);
}

// ---- Scrolling while locked ----

void MapView::setCenterGeoPoint(const GeoPoint &geoPoint)
{
    // A request refused by the lock is not remembered: unlocking does not move the map there
    // later.
    if (_scrollLock.isLockedScroll())
        return;
    GeoView::setCenterGeoPoint(geoPoint);
}

void MapView::scrollToCenterGeoPoint(const GeoPoint &geoPoint, bool animated)
{
    // The lock is tested here as well because this call goes straight to the base's scrolling and
    // does not pass through setCenterGeoPoint above.
    if (_scrollLock.isLockedScroll())
        return;
    GeoView::scrollToCenterGeoPoint(geoPoint, animated);
}

// ---- Deleting ----

void MapView::deleteSelection()
{
    MapViewMode *mode = _modeState.modeFor(interactionMode());
    // A mode can forbid deleting altogether; having no mode object forbids nothing.
    if (mode && !mode->deletesSelection())
        return;
    // A step of the mode's own uses up the command, so the selection survives until a later one
    // finds no such step left.
    if (mode && mode->deleteOwnStep()) {
        setNeedsDisplay();
        return;
    }
    try {
        // False from handleDelete means that nothing on the map side took the deletion; only then
        // is the user delegate asked to delete the selection itself.
        if (!handleDelete())
            if (const auto delegate = userDelegate())
                delegate->handleDeleteSelection(this);
    } catch (...) {
        if (const auto delegate = userDelegate())
            delegate->showAlertWithException(std::current_exception());
    }
    setNeedsDisplay();
}

bool MapView::canDeleteSelection() const
{
    // Asks the mode in the same order as deleteSelection: a refusal outweighs any selection, and a
    // step of its own counts without one. The menu depends on this answer, so a change to the
    // order there has to be made here too.
    if (const MapViewMode *mode = _modeState.modeFor(interactionMode())) {
        if (!mode->deletesSelection())
            return false;
        if (mode->canDeleteOwnStep())
            return true;
    }
    return _modelController
           && (!_modelController->selectedWayPoints().isEmpty() || !_modelController->selectedSections().isEmpty());
}

bool MapView::handleDelete()
{
    bool handled = false;
    if (MapViewLayoutMode *layout = _modeState.layoutModeInEffect()) {
        const GeoPoint location = geoPointForScreenPoint(_currentPoint);
        layout->performLayoutOperation([location](MRLayoutElementController &controller) {
            controller.removeLast();
            // The controller gets a move to the current position, without an event, so that the
            // layout under way follows the pointer again at once and not only after the next real
            // move.
            controller.mouseMoved(nullptr, location);
        });
        setNeedsDisplay();
        handled = true;
    }
    if (const auto delegate = _modeState.interactionModeDelegate())
        handled = delegate->deleteForMapView(this);
    if (handled)
        return true;
    const MapViewMode *mode = _modeState.modeFor(_modeState.mainInteractionMode());
    // Last attempt, for modes that let a deleted way point join its sections. False here sends
    // deleteSelection on to the user delegate.
    return mode && mode->joinsSectionsOnDelete() && _editor->joinSectionsAtSelectedWayPoint();
}

// ---- Copy, paste and drops ----

void MapView::copy(QObject *sender)
{
    QList<std::shared_ptr<platform::Object>> objects;
    if (_modelController) {
        for (const auto &wayPoint : _modelController->selectedWayPoints())
            objects.append(wayPoint);
        for (const auto &section : _modelController->selectedSections())
            objects.append(section);
    }
    // The preview route is exported along with the selection, so it alone is enough to keep the
    // copy from falling through to the base.
    if (const auto route = _preview.previewRoute())
        objects.append(route);
    if (objects.isEmpty()) {
        GeoView::copy(sender);
        return;
    }
    if (const auto delegate = userDelegate())
        delegate->exportObjects(objects, QGuiApplication::clipboard());
}

void MapView::paste(QObject *)
{
    const QMimeData *pasteboard = QGuiApplication::clipboard()->mimeData();
    if (!pasteboard || !pasteboard->hasText())
        return;
    const QString text = pasteboard->text();
    // The test is case sensitive and covers https as well. Other text, including a link written in
    // capitals, goes to the user delegate with the whole pasteboard.
    if (text.startsWith(QLatin1String("http"))) {
        _editor->importFromURLString(text);
        return;
    }
    const auto delegate = userDelegate();
    if (!delegate)
        return;
    platform::Error error;
    // A cancelled import has been answered already (the user cancelled, or was told why).
    if (!delegate->importFromPasteboard(pasteboard, &error) && !TBExtensions::isUserCancelledError(error))
        UXDispatchingAlertView::alertViewWithError(error)->show();
}

bool MapView::respondsToAction(const QString &action) const
{
    // With nothing of its own to delete the map lets the menu's Delete go on to the window's
    // controller, which deletes the route or activity its browser shows.
    if (action == QLatin1String("delete:"))
        return canDeleteSelection();
    // Claimed whatever the selection, unlike delete: above, so these keys stop at the map;
    // deleteSelection then settles whether anything happens.
    if (action == QLatin1String("deleteForward:") || action == QLatin1String("deleteBackward:")
        || action == QLatin1String("cancelOperation:"))
        return true;
    return GeoView::respondsToAction(action);
}

void MapView::performAction(const QString &action, QObject *sender)
{
    if (action == QLatin1String("delete:") || action == QLatin1String("deleteForward:")
        || action == QLatin1String("deleteBackward:")) {
        deleteSelection();
        return;
    }
    if (action == QLatin1String("cancelOperation:")) {
        cancelOperation(sender);
        return;
    }
    GeoView::performAction(action, sender);
}

bool MapView::validateUserInterfaceItem(QObject *item)
{
    const QString action = platform::ResponderChain::itemAction(item);
    // All three deletions are enabled by the same test, although respondsToAction claims the two
    // key actions unconditionally.
    if (action == QLatin1String("delete:") || action == QLatin1String("deleteForward:")
        || action == QLatin1String("deleteBackward:"))
        return canDeleteSelection();
    // Copy puts the selection on the pasteboard or, without one, the position last touched.
    return true;
}

void MapView::setFrameHilight(bool hilight)
{
    if (_highlighted == hilight)
        return;
    _highlighted = hilight;
    setNeedsDisplay();
}

void MapView::dragEnterEvent(QDragEnterEvent *event)
{
    const Qt::DropAction action = _editor->draggingEntered(event->mimeData(), event->source() == this);
    // Once the enter event is ignored, Qt sends this widget no moves and no drop for the drag.
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The editor's action is set and then accepted with accept(), because acceptProposedAction()
    // would put the proposed action back in its place.
    event->setDropAction(action);
    event->accept();
}

void MapView::dragLeaveEvent(QDragLeaveEvent *event)
{
    _editor->draggingExited();
    event->accept();
}

void MapView::dropEvent(QDropEvent *event)
{
    if (!_editor->prepareForDragOperation()) {
        event->ignore();
        return;
    }
    // The conclusion follows a failed drop as well as a successful one; only a refused preparation
    // skips it. The result is kept aside so that the event is answered after the editor has
    // finished.
    const bool done = _editor->performDragOperation(event->mimeData());
    _editor->concludeDragOperation();
    if (done)
        event->acceptProposedAction();
    else
        event->ignore();
}
