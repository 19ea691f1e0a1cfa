#pragma once

#include "Platform/Dispatch/DispatchTime.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class DispatchQueue;
using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;
using DispatchBlock = std::function<void()>;

enum class DispatchPriority { Background = -32768, Low = -2, Default = 0, High = 2 };

// A queue of blocks, in the role of the platform's dispatch queues:
// - the main queue runs its blocks on the main thread, drained by Qt's main-thread event loop,
//   one block per event, in order of posting (a block that turns a nested event loop lets the
//   blocks after it run inside that loop, as any posted event would);
// - the global queues (one per priority) run blocks concurrently on the shared thread pool;
// - a serial queue runs one block at a time, in order, on some pool thread;
// - a concurrent queue runs blocks side by side, barrier blocks alone.
// Every block runs through runGuarded(), so an exception never leaves it.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue>
{
public:
    enum class Kind { Main, Global, Serial, Concurrent };

    static DispatchQueuePtr main();
    static DispatchQueuePtr global(DispatchPriority priority = DispatchPriority::Default);
    static DispatchQueuePtr createSerial(const QString &label);
    static DispatchQueuePtr createConcurrent(const QString &label);

    // The queue whose block the calling thread is running (the innermost one when a block
    // synchronously dispatched onto another queue), or null; on the main thread outside any
    // block, the main queue.
    static DispatchQueuePtr current();
    static bool isMainThread();
    // The identity of the calling thread.
    static std::thread::id currentThread() { return std::this_thread::get_id(); }

    virtual ~DispatchQueue();

    Kind kind() const;
    // The label given at creation; global queues are "com.apple.root.<priority>-priority" in
    // the platform's spelling, the main queue "com.apple.main-thread".
    QString label() const;

    // Runs the block later on the queue; never before this call returns.
    void async(DispatchBlock block);
    // Runs the block on the queue and returns when it has run. The block runs on the calling
    // thread when the queue is free for it (serial and barrier), so a pool thread waiting here
    // never needs a second pool thread; on the main queue it runs on the main thread (at once
    // when called there); on a global queue it runs at once on the calling thread.
    // Called where the queue is current already (from one of its own blocks, from a block of a
    // queue that it targets, or from a main-thread block that a thread running this queue
    // waits for in a synchronous dispatch onto the main queue), waiting would never end: the
    // block runs at once, on the calling thread, with the queue current. On a concurrent queue
    // a barrier called this way therefore does not wait for the queue's other blocks.
    void sync(const DispatchBlock &block);
    // Concurrent queues: the block runs alone, after the blocks before it and before those
    // after it. Other queues: the same as async / sync.
    void asyncBarrier(DispatchBlock block);
    void syncBarrier(const DispatchBlock &block);
    // Runs the block on the queue once the deadline has passed on its clock (at once, though
    // asynchronously, when it has passed already; never for "forever"). The queue is kept until
    // then.
    void after(DispatchTime deadline, DispatchBlock block);
    // Runs the block `iterations` times with indexes 0..iterations-1, in parallel where the
    // queue allows, and returns when all have run.
    void apply(std::size_t iterations, const std::function<void(std::size_t)> &block);

    // Counted: blocks start only while the count is 0. Blocks already running go on. Global
    // queues cannot be suspended (the calls do nothing); a resume() without a matching
    // suspend() is logged and ignored.
    void suspend();
    void resume();
    int suspendCount() const;

    // An opaque pointer for the owner, with an optional finalizer run when the queue goes away
    // (on the thread that drops the last reference, and only when the context is not null).
    void setContext(void *context);
    void *context() const;
    void setFinalizer(std::function<void(void *)> finalizer);

    // Blocks of this queue run inside the target queue (a serial target serialises them).
    // Only serial and concurrent queues can be retargeted; null restores the default global
    // queue, and a target that would lead back to this queue is logged and ignored.
    void setTargetQueue(DispatchQueuePtr target);
    DispatchQueuePtr targetQueue() const;

    // Whether the calling thread is running a block of this queue now (also when that block
    // is waiting in a synchronous dispatch onto another queue).
    bool isCurrent() const;

    class Impl;

protected:
    explicit DispatchQueue(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> _impl;
};

} // namespace platform
