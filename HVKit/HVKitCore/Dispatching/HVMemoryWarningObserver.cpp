/*
 * Creates observers that register for nothing and drop their arguments, which leaves dispose() to
 * mark them as disposed and to clear fields that are already empty.
 */
#include "HVMemoryWarningObserver.h"

std::shared_ptr<HVMemoryWarningObserver> HVMemoryWarningObserver::observerWithDistatchQueue(TBDispatchQueuePtr dispatchQueue,
                                                                                            TBDispatchBlock block)
{
    return std::make_shared<HVMemoryWarningObserver>(std::move(dispatchQueue), std::move(block));
}

HVMemoryWarningObserver::HVMemoryWarningObserver(TBDispatchQueuePtr dispatchQueue, TBDispatchBlock block)
{
    // Nothing will ever call the block here: keep neither it nor the queue.
    Q_UNUSED(dispatchQueue);
    Q_UNUSED(block);
}

void HVMemoryWarningObserver::dispose()
{
    // Only a token other than 0 stands for a registration; resetting it makes a repeated dispose()
    // skip the removal.
    if (_didReceiveMemoryWarningObserver != 0) {
        platform::NotificationCenter::defaultCenter().removeObserver(_didReceiveMemoryWarningObserver);
        _didReceiveMemoryWarningObserver = 0;
    }
    _dispatchQueue.reset();
    _block = nullptr;
    _isDisposed = true;
}
