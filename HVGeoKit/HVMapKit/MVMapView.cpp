/*
 * Extends the platform map view with gestures, stepwise zooming, highlighting and coordinate
 * conversion. Mouse and key events go first to a gesture handler that exists while the view is
 * first responder, and what it declines falls through to the platform view. Gestures arrive in
 * interactionWithGesture(), which passes them to the MVMapViewDelegate. Zoom levels and map
 * rectangles are converted through zoomScale(), and zoom keys are gathered into one delayed
 * change. Entering a window applies the default settings and hooks the platform's drag recogniser;
 * dispose() ends the helper objects.
 */
#include "MVMapView.h"

#include "HVDebug.h"
#include "HVGeometry.h"
#include "HVNotificationObserver.h"
#include "MVLocationManager.h"
#include "MVMapViewDelegate.h"
#include "MVTileOverlay.h"
#include "TBDelayedPerformer.h"
#include "UXGestureRecognizerHandler.h"
#include "View+HVKitAdditions.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/MapKit/AnnotationDragGestureRecognizer.h"
#include "Platform/MapKit/AnnotationView.h"
#include "Platform/MapKit/GestureRecognizer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>

MVMapView::MVMapView(QWidget *parent)
    : platform::MapView(parent)
{
}

// Covers an owner that never called dispose(). At this point the MVMapView part is still whole, so
// the overlay can still be taken off the map.
MVMapView::~MVMapView()
{
    if (!_disposed)
        dispose();
}

void MVMapView::dispose()
{
    if (_gestureHandler)
        _gestureHandler->dispose();
    _gestureHandler.reset();
    if (_locationManager)
        _locationManager->dispose();
    if (_trailingZoomLevelPerformer)
        _trailingZoomLevelPerformer->dispose();
    _trailingZoomLevelPerformer.reset();
    if (_dropNotificationObserver)
        _dropNotificationObserver->dispose();
    _dropNotificationObserver.reset();
    if (_tileOverlay) {
        // Taken off the map before it is disposed, so that the map never holds a disposed overlay.
        removeOverlay(_tileOverlay);
        _tileOverlay->dispose();
    }
    _disposed = true;
}

MVMapViewDelegate *MVMapView::delegate() const
{
    // Gives null both when no delegate is set and when the delegate is of another kind, which is
    // why the gesture code tests the result before each use.
    return dynamic_cast<MVMapViewDelegate *>(platform::MapView::delegate());
}

void MVMapView::setDelegate(platform::MapViewDelegate *delegate)
{
    // Compares with the platform's stored pointer, not with delegate(). That one reads null for a
    // delegate of another kind, so setting nullptr would look like no change and leave the old
    // delegate in place.
    if (delegate == platform::MapView::delegate())
        return;
    platform::MapView::setDelegate(delegate);
}

void MVMapView::setLocationManager(std::shared_ptr<MVLocationManager> locationManager)
{
    // The manager held before is released here but not disposed; dispose() deals with the one held
    // at that time.
    _locationManager = std::move(locationManager);
}

// ---- Window ----

void MVMapView::viewWillMoveToWindow(QWidget *window)
{
    platform::MapView::viewWillMoveToWindow(window);
    willMoveToWindow(window);
}

void MVMapView::willMoveToWindow(QWidget *window)
{
    // A null window means the view is leaving its window, and then there is nothing to set up.
    if (window)
        configureDefaults();
}

void MVMapView::viewDidMoveToWindow()
{
    platform::MapView::viewDidMoveToWindow();
    // Skipped when the view has just left its window.
    if (currentWindow())
        ensureGestureRecognizers();
    didMoveToWindow();
}

// Runs each time the view is about to enter a window, so settings changed in between go back to
// these values: a map type chosen earlier becomes Standard again.
void MVMapView::configureDefaults()
{
    setShowsUserLocation(true);
    setShowsZoomControls(true);
    setShowsCompass(true);
    setShowsScale(true);
    setZoomEnabled(true);
    setPitchEnabled(true);
    setShowsBuildings(true);
    setMapType(platform::MapType::Standard);
    // One tile overlay per view: a view that enters a window again keeps the one it has.
    if (!_tileOverlay) {
        _tileOverlay = makeTileOverlay();
        addOverlay(_tileOverlay, platform::OverlayLevel::AboveRoads);
    }
}

std::shared_ptr<MVTileOverlay> MVMapView::makeTileOverlay()
{
    return MVTileOverlay::overlayWithMapView(this);
}

// ---- Zoom ----

double MVMapView::zoomScale() const
{
    const QRectF bounds = rect();
    const float viewLength = std::sqrt(float(bounds.width() * bounds.width() + bounds.height() * bounds.height()));
    const platform::MapRect visible = visibleMapRect();
    const float mapLength = std::sqrt(float(visible.size.width * visible.size.width + visible.size.height * visible.size.height));
    // Written as a negated test so that NaN is caught along with zero; the caller then gets 0
    // instead of a division by zero.
    if (!(mapLength > 0))
        return 0;
    return double(viewLength) / double(mapLength);
}

std::uint64_t MVMapView::zoomLevel() const
{
    const double scale = zoomScale();
    if (!(scale > 0))
        return 0;
    // Scale 1 is level 20, and each halving of the scale takes one level off: 0.5 gives 19 and
    // 0.25 gives 18. In between it rounds to the nearest level, so 0.7 (log2 about -0.51) also
    // reads 19.
    const double level = std::round(std::log2(scale)) + 20;
    // A view so small that the level would be negative reads level 0.
    return level > 0 ? std::uint64_t(level) : 0;
}

// Keeps the centre of the current region and changes the level alone.
void MVMapView::setZoomLevel(std::uint64_t zoomLevel, bool animated)
{
    setCenterCoordinate(region().center, zoomLevel, animated);
}

// The inverse of zoomLevel(): finds the map rectangle that shows the wanted level, centred on the
// coordinate. Levels above MaximumZoomLevel are cut to it.
void MVMapView::setCenterCoordinate(platform::LocationCoordinate2D coordinate, std::uint64_t zoomLevel, bool animated)
{
    const std::uint64_t z = std::min(zoomLevel, MaximumZoomLevel);
    // The scale that belongs to level z. The conversion to double comes before the subtraction,
    // since z is unsigned and z - 20 would wrap round for levels below 20.
    const double t = std::exp2(double(z) - 20);
    const double scale = zoomScale();
    const platform::MapRect visible = visibleMapRect();
    // Current scale times visible map size is the view's size; divided by the target scale it
    // becomes the map size to show. At scale 0.5 with 1200 x 1600 visible, level 18 has t = 0.25
    // and needs 2400 x 3200.
    const platform::MapSize size{scale * (visible.size.width / t), scale * (visible.size.height / t)};
    const platform::MapPoint centre = platform::mapPointForCoordinate(coordinate);
    setVisibleMapRect({{centre.x - size.width / 2, centre.y - size.height / 2}, size}, animated);
}

// Adds up quick zoom steps and carries them out as one zoom after a pause. From level 10, three
// calls with step 1 set the target to 11, 12 and 13, and if each comes within the delay, the map
// makes a single move to 13.
void MVMapView::appendTrailingZoomLevel(std::int64_t step, bool animated)
{
    // The level on the map is read just for the first step of a run. Later steps build on the
    // pending target, because the map has not moved yet and would give the same level again.
    if (!_trailingZoomLevel)
        _trailingZoomLevel = zoomLevel();
    // Summed as signed numbers, so that a negative step can go below 0 and be clamped instead of
    // wrapping to a huge level.
    const std::int64_t sum = std::int64_t(*_trailingZoomLevel) + step;
    // A step below level 0 stays at 0, as the level is unsigned.
    const std::uint64_t newValue = std::min<std::uint64_t>(sum > 0 ? std::uint64_t(sum) : 0, MaximumZoomLevel);
    if (newValue == 0)
        HVDebugBreak(QStringLiteral("%1 > %2 (%3 > %4)").arg(QStringLiteral("newValue"), QStringLiteral("0")).arg(newValue).arg(0));
    _trailingZoomLevel = newValue;
    _trailingZoomAnimated = animated;
    // Drops the zoom still waiting from the step before, which starts the delay afresh.
    if (_trailingZoomLevelPerformer)
        _trailingZoomLevelPerformer->dispose();
    QPointer<MVMapView> weakSelf(this);
    _trailingZoomLevelPerformer = TBDelayedPerformer::performerWithDelay(
        TrailingZoomDelay, QStringList{QStringLiteral("kCFRunLoopCommonModes")}, [weakSelf] {
            // The view may be gone by the time the delay ends, and resetTrailingZoomScale() may
            // have cleared the level; reading an empty optional is undefined.
            if (!weakSelf || !weakSelf->_trailingZoomLevel)
                return;
            weakSelf->setZoomLevel(*weakSelf->_trailingZoomLevel, weakSelf->_trailingZoomAnimated);
        });
}

// Cancels the waiting zoom and forgets its target together. If the target stayed, the next step
// would count from an outdated level instead of the one on the map.
void MVMapView::resetTrailingZoomScale()
{
    if (_trailingZoomLevelPerformer)
        _trailingZoomLevelPerformer->dispose();
    _trailingZoomLevelPerformer.reset();
    _trailingZoomLevel.reset();
}

// Once the zoom has changed, a pending target no longer fits the map, so it is dropped whether or
// not the change was animated.
void MVMapView::updateForMapRectZoomDidChangeAnimated(bool)
{
    resetTrailingZoomScale();
}

void MVMapView::setVisibleCoordinateRegion(const platform::CoordinateRegion &region, QMarginsF edgePadding, bool animated)
{
    // The corners are converted one by one because map points are not linear in latitude. A region
    // centred on 50, 10 with spans 4 and 6 gives the corners 52, 7 and 48, 13.
    const platform::MapPoint northWest = platform::mapPointForCoordinate(
        {region.center.latitude + region.span.latitudeDelta / 2, region.center.longitude - region.span.longitudeDelta / 2});
    const platform::MapPoint southEast = platform::mapPointForCoordinate(
        {region.center.latitude - region.span.latitudeDelta / 2, region.center.longitude + region.span.longitudeDelta / 2});
    // Taking the smaller coordinate and the absolute difference keeps the size from going
    // negative, whichever way the map's axes run.
    const platform::MapRect rect{{std::min(northWest.x, southEast.x), std::min(northWest.y, southEast.y)},
                                 {std::fabs(southEast.x - northWest.x), std::fabs(southEast.y - northWest.y)}};
    setVisibleMapRect(rect, edgePadding, animated);
}

// ---- First responder ----

void MVMapView::setUserInteractionEnabled(bool enabled)
{
    if (enabled == isUserInteractionEnabled())
        return;
    _userInteractionDisabled = !enabled;
    // Without a focus policy, a click or the Tab key can't make the view first responder while
    // interaction is off.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (enabled)
        resumeGestureHandler();
    else
        suspendGestureHandler();
}

void MVMapView::resumeGestureHandler()
{
    if (_gestureHandler)
        _gestureHandler->setAcceptedGestures(EnabledGestures);
}

// The handler stays in place and just accepts a different set of gestures, so resuming needs no
// new one.
void MVMapView::suspendGestureHandler()
{
    if (_gestureHandler)
        _gestureHandler->setAcceptedGestures(DisabledGestures);
}

// Creates the gesture handler and the drop observer if they are missing, so a second call keeps
// the existing ones. It leaves the flag for the ignored first click alone, because
// mousePressEvent() still has to see it.
bool MVMapView::becomeFirstResponder()
{
    _firstResponder = true;
    if (!_gestureHandler) {
        _gestureHandler = UXGestureRecognizerHandler::handlerWithView(this);
        _gestureHandler->setAcceptedGestures(EnabledGestures);
    }
    if (!_dropNotificationObserver)
        observeDropNotification();
    return true;
}

bool MVMapView::resignFirstResponder()
{
    _firstResponder = false;
    if (_gestureHandler)
        _gestureHandler->dispose();
    _gestureHandler.reset();
    if (_dropNotificationObserver)
        _dropNotificationObserver->dispose();
    _dropNotificationObserver.reset();
    update();
    // Makes the next press count as a click to regain focus. Qt delivers focusInEvent() before
    // that press, so the flag is still set when mousePressEvent() runs.
    _ignoreFirstMouseDownAfterBecomingFirstResponder = true;
    return true;
}

void MVMapView::makeFirstResponder()
{
    setFocus(Qt::OtherFocusReason);
    // setFocus() may already have led here through focusInEvent(). If the focus can't be taken
    // now, for instance in an inactive window, the view becomes responder all the same.
    if (!_firstResponder)
        becomeFirstResponder();
    // The view was activated by code and not by a click, so the user's next press is meant for the
    // map and must not be swallowed.
    _ignoreFirstMouseDownAfterBecomingFirstResponder = false;
}

void MVMapView::focusInEvent(QFocusEvent *event)
{
    platform::MapView::focusInEvent(event);
    if (!_firstResponder && acceptsFirstResponder())
        becomeFirstResponder();
}

void MVMapView::focusOutEvent(QFocusEvent *event)
{
    platform::MapView::focusOutEvent(event);
    // A popup or menu takes the focus for a moment; the view stays the window's responder.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (_firstResponder)
        resignFirstResponder();
}

void MVMapView::cancelAllRecognizers()
{
    if (_gestureHandler)
        _gestureHandler->reset();
}

// Watches for pins that have finished dropping and gives their views the recorded highlight state
// again.
void MVMapView::observeDropNotification()
{
    QPointer<MVMapView> weakSelf(this);
    _dropNotificationObserver = HVNotificationObserver::observerWitName(
        AfterPinAnnotationViewDidDropNotification, [weakSelf](const platform::Notification &notification) {
            if (!weakSelf)
                return;
            // The pointer is compared by address and never dereferenced here, so a notification
            // about another map's view simply finds no match.
            auto *view = static_cast<platform::AnnotationView *>(const_cast<void *>(notification.object));
            for (const platform::AnnotationPtr &annotation : weakSelf->platform::MapView::annotations()) {
                if (weakSelf->viewForAnnotation(annotation.get()) == view) {
                    weakSelf->ensureHighlightAnnotationIfNeeded(annotation);
                    return;
                }
            }
        });
}

// ---- Input ----

void MVMapView::mousePressEvent(QMouseEvent *event)
{
    if (_ignoreFirstMouseDownAfterBecomingFirstResponder) {
        // The click that brings the map back is not a gesture on it.
        _ignoreFirstMouseDownAfterBecomingFirstResponder = false;
        event->accept();
        return;
    }
    bool taken = false;
    // Buttons other than the right one, the middle one included, go in as a plain mouse down.
    if (_gestureHandler)
        taken = event->button() == Qt::RightButton ? _gestureHandler->rightMouseDown(event) : _gestureHandler->mouseDown(event);
    if (!taken)
        platform::MapView::mousePressEvent(event);
}

void MVMapView::mouseMoveEvent(QMouseEvent *event)
{
    bool taken = false;
    // Reads buttons(), the buttons held down, because a move event has no button of its own and
    // button() would report none.
    if (_gestureHandler)
        taken = (event->buttons() & Qt::LeftButton) ? _gestureHandler->mouseDragged(event) : _gestureHandler->mouseMoved(event);
    if (!taken)
        platform::MapView::mouseMoveEvent(event);
}

void MVMapView::mouseReleaseEvent(QMouseEvent *event)
{
    bool taken = false;
    // Right and middle releases skip the handler and go to the platform view.
    if (_gestureHandler && event->button() == Qt::LeftButton)
        taken = _gestureHandler->mouseUp(event);
    if (!taken)
        platform::MapView::mouseReleaseEvent(event);
}

void MVMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt's double-click event stands in for the second press.
    bool taken = false;
    // Qt sends press, release, double-click, release; feeding the third event in as a press lets
    // the handler see two complete down and up pairs.
    if (_gestureHandler)
        taken = _gestureHandler->mouseDown(event);
    if (!taken)
        platform::MapView::mouseDoubleClickEvent(event);
}

void MVMapView::keyPressEvent(QKeyEvent *event)
{
    if (performKeyEquivalent(event)) {
        // Accepting the event stops Qt from offering the key to the parent widget as well.
        event->accept();
        return;
    }
    platform::MapView::keyPressEvent(event);
}

// Returns true when the key was used. The zoom keys come first and work without a gesture handler;
// other keys reach the handler only if the first responder test on the superviews also passes.
bool MVMapView::performKeyEquivalent(QKeyEvent *event)
{
    if (!isUserInteractionEnabled())
        return false;
    const quint64 flags = platform::modifierFlagsFromQt(event->modifiers());
    const bool command = flags & platform::ModifierFlagCommand;
    const bool optionOrControl = flags & (platform::ModifierFlagOption | platform::ModifierFlagControl);
    // Shift is not tested, since many keyboard layouts need it to type a plus sign. Option or
    // Control rules the zoom shortcut out.
    if (command && !optionOrControl) {
        if (event->key() == Qt::Key_Plus) {
            appendTrailingZoomLevel(1, true);
            return true;
        }
        if (event->key() == Qt::Key_Minus) {
            appendTrailingZoomLevel(-1, true);
            return true;
        }
    }
    if (HVKitViewAdditions::anySuperViewIsFirstResponder(this) && _gestureHandler && _gestureHandler->performKeyEquivalent(event))
        return true;
    return false;
}

// Hands a gesture to the delegate method for its type. The result says whether it was taken, so
// without a suitable delegate the answer is false.
bool MVMapView::interactionWithGesture(UXGesture gesture)
{
    MVMapViewDelegate *mapDelegate = delegate();
    const CGPoint point = gesture.location;
    switch (gesture.type) {
    case UXGestureTypeHover:
        return mapDelegate && mapDelegate->mapViewHoverGesture(this, point);
    case UXGestureTypeDown:
        return mapDelegate && mapDelegate->mapViewDownGesture(this, point);
    case UXGestureTypeLongPress:
        return mapDelegate && mapDelegate->mapViewLongPressGesture(this, point);
    case UXGestureTypeDrag:
        return mapDelegate && mapDelegate->mapViewDragGesture(this, point);
    case UXGestureTypeUp:
        return mapDelegate && mapDelegate->mapViewUpGesture(this, point);
    case UXGestureTypeClick:
        return mapDelegate && mapDelegate->mapViewClickGesture(this, point);
    case UXGestureTypeDelete:
        return mapDelegate && mapDelegate->mapViewDeleteGesture(this, point);
    case UXGestureTypeCancel:
        return mapDelegate && mapDelegate->mapViewCancelGesture(this, point);
    case UXGestureTypeContextMenu:
        // A context menu over a child widget belongs to that widget, so the map declines it
        // without asking the delegate.
        if (subviewContainsPoint(point))
            return false;
        return mapDelegate && mapDelegate->mapViewContextMenuGesture(this, point);
    case UXGestureTypeDoubleClick:
        return false;
    default:
        HVDebugBreak(QStringLiteral("#ensure failed for switch(%1):%2").arg(QStringLiteral("gesture.type")).arg(gesture.type));
        return false;
    }
}

// Tells whether a direct child that is not hidden, such as a control, covers the point. The point
// is in this view's coordinates, as is each child's geometry().
bool MVMapView::subviewContainsPoint(CGPoint point) const
{
    const QString annotationContainer = QStringList{QStringLiteral("MK"), QStringLiteral("NewAnnotationContainer"), QStringLiteral("View")}.join(QString());
    const QString overlayContainer = QStringList{QStringLiteral("MK"), QStringLiteral("OverlayContainer"), QStringLiteral("View")}.join(QString());
    for (QObject *child : children()) {
        auto *subview = qobject_cast<QWidget *>(child);
        if (!subview || subview->isHidden())
            continue;
        const QString name = platform::MapView::platformClassNameOfView(subview);
        // These containers hold the map's own annotations and overlays, so a point inside them
        // still counts as a point on the map.
        if (name == annotationContainer || name == overlayContainer)
            continue;
        if (QRectF(subview->geometry()).contains(point.toQPointF()))
            return true;
    }
    return false;
}

// Finds the platform's recogniser for dragging annotations and directs its action to
// mv_handleLongClick(). The first match is enough; if there is none, nothing is changed.
void MVMapView::ensureGestureRecognizers()
{
    // The platform recogniser's kind, as the platform names it.
    const QString name = QStringList{QStringLiteral("_"), QStringLiteral("MKAnnotationDrag"), QStringLiteral("GestureRecognizer")}.join(QString());
    for (platform::GestureRecognizer *recognizer : gestureRecognizers()) {
        if (!recognizer->isKindOfClassNamed(name))
            continue;
        QPointer<MVMapView> weakSelf(this);
        recognizer->setAction([weakSelf](platform::GestureRecognizer *sender) {
            if (weakSelf)
                weakSelf->mv_handleLongClick(sender);
        });
        return;
    }
}

// Translates the recogniser's states into the view's own gestures: began becomes a long press,
// changed a drag, ended an up, cancelled a cancel. They go straight to interactionWithGesture()
// without passing through the gesture handler.
void MVMapView::mv_handleLongClick(platform::GestureRecognizer *recognizer)
{
    const QPointF location = recognizer->locationInView(this);
    const CGPoint point{location.x(), location.y()};
    if (subviewContainsPoint(point))
        return;
    // The type given here is filled in by the switch below; states without a counterpart return
    // before anything is sent.
    UXGesture gesture = UXGestureMake(0, UXGesturePhaseRecognized, CGPointVoid, point, CGPoint{0, 0});
    gesture.timestamp = platform::Date::now().timeIntervalSinceReferenceDate();
    switch (recognizer->state()) {
    case platform::GestureRecognizer::State::Began:
        gesture.type = UXGestureTypeLongPress;
        break;
    case platform::GestureRecognizer::State::Changed:
        gesture.type = UXGestureTypeDrag;
        break;
    case platform::GestureRecognizer::State::Ended:
        gesture.type = UXGestureTypeUp;
        break;
    case platform::GestureRecognizer::State::Cancelled:
        gesture.type = UXGestureTypeCancel;
        break;
    default:
        return;
    }
    interactionWithGesture(gesture);
}

// ---- Annotations ----

QList<platform::AnnotationPtr> MVMapView::annotations() const
{
    // A copy, so filtering it leaves the platform's own list as it is.
    QList<platform::AnnotationPtr> result = platform::MapView::annotations();
    if (!_zombieAnnotations.isEmpty())
        result.removeIf([this](const platform::AnnotationPtr &annotation) { return _zombieAnnotations.contains(annotation.get()); });
    return result;
}

// Disposes the annotation if it is an HVObject, then removes it. The platform may go on listing
// it; in that case it is remembered as a zombie, which hides it from annotations(), and its view
// is taken out of the map.
void MVMapView::removeAnnotation(const platform::AnnotationPtr &annotation)
{
    if (auto *disposable = dynamic_cast<HVObject *>(annotation.get()))
        disposable->dispose();
    platform::MapView::removeAnnotation(annotation);
    // Asks the filtered list, so an annotation that is already a zombie is not handled a second
    // time.
    if (annotations().contains(annotation)) {
        _zombieAnnotations.insert(annotation.get());
        if (platform::AnnotationView *view = viewForAnnotation(annotation.get()))
            view->setParent(nullptr);
    }
}

// Swaps the stacking places of two annotation views. Both need a view, and both views must share
// one parent, or nothing is moved.
void MVMapView::exchangeAnnotation(const platform::AnnotationPtr &annotation1, const platform::AnnotationPtr &annotation2)
{
    platform::AnnotationView *view1 = viewForAnnotation(annotation1.get());
    platform::AnnotationView *view2 = viewForAnnotation(annotation2.get());
    if (!view1 || !view2)
        return;
    QWidget *container = view1->parentWidget();
    if (!container)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("view1.superview")));
    if (container != view2->parentWidget())
        HVDebugBreak(QStringLiteral("%1 == %2").arg(QStringLiteral("view1.superview"), QStringLiteral("view2.superview")));
    if (!container || container != view2->parentWidget())
        return;
    // Swap the two places in the stacking order: restack every sibling in the new order.
    QList<QWidget *> order;
    for (QObject *child : container->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            order.append(widget);
    }
    const qsizetype i = order.indexOf(view1);
    const qsizetype j = order.indexOf(view2);
    if (i < 0 || j < 0)
        return;
    order.swapItemsAt(i, j);
    // Each raise() puts a widget on top of the ones before it, so the last in the list ends up
    // topmost. Swapping B and D in A, B, C, D leaves A, D, C, B from bottom to top.
    for (QWidget *widget : std::as_const(order))
        widget->raise();
}

void MVMapView::selectAnnotations(const QList<platform::AnnotationPtr> &annotations, bool animated)
{
    for (const platform::AnnotationPtr &annotation : annotations) {
        selectAnnotation(annotation, animated);
        // Sets the view's own state besides the map's selection. An annotation that has no view at
        // the moment is skipped here but has still been selected on the map.
        if (platform::AnnotationView *view = viewForAnnotation(annotation.get()))
            view->setSelected(true, animated);
    }
}

void MVMapView::deselectAnnotations(const QList<platform::AnnotationPtr> &annotations, bool animated)
{
    for (const platform::AnnotationPtr &annotation : annotations) {
        deselectAnnotation(annotation, animated);
        if (platform::AnnotationView *view = viewForAnnotation(annotation.get()))
            view->setSelected(false, animated);
    }
}

void MVMapView::setAnnotationViewHighlighted(const platform::AnnotationPtr &annotation, bool highlighted)
{
    if (platform::AnnotationView *view = viewForAnnotation(annotation.get()))
        view->setHighlighted(highlighted);
}

// Records the annotation and lights up its view. One already recorded is ignored, so the list gets
// no duplicates this way; the animation flag has no effect.
void MVMapView::highlightAnnotation(const platform::AnnotationPtr &annotation, bool)
{
    if (!annotation || (_highlightedAnnotations && _highlightedAnnotations->contains(annotation)))
        return;
    if (!_highlightedAnnotations)
        _highlightedAnnotations.emplace();
    // The cached copy must go whenever the list changes, or highlightedAnnotations() would keep
    // returning the old one.
    _highlightedAnnotationsCopy.reset();
    _highlightedAnnotations->append(annotation);
    setAnnotationViewHighlighted(annotation, true);
}

void MVMapView::unhighlightAnnotation(const platform::AnnotationPtr &annotation, bool)
{
    if (!_highlightedAnnotations || !_highlightedAnnotations->contains(annotation))
        return;
    _highlightedAnnotationsCopy.reset();
    // Removes every occurrence, as setHighlightedAnnotations() stores its list unchecked and may
    // have brought in duplicates.
    _highlightedAnnotations->removeAll(annotation);
    setAnnotationViewHighlighted(annotation, false);
}

// The result of highlightedAnnotations() can be passed in directly: it is a copy and does not
// change while entries are removed.
void MVMapView::unhighlightAnnotations(const QList<platform::AnnotationPtr> &annotations, bool animated)
{
    for (const platform::AnnotationPtr &annotation : annotations)
        unhighlightAnnotation(annotation, animated);
}

// Brings the view in line with the record in both directions: it also switches the highlight off
// when the annotation is not listed.
void MVMapView::ensureHighlightAnnotationIfNeeded(const platform::AnnotationPtr &annotation)
{
    setAnnotationViewHighlighted(annotation, _highlightedAnnotations && _highlightedAnnotations->contains(annotation));
}

QList<platform::AnnotationPtr> MVMapView::highlightedAnnotations() const
{
    if (!_highlightedAnnotations)
        return {};
    // Built on the first request after a change and reused until the next one.
    if (!_highlightedAnnotationsCopy)
        _highlightedAnnotationsCopy = *_highlightedAnnotations;
    return *_highlightedAnnotationsCopy;
}

// Replaces the record without touching any view; ensureHighlightAnnotationIfNeeded() carries the
// state over to the view of a single annotation.
void MVMapView::setHighlightedAnnotations(const QList<platform::AnnotationPtr> &annotations)
{
    _highlightedAnnotations = annotations;
    _highlightedAnnotationsCopy.reset();
}

// ---- Conversions ----

CGPoint MVMapView::screenPointForViewPoint(CGPoint point) const
{
    const QPointF result = convertPointToWindow(point.toQPointF());
    return {result.x(), result.y()};
}

CGPoint MVMapView::viewPointForScreenPoint(CGPoint point) const
{
    const QPointF result = convertPointFromWindow(point.toQPointF());
    return {result.x(), result.y()};
}

CGPoint MVMapView::screenPointForCoordinate(platform::LocationCoordinate2D coordinate) const
{
    // By MapKit's convention a null view stands for window coordinates, which matches
    // screenPointForViewPoint(). convertCoordinateToViewPoint() passes this view instead.
    const QPointF result = convertCoordinateToPoint(coordinate, nullptr);
    return {result.x(), result.y()};
}

platform::LocationCoordinate2D MVMapView::coordinate2DForScreenPoint(CGPoint point) const
{
    return convertPointToCoordinate(point.toQPointF(), nullptr);
}

platform::LocationCoordinate2D MVMapView::convertViewPointToCoordinate(CGPoint point) const
{
    return convertPointToCoordinate(point.toQPointF(), this);
}

CGPoint MVMapView::convertCoordinateToViewPoint(platform::LocationCoordinate2D coordinate) const
{
    const QPointF result = convertCoordinateToPoint(coordinate, this);
    return {result.x(), result.y()};
}

platform::MapPoint MVMapView::convertViewPointToMapPoint(CGPoint point) const
{
    return platform::mapPointForCoordinate(convertViewPointToCoordinate(point));
}

// Gives the metres covered by a length in view points, measured straight down from the centre. In
// a view of 600 x 800, a distance of 50 compares the points 300, 400 and 300, 450. The map's scale
// varies with latitude, so the result fits the middle of the view best.
double MVMapView::convertViewDistanceToCoordinateDistance(double distance) const
{
    // Converted to QRectF first, because QRect::center() rounds to whole points.
    const QPointF centre = QRectF(rect()).center();
    const platform::MapPoint a = convertViewPointToMapPoint({centre.x(), centre.y()});
    const platform::MapPoint b = convertViewPointToMapPoint({centre.x(), centre.y() + distance});
    return platform::metersBetweenMapPoints(a, b);
}

QVariant MVMapView::accessibilityAttributeValue(const QString &attribute) const
{
    // Answers with an invalid QVariant, the same as for an unknown attribute, whereas "AXChildren"
    // gives a list even when it is empty.
    if (attribute == QStringLiteral("AXVisibleChildren"))
        return {};
    if (attribute == QStringLiteral("AXChildren")) {
        QVariantList list;
        // Takes the QObject children as they come, so objects that are not widgets are listed too.
        for (QObject *child : children())
            list.append(QVariant::fromValue(child));
        return list;
    }
    return {};
}
