/*
 * Takes download requests from any thread onto one serial queue and brings each to an answer from
 * memory, from disk or over HTTP. A new request is looked up in memory, refused if no queue could
 * serve it, folded into an equal one, or handed to the disk queue or the HTTP queue of its
 * priority. A delayed pass then lets the queues work, and their results come back through one
 * method that plans another attempt or stores, counts and calls back. Queue lists, timer and flags
 * are plain members, so code touching them has to run on that serial queue.
 */
#include "HVDownloadManager3Scheduler.h"

#include "HVDebug.h"
#include "HVDispatchTimer.h"
#include "HVDownloadManagerCache.h"
#include "HVDownloadManagerDiskCacheQueue.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVDownloadManagerRefetchQueue.h"
#include "HVDownloadManagerStats.h"
#include "HVDownloadRedaction.h"
#include "HVNetworkMonitor.h"
#include "HVQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Net/URLError.h"
#include "Platform/Net/URLErrorTable.h"

#include <algorithm>

namespace {

// HTTP queues are stored under their priority moved by this much, so that the lowest
// priorities still get an index of their own.
constexpr std::int64_t PriorityIndexOffset = 100;

// The lowest priority that fits is -100, which gives index 0; -8 gives 92 and 8 gives 108. A
// priority of -101 would give -1, which turns into a huge index in the unsigned type.
std::size_t indexForPriority(std::int64_t priority)
{
    return std::size_t(priority + PriorityIndexOffset);
}

} // namespace

std::shared_ptr<HVDownloadManager3Scheduler> HVDownloadManager3Scheduler::create()
{
    // The monitor is set up here and not in the constructor because it needs shared_from_this(),
    // which works only once a shared_ptr owns the object. The synchronous dispatch has the
    // observer in place before the caller gets the scheduler.
    auto scheduler = std::make_shared<HVDownloadManager3Scheduler>();
    scheduler->_dispatchQueue->synchronouslyDispatchBlock([&] { scheduler->setupNetworkMonitor(); });
    return scheduler;
}

HVDownloadManager3Scheduler::HVDownloadManager3Scheduler()
    : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(DispatchQueueLabel))
    , _requestCache(std::make_shared<HVDownloadManagerCache>())
    , _requestStats(std::make_shared<HVDownloadManagerStats>())
{
    _requestCache->setDispatchQueue(_dispatchQueue);
}

// A check and not a guard: the methods here ignore the result, so a call from the wrong thread is
// reported and then still carried out.
bool HVDownloadManager3Scheduler::ensureOnDispatchQueue() const
{
    if (_dispatchQueue && _dispatchQueue->isCurrentQueue())
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentQueue");
}

void HVDownloadManager3Scheduler::setupNetworkMonitor()
{
    if (!hvdebug::checkNil(_dispatchQueue, false, "_dispatchQueue", "", HV_CHECK_SITE(false)))
        return;
    // The block holds the scheduler weakly, so observing the network does not keep it alive. Once
    // the scheduler is gone, the next change sets stop, which ends the observation.
    std::weak_ptr<HVDownloadManager3Scheduler> weakSelf =
        std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _networkObserver = HVNetworkMonitor::sharedMonitor()->observeStateOnQueue(
        _dispatchQueue, [weakSelf](bool connected, unsigned, bool *stop) {
            const auto self = weakSelf.lock();
            if (!self) {
                *stop = true;
                return;
            }
            self->setNetworkNotReachable(!connected);
        });
}

void HVDownloadManager3Scheduler::setNetworkNotReachable(bool notReachable)
{
    // Kept as well as passed on, because queues are created on first use: one that is created
    // after this change takes its starting value from this flag.
    _isNetworkNotReachable = notReachable;
    // A change of the network does not start a pass by itself: the HTTP queues cancel what they
    // hold when it goes away, and new requests bring their own pass.
    const auto queues = _allQueues;
    // The loop walks a copy of the list, since creating a queue appends to _allQueues and must not
    // disturb a loop that is under way. The cancelling and draining methods copy it for the same
    // reason.
    for (const auto &queue : queues)
        queue->setIsNetworkNotReachable(notReachable);
}

// ---- From any thread ----

void HVDownloadManager3Scheduler::appendRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    if (request->signature().isEmpty())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for request.signature != nil");
    // The strong reference keeps the scheduler alive until the posted block has run. The call
    // returns before the request is looked at, so even a hit in memory is answered later, through
    // the request's callback.
    auto self = std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchBlock([self, request] { self->appendDownloadRequest(request); });
}

void HVDownloadManager3Scheduler::rewriteRequest(const RequestPtr &request, std::uint64_t state)
{
    if (!HVEnsureNotNil(request))
        return;
    auto self = std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchBlock([self, request, state] { self->rewriteRequestOnQueue(request, state); });
}

void HVDownloadManager3Scheduler::cancel()
{
    auto self = std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    // Posted to the same serial queue as appendRequest(), so the order of calls holds: a request
    // appended before cancel() from the same thread has been placed in its queue, or answered, by
    // the time the queues are canceled.
    _dispatchQueue->asynchronouslyDispatchBlock([self] {
        const auto queues = self->_allQueues;
        for (const auto &queue : queues)
            queue->cancel();
    });
}

void HVDownloadManager3Scheduler::cancelGroup(const QString &group)
{
    auto self = std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchBlock([self, group] {
        const auto queues = self->_allQueues;
        for (const auto &queue : queues)
            queue->cancelGroup(group);
    });
}

void HVDownloadManager3Scheduler::cancelDownloadPath(const QString &downloadPath)
{
    auto self = std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchBlock([self, downloadPath] {
        const auto queues = self->_allQueues;
        for (const auto &queue : queues)
            queue->cancelDownloadPath(downloadPath);
    });
}

void HVDownloadManager3Scheduler::drain()
{
    auto self = std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchBlock([self] {
        const auto queues = self->_allQueues;
        for (const auto &queue : queues)
            queue->drain();
        self->_requestCache->drain();
        self->_requestStats->drain();
    });
}

std::uint64_t HVDownloadManager3Scheduler::countOnQueue() const
{
    std::uint64_t total = 0;
    for (const auto &queue : _allQueues)
        total += queue->count();
    return total;
}

std::uint64_t HVDownloadManager3Scheduler::count()
{
    // A caller on another thread waits until the blocks posted before have run, so its own earlier
    // appends are already reflected in the sum. count_lazy() avoids this wait.
    std::uint64_t total = 0;
    _dispatchQueue->synchronouslyDispatchBlock([&] { total = countOnQueue(); });
    return total;
}

std::uint64_t HVDownloadManager3Scheduler::count_lazy()
{
    auto self = std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    // The new sum is only posted, and the value returned next is usually the one an earlier call
    // left behind. A caller that polls therefore runs one call late but never waits for the serial
    // queue.
    _dispatchQueue->asynchronouslyDispatchBlock([self] { self->_lazyCount = self->countOnQueue(); });
    return _lazyCount.load();
}

bool HVDownloadManager3Scheduler::isNetworkNotReachable()
{
    bool notReachable = false;
    _dispatchQueue->synchronouslyDispatchBlock([&] { notReachable = _isNetworkNotReachable; });
    return notReachable;
}

QString HVDownloadManager3Scheduler::description() const
{
    // The queues describe themselves on this same serial queue, so they are asked outside it.
    QList<std::shared_ptr<HVDownloadManagerQueue>> queues;
    _dispatchQueue->synchronouslyDispatchBlock([&] { queues = _allQueues; });
    QStringList queueTexts;
    for (const auto &queue : std::as_const(queues))
        queueTexts.append(queue->description());
    QString statsText;
    _dispatchQueue->synchronouslyDispatchBlock([&] { statsText = _requestStats->description(); });
    return HVObject::description() + QStringLiteral("\n(%1)").arg(queueTexts.join(QStringLiteral(",\n")))
           + QStringLiteral("\n%1").arg(statsText);
}

void HVDownloadManager3Scheduler::dispose()
{
    if (_networkObserver)
        _networkObserver->dispose();
    // The timer belongs to the serial queue; its owner may let go of the manager on any thread.
    auto self = std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchBlock([self] {
        // Being posted, this runs behind appends that are already on the queue, so a timer armed
        // by one of them is ended as well.
        if (self->_dispatchScheduledDelayedProcessQueues)
            self->_dispatchScheduledDelayedProcessQueues->dispose();
        self->_dispatchScheduledDelayedProcessQueues.reset();
    });
    HVObject::dispose();
}

// ---- Appending ----

void HVDownloadManager3Scheduler::appendDownloadRequest(const RequestPtr &request)
{
    // Runs both for new requests and for those that processRefetchQueue() brings back, so a
    // repeated attempt can also be answered from memory or folded into an equal request.
    ensureOnDispatchQueue();
    if (!request)
        return;
    // Memory first: it never holds the answer of a request that no queue could serve, and a hit
    // must cost no more than a lookup.
    if (!provideFromCacheForRequest(request)) {
        if (refuseUnservableRequest(request))
            return;
        // False does not always mean that no equal request was found: this request may have taken
        // a waiting one in as its child. In both cases it is this request that has to be
        // scheduled.
        if (!appendAsDuplicateRequest(request))
            scheduleDownloadRequest(request);
    }
    scheduleDelayedProcessQueues();
}

bool HVDownloadManager3Scheduler::refuseUnservableRequest(const RequestPtr &request)
{
    // No queue takes these; answered at once so that no caller waits for ever.
    const QUrl url = request->url();
    if (!url.isValid() || url.isRelative()) {
        failAtOnce(request, platform::Error(platform::Error::UrlDomain, platform::URLError::BadURL,
                                            {{platform::URLErrorTable::FailingURLStringKey,
                                              HVDownloadRedaction::redactedText(request->finalURLString())}}));
        return true;
    }
    if (url.isLocalFile()) {
        failAtOnce(request, platform::Error(platform::Error::UrlDomain, platform::URLError::UnsupportedURL,
                                            {{platform::URLErrorTable::FailingURLStringKey,
                                              HVDownloadRedaction::redactedText(url.toString())}}));
        return true;
    }
    // A download path that could name any file (relative, "..") is never written or read.
    if (const platform::Error pathError = HVDownloadManagerCache::invalidDownloadPathErrorForRequest(request)) {
        failAtOnce(request, pathError);
        return true;
    }
    return false;
}

void HVDownloadManager3Scheduler::failAtOnce(const RequestPtr &request, const platform::Error &error)
{
    // Everything is set before the callback because callback() clones state, error and data into
    // the children first. This way skips processQueueResultWithRequest(), so such a failure is not
    // attempted again, not counted in the statistics and not remembered in the cache.
    request->setError(error);
    request->setResultData(QByteArray());
    request->setResultSource(HVDownloadResultSourceNone);
    request->setState(HVQueueItemStateFailed);
    callbackWithRequest(request);
}

bool HVDownloadManager3Scheduler::provideFromCacheForRequest(const RequestPtr &request)
{
    ensureOnDispatchQueue();
    // Whatever the request's own caching settings: memory holds only what some request was
    // allowed to keep, and serving it costs nothing.
    const QByteArray data = _requestCache->dataFromMemoryCacheForRequest(request);
    // Tests for null and not for empty: an empty array that is not null counts as a hit and is
    // delivered as a finished result.
    if (data.isNull())
        return false;
    request->setResultData(data);
    request->setError(platform::Error());
    request->setResultSource(HVDownloadResultSourceMemoryCache);
    request->setState(HVQueueItemStateFinished);
    callbackWithRequest(request);
    return true;
}

// Looks for an equal request in the disk queue, the refetch queue and then the HTTP queues from
// the highest priority down, so that one transfer serves them all. True means that the request now
// hangs on another one and must not be scheduled itself.
bool HVDownloadManager3Scheduler::appendAsDuplicateRequest(const RequestPtr &request)
{
    ensureOnDispatchQueue();
    const QString signature = request->signature();
    const auto checkParent = [](const RequestPtr &existing) {
        if (existing->isDisposed())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(existingRequest.isDisposed)");
    };
    for (const std::shared_ptr<HVDownloadManagerQueue> &queue :
         {std::static_pointer_cast<HVDownloadManagerQueue>(diskCacheQueue()),
          std::static_pointer_cast<HVDownloadManagerQueue>(refetchQueue())}) {
        if (queue->appendAsDuplicateRequest(request))
            return true;
    }
    // This loop runs over the cached list itself and not over a copy. Nothing inside it may create
    // an HTTP queue, because that clears the list.
    for (const auto &queue : sortedHTTPQueues()) {
        const auto waiting =
            std::dynamic_pointer_cast<HVDownloadManager3Request>(queue->scheduleQueue()->anyItemWithSignature(signature));
        if (waiting && waiting != request) {
            checkParent(waiting);
            // With a waiting request at priority 0 and a new one at 5, the waiting one leaves its
            // queue, becomes the child, and false lets the caller schedule the new one at 5. With
            // both at 5, the new one becomes the child and true is returned. Without the removal
            // the waiting request would still be started on its own.
            if (waiting->configuration().priority() < request->configuration().priority()) {
                // The more urgent request takes the waiting one in and is scheduled at its own
                // priority, so the one transfer runs as early as the most urgent caller needs.
                queue->removeRequest(waiting);
                request->appendChildRequest(waiting);
                return false;
            }
            waiting->appendChildRequest(request);
            return true;
        }
        const auto running =
            std::dynamic_pointer_cast<HVDownloadManager3Request>(queue->processingQueue()->anyItemWithSignature(signature));
        // A transfer that has begun is joined whatever the two priorities are; the order of
        // waiting no longer matters for it.
        if (running && running != request) {
            checkParent(running);
            running->appendChildRequest(request);
            return true;
        }
    }
    return false;
}

void HVDownloadManager3Scheduler::scheduleDownloadRequest(const RequestPtr &request)
{
    ensureOnDispatchQueue();
    const auto &diskQueue = diskCacheQueue();
    if (diskQueue->canProvideRequest(request)) {
        diskQueue->appendRequest(request);
        return;
    }
    // Has to come before the queue is chosen: the statistics may replace the priority, and the
    // next statement picks the HTTP queue by it.
    _requestStats->getSlowHostRewritePriorityForRequest(
        request, [&](std::int64_t priority) { request->configuration().setPriority(priority); });
    const auto httpQueue = downloadHTTPQueueForPriority(request->configuration().priority());
    if (!hvdebug::checkNil(httpQueue, false, "httpQueue", "", HV_CHECK_SITE(false)))
        return;
    if (!httpQueue->canProvideRequest(request)) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for targetQueue != nil");
        failAtOnce(request, platform::Error(platform::Error::UrlDomain, platform::URLError::UnsupportedURL));
        return;
    }
    httpQueue->appendRequest(request);
}

// ---- Processing ----

void HVDownloadManager3Scheduler::scheduleDelayedProcessQueues()
{
    ensureOnDispatchQueue();
    // Every append moves the pass to 0.1 s after itself. One timer stays armed and, when it
    // fires early, waits out the rest: a new timer per append would cost more than the append.
    _debounceDeadline = HVDispatchTimer::now() + DebounceDelay;
    if (!_dispatchScheduledDelayedProcessQueues)
        armDelayedProcessQueues(DebounceDelay);
}

void HVDownloadManager3Scheduler::armDelayedProcessQueues(double delay)
{
    std::weak_ptr<HVDownloadManager3Scheduler> weakSelf =
        std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _dispatchScheduledDelayedProcessQueues = HVDispatchTimer::scheduleWithDelay(delay, _dispatchQueue, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->delayedProcessQueuesFired();
    });
}

void HVDownloadManager3Scheduler::delayedProcessQueuesFired()
{
    // For example, an append at 0.00 s arms the timer for 0.10 s and another at 0.06 s moves the
    // deadline to 0.16 s. The timer fires at 0.10 s, finds 0.06 s left and is armed again for that
    // rest, and the pass runs at 0.16 s.
    const double remaining = _debounceDeadline - HVDispatchTimer::now();
    if (remaining > 0) {
        armDelayedProcessQueues(remaining);
        return;
    }
    // Must be cleared before the pass. processRefetchQueue() may append requests during it, and
    // scheduleDelayedProcessQueues() arms a new timer only when this pointer is empty; otherwise
    // those requests would get no pass of their own.
    _dispatchScheduledDelayedProcessQueues.reset();
    resumeQueues();
}

void HVDownloadManager3Scheduler::resumeQueues()
{
    ensureOnDispatchQueue();
    // Results that arrive while a pass runs (answered at once by a queue) need no pass of
    // their own: the running one goes on.
    if (_duringResumeQueues)
        return;
    // A plain bool is enough because it is touched on the serial queue only. Without it, a queue
    // that answers at once would enter processQueues() again from within its own processing,
    // through processQueueResultWithRequest().
    _duringResumeQueues = true;
    processQueues();
    _duringResumeQueues = false;
}

void HVDownloadManager3Scheduler::processQueues()
{
    ensureOnDispatchQueue();
    // The refetch queue comes last: what it gives back goes through appendDownloadRequest(), which
    // arms the delayed timer, so those requests are started by a later pass and not by this one.
    processDiskCacheQueue();
    processHTTPQueues();
    processRefetchQueue();
}

std::function<void(const HVDownloadManager3Scheduler::RequestPtr &)> HVDownloadManager3Scheduler::resultBlock()
{
    std::weak_ptr<HVDownloadManager3Scheduler> weakSelf =
        std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    // Queues may hold this block for as long as a transfer runs, so it must not own the scheduler.
    // A result that arrives after the scheduler is gone is dropped here.
    return [weakSelf](const RequestPtr &request) {
        if (const auto self = weakSelf.lock())
            self->processQueueResultWithRequest(request);
    };
}

void HVDownloadManager3Scheduler::processDiskCacheQueue()
{
    ensureOnDispatchQueue();
    diskCacheQueue()->processWithCompletionBlock(resultBlock());
}

void HVDownloadManager3Scheduler::processHTTPQueues()
{
    ensureOnDispatchQueue();
    const auto block = resultBlock();
    std::uint64_t inFlight = 0;
    const auto queues = sortedHTTPQueues();
    for (const auto &queue : queues) {
        const std::uint64_t before = queue->processingQueue()->count();
        queue->processWithCompletionBlock([block, queue](const RequestPtr &request) {
            // A queue has to take a request out of its processing list before reporting it. The
            // result leads to another pass, and that pass judges the free slots by these counts.
            if (queue->processingQueue()->containsItem(request))
                hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([queue.processingQueue containsItem:request])");
            block(request);
        });
        const std::uint64_t after = queue->processingQueue()->count();
        // Lower priorities wait while a higher queue is still starting transfers.
        if (after > before)
            break;
        inFlight += after;
        if (inFlight > MaximumRequestsInFlight)
            break;
    }
}

void HVDownloadManager3Scheduler::processRefetchQueue()
{
    ensureOnDispatchQueue();
    const auto &queue = refetchQueue();
    // Takes requests until the queue gives none. The retry is counted before the new attempt,
    // because provideRefetchForRequest() compares that number with the maximum, and the state goes
    // back from failed to initialized so that the request can be queued like a new one.
    while (const RequestPtr request = queue->popRequest()) {
        queue->incRetriesForRequest(request);
        request->setState(HVQueueItemStateInitialized);
        appendDownloadRequest(request);
    }
    const RequestPtr oldest = queue->topRequest();
    if (!oldest)
        return;
    // With a reschedule time of 105 and a clock at 102 the next pass comes in 3 s; at 106 the
    // difference is -1 and the short hop delay is used instead. Earlier wake-ups are not
    // withdrawn, so several may be pending, and an extra one merely runs a pass.
    const double delay = std::max(oldest->rescheduleTime() - HVDownloadManager3Request::now(), RefetchHopDelay);
    std::weak_ptr<HVDownloadManager3Scheduler> weakSelf =
        std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchAfterDelay(delay, false, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->resumeQueues();
    });
}

void HVDownloadManager3Scheduler::processQueueResultWithRequest(const RequestPtr &request)
{
    ensureOnDispatchQueue();
    if (!request)
        return;
    hvdebug::compareIntegers(request->state(), HVQueueItemStateWaiting, std::not_equal_to<long long>(), "request.state",
                             "!=", "HVQueueItemStateWaiting", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(request->state(), HVQueueItemStateProcessing, std::not_equal_to<long long>(),
                             "request.state", "!=", "HVQueueItemStateProcessing", HV_CHECK_SITE(false));
    // Asked before anything is stored, counted or told: when another attempt is planned, or the
    // request is folded into a planned one, the caller must not hear of this failure.
    if (!provideRefetchForRequest(request)) {
        switch (request->state()) {
        case HVQueueItemStateFinished:
            if (request->configuration().allowMemoryCaching())
                _requestCache->storeDataCacheForRequest(request);
            _requestStats->apppendStatsForRequest(request);
            callbackWithRequest(request);
            break;
        case HVQueueItemStateFailed:
            HVDownloadManagerHTTPQueue::processErrorCachingForRequest(request, _requestCache);
            _requestStats->apppendStatsForRequest(request);
            callbackWithRequest(request);
            break;
        case HVQueueItemStateCanceled:
            // The cancellation called back already.
            break;
        default:
            hvdebug::fail(HV_CHECK_SITE(false),
                          QStringLiteral("#ensure failed for switch(%1):%2").arg("request.state").arg(request->state()));
            break;
        }
    }
    // The freed slot is used at once.
    resumeQueues();
}

bool HVDownloadManager3Scheduler::provideRefetchForRequest(const RequestPtr &request)
{
    ensureOnDispatchQueue();
    const auto &queue = refetchQueue();
    // Another attempt at an equal request is planned: this one gets that attempt's result.
    if (queue->appendAsDuplicateRequest(request))
        return true;
    if (!queue->canProvideRequest(request))
        return false;
    // Raised here and lowered again on both ways out: in the delayed block when the request
    // reaches the refetch queue, or at the end of this method when its retries are used up. A new
    // way out has to undo both settings too.
    request->setLockStateStack(request->lockStateStack() + 1);
    request->setLockScheduleState(true);
    _requestCache->removeFragmentsForRequest(request);
    // With a maximum of 2, a request with 0 or 1 retries gets another attempt; with 2 the method
    // returns false and the failure goes on to the caller.
    if (std::uint64_t(request->resultRetries()) < request->configuration().maximumRetries()) {
        std::weak_ptr<HVDownloadManager3Scheduler> weakSelf =
            std::static_pointer_cast<HVDownloadManager3Scheduler>(shared_from_this());
        const std::weak_ptr<HVQueue> previousQueue = request->queue();
        // The block cannot run before the present one has ended, so the queue that reported the
        // request has finished with it before another queue takes it. During the hop the block
        // itself keeps the request alive, and the checks inside confirm that its former queue has
        // let it go.
        _dispatchQueue->asynchronouslyDispatchAfterDelay(RefetchHopDelay, false, [weakSelf, request, previousQueue] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            if (platform::debugEnabled()) {
                if (request->state() == HVQueueItemStateWaiting)
                    hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.state == HVQueueItemStateWaiting)");
                if (const auto previous = previousQueue.lock(); previous && previous == request->queue())
                    hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(previousQueue == request.queue)");
            }
            request->setLockStateStack(request->lockStateStack() - 1);
            request->setLockScheduleState(false);
            self->refetchQueue()->appendRequest(request);
            self->resumeQueues();
        });
        return true;
    }
    request->setLockScheduleState(false);
    request->setLockStateStack(request->lockStateStack() - 1);
    return false;
}

void HVDownloadManager3Scheduler::callbackWithRequest(const RequestPtr &request)
{
    ensureOnDispatchQueue();
    request->callback();
}

// ---- Rewriting ----

void HVDownloadManager3Scheduler::rewriteRequestOnQueue(const RequestPtr &request, std::uint64_t state)
{
    ensureOnDispatchQueue();
    const auto checkRefetchError = [&] {
        hvdebug::compareIntegers(request->error().code(), platform::URLError::BadServerResponse,
                                 std::equal_to<long long>(), "request.error.code", "==", "NSURLErrorBadServerResponse",
                                 HV_CHECK_SITE(false));
    };
    switch (state) {
    case HVDownloadRewriteStateResourceUnavailable:
        // Changes the request and the cache without calling back.
        request->setError(HVDownloadManagerHTTPQueue::makeURLErrorResourceUnavailableForRequest(request));
        _requestCache->storeResourceUnavailableForRequest(request);
        break;
    case HVDownloadRewriteStateRefetch: {
        // Set first because processQueueResultWithRequest() expects a settled request and reports
        // one that is still waiting or processing.
        request->setState(HVQueueItemStateFailed);
        request->setError(HVDownloadManagerHTTPQueue::makeURLErrorForRefetchForRequest(request));
        request->setResultData(QByteArray());
        const std::uint64_t retries = std::uint64_t(request->resultRetries());
        const std::uint64_t maximum = request->configuration().maximumRetries();
        // With a maximum of 3, a request at 2 retries is attempted again. At 3 the server error is
        // stored, the count moves past the maximum and the caller is told; asking once more then
        // ends in the last branch without a callback, so the two cannot go round for ever.
        if (refetchQueue()->canProvideRequest(request) && retries < maximum) {
            // Only this request's caller asked for another attempt: the requests folded into it
            // had their answer and hear nothing of the new one.
            request->removeAllChildRequests();
            processQueueResultWithRequest(request);
        } else if (retries == maximum) {
            checkRefetchError();
            _requestCache->storeServerErrorForRequest(request);
            refetchQueue()->incRetriesForRequest(request);
            callbackWithRequest(request);
        } else {
            checkRefetchError();
        }
        break;
    }
    case HVDownloadRewriteStateDiscard:
        // A wrong answer tells nothing about the resource: neither an unavailable mark nor a
        // server error is kept, only the answer goes.
        request->setState(HVQueueItemStateFailed);
        request->setError(HVDownloadManagerHTTPQueue::makeURLErrorForRefetchForRequest(request));
        request->setResultData(QByteArray());
        _requestCache->removeFromDataCacheForRequest(request);
        break;
    default:
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for switch(%1):%2").arg("state").arg(state));
        break;
    }
}

// ---- Queues ----

void HVDownloadManager3Scheduler::addQueue(const std::shared_ptr<HVDownloadManagerQueue> &queue)
{
    // The disk and refetch queues are prepared here, while HTTP queues get the same serial queue
    // and network flag through their constructor. A queue missing from _allQueues would be passed
    // over by cancelling, draining, counting and network changes.
    queue->setDispatchQueue(_dispatchQueue);
    queue->setIsNetworkNotReachable(_isNetworkNotReachable);
    _allQueues.append(queue);
}

std::shared_ptr<HVDownloadManagerHTTPQueue> HVDownloadManager3Scheduler::downloadHTTPQueueForPriority(std::int64_t priority)
{
    ensureOnDispatchQueue();
    // Without a dispatch queue of its own the table answers at once; this serial queue already
    // orders every access.
    if (!_priorityToHTTPQueue)
        _priorityToHTTPQueue = HVMapTableIndexed<std::shared_ptr<HVDownloadManagerHTTPQueue>>::mapTable();
    if (auto existing = _priorityToHTTPQueue->objectAtIndexedSubscript(indexForPriority(priority)))
        return existing;
    auto queue = std::make_shared<HVDownloadManagerHTTPQueue>(priority, _dispatchQueue, _requestCache, _requestStats,
                                                              _isNetworkNotReachable);
    _priorityToHTTPQueue->setObjectAtIndexedSubscript(queue, indexForPriority(priority));
    const auto stored = _priorityToHTTPQueue->objectAtIndexedSubscript(indexForPriority(priority));
    if (stored != queue)
        hvdebug::fail(HV_CHECK_SITE(false), "_priorityToHTTPQueue[priority+100] == result");
    // An empty list tells sortedHTTPQueues() to build it anew. Without this the new queue would be
    // neither processed nor searched for equal requests.
    _sortedHTTPQueues.clear();
    _allQueues.append(queue);
    return queue;
}

const QList<std::shared_ptr<HVDownloadManagerHTTPQueue>> &HVDownloadManager3Scheduler::sortedHTTPQueues()
{
    ensureOnDispatchQueue();
    if (_sortedHTTPQueues.isEmpty() && _priorityToHTTPQueue) {
        _sortedHTTPQueues = _priorityToHTTPQueue->allObjects();
        // Highest priority first, so 8 comes before 0 and 0 before -8. Both the search for equal
        // requests and the start of transfers rely on this order.
        std::sort(_sortedHTTPQueues.begin(), _sortedHTTPQueues.end(),
                  [](const auto &a, const auto &b) { return a->priority() > b->priority(); });
    }
    return _sortedHTTPQueues;
}

const std::shared_ptr<HVDownloadManagerDiskCacheQueue> &HVDownloadManager3Scheduler::diskCacheQueue()
{
    ensureOnDispatchQueue();
    if (!_diskCacheQueue) {
        _diskCacheQueue = std::make_shared<HVDownloadManagerDiskCacheQueue>();
        // This number does not place the queue in a pass: processQueues() calls the disk and
        // refetch queues by name, in a fixed order.
        _diskCacheQueue->setPriority(8);
        addQueue(_diskCacheQueue);
    }
    return _diskCacheQueue;
}

const std::shared_ptr<HVDownloadManagerRefetchQueue> &HVDownloadManager3Scheduler::refetchQueue()
{
    ensureOnDispatchQueue();
    if (!_refetchQueue) {
        _refetchQueue = std::make_shared<HVDownloadManagerRefetchQueue>();
        _refetchQueue->setPriority(-8);
        addQueue(_refetchQueue);
    }
    return _refetchQueue;
}
