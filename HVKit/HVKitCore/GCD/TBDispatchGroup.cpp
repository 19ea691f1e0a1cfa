/*
 * Forwards to a platform dispatch group, which create() checks for null so that the methods can
 * use group_ directly.
 */
#include "TBDispatchGroup.h"

#include "TBDispatchQueue.h"

std::shared_ptr<TBDispatchGroup> TBDispatchGroup::create()
{
    auto group = platform::DispatchGroup::create();
    if (!group)
        return nullptr;
    return std::make_shared<TBDispatchGroup>(std::move(group));
}

// The base is initialised before group_, so it copies the pointer before the member takes it by
// move.
TBDispatchGroup::TBDispatchGroup(platform::DispatchGroupPtr group)
    : TBDispatchObject(group)
    , group_(std::move(group))
{
}

void TBDispatchGroup::enter()
{
    group_->enter();
}

void TBDispatchGroup::leave()
{
    group_->leave();
}

bool TBDispatchGroup::waitForCompletionWithTimeout(double seconds, bool useWallTime)
{
    return group_->wait(platform::DispatchTime::afterSeconds(seconds, useWallTime));
}

void TBDispatchGroup::onCompletionDispatchBlock(TBDispatchBlock block, const std::shared_ptr<TBDispatchQueue> &queue)
{
    // A missing block or queue is ignored, and nothing is reported to the caller.
    if (!block || !queue)
        return;
    group_->notify(queue->underlyingQueue(), std::move(block));
}
