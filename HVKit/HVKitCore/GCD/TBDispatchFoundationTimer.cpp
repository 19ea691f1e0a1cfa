/*
 * Runs an event block once or repeatedly through delayed requests on the main run loop, one
 * request for each firing. A start time waits in fireDate_ while the timer is suspended and moves
 * into timer_ when a request is scheduled; suspending moves it back. fire() schedules the next
 * round before it calls the handler. An empty handler_ marks a cancelled timer. Suspend, resume,
 * cancel and the block setters hop to the main thread, so the fields need no lock; helpers without
 * that hop must already be there.
 */
#include "TBDispatchFoundationTimer.h"

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

const QString fireSelector = QStringLiteral("fire:");

double nowSeconds()
{
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

} // namespace

// The handler starts as a do-nothing block, not null, because null means cancelled and would keep
// resume() from starting the timer.
TBDispatchFoundationTimer::TBDispatchFoundationTimer(const TBDispatchQueueingPtr &queue)
    : TBDispatchTimer(queue, nullptr)
    , handler_([] {})
{
}

TBDispatchFoundationTimer::~TBDispatchFoundationTimer()
{
    if (timer_)
        platform::RunLoop::main().cancelPerformRequests(this, fireSelector);
}

std::shared_ptr<TBDispatchFoundationTimer> TBDispatchFoundationTimer::initAndEnableWithQueue(
    const TBDispatchQueueingPtr &queue, double startIntervalFromNow, double repetitionInterval, double leeway,
    bool useWallTime, TBDispatchBlock eventBlock)
{
    Q_UNUSED(leeway);
    Q_UNUSED(useWallTime);
    auto timer = std::make_shared<TBDispatchFoundationTimer>(queue);
    // Off the main thread this returns before the set-up has run, and the delay counts from when
    // it does run. The date is stored before enable(), since the resume that follows starts the
    // timer from fireDate_.
    timer->executeBlockOnMainThread([timer, startIntervalFromNow, repetitionInterval, eventBlock] {
        timer->repetitionInterval_ = repetitionInterval;
        timer->handler_ = eventBlock ? eventBlock : TBDispatchBlock([] {});
        timer->fireDate_ = nowSeconds() + startIntervalFromNow;
        timer->enable();
    });
    return timer;
}

std::shared_ptr<TBDispatchFoundationTimer> TBDispatchFoundationTimer::initAndEnableWithQueue(
    const TBDispatchQueueingPtr &queue, double fireIntervalFromNow, double leeway, bool useWallTime,
    TBDispatchBlock eventBlock)
{
    return initAndEnableWithQueue(queue, fireIntervalFromNow, 0, leeway, useWallTime, std::move(eventBlock));
}

// Needs a shared_ptr owner, so it cannot be used in the constructor or destructor.
std::shared_ptr<TBDispatchFoundationTimer> TBDispatchFoundationTimer::sharedTimer()
{
    return std::static_pointer_cast<TBDispatchFoundationTimer>(shared_from_this());
}

// A main-thread call has taken effect on return and runs ahead of blocks still queued from other
// threads; a call from elsewhere may return first.
void TBDispatchFoundationTimer::executeBlockOnMainThread(const TBDispatchBlock &block)
{
    if (platform::DispatchQueue::isMainThread())
        block();
    else
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock(block);
}

void TBDispatchFoundationTimer::startRunLoopTimer(double fireTime, double interval)
{
    // Dropping the pending request first makes a restart replace it instead of adding a second
    // firing.
    invalidateRunLoopTimer();
    timer_ = RunLoopTimer{fireTime, interval};
    // The run loop holds the timer until it fires or is invalidated.
    platform::RunLoop::main().performAfterDelay(this, fireSelector, fireTime - nowSeconds(),
                                                [self = sharedTimer()] { self->fire(); });
}

void TBDispatchFoundationTimer::invalidateRunLoopTimer()
{
    if (!timer_)
        return;
    timer_.reset();
    platform::RunLoop::main().cancelPerformRequests(this, fireSelector);
}

void TBDispatchFoundationTimer::resume()
{
    executeBlockOnMainThread([self = sharedTimer()] {
        --self->suspendCount_;
        // With two suspensions the first resume leaves the count at 1 and starts nothing. The
        // handler check keeps a cancelled timer stopped.
        if (self->suspendCount_ == 0 && self->handler_)
            self->startTimerIfNecessary();
    });
}

void TBDispatchFoundationTimer::suspend()
{
    executeBlockOnMainThread([self = sharedTimer()] {
        const bool wasRunning = self->suspendCount_++ == 0;
        if (wasRunning && self->timer_) {
            // Kept for the resume: the same fire date and interval.
            self->fireDate_ = self->timer_->fireTime;
            // The saved date is absolute: due at 20 s, suspended at 15 and resumed at 18, it is
            // scheduled 2 s ahead.
            self->repetitionInterval_ = self->timer_->interval;
            self->invalidateRunLoopTimer();
        }
    });
}

void TBDispatchFoundationTimer::startTimerIfNecessary()
{
    // Nothing to do without a stored date, as after a one-shot has fired, or when a request is
    // already pending.
    if (!fireDate_ || timer_)
        return;
    const double fireTime = *fireDate_;
    fireDate_.reset(); // from now on the run-loop timer holds it
    startRunLoopTimer(fireTime, repetitionInterval_ > 0 ? repetitionInterval_ : 0);
}

void TBDispatchFoundationTimer::setStartIntervalFromNow(double startInterval, double repetitionInterval,
                                                        double leeway, bool useWallTime)
{
    Q_UNUSED(leeway);
    Q_UNUSED(useWallTime);
    executeBlockOnMainThread([self = sharedTimer(), startInterval, repetitionInterval] {
        if (!self->handler_)
            return; // cancelled
        // A running timer is rescheduled with the interval in timer_, so a changed interval takes
        // effect only if the old timer is dropped and a new one is built from repetitionInterval_.
        if (self->timer_ && self->timer_->interval != repetitionInterval)
            self->invalidateRunLoopTimer();
        self->repetitionInterval_ = repetitionInterval;
        self->setStartIntervalAndStartTimer(startInterval);
    });
}

void TBDispatchFoundationTimer::setFireIntervalFromNow(double fireInterval, double leeway, bool useWallTime)
{
    setStartIntervalFromNow(fireInterval, 0, leeway, useWallTime);
}

void TBDispatchFoundationTimer::setStartIntervalAndStartTimer(double interval)
{
    const double date = nowSeconds() + interval;
    if (timer_)
        startRunLoopTimer(date, timer_->interval);
    else
        fireDate_ = date;
    // While suspended, the date just waits for resume(); if the timer was rescheduled above, this
    // call finds timer_ set and returns.
    if (suspendCount_ == 0)
        startTimerIfNecessary();
}

void TBDispatchFoundationTimer::fire()
{
    if (!timer_)
        return;
    if (timer_->interval > 0) {
        // Repeating: the next firing one interval after this one's planned time.
        const RunLoopTimer current = *timer_;
        // This request has already fired, so clearing timer_ leaves startRunLoopTimer nothing to
        // cancel.
        timer_.reset();
        double next = current.fireTime + current.interval;
        const double now = nowSeconds();
        // Planned for 10 s with interval 2, a firing handled at 10.1 is followed by one at 12, so
        // small delays do not add up. Handled at 15, the next is at 17 and the missed ones are
        // skipped.
        if (next <= now)
            next = now + current.interval;
        startRunLoopTimer(next, current.interval);
    } else {
        // Cleared before the handler runs, so a new start time set inside it is kept.
        fireDate_.reset();
        repetitionInterval_ = 0;
        timer_.reset();
    }
    // The copy keeps the block alive if it cancels the timer or replaces the event block while
    // running.
    if (const TBDispatchBlock handler = handler_)
        handler();
}

void TBDispatchFoundationTimer::setEventBlock(TBDispatchBlock block)
{
    executeBlockOnMainThread([self = sharedTimer(), block] {
        // A cancelled timer stays cancelled: a new block is ignored, and a null one becomes a
        // do-nothing block.
        if (self->handler_)
            self->handler_ = block ? block : TBDispatchBlock([] {});
    });
}

void TBDispatchFoundationTimer::setCancelBlock(TBDispatchBlock block)
{
    executeBlockOnMainThread([self = sharedTimer(), block] { self->cancelHandler_ = block; });
}

void TBDispatchFoundationTimer::cancel()
{
    executeBlockOnMainThread([self = sharedTimer()] {
        if (!self->handler_)
            return;
        // Emptied first, so a repeated cancel, even from the cancel handler, returns early and
        // that handler runs at most once.
        self->handler_ = nullptr;
        self->invalidateRunLoopTimer();
        if (const TBDispatchBlock cancelHandler = self->cancelHandler_)
            cancelHandler();
    });
}

bool TBDispatchFoundationTimer::isCancelled() const
{
    throw platform::InternalInconsistencyException(
        QStringLiteral("isCancelled is not yet implemented in TBDispatchFoundationTimer"));
}

platform::DispatchSourcePtr TBDispatchFoundationTimer::underlyingSource() const
{
    throw platform::InternalInconsistencyException(QStringLiteral("TBDispatchFoundationTimer has no dispatch source"));
}

unsigned long TBDispatchFoundationTimer::data() const
{
    throw platform::InternalInconsistencyException(QStringLiteral("TBDispatchFoundationTimer has no dispatch data"));
}
