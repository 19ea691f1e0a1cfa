// Pointer and keyboard editing on the map: selecting, placing way points (splitting a section
// with Command), moving way points and track points with one undo per drag, deleting, copy and
// paste, drops and map-service links, and keeping the map on the selected route.

#include "MapView.h"

#include "Error+TBExtensions.h"
#include "Event+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVKeyValueObserverHelper.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "MRLayoutElementController.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRPositionable.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"
#include "MapViewMode.h"
#include "String+MRKitAdditions.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextEdit>

#include <cmath>
#include <optional>

using namespace HVKitAdditions;

namespace MapViewEditingFile {
constexpr int escapeCharacter = 27;
constexpr int deleteCharacter = 127;
constexpr int forwardDeleteCharacter = 0xF728;

QString mapViewLocalized(const QString &key)
{
    const QString text =
        platform::Bundle::named(QStringLiteral("Moravel")).localizedStringForKey(key, QString(), QStringLiteral("MapView"));
    return text.isEmpty() ? key : text;
}

// Prefixes of the two map services whose links name a position.
const QStringList googleMapsPrefixes = {
    QStringLiteral("http://maps.google."),
    QStringLiteral("https://maps.google."),
    QStringLiteral("http://www.google.com/maps"),
    QStringLiteral("https://www.google.com/maps"),
};
const QStringList multimapPrefixes = {
    QStringLiteral("http://www.multimap.com/"),
    QStringLiteral("https://www.multimap.com/"),
};

bool hasAnyPrefix(const QString &text, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes)
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<double> mapLinkNumberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "lat,lon": nothing unless both parts are numbers.
std::optional<std::pair<double, double>> latitudeLongitudeOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        return std::nullopt;
    const auto latitude = mapLinkNumberOf(parts.at(0));
    const auto longitude = mapLinkNumberOf(parts.at(1));
    if (!latitude || !longitude)
        return std::nullopt;
    return std::make_pair(*latitude, *longitude);
}

// The position a map-service link names, as latitude and longitude; nothing for other texts.
std::optional<std::pair<double, double>> positionOfURLString(const QString &string)
{
    std::optional<std::pair<double, double>> position;
    if (hasAnyPrefix(string, googleMapsPrefixes)) {
        const QString ll = MRKitAdditions::contentsOfURLParam(string, QStringLiteral("ll"));
        if (ll.isEmpty())
            return std::nullopt;
        position = latitudeLongitudeOf(ll);
    } else if (hasAnyPrefix(string, multimapPrefixes) && string.contains(QLatin1String("#map="))) {
        QString text = string.mid(string.indexOf(QLatin1String("#map=")) + 5);
        text = text.left(text.indexOf(QLatin1Char('|')));
        position = latitudeLongitudeOf(text);
    } else if (string.contains(QLatin1String("lat=")) && string.contains(QLatin1String("lon="))) {
        const auto latitude = mapLinkNumberOf(MRKitAdditions::contentsOfURLParam(string, QStringLiteral("lat")));
        const auto longitude = mapLinkNumberOf(MRKitAdditions::contentsOfURLParam(string, QStringLiteral("lon")));
        if (latitude && longitude)
            position = std::make_pair(*latitude, *longitude);
    }
    if (!position)
        return std::nullopt;
    const auto [latitude, longitude] = *position;
    if (latitude == 0 || longitude == 0 || std::isnan(latitude) || std::isnan(longitude))
        return std::nullopt;
    if (latitude == HVGeoZeroLatitude && longitude == HVGeoZeroLongitude)
        return std::nullopt;
    // A position outside the world is no position.
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
        return std::nullopt;
    return position;
}
// The element's position moved to the view point: the view point itself unless it is the zero
// point, and its geo position unless that reads as no position.
GeoPoint movedGeoPosition(GeoPoint position, CGPoint point, const GeoRect &displayGeoRect)
{
    const GeoPoint converted = GeoUtils::transformPointToGeoPointUsingGeoRect(point, displayGeoRect);
    if (!(point.x == 0 && point.y == 0)) {
        position.x = point.x;
        position.y = point.y;
    }
    const bool noPosition = (converted.lon == 0 && converted.lat == 0)
                            || (converted.lon == HVGeoZeroLongitude && converted.lat == HVGeoZeroLatitude);
    if (!noPosition) {
        position.lon = converted.lon;
        position.lat = converted.lat;
    }
    return position;
}
// A key that only changes the modifiers: the view hears of it as a change of flags.
bool isModifierKey(int key)
{
    return key == Qt::Key_Alt || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Shift;
}
} // namespace MapViewEditingFile

using namespace MapViewEditingFile;

// ---- Helpers ----

std::shared_ptr<MapViewTouch> MapView::touchAt(const GeoPoint &location, const QInputEvent *event) const
{
    return MapViewTouch::mapViewTouchWithLocation(location, event);
}

void MapView::scheduleDeferredMouseDown()
{
    cancelDeferredMouseDown();
    QPointer<MapView> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskKey(QStringLiteral("deferredMouseDown")), face(),
                                                      DeferredMouseDownDelay, [weakSelf] {
                                                          if (weakSelf && !weakSelf->isDisposed())
                                                              weakSelf->deferredMouseDown(nullptr);
                                                      });
    _didScheduleDeferredMouseDown = true;
}

void MapView::cancelDeferredMouseDown()
{
    if (!_didScheduleDeferredMouseDown)
        return;
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskKey(QStringLiteral("deferredMouseDown")));
    _didScheduleDeferredMouseDown = false;
}

void MapView::deferredMouseDown(QMouseEvent *event)
{
    _didScheduleDeferredMouseDown = false;
    const std::unique_ptr<QMouseEvent> press = std::move(_deferredMouseDownEvent);
    if (_duringDragMouseMode || !HVIsValidGeoPoint(_mouseDownGeoPoint))
        return;
    if (_interactionMode == MVLayoutRouteMode && _layoutElementController) {
        // The waiting press tells a double click and the modifiers held.
        QMouseEvent *down = event ? event : press.get();
        const GeoPoint location = _mouseDownGeoPoint;
        performLayoutOperation(
            [down, location](MRLayoutElementController &controller) { controller.mouseDown(down, location); });
    }
    if (const auto delegate = _interactionModeDelegate)
        delegate->mapViewDidMouseDown(this, touchAt(_mouseDownGeoPoint, event));
}

void MapView::performLayoutOperation(const std::function<void(MRLayoutElementController &)> &operation)
{
    // The operation may end the mode and so drop the controller: hold it for the call.
    const std::shared_ptr<MRLayoutElementController> controller = _layoutElementController;
    if (!controller)
        return;
    try {
        operation(*controller);
    } catch (...) {
        if (const auto delegate = userDelegate())
            delegate->showAlertWithException(std::current_exception());
        setNeedsDisplay();
    }
}

std::shared_ptr<HVUndoManager> MapView::hvUndoManager() const
{
    return _modelController ? _modelController->hvUndoManager() : nullptr;
}

// ---- Pointer events ----

void MapView::mousePressEvent(QMouseEvent *event)
{
    // The press of a double click arrives as its own event type; its release counts 2.
    _clickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    GeoView::mousePressEvent(event);
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) && !isTrackingForScroll() && !isTrackingForZoom()) {
        mouseMoved(event);
        return;
    }
    GeoView::mouseMoveEvent(event);
}

void MapView::mouseDown(QMouseEvent *event)
{
    GeoView::mouseDown(event);
    if (isTrackingForScroll() && _alternateInteractionMode == MVScrollMode)
        return; // a press while the space bar holds the map only grabs it
    if (_emptyMessageView)
        setShouldShowEmptyMessageView(false);
    _windowDownPoint = windowPointOfEvent(event->scenePosition());
    _currentPoint = viewPointFromWidgetPoint(event->position());
    _mouseDownGeoPoint = geoPointForScreenPoint(_currentPoint);
    if (!HVIsValidGeoPoint(_mouseDownGeoPoint)) {
        if (platform::debugEnabled())
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("invalid _mouseDownGeoPoint")));
        return;
    }
    const unsigned long mode = _interactionMode;
    if (MapViewMode *modeObject = modeFor(mode)) {
        if (modeObject->mouseDown(event))
            return;
    } else if (mode == MVSelectionMode) {
        _downWayPoint.reset();
        hiliteForMouse(_currentPoint, event);
        if (const auto delegate = _interactionModeDelegate)
            delegate->mapViewDidMouseDown(this, touchAt(_mouseDownGeoPoint, event));
        const bool shift = modifiersDown(event, HVEventModifierFlagShift);
        if (const auto wayPoint = _hiliteWayPoint) {
            if (_modelController)
                _modelController->setSelectedWayPoint(wayPoint, shift);
            if (isSelectedWayPoint(wayPoint.get())) {
                _downWayPoint = wayPoint;
                mayMoveElement(wayPoint);
                setSelectedSection(nullptr);
                return;
            }
        } else if (const auto section = _hiliteSection;
                   section && (isSelectedsection(section) || isInDirectSelectionMode(event))) {
            std::size_t index = section->indexOfTrackPointNearScreenPoint(_mouseDownPoint, _displayGeoRect);
            const std::size_t count = section->track() ? section->track()->count() : 0;
            if (index != NSNotFound && (index == 0 || index + 1 >= count)) {
                // The end points are the way points: no track point of the section.
                index = NSNotFound;
            } else if (index == NSNotFound && isSelectedsection(section)) {
                if (section->insertTrackPointAtGeoPoint(_mouseDownGeoPoint))
                    index = section->indexOfTrackPointNearScreenPoint(_mouseDownPoint, _displayGeoRect);
            }
            section->setSelectedTrackPointIndex(index);
            setNeedsDisplaySection(section);
            if (modifiersDown(event, HVEventModifierFlagControl))
                HVTrace(QStringLiteral("section %1 hit at %2,%3 (accuracy 50)")
                            .arg(section->description())
                            .arg(_mouseDownPoint.x)
                            .arg(_mouseDownPoint.y));
            if (index != NSNotFound) {
                setSelectedWayPoint(nullptr);
                if (_modelController)
                    _modelController->setSelectedSection(section);
                mayMoveElement(section);
                return;
            }
        }
        if (!shift) {
            setSelectedWayPoint(nullptr);
            setSelectedSection(nullptr);
            setNeedsDisplay();
        }
        return;
    } else if ((mode == MVLayoutRouteMode && _layoutElementController && _layoutElementController->hasLayoutSection())
               || (mode == MVLayoutSectionMode)) {
        const GeoPoint location = geoPointForScreenPoint(_currentPoint);
        performLayoutOperation(
            [event, location](MRLayoutElementController &controller) { controller.mouseDown(event, location); });
        if (const auto delegate = _interactionModeDelegate)
            delegate->mapViewDidMouseDown(this, touchAt(_mouseDownGeoPoint, event));
        return;
    }
    if (mode == MVLayoutRouteMode || _interactionModeDelegate) {
        scheduleDeferredMouseDown();
        _deferredMouseDownEvent.reset(static_cast<QMouseEvent *>(event->clone()));
    }
}

void MapView::mouseDragged(QMouseEvent *event)
{
    GeoView::mouseDragged(event);
    cancelDeferredMouseDown();
    if (!HVIsValidGeoPoint(_mouseDownGeoPoint))
        return;
    const CGPoint dragPoint = viewPointFromWidgetPoint(event->position());
    if (_interactionMode == MVSelectionMode && _mayDragElementMode) {
        const double distance = std::hypot(dragPoint.x - _mouseDownPoint.x, dragPoint.y - _mouseDownPoint.y);
        if (_duringDragMouseMode || distance > valueForScaleWithValue(DragThreshold, true)) {
            _currentPoint = dragPoint;
            startMoveSelection();
            moveDraggedElements();
            setNeedsDisplay();
        }
    }
    if (_interactionMode == MVLayoutRouteMode)
        _hiliteWayPoint = wayPointUnderScreenPoint(dragPoint, 20);
    if (const auto delegate = _interactionModeDelegate) {
        if (_duringDragMouseMode) {
            delegate->mapViewDuringDragFromLocation(this, geoPointForScreenPoint(_mouseDownPoint),
                                                    geoPointForScreenPoint(dragPoint));
        } else {
            delegate->mapViewWillDragFromLocation(this, geoPointForScreenPoint(_mouseDownPoint));
            _duringDragMouseMode = true;
        }
    }
}

void MapView::mouseUp(QMouseEvent *event)
{
    GeoView::mouseUp(event);
    _currentPoint = viewPointFromWidgetPoint(event->position());
    if (_alternateInteractionMode != MVStaticMode || !HVIsValidGeoPoint(_mouseDownGeoPoint))
        return;
    try {
        handleMouseUp(event);
    } catch (...) {
        // The drag state is cleared below whatever went wrong; the user sees what it was.
        if (const auto delegate = userDelegate())
            delegate->showAlertWithException(std::current_exception());
    }
    _mayDragElementMode = false;
    _duringDragMouseMode = false;
    setLastPoint(_currentPoint);
    setNeedsDisplay();
}

void MapView::handleMouseUp(QMouseEvent *event)
{
    const unsigned long mode = _interactionMode;
    if (MapViewMode *modeObject = modeFor(mode)) {
        if (modeObject->mouseUp(event))
            return;
    } else if (mode == MVSelectionMode) {
        if (_duringDragMouseMode && _mayDragElementMode) {
            didMoveSelection();
            return;
        }
        // A plain click, or a click on a selected element that was not dragged.
        {
            setLastPoint(viewPointFromWidgetPoint(event->position()));
            if (const auto section = _hiliteSection) {
                performSelectSection(section);
                if (_clickCount > 1)
                    platform::NotificationCenter::defaultCenter().post(SectionDoubleClickedNotification,
                                                                       static_cast<const void *>(this));
            } else if (const auto pressed = _downWayPoint) {
                hiliteForMouse(_currentPoint, event);
                const auto under = _hiliteWayPoint;
                if (under == pressed)
                    performSelectWayPoint(pressed);
                else if (under)
                    if (const auto delegate = userDelegate())
                        delegate->mapViewDraggedWayPoint(this, pressed, under, true);
                if (_clickCount >= 2 && under)
                    platform::NotificationCenter::defaultCenter().post(WayPointDoubleClickedNotification,
                                                                       static_cast<const void *>(this));
            } else {
                setNeedsDisplay();
            }
            if (inRotateSectionLabelMode(event))
                setSectionLabelDisplayType(5);
            if (const auto delegate = _interactionModeDelegate) {
                const GeoPoint location = geoPointForScreenPoint(_currentPoint);
                if (_didScheduleDeferredMouseDown) {
                    cancelDeferredMouseDown();
                    delegate->mapViewDidMouseDown(this, touchAt(location, event));
                }
                if (_duringDragMouseMode)
                    delegate->mapViewDidDragToLocation(this, location);
                else
                    delegate->mapViewDidMouseUp(this, touchAt(location, event));
            }
        }
        _draggedElements.clear();
        return;
    }
    if (mode == MVDelegateMode || _interactionModeDelegate) {
        const GeoPoint location = geoPointForScreenPoint(_currentPoint);
        if (!_duringDragMouseMode) {
            if (_didScheduleDeferredMouseDown) {
                cancelDeferredMouseDown();
                deferredMouseDown(nullptr);
            }
            if (const auto delegate = _interactionModeDelegate)
                delegate->mapViewDidMouseUp(this, touchAt(location, event));
        } else {
            if (const auto delegate = _interactionModeDelegate)
                delegate->mapViewDidDragToLocation(this, location);
            _duringDragMouseMode = false;
        }
    }
}

void MapView::mouseMoved(QMouseEvent *event)
{
    if (modifiersDown(event, HVEventModifierFlagCommand) && _hiliteSection)
        setNeedsDisplaySection(_hiliteSection);
    const CGPoint point = viewPointFromWidgetPoint(event->position());
    if (CGPointEqualToPoint(point, _currentPoint) || _alternateInteractionMode != MVStaticMode)
        return;
    _currentPoint = point;
    if (duringLayoutSectionTrace() && _layoutElementController) {
        const GeoPoint location = geoPointForScreenPoint(point);
        performLayoutOperation(
            [event, location](MRLayoutElementController &controller) { controller.mouseMoved(event, location); });
    }
    if (canHiliteObjectClass(QStringLiteral("MRWayPoint")) || canHiliteObjectClass(QStringLiteral("MRSection")))
        hiliteForMouse(point, event);
}

void MapView::trackForScroll(QInputEvent *event)
{
    cancelDeferredMouseDown();
    if (isTrackingForScroll())
        return;
    _alternateInteractionMode = MVScrollMode;
    setScrollCursor();
    GeoView::trackForScroll(event);
    if (!isTrackingForScroll()) {
        // The base did not start (no event): nothing to wait for.
        scrollTrackingDidEnd(nullptr);
    }
}

void MapView::scrollTrackingDidEnd(QInputEvent *endEvent)
{
    _alternateInteractionMode = MVStaticMode;
    if (_modeBeforeSpaceScroll) {
        _interactionMode = *_modeBeforeSpaceScroll;
        _modeBeforeSpaceScroll.reset();
    }
    cancelDeferredMouseDown();
    setCursorForInteractionMode(nullptr);
    if (endEvent && endEvent->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(endEvent)->button() == Qt::LeftButton && _clickCount >= 2) {
        // A double click while the hand holds the map zooms one step there.
        const GeoPoint centre = geoPointForScreenPoint(_mouseDownPoint);
        const bool wider = modifiersDown(endEvent, HVEventModifierFlagOption);
        setZoomLevel(_zoomLevel + (wider ? 1 : -1));
        setCenterGeoPoint(centre);
    }
}

// ---- Keys ----

void MapView::keyPressEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        _keysDownInView.insert(event->key());
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    if (isModifierKey(event->key())) {
        flagsChanged(event);
        event->accept();
        return;
    }
    keyDown(event);
    event->accept();
}

void MapView::keyReleaseEvent(QKeyEvent *event)
{
    const bool pressedHere = event->isAutoRepeat() || _keysDownInView.remove(event->key());
    if (isTrackingForScroll() && !event->isAutoRepeat()) {
        GeoView::keyReleaseEvent(event);
        return;
    }
    if (isModifierKey(event->key())) {
        flagsChanged(event);
        event->accept();
        return;
    }
    if (!pressedHere) {
        event->ignore();
        return;
    }
    keyUp(event);
    event->accept();
}

void MapView::focusOutEvent(QFocusEvent *event)
{
    // Keys held while the focus leaves are released elsewhere.
    _keysDownInView.clear();
    GeoView::focusOutEvent(event);
}

void MapView::keyDown(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Space && _interactionMode != MVScrollMode && !isTrackingForScroll()) {
        _modeBeforeSpaceScroll = _interactionMode;
        _interactionMode = MVScrollMode;
        trackForScroll(event);
        return;
    }
    if (event->key() == Qt::Key_Tab) {
        insertTab(nullptr);
        return;
    }
    if (event->key() == Qt::Key_Backtab) {
        insertBackTab(nullptr);
        return;
    }
}

void MapView::keyUp(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    QWidget *responder = QApplication::focusWidget();
    if (responder && responder != this) {
        // A text field being edited keeps its keys.
        if (qobject_cast<QTextEdit *>(responder))
            return;
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("responder"), QString::asprintf("%p", static_cast<void *>(responder)),
                         QString::fromLatin1(responder->metaObject()->className())));
    }
    const quint16 character = keyCodeIgnoringModifiers(event);
    if (character == HVEventNoCharacter)
        return;
    if (character == escapeCharacter) {
        cancelOperation(nullptr);
        return;
    }
    if (character == deleteCharacter || character == forwardDeleteCharacter) {
        deleteSelection();
        return;
    }
    const quint64 held = HVKitAdditions::modifierFlags(event)
                         & (HVEventModifierFlagShift | HVEventModifierFlagControl | HVEventModifierFlagOption
                            | HVEventModifierFlagCommand);
    if (held != 0)
        return;
    for (const unsigned long mode : {MVSelectionMode, MVZoomMode, MVScrollMode, MVPlaceWaypointsMode,
                                     MVLayoutSectionMode}) {
        if (character == keycharForInteractionMode(mode).unicode()) {
            setInteractionMode(mode);
            platform::NotificationCenter::defaultCenter().post(DidChangeInteractionModeNotification,
                                                               static_cast<const void *>(this));
            return;
        }
    }
}

void MapView::deleteForward(QObject *)
{
    deleteSelection();
}

void MapView::deleteBackward(QObject *)
{
    deleteSelection();
}

void MapView::insertTab(QObject *)
{
    focusNextPrevChild(true);
}

void MapView::insertBackTab(QObject *)
{
    focusNextPrevChild(false);
}

// ---- Moving ----

void MapView::mayMoveElement(const std::shared_ptr<platform::Object> &element)
{
    if (!HVEnsureNotNil(element) || !isEditable())
        return;
    _mayDragElementMode = true;
    _duringDragMouseMode = false;
    if (const auto *positionable = dynamic_cast<MRPositionable *>(element.get())) {
        const GeoPoint position = positionable->geoPosition();
        _selectionDragStartPosition = screenPointForGeoPoint(position);
    }
    if (!_draggedElements.contains(element))
        _draggedElements.append(element);
}

void MapView::startMoveSelection()
{
    if (!HVEnsure(isEditable()))
        return;
    _duringDragMouseMode = true;
}

void MapView::moveDraggedElements()
{
    if (!HVEnsure(isEditable()))
        return;
    if (!_mayDragElementMode || _draggedElements.size() >= 2)
        return;
    setLockScroll(true);
    if (const auto wayPoint = anySelectedWayPoint())
        moveWayPoint(wayPoint, _currentPoint);
    if (const auto section = selectedSection())
        moveSectionTrackPoint(section, section->selectedTrackPointIndex(), _currentPoint);
    QPointer<MapView> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskKey(QStringLiteral("resetLockScroll")), face(),
                                                      ResetLockScrollDelay, [weakSelf] {
                                                          if (weakSelf)
                                                              weakSelf->resetLockScroll();
                                                      });
}

void MapView::didMoveSelection()
{
    if (!isEditable())
        return;
    if (_duringDragMouseMode && _draggedElements.size() < 2 && !CGPointEqualToPoint(_currentPoint, HVNotFoundPoint)) {
        const GeoPoint from = geoPointForScreenPoint(_selectionDragStartPosition);
        const GeoPoint to = geoPointForScreenPoint(_currentPoint);
        for (const auto &element : std::as_const(_draggedElements))
            undoableMoveElement(element, from, to);
    }
    setLastGeoPoint(geoPointForScreenPoint(_currentPoint));
    _mayDragElementMode = false;
    _duringDragMouseMode = false;
    updateVisibleElements();
    _draggedElements.clear();
}

void MapView::moveWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, CGPoint point)
{
    if (!wayPoint)
        return;
    setNeedsDisplayWayPointSurrounding(wayPoint);
    wayPoint->setGeoPosition(movedGeoPosition(wayPoint->geoPosition(), point, _displayGeoRect));
    setNeedsDisplayWayPointSurrounding(wayPoint);
}

void MapView::moveWayPointFromPoint(const std::shared_ptr<MRWayPoint> &wayPoint, CGPoint fromPoint, CGPoint toPoint)
{
    if (!wayPoint || !_modelController)
        return;
    if (auto *undo = _modelController->undoManager()) {
        QPointer<MapView> weakSelf(this);
        undo->prepareWithInvocationTarget(face().get()).record([weakSelf, wayPoint, fromPoint, toPoint] {
            if (weakSelf)
                weakSelf->moveWayPointFromPoint(wayPoint, toPoint, fromPoint);
        });
        if (!undo->isUndoing())
            undo->setActionName(mapViewLocalized(QStringLiteral("moveWayPoint")));
    }
    moveWayPoint(wayPoint, toPoint);
}

void MapView::moveSectionTrackPoint(const std::shared_ptr<MRSection> &section, std::uint64_t index, CGPoint point)
{
    if (!section || index == NSNotFound)
        return;
    setNeedsDisplaySection(section);
    section->setSelectedTrackPointIndex(std::size_t(index));
    section->setGeoPosition(movedGeoPosition(section->geoPosition(), point, _displayGeoRect));
    setNeedsDisplaySection(section);
}

void MapView::undoableMoveElement(const std::shared_ptr<platform::Object> &element, const GeoPoint &from,
                                  const GeoPoint &to)
{
    auto *positionable = dynamic_cast<MRPositionable *>(element.get());
    if (!positionable)
        return;
    if (std::abs(from.lat - to.lat) < HVGeoCoordinateTolerance && std::abs(from.lon - to.lon) < HVGeoCoordinateTolerance)
        return;
    if (_modelController)
        if (auto *undo = _modelController->undoManager()) {
            QPointer<MapView> weakSelf(this);
            undo->prepareWithInvocationTarget(face().get()).record([weakSelf, element, from, to] {
                if (weakSelf) {
                    weakSelf->undoableMoveElement(element, to, from);
                } else if (auto *target = dynamic_cast<MRPositionable *>(element.get())) {
                    // The view is gone; the move is still undone in the model.
                    GeoPoint position = target->geoPosition();
                    position.x = from.x;
                    position.y = from.y;
                    position.lon = from.lon;
                    position.lat = from.lat;
                    position.alt = from.alt;
                    target->setGeoPosition(position);
                }
            });
        }
    GeoPoint position = positionable->geoPosition();
    position.x = to.x;
    position.y = to.y;
    position.lon = to.lon;
    position.lat = to.lat;
    position.alt = to.alt;
    positionable->setGeoPosition(position);
    setNeedsDisplay();
}

CGPoint MapView::constrainedPointForMoveWayPoint(const QInputEvent *) const
{
    return anySelectedWayPoint() ? _currentPoint : HVNotFoundPoint;
}

// ---- Scroll lock ----

void MapView::setLockScroll(bool lock)
{
    if (lock)
        ++_lockScroll;
    else if (_lockScroll > 0)
        --_lockScroll;
}

bool MapView::isLockedScroll() const
{
    return _lockScroll != 0 || (_duringDragMouseMode && _mayDragElementMode);
}

void MapView::resetLockScroll()
{
    _lockScroll = 0;
}

void MapView::setCenterGeoPoint(const GeoPoint &geoPoint)
{
    if (isLockedScroll())
        return;
    GeoView::setCenterGeoPoint(geoPoint);
}

void MapView::scrollToCenterGeoPoint(const GeoPoint &geoPoint, bool animated)
{
    if (isLockedScroll())
        return;
    GeoView::scrollToCenterGeoPoint(geoPoint, animated);
}

// ---- Deleting ----

void MapView::deleteSelection()
{
    const unsigned long mode = interactionMode();
    if (isInZoomInteractionMode() || isInScrollInteractionMode() || mode == MVStaticMode)
        return;
    if (_interactionMode == MVSelectionMode) {
        if (const auto section = selectedSection(); section && section->canRemoveSelectedTrackPoint()) {
            section->removeSelectedTrackPoint();
            if (section->shouldCollapse() && _modelController) {
                MRModelMergeController merge(_modelController);
                merge.collapseSection(section);
            }
            setNeedsDisplay();
            return;
        }
    }
    try {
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
    const unsigned long mode = interactionMode();
    if (isInZoomInteractionMode() || isInScrollInteractionMode() || mode == MVStaticMode)
        return false;
    if (_layoutElementController)
        return true;
    // A panel that drives the map in a mode of its own takes back its last step.
    if (_interactionModeDelegate && (mode == MVLayoutRouteMode || mode == MVDelegateMode))
        return true;
    return _modelController
           && (!_modelController->selectedWayPoints().isEmpty() || !_modelController->selectedSections().isEmpty());
}

bool MapView::handleDelete()
{
    bool handled = false;
    if (_layoutElementController) {
        const GeoPoint location = geoPointForScreenPoint(_currentPoint);
        performLayoutOperation([location](MRLayoutElementController &controller) {
            controller.removeLast();
            controller.mouseMoved(nullptr, location);
        });
        setNeedsDisplay();
        handled = true;
    }
    if (const auto delegate = _interactionModeDelegate)
        handled = delegate->deleteForMapView(this);
    if (handled)
        return true;
    if ((_interactionMode == MVSelectionMode || _interactionMode == MVPlaceWaypointsMode) && _modelController
        && _wayPointsContainer && _wayPointsContainer->canRemove()) {
        const auto wayPoint = anySelectedWayPoint();
        MRModelMergeController merge(_modelController);
        if (wayPoint && merge.canJoinWayPoint(wayPoint)) {
            merge.joinSectionsAtWayPoint(wayPoint);
            return true;
        }
    }
    return false;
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
    if (const auto route = previewRoute())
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
    if (text.startsWith(QLatin1String("http"))) {
        importFromURLString(text);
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

Qt::DropAction MapView::draggingEntered(const QMimeData *pasteboard, bool fromThisView)
{
    setShouldShowEmptyMessageView(false);
    if (fromThisView || !pasteboard)
        return Qt::IgnoreAction;
    for (const QString &type : std::as_const(_draggableTypes)) {
        if (pasteboard->hasFormat(type)) {
            setFrameHilight(true);
            return Qt::CopyAction;
        }
    }
    return Qt::IgnoreAction;
}

void MapView::draggingExited()
{
    setFrameHilight(false);
}

void MapView::concludeDragOperation()
{
    setFrameHilight(false);
}

bool MapView::performDragOperation(const QMimeData *pasteboard)
{
    return readFileFromPasteboard(pasteboard);
}

bool MapView::readFileFromPasteboard(const QMimeData *pasteboard)
{
    setFrameHilight(false);
    const auto delegate = userDelegate();
    if (!delegate || !pasteboard)
        return false;
    platform::Error error;
    if (!delegate->importFromPasteboard(pasteboard, &error)) {
        if (!TBExtensions::isUserCancelledError(error))
            UXDispatchingAlertView::alertViewWithError(error)->show();
        return false;
    }
    return true;
}

void MapView::dragEnterEvent(QDragEnterEvent *event)
{
    const Qt::DropAction action = draggingEntered(event->mimeData(), event->source() == this);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MapView::dragLeaveEvent(QDragLeaveEvent *event)
{
    draggingExited();
    event->accept();
}

void MapView::dropEvent(QDropEvent *event)
{
    if (!prepareForDragOperation()) {
        event->ignore();
        return;
    }
    const bool done = performDragOperation(event->mimeData());
    concludeDragOperation();
    if (done)
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- Map-service links ----

bool MapView::importFromURLString(const QString &string)
{
    const auto position = positionOfURLString(string);
    if (!position || !_modelController)
        return false;
    GeoPoint geoPoint = HVZeroGeoPoint;
    geoPoint.lat = position->first;
    geoPoint.lon = position->second;
    // Like a click, a link adds no second way point where one already stands.
    if (!_modelController->canAddWayPointAtGeoPoint(geoPoint)) {
        displayWarningMessage(CanNotPlaceWayPointMessage);
        return false;
    }
    const auto wayPoint = MRWayPoint::wayPointWithGeoPoint(geoPoint);
    if (!wayPoint)
        return false;
    wayPoint->setName(mapViewLocalized(QStringLiteral("noName")));
    _modelController->undoableAddWayPoint(wayPoint);
    _modelController->setSelectedWayPoint(wayPoint);
    scrollToCenterGeoPoint(geoPoint, true);
    reloadBackgroundMap(false);
    return true;
}

GeoPoint MapView::geoPointFromURLString(const QString &string, long *)
{
    if (string.isNull() || !hasAnyPrefix(string, googleMapsPrefixes))
        return HVZeroGeoPoint;
    const QString ll = MRKitAdditions::contentsOfURLParam(string, QStringLiteral("ll"));
    const auto position = latitudeLongitudeOf(ll);
    if (!position)
        return HVZeroGeoPoint;
    GeoPoint geoPoint = HVZeroGeoPoint;
    geoPoint.lat = position->first;
    geoPoint.lon = position->second;
    return geoPoint;
}

// ---- Following the selected route ----

void MapView::focusOnRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    if (!_useZoomToFitSelectedRoute || duringLayoutRouteOperation()) {
        const auto wayPoint = anySelectedWayPoint();
        if (wayPoint && route->arrangedWayPoints().contains(wayPoint))
            scrollTrackPointToVisible(wayPoint.get());
        else
            scrollRouteToVisible(route, true);
    } else {
        zoomToFitRoute(route, false);
    }
}

void MapView::updateForSelectedRoute(bool force)
{
    if (isDisposed() || (!force && !_updateOnObserve))
        return;
    const auto oldRoute = _currentSelectedRoute;
    if (oldRoute)
        HVEnsure(oldRoute->validateForConsistency());
    const auto newRoute = previewRoute();
    if (oldRoute && oldRoute != newRoute) {
        if (_modelController)
            _modelController->setSectionsToState(oldRoute->sections(), 1);
        setNeedsDisplaySections(oldRoute->sections());
        unobserveRoute(oldRoute);
    }
    if (newRoute && newRoute != oldRoute) {
        if (_modelController)
            _modelController->setSectionsStateForRoute(newRoute);
        observeRoute(newRoute);
        setNeedsDisplay();
        setSelectedSection(nullptr);
        _currentSelectedRoute = newRoute;
    } else {
        _currentSelectedRoute = newRoute;
    }
    clearDirectionsMapImageCache();
}

void MapView::observeRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    for (const auto &[observed, observer] : std::as_const(_observedRoutes))
        if (observed.lock() == route)
            return;
    auto observer = HVKeyValueObserver::observerOnObject(route);
    QPointer<MapView> weakSelf(this);
    observer->observeKeyPath(MRSectionSequenceKeyPath, HVKeyValueObserverTriggerChange,
                             [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &oldValue,
                                        const QVariant &newValue) {
                                 if (!weakSelf)
                                     return;
                                 const bool bothPresent = oldValue.isValid() && !oldValue.isNull() && newValue.isValid()
                                                          && !newValue.isNull();
                                 if (bothPresent) {
                                     if (HVEnsure(platform::isList(oldValue))) {
                                         const auto old = platform::objectListFromVariant<MRSection>(oldValue);
                                         if (!old.isEmpty()) {
                                             if (weakSelf->_modelController)
                                                 weakSelf->_modelController->setSectionsToState(old, 1);
                                             weakSelf->setNeedsDisplaySections(old);
                                         }
                                     }
                                 }
                                 weakSelf->updateForSelectedRoute(false);
                             });
    _observedRoutes.append({route, observer});
}

void MapView::unobserveRoute(const std::shared_ptr<MRRoute> &route)
{
    for (qsizetype i = _observedRoutes.size() - 1; i >= 0; --i) {
        const auto observed = _observedRoutes.at(i).first.lock();
        if (observed == route || !observed) {
            if (const auto &observer = _observedRoutes.at(i).second)
                observer->dispose();
            _observedRoutes.removeAt(i);
        }
    }
}
