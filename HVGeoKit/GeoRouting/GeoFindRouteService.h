#pragma once

#include "GeoFindRouteCache.h"
#include "GeoFindRouteRequest.h"
#include "GeoFindRouteServiceProtocol.h"
#include "HVQueue.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

// The geo kit's route finder. A caller hands it a root request of via points and criteria; it
// cuts the root into two-point segments, answers segments between off-road via points with a
// straight line, the others from its route cache or through the registered provider of
// highest priority that takes the criteria, and joins the segment tracks into the root's
// result. The finish block runs once on the main thread; the result and any error are read
// from the root.
//
// Belongs to the main queue: it is made there, called there, and its providers answer there.
class GeoFindRouteService : public platform::Object
{
public:
    using ProgressHandler = GeoFindRouteServiceProtocol::ProgressHandler;
    using CompletionHandler = GeoFindRouteServiceProtocol::CompletionHandler;
    using FinishBlock = std::function<void()>;

    static inline const QString ErrorDomain = QStringLiteral("com.halvern.geosource.routing");
    static constexpr qint64 ErrorFailedPathBetweenTransits = 10001;
    static constexpr qint64 ErrorTimeout = 10002;
    static constexpr qint64 ErrorServiceUnavailable = 10003;
    static constexpr qint64 ErrorServiceUnreachable = 10005;

    // Made on the main thread; registers the web routing provider.
    GeoFindRouteService();
    ~GeoFindRouteService() override;

    // The one service, made on first use (on the main thread).
    static const std::shared_ptr<GeoFindRouteService> &sharedInstance();

    // Starts routing a root request (state Initialized, via points set, unlocked, no children).
    void findRouteWithRequest(const GeoFindRouteRequestPtr &request, const ProgressHandler &progressHandler,
                              const FinishBlock &didFinishBlock);

    // Registers the provider under its identifier; a second one under a taken identifier is a
    // failed check and then replaces the first.
    void installService(const GeoFindRouteServiceProtocolPtr &service);
    GeoFindRouteServiceProtocolPtr serviceWithIdentifier(const QString &identifier) const;
    // By descending priority.
    QList<GeoFindRouteServiceProtocolPtr> services() const;

    // Passes the request to every provider. When its root is being routed, its unanswered
    // segments end as Canceled at once, so that the root's finish block runs, and only once,
    // whatever the providers do with their cancelled work.
    void cancelRequest(const GeoFindRouteRequestPtr &request);
    // cancelRequest() for every root being routed.
    void cancel();
    // Both empty the route cache.
    void flush();
    void drain();
    // Cancels all work; no finish block is called afterwards.
    void dispose();
    bool isDisposed() const { return _disposed; }

    const std::shared_ptr<GeoFindRouteCache> &requestsCache() const { return _requestsCache; }
    // Root requests between the start of routing and their finish block.
    qsizetype processingRequestCount() const { return _processingFetchRequests.size(); }

    // ---- Errors of the routing domain ----
    // 10001: no route between the via points.
    static platform::Error makeErrorForFailedPathBetweenTransitsWithUnderlyingError(
        const platform::Error &underlyingError);
    // 10003: no provider could be asked; the origin is "file:line" of the place that gave up.
    static platform::Error makeErrorForServiceUnavailableWithUnderlyingError(const platform::Error &underlyingError,
                                                                             const QString &origin);
    // 10003 as well, for a provider that lacks what it needs to be asked (an address, a key):
    // the texts say so.
    static platform::Error makeErrorForServiceNotConfigured(const QString &origin);
    // 10005: the provider's server could not be reached; the network error says why.
    static platform::Error makeErrorForUnreachableServiceWithUnderlyingError(const platform::Error &underlyingError);
    // Whether a network error says the server was out of reach (offline, unknown host, refused).
    static bool isUnreachableError(const platform::Error &error);
    // 10002, for providers that give up waiting.
    static platform::Error makeErrorForTimeout();
    // 10001 with the key's text as description.
    static platform::Error errorWithReason(const QString &reasonKey);
    // The key's text in the kit's strings table "GeoLocalizable"; null for null.
    static QString localizedStringForKey(const QString &key);

    // ---- Steps ----
    void ensureDefaultServices();
    void processSegmentRequests(const QList<GeoFindRouteRequestPtr> &segmentRequests,
                                const ProgressHandler &progressHandler, const FinishBlock &didFinishBlock);
    void processDownloadSegmentsQueue(const std::shared_ptr<HVQueue> &queue, const ProgressHandler &progressHandler,
                                      const FinishBlock &completionBlock);
    void processDownloadSegment(const GeoFindRouteRequestPtr &segmentRequest, const ProgressHandler &progressHandler,
                                const FinishBlock &completionBlock);
    GeoFindRouteRequestPtr fetchRequestForSegmentRequest(const GeoFindRouteRequestPtr &segmentRequest);
    void scheduleDownloadForSegment(const GeoFindRouteRequestPtr &fetchRequest, const ProgressHandler &progressHandler,
                                    const CompletionHandler &completionBlock);
    void failFindRouteForDownloadSegment(const GeoFindRouteRequestPtr &segmentRequest,
                                         const FinishBlock &completionBlock);
    static std::uint64_t resolvedProviderForForRequest(const GeoFindRouteRequest &request);
    static std::uint64_t fallbackProviderFor(std::uint64_t provider);
    void decodeResultRouteForRequest(const GeoFindRouteRequestPtr &request);

private:
    std::weak_ptr<GeoFindRouteService> weakSelf();
    // Ends the segment as Canceled when it is still waiting for an answer.
    void cancelSegment(GeoFindRouteRequest *segmentRequest);

    TBDispatchQueuePtr _dispatchQueue;
    bool _disposed = false;
    std::shared_ptr<GeoFindRouteCache> _requestsCache;
    QList<GeoFindRouteRequestPtr> _processingFetchRequests;
    QHash<QString, GeoFindRouteServiceProtocolPtr> _services;
    // The cancellation of each segment that waits for its answer.
    QHash<GeoFindRouteRequest *, std::function<void()>> _pendingSegmentCancellations;
};
