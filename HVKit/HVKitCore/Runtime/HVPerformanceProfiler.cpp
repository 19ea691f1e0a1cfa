/*
 * Keeps a sum of finished spans and the start of the current one, so elapsed() can be asked at any
 * time without changing either.
 */
#include "HVPerformanceProfiler.h"

#include "Platform/Foundation/Date.h"

namespace {

double now()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

} // namespace

std::unique_ptr<HVPerformanceProfiler> HVPerformanceProfiler::profiler()
{
    return profilerWithSuspended(false);
}

std::unique_ptr<HVPerformanceProfiler> HVPerformanceProfiler::profilerWithSuspended(bool suspended)
{
    return std::make_unique<HVPerformanceProfiler>(suspended);
}

HVPerformanceProfiler::HVPerformanceProfiler(bool suspended)
    : _startTime(now())
    , _suspended(suspended)
{
}

void HVPerformanceProfiler::suspend()
{
    // Suspending twice must not count the stopped time again.
    if (_suspended)
        return;
    _elapsed += now() - _startTime;
    _suspended = true;
}

void HVPerformanceProfiler::resume()
{
    _startTime = now();
    _suspended = false;
}

// Example: 2 seconds running, 5 suspended, then 3 running give 2 + 3 = 5.
double HVPerformanceProfiler::elapsed() const
{
    return _suspended ? _elapsed : _elapsed + (now() - _startTime);
}
