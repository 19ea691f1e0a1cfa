/*
 * Turns Qt's mouse and key events into changes of the chart's selection and of the highlighted
 * row. The Qt overrides record the event under way and pass it to handlers, and the mouse handlers
 * reduce it to a position and a mode for trackForEvent. That method works on a copy of the graph
 * view's selection range, in fractions of the selection row's width, and hands the copy back. It
 * acts only while the view is first responder, which is why pressing and entering call
 * startTracking before they track. The hit tests at the end find the row or data object nearest to
 * a point.
 */
#include "HVGraphRowsView.h"

#include "Event+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVFloatRange.h"
#include "HVGraphRow.h"
#include "HVGraphView.h"
#include "HVMutableFloatRange.h"
#include "View+HVKitAdditions.h"

#include "Platform/Foundation/Clock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>

namespace HVGraphRowsViewTracking {

// The starting distance of the searches. A row has to be strictly nearer than this to be found at
// all.
constexpr double Unreachable = 9999999.999999;

// Absolute time in seconds on the replaceable clock.
double now()
{
    return double(platform::Clock::current().wallNanoseconds()) / 1e9;
}

// Remembers the event under way, for the modifier tests of what it triggers.
class CurrentEventScope
{
public:
    // The member order matters: _previous reads the slot before the body overwrites it.
    CurrentEventScope(const QInputEvent **slot, const QInputEvent *event) : _slot(slot), _previous(*slot)
    {
        *slot = event;
    }
    // Puts back the outer event instead of null. keyPressEvent and performKeyEquivalent both open
    // a scope for the same event, and the outer one must still be current when the inner one ends.
    ~CurrentEventScope() { *_slot = _previous; }

private:
    const QInputEvent **_slot;
    const QInputEvent *_previous;
};

} // namespace HVGraphRowsViewTracking

using namespace HVKitAdditions;

std::uint64_t HVGraphRowsView::currentModifierFlags() const
{
    if (_currentEvent)
        return modifierFlags(_currentEvent);
    // Outside an event the keyboard state is wrapped in a made-up key event, so that both cases go
    // through the same flag conversion.
    QKeyEvent now(QEvent::KeyPress, 0, QApplication::keyboardModifiers());
    return modifierFlags(&now);
}

bool HVGraphRowsView::currentModifiersDown(std::uint64_t mask) const
{
    if (_currentEvent)
        return modifiersDown(_currentEvent, mask);
    QKeyEvent now(QEvent::KeyPress, 0, QApplication::keyboardModifiers());
    return modifiersDown(&now, mask);
}

void HVGraphRowsView::startTracking()
{
    // Without mouse tracking Qt sends move events only while a button is held, and hovering would
    // do nothing.
    setMouseTracking(true);
    if (window())
        window()->setAttribute(Qt::WA_MouseTracking, true);
    setFocus(Qt::MouseFocusReason);
    // Off screen and in windows that are not active Qt gives no focus; the view is the chart's
    // responder all the same.
    becomeFirstResponder();
}

// ---- Qt's events ----

void HVGraphRowsView::mousePressEvent(QMouseEvent *event)
{
    const HVGraphRowsViewTracking::CurrentEventScope scope(&_currentEvent, event);
    if (event->button() == Qt::LeftButton) {
        // Remembered so that mouseReleaseEvent handles only a release whose press arrived here;
        // others go to the base class.
        _mouseButtonDown = true;
        mouseDown(event);
        event->accept();
        return;
    }
    // The right button opens the menu through the context-menu event.
    HVBackgroundView::mousePressEvent(event);
}

void HVGraphRowsView::mouseMoveEvent(QMouseEvent *event)
{
    const HVGraphRowsViewTracking::CurrentEventScope scope(&_currentEvent, event);
    // A move reports no single button, so the held buttons decide between a drag and a hover.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
    else
        mouseMoved(event);
}

void HVGraphRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    const HVGraphRowsViewTracking::CurrentEventScope scope(&_currentEvent, event);
    if (event->button() == Qt::LeftButton && _mouseButtonDown) {
        _mouseButtonDown = false;
        mouseUp(event);
        event->accept();
        return;
    }
    HVBackgroundView::mouseReleaseEvent(event);
}

void HVGraphRowsView::enterEvent(QEnterEvent *event)
{
    const HVGraphRowsViewTracking::CurrentEventScope scope(&_currentEvent, event);
    mouseEntered(event);
}

void HVGraphRowsView::leaveEvent(QEvent *event)
{
    mouseExited(event);
}

void HVGraphRowsView::contextMenuEvent(QContextMenuEvent *event)
{
    // Ignoring the event lets Qt offer it to the parent widget.
    if (!_chartView || !_chartView->hasData()) {
        event->ignore();
        return;
    }
    // Brought up to date before it is shown, as popup returns at once and the menu is already on
    // its way to the screen.
    updateContextMenu();
    menu()->popup(event->globalPos());
    event->accept();
}

void HVGraphRowsView::keyPressEvent(QKeyEvent *event)
{
    const HVGraphRowsViewTracking::CurrentEventScope scope(&_currentEvent, event);
    // Keys that are not handled fall through to the base class.
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    HVBackgroundView::keyPressEvent(event);
}

// ---- Handlers ----

void HVGraphRowsView::mouseDown(QMouseEvent *event)
{
    if (!_chartView || !_chartView->hasData())
        return;
    // Control with the left button stands for a right click. It returns before tracking starts, so
    // opening the menu leaves the selection as it is.
    if (modifiersDown(event, HVEventModifierFlagControl)) {
        rightMouseDown(event);
        return;
    }
    startTracking();
    trackForEvent(event->position(), HVEventModePress);
}

void HVGraphRowsView::rightMouseDown(QMouseEvent *event)
{
    QMenu *contextMenu = menu();
    if (!contextMenu)
        return;
    updateContextMenu();
    contextMenu->popup(event->globalPosition().toPoint());
}

void HVGraphRowsView::mouseDragged(QMouseEvent *event)
{
    // With Option held each move counts as a new press: the selection stays a single point that
    // follows the pointer, and the start value for a later plain drag moves along with it.
    trackForEvent(event->position(), modifiersDown(event, HVEventModifierFlagOption) ? HVEventModePress : HVEventModeDrag);
}

void HVGraphRowsView::mouseUp(QMouseEvent *event)
{
    // A release changes no bounds. trackForEvent sets the same range again and redraws.
    trackForEvent(event->position(), HVEventModeRelease);
}

void HVGraphRowsView::mouseMoved(QMouseEvent *event)
{
    trackForEvent(event->position(), HVEventModeHover);
}

void HVGraphRowsView::mouseEntered(QEnterEvent *event)
{
    startTracking();
    trackForEvent(event->position(), HVEventModeHover);
}

void HVGraphRowsView::mouseExited(QEvent *)
{
    // The position lies outside the view and the mode says exit, so the highlight goes while the
    // selection stays.
    trackForEvent(QPointF(-1, -1), HVEventModeExit);
}

// ---- Tracking ----

void HVGraphRowsView::trackForEvent(const QPointF &position, HVEventMode mode)
{
    HVGraphView *graphView = this->graphView();
    if (mode == HVEventModeInvalid)
        HVDebugBreak(hvdebug::comparisonText("mode", "!=", "HVEventModeInvalid", mode, HVEventModeInvalid));
    if (!graphView)
        return;
    const auto current = graphView->selectionRange();
    if (!current)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("_graphView.selectionRange")));
    // Without first responder status nothing changes, neither the selection nor the highlight,
    // whatever the mode.
    if (!isFirstResponder())
        return;

    // y-up, in this view.
    const CGPoint point = CGPointMake(position.x(), height() - position.y());
    // The work is done on a copy, so the graph view's range changes only through setSelectionRange
    // at the end. A missing range is replaced by an empty one.
    auto selection = current ? current->mutableCopy() : HVFloatRange::floatRangeEmpty()->mutableCopy();
    const auto resetSelection = [&] {
        selection->setLocation(HVFloatRange::floatRangeEmpty()->location());
        selection->setLength(0);
    };

    // Tested in Qt's y-down coordinates, with the edges counted as inside. Leaving during a drag
    // keeps the range last reached, since the unchanged copy is set again.
    const bool inside = position.x() >= 0 && position.y() >= 0 && position.x() <= width() && position.y() <= height();
    if (mode == HVEventModeExit || !inside) {
        _hiliteRow.reset();
    } else if (mode == HVEventModeInvalid) {
        resetSelection();
        _hiliteRow.reset();
    } else {
        const auto selectionRow = graphView->selectionRow();
        const double rowWidth = selectionRow ? selectionRow->drawRect().size.width : 0;
        // Without a selection row, its data or a positive width there is no scale to divide by, so
        // the selection is emptied.
        if (!selectionRow || !selectionRow->hasData() || rowWidth <= 0) {
            resetSelection();
        } else {
            // For example, x = 150 in a row 600 wide gives 0.25.
            const double fraction = point.x / rowWidth;
            switch (mode) {
            case HVEventModePress:
            case HVEventModePressWithoutSuppression:
                // The fixed end of a drag that may follow.
                _selectionTrackingStartValue = fraction;
                selection->setMinValue(fraction);
                selection->setMaxValue(fraction);
                // Starts the quiet period in which hovering leaves the clicked point alone. The
                // variant without suppression skips this, so a hover may move the point sooner.
                if (mode == HVEventModePress) {
                    _selectionTrackingClickHoverSupressionTimestamp = HVGraphRowsViewTracking::now();
                    _selectionTrackingClickHoverSupressionPosition = point.x;
                }
                _hiliteRow = nearestDataRowForViewPoint(point);
                break;
            case HVEventModeDrag:
                // Starts again from the fixed end on each move, so the range can shrink and flip
                // sides. With a start of 0.6, a pointer at 0.4 moves the lower bound to 0.4, and a
                // pointer at 0.7 moves the upper bound to 0.7.
                selection->setValue(_selectionTrackingStartValue);
                if (_selectionTrackingStartValue > fraction)
                    selection->setMinValue(fraction);
                else
                    selection->setMaxValue(fraction);
                break;
            case HVEventModeHover:
                // Only a selection of zero length follows the pointer; a range that was dragged
                // open survives hovering.
                if (current && current->length() == 0) {
                    const bool expired = HVGraphRowsViewTracking::now() >
                                         _selectionTrackingClickHoverSupressionTimestamp + HoverSuppressionInterval;
                    const bool farAway = std::abs(point.x - _selectionTrackingClickHoverSupressionPosition) >
                                         HoverSuppressionDistance;
                    // Either condition ends the quiet period: enough time since the click, or
                    // enough horizontal distance from it.
                    if (expired || farAway) {
                        // Cleared to values that count as expired and far away, so later hovers
                        // pass at once until the next press.
                        _selectionTrackingClickHoverSupressionTimestamp = 0;
                        _selectionTrackingClickHoverSupressionPosition = std::numeric_limits<double>::lowest();
                        _selectionTrackingStartValue = fraction;
                        selection->setValue(fraction);
                        _hiliteRow = nearestDataRowForViewPoint(point);
                    }
                }
                break;
            default:
                break;
            }
        }
    }
    graphView->setSelectionRange(selection);
    setNeedsDisplay();
}

void HVGraphRowsView::moveSelectionToDirection(int direction)
{
    HVGraphView *graphView = this->graphView();
    if (!graphView || width() <= 0)
        return;
    // One pixel as a fraction of the view: a width of 500 gives 0.002. Option takes the fixed
    // larger step instead.
    const double step = currentModifiersDown(HVEventModifierFlagOption) ? OptionStep : 1.0 / width();
    const auto current = graphView->selectionRange();
    auto selection = current->mutableCopy();
    // From no selection a step starts at the left edge: right selects one step, left 0.
    if (current->isEmpty()) {
        selection->setValue(direction < 1 ? 0.0 : std::min(step, 1.0));
        graphView->setSelectionRange(selection);
        return;
    }
    // A step leaves from the end that lies in its direction and is held within 0 to 1. From 0.2 to
    // 0.5 with a step of 0.002, right gives 0.502 and left 0.198.
    const double value = direction < 1 ? std::max(selection->minValue() - step, 0.0)
                                       : std::min(selection->maxValue() + step, 1.0);
    // Shift moves only the end in the step's direction, so the selection grows, in the example to
    // 0.2 to 0.502. Without Shift it collapses to the new value.
    if (currentModifiersDown(HVEventModifierFlagShift)) {
        if (direction > 0)
            selection->setMaxValue(value);
        else
            selection->setMinValue(value);
    } else {
        selection->setValue(value);
    }
    graphView->setSelectionRange(selection);
}

bool HVGraphRowsView::isKeyResponder() const
{
    // A focused superview is enough, so the keys also work when the focus sits on a view around
    // this one.
    return _isFirstResponder || HVKitViewAdditions::anySuperViewIsFirstResponder(this);
}

bool HVGraphRowsView::performKeyEquivalent(QKeyEvent *event)
{
    HVGraphChartView *chart = _chartView;
    if (!chart || !isKeyResponder())
        return false;
    // Needed here as well, because the modifier tests in moveSelectionToDirection read the current
    // event and this method can be called without keyPressEvent.
    const HVGraphRowsViewTracking::CurrentEventScope scope(&_currentEvent, event);
    const bool keyDownEvent = event->type() == QEvent::KeyPress;
    const int key = event->key();
    if (keyDownEvent && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        chart->deleteBackward();
        return true;
    }
    if (keyDownEvent && keyCodeIgnoringModifiers(event) == 'a' && modifiersDown(event, HVEventModifierFlagCommand)) {
        chart->selectAll();
        return true;
    }
    // The arrows are taken with any modifiers, as Option and Shift only change how the step is
    // made.
    if (keyDownEvent && key == Qt::Key_Left) {
        moveLeft();
        return true;
    }
    if (keyDownEvent && key == Qt::Key_Right) {
        moveRight();
        return true;
    }
    return false;
}

// ---- Hit testing ----

std::shared_ptr<HVGraphRow> HVGraphRowsView::nearestDataRowForViewPoint(CGPoint point)
{
    HVGraphChartView *chart = _chartView;
    if (!chart || !chart->hasData())
        return nullptr;
    std::shared_ptr<HVGraphRow> nearest;
    double best = HVGraphRowsViewTracking::Unreachable;
    for (const auto &row : chart->chartRows()) {
        // Rows of a non-primary type and rows with a grid range of 0 take no part in hit testing.
        if (!row->isPrimaryType() || row->primaryGridRange() == 0)
            continue;
        // The row's own measure, searched from the pointer's x outwards.
        const double distance = HVGraphPathDistance::distanceToViewPoint(*row, point, _sortedPaths);
        // Strictly less, so of two rows at the same distance the earlier one in chartRows wins.
        if (distance < best) {
            best = distance;
            nearest = row;
        }
    }
    return nearest;
}

platform::ObjectPtr HVGraphRowsView::dataObjectForViewPoint(CGPoint point)
{
    const auto row = nearestDataRowForViewPoint(point);
    if (!row)
        return nullptr;
    if (!row->isPrimaryType())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[row isPrimaryType]")));
    double distance = HVGraphRowsViewTracking::Unreachable;
    const platform::ObjectPtr object = row->dataPointForViewPoint(point, &distance);
    if (!object || !_chartView)
        return nullptr;
    // The row's object counts only if the chart lists it among its own data points; otherwise the
    // answer is null.
    return _chartView->dataPointsAsArray().contains(object) ? object : nullptr;
}
