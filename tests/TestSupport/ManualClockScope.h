#pragma once

#include "Platform/Foundation/Clock.h"

#include <memory>

// Replaces the platform clock with a manual one for the length of a test, so that timers and
// delays run only when the test advances the clock.
struct ManualClockScope
{
    ManualClockScope() { platform::Clock::install(clock); }
    ~ManualClockScope() { platform::Clock::install(nullptr); }
    ManualClockScope(const ManualClockScope &) = delete;
    ManualClockScope &operator=(const ManualClockScope &) = delete;

    void advanceSeconds(double seconds) { clock->advance(seconds); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};
