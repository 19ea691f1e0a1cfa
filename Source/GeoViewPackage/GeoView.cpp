/*
 * Lets the user pan, zoom and pick a target point on a map whose background the base class draws.
 * The _tracking state routes the mouse: during Scroll or Zoom the matching tracking methods take
 * moves and releases, otherwise mouseDragged and mouseUp do. Wheel movement is collected in the
 * scroll state and applied by a repeating timer. Points from the bound text, the pasteboard or a
 * zoom go through setTargetGeoPoint, which centres the map and shows the marker. Zoom levels count
 * downwards: a smaller number is closer.
 */
#include "GeoView.h"

#include "AbstractMapServer.h"
#include "Event+HVKitAdditions.h"
#include "HVDispatchTimer.h"
#include "HVShape.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "MapViewTilesServer.h"
#include "OpenStreetMapServer.h"
#include "String+MRKitAdditions.h"
#include "UXDispatchingAlertView.h"
#include "WMSService.h"
#include "WorldMapServicesServer.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/InputEvents.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

namespace GeoViewSupport {

// Only the address matters: contextForBinding hands it out and observeValueForKeyPath compares
// against it, so the number stored here is never read.
int valueBindingContext = GeoView::ValueBindingContext;

// Recognises CGRectZero, the mark for "no selection yet". An empty rect elsewhere, say at 5,5, is
// not nothing, so a selection that has shrunk to zero width still counts as one.
bool isNothing(const CGRect &rect)
{
    return rect.origin.x == 0 && rect.origin.y == 0 && CGRectIsEmpty(rect);
}

// The limits themselves are in range, so longitude 180 and latitude -90 pass; NaN fails.
bool isInRange(double longitude, double latitude)
{
    return !std::isnan(longitude) && !std::isnan(latitude) && longitude >= -180 && longitude <= 180 && latitude >= -90
           && latitude <= 90;
}

// A number of a geo text, read in the C locale; empty for a component that is not a finite number.
std::optional<double> numberOfComponent(const QString &component)
{
    bool ok = false;
    const double value = component.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "minLon,minLat,maxLon,maxLat" as a rect whose corners carry only longitude and latitude (every
// other field 0).
GeoRect geoRectOfText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return HVZeroGeoRect;
    // Reads the pair that starts at index i: corner(0) takes parts 0 and 1, corner(2) takes parts
    // 2 and 3. The size check above keeps both inside the list.
    const auto corner = [&](int i) {
        GeoPoint point{};
        point.lon = parts.at(i).toDouble();
        point.lat = parts.at(i + 1).toDouble();
        return point;
    };
    GeoRect rect{};
    rect.botLeft = corner(0);
    rect.topRight = corner(2);
    return rect;
}

// Longitude comes first, then latitude and altitude: 8.459172 and 50.226014 at height 0 give
// "8.45917,50.22601,0.000". geoPointOfLocationText reads the same order back, less the digits
// rounded away.
QString textOfGeoPoint(const GeoPoint &point)
{
    return QString::asprintf("%.5f,%.5f,%.3f", point.lon, point.lat, point.alt);
}

QColor grey(double white, double alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QRectF insetRect(const CGRect &rect, double inset)
{
    return QRectF(rect.origin.x + inset, rect.origin.y + inset, rect.size.width - 2 * inset,
                  rect.size.height - 2 * inset);
}

// The Command-key characters the view acts on whatever has the focus.
bool isKeyEquivalentCharacter(quint16 character)
{
    // The characters 'c' and 'v' are left out on purpose of this list: they count only while the
    // view has the focus, which takesKeyEquivalent tests itself.
    return (character >= '1' && character <= '9') || character == '+' || character == '-' || character == 'd'
           || character == '.';
}

} // namespace GeoViewSupport

using namespace GeoViewSupport;
using namespace HVKitAdditions;

GeoView::GeoView(QWidget *parent)
    : GeoBackgroundView(parent)
{
    setupGeoView();
}

GeoView::GeoView(const QRectF &frame, QWidget *parent)
    : GeoBackgroundView(frame, parent)
{
    setupGeoView();
}

GeoView::~GeoView()
{
    // The scroll state is shared and may outlive the view, so its timer is stopped here as well as
    // in dispose.
    if (_scrollState)
        _scrollState->setUpdateTimer(nullptr);
    // Override cursors form one stack for the whole application; whatever this view leaves on it
    // would stay after the view is gone. After dispose the count is already 0 and the loop does
    // nothing.
    while (_pushedCursors > 0)
        popCursor();
}

void GeoView::setupGeoView()
{
    _editable = false;
    _drawTargetMarker = false;
    _debugLevel = 0;
    _debugGeoRect = geoRectOfText(QStringLiteral("8.459172,50.226014,8.478184,50.231285"));
    _dragInteractionMode = DragNothing;
    _isMouseDown = false;
    _windowDownPoint = CGPointZero;
    // The point -1,-1 stands for "no press"; duringDragSelection tests for it.
    _mouseDownPoint = {-1, -1};
    _mouseDragPoint = CGPointZero;
    _selectionRect = CGRectZero;
    _scrollState = std::make_shared<ScrollState>();
    // Without mouse tracking Qt sends moves only while a button is held, which is all the drag
    // code needs.
    setMouseTracking(false);
}

void GeoView::dispose()
{
    // The wheel timer would fire for the life of the program and keep calling into the view.
    if (_scrollState)
        _scrollState->setUpdateTimer(nullptr);
    // Ends a running drag properly, with its notification, before the rest is torn down. It pops a
    // single cursor; the loop below removes those still pushed.
    if (_tracking == Tracking::Scroll)
        endScrollTracking();
    _tracking = Tracking::None;
    while (_pushedCursors > 0)
        popCursor();
    GeoBackgroundView::dispose();
}

void GeoView::setScrollState(std::shared_ptr<ScrollState> scrollState)
{
    // The old state's timer calls into this view and would go on beside a new one. Setting the
    // same state again leaves its timer running. Null is allowed, since scrollWheel makes a fresh
    // state when it finds none.
    if (_scrollState && _scrollState != scrollState)
        _scrollState->setUpdateTimer(nullptr);
    _scrollState = std::move(scrollState);
}

// ---- Target point ----

void GeoView::setTargetGeoPoint(const GeoPoint &geoPoint)
{
    // A point that differs from the last one by less than the tolerance in both directions is
    // dropped, so repeated values from the binding do not recentre the map or reload tiles. The
    // altitude plays no part in the comparison.
    if (std::fabs(geoPoint.lat - _lastGeoPoint.lat) < HVGeoCoordinateTolerance
        && std::fabs(geoPoint.lon - _lastGeoPoint.lon) < HVGeoCoordinateTolerance)
        return;
    // The kit takes 0,0 and the sentinels for "no position": the map refuses to centre on them,
    // so such a point is no target either (a new location picker still holds 0,0).
    if (!isInRange(geoPoint.lon, geoPoint.lat) || !HVIsValidGeoPoint(geoPoint))
        return;
    _lastGeoPoint = geoPoint;
    _drawTargetMarker = true;
    // Centring comes before the forced update, because updateBackgroundMap looks up the tile
    // server by _centerGeoPoint.
    setCenterGeoPoint(geoPoint);
    updateBackgroundMap(true);
    setNeedsDisplay();
}

void GeoView::setTargetGeoPointLongitude(double longitude)
{
    // Latitude and altitude are taken over from the last point, so the two coordinates can be
    // edited one at a time.
    GeoPoint point = _lastGeoPoint;
    point.lon = longitude;
    setTargetGeoPoint(point);
}

void GeoView::setTargetGeoPointLatitude(double latitude)
{
    GeoPoint point = _lastGeoPoint;
    point.lat = latitude;
    setTargetGeoPoint(point);
}

QString GeoView::valueForTarget() const
{
    return textOfGeoPoint(_lastGeoPoint);
}

// Parses "longitude,latitude" with an optional altitude. "8.5,50.2" gives that place at height 0,
// while "200,50" gives nothing because the longitude is out of range. The point 0,0 passes here
// and is turned down only by setTargetGeoPoint.
std::optional<GeoPoint> GeoView::geoPointOfLocationText(const QString &text)
{
    const QStringList components = text.split(QLatin1Char(','));
    // A text without a longitude and a latitude names no place.
    if (components.size() < 2)
        return std::nullopt;
    const auto longitude = numberOfComponent(components.at(0));
    const auto latitude = numberOfComponent(components.at(1));
    if (!longitude || !latitude || !isInRange(*longitude, *latitude))
        return std::nullopt;
    GeoPoint point = HVMakeGeoPoint(0, 0, *longitude, *latitude);
    // A missing or unreadable altitude becomes 0 instead of spoiling the place: "8.5,50.2,x" is
    // still a valid point.
    point.alt = components.size() >= 3 ? numberOfComponent(components.at(2)).value_or(0) : 0;
    return point;
}

QString GeoView::locationTextOfGeoPoint(const GeoPoint &point)
{
    return textOfGeoPoint(point);
}

void GeoView::setValueForTarget(const QString &text)
{
    // A text that names no place leaves the current target as it is.
    if (const std::optional<GeoPoint> point = geoPointOfLocationText(text))
        setTargetGeoPoint(*point);
}

void GeoView::setTargetGeoPointForValueBinding(const GeoPoint &geoPoint)
{
    platform::systemLog(QStringLiteral("setTargetGeoPointForValueBinding: %1").arg(HVStringFromGeoPoint(geoPoint)));
    // The bound text gets the rounded form of the point, while the map below is given the full
    // precision.
    setValueForBinding(textOfGeoPoint(geoPoint), ValueBinding);
    setTargetGeoPoint(geoPoint);
}

// ---- Zoom and selection ----

void GeoView::setZoomLevel(long zoomLevel)
{
    // Setting the current level again keeps a running selection and posts nothing.
    // performKeyEquivalent relies on _zoomLevel staying the same to notice that a step had no
    // effect.
    if (zoomLevel == _zoomLevel)
        return;
    GeoBackgroundView::setZoomLevel(zoomLevel);
    // The selection is kept in view points, which cover a different area at the new level. Callers
    // that still need the rectangle must copy it before they change the zoom.
    resetSelection();
    platform::NotificationCenter::defaultCenter().post(ZoomLevelChangedNotification, static_cast<const void *>(this));
}

void GeoView::resetSelection()
{
    _isMouseDown = false;
    _mouseDownPoint = {-1, -1};
    _selectionRect = CGRectZero;
}

bool GeoView::duringDragSelection() const
{
    // Only the two rectangle modes select; in other modes a drag merely records the pointer.
    return _isMouseDown && _mouseDownPoint.x != -1 && _mouseDownPoint.y != -1
           && (_dragInteractionMode == DragZoomRectangle || _dragInteractionMode == DragSelectionRectangle);
}

// Not a plain getter: it works out the rectangle from the press to the pointer and stores it in
// _selectionRect, which drawSelectionRect and mouseUp read later. It therefore has to be called
// after each change of _mouseDragPoint.
CGRect GeoView::currentSelectionRect()
{
    if (!_isMouseDown)
        return CGRectZero;
    const CGRect candidate = HVMakeRectWithCornerPoints(_mouseDownPoint, _mouseDragPoint);
    // A selection shows only once the pointer has moved more than 10 points both ways; from
    // then on it follows the pointer, also when it shrinks again.
    if (isNothing(_selectionRect)) {
        // With the press at 100,100, a pointer at 108,150 spans only 8 points across and shows
        // nothing; at 115,120 the 15 by 20 rectangle appears. Back at 103,104 it stays, now 3 by
        // 4, through the other branch.
        if (candidate.size.width > 10 && candidate.size.height > 10)
            _selectionRect = candidate;
    } else {
        _selectionRect = candidate;
    }
    return _selectionRect;
}

// A square of 32 points around the target in view coordinates: a target at 200,100 gives the rect
// from 184,84 to 216,116.
CGRect GeoView::currentTargetRect() const
{
    const GeoPoint point = GeoUtils::transformGeoPointToLocalGrid(_lastGeoPoint, _displayGeoRect);
    const CGPoint centre = HVIsZeroGeoPoint(point) ? CGPointZero : CGPoint{point.x, point.y};
    return CGRectMake(centre.x - 16, centre.y - 16, 32, 32);
}

void GeoView::zoomToGeoRect(const GeoRect &geoRect, bool animated)
{
    if (isZeroGeoRect(geoRect))
        return;
    // The target as it was: the base's zoom moves the last point into the rect itself.
    const GeoPoint target = _lastGeoPoint;
    GeoBackgroundView::zoomToGeoRect(geoRect, animated);
    if (!_drawTargetMarker)
        return;
    // With the marker shown, a target outside the new rect moves to its centre and is written to
    // the binding too. A target that already lies inside stays where it was, so zooming does not
    // change the bound value.
    if (HVIsZeroGeoPoint(target) || !HVIsGeoPointContainedInGeoRect(target, geoRect))
        setTargetGeoPointForValueBinding(HVGeoRectGetCenter(geoRect));
}

void GeoView::zoomToSreenRect(const CGRect &rect)
{
    zoomToGeoRect(geoRectForScreenRect(rect), false);
}

// Reads the level from the sender's "value" property, as a slider or spin box has it. A sender
// without that property changes nothing.
void GeoView::scale(QObject *sender)
{
    if (!sender)
        return;
    const QVariant value = sender->property("value");
    if (value.isValid())
        setZoomLevel(value.toLongLong());
}

// ---- Texts, layers, pasteboard ----

QString GeoView::localizedStringForKey(const QString &key)
{
    const QString text = platform::Bundle::main().localizedStringForKey(key, QStringLiteral(""), QStringLiteral("GeoView"));
    // A key without a translation is shown as it is, so no text comes out blank.
    return text.isEmpty() ? key : text;
}

void GeoView::updateScreenCoordinates()
{
    GeoBackgroundView::updateScreenCoordinates();
    // The grid positions of the debug rect depend on _displayGeoRect and are worked out again
    // whenever the screen coordinates are.
    _debugGeoRect = GeoUtils::transformGeoRectToLocalGrid(_debugGeoRect, _displayGeoRect);
}

void GeoView::updateBackgroundMap(bool force)
{
    GeoBackgroundView::updateBackgroundMap(force);
    // The check for a failed server below can open a modal alert, so it runs for forced updates
    // only. Drag steps pass false and are not interrupted by it.
    if (!force)
        return;
    const auto tiles = MapViewTilesServer::sharedServer();
    if (!tiles)
        return;
    // Asks for the server at the centre of the map, so a failure that concerns another area is not
    // reported here.
    const auto server = tiles->serverForGeoPoint(_centerGeoPoint, _zoomLevel, MRMapBestAvailableQuality);
    if (!server || server->isAvailable())
        return;
    const platform::Error error = server->error();
    HVTrace(QStringLiteral("error: %1").arg(error.localizedDescription()));
    const QString reason = error.userInfo().value(MapServerFailureReasonErrorKey).toString();
    // The reason is itself a text key: its own translation is the title, and the key with "Detail"
    // appended gives the message. Without a reason no alert appears, but the error is still
    // cleared.
    if (!reason.isEmpty()) {
        auto alert = UXDispatchingAlertView::alertViewWithTitle(localizedStringForKey(reason),
                                                                localizedStringForKey(reason + QStringLiteral("Detail")));
        alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
        alert->showModalForWindow(window());
    }
    // One failure is told once.
    server->setError(platform::Error());
}

void GeoView::copy(QObject *)
{
    // Gives a quoted pair with a trailing comma, longitude first and six decimals, for example
    // "8.459172,50.226014", ready to stand in a list of strings.
    const QString text = QString::asprintf("\"%f,%f\",", _lastGeoPoint.lon, _lastGeoPoint.lat);
    QGuiApplication::clipboard()->setText(text);
}

void GeoView::paste(QObject *)
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    platform::systemLog(QStringLiteral("paste: %1").arg(text));
    // Only a link with an ll parameter is understood; other text on the pasteboard leaves the map
    // alone.
    const QString ll = MRKitAdditions::contentsOfURLParam(text, QStringLiteral("ll"));
    if (ll.isEmpty())
        return;
    // Map links give the latitude first.
    const QStringList components = ll.split(QLatin1Char(','));
    if (components.size() < 2)
        return;
    // The order is swapped against location texts: ll=50.2,8.5 means latitude 50.2 and longitude
    // 8.5.
    const auto latitude = numberOfComponent(components.at(0));
    const auto longitude = numberOfComponent(components.at(1));
    if (!latitude || !longitude || !isInRange(*longitude, *latitude))
        return;
    setTargetGeoPointForValueBinding(HVMakeGeoPoint(0, 0, *longitude, *latitude));
    setZoomLevel(9);
}

bool GeoView::respondsToAction(const QString &action) const
{
    if (action == QLatin1String("copy:"))
        return true;
    // Says only that there is text to paste. Whether it names a place is found out by paste
    // itself, which reads the pasteboard again.
    if (action == QLatin1String("paste:"))
        return QGuiApplication::clipboard()->mimeData() && QGuiApplication::clipboard()->mimeData()->hasText();
    return false;
}

void GeoView::performAction(const QString &action, QObject *sender)
{
    if (action == QLatin1String("copy:"))
        copy(sender);
    else if (action == QLatin1String("paste:"))
        paste(sender);
}

void GeoView::testScrollByPoint(CGPoint offset)
{
    // Marks the scroll as part of an animation just for this call, as scrollTrackingMoved does for
    // the length of a drag.
    _inScrollAnimation = true;
    scrollByPoint(offset, false);
    _inScrollAnimation = false;
}

// ---- Mouse ----

CGPoint GeoView::windowPointOfEvent(const QPointF &scenePosition) const
{
    const QWidget *w = window();
    // Qt counts y downwards from the top of the window, the drag code upwards from the bottom: in
    // a window 600 high, an event at y 100 becomes 500.
    return {scenePosition.x(), (w ? w->height() : height()) - scenePosition.y()};
}

void GeoView::pushCursor(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(QCursor(shape));
    // The count tells popCursor, dispose and the destructor how many entries on the application's
    // cursor stack belong to this view.
    ++_pushedCursors;
}

void GeoView::popCursor()
{
    // Only what this view pushed: another's cursor stays.
    if (_pushedCursors <= 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    --_pushedCursors;
}

void GeoView::mouseDown(QMouseEvent *event)
{
    if (_tracking == Tracking::Scroll) {
        // A press while the key holds the map grabs it where the pointer is.
        if (event->button() == Qt::LeftButton) {
            // This closed hand lies on the open hand pushed by trackForScroll;
            // scrollTrackingReleased takes it off again and the open hand shows while the key is
            // still held.
            pushCursor(Qt::ClosedHandCursor);
            _scrollTrackingStart = windowPointOfEvent(event->scenePosition());
            _isMouseDown = true;
        }
        return;
    }
    GeoBackgroundView::mouseDown(event);
    // The press is kept twice: the window point is where a drag scroll started by a key begins,
    // the view point is one corner of a selection.
    _windowDownPoint = windowPointOfEvent(event->scenePosition());
    _mouseDownPoint = viewPointFromWidgetPoint(event->position());
    // Starting the drag point at the press gives an empty rectangle until the pointer moves; a
    // point left from an earlier drag would show a false selection.
    _mouseDragPoint = _mouseDownPoint;
    _isMouseDown = true;
    _selectionRect = CGRectZero;
    cancelAnimation();
    // From here on _tracking is Zoom, and moves and the release go to zoomTrackingMoved and
    // endZoomTracking instead of mouseDragged and mouseUp. An Option click is finished at once and
    // starts no tracking.
    if (_dragInteractionMode == DragZoomRectangle)
        trackForZoom(event);
}

void GeoView::mouseDragged(QMouseEvent *event)
{
    _isMouseDown = true;
    _mouseDragPoint = viewPointFromWidgetPoint(event->position());
    // The call to currentSelectionRect also updates the stored rectangle, so it is needed for more
    // than its result.
    if (duringDragSelection() && !isNothing(currentSelectionRect()))
        setNeedsDisplay();
}

void GeoView::mouseUp(QMouseEvent *event)
{
    // Read before resetSelection clears it; afterwards nothing would tell that a rectangle is
    // still on the screen and has to be erased.
    const bool showedSelection = duringDragSelection() && !isNothing(_selectionRect);
    const CGPoint point = viewPointFromWidgetPoint(event->position());
    // The place of the release becomes the last point, so a visible marker jumps there. The map is
    // not centred on it and the binding is not written here.
    setLastGeoPoint(GeoUtils::transformPointToGeoPointUsingGeoRect(point, boundsGeoRect()));
    resetSelection();
    if (showedSelection || _drawTargetMarker)
        setNeedsDisplay();
}

void GeoView::mouseMoveEvent(QMouseEvent *event)
{
    if (_tracking == Tracking::Scroll) {
        // While a key holds the map, moves without the left button do not scroll.
        if (event->buttons() & Qt::LeftButton)
            scrollTrackingMoved(windowPointOfEvent(event->scenePosition()));
        return;
    }
    if (_tracking == Tracking::Zoom) {
        zoomTrackingMoved(viewPointFromWidgetPoint(event->position()));
        return;
    }
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
}

void GeoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (_tracking == Tracking::Scroll) {
        scrollTrackingReleased();
        // A scroll begun with the mouse ends with its release. One begun with a key only lets go
        // of the map here and goes on until keyReleaseEvent, so the user can grab it again.
        if (_scrollTrackingEndsOnMouseUp) {
            endScrollTracking();
            scrollTrackingDidEnd(event);
        }
        return;
    }
    if (_tracking == Tracking::Zoom) {
        endZoomTracking(viewPointFromWidgetPoint(event->position()));
        return;
    }
    mouseUp(event);
}

// ---- Drag scrolling ----

void GeoView::trackForScroll(QInputEvent *event)
{
    if (_tracking != Tracking::None || !event)
        return;
    pushCursor(Qt::OpenHandCursor);
    // The type is tested first, because the cast to a mouse event is valid only for a press.
    const bool fromMouse = event->type() == QEvent::MouseButtonPress
                           && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    // A key event carries no pointer position, so the last press in the window serves as the start
    // until mouseDown sets a new one.
    _scrollTrackingStart = fromMouse ? windowPointOfEvent(static_cast<QMouseEvent *>(event)->scenePosition())
                                     : _windowDownPoint;
    _scrollTrackingEndsOnMouseUp = fromMouse;
    // A mouse start pushes two cursors, open and closed hand. scrollTrackingReleased and
    // endScrollTracking each pop one, so both have to run to balance them.
    if (fromMouse)
        pushCursor(Qt::ClosedHandCursor);
    _tracking = Tracking::Scroll;
}

void GeoView::scrollTrackingMoved(CGPoint windowPoint)
{
    _inScrollAnimation = true;
    // The tiles are reloaded once the drag has ended, not at every step.
    updateBackgroundMap(false);
    // Scrolls by the step since the last move, against the pointer: from 300,200 to 290,205 the
    // offset is 10,-5. The start then moves on to 290,205; left where it was, each move would add
    // the whole distance again.
    scrollByPoint({_scrollTrackingStart.x - windowPoint.x, _scrollTrackingStart.y - windowPoint.y}, false);
    updateVisibleElements();
    setNeedsDisplay();
    _scrollTrackingStart = windowPoint;
}

void GeoView::scrollTrackingReleased()
{
    // Takes off the closed hand of the press. When a key ends the scroll with no button down, this
    // removes the open hand and the pop in endScrollTracking finds nothing left to do.
    popCursor();
    _isMouseDown = false;
    updateScreenCoordinates();
    setNeedsDisplay();
}

void GeoView::endScrollTracking()
{
    // The tracking state and the animation flag are both reset before the notification goes out,
    // so an observer that asks the view finds the scroll finished.
    _tracking = Tracking::None;
    popCursor();
    _inScrollAnimation = false;
    platform::NotificationCenter::defaultCenter().post(CenterGeoPointChangedNotification,
                                                       static_cast<const void *>(this));
    setNeedsDisplay();
}

// ---- Zoom dragging ----

void GeoView::trackForZoom(QMouseEvent *event)
{
    if (_dragInteractionMode != DragZoomRectangle || _tracking != Tracking::None)
        return;
    // Taken before the level changes: afterwards the same screen point stands for another place.
    const GeoPoint downGeoPoint = geoPointForScreenPoint(_mouseDownPoint);
    if (modifiersDown(event, HVEventModifierFlagOption)) {
        // An Option click goes one level out around the clicked place, the opposite of the plain
        // click in endZoomTracking.
        setZoomLevel(_zoomLevel + 1);
        setCenterGeoPoint(downGeoPoint);
        resetSelection();
        return;
    }
    _zoomTrackingDownGeoPoint = downGeoPoint;
    _tracking = Tracking::Zoom;
}

void GeoView::zoomTrackingMoved(CGPoint viewPoint)
{
    _mouseDragPoint = viewPoint;
    if (!isNothing(currentSelectionRect()))
        setNeedsDisplay();
}

void GeoView::endZoomTracking(CGPoint viewPoint)
{
    _tracking = Tracking::None;
    _mouseDragPoint = viewPoint;
    // Must be read while _isMouseDown is still set, and kept as a copy, because setZoomLevel
    // clears the stored selection through resetSelection.
    const CGRect selection = currentSelectionRect();
    if (isNothing(selection)) {
        // A click: one step closer around the clicked place.
        setZoomLevel(_zoomLevel - 1);
        setCenterGeoPoint(_zoomTrackingDownGeoPoint);
    } else {
        // The selection is turned into a geo rect before the zoom changes, since its screen points
        // are only right at the old level.
        const GeoRect geoRect = geoRectForScreenRect(selection);
        if (HVIsValidGeoRect(geoRect)) {
            setZoomLevel(zoomLevelForGeoRect(geoRect));
            setCenterGeoPoint(HVGeoRectGetCenter(geoRect));
        }
    }
    resetSelection();
    setNeedsDisplay();
}

// ---- Wheel and gesture ----

void GeoView::wheelEvent(QWheelEvent *event)
{
    userDidTakeOverMap();
    scrollWheel(event);
    event->accept();
}

void GeoView::scrollWheel(QWheelEvent *event)
{
    const platform::WheelDeltas deltas = platform::wheelDeltas(event);
    if (modifiersDown(event, HVEventModifierFlagOption)) {
        // Some window systems turn a vertical wheel with Alt into a horizontal one.
        const double delta = deltas.deltaY != 0 ? deltas.deltaY : deltas.deltaX;
        // Movements of 1 or less either way do not zoom: 1.5 goes one level closer, -1.5 one level
        // out, 0.4 does nothing. However large the delta, one event makes one step.
        if (delta > 1.0) {
            setZoomLevel(_zoomLevel - 1);
            setNeedsDisplay();
        } else if (delta < -1.0) {
            setZoomLevel(_zoomLevel + 1);
            setNeedsDisplay();
        }
        return;
    }
    // The state may have been set to null through setScrollState.
    if (!_scrollState)
        _scrollState = std::make_shared<ScrollState>();
    // The vertical delta is negated to fit the view's scroll offset, where y grows upwards.
    // Nothing moves yet; updateForScrollState applies the offset at the next tick.
    _scrollState->offset({deltas.deltaX, -deltas.deltaY});
    // One timer per scroll state is enough: it keeps repeating after the wheel stops and is
    // reused. A disposed view starts none, as nobody would stop it.
    if (!_scrollState->updateTimer() && !isDisposed()) {
        QPointer<GeoView> weakSelf(this);
        auto timer = std::make_shared<HVDispatchTimer>();
        timer->setInterval(ScrollUpdateInterval);
        timer->setRepeats(true);
        // The block changes the view and asks for redrawing, which Qt allows only on the main
        // thread.
        timer->setDispatchQueue(TBDispatchQueue::mainQueue());
        timer->setStartTime(HVDispatchTimer::now());
        // The timer holds the view weakly; the view stops it when it is disposed.
        timer->setRepeatBlock([weakSelf](double) {
            if (!weakSelf || weakSelf->isDisposed())
                return false;
            weakSelf->updateForScrollState();
            return true;
        });
        timer->schedule();
        _scrollState->setUpdateTimer(timer);
    }
}

void GeoView::updateForScrollState()
{
    if (!_scrollState)
        return;
    const CGPoint offset = _scrollState->offset();
    // The timer also ticks while the wheel rests; without movement it neither redraws nor puts off
    // the pending reload.
    if (offset.x == 0 && offset.y == 0)
        return;
    updateScreenCoordinatesWithOffset(offset);
    updateVisibleElements();
    setNeedsDisplay();
    cancelAnimation();
    // The full reload waits for a second of wheel silence.
    QPointer<GeoView> weakSelf(this);
    // Every tick with movement hands in the reload again under the same signature and face. The
    // block holds the view weakly, since the view may be gone or disposed when the delay is over.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(deferredReloadSignature(), face(), DeferredReloadDelay, [weakSelf] {
        if (weakSelf && !weakSelf->isDisposed())
            weakSelf->deferredReloadBackoundMap();
    });
    // The offset has been applied and must go back to zero, or the next tick would scroll by it
    // once more.
    _scrollState->setOffset(CGPointZero);
}

void GeoView::magnifyWithEvent(QNativeGestureEvent *event)
{
    // Clearing the sum at both ends keeps the rest of one pinch from counting towards the next.
    if (event->gestureType() == Qt::BeginNativeGesture || event->gestureType() == Qt::EndNativeGesture) {
        _magnification = 0;
        return;
    }
    // A pinch arrives in many small events: their sum makes the step.
    _magnification += platform::magnificationDeltaZ(event);
    // Three events of 4 add up to 12, which passes 10 and goes one level closer. The sum then
    // starts from 0, so the extra 2 are dropped; a long pinch can make several steps.
    if (_magnification > 10.0) {
        platform::systemLog(QString::asprintf("%f", _magnification));
        updateCenterGeoPoint();
        setZoomLevel(_zoomLevel - 1);
        setNeedsDisplay();
        _magnification = 0;
    } else if (_magnification < -10.0) {
        platform::systemLog(QString::asprintf("%f", _magnification));
        updateCenterGeoPoint();
        setZoomLevel(_zoomLevel + 1);
        setNeedsDisplay();
        _magnification = 0;
    }
}

// ---- Keys ----

bool GeoView::performKeyMove(QKeyEvent *event)
{
    if (!isFirstResponder() || event->type() != QEvent::KeyPress)
        return false;
    const bool command = modifiersDown(event, HVEventModifierFlagCommand);
    const CGRect visible = visibleRect();
    const double w = visible.size.width;
    const double h = visible.size.height;
    switch (platform::virtualKeyCodeForQtKey(event->key())) {
    case platform::VirtualKeyCodeLeftArrow:
        scrollByPoint({-w / 2, 0}, true);
        return true;
    case platform::VirtualKeyCodeRightArrow:
        scrollByPoint({w / 2, 0}, true);
        return true;
    case platform::VirtualKeyCodeDownArrow:
        if (command)
            setZoomLevel(_zoomLevel + 1);
        else
            scrollByPoint({0, -h / 2}, true);
        return true;
    case platform::VirtualKeyCodeUpArrow:
        if (command)
            setZoomLevel(_zoomLevel - 1);
        else
            scrollByPoint({0, h / 2}, true);
        return true;
    default:
        return false;
    }
}

bool GeoView::performKeyEquivalent(QKeyEvent *event)
{
    // Without Command the result is HVEventNoCharacter, and only the arrow keys of performKeyMove
    // are left to try.
    const quint16 character = keyCodeWithModifiersDown(event, HVEventModifierFlagCommand);
    if (character != HVEventNoCharacter) {
        if (character >= '1' && character <= '9') {
            // Spreads nine digits over the levels in steps of 1.6, where 49 is the character code
            // of '1': '1' gives 1, '2' gives 2.6 rounded to 3, '5' gives 7.4 rounded to 7 and '9'
            // gives 13.8 rounded to 14.
            setZoomLevel(long(std::lround((character - 49) * 1.6 + 1)));
            return true;
        }
        if (character == '+' || character == '-') {
            // The level is compared afterwards, so the beep sounds whenever the step had no
            // effect. The key counts as handled either way.
            const long before = _zoomLevel;
            setZoomLevel(_zoomLevel + (character == '+' ? -1 : 1));
            if (_zoomLevel == before)
                platform::Application::beep();
            return true;
        }
        // Copy and paste need the focus, so that a text field in the same window keeps its own.
        if (character == 'c' && isFirstResponder()) {
            copy(nullptr);
            return true;
        }
        if (character == 'v' && isFirstResponder()) {
            paste(nullptr);
            return true;
        }
        if (character == 'd') {
            if (_identifier == QLatin1String("DiaryWindowMapView")) {
                dbg_loadMapViewTilesForVisibleGeoRect();
            } else {
                // Steps through 0 to 5 and back to 0; dbg_drawMapCoverages picks what to draw by
                // this number.
                _debugLevel = _debugLevel >= 5 ? 0 : _debugLevel + 1;
                setNeedsDisplay();
            }
            return true;
        }
        if (character == '.') {
            if (const auto tiles = MapViewTilesServer::sharedServer())
                tiles->cancelLoading(true);
            return true;
        }
    }
    if (performKeyMove(event))
        return true;
    if (platform::debugEnabled() && isFirstResponder() && character == 't') {
        performDebugTest(event);
        return true;
    }
    return false;
}

bool GeoView::performDebugTest(QKeyEvent *)
{
    return false;
}

// Has to agree with performKeyEquivalent: a Command character claimed here is kept from the
// window's shortcuts, so it must be handled there. A new key needs an entry in both.
bool GeoView::takesKeyEquivalent(QKeyEvent *event) const
{
    const quint16 character = keyCodeWithModifiersDown(event, HVEventModifierFlagCommand);
    if (character == HVEventNoCharacter)
        return false;
    if (isKeyEquivalentCharacter(character))
        return true;
    return (character == 'c' || character == 'v') && isFirstResponder();
}

void GeoView::keyPressEvent(QKeyEvent *event)
{
    userDidTakeOverMap();
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    GeoBackgroundView::keyPressEvent(event);
}

void GeoView::keyReleaseEvent(QKeyEvent *event)
{
    // A held key can produce release events through auto-repeat, and those must not end the
    // scroll. A scroll begun with the mouse is left to mouseReleaseEvent.
    if (_tracking == Tracking::Scroll && !_scrollTrackingEndsOnMouseUp && !event->isAutoRepeat()) {
        scrollTrackingReleased();
        endScrollTracking();
        scrollTrackingDidEnd(event);
        event->accept();
        return;
    }
    GeoBackgroundView::keyReleaseEvent(event);
}

bool GeoView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The map's Command keys come before the window's shortcuts, as key equivalents of the
        // focused view do.
        if (takesKeyEquivalent(static_cast<QKeyEvent *>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which then
            // reaches keyPressEvent, instead of triggering a shortcut.
            event->accept();
            return true;
        }
        break;
    case QEvent::NativeGesture:
        magnifyWithEvent(static_cast<QNativeGestureEvent *>(event));
        event->accept();
        return true;
    default:
        break;
    }
    return GeoBackgroundView::event(event);
}

// ---- Bindings ----

void *GeoView::contextForBinding(const QString &binding)
{
    if (binding == ValueBinding)
        return &valueBindingContext;
    return GeoBackgroundView::contextForBinding(binding);
}

QMetaType GeoView::valueClassForBinding(const QString &binding) const
{
    if (binding == ValueBinding)
        return QMetaType::fromType<QString>();
    return GeoBackgroundView::valueClassForBinding(binding);
}

void GeoView::observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &,
                                     void *context)
{
    // Compares addresses, so changes observed under another context are ignored here.
    if (context != &valueBindingContext)
        return;
    setValueForTarget(valueForBinding(ValueBinding).toString());
}

// ---- Drawing ----

void GeoView::drawRect(const QRectF &dirtyRect)
{
    GeoBackgroundView::drawRect(dirtyRect);
    const CGRect dirty = CGRect::fromQRectF(dirtyRect);
    const GeoRect geoBounds = boundsGeoRect();
    // Without a valid area there is no way to place a geo point on the screen, so marker, debug
    // layers and selection are all left out.
    const bool drawable = !isZeroGeoRect(geoBounds) && HVIsValidWGSGeoPoint(geoBounds.botLeft)
                          && HVIsValidWGSGeoPoint(geoBounds.topRight);
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (drawable && painter) {
        if (platform::debugEnabled()) {
            dbg_drawMapCoverages(dirty);
            dbg_drawDebugGeoRect(dirty);
        }
        if (_drawTargetMarker && HVIsValidGeoPoint(_lastGeoPoint)) {
            const CGRect r = currentTargetRect();
            const QPointF centre(CGRectGetMidX(r), CGRectGetMidY(r));
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(grey(0.3), 0.5));
            painter->setBrush(grey(0.0, 0.3));
            // The inset of 6 on each side leaves a circle 20 points across inside the 32 point
            // square, so the cross lines below stick out 6 points beyond it.
            painter->drawEllipse(insetRect(r, 6));
            painter->setPen(QPen(grey(0.2), 1.0));
            painter->drawLine(QPointF(centre.x(), CGRectGetMinY(r)), QPointF(centre.x(), CGRectGetMaxY(r)));
            painter->drawLine(QPointF(CGRectGetMinX(r), centre.y()), QPointF(CGRectGetMaxX(r), centre.y()));
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::white);
            painter->drawEllipse(QRectF(centre.x() - 0.75, centre.y() - 0.75, 1.5, 1.5));
            painter->restore();
        }
        // Drawn after the marker, so that the dimming around the selection covers the marker as
        // well.
        drawSelectionRect(dirty);
    }
    // The legend lies above everything; the map view draws it after its own layers.
    if (metaObject() == &GeoView::staticMetaObject)
        drawOverlaysRect(dirty);
}

void GeoView::drawSelectionRect(const CGRect &)
{
    // Uses the stored rectangle and does not work it out again; that is done in the mouse methods.
    if (!duringDragSelection() || isNothing(_selectionRect))
        return;
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    const QRectF selection = _selectionRect.toQRectF();
    painter->save();
    QPainterPath surrounding;
    // With the odd-even rule the selection, which lies in both rects, is left unfilled, and only
    // the area around it is darkened.
    surrounding.setFillRule(Qt::OddEvenFill);
    surrounding.addRect(bounds());
    surrounding.addRect(selection);
    painter->fillPath(surrounding, grey(0.0, 0.5));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::white, 1.0));
    // The white frame lies half a point outside and the black one half a point inside, so the edge
    // shows on light and dark maps alike. A selection from 100 to 200 gets lines at 99.5 and
    // 200.5, and at 100.5 and 199.5.
    painter->drawRect(selection.adjusted(-0.5, -0.5, 0.5, 0.5));
    painter->setPen(QPen(Qt::black, 1.0));
    painter->drawRect(selection.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

void GeoView::drawGridRect(const GeoRect &geoRect)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    // The geo corners are projected onto the area now displayed; the screen rect is then made from
    // the resulting grid positions.
    const GeoRect local = GeoUtils::transformGeoRectToLocalGrid(geoRect, _displayGeoRect);
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::red, 1.0));
    painter->drawRect(HVScreenRectFromGeoRect(local).toQRectF());
    painter->restore();
}

void GeoView::drawGridPoint(const GeoPoint &geoPoint)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    const GeoPoint local = GeoUtils::transformGeoPointToLocalGrid(geoPoint, _displayGeoRect);
    // Draws a horizontal and a vertical line across the whole view that cross at the point, with
    // whatever pen the painter has at the time.
    painter->drawLine(QPointF(0, local.y), QPointF(width(), local.y));
    painter->drawLine(QPointF(local.x, 0), QPointF(local.x, height()));
}

void GeoView::dbg_drawDebugGeoRect(const CGRect &)
{
    drawGridRect(_debugGeoRect);
}

void GeoView::dbg_drawMapCoverages(const CGRect &)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    const auto fill = [&](const std::shared_ptr<WMSService> &service, QColor colour) {
        // Lets callers pass a lookup result unchecked: a service that was not found draws nothing.
        if (!service)
            return;
        // Half transparent, so the map and overlapping coverages stay visible. The colour is a
        // copy, so the caller's value is not changed.
        colour.setAlphaF(0.5f);
        painter->save();
        painter->setPen(colour);
        painter->setBrush(colour);
        service->drawWithCalibrationGeoRect(_displayGeoRect);
        painter->restore();
    };
    std::shared_ptr<AbstractMapServer> wms = WorldMapServicesServer::sharedServer();
    std::shared_ptr<AbstractMapServer> osm = OpenStreetMapServer::sharedServer();
    for (const auto &server : {wms, osm}) {
        if (!server)
            continue;
        // A service named TEST takes the place of all debug levels, even level 0. The WMS server
        // is asked first, and the first hit ends the drawing.
        if (const auto test = server->serviceWithIdentifier(QStringLiteral("TEST"))) {
            fill(test, Qt::red);
            return;
        }
    }
    // Levels 2 to 5 show the first services of the WMS list in fixed colours.
    const auto wmsService = [&](int index) -> std::shared_ptr<WMSService> {
        if (!wms)
            return nullptr;
        const auto services = wms->services();
        // An index past the end gives null, which fill skips: with three services, level 3 draws
        // three coverages and ignores its other colours.
        return index < services.size() ? services.at(index) : nullptr;
    };
    // Level 0 reaches the default branch and draws no coverage.
    switch (_debugLevel) {
    case 1:
        // Shows the one service that the tile server picks for the last point at the current zoom
        // level.
        if (const auto tiles = MapViewTilesServer::sharedServer())
            fill(tiles->mapServiceForGeoPoint(_lastGeoPoint, _zoomLevel, MRMapBestAvailableQuality), Qt::red);
        break;
    case 2:
        fill(wmsService(0), Qt::blue);
        break;
    case 3: {
        const QColor colours[] = {Qt::yellow, Qt::blue, Qt::yellow, Qt::green, Qt::blue,
                                  Qt::red,    Qt::blue, Qt::magenta, Qt::green};
        // The bound has to match the number of colours above; the number of services does not
        // matter.
        for (int i = 0; i < 9; ++i)
            fill(wmsService(i), colours[i]);
        break;
    }
    case 4: {
        const QColor colours[] = {Qt::yellow, Qt::red, Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 5; ++i)
            fill(wmsService(i), colours[i]);
        break;
    }
    case 5:
        fill(wmsService(0), Qt::green);
        break;
    default:
        break;
    }
}
