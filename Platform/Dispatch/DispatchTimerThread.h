#pragma once

#include "Platform/Dispatch/DispatchTime.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {

// The one thread that keeps the deadlines of delayed dispatch and timer sources. It waits on
// the current Clock: under a ManualClock until the clock advances or another one is installed;
// under the system clock until the nearest deadline, looking again at least once a second
// while a wall-clock deadline is pending because the wall clock can jump. Due callbacks run
// on this thread and only hand work to queues.
class DispatchTimerThread
{
public:
    using TimerId = std::uint64_t;

    static DispatchTimerThread &shared();

    // Calls `fire` once the deadline has passed. A deadline of "forever" is never kept;
    // answers 0 for it.
    TimerId schedule(DispatchTime deadline, std::function<void()> fire);
    // Forgets a pending deadline; a callback that is running already goes on.
    void cancel(TimerId id);

private:
    DispatchTimerThread();
    void run();

    using Key = std::pair<std::int64_t, TimerId>;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::map<Key, std::function<void()>> _monotonic;
    std::map<Key, std::function<void()>> _wall;
    std::unordered_map<TimerId, std::pair<bool, std::int64_t>> _index;
    TimerId _nextId = 1;
};

} // namespace platform
