#include "HVDownloadManagerRefetchQueue.h"

#include "HVDebug.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Net/URLError.h"

HVDownloadManagerRefetchQueue::HVDownloadManagerRefetchQueue()
{
    _scheduleQueue->setOrder(HVQueueOrderFIFO);
    nameLists();
    _scheduleQueue->setIdentifier(QStringLiteral("%1.%2").arg(queueClassName(), QStringLiteral("queue")));
}

bool HVDownloadManagerRefetchQueue::canProvideRequest(const RequestPtr &request)
{
    if (!request || request->state() != HVQueueItemStateFailed)
        return false;
    // Another attempt cannot change an answer that is too large or a download path we refuse
    // (it would only fetch the same bytes again), nor mend a redirect chain that does not end,
    // one that would leave https, or a certificate that is not trusted.
    const qint64 code = request->error().code();
    if (code == platform::URLError::ResourceUnavailable || code == platform::URLError::NotConnectedToInternet
        || code == platform::URLError::DataLengthExceedsMaximum || code == platform::URLError::CannotCreateFile
        || code == platform::URLError::HTTPTooManyRedirects || code == platform::URLError::SecureConnectionFailed
        || request->resultSource() != HVDownloadResultSourceNetwork)
        return false;
    // A server that asks for a longer wait than the cap, or than the request has left, is not
    // waited for: the caller hears the error now.
    const std::optional<double> wait = retryAfterForRequest(request);
    if (!wait)
        return true;
    if (*wait > MaximumRetryAfter)
        return false;
    const double timeout = request->configuration().timeout();
    return timeout <= 0 || HVDownloadManager3Request::now() + *wait <= request->creationTime() + timeout;
}

std::optional<double> HVDownloadManagerRefetchQueue::retryAfterForRequest(const RequestPtr &request)
{
    const QVariant value = request ? request->error().userInfo().value(HVDownloadManagerHTTPQueue::RetryAfterKey)
                                   : QVariant();
    if (!value.isValid())
        return std::nullopt;
    return value.toDouble();
}

void HVDownloadManagerRefetchQueue::appendRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    if (_scheduleQueue->containsItem(request)) {
        // Another attempt at the same request is already planned: this one rides along with it
        // rather than going unanswered.
        appendAsDuplicateRequest(request);
        return;
    }
    if (platform::debugEnabled() && !canProvideRequest(request))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [self canProvideRequest:request]");
    if (request->queue()) {
        if (platform::debugEnabled())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for request.queue == nil");
        return;
    }
    // The wait the server asked for takes the place of the configured one.
    const double delay = retryAfterForRequest(request).value_or(request->configuration().retryDelay());
    request->setState(HVQueueItemStateInitialized);
    request->setError(platform::Error());
    request->setResultSource(HVDownloadResultSourceNone);
    request->setRescheduleTime(HVDownloadManager3Request::now() + delay);
    HVDownloadManagerQueue::appendRequest(request);
}

HVDownloadManagerRefetchQueue::RequestPtr HVDownloadManagerRefetchQueue::topRequest() const
{
    // allItems() shares the list (no copy): the oldest is its first item.
    const QList<HVQueueItemPtr> items = _scheduleQueue->allItems();
    return items.isEmpty() ? nullptr : std::dynamic_pointer_cast<HVDownloadManager3Request>(items.first());
}

HVDownloadManagerRefetchQueue::RequestPtr HVDownloadManagerRefetchQueue::popRequest()
{
    const RequestPtr request = topRequest();
    if (!request)
        return nullptr;
    hvdebug::compareIntegers(request->rescheduleTime() > 0 ? 1 : 0, 0, std::greater<long long>(),
                             "request.rescheduleTime", ">", "0", HV_CHECK_SITE(false));
    if (request->rescheduleTime() > HVDownloadManager3Request::now())
        return nullptr;
    _scheduleQueue->removeItem(request);
    return request;
}

void HVDownloadManagerRefetchQueue::incRetriesForRequest(const RequestPtr &request)
{
    if (!hvdebug::checkNil(request, false, "request", "", HV_CHECK_SITE(false)))
        return;
    hvdebug::compareIntegers(request->resultRetries(), request->configuration().maximumRetries() + 1,
                             std::less<long long>(), "request.resultRetries", "<",
                             "request.configuration.maximumRetries+1", HV_CHECK_SITE(false));
    request->setResultRetries(request->resultRetries() + 1);
}
