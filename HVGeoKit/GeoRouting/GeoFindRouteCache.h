#pragma once

#include "GeoFindRouteRequest.h"
#include "HVSparseArray.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

// The route finder's answers in memory: answered fetch requests under their signature, so that
// the same two via points under the same criteria and provider value are answered again
// without a provider, at most 100 of them. Beside them a black list of provider values with the
// date until which each counts as unavailable.
//
// Belongs to the queue it was made on (the main queue for the route finder's cache); nothing
// is locked.
class GeoFindRouteCache : public platform::Object
{
public:
    static constexpr qsizetype MaximumCount = 100;
    static constexpr double UnavailableProviderDuration = 600;

    // Without a queue: the black list has none to be bound to.
    GeoFindRouteCache() = default;
    explicit GeoFindRouteCache(TBDispatchQueuePtr dispatchQueue);
    static std::shared_ptr<GeoFindRouteCache> initOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue);

    // Answers the request from the cache (its joined track as only result, the stored error and
    // state, provider value 1000); false, and the request untouched, when caching is off or
    // nothing is stored under its signature.
    bool provideResultForRequest(GeoFindRouteRequest &request) const;
    // Keeps a clone of the answered request (its joined track, state and error) under its
    // signature, unless caching is off; then prunes.
    void storeRequest(const GeoFindRouteRequest &request);
    GeoFindRouteRequestPtr cachedRequestForRequest(const GeoFindRouteRequest &request) const;

    // Black-lists the provider value for 600 seconds from now.
    void storeUnavailableProvider(std::uint64_t provider);
    bool isUnavailableProvider(std::uint64_t provider) const;

    // Removes entries, one at a time in the dictionary's own key order, down to 100.
    void pruneIfNeeded();
    // Disposes every stored request, removes them and empties the black list.
    void drain();

    qsizetype count() const { return _signatureToResultRequest.size(); }

private:
    TBDispatchQueuePtr _dispatchQueue;
    QHash<QString, GeoFindRouteRequestPtr> _signatureToResultRequest;
    std::shared_ptr<HVSparseArray<platform::Date>> _providerToFailedBlacklistDate;
};
