#pragma once

#include "OSMNetworkTypes.h"

#include "CLLocationCoordinate2D.h"
#include "MKGeometry.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GeoLocationTrack;
class MKMapPointPath;
class OSMSequence;
using OSMSequencePtr = std::shared_ptr<OSMSequence>;

// Option bit of visitableSegmentsWithOptions: leave out segments the sequence holds already.
inline constexpr std::uint64_t OSMSequenceVisitableOptionExcludeContained = 0x2;

// One state of the road router's search: a chain of directed segments that starts at the source
// segment, with its costs and its estimate towards the target. A sequence is an immutable
// persistent list: a longer sequence holds its shorter prefix and one last segment, so the
// millions of states of a search share their common beginnings and each state costs one object.
//
// Costs are lengths in map points weighted by the ways' priorities (a way the routing type
// prefers counts its length once, one it avoids twice, a forbidden one the largest double);
// the estimate adds the straight map-point distance from the end to the target.
//
// Apart from its caches (filled on first use, without a lock) a sequence never changes; it is
// made and read on the routing model's queue and handed out in results.
class OSMSequence : public std::enable_shared_from_this<OSMSequence>
{
public:
    // ---- Creation ----
    // A one-segment sequence without a target (the target is MKMapPointVoid).
    static OSMSequencePtr sequenceWithSegment(OSMSegmentPtr segment, OSMRoutingType routingType);
    // A one-segment sequence aimed at the coordinate's map point; the coordinate is expected to
    // pass GeoLocationCoordinate2DIsValid.
    static OSMSequencePtr sequenceWithSegment(OSMSegmentPtr segment, OSMRoutingType routingType,
                                              CLLocationCoordinate2D targetCoordinate);
    static OSMSequencePtr initWithSegment(OSMSegmentPtr segment, OSMRoutingType routingType);
    static OSMSequencePtr initWithSegment(OSMSegmentPtr segment, OSMRoutingType routingType, MKMapPoint targetMapPoint);
    // The sequence followed by the segment as it is (no direction is given to it).
    static OSMSequencePtr initWithSequence(OSMSequencePtr sequence, OSMSegmentPtr segment);

    OSMSequence(OSMSegmentPtr segment, OSMRoutingType routingType, MKMapPoint targetMapPoint);
    // Lets a long chain go one link at a time, so that freeing a long route never recurses.
    ~OSMSequence();
    OSMSequence(const OSMSequence &) = delete;
    OSMSequence &operator=(const OSMSequence &) = delete;

    // ---- Derivation: each answers a new sequence and leaves this one as it is ----
    // Appends the segment directed to start where this sequence ends. A segment that shares no
    // end node with the last segment of a directed sequence is reported ("cannot append segment")
    // and appended undirected. An undirected single segment takes its direction from the match.
    OSMSequencePtr sequenceByAppendingSegment(const OSMSegmentPtr &segment);
    // The prefix (null for a one-segment sequence).
    OSMSequencePtr sequenceByRemovingLastSegment() const;
    OSMSequencePtr sequenceByReplacingLastSegmentWith(const OSMSegmentPtr &segment);
    // Looks from the end for the latest sequence of the chain that ends with a segment equal to
    // the given one. When there is one: *result = the given sequence, then the segment, then the
    // segments after the match in this sequence's order; *prefix = the matching sub-sequence.
    bool canSplitPrefixAtSegment(const OSMSegmentPtr &segment, const OSMSequencePtr &sequence, OSMSequencePtr *result,
                                 OSMSequencePtr *prefix);
    // The given sequence (which must end at one node) followed by the segments of this sequence
    // after the point where it reaches that node; null when a sequence of the chain ends at more
    // than one node before that.
    OSMSequencePtr sequenceByReplacingPrefixWithSequence(const OSMSequencePtr &sequence);

    // ---- Queries ----
    // All segments, first to last.
    std::vector<OSMSegmentPtr> segments() const;
    // Whether the chain holds a segment equal to the argument (same way, index, direction and
    // transit coordinate).
    bool containsSegment(const OSMSegmentPtr &segment) const;
    const OSMSegmentPtr &lastSegment() const { return _lastSegment; }
    const std::vector<OSMNodePtr> &lastNodes() const;
    const OSMSequencePtr &prefixSequence() const { return _prefixSequence; }
    MKMapPoint targetMapPoint() const { return _targetMapPoint; }
    OSMRoutingType routingType() const { return _routingType; }
    bool isDisposed() const { return _disposed; }

    // The segments' paths, tracks and map-point paths joined in order; built on first use.
    OSMPathPtr path();
    std::shared_ptr<GeoLocationTrack> track();
    std::shared_ptr<MKMapPointPath> mapPointPath();
    // Length in metres.
    double distance();
    // Length in map points.
    double currentDistanceCost();
    // The length plus the straight map-point distance from the end to the target.
    double estimatedDistanceCost();
    // The sum over the segments of length (metres) × way multiplier / the estimate of the
    // sequence that ended with that segment; cached except when the last way is forbidden.
    double weightedPrioritiesMultiplier();
    double currentCost();
    double estimatedCost();
    // The estimated cost, cached. Inline: the open list compares qualities at every sift.
    double quality() { return _quality >= 0 ? _quality : cacheQuality(); }
    // 2.0 for priority 1 (avoid), 1.2 for 2 (normal), 1.0 for 3 (prefer), the largest finite
    // double for anything else.
    static double multiplierForPriority(OSMRoutingPriority priority);

    // The open list's order: -1 when this sequence's quality is smaller (while HVCompareAscending
    // is set; reversed while it is cleared), 0 for equal qualities.
    long compare(OSMSequence &other);

    // The segments that leave where this sequence ends, except the edge it ended on, of a way
    // that shares a bit with the way types; with OSMSequenceVisitableOptionExcludeContained also
    // without the segments the chain holds. Cached per options (the way types are no part of
    // the cache key).
    const std::vector<OSMSegmentPtr> &visitableSegmentsWithOptions(std::uint64_t options, OSMWayTypes wayTypes);
    // Whether visitableSegmentsWithOptions keeps the candidate, one of the segments leaving
    // where this sequence ends: for a search that keeps each node's leaving segments itself
    // and expands every sequence once, so that caching the list would only cost memory.
    bool isVisitableSegment(const OSMSegmentPtr &candidate, std::uint64_t options, OSMWayTypes wayTypes) const;

    // "<OSMSequence: 0x…> quality: <q> (<segments>)".
    QString description();

    // ---- Life cycle ----
    // A new sequence with the same prefix and last segment, target and routing type, and the
    // cached paths, multiplier and quality (not the visitable segments).
    OSMSequencePtr copy() const;
    // Drops the path and disposes the whole chain with its segments.
    void dispose();
    // Drops the cached track, path and map-point path along the chain.
    void didReceiveMemoryWarning();

private:
    // Fills the two lengths from the joined path when they are not known yet; false without a path.
    bool cacheLengths();
    double cacheQuality();

    bool _disposed = false;
    MKMapPoint _targetMapPoint = MKMapPointVoid;
    OSMSequencePtr _prefixSequence;
    OSMSegmentPtr _lastSegment;
    std::optional<std::vector<OSMSegmentPtr>> _visitableSegments;
    std::uint64_t _visitableSegmentsOptions = 0;
    std::shared_ptr<GeoLocationTrack> _track;
    OSMPathPtr _path;
    std::shared_ptr<MKMapPointPath> _mapPointPath;
    // The lengths of the joined path, kept apart from it: a search asks every state for its
    // length but needs the joined path of its answer only, so the path is joined on first use.
    double _distance = -1.0;
    double _pointDistance = -1.0;
    double _weightedPrioritiesMultiplier = -1.0;
    double _quality = -1.0;
    OSMRoutingType _routingType = OSMRoutingTypeFoot;
};
