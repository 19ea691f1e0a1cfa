#pragma once

#include "HVDownloadManagerQueue.h"
#include "NSURLSessionConfiguration_env.h"
#include "NSURLSession_env.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URLRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class HVDownloadManagerCache;
class HVDownloadManagerStats;

// The download queue that fetches requests over the network. The scheduler keeps one per
// priority and hands it what the memory cache, the disk cache and folding could not serve.
// Before going to the network a request is answered from the negative caches (unavailable and
// server-error records), the offline state, its own time-out and the slow-host rule; otherwise
// one download task of the URL session (the platform's, or the fallback's when the setting
// asks for it) fetches it, and the answer becomes result data or an error of the URL domain.
//
// Everything but the placing of the downloaded file runs on the scheduler's serial queue
// (dispatchQueue); the session's handler runs on the session's callback queue and hands its
// outcome back to dispatchQueue.
class HVDownloadManagerHTTPQueue : public HVDownloadManagerQueue
{
public:
    // User defaults of the queue.
    // The contact named in the user agent (an address or a web page), as tile servers ask of the
    // programs that use them; empty or a ".example" placeholder gives none.
    static inline const QString UserAgentContactDefaultsKey = QStringLiteral("HVDownloadManagerUserAgentContact");
    // The most bytes an answer may have; above 0 it replaces DefaultMaximumResponseBytes.
    static inline const QString MaximumResponseBytesDefaultsKey = QStringLiteral("HVDownloadManagerMaximumResponseBytes");
    // The local host name of the home router whose block page (http://<host>:8182/blocked)
    // counts as an overloaded server; "router.local" when unset.
    static inline const QString BlockPageHostDefaultsKey = QStringLiteral("HVDownloadManagerBlockPageHost");

    static constexpr std::uint64_t DefaultMaximumResponseBytes = 256ull * 1024 * 1024;

    // A queue of the priority (-8..8) on the scheduler's serial queue, sharing the scheduler's
    // cache and host statistics, and starting with the current reachability. Made with
    // std::make_shared: its blocks keep it alive while they wait.
    HVDownloadManagerHTTPQueue(std::int64_t priority, const TBDispatchQueuePtr &dispatchQueue,
                               const std::shared_ptr<HVDownloadManagerCache> &requestCache,
                               const std::shared_ptr<HVDownloadManagerStats> &requestStats,
                               bool isNetworkNotReachable);

    // Yes when the request has a URL (its text parses) and it is not a file URL.
    bool canProvideRequest(const RequestPtr &request) override;
    // Answers the request from the negative caches, the offline state, its time-out or the
    // slow-host rule, else downloads it; the completion runs once, on dispatchQueue.
    void processRequest(const RequestPtr &request, TBDispatchBlock completionBlock) override;
    // Stores the flag; an unreachable network cancels every waiting and running request.
    void setIsNetworkNotReachable(bool notReachable) override;

    // Arms the request's time-out, starts its download task and keeps the task in the request.
    void httpDownloadRequest(const RequestPtr &request, TBDispatchBlock completionBlock);
    // (priority + 8) / 16: 0.5 for priority 0, 0.0 for -8, 1.0 for +8.
    double queuePriorityToSessionTaskPriority() const;
    // The HTTP request: the session's time-out, the user agent, the POST form body with its
    // content type, and a referrer when there is a non-empty one.
    platform::URLRequest makeURLRequestForDownloadRequest(const RequestPtr &request);
    // The task's completion handler: turns the answer into data or an error and hands it to
    // dispatchQueue, unless the request has timed out meanwhile.
    NSURLSession_env::CompletionHandler sessionCallbackBlockWithrequest(const RequestPtr &request,
                                                                        TBDispatchBlock completionBlock);
    // Moves (or copies) the downloaded file to the download path and reads it back, or reads the
    // temporary file when there is no download path. Null data on failure, with the reason in
    // error when given. Never on dispatchQueue.
    QByteArray readDataForRequest(const RequestPtr &request, const QUrl &location, bool moveTmpResult,
                                  platform::Error *error = nullptr);
    // Stores data and content type, then fails the request when the data is missing or is a
    // text page whose title names an HTTP error; else it is finished, from the network.
    void decodeRequest(const RequestPtr &request, const QByteArray &data, const QString &contentType);
    void inspectEmptyDataForErrorWithRequest(const RequestPtr &request);
    void inspectDataForErrorWithRequest(const RequestPtr &request);
    // Fails the request with the error (source network) and drops its cached data and file.
    void decodeRequest(const RequestPtr &request, const platform::Error &error);

    // Errors of the URL domain made from HTTP statuses: 403 and 404 -1008, 408 -1001, 503 and
    // 509 -1011, anything else -1. User information: the failing URL, "statusCode",
    // "NSURLResponse" and "NSURLError".
    static platform::Error makeErrorForRequest(const RequestPtr &request, std::int64_t statusCode);
    static platform::Error makeURLErrorResourceUnavailableForRequest(const RequestPtr &request);
    static platform::Error makeURLErrorTimedOutForRequest(const RequestPtr &request);
    static platform::Error makeURLErrorForRefetchForRequest(const RequestPtr &request);
    // -1009, with only the failing URL and "NSURLResponse" = "NSURLErrorNotConnectedToInternet".
    static platform::Error makeURLErrorNotConnectedToInternetForRequest(const RequestPtr &request);
    // -1103 for an answer above the size bound.
    static platform::Error makeURLErrorDataLengthExceedsMaximumForRequest(const RequestPtr &request);

    // The user-information key of the seconds a server asked to wait before the next attempt
    // (its "Retry-After" of a 429 or 503 answer); the refetch queue waits that long, or gives up
    // when it is too long.
    static inline const QString RetryAfterKey = QStringLiteral("retryAfter");
    // The seconds of a "Retry-After" value, given as seconds or as an HTTP date (a date passed
    // gives 0); nothing when the value is neither.
    static std::optional<double> retryAfterSeconds(const QByteArray &value, const QDateTime &now);

    // For a failed request that is not fetched again: -1008 records it as unavailable (unless its
    // configuration keeps no such memory), -1009 records nothing, every other code records a
    // server error.
    static void processErrorCachingForRequest(const RequestPtr &request,
                                              const std::shared_ptr<HVDownloadManagerCache> &cache);

    // "Moravel/<version> (<product>; +<contact>)"; without a contact setting the part after the
    // product is left out.
    static QString userAgent();
    // The size bound of answers in force (the setting's, else the default).
    static std::uint64_t maximumResponseBytes();
    // The bound of one request: its configuration's when that is set and lower, else the one
    // in force.
    static std::uint64_t maximumResponseBytesForRequest(const RequestPtr &request);
    // "http://<block page host>:8182/blocked".
    static QString blockPageURLString();

    // Whether the platform's session serves this queue's downloads: decided when the session
    // settings are first made, from the fallback setting (NSURLSession_env).
    bool urlSessionAvailable_env();
    // Made on first use, never replaced.
    const NSURLSession_envPtr &session();
    const NSURLSessionConfiguration_envPtr &sessionConfiguration();

    const std::shared_ptr<HVDownloadManagerCache> &requestCache() const { return _requestCache; }
    void setRequestCache(const std::shared_ptr<HVDownloadManagerCache> &cache) { _requestCache = cache; }
    const std::shared_ptr<HVDownloadManagerStats> &requestStats() const { return _requestStats; }
    void setRequestStats(const std::shared_ptr<HVDownloadManagerStats> &stats) { _requestStats = stats; }

protected:
    QString queueClassName() const override { return QStringLiteral("HVDownloadManagerHTTPQueue"); }

private:
    // The rules after the unavailable check, in order; the last one downloads.
    void serveRequest(const RequestPtr &request, bool unavailable, std::uint64_t source, TBDispatchBlock completionBlock);
    // The handler of one download; the flag, shared with that download's time-out, lets only
    // the first of the two answer the request.
    NSURLSession_env::CompletionHandler sessionCallbackBlock(const RequestPtr &request, TBDispatchBlock completionBlock,
                                                             const std::shared_ptr<std::atomic<bool>> &answered);

    std::shared_ptr<HVDownloadManagerCache> _requestCache;
    std::shared_ptr<HVDownloadManagerStats> _requestStats;
    NSURLSession_envPtr _session;
    NSURLSessionConfiguration_envPtr _sessionConfiguration;
    std::optional<bool> _urlSessionAvailable;
};
