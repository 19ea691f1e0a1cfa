/*
 * Keeps answered requests in a hash under their signature, and provider values with an end date in
 * a sparse array. storeRequest files a clone of an answer and prunes; provideResultForRequest
 * later copies track, error and state from that clone into a new request. Both pass over requests
 * with caching off or without via points. The unavailable dates are made and read apart from the
 * answers, and drain clears both.
 */
#include "GeoFindRouteCache.h"

#include "GeoFindRouteServiceProtocol.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace GeoFindRouteCacheRegistry {
const auto registration = platform::ClassRegistration<GeoFindRouteCache>(QStringLiteral("GeoFindRouteCache"));
}

GeoFindRouteCache::GeoFindRouteCache(TBDispatchQueuePtr dispatchQueue)
    : _dispatchQueue(std::move(dispatchQueue))
{ }

std::shared_ptr<GeoFindRouteCache> GeoFindRouteCache::initOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue)
{
    return std::make_shared<GeoFindRouteCache>(dispatchQueue);
}

bool GeoFindRouteCache::provideResultForRequest(GeoFindRouteRequest &request) const
{
    if (!request.isCaching() || request.transitLocations().isEmpty())
        return false;
    const GeoFindRouteRequestPtr stored = _signatureToResultRequest.value(request.signature());
    if (!stored)
        return false;
    if (const GeoLocationTrackPtr track = stored->resultTrack())
        request.replaceResultSegmentTracksWith({track});
    // Set even when the stored answer has no error, so that an error left in the request from
    // before does not survive a cached success.
    request.setError(stored->error());
    request.setState(stored->state());
    request.setProvider(GeoFindRouteServiceCache);
    return true;
}

void GeoFindRouteCache::storeRequest(const GeoFindRouteRequest &request)
{
    // The outcome of these checks is not used to leave the method; the two tests that do return
    // are the ones below them.
    HVEnsure(!request.isDisposed());
    HVEnsure(request.resultTrack() || request.error());
    HVEnsure(request.state() == HVQueueItemStateFinished || request.state() == HVQueueItemStateFailed);
    if (!request.isCaching() || request.transitLocations().isEmpty())
        return;
    GeoFindRouteRequestPtr stored = request.clone();
    stored->setState(request.state());
    if (const GeoLocationTrackPtr track = request.resultTrack())
        stored->replaceResultSegmentTracksWith({track});
    if (const platform::Error error = request.error())
        stored->setError(error);
    // A signature that is already present has its entry replaced and the count stays as it was;
    // only a 101st signature makes the pruning remove something.
    const QString signature = request.signature();
    _signatureToResultRequest.insert(signature, stored);
    pruneIfNeeded();
}

GeoFindRouteRequestPtr GeoFindRouteCache::cachedRequestForRequest(const GeoFindRouteRequest &request) const
{
    if (request.transitLocations().isEmpty())
        return nullptr;
    // Hands out the stored request itself and not a clone, so a change made through it shows in
    // later answers. Unlike provideResultForRequest it does not ask whether caching is on.
    return _signatureToResultRequest.value(request.signature());
}

void GeoFindRouteCache::storeUnavailableProvider(std::uint64_t provider)
{
    if (!_providerToFailedBlacklistDate)
        _providerToFailedBlacklistDate = HVSparseArray<platform::Date>::initOnDispatchQueue(_dispatchQueue);
    _providerToFailedBlacklistDate->setObject(platform::Date::now().addingTimeInterval(UnavailableProviderDuration),
                                              std::size_t(provider));
}

bool GeoFindRouteCache::isUnavailableProvider(std::uint64_t provider) const
{
    if (!_providerToFailedBlacklistDate)
        return false;
    // Entries are not removed when they run out, the comparison alone ends them: stored at
    // 12:00:00, a provider is unavailable until 12:10:00 and available again from that instant on.
    const platform::Date until = _providerToFailedBlacklistDate->objectAtIndex(std::size_t(provider));
    // An absent entry reads as the reference date, long past.
    return until > platform::Date::now();
}

void GeoFindRouteCache::pruneIfNeeded()
{
    // Entries that go are not disposed: a caller of cachedRequestForRequest may still hold one.
    while (_signatureToResultRequest.size() > MaximumCount)
        _signatureToResultRequest.erase(_signatureToResultRequest.begin());
}

void GeoFindRouteCache::drain()
{
    // The member is emptied before the first dispose(), so the loop runs over a local hash that
    // nothing called from dispose() can change.
    const QHash<QString, GeoFindRouteRequestPtr> stored = std::exchange(_signatureToResultRequest, {});
    for (const GeoFindRouteRequestPtr &request : stored) {
        if (request)
            request->dispose();
    }
    if (_providerToFailedBlacklistDate)
        _providerToFailedBlacklistDate->removeAllObjects();
}
