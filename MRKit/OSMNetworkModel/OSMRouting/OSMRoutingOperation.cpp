#include "OSMRoutingOperation.h"

#include "OSMErrors.h"
#include "OSMMapRenderer.h"
#include "OSMNode.h"
#include "OSMPath.h"
#include "OSMRoutingModel.h"
#include "OSMSegment.h"
#include "OSMWay.h"

#include "Error+TBExtensions.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoServiceSettings.h"
#include "HVCompareAscending.h"
#include "HVDebug.h"
#include "HVPerformanceProfiler.h"
#include "HVRange.h"
#include "HVTraceLog.h"
#include "MKGeometry.h"
#include "MKMapPointPath.h"
#include "MVProjection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace {

constexpr double MetresPerDegreeOfLatitude = 111320.0;

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// ---- Creation ----

std::shared_ptr<OSMRoutingOperation> OSMRoutingOperation::initWithModel(const std::shared_ptr<OSMRoutingModel> &model,
                                                                        OSMRoutingImportOptions importOptions)
{
    return std::make_shared<OSMRoutingOperation>(model, importOptions);
}

OSMRoutingOperation::OSMRoutingOperation(std::shared_ptr<OSMRoutingModel> model, OSMRoutingImportOptions importOptions)
    : _model(std::move(model))
    , _modelAccessPriority(OSMRoutingAccessPriorityImmediate)
    , _importOptions(importOptions)
    , _updateProfiler(HVPerformanceProfiler::profilerWithSuspended(true))
{
    if (!HVEnsureNotNil(_model))
        return;
    // The inspection renderer is given what it shows when the search ends (the ways only when
    // it fails): made without the copy of every way of the model that a map's renderer loads
    // at once, which would cost each request as much as a short search.
    _renderer = std::make_shared<OSMMapRenderer>(_model);
}

OSMRoutingOperation::~OSMRoutingOperation() = default;

OSMWayTypes OSMRoutingOperation::wayTypesForRoutingType(OSMRoutingType routingType)
{
    switch (routingType) {
    case OSMRoutingTypeFoot:
        return OSMWayTypeFoot;
    case OSMRoutingTypeBike:
        return OSMWayTypeBike;
    default:
        return OSMWayTypeMotorized;
    }
}

// ---- Places ----

namespace {

// The cost of an edge: metres times the way's multiplier (a forbidden way's overflows to +inf
// beyond a metre, and stays searchable at that cost).
double weightedCost(double metres, const OSMWayPtr &way, OSMRoutingType routingType)
{
    const OSMRoutingPriority priority = way ? way->wayPriorityForRoutingType(routingType) : OSMRoutingPriorityForbidden;
    return metres * OSMSequence::multiplierForPriority(priority);
}

// The segment with a direction of its own, keeping the edge, the transit coordinate and which
// side of it the segment covers.
OSMSegmentPtr directedPiece(const OSMSegmentPtr &segment, OSMSegmentDirection direction)
{
    auto piece = OSMSegment::initWithWay(segment->way(), segment->index(), direction, segment->transitCoordinate());
    piece->setReversesTransitCoordinateTrack(segment->reversesTransitCoordinateTrack());
    return piece;
}

} // namespace

namespace {

// The radius of the sphere GeoLocationCoordinate2DDistance measures on: a quarter meridian is
// a quarter circle.
double sphereRadius()
{
    static const double radius = GeoLocationCoordinate2DDistance({0, 0}, {90, 0}) / (M_PI / 2);
    return radius;
}

} // namespace

inline double OSMRoutingOperation::SearchPlaces::chordBetween(const Place &a, const Place &b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) * sphereRadius();
}

inline double OSMRoutingOperation::SearchPlaces::metresBetween(const Place &a, const Place &b)
{
    // The arc over the chord: the great-circle distance GeoLocationCoordinate2DDistance gives,
    // without its cosines (and better conditioned for short edges).
    const double radius = sphereRadius();
    return 2 * radius * std::asin(std::min(1.0, chordBetween(a, b) / (2 * radius)));
}

std::uint32_t OSMRoutingOperation::SearchPlaces::addPlace(OSMNodePtr node, CLLocationCoordinate2D coordinate)
{
    const auto slot = std::uint32_t(places.size());
    Place place;
    place.leavingEdgesHint = node ? node->leavingEdgesAddress() : nullptr;
    // Moved in: a count of the node's holders is an atomic step on memory the search shares.
    place.node = std::move(node);
    place.coordinate = coordinate;
    const double latitude = coordinate.latitude * M_PI / 180;
    const double longitude = coordinate.longitude * M_PI / 180;
    // The sine and cosine of each angle in one call (the same values as std::sin and std::cos):
    // the library calls are most of the cost of a new place.
    double sinLatitude = 0;
    double cosLatitude = 1;
    double sinLongitude = 0;
    double cosLongitude = 1;
    ::sincos(latitude, &sinLatitude, &cosLatitude);
    ::sincos(longitude, &sinLongitude, &cosLongitude);
    place.x = cosLatitude * cosLongitude;
    place.y = cosLatitude * sinLongitude;
    place.z = sinLatitude;
    // The two points are the first places: every later one measures its way to them.
    place.toSource = places.size() > sourceSlot ? chordBetween(place, places[sourceSlot]) : 0;
    place.toTarget = places.size() > targetSlot ? chordBetween(place, places[targetSlot]) : 0;
    if (places.capacity() == places.size())
        places.reserve(std::max<std::size_t>(1024, 2 * places.size()));
    places.push_back(std::move(place));
    return slot;
}

void OSMRoutingOperation::SearchPlaces::NodeSlots::insert(std::uint64_t identifier, std::uint32_t slot)
{
    // At most half full, so that probes stay short.
    if (2 * (count + 1) > entries.size()) {
        std::vector<Entry> old = std::move(entries);
        entries.assign(std::max<std::size_t>(4096, 2 * old.size()), Entry{});
        for (const Entry &entry : old)
            if (entry.slot != NoSlot)
                entries[position(entry.identifier)] = entry;
    }
    Entry &entry = entries[position(identifier)];
    if (entry.slot == NoSlot)
        ++count;
    entry.identifier = identifier;
    entry.slot = slot;
}

inline std::uint32_t OSMRoutingOperation::SearchPlaces::slotForNode(std::uint64_t identifier, const OSMNode &node,
                                                                    const OSMWay &way, std::uint64_t index)
{
    // The node's own pointer is taken from its way when it is first met only.
    const std::uint32_t found = slotForNodeID.find(identifier);
    if (found != NoSlot)
        return found;
    const std::vector<OSMNodePtr> &wayNodes = way.nodes();
    const bool listed = index < wayNodes.size() && wayNodes[index].get() == &node;
    const std::uint32_t slot = addPlace(listed ? wayNodes[index] : OSMNodePtr(), node.coordinate());
    slotForNodeID.insert(identifier, slot);
    return slot;
}

std::uint32_t OSMRoutingOperation::SearchPlaces::slotForNode(const OSMNodePtr &node)
{
    // By identifier: a region loaded later may bring its own object for a node met before.
    const std::uint64_t identifier = node->nodeID();
    const std::uint32_t found = slotForNodeID.find(identifier);
    if (found != NoSlot)
        return found;
    const std::uint32_t slot = addPlace(node, node->coordinate());
    slotForNodeID.insert(identifier, slot);
    return slot;
}

namespace {

// The index in its way of the node an edge leads to.
template<typename Edge>
std::uint64_t toIndex(const Edge &edge)
{
    return edge.direction == OSMSegmentDirectionForward ? edge.index + 1 : edge.index;
}

} // namespace

inline std::span<OSMRoutingOperation::SearchPlaces::Leaving>
OSMRoutingOperation::SearchPlaces::leavingOfSlot(std::uint32_t slot, OSMWayTypes wayTypes, OSMRoutingType routingType)
{
    if (!places[slot].hasLeaving) {
        // Appended to the shared table; numbering the nodes they lead to adds places, which
        // moves the place table, so the place is looked up by slot each time.
        const auto first = std::uint32_t(leaving.size());
        // The node stays held by its place while the table moves.
        if (const OSMNode *node = places[slot].node.get()) {
            // In three rounds, so that the memory of the identifier table's entries of the nodes
            // the edges lead to, and then of the nodes new to the search, is fetched for all
            // edges at once rather than waited for edge by edge. The edges bring those nodes'
            // identifiers: a node the search knows is not read again.
            met.clear();
            node->forEachLeavingEdge([&](OSMWay &way, std::uint64_t index, OSMSegmentDirection direction,
                                         const OSMNode *to, std::uint64_t toIdentifier) {
                if ((way.wayTypes() & wayTypes) == 0 || !to)
                    return;
                __builtin_prefetch(slotForNodeID.probe(toIdentifier));
                met.push_back(Met{&way, index, direction, to, toIdentifier});
            });
            for (const Met &edge : met) {
                // A place the search knows is read when the edge is relaxed: whether it is
                // settled, and its point.
                if (const std::uint32_t known = slotForNodeID.find(edge.toIdentifier); known != NoSlot) {
                    __builtin_prefetch(&places[known]);
                    continue;
                }
                // A new place reads the node's position and takes the node from its way.
                __builtin_prefetch(edge.to);
                const std::vector<OSMNodePtr> &wayNodes = edge.way->nodes();
                const std::uint64_t at = toIndex(edge);
                if (at < wayNodes.size())
                    __builtin_prefetch(&wayNodes[at]);
            }
            const OSMWay *lastWay = nullptr;
            OSMRoutingPriority priority = OSMRoutingPriorityForbidden;
            for (const Met &edge : met) {
                if (edge.way != lastWay) {
                    lastWay = edge.way;
                    priority = edge.way->wayPriorityForRoutingType(routingType);
                }
                Leaving leavingEdge;
                leavingEdge.way = edge.way;
                leavingEdge.index = std::uint32_t(edge.index);
                leavingEdge.direction = std::int8_t(edge.direction);
                leavingEdge.priority = std::int8_t(priority);
                leavingEdge.toSlot = slotForNode(edge.toIdentifier, *edge.to, *edge.way, toIndex(edge));
                leaving.push_back(leavingEdge);
            }
        }
        Place &place = places[slot];
        place.firstLeaving = first;
        place.leavingCount = std::uint32_t(leaving.size()) - first;
        place.hasLeaving = true;
    }
    const Place &place = places[slot];
    return {leaving.data() + place.firstLeaving, place.leavingCount};
}

inline double OSMRoutingOperation::SearchPlaces::weightOfEdge(std::uint32_t slot, Leaving &edge) const
{
    if (!edge.measured) {
        // As the segment measures a plain edge: the distance of its two nodes.
        edge.weight = metresBetween(places[slot], places[edge.toSlot]) * OSMSequence::multiplierForPriority(edge.priority);
        edge.measured = true;
    }
    return edge.weight;
}

void OSMRoutingOperation::SearchPlaces::forgetLeavingEdges()
{
    leaving.clear();
    loadedBoxes.clear();
    for (Place &place : places) {
        place.leavingCount = 0;
        place.hasLeaving = false;
        place.loaded = false;
        place.loadedBox = NoSlot;
    }
}

bool OSMRoutingOperation::checkQueue() const
{
    if (_model && _model->dispatchQueue()->isCurrentDispatchQueue())
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _model.dispatchQueue.isCurrentDispatchQueue");
}

// ---- Errors ----

platform::Error OSMRoutingOperation::makeErrorForUserCancelled()
{
    return TBExtensions::userCancelledErrorWithFormat(QStringLiteral("userCancelled"));
}

platform::Error OSMRoutingOperation::makeErrorForRequestTimeout()
{
    return platform::Error(OSMErrorsDomain, OSMErrorCodeTimeout,
                           {{platform::Error::LocalizedDescriptionKey, QStringLiteral("timeout")}});
}

platform::Error OSMRoutingOperation::makeErrorForCannotFindConnectionBetweenLocations()
{
    return platform::Error(OSMErrorsDomain, OSMErrorCodeCannotFindConnection,
                           {{platform::Error::LocalizedDescriptionKey,
                             QStringLiteral("cannotFindConnectionBetweenLocations")}});
}

// ---- Entry point ----

void OSMRoutingOperation::calculateShortestDistanceRouteFromCoordinate(CLLocationCoordinate2D sourceCoordinate,
                                                                       CLLocationCoordinate2D targetCoordinate,
                                                                       OSMRoutingType routingType, std::uint64_t options,
                                                                       ProgressHandler progressHandler,
                                                                       CompletionHandler completionHandler)
{
    HVEnsure(GeoLocationCoordinate2DIsValid(sourceCoordinate));
    HVEnsure(GeoLocationCoordinate2DIsValid(targetCoordinate));
    if (!HVEnsureNotNil(completionHandler) || !HVEnsureNil(_completionHandler) || _finished)
        return;
    if (!HVEnsureNotNil(_model))
        return;
    // Stored at once so that a second call is refused whichever queue it comes from.
    _completionHandler = std::move(completionHandler);
    _progressHandler = std::move(progressHandler);
    _routingType = routingType;
    _wayTypes = wayTypesForRoutingType(routingType);
    _options = options;

    const auto self = shared_from_this();
    _model->dispatchQueue()->dynamicallyDispatchBlock([self, sourceCoordinate, targetCoordinate] {
        const CLLocationCoordinate2D coordinates[2] = {sourceCoordinate, targetCoordinate};
        self->scheduleTimeLimit();
        NSRangeAsynchronouslyEnumerate(
            NSRange{0, 2},
            [self, coordinates](std::size_t index, const NSRangeContinuation &next) {
                self->bestSegmentNearCoordinate(
                    coordinates[index], self->_routingType, self->_importOptions,
                    [self, index, next](const OSMSegmentPtr &segment, const platform::Error &error) {
                        self->checkQueue();
                        if (error) {
                            next(true, error);
                            return;
                        }
                        if (!segment) {
                            next(true, makeErrorForCannotFindConnectionBetweenLocations());
                            return;
                        }
                        if (index == 0)
                            self->_sourceSegment = segment;
                        else
                            self->_targetSegment = segment->segmentReversingTransitCoordinateTrack();
                        next(false, platform::Error());
                    });
            },
            [self](bool, const platform::Error &error) {
                if (self->_disposed || self->_finished)
                    return;
                if (error)
                    self->failWithError(error);
                else
                    self->calculate();
            });
    });
}

void OSMRoutingOperation::bestSegmentNearCoordinate(CLLocationCoordinate2D coordinate, OSMRoutingType routingType,
                                                    OSMRoutingImportOptions importOptions,
                                                    SegmentCompletion completionHandler)
{
    if (!HVEnsureNotNil(completionHandler) || !HVEnsureNotNil(_model))
        return;
    _model->segmentsNearCoordinate(
        coordinate, wayTypesForRoutingType(routingType), SegmentSearchAccuracy, importOptions, _modelAccessPriority,
        [coordinate, routingType, completionHandler](const std::vector<OSMSegmentPtr> &segments,
                                                     const platform::Error &error) {
            if (error) {
                completionHandler(nullptr, error);
                return;
            }
            const MKMapPoint point = MKMapPointForCoordinate(coordinate);
            std::vector<std::pair<double, OSMSegmentPtr>> weighted;
            weighted.reserve(segments.size());
            for (const OSMSegmentPtr &segment : segments) {
                double weight = DBL_MAX;
                double distance = -1;
                MKMapPointPathDistanceRange result;
                const std::shared_ptr<MKMapPointPath> path = segment->mapPointPath();
                if (path && path->getDistanceToPoint(point, SegmentSearchAccuracy, &result))
                    distance = result.distance;
                else if (segment->hasTransitCoordinate() && (!path || path->count() < 2))
                    // Cut at a point right at its end, the piece left is a single point, which
                    // no distance can be measured to: the transit point is the nearest point.
                    distance = MKMetersBetweenMapPoints(point, segment->transitMapPoint());
                if (distance >= 0 && distance <= SegmentSearchAccuracy) {
                    const OSMRoutingPriority priority =
                        segment->way() ? segment->way()->wayPriorityForRoutingType(routingType) : 0;
                    weight = std::pow(10.0, OSMSequence::multiplierForPriority(priority)) * distance;
                    // A forbidden way's weight overflows; right on it, the product is not even a
                    // number, which no sort can order.
                    if (!std::isfinite(weight))
                        weight = DBL_MAX;
                }
                weighted.emplace_back(weight, segment);
            }
            const bool ascending = HVCompareAscending.load();
            std::stable_sort(weighted.begin(), weighted.end(), [ascending](const auto &a, const auto &b) {
                return ascending ? a.first < b.first : b.first < a.first;
            });
            completionHandler(weighted.empty() ? nullptr : weighted.front().second, platform::Error());
        });
}

// ---- The search ----

OSMRoutingOperation::SearchBox OSMRoutingOperation::searchBoxForCoordinates(CLLocationCoordinate2D a,
                                                                            CLLocationCoordinate2D b)
{
    const double distance = MKMetersBetweenMapPoints(MKMapPointForCoordinate(a), MKMapPointForCoordinate(b));
    const double margin = std::max(distance, MinimumSearchMargin);
    const double latitudeMargin = margin / MetresPerDegreeOfLatitude;
    const double widestLatitude = std::min(89.0, std::max(std::abs(a.latitude), std::abs(b.latitude)) + latitudeMargin);
    const double longitudeMargin = margin / (MetresPerDegreeOfLatitude * std::cos(widestLatitude * M_PI / 180.0));
    SearchBox box;
    box.south = std::min(a.latitude, b.latitude) - latitudeMargin;
    box.north = std::max(a.latitude, b.latitude) + latitudeMargin;
    box.west = std::min(a.longitude, b.longitude) - longitudeMargin;
    box.east = std::max(a.longitude, b.longitude) + longitudeMargin;
    return box;
}

void OSMRoutingOperation::scheduleTimeLimit()
{
    double timeout = GeoServiceSettings::valueForKey(TimeoutKey).toDouble();
    if (!(timeout > 0))
        timeout = DefaultTimeout;
    _deadline = std::chrono::steady_clock::now()
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
    // The loop checks the clock itself; this ends a search that waits for road data meanwhile.
    const std::weak_ptr<OSMRoutingOperation> weak = weak_from_this();
    _model->dispatchQueue()->asynchronouslyDispatchAfterDelay(timeout, [weak] {
        if (const auto self = weak.lock())
            self->checkTimeLimit();
    });
}

bool OSMRoutingOperation::checkTimeLimit()
{
    if (_isReverseOperation || _finished || _disposed || std::chrono::steady_clock::now() < _deadline)
        return false;
    if (_revereseOperation)
        _revereseOperation->suspend();
    failWithError(makeErrorForRequestTimeout());
    return true;
}

OSMSequencePtr OSMRoutingOperation::sequenceAlongWay()
{
    // Between two edges of one way the route follows the way; the edges between are part of it.
    const std::uint64_t from = _sourceSegment->index();
    const std::uint64_t to = _targetSegment->index();
    OSMSequencePtr sequence = _sourceSequence;
    if (from < to) {
        for (std::uint64_t index = from + 1; sequence && index < to; ++index)
            sequence = sequence->sequenceByAppendingSegment(
                OSMSegment::initWithWay(_sourceSegment->way(), index, OSMSegmentDirectionUnknown));
    } else {
        for (std::uint64_t index = from; sequence && index > to + 1; --index)
            sequence = sequence->sequenceByAppendingSegment(
                OSMSegment::initWithWay(_sourceSegment->way(), index - 1, OSMSegmentDirectionUnknown));
    }
    return sequence ? sequence->sequenceByAppendingSegment(_targetSegment->segmentReversingTransitCoordinateTrack())
                    : nullptr;
}

void OSMRoutingOperation::calculate()
{
    if (!checkQueue() || !HVEnsureNotNil(_sourceSegment) || !HVEnsureNotNil(_targetSegment))
        return;
    const CLLocationCoordinate2D targetCoordinate = _targetSegment->transitCoordinate();
    HVEnsure(GeoLocationCoordinate2DIsValid(targetCoordinate));
    _wayTypes = wayTypesForRoutingType(_routingType);
    _sourceSequence = OSMSequence::sequenceWithSegment(_sourceSegment, _routingType, targetCoordinate);
    _searchBox = searchBoxForCoordinates(_sourceSegment->transitCoordinate(), targetCoordinate);

    const OSMWayPtr &sourceWay = _sourceSegment->way();
    const OSMWayPtr &targetWay = _targetSegment->way();
    if (sourceWay && targetWay && sourceWay->wayID() == targetWay->wayID()) {
        const OSMSequencePtr sequence = sequenceAlongWay();
        if (sequence)
            completeWithSequence(sequence);
        else
            failWithError(makeErrorForCannotFindConnectionBetweenLocations());
        return;
    }

    preparePlaces();
    if (!(_options & OSMRoutingOperationOptionOneDirection) && !_isReverseOperation && !_revereseOperation) {
        auto reverse = initWithModel(_model, _importOptions);
        reverse->_routingType = _routingType;
        reverse->_wayTypes = _wayTypes;
        reverse->_isReverseOperation = true;
        // The reverse search walks from the target point: its first segment covers the piece
        // from that point on and its target the piece up to the source point, or it would
        // count one side of each end piece where the other is walked, up to an edge off.
        reverse->_sourceSegment = OSMSegment::initWithWay(_targetSegment->way(), _targetSegment->index(),
                                                          _targetSegment->direction(),
                                                          _targetSegment->transitCoordinate());
        reverse->_targetSegment = _sourceSegment->segmentReversingTransitCoordinateTrack();
        reverse->_options = 0;
        reverse->_forwardOperation = weak_from_this();
        reverse->_partner = this;
        reverse->_places = _places;
        const std::weak_ptr<OSMRoutingOperation> weak = weak_from_this();
        reverse->_completionHandler = [weak](const OSMSequencePtr &, const platform::Error &error) {
            const auto self = weak.lock();
            if (!self || !error)
                return;
            self->suspend();
            if (!self->_finished && !self->_disposed)
                self->failWithError(error);
        };
        _revereseOperation = reverse;
        reverse->calculate();
        if (_finished)
            return;
    }

    startAtSourcePieces();
    calculateNext();
}

void OSMRoutingOperation::preparePlaces()
{
    if (!_places) {
        // The forward search numbers the two points first; the reverse search shares its places.
        _places = std::make_shared<SearchPlaces>();
        _places->source = _sourceSegment->transitCoordinate();
        _places->target = _targetSegment->transitCoordinate();
        _places->sourceSlot = 0;
        _places->targetSlot = 1;
        _places->addPlace(nullptr, _places->source);
        _places->addPlace(nullptr, _places->target);
        _places->places[0].toTarget = SearchPlaces::chordBetween(_places->places[0], _places->places[1]);
        _places->places[1].toSource = _places->places[0].toTarget;
    }
    _startSlot = _isReverseOperation ? _places->targetSlot : _places->sourceSlot;
    _goalSlot = _isReverseOperation ? _places->sourceSlot : _places->targetSlot;
    _bidirectional = _isReverseOperation || !(_options & OSMRoutingOperationOptionOneDirection);
    // The least multiplier any way can have, so that the straight line never costs more than a
    // road does.
    _leastMultiplier = std::min({OSMSequence::multiplierForPriority(OSMRoutingPriorityAvoid),
                                 OSMSequence::multiplierForPriority(OSMRoutingPriorityNormal),
                                 OSMSequence::multiplierForPriority(OSMRoutingPriorityPrefer)});
    // The start point reaches either end node of its edge over the piece of the edge towards
    // it; either end node of the goal edge reaches the goal point over the piece from it.
    for (int end = 0; end < 2; ++end) {
        const OSMWayPtr &sourceWay = _sourceSegment->way();
        const OSMWayPtr &targetWay = _targetSegment->way();
        const std::size_t sourceNode = _sourceSegment->index() + std::size_t(end);
        const std::size_t targetNode = _targetSegment->index() + std::size_t(end);
        if (sourceWay && sourceNode < sourceWay->nodes().size() && sourceWay->nodes()[sourceNode])
            _sourceEdgeSlots[end] = _places->slotForNode(sourceWay->nodes()[sourceNode]);
        if (targetWay && targetNode < targetWay->nodes().size() && targetWay->nodes()[targetNode])
            _targetEdgeSlots[end] = _places->slotForNode(targetWay->nodes()[targetNode]);
        _sourcePieces[end] = directedPiece(_sourceSegment, end == 0 ? OSMSegmentDirectionReverse : OSMSegmentDirectionForward);
        _targetPieces[end] = directedPiece(_targetSegment, end == 0 ? OSMSegmentDirectionForward : OSMSegmentDirectionReverse);
    }
    Label &start = labelOfSlot(_startSlot);
    start.cost = 0;
    start.reached = true;
    start.settled = true;
    _searchBit = _isReverseOperation ? 2 : 1;
    _places->places[_startSlot].settledBy |= _searchBit;
}

void OSMRoutingOperation::startAtSourcePieces()
{
    for (int end = 0; end < 2; ++end)
        if (_sourceEdgeSlots[end] != NoSlot)
            relax(_startSlot, _sourceEdgeSlots[end],
                  weightedCost(_sourcePieces[end]->distance(), _sourcePieces[end]->way(), _routingType), nullptr,
                  &_sourcePieces[end]);
    _statistics.openListPeak = std::max<std::uint64_t>(_statistics.openListPeak, _openList.count());
}

inline OSMRoutingOperation::Label &OSMRoutingOperation::labelOfSlot(std::uint32_t slot)
{
    if (slot >= _labels.size()) {
        const std::size_t size = std::max<std::size_t>(slot + 1, 2 * _labels.size());
        _labels.resize(size);
        _vias.resize(size);
    }
    return _labels[slot];
}

inline bool OSMRoutingOperation::isSettledAtSlot(std::uint32_t slot) const
{
    return _places && slot < _places->places.size() && (_places->places[slot].settledBy & _searchBit);
}

inline double OSMRoutingOperation::potentialOfSlot(std::uint32_t slot) const
{
    const SearchPlaces::Place &place = _places->places[slot];
    const double toGoal = _isReverseOperation ? place.toSource : place.toTarget;
    if (!_bidirectional)
        return toGoal * _leastMultiplier;
    const double toStart = _isReverseOperation ? place.toTarget : place.toSource;
    return (toGoal - toStart) * _leastMultiplier / 2;
}

OSMRoutingOperation *OSMRoutingOperation::partnerOperation() const
{
    return _isReverseOperation ? _partner : _revereseOperation.get();
}

inline void OSMRoutingOperation::relax(std::uint32_t from, std::uint32_t to, double cost, const SearchPlaces::Leaving *edge,
                                const OSMSegmentPtr *piece)
{
    const std::uint8_t settledBy = _places->places[to].settledBy;
    if (settledBy & _searchBit)
        return;
    Label &label = labelOfSlot(to);
    if (label.reached && !(cost < label.cost))
        return;
    label.cost = cost;
    label.reached = true;
    label.parent = from;
    Via &via = _vias[to];
    if (edge) {
        via.way = edge->way;
        via.index = edge->index;
        via.direction = edge->direction;
        via.piece = nullptr;
    } else {
        via.way = nullptr;
        via.index = 0;
        via.direction = OSMSegmentDirectionUnknown;
        via.piece = piece;
    }
    _openList.merge(to, cost + potentialOfSlot(to));
    if (!_bidirectional)
        return;
    // The other search settled the place: a route runs over this edge and its way back.
    const OSMRoutingOperation *partner = partnerOperation();
    if (partner && (settledBy & partner->_searchBit) && to < partner->_labels.size()) {
        const double total = cost + partner->_labels[to].cost;
        if (_isReverseOperation)
            _partner->noteMeeting(total, to, from, &via, true);
        else
            noteMeeting(total, from, to, &via, false);
    }
}

void OSMRoutingOperation::noteMeeting(double cost, std::uint32_t forwardSlot, std::uint32_t reverseSlot,
                                      const Via *edge, bool edgeOfReverse)
{
    // Ties keep the route found first.
    if (_meeting.found && !(cost < _meeting.cost))
        return;
    _meeting.found = true;
    _meeting.cost = cost;
    _meeting.forwardSlot = forwardSlot;
    _meeting.reverseSlot = reverseSlot;
    _meeting.hasEdge = edge != nullptr;
    _meeting.edge = Via();
    if (!edge)
        return;
    if (!edgeOfReverse) {
        _meeting.edge = *edge;
        return;
    }
    // The reverse search walked the edge the other way: the route takes it forwards. Its end
    // pieces become this search's pieces at the same node.
    if (edge->piece) {
        for (int end = 0; end < 2; ++end) {
            if (forwardSlot == _startSlot && _sourceEdgeSlots[end] == reverseSlot)
                _meeting.edge.piece = &_sourcePieces[end];
            else if (reverseSlot == _goalSlot && _targetEdgeSlots[end] == forwardSlot)
                _meeting.edge.piece = &_targetPieces[end];
        }
        if (!_meeting.edge.piece || !*_meeting.edge.piece)
            _meeting.found = false;
        return;
    }
    _meeting.edge.way = edge->way;
    _meeting.edge.index = edge->index;
    _meeting.edge.direction = -edge->direction;
}

inline double OSMRoutingOperation::minimumOpenKey()
{
    return _openList.minimumKey();
}

// ---- The open list ----

void OSMRoutingOperation::OpenList::merge(std::uint32_t slot, double key)
{
    if (slot >= positions.size())
        positions.resize(std::max<std::size_t>(slot + 1, 2 * positions.size()), NoSlot);
    const std::uint32_t position = positions[slot];
    if (position == NoSlot) {
        heap.push_back(Entry{key, slot});
        positions[slot] = std::uint32_t(heap.size() - 1);
        siftUp(heap.size() - 1);
        return;
    }
    // A key no smaller leaves the place where it is.
    if (!(key < heap[position].key))
        return;
    heap[position].key = key;
    siftUp(position);
}

std::uint32_t OSMRoutingOperation::OpenList::popMinimum()
{
    if (heap.empty())
        return NoSlot;
    const std::uint32_t slot = heap.front().slot;
    positions[slot] = NoSlot;
    const Entry last = heap.back();
    heap.pop_back();
    if (!heap.empty()) {
        heap.front() = last;
        positions[last.slot] = 0;
        siftDown(0);
    }
    return slot;
}

// Both sifts work on the arrays' own pointers: a store to an entry could otherwise be the
// vectors' own fields for all the compiler knows, and each step would read them again.
void OSMRoutingOperation::OpenList::siftUp(std::size_t position)
{
    Entry *const entries = heap.data();
    std::uint32_t *const at = positions.data();
    const Entry entry = entries[position];
    while (position > 0) {
        const std::size_t parent = (position - 1) / 2;
        if (!(entry.key < entries[parent].key))
            break;
        entries[position] = entries[parent];
        at[entries[position].slot] = std::uint32_t(position);
        position = parent;
    }
    entries[position] = entry;
    at[entry.slot] = std::uint32_t(position);
}

void OSMRoutingOperation::OpenList::siftDown(std::size_t position)
{
    Entry *const entries = heap.data();
    std::uint32_t *const at = positions.data();
    const Entry entry = entries[position];
    const std::size_t size = heap.size();
    for (;;) {
        std::size_t child = 2 * position + 1;
        if (child >= size)
            break;
        // The smaller child by adding the comparison rather than branching on it: which child
        // is smaller is a coin toss, and a mispredicted branch at every level cost the most.
        if (child + 1 < size)
            child += std::size_t(entries[child + 1].key < entries[child].key);
        if (!(entries[child].key < entry.key))
            break;
        entries[position] = entries[child];
        at[entries[position].slot] = std::uint32_t(position);
        position = child;
    }
    entries[position] = entry;
    at[entry.slot] = std::uint32_t(position);
}

bool OSMRoutingOperation::meetingIsFinal()
{
    if (!_meeting.found)
        return false;
    // Any cheaper route passes a place open in the forward search and one open in the reverse
    // search with keys adding up to no more than its cost (the potentials cancel along it).
    const double reverseKey = _revereseOperation ? _revereseOperation->minimumOpenKey() : HUGE_VAL;
    return minimumOpenKey() + reverseKey >= _meeting.cost;
}

void OSMRoutingOperation::calculateNext()
{
    if (!checkQueue())
        return;
    // Held for the pass: a completion may let the last outside owner go.
    const auto self = shared_from_this();
    std::uint32_t passes = 0;
    while (true) {
        if (_suspended || _finished || _disposed)
            return;
        if (_cancelled) {
            failWithError(makeErrorForUserCancelled());
            return;
        }
        if (_isReverseOperation && _waiting)
            return;
        // The clock is read every few hundred steps: a step takes about a microsecond.
        if ((++passes & 0xFF) == 0 && checkTimeLimit())
            return;
        if (!_isReverseOperation && _bidirectional && meetingIsFinal()) {
            completeWithMeeting();
            return;
        }
        if (_openList.count() == 0) {
            // A reverse search that met the forward one leaves the ending to it.
            if (_isReverseOperation && _partner && _partner->_meeting.found)
                return;
            std::vector<std::uint32_t> settled;
            for (std::uint32_t slot = 0; slot < _labels.size(); ++slot)
                if (_labels[slot].settled && slot != _startSlot)
                    settled.push_back(slot);
            loadRendererForInspection(sequencesForSlots(settled), true);
            failWithError(makeErrorForCannotFindConnectionBetweenLocations());
            return;
        }
        const std::uint32_t slot = _openList.popMinimum();
        Label &label = labelOfSlot(slot);
        label.settled = true;
        _places->places[slot].settledBy |= _searchBit;
        if (_bidirectional) {
            const OSMRoutingOperation *partner = partnerOperation();
            if (partner && partner->isSettledAtSlot(slot)) {
                const double total = label.cost + partner->_labels[slot].cost;
                if (_isReverseOperation)
                    _partner->noteMeeting(total, slot, slot, nullptr, true);
                else
                    noteMeeting(total, slot, slot, nullptr, false);
            }
        }

        if (slot == _goalSlot) {
            if (!_bidirectional) {
                completeWithSequence(sequenceForSlot(slot));
                return;
            }
        } else {
            const SearchPlaces::Place &place = _places->places[slot];
            // Nothing outside the search box is loaded or expanded: the search ends there.
            const bool inside = place.node && _searchBox.contains(place.coordinate);
            if (inside && needsUpdateWaysForSlot(slot)) {
                holdLabelledWays();
                _updateProfiler->resume();
                HVEnsureEqualInts(_waiting, 0);
                ++_waiting;
                ++_statistics.regionLoads;
                const double waitStart = secondsNow();
                const std::weak_ptr<OSMRoutingOperation> weak = weak_from_this();
                _model->updateWaysForNodes({place.node}, _importOptions, _modelAccessPriority,
                                           [weak, slot, waitStart](const platform::Error &error) {
                                               const auto operation = weak.lock();
                                               if (!operation || operation->_disposed)
                                                   return;
                                               operation->checkQueue();
                                               --operation->_waiting;
                                               // New road data may change the ways of nodes met.
                                               if (operation->_places)
                                                   operation->_places->forgetLeavingEdges();
                                               operation->_updateProfiler->suspend();
                                               operation->_statistics.waitingSeconds += secondsNow() - waitStart;
                                               if (operation->_finished)
                                                   return;
                                               if (error) {
                                                   operation->failWithError(error);
                                                   return;
                                               }
                                               operation->expandSlot(slot);
                                               operation->calculateNext();
                                               // The other search may still wait for its data,
                                               // which may replace ways the new labels name.
                                               if (operation->_places && !operation->_finished)
                                                   operation->holdLabelledWays();
                                           });
                return;
            }
            if (inside)
                expandSlot(slot);
        }
        if (_isReverseOperation)
            return;
        if (_revereseOperation)
            _revereseOperation->calculateNext();
        if (_suspended)
            return;
    }
}

inline void OSMRoutingOperation::expandSlot(std::uint32_t slot)
{
    if (!_places || slot >= _labels.size())
        return;
    ++_statistics.expandedSequences;
    const double cost = _labels[slot].cost;
    const bool atSourceEdge = slot == _sourceEdgeSlots[0] || slot == _sourceEdgeSlots[1];
    const bool atTargetEdge = slot == _targetEdgeSlots[0] || slot == _targetEdgeSlots[1];
    for (SearchPlaces::Leaving &edge : _places->leavingOfSlot(slot, _wayTypes, _routingType)) {
        if (atSourceEdge || atTargetEdge) {
            const auto onEdge = [&](const OSMSegmentPtr &segment) {
                return segment->way() && segment->way()->wayID() == edge.way->wayID() && segment->index() == edge.index;
            };
            // The start piece reached this node already; the edge itself leads nowhere new.
            if (atSourceEdge && onEdge(_sourceSegment))
                continue;
            // The goal edge ends at the goal point, over the piece from this node.
            if (atTargetEdge && onEdge(_targetSegment)) {
                const int end = slot == _targetEdgeSlots[0] ? 0 : 1;
                relax(slot, _goalSlot,
                      cost + weightedCost(_targetPieces[end]->distance(), _targetPieces[end]->way(), _routingType),
                      nullptr, &_targetPieces[end]);
                continue;
            }
        }
        // A place this search settled takes no offer (see relax): its edge is not measured.
        if (_places->places[edge.toSlot].settledBy & _searchBit)
            continue;
        relax(slot, edge.toSlot, cost + _places->weightOfEdge(slot, edge), &edge, nullptr);
    }
    // The place most likely expanded next: its node and edges are fetched while the other
    // search steps.
    if (const std::uint32_t next = _openList.minimumSlot(); next != NoSlot) {
        const SearchPlaces::Place &place = _places->places[next];
        __builtin_prefetch(place.node.get());
        // A node's edges span a few cache lines: four edges, as a junction of two streets has,
        // take three.
        if (const char *edges = static_cast<const char *>(place.leavingEdgesHint)) {
            __builtin_prefetch(edges);
            __builtin_prefetch(edges + 64);
            __builtin_prefetch(edges + 128);
        }
        if (next < _labels.size())
            __builtin_prefetch(&_labels[next]);
    }
    _statistics.openListPeak = std::max<std::uint64_t>(_statistics.openListPeak, _openList.count());
    updateProgress();
}

OSMSegmentPtr OSMRoutingOperation::segmentOfVia(const Via &via) const
{
    if (via.piece)
        return *via.piece;
    return OSMSegment::initWithWay(via.way ? via.way->shared_from_this() : nullptr, via.index, via.direction);
}

OSMSequencePtr OSMRoutingOperation::sequenceForSlot(std::uint32_t slot) const
{
    const std::vector<OSMSequencePtr> sequences = sequencesForSlots({slot});
    return sequences.empty() ? nullptr : sequences.front();
}

std::vector<OSMSequencePtr> OSMRoutingOperation::sequencesForSlots(const std::vector<std::uint32_t> &wanted) const
{
    // Each place's sequence is its parent's with one segment appended: made once per place.
    std::unordered_map<std::uint32_t, OSMSequencePtr> made;
    const CLLocationCoordinate2D goal = _targetSegment ? _targetSegment->transitCoordinate() : GeoLocationCoordinate2DZero;
    std::vector<OSMSequencePtr> sequences;
    sequences.reserve(wanted.size());
    std::vector<std::uint32_t> chain;
    for (const std::uint32_t slot : wanted) {
        chain.clear();
        OSMSequencePtr sequence;
        for (std::uint32_t at = slot; at != NoSlot && at != _startSlot && at < _labels.size()
                                      && chain.size() <= _labels.size();
             at = _labels[at].parent) {
            const auto found = made.find(at);
            if (found != made.end()) {
                sequence = found->second;
                break;
            }
            chain.push_back(at);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const OSMSegmentPtr segment = segmentOfVia(_vias[*it]);
            if (!segment)
                break;
            sequence = sequence ? sequence->sequenceByAppendingSegment(segment)
                                : OSMSequence::sequenceWithSegment(segment, _routingType, goal);
            made.emplace(*it, sequence);
        }
        if (sequence)
            sequences.push_back(sequence);
    }
    return sequences;
}

void OSMRoutingOperation::completeWithMeeting()
{
    const Meeting meeting = _meeting;
    OSMRoutingOperation *reverse = _revereseOperation.get();
    if (!reverse) {
        failWithError(makeErrorForCannotFindConnectionBetweenLocations());
        return;
    }
    const OSMSequencePtr forward = meeting.forwardSlot == _startSlot ? nullptr : sequenceForSlot(meeting.forwardSlot);
    const OSMSequencePtr back =
        meeting.reverseSlot == reverse->_startSlot ? nullptr : reverse->sequenceForSlot(meeting.reverseSlot);
    std::vector<OSMSegmentPtr> segments = forward ? forward->segments() : std::vector<OSMSegmentPtr>{};
    if (meeting.hasEdge)
        segments.push_back(segmentOfVia(meeting.edge));
    if (back) {
        const std::vector<OSMSegmentPtr> walked = back->segments();
        for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
            const OSMSegmentPtr &segment = *it;
            if (!segment->hasTransitCoordinate()) {
                segments.push_back(OSMSegment::initWithWay(segment->way(), segment->index(), -segment->direction()));
                continue;
            }
            // The reverse search's end pieces: this search's pieces at the same node. A piece
            // covers its edge from the transit point to its last node, or from its first node
            // to the transit point when it reverses the track.
            const std::vector<OSMNodePtr> &nodes = segment->nodes();
            const OSMNodePtr node = nodes.empty() ? nullptr
                                    : segment->reversesTransitCoordinateTrack() ? nodes.front()
                                                                                : nodes.back();
            const std::uint32_t slot = node ? _places->slotForNode(node) : NoSlot;
            for (int end = 0; end < 2; ++end) {
                if (segment->targetsSameSegment(_targetSegment.get()) && _targetEdgeSlots[end] == slot) {
                    segments.push_back(_targetPieces[end]);
                    break;
                }
                if (segment->targetsSameSegment(_sourceSegment.get()) && _sourceEdgeSlots[end] == slot) {
                    segments.push_back(_sourcePieces[end]);
                    break;
                }
            }
        }
    }
    OSMSequencePtr route;
    for (const OSMSegmentPtr &segment : segments) {
        route = route ? route->sequenceByAppendingSegment(segment)
                      : OSMSequence::sequenceWithSegment(segment, _routingType, _targetSegment->transitCoordinate());
        if (!route)
            break;
    }
    // The two halves that met, for inspection.
    std::vector<OSMSequencePtr> halves;
    for (const OSMSequencePtr &half : {forward, back})
        if (half)
            halves.push_back(half);
    loadRendererForInspection(halves, false);
    dropReverseOperation();
    if (route)
        completeWithSequence(route);
    else
        failWithError(makeErrorForCannotFindConnectionBetweenLocations());
}

double OSMRoutingOperation::progress()
{
    // How much of the straight line from the start to the goal the best open place has left.
    if (!_places || _openList.count() == 0 || _startSlot == NoSlot)
        return 0;
    const std::size_t best = _openList.minimumSlot();
    if (best >= _places->places.size())
        return 0;
    const auto toGoal = [this](const SearchPlaces::Place &place) {
        return _isReverseOperation ? place.toSource : place.toTarget;
    };
    const double whole = toGoal(_places->places[_startSlot]);
    if (!(whole > 0))
        return 0;
    const double value = 1.0 - toGoal(_places->places[best]) / whole;
    return std::isfinite(value) ? value : 0;
}

void OSMRoutingOperation::updateProgress()
{
    if (!_progressHandler)
        return;
    // The clock first: it is cheaper than the progress, and both must allow a report.
    const double now = secondsNow();
    if (now - _lastProgressUpdate <= 0.5)
        return;
    double value = progress();
    if (!_isReverseOperation && _revereseOperation)
        value += _revereseOperation->progress();
    if (!(value > _lastProgressValue))
        return;
    _lastProgressValue = value;
    _lastProgressUpdate = now;
    // The open places' sequences are made for the report only.
    std::vector<std::uint32_t> open;
    for (std::uint32_t slot = 0; slot < _labels.size(); ++slot)
        if (_labels[slot].reached && !_labels[slot].settled)
            open.push_back(slot);
    const std::vector<OSMSequencePtr> sequences = sequencesForSlots(open);
    _progressHandler(value, QList<OSMSequencePtr>(sequences.begin(), sequences.end()), platform::Error());
}

// ---- Ending ----

void OSMRoutingOperation::loadRendererForInspection(const std::vector<OSMSequencePtr> &sequences, bool withWays)
{
    if (!_renderer || !_sourceSegment || !_targetSegment)
        return;
    QList<CLLocation> locations;
    for (const OSMSegmentPtr &segment : {_sourceSegment, _targetSegment})
        locations.append(CLLocation(segment->transitCoordinate().latitude, segment->transitCoordinate().longitude));
    _renderer->setLocations(locations);
    if (withWays)
        _renderer->setWays(_model->ways());
    _renderer->setSegments({_sourceSegment, _targetSegment});
    _renderer->setSequences(sequences);
}

void OSMRoutingOperation::completeWithSequence(const OSMSequencePtr &sequence, const OSMSequencePtr &reverse)
{
    if (!checkQueue() || !HVEnsureNotNil(sequence) || !HVEnsureNotNil(reverse))
        return;
    loadRendererForInspection({sequence, reverse}, false);
    std::vector<OSMSegmentPtr> taken = reverse->segments();
    if (!taken.empty())
        taken.pop_back();
    std::reverse(taken.begin(), taken.end());
    OSMSequencePtr result = sequence;
    // Both searches arrived at the same node over the same edge: that edge is no part of the route.
    if (sequence->lastSegment()->isEqual(reverse->lastSegment().get()) && sequence->prefixSequence())
        result = sequence->prefixSequence();
    for (const OSMSegmentPtr &segment : taken) {
        if (!result)
            break;
        // The reverse search's first segment is the target's edge cut for its own walk; the
        // route ends on the piece up to the target point.
        const bool endsAtTarget = segment->hasTransitCoordinate() && segment->targetsSameSegment(_targetSegment.get());
        result = result->sequenceByAppendingSegment(endsAtTarget ? _targetSegment : segment);
    }
    dropReverseOperation();
    if (result)
        completeWithSequence(result);
    else
        failWithError(makeErrorForCannotFindConnectionBetweenLocations());
}

void OSMRoutingOperation::completeWithSequence(const OSMSequencePtr &sequence)
{
    HVEnsureNotNil(sequence);
    checkQueue();
    if (!HVEnsureNotNil(_completionHandler) || _finished)
        return;
    _finished = true;
    const CompletionHandler completion = std::move(_completionHandler);
    _completionHandler = nullptr;
    _progressHandler = nullptr;
    dropReverseOperation();
    releaseSearchListsLater();
    completion(sequence, platform::Error());
}

void OSMRoutingOperation::failWithError(const platform::Error &error)
{
    HVEnsure(static_cast<bool>(error));
    checkQueue();
    if (!HVEnsureNotNil(_completionHandler) || _finished)
        return;
    _finished = true;
    const CompletionHandler completion = std::move(_completionHandler);
    _completionHandler = nullptr;
    _progressHandler = nullptr;
    dropReverseOperation();
    releaseSearchListsLater();
    completion(nullptr, error);
}

// ---- Life cycle ----

void OSMRoutingOperation::cancel()
{
    checkQueue();
    HVEnsure(!_isReverseOperation);
    _cancelled = true;
    if (_revereseOperation)
        _revereseOperation->suspend();
}

void OSMRoutingOperation::suspend()
{
    checkQueue();
    _suspended = true;
}

void OSMRoutingOperation::dispose()
{
    if (_disposed)
        return;
    _completionHandler = nullptr;
    _progressHandler = nullptr;
    _partner = nullptr;
    dropReverseOperation();
    if (_renderer)
        _renderer->dispose();
    _model.reset();
    _disposed = true;
}

void OSMRoutingOperation::dropReverseOperation()
{
    if (!_revereseOperation || _isReverseOperation)
        return;
    _reverseStatistics = _revereseOperation->_statistics;
    _revereseOperation->dispose();
    // Its lists go with it, later: see releaseSearchListsLater.
    if (_model && !_disposed) {
        _model->dispatchQueue()->asynchronouslyDispatchBlock([reverse = std::move(_revereseOperation)] {});
        _revereseOperation.reset();
        return;
    }
    _revereseOperation.reset();
}

void OSMRoutingOperation::releaseSearchListsLater()
{
    if (!_model || _isReverseOperation)
        return;
    // Moved out here and freed when the block is done with, after the answer went out.
    struct Lists
    {
        OpenList openList;
        std::vector<Label> labels;
        std::vector<Via> vias;
        std::shared_ptr<SearchPlaces> places;
    };
    auto lists = std::make_shared<Lists>(
        Lists{std::move(_openList), std::move(_labels), std::move(_vias), std::move(_places)});
    _openList = OpenList();
    _labels.clear();
    _vias.clear();
    _model->dispatchQueue()->asynchronouslyDispatchBlock([lists] {});
}

bool OSMRoutingOperation::needsUpdateWaysForSlot(std::uint32_t slot)
{
    SearchPlaces &places = *_places;
    SearchPlaces::Place &place = places.places[slot];
    if (!place.node)
        return false;
    // A node's region stays loaded while the search runs without waiting; the places forget
    // it whenever a search waited.
    if (place.loaded)
        return false;
    const std::vector<SearchBox> &boxes = places.loadedBoxes;
    const auto inBox = [&](std::size_t at) {
        if (at >= boxes.size() || !boxes[at].contains(place.coordinate))
            return false;
        _lastLoadedBox = at;
        place.loaded = true;
        place.loadedBox = std::uint32_t(at);
        return true;
    };
    if (inBox(_lastLoadedBox))
        return false;
    // The place the label came from lies one edge away, most often in the same box: the
    // search's front spans several boxes and takes its places from all of them in turn, so the
    // box that answered last is often not the place's.
    if (slot < _labels.size()) {
        const std::uint32_t parent = _labels[slot].parent;
        if (parent < places.places.size() && inBox(places.places[parent].loadedBox))
            return false;
    }
    for (std::size_t at = 0; at < boxes.size(); ++at)
        if (inBox(at))
            return false;
    if (_model->needsUpdateWaysForNodes({place.node}))
        return true;
    place.loaded = true;
    // The region's box, a centimetre or so inside its edges: a place that close to an edge
    // asks the model again rather than trust the rounding of the edge.
    const MVProjection &grid = _model->gridProjection();
    if (grid.gridExtent() > 0) {
        const GeoLocationIndexCoordinate region = grid.tileIndexForCoordinate(place.coordinate);
        // Cells per map point: a cell is gridExtent map points wide at zoom level 20.
        const double scale = std::exp2(double(grid.zoomLevel()) - 20) / grid.gridExtent();
        const CLLocationCoordinate2D northWest =
            MKCoordinateForMapPoint(MKMapPoint{double(region.x) / scale, double(region.y) / scale});
        const CLLocationCoordinate2D southEast =
            MKCoordinateForMapPoint(MKMapPoint{double(region.x + 1) / scale, double(region.y + 1) / scale});
        constexpr double inset = 1e-7;
        SearchBox box;
        box.south = southEast.latitude + inset;
        box.north = northWest.latitude - inset;
        box.west = northWest.longitude + inset;
        box.east = southEast.longitude - inset;
        if (std::isfinite(box.south) && std::isfinite(box.north) && std::isfinite(box.west) && std::isfinite(box.east)
            && box.south < box.north && box.west < box.east) {
            _lastLoadedBox = boxes.size();
            place.loadedBox = std::uint32_t(boxes.size());
            places.loadedBoxes.push_back(box);
        }
    }
    return false;
}

void OSMRoutingOperation::holdLabelledWays()
{
    if (!_places)
        return;
    OSMRoutingOperation *forward = _isReverseOperation ? _partner : this;
    OSMRoutingOperation *reverse = _isReverseOperation ? this : _revereseOperation.get();
    std::vector<OSMWay *> ways;
    for (const OSMWayPtr &way : _places->heldWays)
        ways.push_back(way.get());
    for (const OSMRoutingOperation *search : {forward, reverse}) {
        if (!search)
            continue;
        for (std::size_t slot = 0; slot < search->_labels.size(); ++slot)
            if (search->_labels[slot].reached && search->_vias[slot].way)
                ways.push_back(search->_vias[slot].way);
    }
    if (forward && forward->_meeting.found && forward->_meeting.edge.way)
        ways.push_back(forward->_meeting.edge.way);
    std::sort(ways.begin(), ways.end());
    ways.erase(std::unique(ways.begin(), ways.end()), ways.end());
    std::vector<OSMWayPtr> held;
    held.reserve(ways.size());
    for (OSMWay *way : ways)
        held.push_back(way->shared_from_this());
    _places->heldWays = std::move(held);
}

OSMRoutingOperation::Statistics OSMRoutingOperation::statistics() const
{
    Statistics total = _statistics;
    const Statistics reverse = _revereseOperation ? _revereseOperation->_statistics : _reverseStatistics;
    total.expandedSequences += reverse.expandedSequences;
    total.openListPeak += reverse.openListPeak;
    total.regionLoads += reverse.regionLoads;
    total.waitingSeconds += reverse.waitingSeconds;
    return total;
}
