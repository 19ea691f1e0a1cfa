#include "TBSerialDispatchQueue.h"

namespace {

// Records the running thread for the length of a block and puts back what was recorded before,
// also when the block throws.
class RunningThreadScope
{
public:
    explicit RunningThreadScope(std::atomic<std::thread::id> &record)
        : _record(record)
        , _previous(record.exchange(std::this_thread::get_id()))
    {
    }
    ~RunningThreadScope() { _record.exchange(_previous); }
    RunningThreadScope(const RunningThreadScope &) = delete;
    RunningThreadScope &operator=(const RunningThreadScope &) = delete;

private:
    std::atomic<std::thread::id> &_record;
    std::thread::id _previous;
};

} // namespace

TBSerialDispatchQueue::TBSerialDispatchQueue(platform::DispatchQueuePtr queue)
    : TBDispatchQueue(std::move(queue))
{
}

platform::DispatchBlock TBSerialDispatchQueue::makeAsyncBlock(TBDispatchBlock block)
{
    return [self = std::static_pointer_cast<TBSerialDispatchQueue>(sharedQueue()), block = std::move(block)] {
        RunningThreadScope running(self->_currentThread);
        block();
    };
}

void TBSerialDispatchQueue::synchronouslyDispatchBlock(const TBDispatchBlock &block)
{
    if (!block)
        return;
    // Waiting for the queue from one of its own blocks (or from the main-thread block that its
    // thread waits for) would never end.
    if (isCurrentDispatchQueue()) {
        block();
        return;
    }
    underlyingQueue()->sync([this, &block] {
        RunningThreadScope running(_currentThread);
        block();
    });
}

void TBSerialDispatchQueue::asCurrentQueuePerformBlock(const TBDispatchBlock &block)
{
    if (!block)
        return;
    RunningThreadScope running(_currentThread);
    block();
}

bool TBSerialDispatchQueue::isCurrentDispatchQueue() const
{
    const std::thread::id running = _currentThread.load();
    if (running == std::this_thread::get_id())
        return true;
    // The thread running this queue may be waiting for the main thread in a synchronous
    // dispatch whose block is the caller.
    return TBDispatchDidEnterMainThreadSynchronouslyFromThread(running);
}
