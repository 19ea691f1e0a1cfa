#include "HVStackSemaphore.h"

#include "HVDebug.h"
#include "HVDispatchSemaphore.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"

#include <QEventLoop>

namespace {

bool onMainQueue()
{
    return TBDispatchQueue::mainQueue()->isCurrentDispatchQueue();
}

} // namespace

std::shared_ptr<HVStackSemaphore> HVStackSemaphore::semaphore()
{
    return std::make_shared<HVStackSemaphore>();
}

HVStackSemaphore::HVStackSemaphore()
    : _completionQueue(TBDispatchQueue::mainQueue())
{
}

HVStackSemaphore::HVStackSemaphore(std::shared_ptr<TBDispatchQueue> queue)
    : _completionQueue(std::move(queue))
{
    HVEnsureParameterNotNil(_completionQueue);
}

void HVStackSemaphore::push()
{
    HVEnsure(onMainQueue());
    ++_stack;
}

void HVStackSemaphore::pop()
{
    HVEnsure(onMainQueue());
    // Pops must not outnumber pushes; an unsigned count must not wrap round.
    if (const auto _stack = std::int64_t(this->_stack); !HVEnsureGreater(_stack, 0))
        return;
    if (_isInvalidated)
        return;
    --_stack;
    if (_stack == 0 && _isWaiting)
        commit();
}

void HVStackSemaphore::commitWithTimeout(double seconds, CompletionBlock block)
{
    HVEnsure(onMainQueue());
    if (!HVEnsureParameterNotNil(block))
        return;
    _completionBlock = std::move(block);
    _isWaiting = true;
    if (_stack == 0) {
        commit();
        return;
    }
    if (_timer)
        return;
    auto timer = platform::DispatchSource::createTimer(TBDispatchQueue::globalDefaultPriorityQueue()->underlyingQueue());
    // The handler holds the counter until the time-out has been delivered, so that a counter
    // its owner let go of still completes; invalidating the timer lets go of it.
    auto self = shared_from_this();
    std::weak_ptr<platform::DispatchSource> weakTimer = timer;
    auto completionQueue = _completionQueue;
    timer->setEventHandler([self, weakTimer, completionQueue, seconds] {
        // The timer field belongs to the main thread; the source itself may be stopped here.
        if (auto firing = weakTimer.lock())
            firing->cancel();
        if (!completionQueue)
            return;
        completionQueue->asynchronouslyDispatchBlock([self, seconds] {
            platform::systemLog(QStringLiteral("## HVStackSemaphore (%1): raised timeout: %2")
                                    .arg(self->_identifier, QString::number(seconds, 'f', 0)));
            self->_isTimedout = true;
            if (self->_completionBlock)
                self->_completionBlock(true);
            self->invalidate();
        });
    });
    timer->setTimer(platform::DispatchTime::afterSeconds(seconds), platform::DispatchSource::onceInterval, 0);
    _timer = timer;
    timer->resume();
}

void HVStackSemaphore::commit()
{
    HVEnsure(onMainQueue());
    if (!HVEnsure(!(this->isInvalidated())))
        return;
    if (!_isWaiting)
        return;
    invalidateTimer();
    if (!HVEnsureNotNil(_completionQueue))
        return;
    _completionQueue->asynchronouslyDispatchBlock([self = shared_from_this()] {
        if (self->_completionBlock)
            self->_completionBlock(false);
        self->invalidate();
    });
}

void HVStackSemaphore::invalidate()
{
    HVEnsure(onMainQueue());
    _isInvalidated = true;
    invalidateTimer();
    _completionBlock = nullptr;
}

void HVStackSemaphore::invalidateTimer()
{
    if (_timer) {
        _timer->cancel();
        _timer.reset();
    }
}

bool HVStackSemaphore::waitWithTimeoutBlock(double seconds, CompletionBlock block)
{
    HVEnsure(onMainQueue());
    auto done = std::make_shared<bool>(false);
    commitWithTimeout(seconds, [done, block = std::move(block)](bool timedOut) {
        *done = true;
        if (block)
            block(timedOut);
    });
    return HVDispatchSemaphore::waitWithTimeoutStopBlock(seconds, [done] { return *done; });
}

bool HVStackSemaphore::waitWithTimeoutError(double seconds, platform::Error *error)
{
    // The completion may come after the wait has given up, when the caller's error is gone:
    // it reports into a slot of its own, which is read only here.
    auto timedOutSlot = std::make_shared<bool>(false);
    const bool completed = waitWithTimeoutBlock(seconds, [timedOutSlot](bool timedOut) { *timedOutSlot = timedOut; });
    if (completed && *timedOutSlot && error)
        *error = platform::Error(platform::Error::UrlDomain, -1001);
    return completed;
}

bool HVStackSemaphore::waitWithTimeout(double seconds)
{
    return waitWithTimeoutBlock(seconds, nullptr);
}

bool HVStackSemaphore::waitExcludingUserInputWithTimeoutError(double seconds, platform::Error *error)
{
    if (!HVEnsure(onMainQueue()) || _isInvalidated)
        return false;
    // The completion may come after the caller has gone: it reports into slots of its own.
    auto done = std::make_shared<bool>(false);
    auto timedOutSlot = std::make_shared<bool>(false);
    commitWithTimeout(seconds, [done, timedOutSlot](bool timedOut) {
        *done = true;
        *timedOutSlot = timedOut;
    });
    // Both ways of completing post to the main queue, which wakes the loop.
    QEventLoop loop;
    // An invalidated counter never completes.
    while (!*done && !_isInvalidated)
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (*timedOutSlot && error)
        *error = platform::Error(platform::Error::UrlDomain, -1001);
    return *done && !*timedOutSlot;
}

QString HVStackSemaphore::description() const
{
    return QStringLiteral("<HVStackSemaphore: 0x%1>").arg(quintptr(this), 0, 16)
        + QStringLiteral("\n stack: %1").arg(qulonglong(_stack))
        + QStringLiteral("\n invalidated: %1").arg(int(_isInvalidated));
}
