#pragma once

#include "TBDispatchQueue.h"

#include <atomic>
#include <functional>
#include <mutex>

// The connection states of the network monitor.
enum HVNetworkMonitorState : unsigned {
    HVNetworkMonitorStateUnknown = 0,
    HVNetworkMonitorStateNotReachable = 1,
    HVNetworkMonitorStateReachable = 2,
    HVNetworkMonitorStateReachableViaCellular = 3,
};

// One registration with the network monitor: where and what to call when the state changes,
// and the state this observer was last told.
class HVNetworkMonitorObserver
{
public:
    // Called with whether the internet is reachable (states 2 and 3), the state, and a flag the
    // block sets to stop being called.
    using Block = std::function<void(bool connected, unsigned state, bool *stop)>;

    HVNetworkMonitorObserver(TBDispatchQueuePtr dispatchQueue, Block block);

    TBDispatchQueuePtr dispatchQueue() const;
    Block block() const;

    // Touched only on the monitor's private queue.
    unsigned lastState() const { return _lastState; }
    void setLastState(unsigned state) { _lastState = state; }

    // Drops the queue and the block; a disposed observer is never called again.
    void dispose();
    bool isDisposed() const { return _disposed.load(); }

private:
    mutable std::mutex _mutex;
    TBDispatchQueuePtr _dispatchQueue;
    Block _block;
    unsigned _lastState = HVNetworkMonitorStateUnknown;
    std::atomic<bool> _disposed{false};
};
