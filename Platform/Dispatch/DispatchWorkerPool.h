#pragma once

#include "Platform/Dispatch/DispatchItemRing.h"

#include <condition_variable>
#include <mutex>

namespace platform {

// The threads that run the global queues (and through them every serial and concurrent queue).
// Work waits in one lane per priority; a free thread takes from the highest lane first. The
// pool keeps about `threadLimit()` threads busy; when a pool thread blocks in a synchronous
// dispatch, a semaphore, a group or an apply while work is waiting, another thread is started,
// so a pool full of waiters never starves the work they wait for. Threads idle for a while end.
class DispatchWorkerPool
{
public:
    static DispatchWorkerPool &shared();

    void submit(DispatchPriority priority, DispatchItem &&item);

    // How many threads run work at once when none of them blocks; the number of processors the
    // process may run on unless changed.
    int threadLimit() const;
    void setThreadLimit(int limit);
    // Threads alive now, whether busy, idle or blocked.
    int threadCount() const;

    static bool isWorkerThread();

    // Marks the calling pool thread as blocked for its lifetime (nothing on other threads).
    class BlockingScope
    {
    public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope &) = delete;
        BlockingScope &operator=(const BlockingScope &) = delete;

    private:
        bool _active;
    };

private:
    DispatchWorkerPool();

    static constexpr int laneCount = 4;
    static constexpr int hardThreadCap = 512;

    void workerLoop();
    bool hasWork() const;
    bool takeWork(DispatchPriority &priority, DispatchItem &item);
    // With _mutex held: wakes an idle thread, or starts one when fewer than the limit run.
    void provideThread();
    void startThread();
    void willBlock();
    void didUnblock();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    DispatchItemRing _lanes[laneCount];
    int _threads = 0;
    int _idle = 0;
    int _signalled = 0;
    int _blocked = 0;
    int _limit;
};

} // namespace platform
