#include "HVDispatchTimer.h"

#include "HVDebug.h"

#include "Platform/Foundation/Clock.h"

std::shared_ptr<HVDispatchTimer> HVDispatchTimer::scheduleWithDelay(double delay, TBDispatchBlock block)
{
    return scheduleWithDelay(delay, TBDispatchQueue::mainQueue(), std::move(block));
}

std::shared_ptr<HVDispatchTimer> HVDispatchTimer::scheduleWithDelay(double delay, TBDispatchQueuePtr dispatchQueue,
                                                                    TBDispatchBlock block)
{
    const bool hasBlock = HVEnsureNotNil(block);
    const bool hasQueue = HVEnsureNotNil(dispatchQueue);
    auto timer = std::make_shared<HVDispatchTimer>();
    timer->_interval = delay;
    timer->_block = std::move(block);
    timer->_useWallTime = true;
    timer->_dispatchQueue = std::move(dispatchQueue);
    if (hasBlock && hasQueue)
        timer->schedule();
    return timer;
}

std::shared_ptr<HVDispatchTimer> HVDispatchTimer::scheduleRepeatingWithInterval(double interval, RepeatBlock block)
{
    return scheduleRepeatingWithInterval(interval, TBDispatchQueue::mainQueue(), std::move(block));
}

std::shared_ptr<HVDispatchTimer> HVDispatchTimer::scheduleRepeatingWithInterval(double seconds,
                                                                                TBDispatchQueuePtr dispatchQueue,
                                                                                RepeatBlock block)
{
    const bool hasBlock = HVEnsureNotNil(block);
    {
        // The check compares the interval cut to whole seconds, so it also reports intervals
        // below one second; only a non-positive interval keeps the timer from being armed.
        const long interval = long(seconds);
        HVEnsureGreater(interval, 0);
    }
    const double interval = seconds;
    auto timer = std::make_shared<HVDispatchTimer>();
    timer->_interval = interval;
    timer->_repeats = true;
    timer->_repeatBlock = std::move(block);
    timer->_startTime = now();
    timer->_dispatchQueue = std::move(dispatchQueue);
    if (hasBlock && interval > 0)
        timer->schedule();
    return timer;
}

double HVDispatchTimer::now()
{
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

double HVDispatchTimer::elapsed() const
{
    return now() - _startTime;
}

std::shared_ptr<HVDispatchTimer> HVDispatchTimer::sharedTimer()
{
    return std::static_pointer_cast<HVDispatchTimer>(shared_from_this());
}

void HVDispatchTimer::schedule()
{
    if (!HVEnsure(!(this->isDisposed())))
        return;
    // Cancelled: nothing left to run and nowhere to run it.
    if (!_dispatchQueue)
        return;
    if (_interval == 0) {
        HVEnsureNil(this->repeatBlock());
        if (!HVEnsureNotNil(this->block()))
            return;
        // Runs even when the timer is disposed meanwhile.
        _dispatchQueue->asynchronouslyDispatchBlock(_block);
        return;
    }
    // Straight onto the platform queue: a firing is plain platform work, not a wrapped block.
    _dispatchQueue->underlyingQueue()->after(platform::DispatchTime::afterSeconds(_interval),
                                             [self = sharedTimer()] { self->fire(); });
}

void HVDispatchTimer::fire()
{
    if (!_block && !_repeatBlock)
        return; // cancelled; never re-armed, also with a lag pending
    if (_lag > 0) {
        // Postponed by the lag, counted from now.
        _interval = _lag;
        _lag = 0;
        schedule();
        return;
    }
    if (_block) {
        HVEnsure(!(this->repeats()));
        HVEnsureNil(this->repeatBlock());
        if (!_dispatchQueue)
            return;
        _dispatchQueue->asynchronouslyDispatchBlock([self = sharedTimer()] {
            // A copy: the block may cancel its own timer.
            if (auto block = self->_block; block && !self->isDisposed())
                block();
        });
        return;
    }
    // Repeating: the next firing is one interval after the end of this one.
    const RepeatBlock repeat = _repeatBlock; // the block may cancel its own timer
    if (repeat(elapsed()))
        schedule();
    else
        dispose();
}

void HVDispatchTimer::cancel()
{
    _block = nullptr;
    _repeatBlock = nullptr;
    _dispatchQueue = nullptr;
}

void HVDispatchTimer::dispose()
{
    cancel();
    HVObject::dispose();
}
