#pragma once

#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <limits>

namespace platform {

// A deadline for delayed dispatch, timers and waits: a point on the monotonic clock (which
// never jumps) or on the wall clock (which follows changes of the system time), both read from
// Clock::current(), or "forever".
class DispatchTime
{
public:
    static constexpr std::int64_t foreverNanoseconds = std::numeric_limits<std::int64_t>::max();

    // Now, on the monotonic clock.
    static DispatchTime now();
    static DispatchTime forever() { return DispatchTime(foreverNanoseconds, false); }
    // Now plus the delay, cut to whole nanoseconds; a negative delay is a deadline in the past.
    static DispatchTime afterSeconds(double seconds, bool wallClock = false);
    // The date on the wall clock.
    static DispatchTime atDate(Date date);
    static DispatchTime fromNanoseconds(std::int64_t nanoseconds, bool wallClock)
    {
        return DispatchTime(nanoseconds, wallClock);
    }

    bool isForever() const { return _nanoseconds == foreverNanoseconds; }
    bool isWallClock() const { return _wall; }
    std::int64_t nanoseconds() const { return _nanoseconds; }

    // Nanoseconds from now until the deadline on its own clock; 0 or less once it has passed.
    std::int64_t remainingNanoseconds() const;
    bool hasPassed() const { return !isForever() && remainingNanoseconds() <= 0; }

private:
    DispatchTime(std::int64_t nanoseconds, bool wall)
        : _nanoseconds(nanoseconds)
        , _wall(wall)
    {
    }

    std::int64_t _nanoseconds;
    bool _wall;
};

} // namespace platform
