#pragma once

#include "TBDispatchSource.h"

#include <cstdint>
#include <memory>

// A timer source. The factories make the kind of timer that the queue names
// (dispatchTimerClass): on the main queue a TBDispatchMainQueueTimer.
class TBDispatchTimer : public TBDispatchSource
{
public:
    static std::shared_ptr<TBDispatchTimer> enabledTimerWithQueue(const TBDispatchQueueingPtr &queue,
                                                                  double startIntervalFromNow,
                                                                  double repetitionInterval, double leeway,
                                                                  bool useWallTime, TBDispatchBlock eventBlock);
    static std::shared_ptr<TBDispatchTimer> enabledSingleShotTimerWithQueue(const TBDispatchQueueingPtr &queue,
                                                                            double fireIntervalFromNow, double leeway,
                                                                            bool useWallTime,
                                                                            TBDispatchBlock eventBlock);
    // A timer of the kind the queue names, not yet enabled; null when no source can be made.
    static std::shared_ptr<TBDispatchTimer> initWithQueue(const TBDispatchQueueingPtr &queue);

    // The platform timer source on the queue's native queue.
    explicit TBDispatchTimer(const TBDispatchQueueingPtr &queue);

    // Seconds, converted to whole nanoseconds; the start is measured on the wall clock when
    // useWallTime is set, else on the monotonic clock.
    virtual void setStartIntervalFromNow(double startInterval, double repetitionInterval, double leeway,
                                         bool useWallTime);
    // Fires once.
    virtual void setFireIntervalFromNow(double fireInterval, double leeway, bool useWallTime);
    // Firings since the handler last ran.
    virtual unsigned long fireCount() const;

protected:
    TBDispatchTimer(platform::DispatchSourcePtr source, TBDispatchQueueingPtr queue);
    explicit TBDispatchTimer(TBDispatchQueueingPtr queue, std::nullptr_t);
};
