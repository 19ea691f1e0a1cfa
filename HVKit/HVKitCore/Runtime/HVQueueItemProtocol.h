#pragma once

#include "HVObjectDisposing.h"

#include "Platform/Foundation/Error.h"

#include <QString>

#include <cstdint>
#include <memory>

class HVQueue;

// Item states: the life of a unit of work in a queue.
enum HVQueueItemState : std::uint64_t {
    HVQueueItemStateInitialized = 0,
    HVQueueItemStateWaiting = 1,
    HVQueueItemStateProcessing = 2,
    HVQueueItemStateFinished = 3,
    HVQueueItemStateFailed = 4,
    HVQueueItemStateCanceled = 5,
};

// Item policies: what a queue does with a second pending item of the same signature.
enum HVQueueItemPolicy : std::int32_t {
    HVQueueItemPolicyNone = 0,
    HVQueueItemPolicyCoalescing = 1,
    HVQueueItemPolicyUnique = 2,
};

// The contract of anything a queue holds: classes that cannot derive from HVQueueItem (because
// they derive from another base) implement this.
class HVQueueItemProtocol : public HVObjectDisposing
{
public:
    virtual QString signature() const = 0;
    virtual std::uint64_t state() const = 0;
    virtual std::int32_t policy() const = 0;
    virtual platform::Error error() const = 0;
    // The queue that holds the item; the item does not keep it alive.
    virtual std::shared_ptr<HVQueue> queue() const = 0;
    virtual void setQueue(const std::shared_ptr<HVQueue> &queue) = 0;
};

using HVQueueItemPtr = std::shared_ptr<HVQueueItemProtocol>;
