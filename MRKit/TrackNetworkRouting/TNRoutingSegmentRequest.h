#pragma once

#include "GeoFindRouteRequest.h"
#include "HVCollectionValues.h"
#include "HVQueueItem.h"

#include <QList>

#include <cstdint>
#include <memory>

class GeoLocationTrack;
class TNRoutingRequest;

// Where the legs of a segment request come from.
enum TNRoutingFetchSource : std::uint64_t {
    // Fetched through the geo kit's route finder.
    TNRoutingFetchSourceGeoService = 0,
    // A stored path of the track network between two landmarks.
    TNRoutingFetchSourceModelCache = 1,
};

// The work item of the route-fetch controller: a run of consecutive legs of a routing request,
// named by the indexes of their via points (in the request's list including the closing point
// of a round trip), fetched as one unit from one source. Main thread only.
class TNRoutingSegmentRequest : public HVQueueItem
{
public:
    TNRoutingSegmentRequest();
    ~TNRoutingSegmentRequest() override;

    // One contiguous run of at least two indexes.
    const HVIndexSet &indexSet() const { return _indexSet; }
    void setIndexSet(const HVIndexSet &indexSet) { _indexSet = indexSet; }
    // The union with the set; an index set is expected to be there already.
    void appendIndexSet(const HVIndexSet &indexSet);
    std::uint64_t source() const { return _source; }
    void setSource(std::uint64_t source) { _source = source; }
    std::uint64_t routingType() const { return _routingType; }
    void setRoutingType(std::uint64_t routingType) { _routingType = routingType; }
    const std::shared_ptr<TNRoutingRequest> &parentRoutingRequest() const { return _parentRoutingRequest; }
    void setParentRoutingRequest(const std::shared_ptr<TNRoutingRequest> &parent) { _parentRoutingRequest = parent; }
    // One track per leg of the index set.
    const QList<std::shared_ptr<GeoLocationTrack>> &trackSegments() const { return _trackSegments; }
    void setTrackSegments(const QList<std::shared_ptr<GeoLocationTrack>> &segments) { _trackSegments = segments; }
    const GeoFindRouteRequestPtr &geoServiceRequest() const { return _geoServiceRequest; }
    void setGeoServiceRequest(const GeoFindRouteRequestPtr &request) { _geoServiceRequest = request; }

    // The item's own address: every segment request is work of its own, never a duplicate.
    QString signature() const override;
    void dispose() override;
    QString description() const override;

private:
    HVIndexSet _indexSet;
    std::uint64_t _source = TNRoutingFetchSourceGeoService;
    std::uint64_t _routingType = 0;
    std::shared_ptr<TNRoutingRequest> _parentRoutingRequest;
    QList<std::shared_ptr<GeoLocationTrack>> _trackSegments;
    GeoFindRouteRequestPtr _geoServiceRequest;
};
