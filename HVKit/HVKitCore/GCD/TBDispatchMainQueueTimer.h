#pragma once

#include "TBDispatchTimer.h"

// The timer of the main-queue wrapper while it posts through the run loop: the source fires on
// the wrapper's "MainQueueTimer" queue, and each firing becomes one call of the event block on
// the main thread, posted in order (firings are not merged while the main thread is busy).
class TBDispatchMainQueueTimer : public TBDispatchTimer
{
public:
    explicit TBDispatchMainQueueTimer(const TBDispatchQueueingPtr &mainQueue);

    void setEventBlock(TBDispatchBlock block) override;
};
