#pragma once

#include "CGGeometry.h"

#include <memory>

class HVDispatchTimer;

// What the scroll wheel has moved since the map last followed it, and the timer that makes the
// map follow. Wheel events only add to the offset; the geo view moves the map by it at most every
// 0.1 s. The view owns the state and stops the timer when it is disposed. Main thread only.
class ScrollState
{
public:
    ScrollState() = default;
    ~ScrollState();
    ScrollState(const ScrollState &) = delete;
    ScrollState &operator=(const ScrollState &) = delete;

    CGPoint offset() const { return _offset; }
    void setOffset(CGPoint offset) { _offset = offset; }
    // Adds the delta to the offset.
    void offset(CGPoint delta);

    const std::shared_ptr<HVDispatchTimer> &updateTimer() const { return _updateTimer; }
    // Cancels the timer replaced.
    void setUpdateTimer(std::shared_ptr<HVDispatchTimer> timer);

private:
    CGPoint _offset = CGPointZero;
    std::shared_ptr<HVDispatchTimer> _updateTimer;
};
