#pragma once

#include "TBDispatchObject.h"
#include "TBDispatchQueueing.h"

#include <memory>

// Wrapper of a platform dispatch group.
class TBDispatchGroup : public TBDispatchObject
{
public:
    // A new group; null when none can be made.
    static std::shared_ptr<TBDispatchGroup> create();
    explicit TBDispatchGroup(platform::DispatchGroupPtr group);

    void enter();
    void leave();
    // True when the group emptied before the time-out.
    bool waitForCompletionWithTimeout(double seconds, bool useWallTime);
    // The block runs as a plain block on the queue's platform queue once the group is empty.
    void onCompletionDispatchBlock(TBDispatchBlock block, const std::shared_ptr<TBDispatchQueue> &queue);
    const platform::DispatchGroupPtr &underlyingGroup() const { return group_; }

private:
    platform::DispatchGroupPtr group_;
};
