/*
 * Implements the state questions, the clean-up steps and the per-object locking behind the dispose
 * protocol. Clean-up finds registrations by the address it is given, so that must be the same
 * pointer they were made with. The full handler builds on the delayed-perform step and adds undo
 * actions, while the variant for dying objects leaves out the task queue. Locking goes through a
 * table of monitors shared by the process and guarded by its own mutex.
 */
#include "HVDisposing.h"

#include "HVDebug.h"
#include "HVTaskQueue.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UndoManager.h"

#include <QHash>
#include <QThread>

#include <mutex>

HVDisposing::HVDisposing()
    : _disposingAllocationThread(QThread::currentThread())
{
}

bool HVDisposing::isDisposed() const
{
    return _HVDisposingDefaultIsDisposedHandler(this, &_disposingState);
}

void HVDisposing::configureForAwake(const std::function<void()> &block)
{
    // The block runs while the state is still the earlier one; if it raises, awake() is not
    // reached.
    if (block)
        block();
    awake();
}

void HVDisposingDefaultDisposeDelayedPerform(const void *object)
{
    platform::NotificationCenter::defaultCenter().removeObserver(object);
    // The run loop is that of the calling thread, so performs scheduled on another thread's loop
    // are not cancelled here.
    platform::RunLoop::current().cancelPerformRequests(object);
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithTarget(object);
}

void HVDisposingDisposeDyingObject(const void *object)
{
    platform::NotificationCenter::defaultCenter().removeObserver(object);
    platform::RunLoop::current().cancelPerformRequests(object);
}

void _HVDisposingDisposeControllerHandler(const void *object, platform::UndoManager *undoManager)
{
    HVDisposingDefaultDisposeDelayedPerform(object);
    if (undoManager)
        undoManager->removeAllActionsWithTarget(object);
}

bool _HVDisposingDefaultIsDisposedHandler(const void *, const std::int32_t *state)
{
    return state && *state == HVDisposing::HVDisposingStateDisposed;
}

bool _HVDisposingHasStateHandlerWithQueue(const platform::DispatchQueuePtr &q, std::int32_t state,
                                          std::int32_t wantedState)
{
    if (!HVEnsure(q))
        return false;
    bool equal = false;
    q->sync([&] { equal = state == wantedState; });
    return equal;
}

void _HVDisposingSetStateHandlerWithQueue(const platform::DispatchQueuePtr &q, std::int32_t *ivarState,
                                          std::int32_t newState)
{
    // The queue is checked first and its result kept, so that a call lacking both the queue and
    // the state word reports both.
    const bool haveQueue = HVEnsure(q);
    if (!HVEnsure(ivarState) || !haveQueue)
        return;
    q->sync([&] { *ivarState = newState; });
}

namespace {

// The monitors of lock objects: one recursive mutex per identity, kept while someone holds or
// waits for it.
struct Monitor
{
    std::recursive_mutex mutex;
    // Counts holders and waiters together; read and changed only under monitorsMutex.
    int users = 0;
};

std::mutex monitorsMutex;
QHash<const void *, Monitor *> monitors;

Monitor *acquireMonitor(const void *lockObject)
{
    std::lock_guard guard(monitorsMutex);
    // A reference to the table's slot: a new key gets a null entry, which the next lines fill in
    // place.
    Monitor *&monitor = monitors[lockObject];
    if (!monitor)
        monitor = new Monitor;
    // Counted before the caller locks the monitor, so a waiting thread keeps it from being deleted
    // by the one that leaves.
    ++monitor->users;
    return monitor;
}

void releaseMonitor(const void *lockObject, Monitor *monitor)
{
    std::lock_guard guard(monitorsMutex);
    // With one thread holding and one waiting, users is 2: the first release leaves 1 and keeps
    // the monitor, the second reaches 0 and deletes it.
    if (--monitor->users == 0) {
        monitors.remove(lockObject);
        delete monitor;
    }
}

} // namespace

void HVDisposingSynchronized(const void *lockObject, const std::function<void()> &block)
{
    Monitor *monitor = acquireMonitor(lockObject);
    struct Release
    {
        const void *lockObject;
        Monitor *monitor;
        ~Release()
        {
            // Unlock first: releaseMonitor() may delete the monitor together with its mutex.
            monitor->mutex.unlock();
            releaseMonitor(lockObject, monitor);
        }
    };
    // Waits here without holding monitorsMutex, so blocks on other objects can go on meanwhile.
    monitor->mutex.lock();
    Release release{lockObject, monitor};
    if (block)
        block();
}
