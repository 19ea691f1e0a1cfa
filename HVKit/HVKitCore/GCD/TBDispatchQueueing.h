#pragma once

#include "Platform/Foundation/Date.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TBDispatchQueue;

using TBDispatchBlock = std::function<void()>;

// How a block is delivered onto a queue. Any other value dispatches nothing.
enum TBDispatchKind : std::int32_t {
    TBDispatchKindSynchronous = 0,
    TBDispatchKindAsynchronous = 1,
    // At once when already on the queue, else asynchronously.
    TBDispatchKindDynamic = 2,
};

// What observers, timers and sources need of a queue.
class TBDispatchQueueing
{
public:
    virtual ~TBDispatchQueueing() = default;

    virtual void asynchronouslyDispatchBlock(TBDispatchBlock block) = 0;
    virtual void asynchronouslyDispatchAfterDelay(double seconds, bool useWallTime, TBDispatchBlock block) = 0;
    virtual void asynchronouslyDispatchAfterDate(platform::Date date, TBDispatchBlock block) = 0;
    virtual void synchronouslyDispatchBlock(const TBDispatchBlock &block) = 0;
    virtual void dynamicallyDispatchBlock(TBDispatchBlock block) = 0;
    virtual void withDispatchKind(TBDispatchKind kind, TBDispatchBlock block) = 0;
    virtual void asCurrentQueuePerformBlock(const TBDispatchBlock &block) = 0;
    virtual bool isCurrentDispatchQueue() const = 0;
    // The queue whose platform queue native interfaces call back on.
    virtual std::shared_ptr<TBDispatchQueue> dispatchQueueForNativeAPIs() = 0;
    virtual QString dispatchQueueLabel() const = 0;
};

using TBDispatchQueueingPtr = std::shared_ptr<TBDispatchQueueing>;
