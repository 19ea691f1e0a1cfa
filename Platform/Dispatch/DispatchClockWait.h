#pragma once

#include "Platform/Dispatch/DispatchTime.h"

#include <condition_variable>
#include <mutex>

namespace platform {

// Timed waits measured on the current Clock. A waiter registers its mutex and condition
// variable for the time of the wait, and every change of the clock (a ManualClock advancing,
// another clock installed) wakes it to measure its deadline again; on the system clock it also
// wakes when the deadline comes, and at least once a second for a wall-clock deadline because
// the wall clock can jump.
class DispatchClockWait
{
public:
    // Create before taking the lock and destroy after releasing it (the clock's wake-up takes
    // the lock). Registers nothing for a deadline of "forever".
    DispatchClockWait(std::mutex &mutex, std::condition_variable &condition, DispatchTime deadline);
    ~DispatchClockWait();
    DispatchClockWait(const DispatchClockWait &) = delete;
    DispatchClockWait &operator=(const DispatchClockWait &) = delete;

    // Waits with the lock held until the condition holds or the deadline has passed; answers
    // whether the condition held. A pool thread lets the pool grow while it waits.
    template<typename Condition>
    bool wait(std::unique_lock<std::mutex> &lock, Condition condition)
    {
        while (!condition()) {
            if (_deadline.hasPassed())
                return condition();
            waitOnce(lock);
        }
        return true;
    }

private:
    void waitOnce(std::unique_lock<std::mutex> &lock);

    std::mutex &_mutex;
    std::condition_variable &_condition;
    DispatchTime _deadline;
    bool _registered = false;
};

} // namespace platform
