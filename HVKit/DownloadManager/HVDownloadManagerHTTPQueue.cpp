/*
 * Fetches requests over the network and turns each outcome into a finished or failed request.
 * processRequest runs on the scheduler queue and first looks for reasons not to transfer, such as
 * a refused path, a remembered failure, offline use or an elapsed time-out. Otherwise
 * httpDownloadRequest starts a session task and a timer that share one answered flag. The
 * session's callback reads the file off the scheduler queue, then returns to it, where the two
 * decodeRequest forms write the outcome into the request before the completion runs.
 */
#include "HVDownloadManagerHTTPQueue.h"

#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadManagerCache.h"
#include "HVDownloadManagerStats.h"
#include "HVDownloadRedaction.h"
#include "HVPlatformURLSession.h"
#include "HVPlatformURLSessionConfiguration.h"
#include "HVTraceLog.h"
#include "NSURLSessionConfiguration_impl.h"
#include "NSURLSession_impl.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/PlaceholderAddress.h"
#include "Platform/Net/URLError.h"
#include "Platform/Net/URLErrorTable.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QSysInfo>

#include <algorithm>
#include <mutex>

namespace {

// Keys for the userInfo of the errors built here. The response key holds a short text, not a
// response object, and the status may be one no server sent, such as -1.
const QString kHTTPQueueStatusCodeKey = QStringLiteral("statusCode");
const QString kHTTPQueueResponseKey = QStringLiteral("NSURLResponse");
const QString kHTTPQueueURLErrorKey = QStringLiteral("NSURLError");

// A log line never shows the credentials a URL may carry.
QString loggableURL(const QUrl &url)
{
    return HVDownloadRedaction::redactedText(url.toString(QUrl::FullyEncoded));
}

// A short text naming the status, in place of the platform's localized one.
QString textForStatusCode(std::int64_t statusCode)
{
    switch (statusCode) {
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not found");
    case 408: return QStringLiteral("request timed out");
    case 500: return QStringLiteral("internal server error");
    case 503: return QStringLiteral("service unavailable");
    case 509: return QStringLiteral("bandwidth limit exceeded");
    default: return QStringLiteral("HTTP status %1").arg(statusCode);
    }
}

// Stores the code twice, as the error's own code and under the URL-error key, beside the HTTP
// status. The URL goes in whole, so log lines take theirs from loggableURL instead.
platform::Error urlErrorWithCode(const std::shared_ptr<HVDownloadManager3Request> &request, qint64 code,
                                 std::int64_t statusCode)
{
    QVariantMap userInfo;
    userInfo.insert(platform::URLErrorTable::FailingURLStringKey,
                    request ? request->url().toString(QUrl::FullyEncoded) : QString());
    userInfo.insert(kHTTPQueueStatusCodeKey, qint64(statusCode));
    userInfo.insert(kHTTPQueueResponseKey, textForStatusCode(statusCode));
    userInfo.insert(kHTTPQueueURLErrorKey, code);
    return platform::Error(platform::Error::UrlDomain, code, userInfo);
}

// Redirects that were not followed: a chain longer than the session follows, a step from
// https to http, or a target that cannot be reached. The answer then is the redirect, but the
// transport error says why it went no further. (A failed handshake or a refused connection
// of the first request comes with no answer at all.)
bool isFailedRedirect(const platform::Error &transportError,
                      const std::shared_ptr<const platform::HTTPURLResponse> &response)
{
    // A 3xx answer without a transport error is handled as a plain status. A 302 whose target
    // refused the connection gives true; a 404 with a transport error gives false.
    if (!transportError || transportError.domain() != platform::Error::UrlDomain)
        return false;
    if (transportError.code() == platform::URLError::HTTPTooManyRedirects)
        return true;
    return response && response->statusCode >= 300 && response->statusCode < 400;
}

// The error with the wait the answer asked for, when it asked for one.
platform::Error withRetryAfter(const platform::Error &error, const platform::HTTPURLResponse &response)
{
    const std::optional<double> seconds = HVDownloadManagerHTTPQueue::retryAfterSeconds(
        response.valueForHTTPHeaderField("Retry-After"), QDateTime::currentDateTimeUtc());
    if (!seconds)
        return error;
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(HVDownloadManagerHTTPQueue::RetryAfterKey, *seconds);
    return platform::Error(error.domain(), error.code(), userInfo);
}

// Hosts already reported for clear-text access; touched on the scheduler queues only, which
// the mutex keeps apart when several schedulers run.
QSet<QString> &reportedClearTextHosts()
{
    // Shared by all queues of the process; hold reportedClearTextHostsMutex while using the
    // returned reference.
    static QSet<QString> hosts;
    return hosts;
}
std::mutex &reportedClearTextHostsMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// Serving needs the cache, while null statistics only turn the slow-host rule off. The object must
// be owned by a shared_ptr, because its callbacks keep it alive through shared_from_this.
HVDownloadManagerHTTPQueue::HVDownloadManagerHTTPQueue(std::int64_t priority, const TBDispatchQueuePtr &dispatchQueue,
                                                       const std::shared_ptr<HVDownloadManagerCache> &requestCache,
                                                       const std::shared_ptr<HVDownloadManagerStats> &requestStats,
                                                       bool isNetworkNotReachable)
    : _requestCache(requestCache)
    , _requestStats(requestStats)
{
    nameLists();
    _priority = priority;
    _dispatchQueue = dispatchQueue;
    // Set directly, since setIsNetworkNotReachable would also call cancel() on a queue that holds
    // nothing yet.
    _isNetworkNotReachable = isNetworkNotReachable;
}

// ---- Settings ----

QString HVDownloadManagerHTTPQueue::userAgent()
{
    QString version = platform::Bundle::named(QStringLiteral("HVKitCore"))
                          .objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey)
                          .toString();
    if (version.isEmpty())
        version = QStringLiteral("0");
    QString contact = platform::UserDefaults::standard().stringForKey(UserAgentContactDefaultsKey).trimmed();
    // A contact under ".example" reaches nobody: naming it would only look like one.
    if (platform::PlaceholderAddress::isPlaceholder(QUrl::fromUserInput(contact)))
        contact.clear();
    QString agent = QStringLiteral("Moravel/%1 (%2").arg(version, QSysInfo::prettyProductName());
    if (!contact.isEmpty())
        agent += QStringLiteral("; +%1").arg(contact);
    agent += QLatin1Char(')');
    // A header value ends at a line break; a setting holding one must not add headers.
    agent.remove(QLatin1Char('\r'));
    agent.remove(QLatin1Char('\n'));
    return agent;
}

// The setting counts only when positive. It is tested while still signed: a -1 converted first
// would become an enormous bound instead of giving the default.
std::uint64_t HVDownloadManagerHTTPQueue::maximumResponseBytes()
{
    const qint64 setting = platform::UserDefaults::standard().integerForKey(MaximumResponseBytesDefaultsKey);
    return setting > 0 ? std::uint64_t(setting) : DefaultMaximumResponseBytes;
}

// Takes the smaller of the two bounds. With a manager's bound of 1000, an own bound of 300 gives
// 300, one of 5000 gives 1000, and 0 or a null request gives 1000.
std::uint64_t HVDownloadManagerHTTPQueue::maximumResponseBytesForRequest(const RequestPtr &request)
{
    const std::uint64_t bound = maximumResponseBytes();
    const std::uint64_t own = request ? request->configuration().maximumResponseBytes() : 0;
    return own > 0 ? std::min(own, bound) : bound;
}

// sessionCallbackBlock compares this text as a whole with the URL that answered, so scheme, host,
// port and path must all match for an answer to count as blocked.
QString HVDownloadManagerHTTPQueue::blockPageURLString()
{
    QString host = platform::UserDefaults::standard().stringForKey(BlockPageHostDefaultsKey).trimmed();
    if (host.isEmpty())
        host = QStringLiteral("router.local");
    return QStringLiteral("http://%1:8182/blocked").arg(host);
}

// ---- Serving requests ----

bool HVDownloadManagerHTTPQueue::canProvideRequest(const RequestPtr &request)
{
    // A text that does not parse gives no URL at all.
    return request && request->url().isValid() && !request->url().isEmpty() && !request->url().isLocalFile();
}

// Regaining the network cancels nothing. The base runs first, so that whatever cancel() sets off
// already sees the network as gone.
void HVDownloadManagerHTTPQueue::setIsNetworkNotReachable(bool notReachable)
{
    HVDownloadManagerQueue::setIsNetworkNotReachable(notReachable);
    if (notReachable)
        cancel();
}

// Must be called on the scheduler queue. The completion may run before this method returns, for
// instance for a refused path, so the caller needs its own state in order beforehand. A null
// request gets no completion.
void HVDownloadManagerHTTPQueue::processRequest(const RequestPtr &request, TBDispatchBlock completionBlock)
{
    if (!HVEnsureNotNil(request))
        return;
    if (request->isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.isDisposed)");
    if (request->url().isLocalFile())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.url.isFileURL)");
    ensureOnDispatchQueue();
    if (!HVEnsureNotNil(_requestCache))
        return;

    // A download path that could point anywhere is refused before any file is touched.
    const platform::Error pathError = HVDownloadManagerCache::invalidDownloadPathErrorForRequest(request);
    if (pathError) {
        decodeRequest(request, pathError);
        if (completionBlock)
            completionBlock();
        return;
    }

    // A request that keeps no memory of unavailable answers goes by none either: whatever an
    // equal request heard before, this one asks the server.
    if (!request->configuration().remembersUnavailableResource()) {
        serveRequest(request, false, HVDownloadResultSourceNone, completionBlock);
        return;
    }
    // Holding self keeps the queue alive until the lookup answers. The answer must arrive on the
    // scheduler queue, because serveRequest goes on to decodeRequest, which checks for that.
    const auto self = std::static_pointer_cast<HVDownloadManagerHTTPQueue>(shared_from_this());
    _requestCache->isResourceUnavailableForRequest(
        request, [self, request, completionBlock](bool unavailable, std::uint64_t source) {
            self->serveRequest(request, unavailable, source, completionBlock);
        });
}

// Tries the reasons not to transfer in turn and downloads only if none applies. The order decides
// when several hold: a remembered unavailable answer wins over being offline, and being offline
// wins over a time-out.
void HVDownloadManagerHTTPQueue::serveRequest(const RequestPtr &request, bool unavailable, std::uint64_t source,
                                              TBDispatchBlock completionBlock)
{
    // The capture by reference holds only while this method runs, so this lambda must not be
    // stored.
    const auto complete = [&completionBlock] {
        if (completionBlock)
            completionBlock();
    };
    if (unavailable) {
        decodeRequest(request, makeURLErrorResourceUnavailableForRequest(request));
        // Has to follow decodeRequest, which sets the source to network.
        request->setResultSource(source);
        complete();
        return;
    }
    if (canProvideOnlyOfflineAccessForRequest(request)) {
        decodeRequest(request, makeURLErrorNotConnectedToInternetForRequest(request));
        complete();
        return;
    }
    // The time runs from the request's creation, so it can be over before the request's turn
    // comes; no transfer is started then.
    if (request->isTimedOut()) {
        decodeRequest(request, makeURLErrorTimedOutForRequest(request));
        complete();
        return;
    }
    platform::Error serverError;
    std::uint64_t serverErrorSource = HVDownloadResultSourceMemoryCache;
    // The callback fills two locals by reference and must run before the call returns, as they are
    // read right below.
    if (_requestCache->getServerErrorForRequest(request, [&](const platform::Error &error, std::uint64_t from) {
            serverError = error;
            serverErrorSource = from;
        })) {
        decodeRequest(request, serverError);
        request->setResultSource(serverErrorSource);
        complete();
        return;
    }
    std::int64_t slowPriority = 0;
    // A request to a slow host may be moved to another priority instead of being transferred: it
    // fails with the refetch error and is handed back through the completion.
    if (_requestStats
        && _requestStats->getSlowHostRewritePriorityForRequest(request, [&](std::int64_t priority) { slowPriority = priority; })) {
        decodeRequest(request, makeURLErrorForRefetchForRequest(request));
        // Done before the completion is queued, so that whoever places the request next reads the
        // new priority.
        request->configuration().setPriority(slowPriority);
        // The refetch places it again, in the queue of its new priority.
        if (completionBlock)
            _dispatchQueue->asynchronouslyDispatchBlock(completionBlock);
        return;
    }
    httpDownloadRequest(request, completionBlock);
}

// Starts one transfer together with its timer. The request must hold no task yet; the transfer's
// callback clears it, which lets the same request be fetched again.
void HVDownloadManagerHTTPQueue::httpDownloadRequest(const RequestPtr &request, TBDispatchBlock completionBlock)
{
    if (!HVEnsureNotNil(request))
        return;
    if (request->task())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for request.task == nil");

    // The time-out and the transfer's answer race on the scheduler queue; whichever comes
    // first answers, the other does nothing.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const auto self = std::static_pointer_cast<HVDownloadManagerHTTPQueue>(shared_from_this());
    // The timer and the transfer's callback set the flag on the scheduler queue. It is atomic
    // because the callback also reads it on the session's side, before placing the file.
    request->scheduleTimeoutOnQueue(_dispatchQueue, [self, request, completionBlock, answered] {
        if (*answered || request->wasCancelled())
            return;
        *answered = true;
        self->decodeRequest(request, makeURLErrorTimedOutForRequest(request));
        if (completionBlock)
            completionBlock();
    });

    const platform::URLRequest urlRequest = makeURLRequestForDownloadRequest(request);
    NSURLSession_env::CompletionHandler handler = sessionCallbackBlock(request, completionBlock, answered);
    const NSURLSessionTask_envPtr task = session()->downloadTaskWithRequest(urlRequest, std::move(handler));
    if (!HVEnsureNotNil(task))
        return;
    request->setTask(task);
    if (task->respondsToPriority()) {
        const double priority = queuePriorityToSessionTaskPriority();
        if (priority < 0.0 || priority > 1.0)
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for priority >= 0.0 && priority <= 1.0");
        task->setPriority(float(priority));
    }
    task->resume();

    const QUrl url = request->url();
    // Lookup and insert share one lock, so two schedulers cannot both find a host new. The log is
    // written after the lock is released.
    if (url.scheme() == QLatin1String("http")) {
        bool firstTime = false;
        {
            std::lock_guard lock(reportedClearTextHostsMutex());
            firstTime = !reportedClearTextHosts().contains(url.host());
            if (firstTime)
                reportedClearTextHosts().insert(url.host());
        }
        if (firstTime)
            platform::systemLog(QStringLiteral("#Access to cleartext HTTP resource\n %1").arg(loggableURL(url)));
    }
}

// Maps queue priorities -8 to 8 evenly onto 0.0 to 1.0: -8 gives 0.0, 0 gives 0.5, 4 gives 0.75.
// Values outside fail the check in httpDownloadRequest.
double HVDownloadManagerHTTPQueue::queuePriorityToSessionTaskPriority() const
{
    return double(_priority + 8) * 0.0625;
}

platform::URLRequest HVDownloadManagerHTTPQueue::makeURLRequestForDownloadRequest(const RequestPtr &request)
{
    platform::URLRequest urlRequest;
    if (!HVEnsureNotNil(request))
        return urlRequest;
    if (request->isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.isDisposed)");
    // A timeout of exactly 0 fails here, while a negative one passes.
    if (request->configuration().timeout() == 0)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for request.configuration.timeout != 0");

    const NSURLSessionConfiguration_envPtr &configuration = sessionConfiguration();
    urlRequest.url = request->url();
    // This interval is the session's. The request's own timeout is kept by the timer in
    // httpDownloadRequest, so either can end a transfer.
    urlRequest.timeoutInterval = configuration->timeoutIntervalForRequest();
    urlRequest.HTTPShouldUsePipelining = configuration->HTTPShouldUsePipelining();
    urlRequest.HTTPShouldHandleCookies = configuration->HTTPShouldSetCookies();
    urlRequest.maximumBodyLength = qint64(maximumResponseBytesForRequest(request));

    urlRequest.setValueForHTTPHeaderField(userAgent().toUtf8(), QByteArrayLiteral("user-agent"));
    if (request->method() == HVURLRequestMethodPOST) {
        urlRequest.HTTPMethod = QByteArrayLiteral("POST");
        urlRequest.HTTPBody = request->HTTPostBody();
        const QString contentType = request->HTTPBodyContentType();
        urlRequest.setValueForHTTPHeaderField(contentType.isEmpty() ? QByteArrayLiteral("application/x-www-form-urlencoded")
                                                                    : contentType.toUtf8(),
                                              QByteArrayLiteral("Content-Type"));
    }
    if (!request->referrer().isEmpty())
        urlRequest.setValueForHTTPHeaderField(request->referrer().toUtf8(), QByteArrayLiteral("Referer"));
    return urlRequest;
}

// The callback gets an answered flag of its own, which no timer shares, so a time-out cannot cause
// its answer to be dropped through that flag.
NSURLSession_env::CompletionHandler HVDownloadManagerHTTPQueue::sessionCallbackBlockWithrequest(const RequestPtr &request,
                                                                                                TBDispatchBlock completionBlock)
{
    return sessionCallbackBlock(request, std::move(completionBlock), std::make_shared<std::atomic<bool>>(false));
}

// The returned handler works in two stages. The session's call chooses an error or reads the data;
// a block on the scheduler queue then writes the result into the request. The first stage must not
// run on the scheduler queue, because readDataForRequest checks against that.
NSURLSession_env::CompletionHandler HVDownloadManagerHTTPQueue::sessionCallbackBlock(const RequestPtr &request,
                                                                                     TBDispatchBlock completionBlock,
                                                                                     const std::shared_ptr<std::atomic<bool>> &answered)
{
    const auto self = std::static_pointer_cast<HVDownloadManagerHTTPQueue>(shared_from_this());
    return [self, request, completionBlock, answered](const QUrl &location,
                                            const std::shared_ptr<const platform::HTTPURLResponse> &response,
                                            const platform::Error &transportError) {
        const QString contentType = response ? response->contentType() : QString();
        int statusCode = response ? response->statusCode : 0;
        // A home router that blocks a site answers with its own page; that counts as a server
        // refusing the request, to be tried again later.
        if (response && response->url.toString() == blockPageURLString())
            statusCode = 509;

        platform::Error error;
        QByteArray data;
        // Tested before the status, since a 302 would otherwise become an Unknown error and the
        // reason the redirect stopped would be lost.
        if (isFailedRedirect(transportError, response)) {
            error = transportError;
        } else if (response && statusCode != 200) {
            // Anything but 200 fails, 204 and 206 included, and the status wins over a transport
            // error that came with it.
            error = makeErrorForRequest(request, statusCode);
            if (statusCode == 429 || statusCode == 503)
                error = withRetryAfter(error, *response);
        } else if (transportError.code() == platform::URLError::DataLengthExceedsMaximum) {
            // In the queue's own form, so that the failure is remembered like a server error.
            error = makeURLErrorDataLengthExceedsMaximumForRequest(request);
        } else if (transportError) {
            error = transportError;
        } else {
            // An empty 200 answer is not a success: unless the read error is one of the two final
            // ones, empty data gives the refetch error. After a time-out the block below drops it.
            platform::Error readError;
            // Answered already by the time-out: the file is not placed where it was just removed.
            if (!location.isEmpty() && !answered->load())
                data = self->readDataForRequest(request, location, true, &readError);
            // Refusals of the size bound and of the path are final; anything else unread is a
            // server answer worth asking again.
            if (readError.code() == platform::URLError::DataLengthExceedsMaximum
                || readError.code() == platform::URLError::CannotCreateFile)
                error = readError;
            else if (data.isEmpty())
                error = makeURLErrorForRefetchForRequest(request);
        }
        if (transportError && platform::debugEnabled()) {
            HVTrace(QStringLiteral("request.url: %1").arg(loggableURL(request->url())));
            HVTrace(QStringLiteral("error: %1 %2").arg(transportError.domain()).arg(transportError.code()));
        }

        // The outcome travels by value, and the request's result is written only in this block.
        // The timer runs on the same queue, so it cannot slip in between testing and setting the
        // flag.
        self->dispatchQueue()->asynchronouslyDispatchBlock([self, request, completionBlock, answered, error, data,
                                                            contentType] {
            // A cancelled request has been told already, and a timed-out one has been answered
            // (and may be fetched again meanwhile): this transfer's answer is dropped.
            if (request->wasCancelled() || *answered)
                return;
            *answered = true;
            request->cancelTimeout();
            // Cleared before the completion, because a refetch started from there would fail the
            // task check in httpDownloadRequest.
            request->clearTask();
            if (request->isTimedOut()) {
                // Its time ran out while the answer travelled: it fails as timed out now rather
                // than waiting for its timer, which has been cancelled.
                self->decodeRequest(request, makeURLErrorTimedOutForRequest(request));
            } else if (error) {
                self->decodeRequest(request, error);
            } else {
                self->decodeRequest(request, data, contentType);
            }
            if (completionBlock)
                completionBlock();
        });
    };
}

// Turns a transfer's temporary file into its bytes. Without a download path the temporary file is
// read directly; with one, it is moved or copied there first and read back through the cache. The
// refusals here return null data and give their reason through error, if the caller passed one.
QByteArray HVDownloadManagerHTTPQueue::readDataForRequest(const RequestPtr &request, const QUrl &location,
                                                          bool moveTmpResult, platform::Error *error)
{
    platform::Error failure;
    const auto fail = [&](const platform::Error &reason) {
        if (error)
            *error = reason;
        return QByteArray();
    };
    if (!HVEnsureNotNil(request))
        return fail(failure);
    // File work would hold up the other requests waiting on the scheduler queue.
    if (_dispatchQueue && _dispatchQueue->isCurrentQueue())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(_dispatchQueue.isCurrentQueue)");
    if (!HVEnsureNotNil(_requestCache))
        return fail(failure);

    // Qt reports size 0 for a missing file, which therefore passes the bound; its absence shows
    // only in the read or the move below.
    const QString temporaryPath = location.toLocalFile();
    // The sessions stop a transfer above the bound; this catches a session that does not.
    if (std::uint64_t(QFileInfo(temporaryPath).size()) > maximumResponseBytesForRequest(request))
        return fail(makeURLErrorDataLengthExceedsMaximumForRequest(request));

    const QString downloadPath = request->downloadPath();
    if (downloadPath.isEmpty())
        return _requestCache->dataFromPath(temporaryPath, false, error);

    const platform::Error pathError = HVDownloadManagerCache::invalidDownloadPathErrorForRequest(request);
    if (pathError)
        return fail(pathError);
    const HVDispatchFileManagerPtr fileManager = HVDispatchFileManager::fileManagerForPath(downloadPath);
    const bool placed = moveTmpResult ? fileManager->moveItemAtPath(temporaryPath, downloadPath, true, &failure)
                                      : fileManager->copyItemAtPath(temporaryPath, downloadPath, true, &failure);
    if (!placed)
        return fail(failure);
    // Reads from the download path, because after a move the temporary file is gone.
    return _requestCache->dataFromDiskCacheForRequest(request, error);
}

// ---- Decoding ----

void HVDownloadManagerHTTPQueue::decodeRequest(const RequestPtr &request, const QByteArray &data,
                                                       const QString &contentType)
{
    if (!HVEnsureNotNil(request))
        return;
    // The result is stored first because both inspections read it from the request. The old error
    // is cleared so that the test below does not see a failure from an earlier attempt.
    request->setResultData(data);
    request->setResultContentType(contentType);
    request->setError(platform::Error());
    inspectEmptyDataForErrorWithRequest(request);
    inspectDataForErrorWithRequest(request);
    // An inspection that found a fault has called the error form, which set state and source
    // already; only a request without an error is finished here.
    if (!request->error()) {
        request->setResultSource(HVDownloadResultSourceNetwork);
        request->setState(HVQueueItemStateFinished);
    }
}

// Null data means nothing was read and fails with status -1, whose code is Unknown. Data that is
// empty but not null passes. The failure leaves null data, so the next inspection returns at once.
void HVDownloadManagerHTTPQueue::inspectEmptyDataForErrorWithRequest(const RequestPtr &request)
{
    if (request->resultData().isNull())
        decodeRequest(request, makeErrorForRequest(request, -1));
}

// Catches error pages sent with status 200. A text answer holding "title>404 Not Found" fails as
// if its status had been 404, and "title>503 Busy" as 503. Other content types are not searched.
void HVDownloadManagerHTTPQueue::inspectDataForErrorWithRequest(const RequestPtr &request)
{
    const QByteArray &data = request->resultData();
    if (data.isNull() || !request->resultContentType().startsWith(QLatin1String("text")))
        return;
    // Bytes that are not valid UTF-8 are read as Latin-1, which has a character for each byte and
    // so cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    text = text.toLower();
    if (!text.contains(QLatin1String("title>40")) && !text.contains(QLatin1String("title>50")))
        return;
    // The status is read after the first title tag, from at most three characters and only
    // from what the text holds; its leading digits count ("40<" is 40, none is 0, which fails
    // as an unknown status like any page that names an error further on).
    const qsizetype start = text.indexOf(QLatin1String("title>")) + 6;
    // In "title>404 not found" start lies 6 characters after the tag's beginning, at the first 4,
    // and mid gives "404". Near the end of the text mid returns fewer characters without failing.
    const QString digits = text.mid(start, 3);
    int statusCode = 0;
    for (const QChar c : digits) {
        if (!c.isDigit())
            break;
        statusCode = statusCode * 10 + c.digitValue();
    }
    decodeRequest(request, makeErrorForRequest(request, statusCode));
}

// The failure form, used for refusals before a transfer as well as for bad answers. It clears the
// data and the request's data cache entry, so no earlier result stands beside the error. The error
// must not be null.
void HVDownloadManagerHTTPQueue::decodeRequest(const RequestPtr &request, const platform::Error &error)
{
    ensureOnDispatchQueue();
    if (!HVEnsureNotNil(request))
        return;
    if (error.isNull())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for error != nil");
    request->setError(error);
    request->setState(HVQueueItemStateFailed);
    request->setResultData(QByteArray());
    request->setResultSource(HVDownloadResultSourceNetwork);
    if (_requestCache)
        _requestCache->removeFromDataCacheForRequest(request);
}

// ---- Errors ----

platform::Error HVDownloadManagerHTTPQueue::makeErrorForRequest(const RequestPtr &request, std::int64_t statusCode)
{
    // Unlisted statuses keep Unknown, among them 500, 429 and the -1 of missing data.
    // processErrorCachingForRequest stores Unknown and BadServerResponse alike as server errors.
    qint64 code = platform::URLError::Unknown;
    switch (statusCode) {
    case 403:
    case 404:
        code = platform::URLError::ResourceUnavailable;
        break;
    case 408:
        code = platform::URLError::TimedOut;
        break;
    case 503:
    case 509:
        code = platform::URLError::BadServerResponse;
        break;
    default:
        break;
    }
    if (platform::debugEnabled() && (statusCode == 503 || code == platform::URLError::Unknown)) {
        const char *name = statusCode == 503 ? "NSURLErrorBadServerResponse" : "NSURLErrorUnknown";
        HVTrace(QStringLiteral("%1: (http%2)").arg(QLatin1String(name)).arg(statusCode));
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("request.url"),
                         QStringLiteral("0x%1").arg(quintptr(request.get()), 0, 16),
                         request ? loggableURL(request->url()) : QString()));
    }
    return urlErrorWithCode(request, code, statusCode);
}

platform::Error HVDownloadManagerHTTPQueue::makeURLErrorResourceUnavailableForRequest(const RequestPtr &request)
{
    // Takes the form of a real 404, so a remembered answer differs from a fresh one by the result
    // source, not by its error code.
    return makeErrorForRequest(request, 404);
}

platform::Error HVDownloadManagerHTTPQueue::makeURLErrorTimedOutForRequest(const RequestPtr &request)
{
    return makeErrorForRequest(request, 408);
}

platform::Error HVDownloadManagerHTTPQueue::makeURLErrorForRefetchForRequest(const RequestPtr &request)
{
    // No server sent this 509; it serves as a status that maps to BadServerResponse, the code a
    // blocked page gets too.
    return makeErrorForRequest(request, 509);
}

platform::Error HVDownloadManagerHTTPQueue::makeURLErrorNotConnectedToInternetForRequest(const RequestPtr &request)
{
    // No server was asked, so the status and URL-error keys are absent, and a reader of userInfo
    // must allow for that.
    QVariantMap userInfo;
    userInfo.insert(platform::URLErrorTable::FailingURLStringKey,
                    request ? request->url().toString(QUrl::FullyEncoded) : QString());
    userInfo.insert(kHTTPQueueResponseKey, QStringLiteral("NSURLErrorNotConnectedToInternet"));
    return platform::Error(platform::Error::UrlDomain, platform::URLError::NotConnectedToInternet, userInfo);
}

platform::Error HVDownloadManagerHTTPQueue::makeURLErrorDataLengthExceedsMaximumForRequest(const RequestPtr &request)
{
    QVariantMap userInfo;
    userInfo.insert(platform::URLErrorTable::FailingURLStringKey,
                    request ? request->url().toString(QUrl::FullyEncoded) : QString());
    userInfo.insert(kHTTPQueueResponseKey, QStringLiteral("NSURLErrorDataLengthExceedsMaximum"));
    userInfo.insert(kHTTPQueueURLErrorKey, qint64(platform::URLError::DataLengthExceedsMaximum));
    return platform::Error(platform::Error::UrlDomain, platform::URLError::DataLengthExceedsMaximum, userInfo);
}

// Gives the seconds to wait, from digits or from a date, and nullopt when the value is neither.
// "120" gives 120, a date 30 seconds after now gives 30, and a date already past gives 0.
std::optional<double> HVDownloadManagerHTTPQueue::retryAfterSeconds(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const double seconds = text.toDouble(&ok);
        return ok ? std::optional<double>(seconds) : std::nullopt;
    }
    // An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") has the form of a mail date, whose
    // parser takes the zone as an offset.
    QString dateText = QString::fromLatin1(text);
    // Both endings have 4 characters with their space: "08:49:37 GMT" becomes "08:49:37 +0000".
    if (dateText.endsWith(QLatin1String(" GMT")) || dateText.endsWith(QLatin1String(" UTC")))
        dateText = dateText.chopped(4) + QStringLiteral(" +0000");
    const QDateTime date = QDateTime::fromString(dateText, Qt::RFC2822Date);
    if (!date.isValid())
        return std::nullopt;
    return std::max(0.0, double(now.msecsTo(date)) / 1000.0);
}

// Sorts a failure into the cache by its code. What is not named here, time-outs and Unknown
// included, is stored as a server error, which serveRequest looks up before a transfer. Call it
// only for a failed request, since the default takes every other code.
void HVDownloadManagerHTTPQueue::processErrorCachingForRequest(const RequestPtr &request,
                                                               const std::shared_ptr<HVDownloadManagerCache> &cache)
{
    if (!HVEnsureNotNil(request) || !HVEnsureNotNil(cache))
        return;
    switch (request->error().code()) {
    case platform::URLError::ResourceUnavailable:
        // With remembering off nothing is stored; the answer does not become a server error
        // instead.
        if (request->configuration().remembersUnavailableResource())
            cache->storeResourceUnavailableForRequest(request);
        break;
    // Being offline says nothing about the server, so nothing is held against later requests.
    case platform::URLError::NotConnectedToInternet:
        break;
    default:
        cache->storeServerErrorForRequest(request);
        break;
    }
}

// ---- Session ----

bool HVDownloadManagerHTTPQueue::urlSessionAvailable_env()
{
    // Settings and session must be of one kind, so the choice is made once for the queue.
    if (!_urlSessionAvailable)
        _urlSessionAvailable = NSURLSession_env::platformSessionAvailable();
    return *_urlSessionAvailable;
}

// Made on first use and kept, so the session and each URL request follow the same settings. There
// is no lock around the creation, so calls belong on the scheduler queue.
const NSURLSessionConfiguration_envPtr &HVDownloadManagerHTTPQueue::sessionConfiguration()
{
    if (!_sessionConfiguration) {
        NSURLSessionConfiguration_envPtr configuration;
        if (urlSessionAvailable_env())
            configuration = HVPlatformURLSessionConfiguration::defaultSessionConfiguration();
        else
            configuration = NSURLSessionConfiguration_impl::defaultSessionConfiguration();
        configuration->setAllowsCellularAccess(true);
        configuration->setHTTPShouldUsePipelining(true);
        configuration->setHTTPShouldSetCookies(true);
        configuration->setHTTPCookieAcceptPolicy(0);
        configuration->setRequestCachePolicy(1);
        _sessionConfiguration = configuration;
    }
    return _sessionConfiguration;
}

// Made on first use from settings of the same kind, then kept for the queue's later transfers.
const NSURLSession_envPtr &HVDownloadManagerHTTPQueue::session()
{
    if (!_session) {
        if (urlSessionAvailable_env())
            _session = HVPlatformURLSession::sessionWithConfiguration(sessionConfiguration());
        else
            _session = NSURLSession_impl::sessionWithConfiguration(sessionConfiguration());
    }
    return _session;
}
