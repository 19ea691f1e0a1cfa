/*
 * Answers a route request by cutting it into two-point segments, settling them one by one and
 * joining their tracks. findRouteWithRequest() builds the segments, processSegmentRequests()
 * finishes off-road ones at once and queues the rest, processDownloadSegment() gives a queued one
 * its fetch request, and scheduleDownloadForSegment() answers that from the route cache or the
 * first willing provider. Completions run back up the same path to decodeResultRouteForRequest()
 * and the caller, possibly before the starting call has returned. Running roots and the pending
 * segment cancellations are kept in members without a lock, so calls belong on the main thread.
 */
#include "GeoFindRouteService.h"

#include "Error+TBExtensions.h"
#include "GeoFindRouteGraphHopper.h"
#include "HVDebug.h"
#include "TBDispatchMainQueue.h"
#include "UXLocalizer.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Net/URLError.h"
#include "Platform/Net/URLErrorTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace GeoFindRouteServiceRegistry {

const auto registration = platform::ClassRegistration<GeoFindRouteService>(QStringLiteral("GeoFindRouteService"));

// Without a QCoreApplication there is no main thread to compare with and the answer is false, so
// the service has to be made after the application object.
bool isOnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace GeoFindRouteServiceRegistry

GeoFindRouteService::GeoFindRouteService()
    : _dispatchQueue(TBDispatchQueue::mainQueue())
{
    if (!GeoFindRouteServiceRegistry::isOnMainThread())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [NSThread isMainThread]");
    // Cache and default provider both get the main queue set in the initializer list, so their
    // work and the unlocked members here share one queue.
    _requestsCache = GeoFindRouteCache::initOnDispatchQueue(_dispatchQueue);
    ensureDefaultServices();
}

GeoFindRouteService::~GeoFindRouteService() = default;

const std::shared_ptr<GeoFindRouteService> &GeoFindRouteService::sharedInstance()
{
    // The service must live in a shared_ptr, because weakSelf() relies on shared_from_this(). For
    // the same reason the constructor cannot call weakSelf().
    static const std::shared_ptr<GeoFindRouteService> instance = std::make_shared<GeoFindRouteService>();
    return instance;
}

std::weak_ptr<GeoFindRouteService> GeoFindRouteService::weakSelf()
{
    // Callbacks hold the service through this weak pointer, so a download still under way does not
    // keep it alive.
    return std::static_pointer_cast<GeoFindRouteService>(shared_from_this());
}

// ---- Providers ----

void GeoFindRouteService::ensureDefaultServices()
{
    // The web provider is added only to an empty table; once any provider is installed this does
    // nothing.
    if (!_services.isEmpty())
        return;
    auto graphHopper = std::make_shared<GeoFindRouteGraphHopper>(_dispatchQueue);
    _services.insert(GeoFindRouteGraphHopper::classIdentifier(), graphHopper);
}

void GeoFindRouteService::installService(const GeoFindRouteServiceProtocolPtr &service)
{
    if (!HVEnsureNotNil(service))
        return;
    const QString identifier = service->identifier();
    // An identifier is expected to be new: insert() puts the new service in the place of one
    // already stored under the same identifier.
    HVEnsure(!_services.contains(identifier));
    _services.insert(identifier, service);
}

GeoFindRouteServiceProtocolPtr GeoFindRouteService::serviceWithIdentifier(const QString &identifier) const
{
    // An unknown identifier gives a null pointer.
    return _services.value(identifier);
}

QList<GeoFindRouteServiceProtocolPtr> GeoFindRouteService::services() const
{
    // The list is sorted anew on each call, highest priority first; the stable sort leaves
    // providers of equal priority in the table's order. scheduleDownloadForSegment() takes the
    // first one that accepts, so this order decides who answers.
    QList<GeoFindRouteServiceProtocolPtr> sorted = _services.values();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a->priority() > b->priority(); });
    return sorted;
}

std::uint64_t GeoFindRouteService::resolvedProviderForForRequest(const GeoFindRouteRequest &request)
{
    const std::uint64_t provider = request.provider();
    // Only an unspecified provider is replaced, which makes it the GraphHopper value; a value the
    // caller chose stays.
    return provider != GeoFindRouteServiceUnspecified ? provider : fallbackProviderFor(provider);
}

std::uint64_t GeoFindRouteService::fallbackProviderFor(std::uint64_t provider)
{
    // The chain runs from unspecified to GraphHopper to the alternative, and then to the not-found
    // value, at which fetchRequestForSegmentRequest() gives up.
    switch (provider) {
    case GeoFindRouteServiceUnspecified:
        return GeoFindRouteServiceGraphHopper;
    case GeoFindRouteServiceGraphHopper:
        return GeoFindRouteServiceAlternative;
    default:
        return GeoFindRouteServiceNotFoundFallback;
    }
}

// ---- Cancelling and life cycle ----

void GeoFindRouteService::cancelRequest(const GeoFindRouteRequestPtr &request)
{
    if (!request)
        return;
    // Providers are told first, so they can stop their downloads while the request's tree is still
    // whole; ending the segments below takes the fetches out of it.
    for (const GeoFindRouteServiceProtocolPtr &service : services())
        service->cancelRequest(request);
    // A provider may never answer a cancelled fetch (or answer it late): the segments end here,
    // so the root's caller hears back exactly once.
    const GeoFindRouteRequestPtr root = request->rootRequest();
    // A root that is not running, whether finished or never started, has no open segments, and its
    // state must not change any more.
    if (!_processingFetchRequests.contains(root))
        return;
    // The mark has to be set before the segments end: the last one to end runs
    // decodeResultRouteForRequest(), which reads the mark to give the root the state Canceled.
    // Cancelling a child therefore cancels its whole root.
    root->cancel();
    for (const GeoFindRouteRequestPtr &segment : root->childRequests())
        cancelSegment(segment.get());
}

void GeoFindRouteService::cancelSegment(GeoFindRouteRequest *segmentRequest)
{
    // The function is copied out because running it removes its own entry from the table, which
    // would otherwise destroy it in the middle of the call. Segments that have already ended have
    // no entry and are left as they are.
    const std::function<void()> cancellation = _pendingSegmentCancellations.value(segmentRequest);
    if (cancellation)
        cancellation();
}

void GeoFindRouteService::cancel()
{
    // A copy is walked, since ending a root removes it from the member list.
    const QList<GeoFindRouteRequestPtr> roots = _processingFetchRequests;
    for (const GeoFindRouteRequestPtr &root : roots)
        cancelRequest(root);
}

void GeoFindRouteService::flush()
{
    _requestsCache->drain();
}

void GeoFindRouteService::drain()
{
    _requestsCache->drain();
}

void GeoFindRouteService::dispose()
{
    // The flag comes before cancel(), because cancelling completes the running roots at once and
    // their callers are not to be called back by a disposed service.
    _disposed = true;
    cancel();
}

// ---- Routing ----

void GeoFindRouteService::findRouteWithRequest(const GeoFindRouteRequestPtr &request,
                                               const ProgressHandler &progressHandler,
                                               const FinishBlock &didFinishBlock)
{
    if (!HVEnsureNotNil(request))
        return;
    HVEnsure(request->childRequests().isEmpty());
    HVEnsure(!request->transitLocations().isEmpty());
    HVEnsure(!request->isLocked());
    HVEnsureEqualInts(request->state(), HVQueueItemStateInitialized);
    HVEnsureNotNil(progressHandler);
    HVEnsureNotNil(didFinishBlock);
    // A null handler is replaced by one that does nothing, so the steps below can call both
    // without checking.
    const FinishBlock finish = didFinishBlock ? didFinishBlock : [] {};
    const ProgressHandler progress = progressHandler ? progressHandler : [](double, double) {};

    const QList<GeoFindRouteTransitLocationPtr> locations = request->transitLocations();
    // A route needs two ends. With fewer the request fails here and the caller hears back before
    // this call returns; the request is never locked or listed as running.
    if (locations.size() < 2) {
        request->setState(HVQueueItemStateFailed);
        request->setError(makeErrorForFailedPathBetweenTransitsWithUnderlyingError(platform::Error()));
        finish();
        return;
    }

    request->setLocked(true);
    // Listing comes before any processing: off-road or cached segments can complete the root
    // inside this call, and the completion has to find the entry to remove it.
    _processingFetchRequests.append(request);

    const auto addSegment = [&](const GeoFindRouteTransitLocationPtr &from, const GeoFindRouteTransitLocationPtr &to) {
        // The segment takes over the root's criteria, caching switch and provider value. It has to
        // be Waiting by the time processSegmentRequests() checks it.
        GeoFindRouteRequestPtr segment = GeoFindRouteRequest::routeFinderSegmentRequestWithRequest(*request);
        request->addChildRequest(segment);
        segment->setTransitLocations({from, to});
        segment->setState(HVQueueItemStateWaiting);
    };
    // Via points A, B and C give the segments A to B and B to C; a round trip adds C to A below.
    for (qsizetype i = 0; i + 1 < locations.size(); ++i)
        addSegment(locations[i], locations[i + 1]);
    if (request->isRoundTrip())
        addSegment(locations.last(), locations.first());

    const std::weak_ptr<GeoFindRouteService> weak = weakSelf();
    // The closure holds the root strongly, which keeps the whole tree alive until the last segment
    // has ended. If the service is gone by then, the caller is not called.
    processSegmentRequests(request->childRequests(), progress, [weak, request, finish] {
        const auto self = weak.lock();
        if (!self)
            return;
        // The joined result is in place and the root unlocked and off the running list before the
        // caller is called, so the caller may start a new request from its handler.
        self->decodeResultRouteForRequest(request);
        request->setLocked(false);
        self->_processingFetchRequests.removeAll(request);
        if (!self->_disposed)
            finish();
    });
}

void GeoFindRouteService::processSegmentRequests(const QList<GeoFindRouteRequestPtr> &segmentRequests,
                                                 const ProgressHandler &progressHandler,
                                                 const FinishBlock &didFinishBlock)
{
    // Only segments that need a provider enter this queue, so off-road segments have no part in
    // the progress or in the check for the end.
    const std::shared_ptr<HVQueue> queue = HVQueue::collectionQueue();
    for (const GeoFindRouteRequestPtr &segment : segmentRequests) {
        HVEnsure(segment->resultSegmentTracks().isEmpty());
        HVEnsureEqualInts(segment->state(), HVQueueItemStateWaiting);
        // With both ends off the road there is nothing to ask a provider: the track is the
        // straight line between the two points. A via point without a location is left out of it.
        if (segment->isOffRoad()) {
            QList<platform::Location> locations;
            for (const GeoFindRouteTransitLocationPtr &transit : segment->transitLocations()) {
                if (const std::optional<platform::Location> location = transit ? transit->location() : std::nullopt)
                    locations.append(*location);
            }
            segment->resultSegmentTracks().append(GeoLocationTrack::trackWithLocations(locations, QStringLiteral("")));
            segment->setState(HVQueueItemStateFinished);
            segment->setProvider(GeoFindRouteServiceOffRoad);
        } else {
            queue->addItem(segment);
        }
    }
    // If every segment was off-road, the whole route completes here, within the caller's own call.
    if (queue->isEmpty())
        didFinishBlock();
    else
        processDownloadSegmentsQueue(queue, progressHandler, didFinishBlock);
}

void GeoFindRouteService::processDownloadSegmentsQueue(const std::shared_ptr<HVQueue> &queue,
                                                       const ProgressHandler &progressHandler,
                                                       const FinishBlock &completionBlock)
{
    const double start = platform::Date::now().timeIntervalSinceReferenceDate();
    // Each queued segment's last reported fraction; the segments are held weakly.
    struct SegmentProgress
    {
        std::weak_ptr<GeoFindRouteRequest> segment;
        double fraction = 0;
    };
    const auto table = std::make_shared<std::vector<SegmentProgress>>();
    const QList<HVQueueItemPtr> items = queue->allItems();
    // Weak entries keep the progress table from prolonging the life of segments; one that is gone
    // still counts with its last fraction.
    for (const HVQueueItemPtr &item : items)
        table->push_back({std::static_pointer_cast<GeoFindRouteRequest>(item), 0});
    // The whole completes when the last segment does; each segment completes once, and this
    // guard keeps segments that end together from completing the whole twice.
    const auto completed = std::make_shared<bool>(false);

    for (const HVQueueItemPtr &item : items) {
        const GeoFindRouteRequestPtr segment = std::static_pointer_cast<GeoFindRouteRequest>(item);
        const GeoFindRouteRequest *key = segment.get();
        // Progress is the mean over the queued segments. With one finished, one at 0.5 and one at
        // 0 it is (1 + 0.5 + 0) / 3 = 0.5. The time a provider reports is ignored; the caller gets
        // the seconds since the whole queue started.
        const ProgressHandler segmentProgress = [table, key, start, progressHandler](double fraction, double) {
            double sum = 0;
            for (SegmentProgress &entry : *table) {
                const GeoFindRouteRequestPtr held = entry.segment.lock();
                if (held.get() == key)
                    entry.fraction = fraction;
                // A finished segment counts as 1 whatever it last reported, because an answer from
                // the cache arrives without any progress call.
                sum += held && held->state() == HVQueueItemStateFinished ? 1.0 : entry.fraction;
            }
            const double mean = table->empty() ? 0 : sum / double(table->size());
            progressHandler(mean, platform::Date::now().timeIntervalSinceReferenceDate() - start);
        };
        // The closure owns the queue, which has no other owner once this method has returned, so
        // it lives until the last segment has ended.
        processDownloadSegment(segment, segmentProgress, [queue, completed, completionBlock] {
            if (*completed || !queue->isComplete())
                return;
            *completed = true;
            completionBlock();
        });
    }
}

void GeoFindRouteService::processDownloadSegment(const GeoFindRouteRequestPtr &segmentRequest,
                                                 const ProgressHandler &progressHandler,
                                                 const FinishBlock &completionBlock)
{
    const GeoFindRouteRequestPtr fetch = fetchRequestForSegmentRequest(segmentRequest);
    // No provider value is left to try, so the segment fails without being asked for and no
    // cancellation is registered for it.
    if (!fetch) {
        failFindRouteForDownloadSegment(segmentRequest, completionBlock);
        return;
    }
    segmentRequest->setProvider(fetch->provider());
    segmentRequest->setState(HVQueueItemStateProcessing);
    // The fetch needs its parent before it is scheduled: scheduleDownloadForSegment() checks for
    // one, and a provider finds the root through it.
    segmentRequest->addChildRequest(fetch);

    // The segment completes once: by its fetch's answer or by a cancellation, whichever comes
    // first; what arrives after that is dropped.
    const auto done = std::make_shared<bool>(false);
    const std::weak_ptr<GeoFindRouteService> weak = weakSelf();
    // The plain pointer serves only as a table key. The stored closure owns the segment, so the
    // address cannot be used by another request while the entry exists.
    GeoFindRouteRequest *key = segmentRequest.get();
    const auto finishSegment = [weak, done, key, completionBlock] {
        if (*done)
            return;
        *done = true;
        // The entry goes before the completion runs, so a cancel() called from the completion no
        // longer finds this segment.
        if (const auto self = weak.lock())
            self->_pendingSegmentCancellations.remove(key);
        completionBlock();
    };
    // Registering comes before scheduling, because a cache hit finishes the segment inside that
    // call; an entry added afterwards would never be removed.
    _pendingSegmentCancellations.insert(key, [segmentRequest, fetch, finishSegment] {
        segmentRequest->removeChildRequest(fetch);
        segmentRequest->setState(HVQueueItemStateCanceled);
        // An error the segment already has is kept, as it tells more than the cancellation does.
        if (!segmentRequest->error())
            segmentRequest->setError(
                TBExtensions::userCancelledErrorWithFormat(QStringLiteral("Route finding was cancelled")));
        finishSegment();
    });

    scheduleDownloadForSegment(
        fetch, progressHandler, [weak, done, segmentRequest, fetch, finishSegment](const platform::Error &error) {
            if (*done)
                return;
            const auto self = weak.lock();
            // The segment takes the value that stands on the fetch at the end, since
            // decodeResultRouteForRequest() compares the segments' values to name the provider of
            // the route.
            segmentRequest->setProvider(fetch->provider());
            if (error) {
                segmentRequest->removeChildRequest(fetch);
                segmentRequest->setState(HVQueueItemStateFailed);
                // An error of this service's own domain goes through unchanged, so a missing key
                // is still reported as such. A network error without an answer becomes the
                // unreachable error. What is left, such as a status 500 from the server, becomes
                // the failed-path error with the original inside.
                segmentRequest->setError(error.domain() == ErrorDomain ? error
                                         : isUnreachableError(error)
                                             ? makeErrorForUnreachableServiceWithUnderlyingError(error)
                                             : makeErrorForFailedPathBetweenTransitsWithUnderlyingError(error));
                // The error is already set, so this call changes nothing in the segment and only
                // runs finishSegment.
                if (self)
                    self->failFindRouteForDownloadSegment(segmentRequest, finishSegment);
                else
                    finishSegment();
                return;
            }
            if (segmentRequest->state() != HVQueueItemStateCanceled) {
                segmentRequest->setState(HVQueueItemStateFinished);
                // The list is copied but the tracks themselves are shared with the fetch, which
                // stays a child of the segment after a success.
                segmentRequest->replaceResultSegmentTracksWith(fetch->resultSegmentTracks());
            }
            finishSegment();
        });
}

void GeoFindRouteService::failFindRouteForDownloadSegment(const GeoFindRouteRequestPtr &segmentRequest,
                                                          const FinishBlock &completionBlock)
{
    // An error set earlier is kept. Only a segment that never got one, for lack of a provider
    // value, receives the general failed-path error without an underlying error.
    if (!segmentRequest->error()) {
        segmentRequest->setState(HVQueueItemStateFailed);
        segmentRequest->setError(makeErrorForFailedPathBetweenTransitsWithUnderlyingError(platform::Error()));
    }
    completionBlock();
}

GeoFindRouteRequestPtr GeoFindRouteService::fetchRequestForSegmentRequest(const GeoFindRouteRequestPtr &segmentRequest)
{
    const std::uint64_t provider = resolvedProviderForForRequest(*segmentRequest);
    // The segment is left unmarked here; the caller sees the null and fails it.
    if (provider == GeoFindRouteServiceNotFoundFallback)
        return nullptr;
    // A clone has its own state, results and signature, so the provider's work does not touch the
    // segment until the answer is in.
    GeoFindRouteRequestPtr fetch = segmentRequest->clone();
    // A clone starts with caching on; the caller's switch must reach the route cache and the
    // provider's disk cache, which look at the fetch.
    fetch->setCaches(segmentRequest->isCaching());
    fetch->setState(HVQueueItemStateProcessing);
    switch (provider) {
    case GeoFindRouteServiceGraphHopper:
    case GeoFindRouteServiceAlternative:
        // The provider value is part of the signature that keys the route cache, so it has to be
        // set before the cache is asked.
        fetch->setProvider(provider);
        return fetch;
    default:
        if (platform::debugEnabled())
            hvdebug::unhandledSwitch(provider, "provider", HV_CHECK_SITE(false));
        // Values that cannot be fetched, such as those for off-road or mixed routes, end here. The
        // null makes the caller fail the segment, which adds the error.
        segmentRequest->setState(HVQueueItemStateFailed);
        return nullptr;
    }
}

void GeoFindRouteService::scheduleDownloadForSegment(const GeoFindRouteRequestPtr &fetchRequest,
                                                     const ProgressHandler &progressHandler,
                                                     const CompletionHandler &completionBlock)
{
    HVEnsureNotNil(fetchRequest->parentRequest());
    hvdebug::compareIntegers(fetchRequest->provider(), GeoFindRouteServiceNotFoundFallback,
                             std::not_equal_to<long long>(), "fetchRequest.provider",
                             "!=", "GeoFindRouteServiceNotFoundFallback", HV_CHECK_SITE(false));
    HVEnsureNil(fetchRequest->urlRequest());
    HVEnsureNotNil(fetchRequest->predicate());

    // The cache comes before any provider. On a hit the completion runs inside this call, so
    // callers must have everything registered by then.
    if (_requestsCache->provideResultForRequest(*fetchRequest)) {
        completionBlock(fetchRequest->error());
        return;
    }
    GeoFindRouteServiceProtocolPtr provider;
    for (const GeoFindRouteServiceProtocolPtr &service : services()) {
        // The choice depends on what a provider says about the criteria and the via points, not on
        // the provider value of the fetch. There is no second try: if the chosen provider fails,
        // the segment fails.
        if (service->canEvaluatePredicate(fetchRequest->predicate(), fetchRequest->transitLocations())) {
            provider = service;
            break;
        }
    }
    if (!provider) {
        // Nobody could take it, and a provider lacks what it needs to be asked (the web
        // provider's key): the user can do something about that, and is told so rather than that
        // the points have no route between them.
        const QList<GeoFindRouteServiceProtocolPtr> all = services();
        const bool configured = std::all_of(all.cbegin(), all.cend(), [](const GeoFindRouteServiceProtocolPtr &service) {
            return !service || service->isConfigured();
        });
        const QString origin = QStringLiteral("%1:%2").arg(QString::fromUtf8(__FILE__)).arg(__LINE__);
        completionBlock(configured ? makeErrorForServiceUnavailableWithUnderlyingError(platform::Error(), origin)
                                   : makeErrorForServiceNotConfigured(origin));
        return;
    }
    const std::weak_ptr<GeoFindRouteService> weak = weakSelf();
    provider->findRouteWithRequest(fetchRequest, progressHandler,
                                   [weak, fetchRequest, completionBlock](const platform::Error &error) {
                                       // A failed answer is passed on without being stored, so the
                                       // next request for the same points asks a provider again.
                                       if (error) {
                                           completionBlock(error);
                                           return;
                                       }
                                       // If the service is gone the answer is still delivered,
                                       // just not stored.
                                       if (const auto self = weak.lock())
                                           self->_requestsCache->storeRequest(*fetchRequest);
                                       // The fetch's own error is passed on, so an answer that
                                       // arrived but could not be decoded still fails the segment.
                                       completionBlock(fetchRequest->error());
                                   });
}

void GeoFindRouteService::decodeResultRouteForRequest(const GeoFindRouteRequestPtr &request)
{
    // The root's tracks are rebuilt in segment order, which is travel order, no matter in which
    // order the answers came in.
    request->resultSegmentTracks().clear();
    std::uint64_t provider = 0;
    for (const GeoFindRouteRequestPtr &segment : request->childRequests()) {
        // The first segment's value is taken, and a different one later turns it into Mixed. Mixed
        // then stays, because no fetched or off-road segment carries that value: a web segment, an
        // off-road one and another web segment end as Mixed.
        if (provider == 0)
            provider = segment->provider();
        else if (segment->provider() != provider)
            provider = GeoFindRouteServiceMixed;

        if (segment->state() == HVQueueItemStateFinished) {
            // A segment with an off-road end enters the route as a straight line. An off-road end
            // uses the via point's own location and the other end uses the fetched track's. From A
            // on the road to B off it, with a track from a0 to a9, the line is a0 to B.
            if (segment->containsOffRoad()) {
                const QList<GeoFindRouteTransitLocationPtr> transit = segment->transitLocations();
                const QList<GeoLocationTrackPtr> &tracks = segment->resultSegmentTracks();
                std::optional<platform::Location> start;
                std::optional<platform::Location> end;
                if (!transit.isEmpty() && transit.first() && transit.first()->isOffRoad())
                    start = transit.first()->location();
                else if (!tracks.isEmpty() && tracks.first() && !tracks.first()->locations().isEmpty())
                    start = tracks.first()->locations().first();
                if (!transit.isEmpty() && transit.last() && transit.last()->isOffRoad())
                    end = transit.last()->location();
                else if (!tracks.isEmpty() && tracks.last() && !tracks.last()->locations().isEmpty())
                    end = tracks.last()->locations().last();
                QList<platform::Location> line;
                if (start)
                    line.append(*start);
                if (end)
                    line.append(*end);
                request->resultSegmentTracks().append(GeoLocationTrack::trackWithLocations(line));
            } else {
                for (const GeoLocationTrackPtr &track : segment->resultSegmentTracks())
                    request->resultSegmentTracks().append(track);
            }
        }
        // One bad segment fails the root, and if several are bad the last one's error stands.
        // Tracks of finished segments remain in the result, so callers have to look at the error
        // and not just at the tracks.
        if (segment->state() == HVQueueItemStateFailed || segment->error()) {
            request->setState(HVQueueItemStateFailed);
            request->setError(segment->error());
        }
    }
    // A root that was cancelled says so, rather than looking like any other failure.
    if (request->isCancelled() && request->error())
        request->setState(HVQueueItemStateCanceled);
    request->setProvider(provider);
}

// ---- Errors ----

QString GeoFindRouteService::localizedStringForKey(const QString &key)
{
    // A null key gives a null string without asking the localizer.
    if (key.isNull())
        return {};
    return UXLocalizer::sharedInstance().localizedStringForKey(key, QStringLiteral("GeoLocalizable"),
                                                               &platform::Bundle::named(QStringLiteral("HVKitGeo")));
}

platform::Error GeoFindRouteService::makeErrorForFailedPathBetweenTransitsWithUnderlyingError(
    const platform::Error &underlyingError)
{
    QVariantMap userInfo {
        {platform::Error::LocalizedDescriptionKey,
         localizedStringForKey(QStringLiteral("routing.error.failedPathBetweenTransits"))},
        {platform::Error::LocalizedFailureReasonKey,
         localizedStringForKey(QStringLiteral("routing.error.transitsSuggestion"))},
    };
    // The key is present only when there is an underlying error, so readers can test for it.
    if (underlyingError)
        userInfo.insert(platform::Error::UnderlyingErrorKey, underlyingError.toVariant());
    return platform::Error(ErrorDomain, ErrorFailedPathBetweenTransits, userInfo);
}

platform::Error GeoFindRouteService::makeErrorForServiceUnavailableWithUnderlyingError(
    const platform::Error &underlyingError, const QString &origin)
{
    QVariantMap userInfo {
        {platform::Error::LocalizedDescriptionKey,
         localizedStringForKey(QStringLiteral("routing.error.failedPathBetweenTransits"))},
        {platform::Error::LocalizedFailureReasonKey,
         localizedStringForKey(QStringLiteral("routing.error.unavailable"))},
    };
    // Only the last part of the origin's path is kept: "a/b.cpp:12" becomes "b.cpp:12", which
    // leaves the folders of the build machine out of the error.
    if (!origin.isEmpty())
        userInfo.insert(TBErrorOriginErrorKey, QFileInfo(origin).fileName());
    if (underlyingError)
        userInfo.insert(platform::Error::UnderlyingErrorKey, underlyingError.toVariant());
    return platform::Error(ErrorDomain, ErrorServiceUnavailable, userInfo);
}

platform::Error GeoFindRouteService::makeErrorForServiceNotConfigured(const QString &origin)
{
    // This is the unavailable error with another description and a suggestion added. Domain, code,
    // reason and origin stay, so code that tests for ErrorServiceUnavailable covers this case too.
    platform::Error error = makeErrorForServiceUnavailableWithUnderlyingError(platform::Error(), origin);
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(platform::Error::LocalizedDescriptionKey,
                    localizedStringForKey(QStringLiteral("routing.error.notConfigured")));
    userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey,
                    localizedStringForKey(QStringLiteral("routing.error.notConfiguredSuggestion")));
    return platform::Error(error.domain(), error.code(), userInfo);
}

bool GeoFindRouteService::isUnreachableError(const platform::Error &error)
{
    if (error.domain() != platform::Error::UrlDomain)
        return false;
    // An answer with a status came from the server: that is not a server out of reach.
    if (error.userInfo().value(platform::URLErrorTable::StatusCodeKey).toInt() > 0)
        return false;
    // Without a status the value above reads as 0 and the code decides. Codes not listed here are
    // reported as a failed path, with the network error inside.
    switch (error.code()) {
    case platform::URLError::NotConnectedToInternet:
    case platform::URLError::CannotFindHost:
    case platform::URLError::CannotConnectToHost:
    case platform::URLError::NetworkConnectionLost:
    case platform::URLError::SecureConnectionFailed:
        return true;
    default:
        return false;
    }
}

platform::Error GeoFindRouteService::makeErrorForUnreachableServiceWithUnderlyingError(
    const platform::Error &underlyingError)
{
    // Offline, no host was asked at all; otherwise the network's own words say which host did
    // not answer and why.
    const QVariantMap &info = underlyingError.userInfo();
    // The host is taken from the URL value and, if that is missing or has none, from the URL's
    // text.
    QString host = info.value(platform::URLErrorTable::FailingURLKey).toUrl().host();
    if (host.isEmpty())
        host = QUrl(info.value(platform::URLErrorTable::FailingURLStringKey).toString()).host();
    const QString said = info.value(platform::Error::LocalizedDescriptionKey).toString();
    QString reason;
    // The order matters. Being offline comes first, as no host is to blame then. Without a host
    // the network's own text has to do, and without a text the host alone is named.
    if (underlyingError.code() == platform::URLError::NotConnectedToInternet)
        reason = localizedStringForKey(QStringLiteral("routing.error.offline"));
    else if (host.isEmpty())
        reason = said;
    else if (said.isEmpty())
        reason = localizedStringForKey(QStringLiteral("routing.error.hostDidNotAnswer")).arg(host);
    else
        reason = said.contains(host) ? said
                                     : localizedStringForKey(QStringLiteral("routing.error.unreachableHost")).arg(host, said);
    QVariantMap userInfo {
        {platform::Error::LocalizedDescriptionKey, localizedStringForKey(QStringLiteral("routing.error.unreachable"))},
        {platform::Error::LocalizedFailureReasonKey, reason},
    };
    if (underlyingError)
        userInfo.insert(platform::Error::UnderlyingErrorKey, underlyingError.toVariant());
    return platform::Error(ErrorDomain, ErrorServiceUnreachable, userInfo);
}

platform::Error GeoFindRouteService::makeErrorForTimeout()
{
    // The description is the one a missing route has; only the code and the failure reason tell a
    // timeout apart.
    return platform::Error(
        ErrorDomain, ErrorTimeout,
        {{platform::Error::LocalizedDescriptionKey,
          localizedStringForKey(QStringLiteral("routing.error.failedPathBetweenTransits"))},
         {platform::Error::LocalizedFailureReasonKey, localizedStringForKey(QStringLiteral("routing.error.timeout"))}});
}

platform::Error GeoFindRouteService::errorWithReason(const QString &reasonKey)
{
    // The text for the key becomes the description, and the code is the failed-path one, so
    // callers can tell such errors apart only by their text.
    return platform::Error(ErrorDomain, ErrorFailedPathBetweenTransits,
                           {{platform::Error::LocalizedDescriptionKey, localizedStringForKey(reasonKey)}});
}
