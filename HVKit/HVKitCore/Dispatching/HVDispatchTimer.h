#pragma once

#include "HVObject.h"
#include "TBDispatchQueue.h"

#include <functional>
#include <memory>

// A one-shot or repeating block timer on a queue. Each pending firing holds the timer, so a
// timer lives until its last firing even when its creator drops it. A lag set while a firing is
// pending postpones it: at the planned time the timer re-arms itself with the lag.
//
// Its setters, cancel() and setLag() are plain stores: change a timer from its own queue (for
// main-queue timers, the main thread).
class HVDispatchTimer : public HVObject
{
public:
    using RepeatBlock = std::function<bool(double elapsed)>;

    HVDispatchTimer() = default;

    // On the main queue.
    static std::shared_ptr<HVDispatchTimer> scheduleWithDelay(double delay, TBDispatchBlock block);
    static std::shared_ptr<HVDispatchTimer> scheduleWithDelay(double delay, TBDispatchQueuePtr dispatchQueue,
                                                              TBDispatchBlock block);
    // The repeat block answers whether to go on; the interval must be greater than 0.
    static std::shared_ptr<HVDispatchTimer> scheduleRepeatingWithInterval(double interval, RepeatBlock block);
    static std::shared_ptr<HVDispatchTimer> scheduleRepeatingWithInterval(double interval,
                                                                          TBDispatchQueuePtr dispatchQueue,
                                                                          RepeatBlock block);

    // Arms the next firing.
    void schedule();
    // A pending firing then does nothing.
    void cancel();
    void dispose() override;

    double interval() const { return _interval; }
    void setInterval(double interval) { _interval = interval; }
    bool repeats() const { return _repeats; }
    void setRepeats(bool repeats) { _repeats = repeats; }
    // Set by the one-shot factory; every delay is measured on the monotonic clock.
    bool useWallTime() const { return _useWallTime; }
    void setUseWallTime(bool useWallTime) { _useWallTime = useWallTime; }
    // Monotonic seconds.
    double startTime() const { return _startTime; }
    void setStartTime(double startTime) { _startTime = startTime; }
    double lag() const { return _lag; }
    void setLag(double lag) { _lag = lag; }
    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    void setDispatchQueue(TBDispatchQueuePtr queue) { _dispatchQueue = std::move(queue); }
    const TBDispatchBlock &block() const { return _block; }
    void setBlock(TBDispatchBlock block) { _block = std::move(block); }
    const RepeatBlock &repeatBlock() const { return _repeatBlock; }
    void setRepeatBlock(RepeatBlock block) { _repeatBlock = std::move(block); }
    double elapsed() const;

    // Monotonic seconds of the current clock, the time base of startTime.
    static double now();

private:
    void fire();
    std::shared_ptr<HVDispatchTimer> sharedTimer();

    double _interval = 0;
    bool _repeats = false;
    bool _useWallTime = false;
    double _startTime = 0;
    double _lag = 0;
    TBDispatchQueuePtr _dispatchQueue;
    TBDispatchBlock _block;
    RepeatBlock _repeatBlock;
};
