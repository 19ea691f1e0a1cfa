#pragma once

#include "TBDispatchQueue.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <memory>

// Calls a block on a queue when the system warns of low memory. The desktop platform sends no
// such warning: the observer keeps neither queue nor block and never calls the block.
class HVMemoryWarningObserver
{
public:
    static std::shared_ptr<HVMemoryWarningObserver> observerWithDistatchQueue(TBDispatchQueuePtr dispatchQueue,
                                                                              TBDispatchBlock block);
    HVMemoryWarningObserver(TBDispatchQueuePtr dispatchQueue, TBDispatchBlock block);

    // Removes its notification registration, if any, and drops queue and block.
    void dispose();
    bool isDisposed() const { return _isDisposed; }

private:
    TBDispatchQueuePtr _dispatchQueue;
    TBDispatchBlock _block;
    // 0: no registration (the desktop platform has no memory-warning notification).
    platform::NotificationCenter::Token _didReceiveMemoryWarningObserver = 0;
    bool _isDisposed = false;
};
