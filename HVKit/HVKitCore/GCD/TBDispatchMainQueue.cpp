#include "TBDispatchMainQueue.h"

#include "Platform/Foundation/RunLoop.h"

#include <condition_variable>
#include <mutex>

namespace {

const QString callBlockSelector = QStringLiteral("callBlock:");

// The waiting side of a synchronous dispatch through the run loop. The request holds a Done;
// when the request has run (or is dropped without running) the Done goes away and wakes the
// waiter, so the waiter can never be left behind.
struct Waiter
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

struct Done
{
    Waiter &waiter;
    ~Done()
    {
        std::lock_guard lock(waiter.mutex);
        waiter.done = true;
        waiter.finished.notify_all();
    }
};

} // namespace

TBDispatchMainQueue::TBDispatchMainQueue(platform::DispatchQueuePtr queue)
    : TBDispatchQueue(std::move(queue))
    , _timerQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("MainQueueTimer")))
{
}

void TBDispatchMainQueue::asynchronouslyDispatchBlock(TBDispatchBlock block)
{
    if (!block)
        return;
    if (!mapToFoundation()) {
        TBDispatchQueue::asynchronouslyDispatchBlock(std::move(block));
        return;
    }
    // Posted to the main run loop: it runs in a later pass, also when posted from the main thread.
    auto self = std::static_pointer_cast<TBDispatchMainQueue>(sharedQueue());
    platform::RunLoop::main().performAtNextPass(this, callBlockSelector, 0,
                                                [self, block = std::move(block)] { self->callBlock(block); });
}

void TBDispatchMainQueue::synchronouslyDispatchBlock(const TBDispatchBlock &block)
{
    if (!block)
        return;
    if (platform::DispatchQueue::isMainThread()) {
        block();
        return;
    }
    const std::thread::id caller = std::this_thread::get_id();
    auto entered = [this, caller, &block] {
        // Written and read on the main thread only.
        const std::thread::id outer = _synchronouslyEnteredFromThread;
        _synchronouslyEnteredFromThread = caller;
        struct Reset
        {
            std::thread::id &field;
            std::thread::id value;
            ~Reset() { field = value; }
        } reset{_synchronouslyEnteredFromThread, outer};
        block();
    };
    if (!mapToFoundation()) {
        underlyingQueue()->sync(entered);
        return;
    }
    Waiter waiter;
    {
        std::shared_ptr<Done> done(new Done{waiter});
        platform::RunLoop::main().performAtNextPass(this, callBlockSelector, 0, [this, entered, done] {
            callBlock(entered);
        });
    }
    std::unique_lock lock(waiter.mutex);
    waiter.finished.wait(lock, [&waiter] { return waiter.done; });
}

bool TBDispatchMainQueue::isCurrentDispatchQueue() const
{
    return platform::DispatchQueue::isMainThread();
}

TBDispatchTimerClass TBDispatchMainQueue::dispatchTimerClass() const
{
    return mapToFoundation() ? TBDispatchTimerClass::TBDispatchMainQueueTimer : TBDispatchTimerClass::TBDispatchTimer;
}

void TBDispatchMainQueue::callBlock(const TBDispatchBlock &block)
{
    if (block)
        block();
}
