/*
 * Holds a route under construction as a linked chain: a sequence keeps its last segment and a
 * pointer to the prefix it extends, so alternative routes can share a common beginning. Appending,
 * replacing and splitting build new sequences and leave the segments of existing ones as they
 * were. Lengths, joined geometry and the cost multiplier are worked out on first request and then
 * kept, with lengths handed on from prefix to extension. For a search, the visitable segments are
 * the candidates for the next step, cacheQuality stores the estimated cost, and compare orders
 * sequences by quality.
 */
#include "OSMSequence.h"

#include "OSMNode.h"
#include "OSMPath.h"
#include "OSMSegment.h"
#include "OSMWay.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "HVCompareAscending.h"
#include "HVDebug.h"
#include "MKMapPointPath.h"

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Straight-line distance in the map plane: (0, 0) and (3, 4) are 5 apart.
double mapPointDistance(MKMapPoint a, MKMapPoint b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Exact comparison is enough, because the void point is stored and handed on unchanged and is
// never the result of arithmetic here.
bool isVoid(MKMapPoint point)
{
    return point.x == MKMapPointVoid.x && point.y == MKMapPointVoid.y;
}

} // namespace

// ---- Creation ----

OSMSequence::OSMSequence(OSMSegmentPtr segment, OSMRoutingType routingType, MKMapPoint targetMapPoint)
    : _targetMapPoint(targetMapPoint)
    , _lastSegment(std::move(segment))
    , _routingType(routingType)
{
    HVEnsureNotNil(_lastSegment);
}

OSMSequence::~OSMSequence()
{
    // A prefix only this sequence holds would be freed inside this destructor, its own prefix
    // inside that one, and so on down a chain of thousands: take the chain apart in a loop.
    OSMSequencePtr next = std::move(_prefixSequence);
    // Moving the prefix out before next is reassigned means the freed sequence has nothing left to
    // recurse into. The loop stops at the first prefix that someone else also holds; that one
    // merely loses a reference and keeps its own chain.
    while (next && next.use_count() == 1) {
        OSMSequencePtr after = std::move(next->_prefixSequence);
        next = std::move(after);
    }
}

OSMSequencePtr OSMSequence::initWithSegment(OSMSegmentPtr segment, OSMRoutingType routingType, MKMapPoint targetMapPoint)
{
    if (!segment)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for segment != nil");
    return std::make_shared<OSMSequence>(std::move(segment), routingType, targetMapPoint);
}

OSMSequencePtr OSMSequence::initWithSegment(OSMSegmentPtr segment, OSMRoutingType routingType)
{
    // With the void point as target, the estimated cost is just the distance covered so far.
    return initWithSegment(std::move(segment), routingType, MKMapPointVoid);
}

OSMSequencePtr OSMSequence::sequenceWithSegment(OSMSegmentPtr segment, OSMRoutingType routingType)
{
    return initWithSegment(std::move(segment), routingType);
}

OSMSequencePtr OSMSequence::sequenceWithSegment(OSMSegmentPtr segment, OSMRoutingType routingType,
                                                CLLocationCoordinate2D targetCoordinate)
{
    HVEnsure(GeoLocationCoordinate2DIsValid(targetCoordinate));
    return initWithSegment(std::move(segment), routingType, MKMapPointForCoordinate(targetCoordinate));
}

OSMSequencePtr OSMSequence::initWithSequence(OSMSequencePtr sequence, OSMSegmentPtr segment)
{
    if (!HVEnsureNotNil(sequence) || !HVEnsureNotNil(segment))
        return nullptr;
    // Routing type and target come from the prefix, so a whole chain is costed for the same kind
    // of routing towards the same point.
    auto result = initWithSegment(segment, sequence->_routingType, sequence->_targetMapPoint);
    result->_prefixSequence = sequence;
    // The lengths add up as the joined path's would; the path itself waits until asked for.
    if (sequence->cacheLengths()) {
        result->_distance = sequence->_distance + segment->distance();
        result->_pointDistance = sequence->_pointDistance + segment->pointDistance();
    }
    return result;
}

// ---- Derivation ----

OSMSequencePtr OSMSequence::sequenceByAppendingSegment(const OSMSegmentPtr &segment)
{
    if (!HVEnsureNotNil(segment) || !HVEnsureNotNil(_lastSegment))
        return nullptr;
    // Travel order: for an undirected segment that is the way's order.
    const std::vector<OSMNodePtr> &last = _lastSegment->nodes();
    const std::vector<OSMNodePtr> &next = segment->nodes();
    const bool hasNodes = !last.empty() && !next.empty();

    // With a prefix or a known direction the end of this sequence is fixed, so only the new
    // segment can be turned. If this ends at B, a segment B-C is taken forward and a segment C-B
    // in reverse; both continue from B to C.
    if (_prefixSequence || _lastSegment->direction() != OSMSegmentDirectionUnknown) {
        OSMSegmentDirection direction = OSMSegmentDirectionUnknown;
        if (hasNodes && last.back() == next.front())
            direction = OSMSegmentDirectionForward;
        else if (hasNodes && last.back() == next.back())
            direction = OSMSegmentDirectionReverse;
        else
            HVDebugBreak(QStringLiteral("cannot append segment"));
        OSMSequencePtr result = initWithSequence(shared_from_this(), segment->segmentWithAppliedDirection(direction));
        HVEnsureNotNil(result);
        return result;
    }

    // A lone undirected segment may still be turned itself, so both directions are chosen
    // together. With A-B here and C-B to append, the last nodes match: forward then reverse gives
    // A, B, C. With A-B and A-C the first nodes match: reverse then forward gives B, A, C. If more
    // than one pair matches, the earliest test wins, which favours keeping the first segment
    // forward.
    OSMSegmentDirection firstDirection = OSMSegmentDirectionUnknown;
    OSMSegmentDirection nextDirection = OSMSegmentDirectionUnknown;
    if (hasNodes) {
        if (last.back() == next.front()) {
            firstDirection = OSMSegmentDirectionForward;
            nextDirection = OSMSegmentDirectionForward;
        } else if (last.back() == next.back()) {
            firstDirection = OSMSegmentDirectionForward;
            nextDirection = OSMSegmentDirectionReverse;
        } else if (last.front() == next.front()) {
            firstDirection = OSMSegmentDirectionReverse;
            nextDirection = OSMSegmentDirectionForward;
        } else if (last.front() == next.back()) {
            firstDirection = OSMSegmentDirectionReverse;
            nextDirection = OSMSegmentDirectionReverse;
        }
    }
    // The directed first segment goes into a fresh sequence. This one stays undirected and can
    // later be extended from its other end.
    const OSMSequencePtr prefixSequence =
        initWithSegment(_lastSegment->segmentWithAppliedDirection(firstDirection), _routingType, _targetMapPoint);
    HVEnsureNotNil(prefixSequence);
    const OSMSegmentPtr nextSegment = segment->segmentWithAppliedDirection(nextDirection);
    HVEnsureNotNil(nextSegment);
    return initWithSequence(prefixSequence, nextSegment);
}

OSMSequencePtr OSMSequence::sequenceByRemovingLastSegment() const
{
    // Null for a sequence of one segment.
    return _prefixSequence;
}

OSMSequencePtr OSMSequence::sequenceByReplacingLastSegmentWith(const OSMSegmentPtr &segment)
{
    if (!HVEnsureNotNil(segment))
        return nullptr;
    // Going through the prefix works out the new segment's direction afresh from where the prefix
    // ends.
    if (_prefixSequence)
        return _prefixSequence->sequenceByAppendingSegment(segment);
    return initWithSegment(segment, _routingType, _targetMapPoint);
}

// Walks back to the sequence ending in the given segment, then rebuilds the route on top of
// another beginning. For a chain A, B, C, D split at B with the sequence X, result becomes X, B,
// C, D and prefix becomes A, B. The return value tells only whether the segment was found: result
// is null when no sequence was given or a step could not be appended.
bool OSMSequence::canSplitPrefixAtSegment(const OSMSegmentPtr &segment, const OSMSequencePtr &sequence,
                                          OSMSequencePtr *result, OSMSequencePtr *prefix)
{
    std::vector<OSMSegmentPtr> passed;
    for (OSMSequencePtr current = shared_from_this(); current; current = current->_prefixSequence) {
        if (current->_lastSegment && current->_lastSegment->isEqual(segment.get())) {
            OSMSequencePtr joined = sequence ? sequence->sequenceByAppendingSegment(segment) : nullptr;
            // The walk collected the later segments last to first, so they are appended in reverse
            // to restore travel order.
            for (auto it = passed.rbegin(); joined && it != passed.rend(); ++it)
                joined = joined->sequenceByAppendingSegment(*it);
            if (result)
                *result = joined;
            if (prefix)
                *prefix = current;
            return true;
        }
        passed.push_back(current->_lastSegment);
    }
    return false;
}

// Keeps the part of this route after the node where the given sequence ends and puts that sequence
// in front of it. If this runs through nodes A, B, C, D and the sequence ends at B, the segments
// B-C and C-D are appended to it. If both end at the same node, nothing is left to append and the
// given sequence itself is returned.
OSMSequencePtr OSMSequence::sequenceByReplacingPrefixWithSequence(const OSMSequencePtr &sequence)
{
    if (!HVEnsureNotNil(sequence))
        return nullptr;
    const std::vector<OSMNodePtr> &targetNodes = sequence->lastNodes();
    hvdebug::compareIntegers(targetNodes.size(), 1, std::equal_to<long long>(), "sequence.lastNodes.elementCount", "==",
                             "1", HV_CHECK_SITE(false));
    const OSMNodePtr targetNode = targetNodes.empty() ? nullptr : targetNodes.front();
    std::vector<OSMSegmentPtr> passed;
    for (OSMSequencePtr current = shared_from_this(); current; current = current->_prefixSequence) {
        const std::vector<OSMNodePtr> &nodes = current->lastNodes();
        // More than one last node means the travel direction is still open, so there is no single
        // node to join at.
        if (nodes.size() > 1)
            return nullptr;
        if (!nodes.empty() && nodes.front() == targetNode)
            break;
        passed.push_back(current->_lastSegment);
    }
    OSMSequencePtr joined = sequence;
    for (auto it = passed.rbegin(); joined && it != passed.rend(); ++it)
        joined = joined->sequenceByAppendingSegment(*it);
    return joined;
}

// ---- Queries ----

std::vector<OSMSegmentPtr> OSMSequence::segments() const
{
    std::vector<OSMSegmentPtr> result;
    // Raw pointers suffice for the walk, since this sequence keeps its whole prefix chain alive.
    for (const OSMSequence *current = this; current; current = current->_prefixSequence.get())
        if (current->_lastSegment)
            result.push_back(current->_lastSegment);
    std::reverse(result.begin(), result.end());
    return result;
}

bool OSMSequence::containsSegment(const OSMSegmentPtr &segment) const
{
    for (const OSMSequence *current = this; current; current = current->_prefixSequence.get())
        if (current->_lastSegment && current->_lastSegment->isEqual(segment.get()))
            return true;
    return false;
}

const std::vector<OSMNodePtr> &OSMSequence::lastNodes() const
{
    // Static, so the returned reference stays valid when there is no segment.
    static const std::vector<OSMNodePtr> none;
    return _lastSegment ? _lastSegment->lastNodes() : none;
}

OSMPathPtr OSMSequence::path()
{
    // Joined in travel order and kept until dispose or a memory warning drops it, after which the
    // next call builds it again. Segments without a path are skipped; if none has one, the result
    // is null and the next call tries again.
    if (!_path) {
        for (const OSMSegmentPtr &segment : segments()) {
            const OSMPathPtr segmentPath = segment->path();
            if (segmentPath)
                _path = _path ? _path->pathByAppendingPath(segmentPath) : segmentPath;
        }
        HVEnsureNotNil(_path);
    }
    return _path;
}

std::shared_ptr<GeoLocationTrack> OSMSequence::track()
{
    if (!_track) {
        for (const OSMSegmentPtr &segment : segments()) {
            const std::shared_ptr<GeoLocationTrack> segmentTrack = segment->track();
            // The first track found is taken as it is, so a sequence of one segment hands out the
            // segment's own track object.
            if (segmentTrack)
                _track = _track ? _track->trackByAppendingTrack(segmentTrack.get()) : segmentTrack;
        }
        HVEnsureNotNil(_track);
    }
    return _track;
}

std::shared_ptr<MKMapPointPath> OSMSequence::mapPointPath()
{
    if (!_mapPointPath) {
        for (const OSMSegmentPtr &segment : segments()) {
            const std::shared_ptr<MKMapPointPath> segmentPath = segment->mapPointPath();
            if (segmentPath)
                _mapPointPath = _mapPointPath ? _mapPointPath->pathByAppendingPath(*segmentPath) : segmentPath;
        }
        HVEnsureNotNil(_mapPointPath);
    }
    return _mapPointPath;
}

// A negative distance marks lengths not yet known. Both lengths are set together and outlive the
// path they came from, so dropping the path does not force it to be rebuilt for costs.
bool OSMSequence::cacheLengths()
{
    if (_distance >= 0)
        return true;
    const OSMPathPtr sequencePath = path();
    if (!sequencePath)
        return false;
    _distance = sequencePath->distance();
    _pointDistance = sequencePath->pointDistance();
    return true;
}

double OSMSequence::distance()
{
    return cacheLengths() ? _distance : 0;
}

double OSMSequence::currentDistanceCost()
{
    return cacheLengths() ? _pointDistance : 0;
}

// Distance covered plus the straight line to the target. With 10 covered and end nodes 5 and 8
// away from the target, the estimate is 15: while the direction is open, the nearest end counts. A
// transit coordinate takes precedence over the nodes. The covered length must be in map point
// units, as it is added to a map point distance.
double OSMSequence::estimatedDistanceCost()
{
    double cost = currentDistanceCost();
    if (isVoid(_targetMapPoint) || !_lastSegment)
        return cost;
    if (_lastSegment->hasTransitCoordinate())
        return cost + mapPointDistance(_lastSegment->transitMapPoint(), _targetMapPoint);
    const std::vector<OSMNodePtr> &nodes = lastNodes();
    if (nodes.empty())
        return cost;
    double nearest = DBL_MAX;
    for (const OSMNodePtr &node : nodes)
        nearest = std::min(nearest, mapPointDistance(node->mapPoint(), _targetMapPoint));
    return cost + nearest;
}

double OSMSequence::multiplierForPriority(OSMRoutingPriority priority)
{
    switch (priority) {
    case OSMRoutingPriorityAvoid:
        return 2.0;
    case OSMRoutingPriorityNormal:
        return 1.2;
    case OSMRoutingPriorityPrefer:
        return 1.0;
    default:
        return DBL_MAX;
    }
}

double OSMSequence::weightedPrioritiesMultiplier()
{
    if (_weightedPrioritiesMultiplier >= 0)
        return _weightedPrioritiesMultiplier;
    // The lower bound keeps the divisor above zero when the estimate is 0.
    const double overallDistance = std::max(estimatedDistanceCost(), DBL_MIN);
    HVEnsure(overallDistance > 0);
    if (!HVEnsureNotNil(_lastSegment))
        return DBL_MAX;
    const OSMWayPtr &way = _lastSegment->way();
    const OSMRoutingPriority priority = way ? way->wayPriorityForRoutingType(_routingType) : OSMRoutingPriorityForbidden;
    const double multiplier = multiplierForPriority(priority);
    // A forbidden way stays searchable at the largest cost; its multiplier is never cached.
    if (priority == OSMRoutingPriorityForbidden)
        return multiplier;
    const double segmentDistance = std::max(_lastSegment->distance(), DBL_MIN);
    double result = segmentDistance * multiplier / overallDistance;
    if (_prefixSequence)
        result += _prefixSequence->weightedPrioritiesMultiplier();
    _weightedPrioritiesMultiplier = result;
    return result;
}

double OSMSequence::currentCost()
{
    return currentDistanceCost() * weightedPrioritiesMultiplier();
}

double OSMSequence::estimatedCost()
{
    return estimatedDistanceCost() * weightedPrioritiesMultiplier();
}

double OSMSequence::cacheQuality()
{
    // Recomputed on every call, though the lengths and multiplier behind it are normally cached.
    // An estimated distance of 15 with a multiplier of 0.8 gives 12.
    _quality = estimatedCost();
    return _quality;
}

// Negative sorts this sequence first. Qualities 2 and 5 give -1 while the shared flag asks for
// ascending order and 1 otherwise; equal ones give 0 either way. The flag must not change during a
// sort, or the results would contradict each other.
long OSMSequence::compare(OSMSequence &other)
{
    const double mine = quality();
    const double theirs = other.quality();
    long order = mine < theirs ? -1 : (theirs < mine ? 1 : 0);
    return HVCompareAscending.load(std::memory_order_relaxed) ? order : -order;
}

// The returned reference points into this sequence's cache, and a call with other options replaces
// its contents. Copy the list if it has to outlive that.
const std::vector<OSMSegmentPtr> &OSMSequence::visitableSegmentsWithOptions(std::uint64_t options, OSMWayTypes wayTypes)
{
    if (_visitableSegments && _visitableSegmentsOptions == options)
        return *_visitableSegments;
    std::vector<OSMSegmentPtr> candidates;
    // A directed segment can be left only at its last node. An undirected one can be left at each
    // of its last nodes, so the candidates of them all are gathered.
    if (_lastSegment && _lastSegment->direction() != OSMSegmentDirectionUnknown) {
        if (const OSMNodePtr node = _lastSegment->lastNode())
            candidates = node->segments();
    } else {
        for (const OSMNodePtr &node : lastNodes()) {
            std::vector<OSMSegmentPtr> leaving = node->segments();
            candidates.insert(candidates.end(), leaving.begin(), leaving.end());
        }
    }
    std::erase_if(candidates,
                  [&](const OSMSegmentPtr &candidate) { return !isVisitableSegment(candidate, options, wayTypes); });
    _visitableSegments = std::move(candidates);
    _visitableSegmentsOptions = options;
    return *_visitableSegments;
}

bool OSMSequence::isVisitableSegment(const OSMSegmentPtr &candidate, std::uint64_t options, OSMWayTypes wayTypes) const
{
    // Walks the whole chain for each candidate, so the cost grows with the length of the route.
    if ((options & OSMSequenceVisitableOptionExcludeContained) && containsSegment(candidate))
        return false;
    // Applies whatever the options say, which rules out a candidate that targets the same segment
    // as the one just travelled.
    if (_lastSegment && candidate->targetsSameSegment(_lastSegment.get()))
        return false;
    const OSMWayPtr &way = candidate->way();
    // One shared bit is enough: types 0110 pass a mask of 0100, while a mask of zero refuses every
    // way.
    return way && (way->wayTypes() & wayTypes) != 0;
}

QString OSMSequence::description()
{
    QStringList segmentTexts;
    for (const OSMSegmentPtr &segment : segments())
        segmentTexts << segment->description();
    return QStringList{QString::asprintf("<OSMSequence: %p>", static_cast<const void *>(this)),
                       QString::asprintf("quality: %f", quality()),
                       QStringLiteral("(%1)").arg(segmentTexts.join(QStringLiteral(",\n")))}
        .join(QLatin1Char(' '));
}

// ---- Life cycle ----

OSMSequencePtr OSMSequence::copy() const
{
    // Segment and prefix are shared with the copy, while the geometry caches are duplicated. The
    // disposed mark and the visitable segments are not carried over.
    auto result = std::make_shared<OSMSequence>(_lastSegment, _routingType, _targetMapPoint);
    result->_prefixSequence = _prefixSequence;
    result->_track = _track ? _track->copy() : nullptr;
    result->_path = _path ? _path->copy() : nullptr;
    result->_mapPointPath = _mapPointPath ? _mapPointPath->copy() : nullptr;
    result->_distance = _distance;
    result->_pointDistance = _pointDistance;
    result->_weightedPrioritiesMultiplier = _weightedPrioritiesMultiplier;
    result->_quality = _quality;
    return result;
}

void OSMSequence::dispose()
{
    // A loop rather than recursion: a chain may be thousands of sequences long.
    for (OSMSequence *current = this; current; current = current->_prefixSequence.get()) {
        // Disposal runs down to the start of the chain, so a disposed sequence implies that its
        // prefixes are disposed too. Stopping here saves walking a shared prefix again for each
        // route that branches from it.
        if (current->_disposed)
            break;
        current->_path.reset();
        if (current->_lastSegment)
            current->_lastSegment->dispose();
        current->_disposed = true;
    }
}

// Drops only geometry that can be rebuilt from the segments. Lengths, multiplier and quality stay,
// so sequences keep their order.
void OSMSequence::didReceiveMemoryWarning()
{
    for (OSMSequence *current = this; current; current = current->_prefixSequence.get()) {
        current->_track.reset();
        current->_path.reset();
        current->_mapPointPath.reset();
    }
}
