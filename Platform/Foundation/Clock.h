#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// The source of time for everything that waits: delayed dispatch, timers, delayed calls and
// the code above them. Tests install a ManualClock and advance it instead of sleeping.
//
// Wall time is nanoseconds since 1970-01-01 UTC and may jump; monotonic time is nanoseconds
// since an arbitrary start and never goes back.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual std::int64_t wallNanoseconds() const = 0;
    virtual std::int64_t monotonicNanoseconds() const = 0;

    // Whether waiting for a deadline must be woken by advance() rather than by real time.
    virtual bool isManual() const { return false; }

    // The clock in use; the system clock unless a test installed another.
    static Clock &current();
    static std::shared_ptr<Clock> currentShared();

    // Installs a clock for the whole process (nullptr restores the system clock) and wakes
    // every waiter so that deadlines are measured again on the new clock.
    static void install(std::shared_ptr<Clock> clock);

    // Called with no arguments whenever the current clock changes or a manual clock advances;
    // the dispatch timer thread uses this to re-check its deadlines. Answers an id for removal.
    static int addChangeListener(std::function<void()> listener);
    static void removeChangeListener(int id);

protected:
    static void notifyChanged();
};

// The real clock: CLOCK_REALTIME and CLOCK_MONOTONIC.
class SystemClock final : public Clock
{
public:
    std::int64_t wallNanoseconds() const override;
    std::int64_t monotonicNanoseconds() const override;
};

// A clock that moves only when told to. Both wall and monotonic time advance together.
class ManualClock final : public Clock
{
public:
    // Starts at the given wall time (nanoseconds since 1970); the monotonic time starts at 0.
    explicit ManualClock(std::int64_t wallStartNanoseconds = 1'700'000'000'000'000'000LL);

    std::int64_t wallNanoseconds() const override;
    std::int64_t monotonicNanoseconds() const override;
    bool isManual() const override { return true; }

    void advance(double seconds);
    void advanceNanoseconds(std::int64_t nanoseconds);
    // Moves only the wall clock, as a user changing the system time would.
    void setWallNanoseconds(std::int64_t nanoseconds);

private:
    std::atomic<std::int64_t> _wall;
    std::atomic<std::int64_t> _monotonic{0};
};

} // namespace platform
