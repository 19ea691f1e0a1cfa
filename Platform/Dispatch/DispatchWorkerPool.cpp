#include "Platform/Dispatch/DispatchWorkerPool.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <sched.h>

namespace platform {

namespace {

thread_local bool onWorkerThread = false;

// Lanes in the order in which free threads look at them.
int laneOf(DispatchPriority priority)
{
    switch (priority) {
    case DispatchPriority::High:
        return 0;
    case DispatchPriority::Default:
        return 1;
    case DispatchPriority::Low:
        return 2;
    case DispatchPriority::Background:
        return 3;
    }
    return 1;
}

constexpr DispatchPriority priorityOfLane[] = {DispatchPriority::High, DispatchPriority::Default,
                                               DispatchPriority::Low, DispatchPriority::Background};

// The processors this process may run on: fewer than the machine has under taskset or a cgroup's
// CPU set, where one thread per machine processor would crowd those it has.
int usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

// How long a thread without work waits before it ends.
constexpr auto idleLifetime = std::chrono::seconds(5);

} // namespace

DispatchWorkerPool &DispatchWorkerPool::shared()
{
    // Never destroyed: pool threads may still run while the process exits.
    static DispatchWorkerPool *pool = new DispatchWorkerPool;
    return *pool;
}

DispatchWorkerPool::DispatchWorkerPool()
    : _limit(std::max(2, usableProcessorCount()))
{
}

int DispatchWorkerPool::threadLimit() const
{
    std::lock_guard lock(_mutex);
    return _limit;
}

void DispatchWorkerPool::setThreadLimit(int limit)
{
    std::lock_guard lock(_mutex);
    _limit = std::clamp(limit, 1, hardThreadCap);
}

int DispatchWorkerPool::threadCount() const
{
    std::lock_guard lock(_mutex);
    return _threads;
}

bool DispatchWorkerPool::isWorkerThread()
{
    return onWorkerThread;
}

void DispatchWorkerPool::submit(DispatchPriority priority, DispatchItem &&item)
{
    std::lock_guard lock(_mutex);
    _lanes[laneOf(priority)].pushBack(std::move(item));
    provideThread();
}

bool DispatchWorkerPool::hasWork() const
{
    return std::any_of(std::begin(_lanes), std::end(_lanes), [](const DispatchItemRing &lane) { return !lane.empty(); });
}

void DispatchWorkerPool::provideThread()
{
    if (_idle > _signalled) {
        ++_signalled;
        _wake.notify_one();
    } else if (_threads - _blocked - (_idle - _signalled) < _limit && _threads < hardThreadCap) {
        startThread();
    }
}

void DispatchWorkerPool::startThread()
{
    ++_threads;
    std::thread([this] { workerLoop(); }).detach();
}

bool DispatchWorkerPool::takeWork(DispatchPriority &priority, DispatchItem &item)
{
    for (int lane = 0; lane < laneCount; ++lane) {
        if (!_lanes[lane].empty()) {
            item = _lanes[lane].takeFront();
            priority = priorityOfLane[lane];
            return true;
        }
    }
    return false;
}

void DispatchWorkerPool::workerLoop()
{
    onWorkerThread = true;
    std::unique_lock lock(_mutex);
    for (;;) {
        DispatchItem item;
        DispatchPriority priority;
        if (takeWork(priority, item)) {
            // More work waiting than threads awake to take it: bring in another one.
            if (hasWork())
                provideThread();
            lock.unlock();
            runGlobalQueueItem(priority, item);
            item = DispatchItem();
            lock.lock();
            continue;
        }
        ++_idle;
        const bool woken = _wake.wait_for(lock, idleLifetime) == std::cv_status::no_timeout;
        --_idle;
        if (_signalled > 0)
            --_signalled;
        if (!woken && !hasWork()) {
            --_threads;
            return;
        }
    }
}

void DispatchWorkerPool::willBlock()
{
    std::lock_guard lock(_mutex);
    ++_blocked;
    if (hasWork())
        provideThread();
}

void DispatchWorkerPool::didUnblock()
{
    std::lock_guard lock(_mutex);
    --_blocked;
}

DispatchWorkerPool::BlockingScope::BlockingScope()
    : _active(onWorkerThread)
{
    if (_active)
        shared().willBlock();
}

DispatchWorkerPool::BlockingScope::~BlockingScope()
{
    if (_active)
        shared().didUnblock();
}

} // namespace platform
