#include "Platform/Foundation/Clock.h"

#include <map>
#include <vector>
#include <mutex>

#include <time.h>

namespace platform {

namespace {

std::int64_t readClock(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

struct ClockState
{
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    // Replaced clocks are kept alive: other threads may still hold a reference from current().
    // Clocks are installed a handful of times per process (tests), so this costs nothing that
    // matters.
    std::vector<std::shared_ptr<Clock>> retired;
    std::map<int, std::function<void()>> listeners;
    int nextListener = 1;
};

ClockState &clockState()
{
    // Never destroyed: the dispatch threads read the clock until the process has exited.
    static ClockState *s = new ClockState;
    return *s;
}

// The clock pointer is read on every deadline computation; keep a raw pointer for the fast
// path. The shared_ptr in ClockState keeps it alive until it is replaced.
std::atomic<Clock *> currentClock{nullptr};

} // namespace

Clock &Clock::current()
{
    Clock *clock = currentClock.load(std::memory_order_acquire);
    if (clock)
        return *clock;
    auto &s = clockState();
    std::lock_guard lock(s.mutex);
    currentClock.store(s.clock.get(), std::memory_order_release);
    return *s.clock;
}

std::shared_ptr<Clock> Clock::currentShared()
{
    auto &s = clockState();
    std::lock_guard lock(s.mutex);
    return s.clock;
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    {
        auto &s = clockState();
        std::lock_guard lock(s.mutex);
        s.retired.push_back(s.clock);
        s.clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
        currentClock.store(s.clock.get(), std::memory_order_release);
    }
    notifyChanged();
}

int Clock::addChangeListener(std::function<void()> listener)
{
    auto &s = clockState();
    std::lock_guard lock(s.mutex);
    const int id = s.nextListener++;
    s.listeners.emplace(id, std::move(listener));
    return id;
}

void Clock::removeChangeListener(int id)
{
    auto &s = clockState();
    std::lock_guard lock(s.mutex);
    s.listeners.erase(id);
}

void Clock::notifyChanged()
{
    std::vector<std::function<void()>> listeners;
    {
        auto &s = clockState();
        std::lock_guard lock(s.mutex);
        for (const auto &[id, listener] : s.listeners)
            listeners.push_back(listener);
    }
    for (const auto &listener : listeners)
        listener();
}

std::int64_t SystemClock::wallNanoseconds() const
{
    return readClock(CLOCK_REALTIME);
}

std::int64_t SystemClock::monotonicNanoseconds() const
{
    return readClock(CLOCK_MONOTONIC);
}

ManualClock::ManualClock(std::int64_t wallStartNanoseconds)
    : _wall(wallStartNanoseconds)
{
}

std::int64_t ManualClock::wallNanoseconds() const
{
    return _wall.load();
}

std::int64_t ManualClock::monotonicNanoseconds() const
{
    return _monotonic.load();
}

void ManualClock::advance(double seconds)
{
    advanceNanoseconds(std::int64_t(seconds * 1e9));
}

void ManualClock::advanceNanoseconds(std::int64_t nanoseconds)
{
    _wall += nanoseconds;
    _monotonic += nanoseconds;
    notifyChanged();
}

void ManualClock::setWallNanoseconds(std::int64_t nanoseconds)
{
    _wall = nanoseconds;
    notifyChanged();
}

} // namespace platform
