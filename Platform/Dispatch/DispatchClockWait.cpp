#include "Platform/Dispatch/DispatchClockWait.h"

#include "Platform/Dispatch/DispatchWorkerPool.h"
#include "Platform/Foundation/Clock.h"

#include <algorithm>
#include <chrono>
#include <list>

namespace platform {

namespace {

struct Waiter
{
    std::mutex *mutex;
    std::condition_variable *condition;
};

// The waiters with a finite deadline. One clock listener wakes them all.
struct WaiterRegistry
{
    std::mutex mutex;
    std::list<Waiter> waiters;

    WaiterRegistry()
    {
        Clock::addChangeListener([this] { wakeAll(); });
    }

    void wakeAll()
    {
        std::lock_guard lock(mutex);
        for (const Waiter &waiter : waiters) {
            // Taking the waiter's lock orders this wake-up after its last look at the clock,
            // so it cannot be lost between that look and the wait.
            { std::lock_guard waiterLock(*waiter.mutex); }
            waiter.condition->notify_all();
        }
    }
};

WaiterRegistry &registry()
{
    static WaiterRegistry *instance = new WaiterRegistry;
    return *instance;
}

constexpr std::int64_t wallRecheckNanoseconds = 1'000'000'000;

} // namespace

DispatchClockWait::DispatchClockWait(std::mutex &mutex, std::condition_variable &condition, DispatchTime deadline)
    : _mutex(mutex)
    , _condition(condition)
    , _deadline(deadline)
{
    if (deadline.isForever())
        return;
    WaiterRegistry &r = registry();
    std::lock_guard lock(r.mutex);
    r.waiters.push_back({&mutex, &condition});
    _registered = true;
}

DispatchClockWait::~DispatchClockWait()
{
    if (!_registered)
        return;
    WaiterRegistry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = std::find_if(r.waiters.begin(), r.waiters.end(), [this](const Waiter &waiter) {
        return waiter.mutex == &_mutex && waiter.condition == &_condition;
    });
    if (it != r.waiters.end())
        r.waiters.erase(it);
}

void DispatchClockWait::waitOnce(std::unique_lock<std::mutex> &lock)
{
    DispatchWorkerPool::BlockingScope blocking;
    if (_deadline.isForever() || Clock::current().isManual()) {
        // A manual clock moves only by advance() or install(), which wake us.
        _condition.wait(lock);
        return;
    }
    std::int64_t slice = std::max<std::int64_t>(_deadline.remainingNanoseconds(), 0);
    if (_deadline.isWallClock())
        slice = std::min(slice, wallRecheckNanoseconds);
    _condition.wait_for(lock, std::chrono::nanoseconds(slice));
}

} // namespace platform
