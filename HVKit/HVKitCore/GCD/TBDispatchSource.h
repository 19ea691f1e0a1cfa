#pragma once

#include "TBDispatchObject.h"
#include "TBDispatchQueueing.h"

#include "Platform/Dispatch/DispatchSource.h"

#include <memory>

// Wrapper of a platform dispatch source. Its event and cancel blocks run on the queue given at
// creation with that queue marked as current, so queue-membership checks hold inside them.
// A source starts disabled: enable() starts delivery. Released, it is enabled and cancelled.
class TBDispatchSource : public TBDispatchObject
{
public:
    // The platform source of the type on the platform queue of the queue's
    // dispatchQueueForNativeAPIs; null when the platform refuses. For a file-system source the
    // handle is a file descriptor (kept open by the caller).
    static std::shared_ptr<TBDispatchSource> initWithType(platform::DispatchSource::Type type, std::uintptr_t handle,
                                                          unsigned long mask, const TBDispatchQueueingPtr &queue);
    TBDispatchSource(platform::DispatchSourcePtr source, TBDispatchQueueingPtr queue);
    ~TBDispatchSource() override;

    // A null block removes the handler.
    virtual void setEventBlock(TBDispatchBlock block);
    virtual void setCancelBlock(TBDispatchBlock block);
    virtual void cancel();
    virtual bool isCancelled() const;
    virtual platform::DispatchSourcePtr underlyingSource() const;
    // The platform's pending data: merged firings of a timer, change flags of a file.
    virtual unsigned long data() const;
    const TBDispatchQueueingPtr &queue() const { return _queue; }

protected:
    // For sources without a platform object.
    explicit TBDispatchSource(TBDispatchQueueingPtr queue);
    static platform::DispatchQueuePtr nativeQueueOf(const TBDispatchQueueingPtr &queue);

    platform::DispatchSourcePtr source_;
    TBDispatchQueueingPtr _queue;
};
