#pragma once

#include "GeoLocationCoordinate2D.h"
#include "HVQueueItem.h"
#include "TNTransitLocation.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class GeoLocationTrack;
class TNRoute;
class TNRoutingRequest;

using TNRoutingRequestPtr = std::shared_ptr<TNRoutingRequest>;

// The routing job of a route being edited: its via points in travel order, the trip options
// (round trip, out-and-back, built from the end), the routing type (one activity bit) and, once
// fetched, one track per leg.
//
// Requests are snapshots: every edit derives a new request by cloning (the requestBy...
// operations never change the receiver), a clone is fetched, and its result is migrated back to
// the request it was cloned for (its parent). A request whose derived list of legs has been read
// is not changed any more. Main thread only.
class TNRoutingRequest : public HVQueueItem
{
public:
    // Fraction done and elapsed seconds, handed to the route finder for every fetch.
    using ProgressBlock = std::function<void(double progress, double elapsed)>;
    // Called by the routing editor once the request has ended.
    using DidEndBlock = std::function<void(const TNRoutingRequestPtr &request, const platform::Error &error)>;

    TNRoutingRequest();
    ~TNRoutingRequest() override;

    static TNRoutingRequestPtr create() { return std::make_shared<TNRoutingRequest>(); }
    // The observable keys that change whenever another request becomes current.
    static const QStringList &keyPathsAffectedByRoutingRequest();

    // ---- Fields ----
    TNTransitLocationList transitLocations() const { return _transitLocations; }
    void setTransitLocations(const TNTransitLocationList &transitLocations) { _transitLocations = transitLocations; }
    bool isRoundTrip() const { return _roundTrip; }
    // Setting YES clears the out-and-back flag; a change is announced for both keys.
    void setRoundTrip(bool roundTrip);
    bool isOutAndBackTrip() const { return _outAndBackTrip; }
    void setOutAndBackTrip(bool outAndBackTrip);
    bool isReversedTrip() const { return _reversedTrip; }
    void setReversedTrip(bool reversedTrip) { _reversedTrip = reversedTrip; }
    std::uint64_t routingType() const { return _routingType; }
    void setRoutingType(std::uint64_t routingType) { _routingType = routingType; }
    QList<std::shared_ptr<GeoLocationTrack>> trackSegments() const { return _trackSegments; }
    void setTrackSegments(const QList<std::shared_ptr<GeoLocationTrack>> &segments) { _trackSegments = segments; }
    const ProgressBlock &progressBlock() const { return _progressBlock; }
    void setProgressBlock(ProgressBlock block) { _progressBlock = std::move(block); }
    const DidEndBlock &didEndBlock() const { return _didEndBlock; }
    void setDidEndBlock(DidEndBlock block) { _didEndBlock = std::move(block); }
    TNRoutingRequestPtr parentRequest() const { return _parentRequest.lock(); }
    void setParentRequest(const TNRoutingRequestPtr &parent) { _parentRequest = parent; }

    // ---- Derived values ----
    bool canRemove() const { return !_transitLocations.isEmpty(); }
    // The via points with the closing point of a round trip; made on first read and kept.
    TNTransitLocationList transitLocationsIncludingRoundTrip() const;
    // The list above in the order the user placed the points.
    TNTransitLocationList resolvedTransitLocations() const;
    // The legs joined (and, out-and-back, followed by their reverse); null without legs or when a
    // later leg has fewer than two points. Computed on every read.
    std::shared_ptr<GeoLocationTrack> track() const;
    bool containsFreehand() const;

    // ---- Result ----
    void invalidateResult();
    void dispose() override;
    // The parent takes the result: track segments, error and state.
    void migrateResultToParentRequest();

    // ---- Derived requests (the receiver never changes) ----
    // State Initialized; same type, flags, via points, handlers, parent, legs and error.
    TNRoutingRequestPtr clone() const;
    TNRoutingRequestPtr copy() const { return clone(); }
    bool canAppendTransitLocation(const std::shared_ptr<TNTransitLocation> &location) const;
    // The receiver itself when the location lies within 10 m of the end it would join.
    TNRoutingRequestPtr requestByAppendingTransitLocation(const std::shared_ptr<TNTransitLocation> &location);
    TNRoutingRequestPtr requestByRemovingTransitLocation(const std::shared_ptr<TNTransitLocation> &location) const;
    // Null for a null argument.
    TNRoutingRequestPtr requestByReplacingTransitLocation(const std::shared_ptr<TNTransitLocation> &oldTransitLocation,
                                                          const std::shared_ptr<TNTransitLocation> &newTransitLocation) const;
    // Null for a null argument; the receiver itself when the old location is the last one.
    TNRoutingRequestPtr requestByInsertingTransitLocation(const std::shared_ptr<TNTransitLocation> &newTransitLocation,
                                                          const std::shared_ptr<TNTransitLocation> &oldTransitLocation);
    TNRoutingRequestPtr requestByReversingTransitLocationsWithState(bool reversed) const;
    // The receiver itself unless a round trip; else the closing point becomes an ordinary last
    // via point (in placing order), the legs kept.
    TNRoutingRequestPtr requestByResolvingRoundTrip();

    // ---- Legs ----
    // The nearest leg closer than the accuracy (metres), the later one on a tie; NSNotFound.
    std::size_t segmentIndexForCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const;
    // Via points 0 … i and i + 1 … last of leg i.
    TNTransitLocationList leftTransitLocationsOfSegmentAtIndex(std::size_t segmentIndex) const;
    TNTransitLocationList rightTransitLocationsOfSegmentAtIndex(std::size_t segmentIndex) const;

    // ---- Routes ----
    void updateFromRoute(const std::shared_ptr<TNRoute> &route);
    void updateRoute(const std::shared_ptr<TNRoute> &route) const;

    QString description() const override;

private:
    std::shared_ptr<TNRoutingRequest> selfPointer();

    TNTransitLocationList _transitLocations;
    bool _roundTrip = false;
    bool _outAndBackTrip = false;
    bool _reversedTrip = false;
    std::uint64_t _routingType = 0;
    QList<std::shared_ptr<GeoLocationTrack>> _trackSegments;
    ProgressBlock _progressBlock;
    DidEndBlock _didEndBlock;
    std::weak_ptr<TNRoutingRequest> _parentRequest;
    mutable std::optional<TNTransitLocationList> _transitLocationsIncludingRoundTrip;
};
