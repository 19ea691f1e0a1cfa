#pragma once

#include "GeoFindRoutePredicate.h"
#include "GeoFindRouteTransitLocation.h"
#include "GeoLocationTrack.h"
#include "HVQueueItem.h"

#include "Platform/Location/Location.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class HVURLRequest;
class GeoFindRouteRequest;
using GeoFindRouteRequestPtr = std::shared_ptr<GeoFindRouteRequest>;

// The unit of work of the route finder: the via points of a route, its criteria, the provider
// that answers it and a few switches, collecting the answer as one track per segment.
//
// Requests form a tree. A caller makes a root and hands it to GeoFindRouteService, which adds
// one two-point segment request per pair of via points and, while a provider works on a
// segment, a fetch request (a clone of it) under the segment. The service writes states,
// provider values, errors and results; the request only keeps them. The signature keys the
// service's route cache and names the download group of the web provider.
//
// Used on one queue (the main queue). Via points, criteria, context and error have locked
// accessors; the rest are plain fields.
class GeoFindRouteRequest : public HVQueueItem
{
public:
    GeoFindRouteRequest();
    ~GeoFindRouteRequest() override;

    // State Initialized, caching on, provider 0, no via points, children or results.
    static GeoFindRouteRequestPtr routeFinderRequestWithPredicate(const GeoFindRoutePredicatePtr &predicate);
    // A request with the parent's criteria, caching switch and provider value; no via points,
    // no round trip, not linked to the parent.
    static GeoFindRouteRequestPtr routeFinderSegmentRequestWithRequest(const GeoFindRouteRequest &request);

    // Same via points, criteria, provider and round-trip flag; caching on, state Initialized,
    // nothing else.
    GeoFindRouteRequestPtr clone() const;
    // reset(), then the other's via points and copyProperties().
    void setRequest(const GeoFindRouteRequest &request);
    // The other's criteria, provider value and round-trip flag.
    void copyProperties(const GeoFindRouteRequest &request);

    // ---- Queue item ----
    // provider "%d|", criteria hash "%d", "|%f, %f" per via point; computed once until flush().
    QString signature() const override;
    // Empties the results, drops the joined track and the error; state, children, lock stay.
    void reset() override;
    // Drops the cached signature and joined track.
    void flush() override;
    // Tears the tree down: via points, context, results, parent and children go.
    void dispose() override;
    bool isDisposed() const override { return _disposed; }

    // Sets the cancel mark only; whoever drives the request decides what it means.
    void cancel() { _isCancelled = true; }
    bool isCancelled() const { return _isCancelled; }
    // Finished, failed or canceled.
    bool isCompleted() const;

    // ---- Tree ----
    void addChildRequest(const GeoFindRouteRequestPtr &childRequest);
    void removeChildRequest(const GeoFindRouteRequestPtr &childRequest);
    const QList<GeoFindRouteRequestPtr> &childRequests() const { return _childRequests; }
    GeoFindRouteRequestPtr parentRequest() const { return _parentRequest.lock(); }
    bool isRootRequest() const { return _parentRequest.expired(); }
    // The request without parent at the top of the tree (the receiver for a root).
    GeoFindRouteRequestPtr rootRequest();
    // Also for no children.
    bool allChildRequestsCompleted() const;

    // ---- Via points ----
    QList<GeoFindRouteTransitLocationPtr> transitLocations() const;
    void setTransitLocations(const QList<GeoFindRouteTransitLocationPtr> &transitLocations);
    bool containsOffRoad() const;
    // Also for none.
    bool isOffRoad() const;

    // ---- Results ----
    // The list the route service appends to.
    QList<GeoLocationTrackPtr> &resultSegmentTracks() { return *_resultSegmentTracks; }
    const QList<GeoLocationTrackPtr> &resultSegmentTracks() const { return *_resultSegmentTracks; }
    void replaceResultSegmentTracksWith(const QList<GeoLocationTrackPtr> &tracks);
    // The segment tracks appended one after the other, kept once made; null without tracks.
    GeoLocationTrackPtr resultTrack() const;
    // The joined track's first location and each segment track's last.
    QList<platform::Location> resultSegmentLocations() const;
    // Metres of the joined track; 0 without.
    double distance() const;
    // The nearest segment track within the accuracy (metres), the later one on a tie, or NSNotFound.
    std::size_t segmentIndexForCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const;

    QString description() const override;

    // ---- Plain properties ----
    GeoFindRoutePredicatePtr predicate() const;
    void setPredicate(const GeoFindRoutePredicatePtr &predicate);
    std::uint64_t provider() const { return _provider; }
    void setProvider(std::uint64_t provider) { _provider = provider; }
    bool isRoundTrip() const { return _roundTrip; }
    void setRoundTrip(bool roundTrip) { _roundTrip = roundTrip; }
    bool isLocked() const { return _locked; }
    void setLocked(bool locked) { _locked = locked; }
    bool isCaching() const { return _caches; }
    void setCaches(bool caches) { _caches = caches; }
    QVariant context() const;
    void setContext(const QVariant &context);
    const std::shared_ptr<HVURLRequest> &urlRequest() const { return _urlRequest; }
    void setUrlRequest(const std::shared_ptr<HVURLRequest> &urlRequest) { _urlRequest = urlRequest; }

private:
    bool _disposed = false;
    mutable QString _cachedSignature;
    mutable GeoLocationTrackPtr _cachedTrack;
    QList<GeoFindRouteRequestPtr> _childRequests;
    bool _isCancelled = false;
    bool _roundTrip = false;
    bool _locked = false;
    bool _caches = true;
    mutable std::mutex _mutex; // via points, criteria, context
    QList<GeoFindRouteTransitLocationPtr> _transitLocations;
    GeoFindRoutePredicatePtr _predicate;
    std::uint64_t _provider = 0;
    QVariant _context;
    std::weak_ptr<GeoFindRouteRequest> _parentRequest;
    std::shared_ptr<HVURLRequest> _urlRequest;
    std::shared_ptr<QList<GeoLocationTrackPtr>> _resultSegmentTracks;
};
