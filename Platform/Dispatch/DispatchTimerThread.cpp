/*
 * Keeps callbacks until their deadlines and runs them on a single detached thread. schedule()
 * files each in the map of its clock, ordered by deadline, while _index leads from an id back to
 * that entry for cancel(). run() takes out what is due, calls it with _mutex released, and
 * otherwise sleeps until the nearest deadline, a new earliest entry or a clock change.
 */
#include "Platform/Dispatch/DispatchTimerThread.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr std::int64_t timerWallRecheckNanoseconds = 1'000'000'000;

} // namespace

DispatchTimerThread &DispatchTimerThread::shared()
{
    // Never destroyed: its thread lives until the process exits.
    static DispatchTimerThread *instance = new DispatchTimerThread;
    return *instance;
}

DispatchTimerThread::DispatchTimerThread()
{
    Clock::addChangeListener([this] {
        // Taking the lock orders the wake-up after the thread's last look at the clock.
        { std::lock_guard lock(_mutex); }
        _wake.notify_all();
    });
    std::thread([this] { run(); }).detach();
}

DispatchTimerThread::TimerId DispatchTimerThread::schedule(DispatchTime deadline, std::function<void()> fire)
{
    if (deadline.isForever())
        return 0;
    bool earliest;
    TimerId id;
    {
        std::lock_guard lock(_mutex);
        id = _nextId++;
        auto &entries = deadline.isWallClock() ? _wall : _monotonic;
        // The id in the key keeps equal deadlines apart and fires them in the order they were
        // scheduled.
        const Key key{deadline.nanoseconds(), id};
        auto it = entries.emplace(key, std::move(fire)).first;
        earliest = it == entries.begin();
        _index.emplace(id, std::make_pair(deadline.isWallClock(), deadline.nanoseconds()));
    }
    // An entry behind another in its map needs no wake-up: the thread already wakes for the one
    // before it.
    if (earliest)
        _wake.notify_all();
    return id;
}

void DispatchTimerThread::cancel(TimerId id)
{
    std::lock_guard lock(_mutex);
    // Ids that are 0, unknown or already taken by run() are not in the index and are ignored.
    auto it = _index.find(id);
    if (it == _index.end())
        return;
    auto &entries = it->second.first ? _wall : _monotonic;
    entries.erase(Key{it->second.second, id});
    _index.erase(it);
}

void DispatchTimerThread::run()
{
    std::vector<std::function<void()>> due;
    std::unique_lock lock(_mutex);
    for (;;) {
        const Clock &clock = Clock::current();
        const std::int64_t monotonicNow = clock.monotonicNanoseconds();
        const std::int64_t wallNow = clock.wallNanoseconds();
        auto collect = [&](std::map<Key, std::function<void()>> &entries, std::int64_t now) {
            while (!entries.empty() && entries.begin()->first.first <= now) {
                auto node = entries.extract(entries.begin());
                _index.erase(node.key().second);
                due.push_back(std::move(node.mapped()));
            }
        };
        collect(_monotonic, monotonicNow);
        collect(_wall, wallNow);
        if (!due.empty()) {
            // Callbacks may call schedule() or cancel(), as a repeating source does, and both take
            // _mutex.
            lock.unlock();
            for (auto &fire : due)
                runGuarded(fire);
            due.clear();
            lock.lock();
            // Time has passed and entries may have changed, so the clocks are read again before
            // any sleep.
            continue;
        }

        if (clock.isManual()) {
            // Only advance() or install() moves a manual clock; both wake us.
            _wake.wait(lock);
            continue;
        }
        std::int64_t wait = std::numeric_limits<std::int64_t>::max();
        if (!_monotonic.empty())
            wait = _monotonic.begin()->first.first - monotonicNow;
        // A wall deadline 30 s away waits 1 s at most, or 0.2 s if a monotonic one is that near.
        if (!_wall.empty())
            wait = std::min({wait, _wall.begin()->first.first - wallNow, timerWallRecheckNanoseconds});
        if (wait == std::numeric_limits<std::int64_t>::max())
            _wake.wait(lock);
        else
            _wake.wait_for(lock, std::chrono::nanoseconds(wait));
    }
}

} // namespace platform
