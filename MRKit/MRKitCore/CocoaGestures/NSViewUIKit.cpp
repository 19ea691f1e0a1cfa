/*
 * Turns Qt mouse events into gesture recognition by repeated passes over a list of recognizers.
 * The Qt handlers feed the gesture handler, whose down, drag and up records come back through
 * interactionWithGesture to mouseDown, mouseDragged and mouseUp. Press and release run a detection
 * pass, which ends the recognition, recognizes one candidate or schedules another pass by timer.
 * _duringGestureRecognition spans these passes and decides whether the next press restarts the
 * recognizers.
 */
#include "NSViewUIKit.h"

#include "HVDispatchTimer.h"
#include "HVTraceLog.h"
#include "UIDragGestureRecognizer.h"
#include "UILongPressGestureRecognizer.h"
#include "UXGestureRecognizerHandler.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

NSViewUIKit::NSViewUIKit(QWidget *parent) : UXBaseView(parent)
{
    // The handler counts the clicks; it is asked for no gestures of its own, so it only reports
    // down, drag and up with their click counts.
    _gestureHandler = UXGestureRecognizerHandler::handlerWithView(this);
}

NSViewUIKit::~NSViewUIKit()
{
    // A dispose overridden in a subclass does not run from here, as that part of the object is
    // already gone. dispose leaves the handler alone, so it is disposed separately.
    NSViewUIKit::dispose();
    if (_gestureHandler)
        _gestureHandler->dispose();
}

void NSViewUIKit::addGestureRecognizer(const UIGestureRecognizerPtr &recognizer)
{
    // Keeps null out of the list; loops below call through its entries without a check.
    if (!HVEnsureParameterNotNil(recognizer.get()))
        return;
    _gestureRecognizers.append(recognizer);
}

void NSViewUIKit::removeGestureRecognizer(const UIGestureRecognizerPtr &recognizer)
{
    _gestureRecognizers.removeAll(recognizer);
}

void NSViewUIKit::removeAllGestureRecognizers()
{
    _gestureRecognizers.clear();
}

void NSViewUIKit::cancelAllRecognizers()
{
    for (const UIGestureRecognizerPtr &recognizer : _gestureRecognizers)
        recognizer->cancel();
}

bool NSViewUIKit::containsActiveLongPressRecognizer() const
{
    return !activeRecognizersForClass<UILongPressGestureRecognizer>().isEmpty();
}

bool NSViewUIKit::containsActiveDragRecognizer() const
{
    return !activeRecognizersForClass<UIDragGestureRecognizer>().isEmpty();
}

// ---- Mouse ----

void NSViewUIKit::mouseDown(const UXGesture &event)
{
    // A press while a recognition is under way, such as the second of a double click, carries it
    // on instead of starting over.
    const bool restart = !_duringGestureRecognition;
    // A callback may change the list: walk a copy.
    const QList<UIGestureRecognizerPtr> recognizers = _gestureRecognizers;
    for (const UIGestureRecognizerPtr &recognizer : recognizers) {
        if (restart)
            recognizer->start();
        recognizer->be_takeEvent(&event);
    }
    if (restart)
        configureRecognizerTimeoutDependencies();
    // Set before the pass, which clears it again if it comes to a decision at once.
    _duringGestureRecognition = true;
    be_detectGesturesWithEvent(&event);
}

void NSViewUIKit::mouseDragged(const UXGesture &)
{
    // No pass here: the pending re-examination carries on and the release decides.
    const QList<UIGestureRecognizerPtr> recognizers = _gestureRecognizers;
    for (const UIGestureRecognizerPtr &recognizer : recognizers) {
        if (auto drag = std::dynamic_pointer_cast<UIDragGestureRecognizer>(recognizer))
            drag->setIsDragging(true);
        else
            recognizer->cancel();
    }
}

void NSViewUIKit::mouseUp(const UXGesture &event)
{
    // The release ends the hold, so long presses still active drop out before the pass judges the
    // rest.
    for (const auto &longPress : activeRecognizersForClass<UILongPressGestureRecognizer>())
        longPress->cancel();
    be_detectGesturesWithEvent(&event);
}

void NSViewUIKit::configureRecognizerTimeoutDependencies()
{
    const auto drags = activeRecognizersForClass<UIDragGestureRecognizer>();
    if (drags.isEmpty())
        return;
    double timeout = 3600.0;
    if (containsActiveLongPressRecognizer()) {
        // Starts from 0 so that the longest duration wins: long presses of 0.5 and 0.8 give the
        // drags 0.8. Without an active long press, 3600 stays.
        timeout = 0;
        for (const UIGestureRecognizerPtr &recognizer : _gestureRecognizers) {
            if (auto longPress = std::dynamic_pointer_cast<UILongPressGestureRecognizer>(recognizer))
                timeout = std::max(timeout, longPress->minimumPressDuration());
        }
    }
    for (const auto &drag : drags)
        drag->setBeginDragTimeout(timeout);
}

void NSViewUIKit::be_detectGesturesWithEvent(const UXGesture *event)
{
    // A new pass replaces the waiting one, so no two timers are pending together.
    cancelDelayedDetection();
    if (_monitorGesturesEnabled)
        trace("self.gestureRecognizers", _gestureRecognizers);

    QList<UIGestureRecognizerPtr> candidates;
    const double now = UIGestureRecognizer::currentAbsoluteTime();
    const QList<UIGestureRecognizerPtr> recognizers = _gestureRecognizers;
    for (const UIGestureRecognizerPtr &recognizer : recognizers) {
        // Checked at its turn, since a long press earlier in the loop may have cancelled this one.
        if (!recognizer->isActive())
            continue;
        if (event)
            recognizer->be_takeEvent(event);
        else
            recognizer->be_takeTime(now);
        if (!recognizer->be_matchesNow() && !recognizer->be_mayMatchInFuture()) {
            recognizer->cancel();
            continue;
        }
        if (std::dynamic_pointer_cast<UILongPressGestureRecognizer>(recognizer) && recognizer->be_matchesNow()) {
            // A long press that is due wins over everything that cannot match any more.
            for (const UIGestureRecognizerPtr &other : recognizers) {
                // Works in both directions: earlier recognizers leave the candidates, later ones
                // are cancelled before their turn.
                if (other->isActive() && !other->be_mayMatchInFuture()) {
                    candidates.removeAll(other);
                    other->cancel();
                }
            }
        }
        // A recognizer added twice must count once, or the test for a single candidate below would
        // fail.
        if (!candidates.contains(recognizer))
            candidates.append(recognizer);
    }

    if (_monitorGesturesEnabled) {
        trace("recognizersShortList", candidates);
        if (!candidates.isEmpty())
            HVTrace(QStringLiteral("matchesCount: %1").arg(candidates.size()));
    }

    if (candidates.isEmpty()) {
        _duringGestureRecognition = false;
        return;
    }
    // With a single and a double tap in play, a first click can leave two candidates, so the pass
    // is repeated; once the double tap can no longer match it is cancelled, and the single tap,
    // now alone, is recognized.
    if (candidates.size() == 1 && candidates.first()->be_matchesNow()) {
        // Cleared before the call, so code run by it finds the recognition over; candidates keeps
        // the recognizer alive even if that code removes it from the view.
        _duringGestureRecognition = false;
        candidates.first()->_delayedUpdateGesture();
        return;
    }
    scheduleDelayedDetection();
}

void NSViewUIKit::cancelDelayedDetection()
{
    if (_delayedDetection) {
        _delayedDetection->cancel();
        _delayedDetection.reset();
    }
}

void NSViewUIKit::scheduleDelayedDetection()
{
    // The timer may fire after the view is destroyed; the guarded pointer is null by then.
    QPointer<NSViewUIKit> view(this);
    _delayedDetection = HVDispatchTimer::scheduleWithDelay(0.1, [view] {
        if (view) {
            // Dropped before the pass, so that the pass does not cancel the timer that is running
            // it.
            view->_delayedDetection.reset();
            view->be_detectGesturesWithEvent(nullptr);
        }
    });
}

void NSViewUIKit::trace(const char *name, const QList<UIGestureRecognizerPtr> &list) const
{
    QStringList descriptions;
    for (const UIGestureRecognizerPtr &recognizer : list)
        descriptions.append(recognizer->description());
    HVTrace(QStringLiteral("%1 0x%2 (%3)")
                .arg(QString::fromUtf8(name))
                .arg(quintptr(&list), 0, 16)
                .arg(descriptions.join(QStringLiteral(", "))));
}

// ---- Cursor ----

void NSViewUIKit::setCursor(const QCursor &cursor)
{
    // QWidget::setCursor is not virtual: a call through a QWidget pointer bypasses this method and
    // leaves _activeCursor as it was.
    if (_activeCursor && *_activeCursor == cursor)
        return;
    _activeCursor = cursor;
    ++_cursorRectResets;
    // The whole view shows it, at once.
    QWidget::setCursor(cursor);
}

// May run more than once, as the destructor calls it again; both steps do nothing on a view
// already emptied.
void NSViewUIKit::dispose()
{
    cancelDelayedDetection();
    removeAllGestureRecognizers();
}

// ---- Events ----

bool NSViewUIKit::interactionWithGesture(UXGesture gesture)
{
    switch (gesture.type) {
    case UXGestureTypeDown:
        mouseDown(gesture);
        return true;
    case UXGestureTypeDrag:
        mouseDragged(gesture);
        return true;
    case UXGestureTypeUp:
        mouseUp(gesture);
        return true;
    default:
        return false;
    }
}

void NSViewUIKit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        _gestureHandler->rightMouseDown(event);
    } else if (event->button() == Qt::LeftButton) {
        _lastLeftPressTimestamp = event->timestamp();
        _gestureHandler->mouseDown(event);
    }
    event->accept();
}

void NSViewUIKit::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    // Qt may send the double click after the press of the same click (same time stamp) or in
    // its place; only a press not yet seen counts, so the handler's click count stays right.
    if (event->button() == Qt::LeftButton && _lastLeftPressTimestamp && *_lastLeftPressTimestamp == event->timestamp())
        return;
    // Right double clicks come here too; their time stamps are not kept, so they are passed on as
    // further presses.
    mousePressEvent(event);
}

void NSViewUIKit::mouseMoveEvent(QMouseEvent *event)
{
    // button() is NoButton for a move event, so the held buttons are asked; moves without the left
    // one are not passed on.
    if (event->buttons() & Qt::LeftButton)
        _gestureHandler->mouseDragged(event);
    event->accept();
}

void NSViewUIKit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _gestureHandler->mouseUp(event);
    event->accept();
}
