/*
 * Derives the nodes, track, path, lengths and names of a directed edge between two neighbouring
 * nodes of a way. Results are built on first request and cached in mutable members, each from a
 * lower one: nodes() feeds track(), track() feeds path() when a transit coordinate cuts the edge,
 * and measure() takes the lengths from the path or straight from the nodes. A method that changes
 * an input therefore has to drop the caches built on it. Equality and hashing read the way number,
 * index, direction and transit coordinate, but not the caches.
 */
#include "OSMSegment.h"

#include "OSMNode.h"
#include "OSMPath.h"
#include "OSMWay.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVRange.h"
#include "MKMapPointPath.h"

#include <cfloat>
#include <cmath>

namespace {

// How far from the edge a transit coordinate may lie, in metres.
constexpr double TransitCoordinateAccuracy = 3.0;

// Whole degrees as an unsigned number for hash(). The shift by 400 keeps negative coordinates
// above zero before the cast: -0.5 becomes 399.5 and then 399, while 0.5 gives 400. NaN and
// infinities, which have no defined cast to an integer, give 0.
std::uint64_t truncatedDegrees(double degrees)
{
    const double shifted = degrees + 400;
    return shifted > 0 && std::isfinite(shifted) ? std::uint64_t(shifted) : 0;
}

} // namespace

OSMSegment::OSMSegment(OSMWayPtr way, std::uint64_t index, OSMSegmentDirection direction,
                       CLLocationCoordinate2D transitCoordinate)
    : _way(std::move(way))
    , _index(index)
    , _direction(direction)
    , _transitCoordinate(transitCoordinate)
{
    // A null way counts as zero nodes, so both checks below report it. They do not stop
    // construction, which is why nodes() tests the index again before using it.
    const std::size_t nodeCount = _way ? _way->nodes().size() : 0;
    hvdebug::compareIntegers(nodeCount, 1, std::greater<long long>(), "way.nodes.count", ">", "1",
                             HV_CHECK_SITE(false));
    hvdebug::compareIntegers(index + 1, nodeCount, std::less<long long>(), "index + 1", "<", "way.nodes.count",
                             HV_CHECK_SITE(false));
    if (GeoLocationCoordinate2DIsValid(transitCoordinate))
        _transitMapPoint = MKMapPointForCoordinate(transitCoordinate);
}

OSMSegment::~OSMSegment() = default;

OSMSegmentPtr OSMSegment::initWithWay(OSMWayPtr way, std::uint64_t index, OSMSegmentDirection direction,
                                      CLLocationCoordinate2D transitCoordinate)
{
    // Shared ownership is required, not just convenient: segmentWithAppliedDirection() calls
    // shared_from_this(), which throws for an object no shared_ptr owns.
    return std::make_shared<OSMSegment>(std::move(way), index, direction, transitCoordinate);
}

OSMSegmentPtr OSMSegment::initWithWay(OSMWayPtr way, std::uint64_t index, OSMSegmentDirection direction)
{
    return initWithWay(std::move(way), index, direction, GeoLocationCoordinate2DZero);
}

OSMSegmentPtr OSMSegment::segmentWithAppliedDirection(OSMSegmentDirection d)
{
    // Directions combine as signs: reverse (-1) applied to reverse gives 1, forward. An unknown
    // side makes the product 0 and d is taken instead, so unknown with reverse becomes reverse,
    // and forward with unknown becomes unknown.
    OSMSegmentDirection direction = _direction * d;
    if (direction == 0)
        direction = d;
    if (direction == _direction)
        return shared_from_this();
    auto segment = initWithWay(_way, _index, direction, _transitCoordinate);
    // Written straight to the member because the new segment has no caches yet that the setter
    // would need to drop.
    segment->_reversesTransitCoordinateTrack = _reversesTransitCoordinateTrack;
    return segment;
}

OSMSegmentPtr OSMSegment::segmentReversingTransitCoordinateTrack() const
{
    auto segment = initWithWay(_way, _index, _direction, _transitCoordinate);
    // Sets the flag rather than toggling it, so applying this method to its own result still
    // leaves the flag set.
    segment->_reversesTransitCoordinateTrack = true;
    return segment;
}

// Moves the segment to another way while index, direction and transit coordinate stay. The
// constructor's checks are not repeated; nodes() tests the index against the new way when next
// asked.
void OSMSegment::setWay(OSMWayPtr way)
{
    _way = std::move(way);
    // A null identifier and a negative length mean "not built yet". These four are reset here
    // because invalidateNodeCaches() leaves them alone.
    _identifier = QString();
    _path.reset();
    _distance = -1.0;
    _pointDistance = -1.0;
    invalidateNodeCaches();
}

void OSMSegment::setReversesTransitCoordinateTrack(bool reverses)
{
    if (reverses == _reversesTransitCoordinateTrack)
        return;
    _reversesTransitCoordinateTrack = reverses;
    // The flag chooses which side of the transit coordinate the segment covers.
    _track.reset();
    // Path and lengths come from the cut track, so they go with it. Nodes and identifier do not
    // depend on the flag and stay.
    _path.reset();
    _distance = -1.0;
    _pointDistance = -1.0;
    _mapPointPath.reset();
}

bool OSMSegment::hasTransitCoordinate() const
{
    const double dLat = _transitCoordinate.latitude - GeoLocationCoordinate2DZero.latitude;
    const double dLon = _transitCoordinate.longitude - GeoLocationCoordinate2DZero.longitude;
    // Squared degrees are compared, so 1e-10 stands for a distance of 1e-5 degrees from the zero
    // coordinate that means "none". The negated form makes a NaN component count as a transit
    // coordinate.
    return !(dLat * dLat + dLon * dLon < 1e-10);
}

void OSMSegment::measure() const
{
    // _distance alone tells whether both lengths are known, so every branch below must fill the
    // two together. A measured 0 counts as known.
    if (_distance >= 0)
        return;
    // The shortcut is only for a whole edge without a path. With a transit coordinate the length
    // is that of the cut track, and a path already built has its lengths ready.
    if (!_path && !hasTransitCoordinate()) {
        const std::vector<OSMNodePtr> &segmentNodes = nodes();
        if (segmentNodes.size() == 2) {
            const CLLocationCoordinate2D first = segmentNodes[0]->coordinate();
            const CLLocationCoordinate2D second = segmentNodes[1]->coordinate();
            _distance = OSMPath::distanceBetween(first, second);
            // Nodes at valid coordinates keep their map points: the same figures without
            // projecting again.
            if (GeoLocationCoordinate2DIsValid(first) && GeoLocationCoordinate2DIsValid(second)) {
                const MKMapPoint p = segmentNodes[0]->mapPoint();
                const MKMapPoint q = segmentNodes[1]->mapPoint();
                _pointDistance = std::hypot(q.x - p.x, q.y - p.y);
            } else {
                _pointDistance = OSMPath::mapPointDistanceBetween(first, second);
            }
            return;
        }
    }
    const OSMPathPtr segmentPath = path();
    // A missing path gives 0 for both lengths, which also ends further attempts to measure.
    _distance = segmentPath ? segmentPath->distance() : 0;
    _pointDistance = segmentPath ? segmentPath->pointDistance() : 0;
}

double OSMSegment::distance() const
{
    measure();
    return _distance;
}

double OSMSegment::pointDistance() const
{
    measure();
    return _pointDistance;
}

std::uint64_t OSMSegment::wayID() const
{
    return _way ? _way->wayID() : 0;
}

std::uint64_t OSMSegment::targetingHash() const
{
    const std::size_t nodeCount = _way ? _way->nodes().size() : 0;
    hvdebug::compareIntegers(nodeCount, OSMWayNodeCountLimit, std::less<long long>(), "self.way.nodes.count", "<",
                             "(NSUInteger)pow(2,kShift)", HV_CHECK_SITE(false));
    // The shift leaves the low bits to the index: way 5 at index 3 gives 5 × 65536 + 3 = 327683.
    // An index that outgrew those bits would run into the next way's keys, hence the node count
    // check.
    return (wayID() << OSMWayTargetingShift) + _index;
}

bool OSMSegment::targetsSameSegment(const OSMSegment *other) const
{
    if (!HVEnsureNotNil(other))
        return false;
    return wayID() == other->wayID() && _index == other->_index;
}

const std::vector<OSMNodePtr> &OSMSegment::nodes() const
{
    if (!_nodes) {
        // The empty list is stored before the range test, so a segment without a way or with an
        // index out of range caches "no nodes" too. The returned reference holds only until the
        // caches are dropped.
        _nodes.emplace();
        if (_way && _index + 1 < _way->nodes().size()) {
            const std::vector<OSMNodePtr> &wayNodes = _way->nodes();
            // An unknown direction takes the same order as forward.
            if (isReverse())
                *_nodes = {wayNodes[_index + 1], wayNodes[_index]};
            else
                *_nodes = {wayNodes[_index], wayNodes[_index + 1]};
        }
    }
    return *_nodes;
}

OSMNodePtr OSMSegment::lastNode() const
{
    hvdebug::compareIntegers(_direction, OSMSegmentDirectionUnknown, std::not_equal_to<long long>(), "_direction",
                             "!=", "OSMSegmentDirectionUnknown", HV_CHECK_SITE(false));
    // After the report an unknown direction still gets an answer, the node at index + 1.
    const std::vector<OSMNodePtr> &segmentNodes = nodes();
    return segmentNodes.empty() ? nullptr : segmentNodes.back();
}

const std::vector<OSMNodePtr> &OSMSegment::lastNodes() const
{
    if (!_lastNodes) {
        _lastNodes.emplace();
        const std::vector<OSMNodePtr> &segmentNodes = nodes();
        if (_direction == OSMSegmentDirectionUnknown) {
            *_lastNodes = segmentNodes;
        } else {
            const OSMNodePtr last = lastNode();
            if (HVEnsureNotNil(last))
                _lastNodes->push_back(last);
        }
    }
    return *_lastNodes;
}

QString OSMSegment::stringForDirection() const
{
    switch (_direction) {
    case OSMSegmentDirectionForward:
        return QStringLiteral("forward");
    case OSMSegmentDirectionReverse:
        return QStringLiteral("reverse");
    case OSMSegmentDirectionUnknown:
        return QStringLiteral("unknown");
    // The direction is a plain long, so other values can occur; identifier() leaves the part out
    // for them.
    default:
        return QString();
    }
}

const QString &OSMSegment::identifier() const
{
    if (_identifier.isNull()) {
        // For a way identifier "w", index 3, reverse and a transit point at 52.5, 13.4 the result
        // is "w/3/reverse/52.500000, 13.400000". Two parts are present even without a way, so the
        // joined string is not null and is built once.
        QStringList parts{_way ? _way->identifier() : QString(), QString::number(qulonglong(_index))};
        if (const QString direction = stringForDirection(); !direction.isNull())
            parts.append(direction);
        if (hasTransitCoordinate())
            parts.append(QString::asprintf("%f, %f", _transitCoordinate.latitude, _transitCoordinate.longitude));
        _identifier = parts.join(QLatin1Char('/'));
    }
    return _identifier;
}

std::shared_ptr<GeoLocationTrack> OSMSegment::track() const
{
    if (_track)
        return _track;
    QList<CLLocation> locations;
    for (const OSMNodePtr &node : nodes())
        locations.append(node->location());
    // The whole track is cached first, so each early return below leaves the uncut edge as the
    // answer.
    _track = GeoLocationTrack::trackWithLocations(locations);
    if (!hasTransitCoordinate())
        return _track;

    double distance = DBL_MAX;
    NSRange range = HVRangeVoid;
    // Finds how far along the track the transit point lies. A point more than the accuracy away
    // from the edge is no hit, and the edge stays whole.
    const bool didHit = _track->getDistanceAtCoordinate(_transitCoordinate, TransitCoordinateAccuracy, &distance, &range);
    if (!HVEnsure(didHit))
        return _track;
    const double trackDistance = _track->distance();
    hvdebug::compareIntegers(distance, trackDistance, std::less_equal<long long>(), "distance", "<=",
                             "_track.distance", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(range.location, NSNotFound, std::not_equal_to<long long>(), "range.location", "!=",
                             "NSNotFound", HV_CHECK_SITE(false));
    // A point 30 along a track of 120 splits at 0.25. The clamp absorbs rounding past the end, and
    // a track of no length splits at 0 instead of dividing by zero.
    const double fraction = trackDistance > 0 ? std::clamp(distance / trackDistance, 0.0, 1.0) : 0.0;
    const QList<std::shared_ptr<GeoLocationTrack>> parts = _track->tracksBySplittingAtFraction(fraction);
    if (parts.size() != 2)
        return _track;
    // The head runs from the start to the transit point, the tail from there to the end.
    const bool keepsHead = _reversesTransitCoordinateTrack == (range.location == 0);
    // With range.location 0, a clear flag keeps the tail and a set flag keeps the head; for
    // another location the choice is the other way round.
    _track = keepsHead ? parts[0] : parts[1];
    return _track;
}

OSMPathPtr OSMSegment::path() const
{
    if (!_path) {
        if (hasTransitCoordinate())
            _path = OSMPath::pathWithLocations(track()->locations());
        else
            _path = OSMPath::pathWithNodes(nodes());
    }
    return _path;
}

std::shared_ptr<MKMapPointPath> OSMSegment::mapPointPath() const
{
    if (!_mapPointPath) {
        if (hasTransitCoordinate()) {
            _mapPointPath = MKMapPointPath::pointPathWithLocations(track()->locations());
        } else {
            // Built from the nodes directly, so asking for the map points of a whole edge does not
            // create its track.
            QList<CLLocation> locations;
            for (const OSMNodePtr &node : nodes())
                locations.append(node->location());
            _mapPointPath = MKMapPointPath::pointPathWithLocations(locations);
        }
    }
    return _mapPointPath;
}

QString OSMSegment::description() const
{
    // One arg() call with three values substitutes them in a single pass, so a percent sign in the
    // identifier is not taken for a placeholder.
    return QStringLiteral("<OSMSegment: %1> %2 %3")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), identifier(),
             _way ? _way->wayTypesAsStrings().join(QLatin1Char(',')) : QString());
}

// Path, lengths and identifier survive, so a memory warning does not force edges to be measured
// again. Callers that change what those rest on reset them themselves.
void OSMSegment::invalidateNodeCaches()
{
    _track.reset();
    _mapPointPath.reset();
    _nodes.reset();
    _lastNodes.reset();
}

void OSMSegment::didReceiveMemoryWarning()
{
    invalidateNodeCaches();
}

void OSMSegment::dispose()
{
    // From here wayID() answers 0, which changes hash() and isEqual(); a segment used as a key has
    // to leave its container first.
    _way.reset();
    invalidateNodeCaches();
}

// Ignores reversesTransitCoordinateTrack, so two segments covering opposite sides of the same
// transit point compare equal. Null is a quiet false here, unlike in targetsSameSegment().
bool OSMSegment::isEqual(const OSMSegment *other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    const double dLat = _transitCoordinate.latitude - other->_transitCoordinate.latitude;
    const double dLon = _transitCoordinate.longitude - other->_transitCoordinate.longitude;
    return wayID() == other->wayID() && _index == other->_index && _direction == other->_direction
           && dLat * dLat + dLon * dLon < 1e-10;
}

std::uint64_t OSMSegment::hash() const
{
    // Arithmetic is modulo 2^64, so a reverse direction simply subtracts one: index 0 gives 38 ×
    // 646 = 24548 for unknown, 24549 for forward and 24547 for reverse.
    const std::uint64_t h1 = 38 * (646 + _index) + std::uint64_t(_direction);
    const std::uint64_t h2 = 38 * h1 + 100000 * truncatedDegrees(_transitCoordinate.latitude);
    const std::uint64_t h3 = 38 * h2 + 100000 * truncatedDegrees(_transitCoordinate.longitude);
    return 38 * h3 + wayID();
}
