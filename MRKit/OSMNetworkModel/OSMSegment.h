#pragma once

#include "OSMNetworkTypes.h"

#include "CLLocationCoordinate2D.h"
#include "GeoLocationCoordinate2D.h"
#include "MKGeometry.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GeoLocationTrack;
class MKMapPointPath;

using OSMSegmentDirection = long;
inline constexpr OSMSegmentDirection OSMSegmentDirectionForward = 1;  // from node index to index + 1
inline constexpr OSMSegmentDirection OSMSegmentDirectionReverse = -1; // from index + 1 to index
inline constexpr OSMSegmentDirection OSMSegmentDirectionUnknown = 0;

// One directed edge of the road graph: the stretch of a way between the node at index and the
// node at index + 1, travelled forward or in reverse. A segment may carry a transit coordinate,
// a point inside the edge where a route starts or ends; it then covers only the part of the edge
// on one side of that point (the part after it, or before it when
// reversesTransitCoordinateTrack is set).
//
// A value apart from its caches (identifier, nodes, track, path, map-point path, built once)
// and the flag, which is set right after creation. Not synchronised: made and used on one
// queue, the router's. It holds its way until dispose().
class OSMSegment : public std::enable_shared_from_this<OSMSegment>
{
public:
    // A segment of the way; the way is expected to have more than one node and index + 1 to lie
    // below its node count (reported otherwise: such a segment has no nodes).
    static OSMSegmentPtr initWithWay(OSMWayPtr way, std::uint64_t index, OSMSegmentDirection direction,
                                     CLLocationCoordinate2D transitCoordinate);
    static OSMSegmentPtr initWithWay(OSMWayPtr way, std::uint64_t index, OSMSegmentDirection direction);

    OSMSegment(OSMWayPtr way, std::uint64_t index, OSMSegmentDirection direction,
               CLLocationCoordinate2D transitCoordinate);
    ~OSMSegment();
    OSMSegment(const OSMSegment &) = delete;
    OSMSegment &operator=(const OSMSegment &) = delete;

    // The segment with the direction multiplied by d (d itself when the product is 0): this
    // segment when that is its direction, else a new one on the same edge and transit
    // coordinate with the same flag.
    OSMSegmentPtr segmentWithAppliedDirection(OSMSegmentDirection d);
    // A new segment equal to this one, with reversesTransitCoordinateTrack set.
    OSMSegmentPtr segmentReversingTransitCoordinateTrack() const;

    // ---- Values ----
    const OSMWayPtr &way() const { return _way; }
    void setWay(OSMWayPtr way);
    std::uint64_t index() const { return _index; }
    OSMSegmentDirection direction() const { return _direction; }
    CLLocationCoordinate2D transitCoordinate() const { return _transitCoordinate; }
    // MKMapPointForCoordinate of a valid transit coordinate, else MKMapPointVoid.
    MKMapPoint transitMapPoint() const { return _transitMapPoint; }
    bool reversesTransitCoordinateTrack() const { return _reversesTransitCoordinateTrack; }
    void setReversesTransitCoordinateTrack(bool reverses);
    bool hasTransitCoordinate() const;
    bool isReverse() const { return _direction == OSMSegmentDirectionReverse; }
    // The length of the segment's path in metres, and in map points.
    double distance() const;
    double pointDistance() const;
    // Names the edge whatever the direction and transit point: wayID × 65536 + index. Checked
    // on every call: a way of 65536 nodes or more is reported, since its edges share keys.
    std::uint64_t targetingHash() const;
    // Whether both lie on ways of the same wayID at the same index.
    bool targetsSameSegment(const OSMSegment *other) const;

    // ---- Nodes ----
    // The way's nodes at index and index + 1, in travel order (reversed for a reverse segment).
    const std::vector<OSMNodePtr> &nodes() const;
    // The last of nodes(); the direction is expected to be known.
    OSMNodePtr lastNode() const;
    // Where the segment ends: its last node for a known direction, both nodes for an unknown one.
    const std::vector<OSMNodePtr> &lastNodes() const;

    // ---- Derived data ----
    // "forward", "reverse", "unknown"; a null string for any other direction.
    QString stringForDirection() const;
    // "<way identifier>/<index>/<direction>", then "/<latitude>, <longitude>" with six decimals
    // when the segment has a transit coordinate; built once.
    const QString &identifier() const;
    // The locations of the nodes, cut at the transit coordinate when there is one.
    std::shared_ptr<GeoLocationTrack> track() const;
    // The points of the track (with a transit coordinate) or of the nodes, with distances.
    OSMPathPtr path() const;
    std::shared_ptr<MKMapPointPath> mapPointPath() const;
    // "<OSMSegment: 0x…> <identifier> <way type names joined by ,>".
    QString description() const;

    // Drops track, map-point path, nodes and last nodes.
    void invalidateNodeCaches();
    void didReceiveMemoryWarning();
    // Lets the way go and drops the caches.
    void dispose();

    // ---- Identity ----
    // A segment on a way of the same wayID, with the same index and direction and a transit
    // coordinate less than 1e-5 degrees away.
    bool isEqual(const OSMSegment *other) const;
    std::uint64_t hash() const;

private:
    std::uint64_t wayID() const;
    // Fills both lengths once. A plain edge is measured from its two nodes as its path would
    // be, without making the path: a search measures every edge it looks at and needs the
    // paths of its answer only.
    void measure() const;

    OSMWayPtr _way;
    std::uint64_t _index = 0;
    OSMSegmentDirection _direction = OSMSegmentDirectionUnknown;
    CLLocationCoordinate2D _transitCoordinate = GeoLocationCoordinate2DZero;
    MKMapPoint _transitMapPoint = MKMapPointVoid;
    bool _reversesTransitCoordinateTrack = false;

    mutable QString _identifier;
    mutable std::optional<std::vector<OSMNodePtr>> _nodes;
    mutable std::optional<std::vector<OSMNodePtr>> _lastNodes;
    mutable std::shared_ptr<GeoLocationTrack> _track;
    mutable OSMPathPtr _path;
    mutable double _distance = -1.0;
    mutable double _pointDistance = -1.0;
    mutable std::shared_ptr<MKMapPointPath> _mapPointPath;
};
