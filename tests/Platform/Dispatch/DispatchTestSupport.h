#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dispatchtest {

// Installs a ManualClock for the scope of a test and restores the system clock after it.
class ManualClockScope
{
public:
    ManualClockScope()
        : clock(std::make_shared<platform::ManualClock>())
    {
        platform::Clock::install(clock);
    }
    ~ManualClockScope() { platform::Clock::install(nullptr); }

    std::shared_ptr<platform::ManualClock> clock;
};

// Waits in real time until the condition holds; the time-out only bounds a hang.
inline bool eventually(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Collects what reaches the uncaught-exception handler while it is installed.
class CaughtExceptions
{
public:
    CaughtExceptions()
    {
        platform::setUncaughtExceptionHandler([this](std::exception_ptr exception) {
            std::lock_guard lock(_mutex);
            _texts.push_back(platform::describeException(exception));
        });
    }
    ~CaughtExceptions() { platform::setUncaughtExceptionHandler(nullptr); }

    QStringList texts() const
    {
        std::lock_guard lock(_mutex);
        return _texts;
    }

private:
    mutable std::mutex _mutex;
    QStringList _texts;
};

} // namespace dispatchtest
