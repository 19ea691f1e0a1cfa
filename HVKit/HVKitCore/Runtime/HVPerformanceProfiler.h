#pragma once

#include <memory>

// Measures time in spans that can be suspended and resumed; belongs to one thread. Times are
// seconds on the current clock (which tests replace with a manual clock).
class HVPerformanceProfiler
{
public:
    // A running profiler.
    static std::unique_ptr<HVPerformanceProfiler> profiler();
    // A profiler that is already suspended when asked (it starts at the first resume).
    static std::unique_ptr<HVPerformanceProfiler> profilerWithSuspended(bool suspended);

    explicit HVPerformanceProfiler(bool suspended = false);

    // Adds the running span to the elapsed time and stands still.
    void suspend();
    // Starts a new running span now.
    void resume();
    // The time of the finished spans plus, while running, the current one.
    double elapsed() const;

    double startTime() const { return _startTime; }
    bool suspended() const { return _suspended; }

private:
    double _startTime;
    double _elapsed = 0;
    bool _suspended;
};
