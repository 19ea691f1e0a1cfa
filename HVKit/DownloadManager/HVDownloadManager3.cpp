/*
 * Wraps a URL request, its configuration and a completion block into a queued request and hands it
 * to a scheduler made on first use. The fetch and download variants differ in the configuration
 * and download path they supply, and all end in the three-argument downloadURLRequest. Results
 * come back through a wrapper block on the callback queue, which also passes a caller's rejection
 * back to the scheduler. Cancelling, counting and draining are forwarded to the scheduler.
 */
#include "HVDownloadManager3.h"

#include "HVDebug.h"
#include "HVDownloadManager3Scheduler.h"

#include "TBDispatchMainQueue.h"

const std::shared_ptr<HVDownloadManager3> &HVDownloadManager3::mainManager()
{
    static const std::shared_ptr<HVDownloadManager3> manager = create(TBDispatchQueue::mainQueue());
    return manager;
}

std::shared_ptr<HVDownloadManager3> HVDownloadManager3::create(const TBDispatchQueuePtr &underlyingQueue)
{
    return std::make_shared<HVDownloadManager3>(underlyingQueue);
}

HVDownloadManager3::HVDownloadManager3(TBDispatchQueuePtr underlyingQueue)
    : _dispatchQueue(std::move(underlyingQueue))
{
}

HVDownloadManager3::~HVDownloadManager3()
{
    // Reads the field instead of calling scheduler(), which would make a scheduler just to dispose
    // of it when the manager was never used.
    if (_scheduler)
        _scheduler->dispose();
}

const std::shared_ptr<HVDownloadManager3Scheduler> &HVDownloadManager3::scheduler() const
{
    // A once-guard rather than a synchronous hop onto the callback queue: a first request made
    // from a completion block running on that queue would otherwise wait for itself.
    std::call_once(_schedulerOnce, [this] {
        _scheduler = HVDownloadManager3Scheduler::create();
        // Stored after the pointer is set, with release order, so a thread that sees true from
        // hasScheduler() also sees the finished scheduler.
        _schedulerMade.store(true, std::memory_order_release);
    });
    return _scheduler;
}

void HVDownloadManager3::downloadURLRequest(const std::shared_ptr<HVURLRequest> &urlRequest,
                                            const HVDownloadManagerConfiguration &configuration, CompletionBlock block)
{
    // Taken before the block is moved into the wrapper below. A missing block does not end the
    // call: the download still runs, without telling the caller.
    const bool hasBlock = hvdebug::checkNil(block, false, "block", "", HV_CHECK_SITE(false));
    // A null request ends the call here and the completion block is not called.
    if (!hvdebug::checkNil(urlRequest, false, "urlRequest", "", HV_CHECK_SITE(false)))
        return;
    // The scheduler answers a file URL at once with an error; no queue would take it. Told by
    // the scheme's text, as parsing the URL here would double the cost of a memory hit.
    if (urlRequest->urlString().startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(urlRequest.url.isFileURL)");
    if (!hvdebug::checkNil(_dispatchQueue, false, "_dispatchQueue", "", HV_CHECK_SITE(false)))
        return;

    // The signature (download path, else the whole request) is set by the copy.
    const auto request = HVDownloadManager3Request::requestWithURLRequest(urlRequest);
    if (!request)
        return;
    // Replaces the default configuration that requestWithURLRequest has just set, so it must come
    // after the copy and before the request is appended.
    request->setConfiguration(configuration);
    request->setCallbackDistatchQueue(_dispatchQueue);

    // The request stores the block below; a strong pointer to the request inside it would form a
    // cycle and keep both alive.
    const std::weak_ptr<HVDownloadManager3Request> weakRequest = request;
    auto manager = std::static_pointer_cast<HVDownloadManager3>(shared_from_this());
    // Installed even when the caller gave no block, because the request's callback() returns early
    // without one, before it reaches the requests folded into it. The strong manager pointer keeps
    // the manager alive until the request drops the block, which dispose() does.
    request->setCallbackDistatchBlock([block = std::move(block), manager, weakRequest, hasBlock](
                                          const QByteArray &data, const platform::Error &error,
                                          std::uint64_t *rewriteState, HVDownloadResultStats stats) {
        if (hasBlock)
            block(data, error, rewriteState, stats);
        // Read after the caller's block has returned, so a rejection must be written during the
        // call; a later write through the pointer comes too late.
        if (*rewriteState == HVDownloadRewriteStateNone)
            return;
        if (const auto scheduledRequest = weakRequest.lock())
            manager->scheduler()->rewriteRequest(scheduledRequest, *rewriteState);
    });
    scheduler()->appendRequest(request);
}

void HVDownloadManager3::fetchURL(const QUrl &url, CompletionBlock block)
{
    downloadURLRequest(HVURLRequest::requestWithURL(url), HVDownloadManagerConfiguration::createNonpersistentConfiguration(),
                       std::move(block));
}

void HVDownloadManager3::fetchURLRequest(const std::shared_ptr<HVURLRequest> &urlRequest, CompletionBlock block)
{
    downloadURLRequest(urlRequest, HVDownloadManagerConfiguration::createNonpersistentConfiguration(), std::move(block));
}

void HVDownloadManager3::downloadURLRequest(const std::shared_ptr<HVURLRequest> &urlRequest, CompletionBlock block)
{
    downloadURLRequest(urlRequest, HVDownloadManagerConfiguration::createDefaultConfiguration(), std::move(block));
}

void HVDownloadManager3::downloadURL(const QUrl &url, const QString &downloadPath, CompletionBlock block)
{
    downloadURL(url, downloadPath, HVDownloadManagerConfiguration::createDefaultConfiguration(), std::move(block));
}

void HVDownloadManager3::downloadURL(const QUrl &url, const QString &downloadPath, double cacheDuration,
                                     CompletionBlock block)
{
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    // Changes a local copy of the defaults, so the duration applies to this download alone.
    configuration.setCacheDuration(cacheDuration);
    downloadURL(url, downloadPath, configuration, std::move(block));
}

void HVDownloadManager3::downloadURL(const QUrl &url, const QString &downloadPath,
                                     const HVDownloadManagerConfiguration &configuration, CompletionBlock block)
{
    const auto urlRequest = HVURLRequest::requestWithURL(url);
    // Must be set before the request is passed on: the copy made there takes its signature from
    // the download path, and that signature decides which requests share a transfer.
    urlRequest->setDownloadPath(downloadPath);
    downloadURLRequest(urlRequest, configuration, std::move(block));
}

void HVDownloadManager3::cancel()
{
    // Like the other forwarding calls below, this makes the scheduler if there is none yet. Ask
    // hasScheduler() first where an unused manager should stay unused.
    scheduler()->cancel();
}

void HVDownloadManager3::cancelGroup(const QString &group)
{
    scheduler()->cancelGroup(group);
}

void HVDownloadManager3::cancelDownloadPath(const QString &downloadPath)
{
    scheduler()->cancelDownloadPath(downloadPath);
}

std::uint64_t HVDownloadManager3::count()
{
    return scheduler()->count();
}

std::uint64_t HVDownloadManager3::count_lazy()
{
    return scheduler()->count_lazy();
}

void HVDownloadManager3::drain()
{
    scheduler()->drain();
}

bool HVDownloadManager3::isNetworkNotReachable()
{
    return scheduler()->isNetworkNotReachable();
}

QString HVDownloadManager3::description() const
{
    return HVObject::description() + QStringLiteral("\n%1").arg(scheduler()->description());
}
