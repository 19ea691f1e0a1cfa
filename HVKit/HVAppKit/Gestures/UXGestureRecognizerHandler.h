#pragma once

#include "HVObject.h"
#include "UXGesture.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class HVDispatchTimer;
class QKeyEvent;
class QMouseEvent;

// Turns the raw mouse and key events of one view into gestures (hover, down, drag, up, click,
// double click, long press, hold during a drag, context menu and five key gestures) and hands
// each to the view's interactionWithGesture(). Clicks, double clicks and long presses are told
// apart by time (the desktop's double-click interval, on the platform clock) and by movement:
// a press released less than 1.0 point away is a click; drags shorter than 4.0 points are
// swallowed while a long press or a drag hold is pending.
//
// The view is any widget that is also a UXGestureRecognizerView; it is held weakly, so a timer
// that fires after the view is gone delivers to nobody. The view forwards its Qt events to the
// entries below (UXGestureView shows how): mouseMoved for moves without a button, mouseDown and
// rightMouseDown for presses (and for Qt's double-click event, which stands in for the second
// press), mouseDragged for moves with the left button, mouseUp for the left release and
// performKeyEquivalent for key presses. The handler counts clicks itself.
//
// Main thread only; the three timers fire on the main queue.
class UXGestureRecognizerHandler : public HVObject
{
public:
    // Use handlerWithView, which also sends setup().
    explicit UXGestureRecognizerHandler(QWidget *view);
    ~UXGestureRecognizerHandler() override;

    static std::shared_ptr<UXGestureRecognizerHandler> handlerWithView(QWidget *view);
    // A hook for subclasses; does nothing here.
    virtual void setup() {}

    QWidget *view() const { return _view.data(); }
    std::uint64_t acceptedGestures() const { return _acceptedGestures; }
    // Also turns mouse-moved events on or off for the hover bit; the view should be in a window.
    void setAcceptedGestures(std::uint64_t acceptedGestures);

    bool mouseMoved(QMouseEvent *event);
    bool mouseDown(QMouseEvent *event);
    bool rightMouseDown(QMouseEvent *event);
    bool mouseDragged(QMouseEvent *event);
    bool mouseUp(QMouseEvent *event);
    bool performKeyEquivalent(QKeyEvent *event);

    // The delay of the long press after a mouse-down: the double-click interval.
    virtual double longPressInterval() const;
    // The desktop's double-click interval in seconds.
    static double doubleClickInterval();

    // Cancel and drop all three timers.
    void reset();
    void disposeDelayedEvents();
    // Cancels and drops the long press of the mouse-down only.
    void cancelPendingDelayedEvents();

    // Delivers the gesture with the event in its record for the call.
    bool commitInteractionWithGesture(UXGesture gesture, QEvent *event);
    // A recognised gesture first drops the pending long press of the mouse-down.
    bool commitInteractionWithGesture(UXGesture gesture);

    void dispose() override;

    // The view's window when the view is in one: the top-level it is placed in, or the view
    // itself once shown as a window. Null for a view that is in no window.
    static QWidget *windowOfView(const QWidget *view);
    // The view's location of a mouse event, in y-up window and view coordinates (the view's
    // coordinates run y-down when its "flipped" property is true).
    static CGPoint locationInWindowOfEvent(const QWidget *view, const QMouseEvent *event);
    static CGPoint locationInViewOfEvent(const QWidget *view, const QMouseEvent *event);

private:
    // A one-shot main-queue timer that delivers the gesture with a copy of the event, and drops
    // itself from the slot once fired. A gesture of type 0 delivers nothing.
    std::shared_ptr<HVDispatchTimer> scheduleDelayedGesture(double delay, const UXGesture &gesture,
                                                            const QEvent *event,
                                                            std::shared_ptr<HVDispatchTimer> UXGestureRecognizerHandler::*slot);
    static void cancelTimer(std::shared_ptr<HVDispatchTimer> &timer);
    std::uint64_t countClickOfMouseDown(const QMouseEvent *event);

    QPointer<QWidget> _view;
    CGPoint _mouseDownPoint;
    CGPoint _lastDragPoint;
    std::shared_ptr<HVDispatchTimer> _delayedClickForDoubleClick;
    std::shared_ptr<HVDispatchTimer> _delayedLongPressForDown;
    std::shared_ptr<HVDispatchTimer> _delayedLongPressForDrag;
    // Delayed clicks of earlier presses that a newer single click replaced; still due.
    std::vector<std::shared_ptr<HVDispatchTimer>> _supersededDelayedClicks;
    QUuid _acceptsMouseMovedEventsToken;
    std::uint64_t _acceptedGestures = 0;

    // Qt events carry no click count: presses within the double-click interval and distance of
    // the previous press count up; drags and the release carry the count of their press.
    std::uint64_t _clickCount = 0;
    double _lastMouseDownTime = 0;
    CGPoint _lastMouseDownWindowPoint;
};
