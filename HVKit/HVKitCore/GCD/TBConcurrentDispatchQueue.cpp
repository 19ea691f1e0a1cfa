/*
 * Forwards barrier blocks to the underlying platform queue and ignores empty ones. The
 * asynchronous path first wraps its block with makeAsyncBlock, while the synchronous path passes
 * the caller's block directly.
 */
#include "TBConcurrentDispatchQueue.h"

TBConcurrentDispatchQueue::TBConcurrentDispatchQueue(platform::DispatchQueuePtr queue)
    : TBDispatchQueue(std::move(queue))
{
}

void TBConcurrentDispatchQueue::asynchronouslyDispatchBarrierBlock(TBDispatchBlock block)
{
    if (block)
        underlyingQueue()->asyncBarrier(makeAsyncBlock(std::move(block)));
}

void TBConcurrentDispatchQueue::synchronouslyDispatchBarrierBlock(const TBDispatchBlock &block)
{
    if (block)
        underlyingQueue()->syncBarrier(block);
}
