#pragma once

#include "TBDispatchQueue.h"

#include <thread>

// The main queue. While it maps to Foundation (the shared instance does), its blocks are posted
// through the main run loop, in order, and run between other main-loop events.
class TBDispatchMainQueue : public TBDispatchQueue
{
public:
    explicit TBDispatchMainQueue(platform::DispatchQueuePtr queue);

    void asynchronouslyDispatchBlock(TBDispatchBlock block) override;
    using TBDispatchQueue::asynchronouslyDispatchBlock;
    void synchronouslyDispatchBlock(const TBDispatchBlock &block) override;
    using TBDispatchQueue::synchronouslyDispatchBlock;
    bool isCurrentDispatchQueue() const override;
    TBDispatchTimerClass dispatchTimerClass() const override;

    // The target of the run-loop posting.
    void callBlock(const TBDispatchBlock &block);
    bool mapToFoundation() const { return _mapToFoundation.load(); }
    void setMapToFoundation(bool map) { _mapToFoundation.store(map); }
    // The queue on which the main-queue timers fire.
    const std::shared_ptr<TBSerialDispatchQueue> &timerQueue() const { return _timerQueue; }

    // Main thread only: the thread waiting in a synchronous dispatch whose block runs now.
    std::thread::id synchronouslyEnteredFromThread() const { return _synchronouslyEnteredFromThread; }

private:
    std::thread::id _synchronouslyEnteredFromThread{};
    std::atomic<bool> _mapToFoundation{false};
    std::shared_ptr<TBSerialDispatchQueue> _timerQueue;
};
