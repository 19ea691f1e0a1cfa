#include "Platform/Dispatch/DispatchTime.h"

#include "Platform/Foundation/Clock.h"

#include <cmath>

namespace platform {

namespace {

std::int64_t clockNow(bool wall)
{
    const Clock &clock = Clock::current();
    return wall ? clock.wallNanoseconds() : clock.monotonicNanoseconds();
}

// base + delta without overflow: a sum beyond the range is "forever", one below it the
// earliest representable time.
std::int64_t addSaturating(std::int64_t base, std::int64_t delta)
{
    std::int64_t sum;
    if (__builtin_add_overflow(base, delta, &sum))
        return delta > 0 ? DispatchTime::foreverNanoseconds : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace

DispatchTime DispatchTime::now()
{
    return DispatchTime(clockNow(false), false);
}

DispatchTime DispatchTime::afterSeconds(double seconds, bool wallClock)
{
    const std::int64_t base = clockNow(wallClock);
    // A NaN delay has no sensible meaning; it is taken as "now" rather than left undefined.
    if (std::isnan(seconds))
        return DispatchTime(base, wallClock);
    const double nanoseconds = std::trunc(seconds * 1e9);
    if (nanoseconds >= 9.2e18)
        return forever();
    if (nanoseconds <= -9.2e18)
        return DispatchTime(std::numeric_limits<std::int64_t>::min(), wallClock);
    const std::int64_t deadline = addSaturating(base, std::int64_t(nanoseconds));
    return deadline == foreverNanoseconds ? forever() : DispatchTime(deadline, wallClock);
}

DispatchTime DispatchTime::atDate(Date date)
{
    // Whole seconds and the fraction apart, so that the nanoseconds of a date far from 1970
    // keep the precision of its fraction.
    const double since1970 = date.timeIntervalSince1970();
    if (std::isnan(since1970))
        return DispatchTime(clockNow(true), true);
    double whole = 0;
    const double fraction = std::modf(since1970, &whole);
    if (whole >= 9.2e9)
        return forever();
    if (whole <= -9.2e9)
        return DispatchTime(std::numeric_limits<std::int64_t>::min(), true);
    return DispatchTime(std::int64_t(whole) * 1'000'000'000LL + std::int64_t(fraction * 1e9), true);
}

std::int64_t DispatchTime::remainingNanoseconds() const
{
    if (isForever())
        return foreverNanoseconds;
    std::int64_t remaining;
    if (__builtin_sub_overflow(_nanoseconds, clockNow(_wall), &remaining))
        return std::numeric_limits<std::int64_t>::min();
    return remaining;
}

} // namespace platform
