#pragma once

#include "TBDispatchQueue.h"

#include <atomic>
#include <thread>

// A serial queue that records the thread running its block, so that it can tell whether the
// caller is on it, also while that thread waits for the main thread.
class TBSerialDispatchQueue : public TBDispatchQueue
{
public:
    explicit TBSerialDispatchQueue(platform::DispatchQueuePtr queue);

    void synchronouslyDispatchBlock(const TBDispatchBlock &block) override;
    using TBDispatchQueue::synchronouslyDispatchBlock;
    void asCurrentQueuePerformBlock(const TBDispatchBlock &block) override;
    bool isCurrentDispatchQueue() const override;

    std::thread::id currentThread() const { return _currentThread.load(); }

protected:
    platform::DispatchBlock makeAsyncBlock(TBDispatchBlock block) override;

private:
    std::atomic<std::thread::id> _currentThread{};
};
