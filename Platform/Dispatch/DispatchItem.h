#pragma once

#include "Platform/Dispatch/DispatchQueue.h"

#include <atomic>
#include <cstdint>

namespace platform {

// A caller waiting in a synchronous dispatch for its turn on a queue. The queue grants the turn
// when it reaches the caller's place in its order; the caller then runs its block on its own
// thread and gives the queue back.
class DispatchSyncGrant
{
public:
    void grant()
    {
        _granted.store(1, std::memory_order_release);
        _granted.notify_one();
    }
    // Blocks until granted; a pool thread lets the pool grow meanwhile.
    void wait();

private:
    std::atomic<int> _granted{0};
};

// One entry in a queue's order: a block, a request to drain another queue that targets this
// one, or a synchronous caller's place.
struct DispatchItem
{
    enum class Kind : std::uint8_t { Block, Drain, Sync };

    DispatchBlock block;
    // Drain: the queue whose blocks are to run.
    DispatchQueuePtr queue;
    // Sync: the waiting caller.
    DispatchSyncGrant *grant = nullptr;
    Kind kind = Kind::Block;
    // On a concurrent queue: runs alone.
    bool barrier = false;

    static DispatchItem makeBlock(DispatchBlock block, bool barrier = false)
    {
        DispatchItem item;
        item.block = std::move(block);
        item.barrier = barrier;
        return item;
    }
    static DispatchItem makeDrain(DispatchQueuePtr queue)
    {
        DispatchItem item;
        item.queue = std::move(queue);
        item.kind = Kind::Drain;
        return item;
    }
    static DispatchItem makeSync(DispatchSyncGrant *grant, bool barrier)
    {
        DispatchItem item;
        item.grant = grant;
        item.kind = Kind::Sync;
        item.barrier = barrier;
        return item;
    }
};

// Runs an item that the worker pool took from the lane of a global queue, as a block of that
// global queue.
void runGlobalQueueItem(DispatchPriority priority, DispatchItem &item);

} // namespace platform
