/*
 * Recognises gestures from a view's mouse and key events by combining immediate delivery with
 * one-shot timers. A press is delivered at once and may arm a long press; drags cancel that and
 * may arm a hold; the release cancels both and decides between click and double click. Immediate
 * and delayed gestures meet in commitInteractionWithGesture, which calls the view. The timer slots
 * double as state: a non-null slot means that gesture is still pending, and drag filtering depends
 * on it. Handlers must be owned by a shared_ptr, because the timers take weak references to them.
 */
#include "UXGestureRecognizerHandler.h"

#include "Event+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVDispatchTimer.h"
#include "HVGeometry.h"
#include "Window+HVKitAdditions.h"

#include "Platform/Foundation/Clock.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

namespace UXGestureRecognizerHandlerFile {

// The desktop's virtual key codes of the keys that make key gestures; the gesture records keep
// them so that views compare the same codes on every platform.
struct KeyGesture
{
    // Type 0 marks a key that makes no gesture; performKeyEquivalent leaves such keys alone.
    std::uint64_t type = 0;
    std::uint32_t keyCode = 0;
};

// Several keys share a gesture type, so the key code is what tells them apart: Return and Enter
// both give the return-key type, with 36 and 76.
KeyGesture keyGestureOfKey(int key)
{
    switch (key) {
    case Qt::Key_Return: return {UXGestureTypeReturnKey, 36};
    case Qt::Key_Enter: return {UXGestureTypeReturnKey, 76};
    case Qt::Key_Backspace: return {UXGestureTypeDelete, 51};
    case Qt::Key_Delete: return {UXGestureTypeDelete, 117};
    case Qt::Key_Left: return {UXGestureTypeArrowKey, 123};
    case Qt::Key_Right: return {UXGestureTypeArrowKey, 124};
    case Qt::Key_Down: return {UXGestureTypeArrowKey, 125};
    case Qt::Key_Up: return {UXGestureTypeArrowKey, 126};
    case Qt::Key_Space: return {UXGestureTypeSpaceKey, 49};
    case Qt::Key_Escape: return {UXGestureTypeCancel, 53};
    default: return {};
    }
}

// Compares with the window's own focus widget, which stays set while the window is inactive.
// Callers that need an active window, such as mouseMoved, must test for that separately.
bool isFirstResponder(const QWidget *view)
{
    const QWidget *window = UXGestureRecognizerHandler::windowOfView(view);
    return window && window->focusWidget() == view;
}

} // namespace UXGestureRecognizerHandlerFile

using namespace UXGestureRecognizerHandlerFile;

UXGestureRecognizerHandler::UXGestureRecognizerHandler(QWidget *view)
    : _view(view)
{
}

UXGestureRecognizerHandler::~UXGestureRecognizerHandler()
{
    disposeDelayedEvents();
}

std::shared_ptr<UXGestureRecognizerHandler> UXGestureRecognizerHandler::handlerWithView(QWidget *view)
{
    // Shared ownership has to exist before a gesture is scheduled, since scheduleDelayedGesture
    // calls shared_from_this().
    auto handler = std::make_shared<UXGestureRecognizerHandler>(view);
    handler->setup();
    return handler;
}

QWidget *UXGestureRecognizerHandler::windowOfView(const QWidget *view)
{
    if (!view)
        return nullptr;
    QWidget *window = view->window();
    // A child view has a window even while hidden. In Qt a parentless widget is its own window, so
    // for it visibility decides.
    if (window != view)
        return window;
    return view->isVisible() ? window : nullptr;
}

CGPoint UXGestureRecognizerHandler::locationInWindowOfEvent(const QWidget *view, const QMouseEvent *event)
{
    const QWidget *window = view ? view->window() : nullptr;
    if (!window)
        return CGPointVoid;
    // Qt measures y downwards from the top, the gesture records upwards from the bottom: in a
    // window 600 high, a Qt y of 100 becomes 500.
    const QPointF inWindow = view->mapTo(window, event->position());
    return {inWindow.x(), window->height() - inWindow.y()};
}

CGPoint UXGestureRecognizerHandler::locationInViewOfEvent(const QWidget *view, const QMouseEvent *event)
{
    if (!view)
        return CGPointVoid;
    const QPointF position = event->position();
    if (view->property("flipped").toBool())
        return {position.x(), position.y()};
    return {position.x(), view->height() - position.y()};
}

double UXGestureRecognizerHandler::doubleClickInterval()
{
    // Qt gives milliseconds and the timers take seconds, so 400 becomes 0.4.
    return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
}

double UXGestureRecognizerHandler::longPressInterval() const
{
    return doubleClickInterval();
}

void UXGestureRecognizerHandler::setAcceptedGestures(std::uint64_t acceptedGestures)
{
    if (acceptedGestures == _acceptedGestures)
        return;
    // Stored before the window is looked up, so the click, drag and key paths honour the new mask
    // even when the hover registration below is not reached.
    _acceptedGestures = acceptedGestures;
    QWidget *view = _view.data();
    QWidget *window = windowOfView(view);
    if (!window) {
        // Reported and gone on with: without a window there is nothing to register with.
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for %1 != nil").arg("self.view.window"));
        return;
    }
    if (acceptedGestures & UXGestureTypeHover) {
        // The earlier registration is withdrawn, not only forgotten: a forgotten token would
        // keep the window's mouse-moved events on for good.
        if (!_acceptsMouseMovedEventsToken.isNull())
            HVKitWindowAdditions::unregisterAcceptsMouseMovedEvents(window, _acceptsMouseMovedEventsToken);
        _acceptsMouseMovedEventsToken = HVKitWindowAdditions::regsisterAcceptsMouseMovedEvents(window);
        // Qt hands moves without a button only to widgets that track the mouse themselves.
        view->setMouseTracking(true);
    } else if (!_acceptsMouseMovedEventsToken.isNull()) {
        HVKitWindowAdditions::unregisterAcceptsMouseMovedEvents(window, _acceptsMouseMovedEventsToken);
        view->setMouseTracking(false);
    }
}

// Takes the slot by reference and leaves it null, which the drag filter reads as "nothing
// pending". An empty slot is fine.
void UXGestureRecognizerHandler::cancelTimer(std::shared_ptr<HVDispatchTimer> &timer)
{
    if (timer) {
        timer->cancel();
        timer.reset();
    }
}

// Drops held-back clicks as well as long presses, so nothing scheduled earlier is delivered
// afterwards. The click count and the drag points are left as they are.
void UXGestureRecognizerHandler::reset()
{
    cancelTimer(_delayedClickForDoubleClick);
    cancelTimer(_delayedLongPressForDown);
    cancelTimer(_delayedLongPressForDrag);
    for (auto &timer : _supersededDelayedClicks)
        cancelTimer(timer);
    _supersededDelayedClicks.clear();
}

void UXGestureRecognizerHandler::disposeDelayedEvents()
{
    reset();
}

void UXGestureRecognizerHandler::cancelPendingDelayedEvents()
{
    // The held-back click and the drag hold stay armed. This runs for every recognised gesture,
    // and clearing the click here would lose a single click whenever another gesture was
    // recognised during its wait.
    cancelTimer(_delayedLongPressForDown);
}

void UXGestureRecognizerHandler::dispose()
{
    // The timers go before the object is marked disposed by the base class; the timer block also
    // checks isDisposed() and then delivers nothing.
    disposeDelayedEvents();
    HVObject::dispose();
}

bool UXGestureRecognizerHandler::commitInteractionWithGesture(UXGesture gesture, QEvent *event)
{
    // The gesture is a by-value copy, so the caller's record does not keep a pointer to an event
    // that may live only for this call.
    gesture.event = event;
    return commitInteractionWithGesture(gesture);
}

bool UXGestureRecognizerHandler::commitInteractionWithGesture(UXGesture gesture)
{
    if (gesture.phase == UXGesturePhaseRecognized)
        cancelPendingDelayedEvents();
    // A cross-cast from the widget to its gesture interface. It gives null when the view is gone
    // or does not implement the interface, and the gesture then counts as not handled.
    auto *view = dynamic_cast<UXGestureRecognizerView *>(_view.data());
    return view ? view->interactionWithGesture(gesture) : false;
}

std::shared_ptr<HVDispatchTimer> UXGestureRecognizerHandler::scheduleDelayedGesture(
    double delay, const UXGesture &gesture, const QEvent *event,
    std::shared_ptr<HVDispatchTimer> UXGestureRecognizerHandler::*slot)
{
    // The event that armed the gesture is gone when the timer fires; a copy goes with it.
    std::shared_ptr<QEvent> eventCopy(event ? event->clone() : nullptr);
    // Weak, so that a pending timer does not prolong the handler's life.
    std::weak_ptr<UXGestureRecognizerHandler> weakSelf =
        std::static_pointer_cast<UXGestureRecognizerHandler>(shared_from_this());
    // The block must know its own timer, which does not exist until the scheduling call returns.
    // This shared box is filled in afterwards, and holds the timer weakly so that the block does
    // not own it.
    auto firing = std::make_shared<std::weak_ptr<HVDispatchTimer>>();
    auto timer = HVDispatchTimer::scheduleWithDelay(delay, [weakSelf, gesture, eventCopy, firing, slot] {
        auto self = weakSelf.lock();
        if (!self || self->isDisposed())
            return;
        // Once fired, the timer is no longer pending: later drags are not swallowed for it.
        if ((self.get()->*slot) == firing->lock())
            (self.get()->*slot).reset();
        // Type 0 occurs when double clicks are accepted but single clicks are not: the timer then
        // occupies the slot for the interval and delivers nothing.
        if (gesture.type)
            self->commitInteractionWithGesture(gesture, eventCopy.get());
    });
    *firing = timer;
    return timer;
}

std::uint64_t UXGestureRecognizerHandler::countClickOfMouseDown(const QMouseEvent *event)
{
    // Time and place are compared with the previous press, not the first one. With an interval of
    // 0.4 s, presses in place at 0.0, 0.3 and 0.6 s count 1, 2 and 3. The distance is tested per
    // axis, so with a limit of 5 a shift of 4 in both x and y still continues the series.
    const double now = HVDispatchTimer::now();
    const CGPoint inWindow = locationInWindowOfEvent(_view.data(), event);
    const double distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const bool continues = _clickCount > 0 && now - _lastMouseDownTime <= doubleClickInterval()
                           && std::abs(inWindow.x - _lastMouseDownWindowPoint.x) <= distance
                           && std::abs(inWindow.y - _lastMouseDownWindowPoint.y) <= distance;
    _clickCount = continues ? _clickCount + 1 : 1;
    _lastMouseDownTime = now;
    _lastMouseDownWindowPoint = inWindow;
    return _clickCount;
}

bool UXGestureRecognizerHandler::mouseMoved(QMouseEvent *event)
{
    QWidget *view = _view.data();
    QWidget *window = windowOfView(view);
    // Hover goes only to the focused view of the active window; other views answer false even when
    // their window delivers moves.
    if (!event || !window || !window->isActiveWindow() || !isFirstResponder(view))
        return false;
    UXGesture gesture = UXGestureMake(UXGestureTypeHover, UXGesturePhaseBegan, locationInWindowOfEvent(view, event),
                                      locationInViewOfEvent(view, event), CGPointZero);
    return commitInteractionWithGesture(gesture, event);
}

bool UXGestureRecognizerHandler::mouseDown(QMouseEvent *event)
{
    QWidget *view = _view.data();
    if (!event || !view)
        return false;
    // Control-click is the one-button way to ask for the context menu (Control is Meta here).
    // The view gets it as its own right mouse-down, through whatever it does with one.
    if (HVKitAdditions::modifierFlags(event) & HVKitAdditions::HVEventModifierFlagControl) {
        // Its release is no click, nor the second press of a double click.
        _clickCount = 0;
        QMouseEvent rightDown(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                              event->globalPosition(), Qt::RightButton, Qt::RightButton, event->modifiers());
        // Sent synchronously, so the stack event outlives its handling. The press is reported as
        // handled whatever the view did with it.
        QCoreApplication::sendEvent(view, &rightDown);
        return true;
    }
    const std::uint64_t clickCount = countClickOfMouseDown(event);
    const CGPoint location = locationInViewOfEvent(view, event);
    const CGPoint locationInWindow = locationInWindowOfEvent(view, event);
    // The press point stays fixed until the next press and decides whether the release was in
    // place, while the last drag point advances with each delivered drag.
    _mouseDownPoint = location;
    _lastDragPoint = location;

    UXGesture down = UXGestureMake(UXGestureTypeDown, UXGesturePhaseBegan, locationInWindow, location, CGPointZero);
    down.clickCount = clickCount;
    // The down gesture has phase Began, so delivering it does not cancel a long press. The new one
    // is armed only after the view has seen the press.
    const bool answer = commitInteractionWithGesture(down, event);

    if (_acceptedGestures & UXGestureTypeLongPress) {
        UXGesture longPress =
            UXGestureMake(UXGestureTypeLongPress, UXGesturePhaseRecognized, locationInWindow, location, CGPointZero);
        // The long press carries the timestamp of its press, not the time at which the timer
        // fires.
        longPress.timestamp = down.timestamp;
        longPress.clickCount = clickCount;
        cancelTimer(_delayedLongPressForDown);
        _delayedLongPressForDown = scheduleDelayedGesture(longPressInterval(), longPress, event,
                                                          &UXGestureRecognizerHandler::_delayedLongPressForDown);
    }
    return answer;
}

bool UXGestureRecognizerHandler::rightMouseDown(QMouseEvent *event)
{
    QWidget *view = _view.data();
    if (!event || !view)
        return false;
    // Being recognised, this also cancels a long press still pending from a left press. Right
    // presses do not touch the click count.
    UXGesture gesture = UXGestureMake(UXGestureTypeContextMenu, UXGesturePhaseRecognized,
                                      locationInWindowOfEvent(view, event), locationInViewOfEvent(view, event),
                                      CGPointZero);
    return commitInteractionWithGesture(gesture, event);
}

bool UXGestureRecognizerHandler::mouseDragged(QMouseEvent *event)
{
    QWidget *view = _view.data();
    if (!event || !view)
        return false;
    const CGPoint location = locationInViewOfEvent(view, event);
    // Measured from the last delivered drag, so swallowed moves add up: 3 points are held back,
    // and 2 more in the same direction arrive as one drag of 5.
    const CGPoint translation = CGPointSubtract(location, _lastDragPoint);
    if ((_delayedLongPressForDown || _delayedLongPressForDrag) && CGPointGetMagnitude(translation) < 4.0)
        return false;

    _lastDragPoint = location;
    // Movement past the threshold rules out a long press for this mouse-down.
    cancelTimer(_delayedLongPressForDown);
    const CGPoint locationInWindow = locationInWindowOfEvent(view, event);
    UXGesture drag = UXGestureMake(UXGestureTypeDrag, UXGesturePhaseContinuing, locationInWindow, location, translation);
    drag.clickCount = _clickCount;
    const bool answer = commitInteractionWithGesture(drag, event);

    if (_acceptedGestures & UXGestureTypeDragHold) {
        UXGesture hold =
            UXGestureMake(UXGestureTypeDragHold, UXGesturePhaseRecognized, locationInWindow, location, CGPointZero);
        hold.timestamp = drag.timestamp;
        hold.clickCount = drag.clickCount;
        // Each delivered drag restarts the wait, so the hold comes one second after the last of
        // them. Swallowed jitter returns earlier and does not restart it.
        cancelTimer(_delayedLongPressForDrag);
        // A fixed second: holding still during a drag is a slower decision than a long press.
        _delayedLongPressForDrag =
            scheduleDelayedGesture(1.0, hold, event, &UXGestureRecognizerHandler::_delayedLongPressForDrag);
    }
    return answer;
}

bool UXGestureRecognizerHandler::mouseUp(QMouseEvent *event)
{
    QWidget *view = _view.data();
    if (!event || !view)
        return false;
    const CGPoint location = locationInViewOfEvent(view, event);
    const CGPoint locationInWindow = locationInWindowOfEvent(view, event);
    const std::uint64_t clickCount = _clickCount;
    // Compares only the end points: a drag that returns to within 1.0 point of the press still
    // counts as in place.
    const bool inPlace = CGPointGetDistance(location, _mouseDownPoint) < 1.0;
    const bool singleClick = inPlace && clickCount == 1;
    const bool doubleClick = inPlace && clickCount == 2;

    // Stays 0 when the click is not an accepted gesture, when the mouse moved away, or for a third
    // and later click of a series.
    std::uint64_t clickType = 0;
    if (singleClick && (_acceptedGestures & UXGestureTypeClick))
        clickType = UXGestureTypeClick;
    else if (doubleClick && (_acceptedGestures & UXGestureTypeDoubleClick))
        clickType = UXGestureTypeDoubleClick;
    UXGesture click = UXGestureMake(clickType, UXGesturePhaseRecognized, locationInWindow, location, CGPointZero);

    const CGPoint translation = CGPointSubtract(location, _lastDragPoint);
    _lastDragPoint = location;
    // The up gesture is recognised exactly when this release makes an accepted click, and it
    // reaches the view before the click does.
    UXGesture up = UXGestureMake(UXGestureTypeUp, clickType ? UXGesturePhaseRecognized : UXGesturePhaseContinuing,
                                 locationInWindow, location, translation);
    up.clickCount = clickCount;
    const bool upAnswer = commitInteractionWithGesture(up, event);

    // Needed even after a recognised up, which cancels the long press but not the drag hold.
    cancelTimer(_delayedLongPressForDrag);
    cancelTimer(_delayedLongPressForDown);

    if (singleClick && (_acceptedGestures & UXGestureTypeDoubleClick)) {
        // Held back for one double-click interval: a second click makes it a double click. A
        // click still held back from an earlier press elsewhere stays due and is delivered at
        // its own time; only the newest one can still become a double click.
        if (_delayedClickForDoubleClick) {
            // A timer that nobody but this list still owns is taken as finished and dropped, which
            // keeps the list from growing with old clicks.
            std::erase_if(_supersededDelayedClicks, [](const auto &timer) { return timer.use_count() <= 1; });
            _supersededDelayedClicks.push_back(std::move(_delayedClickForDoubleClick));
        }
        _delayedClickForDoubleClick = scheduleDelayedGesture(doubleClickInterval(), click, event,
                                                             &UXGestureRecognizerHandler::_delayedClickForDoubleClick);
        // The click has not been delivered yet, so the release can only report how the up gesture
        // was answered.
        return upAnswer;
    }
    if (singleClick) {
        // Double clicks are not accepted on this path, so a click still held back from a time when
        // they were is cancelled, not delivered late.
        cancelTimer(_delayedClickForDoubleClick);
        return clickType ? commitInteractionWithGesture(click, event) : upAnswer;
    }
    if (doubleClick) {
        // The first click of the pair is withdrawn here. With an interval of 0.4 s, a click
        // released at 0.1 s is due at 0.5 s; a second release at 0.35 s cancels it and the view
        // gets only the double click.
        cancelTimer(_delayedClickForDoubleClick);
        return clickType ? commitInteractionWithGesture(click, event) : upAnswer;
    }
    return upAnswer;
}

bool UXGestureRecognizerHandler::performKeyEquivalent(QKeyEvent *event)
{
    QWidget *view = _view.data();
    if (!event || !view)
        return false;
    // Command combinations are left for shortcut handling, so Ctrl+Left, for instance, makes no
    // arrow gesture.
    if (HVKitAdditions::modifierFlags(event) & HVKitAdditions::HVEventModifierFlagCommand)
        return false;
    if (!isFirstResponder(view))
        return false;
    const KeyGesture key = keyGestureOfKey(event->key());
    if (!key.type || !(_acceptedGestures & key.type))
        return false;
    // Key gestures have no location, which the void points express.
    UXGesture gesture = UXGestureMake(key.type, UXGesturePhaseRecognized, CGPointVoid, CGPointVoid, CGPointZero);
    gesture.keyCode = key.keyCode;
    // The view's answer is not passed on: once an accepted key gesture is delivered, the key
    // counts as used.
    commitInteractionWithGesture(gesture, event);
    return true;
}
