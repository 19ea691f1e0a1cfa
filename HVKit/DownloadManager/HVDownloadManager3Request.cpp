/*
 * Holds one queued download: its signatures, configuration, result and the equal requests folded
 * into it as children. A finished result is delivered by callback(), which copies it into the
 * children, has them answer, and then dispatches its own block to the callback queue. cancel()
 * stops the transfer and sends a cancellation down the same path, after which other answers are
 * dropped. Timers are told apart by a generation number, so a request can be armed again for a new
 * attempt. dispose() comes last and releases the block and the children.
 */
#include "HVDownloadManager3Request.h"

#include "HVDebug.h"
#include "HVDownloadRedaction.h"
#include "HVQueue.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Net/URLError.h"

double HVDownloadManager3Request::now()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

std::shared_ptr<HVDownloadManager3Request> HVDownloadManager3Request::requestWithURL(const QUrl &url)
{
    if (url.isEmpty())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for url");
    const QString text = url.toString(QUrl::FullyEncoded);
    auto request = makeRequestWithURLString<HVDownloadManager3Request>(text);
    // The same key as a copied request of that URL, so that the two fold together.
    request->_queueSignature = request->requestKey();
    // The qualified call is needed: signature() is overridden here to return the queue signature,
    // so a plain call would yield that instead of the base class's value.
    request->_urlSignature = request->HVURLRequest::signature();
    request->_configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    request->_creationTime = now();
    request->_state = HVQueueItemStateInitialized;
    return request;
}

// Two requests with different URLs that both write to "a/b.png" get the signature "a/b.png" and
// count as equal. With an empty path the request key decides.
QString HVDownloadManager3Request::signatureForURLRequest(const HVURLRequest &urlRequest)
{
    // The download path names one file: requests writing it share one transfer and one cache
    // entry whatever their URLs. Without it only the very same request may share.
    if (!urlRequest.downloadPath().isEmpty())
        return urlRequest.downloadPath();
    return urlRequest.requestKey();
}

std::shared_ptr<HVDownloadManager3Request>
HVDownloadManager3Request::requestWithURLRequest(const std::shared_ptr<HVURLRequest> &urlRequest)
{
    if (!HVEnsureNotNil(urlRequest))
        return nullptr;
    auto request = std::make_shared<HVDownloadManager3Request>();
    request->initWithRequest(*urlRequest);
    request->_configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    request->_creationTime = now();
    request->_urlSignature = request->HVURLRequest::signature();
    request->_queueSignature = signatureForURLRequest(*urlRequest);
    return request;
}

// The request must already be owned by a shared_ptr, otherwise shared_from_this throws. callback()
// and scheduleTimeoutOnQueue() use this to stay alive until their blocks have run.
std::shared_ptr<HVDownloadManager3Request> HVDownloadManager3Request::sharedRequest()
{
    return std::static_pointer_cast<HVDownloadManager3Request>(shared_from_this());
}

QString HVDownloadManager3Request::signature() const
{
    return _queueSignature;
}

void HVDownloadManager3Request::setState(std::uint64_t state)
{
    // The lock check applies to real changes in debug mode; setting the same state again passes
    // unchecked. The state is assigned whatever the check finds.
    if (platform::debugEnabled() && _state.load() != state)
        hvdebug::compareIntegers(_lockStateStack.load(), 0, std::equal_to<long long>(), "self.lockStateStack", "==",
                                 "0", HV_CHECK_SITE(false));
    _state = state;
}

void HVDownloadManager3Request::appendChildRequest(const std::shared_ptr<HVDownloadManager3Request> &request)
{
    if (!hvdebug::checkNil(request, false, "request", "", HV_CHECK_SITE(false)))
        return;
    if (request->isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.isDisposed)");
    if (this->isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(self.isDisposed)");
    if (signature() != request->signature())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [self.signature isEqualToString:request.signature]");
    // A request among its own children would make callback() and cancel() walk into themselves, so
    // this case ends the call, whereas the three checks above report and go on.
    if (request.get() == this) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request == self)");
        return;
    }
    _childRequests.append(request);
}

void HVDownloadManager3Request::cloneResultStateIntoChildRequest(
    const std::shared_ptr<HVDownloadManager3Request> &request) const
{
    if (!request)
        return;
    if (request.get() == this) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request == self)");
        return;
    }
    request->setState(state());
    request->setError(_error);
    request->setResultData(_resultData);
    request->setResultRetries(_resultRetries);
    // The child reports the parent as its source but keeps its own creation time. With a parent
    // made at second 10, a child at 14 and both blocks run at 20, the parent reports 10 seconds
    // and the child 6.
    request->setResultSource(HVDownloadResultSourceParentRequest);
}

void HVDownloadManager3Request::cancel()
{
    // Told once: the children heard it already when this request was cancelled before.
    if (_wasCancelled.exchange(true))
        return;
    // A transfer under way is stopped; whatever it still answers is dropped.
    cancelTimeout();
    if (_cancelTask)
        _cancelTask();
    clearTask();
    // Children are cancelled before this request answers; callback() then skips them, so they do
    // not hear the cancellation twice.
    const auto children = _childRequests;
    for (const auto &child : children)
        child->cancel();
    // Must precede callback(), which lets a cancelled request answer in this state alone. Without
    // it the caller would never hear of the cancellation.
    setState(HVQueueItemStateCanceled);
    setError(platform::Error(platform::Error::UrlDomain, platform::URLError::Cancelled));
    _resultData = QByteArray();
    callback();
}

void HVDownloadManager3Request::callback()
{
    if (isDisposed())
        return;
    // Without a queue or block the call ends here, and the children are not answered either.
    const TBDispatchQueuePtr queue = callbackDistatchQueue();
    if (!queue || !_callbackDistatchBlock)
        return;
    // A transfer that was under way when the request was cancelled may still answer; the
    // caller has been told of the cancellation and hears nothing more.
    if (_wasCancelled && state() != HVQueueItemStateCanceled)
        return;

    const auto children = _childRequests;
    for (const auto &child : children) {
        // A child cancelled with its parent has heard its cancellation already.
        if (child->wasCancelled())
            continue;
        cloneResultStateIntoChildRequest(child);
        child->callback();
    }

    // Stays set until the dispatched block has run; dispose() reports a failure if it is called in
    // between.
    _protectDispose = true;
    // The result as it is now: the scheduler may reuse the request (a refetch) before the
    // block has run on the callback queue.
    const QByteArray data = _resultData;
    const platform::Error error = _error;
    HVDownloadResultStats stats = resultStats();
    auto self = sharedRequest();
    queue->asynchronouslyDispatchBlock([self, data, error, stats]() mutable {
        // Lives for the duration of this block, so the pointer handed to the callback must not be
        // kept.
        std::uint64_t rewriteState = HVDownloadRewriteStateNone;
        // A copy, so that the callable outlives the call even if the request's own block is
        // cleared meanwhile.
        const CallbackBlock block = self->_callbackDistatchBlock;
        const bool present = hvdebug::checkNil(block, false, "self.callbackDistatchBlock", "", HV_CHECK_SITE(false));
        const bool alive = !self->isDisposed();
        if (!alive)
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(self.isDisposed)");
        // Measured again here, so the time spent waiting on the callback queue is included.
        stats.seconds = now() - self->_creationTime;
        if (present && alive)
            block(data, error, &rewriteState, stats);
        self->_protectDispose = false;
    });
}

HVDownloadResultStats HVDownloadManager3Request::resultStats() const
{
    HVDownloadResultStats stats;
    stats.source = _resultSource;
    stats.retries = std::uint64_t(_resultRetries);
    stats.seconds = now() - _creationTime;
    stats.priority = _configuration.priority();
    return stats;
}

void HVDownloadManager3Request::dispose()
{
    hvdebug::checkNil(queue(), true, "self.queue", "", HV_CHECK_SITE(false));
    if (_protectDispose)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(_protectDispose)");
    // Written directly, bypassing the lock check in setState(). From here on callback() returns at
    // once.
    _state = DisposedState;
    _callbackDistatchQueue.reset();
    // Frees what the block captured. For requests made by the manager that includes a strong
    // pointer to the manager, which would otherwise be kept alive.
    _callbackDistatchBlock = nullptr;
    const auto children = _childRequests;
    _childRequests.clear();
    for (const auto &child : children)
        child->dispose();
}

// Counts from creation, so time spent waiting in the queue is included. With a timeout of 30 and
// creation at second 100, 130 is still in time and 130.5 is not. A timeout of zero or less never
// expires.
bool HVDownloadManager3Request::isTimedOut() const
{
    const double timeout = _configuration.timeout();
    return timeout > 0 && now() - _creationTime > timeout;
}

void HVDownloadManager3Request::scheduleTimeoutOnQueue(const TBDispatchQueuePtr &dispatchQueue, TBDispatchBlock block)
{
    if (!hvdebug::checkNil(dispatchQueue, false, "dispatchQueue", "", HV_CHECK_SITE(false))
        || !hvdebug::checkNil(block, false, "block", "", HV_CHECK_SITE(false)))
        return;
    // Clears an earlier cancelTimeout(), which would otherwise silence the new timer too. Older
    // timers are then held back by the generation alone: if the first attempt armed generation 1
    // and a retry generation 2, the first timer finds 2 and returns.
    _timeoutWasCancelled = false;
    // Each arming outdates the ones before: a timer left from an earlier attempt does nothing.
    const std::uint64_t generation = ++_timeoutGeneration;
    const double timeout = _configuration.timeout();
    // Comes after the generation is raised, so arming without a timeout still outdates earlier
    // timers.
    if (timeout <= 0)
        return;
    // The timer holds the request until the delay has passed, even if it was cancelled or outdated
    // long before. Unlike isTimedOut(), the delay counts from this call, not from creation.
    auto self = sharedRequest();
    dispatchQueue->asynchronouslyDispatchAfterDelay(timeout, false, [self, generation, block = std::move(block)] {
        if (self->_timeoutWasCancelled || self->_timeoutGeneration.load() != generation)
            return;
        // The running transfer is stopped and its task cleared before the block runs, so the block
        // finds the request without a task.
        if (self->_cancelTask)
            self->_cancelTask();
        self->clearTask();
        block();
    });
}

QString HVDownloadManager3Request::description() const
{
    return HVURLRequest::description()
           + QStringLiteral("\n %1").arg(HVDownloadRedaction::redactedText(url().toString(QUrl::FullyEncoded)))
           + QStringLiteral("\n priority: %1").arg(_configuration.priority());
}
