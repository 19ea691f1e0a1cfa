/*
 * Follows a press to its release; the dragging flag comes from outside, through setIsDragging, not
 * from the events.
 */
#include "UIDragGestureRecognizer.h"

std::shared_ptr<UIDragGestureRecognizer> UIDragGestureRecognizer::gestureRecognizerWithCallbackBlock(CallbackBlock block)
{
    return std::make_shared<UIDragGestureRecognizer>(std::move(block));
}

void UIDragGestureRecognizer::be_takeEvent(const UXGesture *event)
{
    UIGestureRecognizer::be_takeEvent(event);
    if (!event)
        return;
    if (event->type == UXGestureTypeDown)
        _mayMatchInFuture = true;
    else if (_isDragging && event->type == UXGestureTypeUp)
        _matchesNow = true;
    else
        cancel();
}

bool UIDragGestureRecognizer::be_mayMatchInFuture() const
{
    // With a timeout of 2 s, a press at 100 can still match before 102; dragging lifts that limit.
    return _mayMatchInFuture && (initialTime() + _beginDragTimeout > updateTime() || _isDragging);
}

void UIDragGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    _matchesNow = false;
    _mayMatchInFuture = false;
    _isDragging = false;
    // start() and cancel() also land here, so a custom timeout must be set again after them.
    _beginDragTimeout = 3600.0;
}
