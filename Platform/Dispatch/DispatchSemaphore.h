#pragma once

#include "Platform/Dispatch/DispatchTime.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

class DispatchSemaphore;
using DispatchSemaphorePtr = std::shared_ptr<DispatchSemaphore>;

// A counting semaphore: wait() takes one from the count, waiting while it is zero; signal()
// adds one and wakes a waiter.
class DispatchSemaphore
{
public:
    // Null for a negative initial value.
    static DispatchSemaphorePtr create(long value = 0);

    // Answers whether the signal woke a waiting thread.
    bool signal();
    // Answers true when it took one before the deadline (measured on the current Clock).
    bool wait(DispatchTime deadline = DispatchTime::forever());

    long value() const;

private:
    explicit DispatchSemaphore(long value)
        : _value(value)
    {
    }

    mutable std::mutex _mutex;
    std::condition_variable _available;
    long _value;
    long _waiters = 0;
};

} // namespace platform
