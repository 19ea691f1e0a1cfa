/*
 * Sums wheel deltas and holds one timer, cancelled when another or null replaces it, but not when
 * set again.
 */
#include "ScrollState.h"

#include "HVDispatchTimer.h"

ScrollState::~ScrollState()
{
    setUpdateTimer(nullptr);
}

void ScrollState::offset(CGPoint delta)
{
    _offset.x += delta.x;
    _offset.y += delta.y;
}

void ScrollState::setUpdateTimer(std::shared_ptr<HVDispatchTimer> timer)
{
    if (_updateTimer && _updateTimer != timer)
        _updateTimer->cancel();
    _updateTimer = std::move(timer);
}
