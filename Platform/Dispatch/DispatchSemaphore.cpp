#include "Platform/Dispatch/DispatchSemaphore.h"

#include "Platform/Dispatch/DispatchClockWait.h"

namespace platform {

DispatchSemaphorePtr DispatchSemaphore::create(long value)
{
    if (value < 0)
        return nullptr;
    return DispatchSemaphorePtr(new DispatchSemaphore(value));
}

bool DispatchSemaphore::signal()
{
    // Notified under the lock: a woken waiter may let the last reference go as soon as it
    // returns, and the condition variable must outlive the notification.
    std::lock_guard lock(_mutex);
    ++_value;
    const bool wakes = _waiters > 0;
    if (wakes)
        _available.notify_one();
    return wakes;
}

bool DispatchSemaphore::wait(DispatchTime deadline)
{
    {
        std::lock_guard lock(_mutex);
        if (_value > 0) {
            --_value;
            return true;
        }
    }
    DispatchClockWait waiting(_mutex, _available, deadline);
    std::unique_lock lock(_mutex);
    ++_waiters;
    const bool taken = waiting.wait(lock, [this] { return _value > 0; });
    --_waiters;
    if (taken)
        --_value;
    return taken;
}

long DispatchSemaphore::value() const
{
    std::lock_guard lock(_mutex);
    return _value;
}

} // namespace platform
