#pragma once

#include "GeoFindRoutePredicate.h"
#include "GeoFindRouteRequest.h"
#include "GeoFindRouteTransitLocation.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Who answered, or is to answer, a route request (GeoFindRouteRequest::provider).
enum GeoFindRouteServiceProvider : std::uint64_t {
    // Nothing chosen; the route finder resolves it to GeoFindRouteServiceGraphHopper.
    GeoFindRouteServiceUnspecified = 0,
    // Taken for a fetch like 105; the fallback after 105.
    GeoFindRouteServiceAlternative = 103,
    // The web routing provider, and the value every fetch carries when the caller left 0,
    // whichever provider then answers it.
    GeoFindRouteServiceGraphHopper = 105,
    // A root whose segments were answered under different values.
    GeoFindRouteServiceMixed = 676,
    // No provider is left; the segment fails.
    GeoFindRouteServiceNotFoundFallback = 999,
    // Answered from the route cache.
    GeoFindRouteServiceCache = 1000,
    // A straight line between off-road via points.
    GeoFindRouteServiceOffRoad = 2000,
};

// A routing provider of GeoFindRouteService: the web provider, or the road-network router of a
// framework that links this kit. Everything is called on the main queue, and the provider calls
// its handlers there.
class GeoFindRouteServiceProtocol
{
public:
    // Fraction done and elapsed seconds.
    using ProgressHandler = std::function<void(double fraction, double seconds)>;
    using CompletionHandler = std::function<void(const platform::Error &error)>;

    virtual ~GeoFindRouteServiceProtocol() = default;

    // The provider's identifier, the key it is registered under.
    virtual QString identifier() const = 0;
    // Providers of higher priority are asked first.
    virtual double priority() const = 0;
    // Whether it can route the criteria between the two via points.
    virtual bool canEvaluatePredicate(const GeoFindRoutePredicatePtr &predicate,
                                      const QList<GeoFindRouteTransitLocationPtr> &transitLocations)
        = 0;
    // Routes one fetch request: on success puts the route into its result tracks and sets it
    // Finished; on failure sets its error, Failed, and passes the error to the completion.
    virtual void findRouteWithRequest(const GeoFindRouteRequestPtr &request, const ProgressHandler &progressHandler,
                                      const CompletionHandler &completionHandler)
        = 0;
    // Stops the work for the request tree of the request.
    virtual void cancelRequest(const GeoFindRouteRequestPtr &request) = 0;
    // Whether the user gave it what it needs to be asked at all (an address, a key): a route
    // finder whose providers all lack it tells the user that, not that no route exists.
    virtual bool isConfigured() const { return true; }
};

using GeoFindRouteServiceProtocolPtr = std::shared_ptr<GeoFindRouteServiceProtocol>;
