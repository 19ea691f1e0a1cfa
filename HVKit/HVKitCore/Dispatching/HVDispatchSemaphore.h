#pragma once

#include "Platform/Dispatch/DispatchSemaphore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// A counting semaphore that, waited for on the main thread, keeps the main run loop turning
// instead of blocking it. Its class functions poll any condition the same way.
//
// A semaphore made on the main thread is waited for on the main thread: signal() then only
// lowers the expected count, which the polling wait reads.
class HVDispatchSemaphore
{
public:
    static std::shared_ptr<HVDispatchSemaphore> semaphore();
    HVDispatchSemaphore();
    explicit HVDispatchSemaphore(long initialValue);
    virtual ~HVDispatchSemaphore() = default;

    // True when signalled in time.
    bool waitWithTimeout(double seconds, bool useWallTime);
    // Waits for count signals; see the .cpp for how the time-out is shared out off the main thread.
    bool waitCount(std::int64_t count, double seconds, bool useWallTime);
    // True when it woke a waiting thread (always true for a semaphore made on the main thread).
    bool signal();
    // Main thread: announces one more signal for the next main-thread wait.
    void pushWait();

    // Polls the block until it sets the stop flag or the time is up; true when the flag was set.
    static bool waitWithTimeoutBlock(double seconds, const std::function<void(bool *stop)> &block);
    static bool waitWithTimeoutStopBlock(double seconds, const std::function<bool()> &stopBlock);

    std::int64_t stack() const { return _stack.load(); }
    void setStack(std::int64_t stack) { _stack.store(stack); }
    std::int64_t waitCount() const { return _waitCount.load(); }
    void setWaitCount(std::int64_t count) { _waitCount.store(count); }

    bool isValid() const { return semaphore_ != nullptr; }

private:
    bool waitOnMainThread(double seconds);

    platform::DispatchSemaphorePtr semaphore_;
    bool _onMainThread = false;
    std::atomic<std::int64_t> _waitCount{0};
    // Lowered by signal() on any thread, read by the polling main thread.
    std::atomic<std::int64_t> _stack{0};
};
