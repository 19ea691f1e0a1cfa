#include "HVNetworkMonitorObserver.h"

HVNetworkMonitorObserver::HVNetworkMonitorObserver(TBDispatchQueuePtr dispatchQueue, Block block)
    : _dispatchQueue(std::move(dispatchQueue))
    , _block(std::move(block))
{
}

TBDispatchQueuePtr HVNetworkMonitorObserver::dispatchQueue() const
{
    std::lock_guard lock(_mutex);
    return _dispatchQueue;
}

HVNetworkMonitorObserver::Block HVNetworkMonitorObserver::block() const
{
    std::lock_guard lock(_mutex);
    return _block;
}

void HVNetworkMonitorObserver::dispose()
{
    std::lock_guard lock(_mutex);
    _disposed.store(true);
    _dispatchQueue.reset();
    _block = nullptr;
}
