/*
 * Creates timer sources and sets their schedules. The factories ask the queue's native queue which
 * class of timer it needs, build that one, then install the handler and schedule before enabling
 * it. Times arrive in seconds and go to the platform source as a start time plus nanosecond
 * counts.
 */
#include "TBDispatchTimer.h"

#include "TBDispatchMainQueueTimer.h"
#include "TBDispatchQueue.h"

#include <limits>

namespace {

std::int64_t toNanoseconds(double seconds)
{
    // Truncates toward zero: 0.25 gives 250,000,000 and anything under a nanosecond gives 0. The
    // product must fit 64 bits, which limits the input to about 9.2e9 seconds.
    return std::int64_t(seconds * 1e9);
}

} // namespace

std::shared_ptr<TBDispatchTimer> TBDispatchTimer::initWithQueue(const TBDispatchQueueingPtr &queue)
{
    const auto native = queue ? queue->dispatchQueueForNativeAPIs() : nullptr;
    if (!native)
        return nullptr;
    std::shared_ptr<TBDispatchTimer> timer;
    // The native queue picks the class, but the timer is given the original queue, so its event
    // block runs as a block of that one.
    if (native->dispatchTimerClass() == TBDispatchTimerClass::TBDispatchMainQueueTimer)
        timer = std::make_shared<TBDispatchMainQueueTimer>(queue);
    else
        timer = std::make_shared<TBDispatchTimer>(queue);
    // A constructor cannot return null, so a timer that got no platform source is found and
    // dropped here.
    return timer->underlyingSource() ? timer : nullptr;
}

std::shared_ptr<TBDispatchTimer> TBDispatchTimer::enabledTimerWithQueue(const TBDispatchQueueingPtr &queue,
                                                                        double startIntervalFromNow,
                                                                        double repetitionInterval, double leeway,
                                                                        bool useWallTime, TBDispatchBlock eventBlock)
{
    auto timer = initWithQueue(queue);
    if (!timer)
        return nullptr;
    timer->setEventBlock(std::move(eventBlock));
    timer->setStartIntervalFromNow(startIntervalFromNow, repetitionInterval, leeway, useWallTime);
    timer->enable();
    // The caller must keep this pointer: dropping the last reference cancels the timer.
    return timer;
}

std::shared_ptr<TBDispatchTimer> TBDispatchTimer::enabledSingleShotTimerWithQueue(const TBDispatchQueueingPtr &queue,
                                                                                  double fireIntervalFromNow,
                                                                                  double leeway, bool useWallTime,
                                                                                  TBDispatchBlock eventBlock)
{
    auto timer = initWithQueue(queue);
    if (!timer)
        return nullptr;
    timer->setEventBlock(std::move(eventBlock));
    timer->setFireIntervalFromNow(fireIntervalFromNow, leeway, useWallTime);
    timer->enable();
    return timer;
}

TBDispatchTimer::TBDispatchTimer(const TBDispatchQueueingPtr &queue)
    : TBDispatchTimer(nativeQueueOf(queue) ? platform::DispatchSource::createTimer(nativeQueueOf(queue)) : nullptr,
                      queue)
{
}

TBDispatchTimer::TBDispatchTimer(platform::DispatchSourcePtr source, TBDispatchQueueingPtr queue)
    : TBDispatchSource(std::move(source), std::move(queue))
{
}

// The nullptr_t argument just selects this overload; with the queue alone, the public constructor
// would create a platform source.
TBDispatchTimer::TBDispatchTimer(TBDispatchQueueingPtr queue, std::nullptr_t)
    : TBDispatchSource(std::move(queue))
{
}

void TBDispatchTimer::setStartIntervalFromNow(double startInterval, double repetitionInterval, double leeway,
                                              bool useWallTime)
{
    if (!source_)
        return;
    source_->setTimer(platform::DispatchTime::afterSeconds(startInterval, useWallTime),
                      toNanoseconds(repetitionInterval), toNanoseconds(leeway));
}

void TBDispatchTimer::setFireIntervalFromNow(double fireInterval, double leeway, bool useWallTime)
{
    if (!source_)
        return;
    // The largest interval, about 292 years in nanoseconds, puts a second firing out of reach,
    // which makes a repeating source fire once.
    source_->setTimer(platform::DispatchTime::afterSeconds(fireInterval, useWallTime),
                      std::numeric_limits<std::int64_t>::max(), toNanoseconds(leeway));
}

unsigned long TBDispatchTimer::fireCount() const
{
    return data();
}
