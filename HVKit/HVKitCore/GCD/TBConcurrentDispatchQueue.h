#pragma once

#include "TBDispatchQueue.h"

// A concurrent queue with barrier blocks, which run alone.
class TBConcurrentDispatchQueue : public TBDispatchQueue
{
public:
    explicit TBConcurrentDispatchQueue(platform::DispatchQueuePtr queue);

    void asynchronouslyDispatchBarrierBlock(TBDispatchBlock block);
    void synchronouslyDispatchBarrierBlock(const TBDispatchBlock &block);
};
