/*
 * Counts pushes and pops and gives the completion handler one outcome: false when a commit has
 * been made and the count is 0, true when the time-out comes first. push(), pop() and the commit
 * do their work in blocks on the private serial queue, so the count, flags and timer need no lock
 * and calls from one thread keep their order. Pushes must be queued before the commit, since a
 * commit that finds the count at 0 completes at once. Either outcome sets _invalidated for good.
 */
#include "HVDispatchStackSemaphore.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"

std::shared_ptr<HVDispatchStackSemaphore> HVDispatchStackSemaphore::semaphoreWithLabel(const QString &label)
{
    return std::make_shared<HVDispatchStackSemaphore>(label);
}

HVDispatchStackSemaphore::HVDispatchStackSemaphore(const QString &label)
    : _privateQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVStackSemaphore.private.") + label))
    , _label(label)
{
}

void HVDispatchStackSemaphore::push()
{
    // The block holds the counter until it has run; shared_from_this() needs a counter owned by a
    // shared_ptr, as the factory returns.
    _privateQueue->asynchronouslyDispatchBlock([self = shared_from_this()] { ++self->_stack; });
}

void HVDispatchStackSemaphore::pop()
{
    _privateQueue->asynchronouslyDispatchBlock([self = shared_from_this()] {
        if (self->_invalidated)
            return;
        const std::int64_t _stack = self->_stack;
        // Pops must not outnumber pushes.
        if (!HVEnsureGreater(_stack, 0))
            return;
        --self->_stack;
        self->tryToComplete();
    });
}

void HVDispatchStackSemaphore::commitWithTimeout(double seconds, const std::shared_ptr<TBDispatchQueue> &completionQueue,
                                                 CompletionHandler completionHandler)
{
    if (!HVEnsureParameterNotNil(completionHandler))
        return;
    std::shared_ptr<TBDispatchQueue> queue = completionQueue ? completionQueue : TBDispatchQueue::mainQueue();
    _privateQueue->asynchronouslyDispatchBlock([self = shared_from_this(), seconds, queue,
                                                completionHandler = std::move(completionHandler)] {
        // One commit per counter: a second one would replace the first handler and arm a
        // second time-out.
        const auto &_timer = self->_timer;
        if (!HVEnsureNil(_timer))
            return;
        // After an outcome _timer is null again, so the check above passes; this one drops the
        // late commit without calling its handler.
        if (self->_invalidated)
            return;
        self->_waiting = true;
        self->_completionHandler = completionHandler;
        self->_completionQueue = queue;
        if (self->tryToComplete())
            return;
        auto timer = platform::DispatchSource::createTimer(TBDispatchQueue::globalDefaultPriorityQueue()->underlyingQueue());
        // The counter owns the timer and the timer its handler, so a strong pointer here would
        // keep both alive in a cycle. Whoever commits must therefore hold the counter until the
        // outcome, or the time-out is lost.
        std::weak_ptr<HVDispatchStackSemaphore> weak = self;
        timer->setEventHandler([weak, seconds] {
            auto strong = weak.lock();
            if (!strong)
                return;
            strong->_privateQueue->asynchronouslyDispatchBlock([strong, seconds] {
                // A last pop may have completed the counter after the timer fired but before this
                // block ran; the cleared timer then stops a second outcome.
                if (!strong->_timer)
                    return;
                platform::systemLog(QStringLiteral("## HVDispatchStackSemaphore (%1): raised timeout: %2")
                                        .arg(strong->_label, QString::number(seconds, 'f', 0)));
                strong->cancelTimer();
                strong->_invalidated = true;
                strong->deliver(true);
            });
        });
        timer->setTimer(platform::DispatchTime::afterSeconds(seconds), platform::DispatchSource::onceInterval, 0);
        self->_timer = timer;
        timer->resume();
    });
}

bool HVDispatchStackSemaphore::tryToComplete()
{
    if (_stack != 0 || _invalidated)
        return false;
    cancelTimer();
    // A count of 0 before the commit completes nothing, as more pushes may follow.
    if (!_waiting)
        return false;
    _invalidated = true;
    deliver(false);
    return true;
}

void HVDispatchStackSemaphore::deliver(bool timedOut)
{
    if (!HVEnsureNotNil(_completionQueue))
        return;
    if (!_completionHandler)
        return;
    _completionQueue->asynchronouslyDispatchBlock([handler = _completionHandler, timedOut] { handler(timedOut); });
    // The queued block has its own copy; clearing this one releases what the handler captured and
    // rules out a second call.
    _completionHandler = nullptr;
}

void HVDispatchStackSemaphore::cancelTimer()
{
    if (_timer) {
        _timer->cancel();
        _timer.reset();
    }
}
