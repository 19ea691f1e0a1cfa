#include "OSMRoutingOperation.h"

#include "OSMErrors.h"
#include "OSMMapRenderer.h"
#include "OSMNode.h"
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
#include "MKMapPointPath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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
    _openList = HVIndexPriorityQueue<OSMSequencePtr>::initWithDenseIndexesOnDispatchQueue(_model->dispatchQueue());
    _renderer = OSMMapRenderer::initWithModel(_model);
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

std::uint32_t OSMRoutingOperation::SearchPlaces::slotForEdgeKey(std::uint64_t key)
{
    const auto found = slotForEdge.constFind(key);
    if (found != slotForEdge.cend())
        return found.value();
    const auto slot = std::uint32_t(edgeForSlot.size());
    slotForEdge.insert(key, slot);
    edgeForSlot.push_back(key);
    return slot;
}

OSMRoutingOperation::SearchPlaces::NodePlace &OSMRoutingOperation::SearchPlaces::placeForNode(const OSMNodePtr &node)
{
    return nodes[node.get()];
}

const std::vector<OSMSegmentPtr> &OSMRoutingOperation::SearchPlaces::leavingSegmentsOfNode(const OSMNodePtr &node)
{
    NodePlace &place = placeForNode(node);
    if (!place.hasLeavingSegments) {
        place.leavingSegments = node->segments();
        place.hasLeavingSegments = true;
    }
    return place.leavingSegments;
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

bool OSMRoutingOperation::isInsideSearchBox(const OSMSequencePtr &sequence) const
{
    for (const OSMNodePtr &node : sequence->lastNodes())
        if (node && _searchBox.contains(node->coordinate()))
            return true;
    return false;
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
    if (!_places)
        _places = std::make_shared<SearchPlaces>();
    _targetEdgeKey = _targetSegment->targetingHash();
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

    _openList->addIndex(_places->slotForEdgeKey(_sourceSegment->targetingHash()), _sourceSequence);
    _statistics.openListPeak = std::max<std::uint64_t>(_statistics.openListPeak, _openList->count());
    calculateNext();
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
        if (_openList->count() == 0) {
            std::vector<OSMSequencePtr> closed;
            std::copy_if(_closedList.begin(), _closedList.end(), std::back_inserter(closed),
                         [](const OSMSequencePtr &sequence) { return sequence != nullptr; });
            loadRendererForInspection(closed, true);
            failWithError(makeErrorForCannotFindConnectionBetweenLocations());
            return;
        }
        const OSMSequencePtr sequence = _openList->minimumValue();
        const std::size_t slot = _openList->popMinimum();
        if (!HVEnsureNotNil(sequence))
            continue;
        const std::uint64_t key = sequence->lastSegment()->targetingHash();
        const std::uint64_t segmentIndex = _places->edgeForSlot[slot];
        if (key != segmentIndex)
            hvdebug::compareIntegers(key, segmentIndex, std::equal_to<long long>(),
                                     "sequence.lastSegment.targetingHash", "==", "segmentIndex", HV_CHECK_SITE(false));

        if (key == _targetEdgeKey) {
            if (!_isReverseOperation)
                completeWithSequence(sequence);
            return;
        }
        if (!_isReverseOperation && _revereseOperation) {
            if (const OSMSequencePtr reverse = _revereseOperation->closedSequenceAtSlot(slot)) {
                completeWithSequence(sequence, reverse);
                return;
            }
        }
        if (slot >= _closedList.size())
            _closedList.resize(std::max<std::size_t>(slot + 1, 2 * _closedList.size()));
        OSMSequencePtr &stored = _closedList[slot];
        if (!stored || stored->quality() > sequence->quality())
            stored = sequence;

        // Nothing outside the search box is loaded or expanded: the search ends there.
        const bool inside = isInsideSearchBox(sequence);
        if (inside && needsUpdateWaysForSequence(sequence)) {
            _updateProfiler->resume();
            HVEnsureEqualInts(_waiting, 0);
            ++_waiting;
            ++_statistics.regionLoads;
            const double waitStart = secondsNow();
            const std::weak_ptr<OSMRoutingOperation> weak = weak_from_this();
            _model->updateWaysForNodes(sequence->lastNodes(), _importOptions, _modelAccessPriority,
                                       [weak, sequence, waitStart](const platform::Error &error) {
                                           const auto operation = weak.lock();
                                           if (!operation || operation->_disposed)
                                               return;
                                           operation->checkQueue();
                                           --operation->_waiting;
                                           // New road data may change the ways of nodes met.
                                           if (operation->_places)
                                               operation->_places->nodes.clear();
                                           operation->_updateProfiler->suspend();
                                           operation->_statistics.waitingSeconds += secondsNow() - waitStart;
                                           if (operation->_finished)
                                               return;
                                           if (error) {
                                               operation->failWithError(error);
                                               return;
                                           }
                                           operation->expandSequence(sequence);
                                           operation->calculateNext();
                                       });
            return;
        }
        if (inside)
            expandSequence(sequence);
        if (_isReverseOperation)
            return;
        if (_revereseOperation)
            _revereseOperation->calculateNext();
        if (_suspended)
            return;
    }
}

void OSMRoutingOperation::expandSequence(const OSMSequencePtr &sequence)
{
    if (!checkQueue() || !HVEnsureNotNil(sequence) || !_places)
        return;
    const MKMapPoint target = sequence->targetMapPoint();
    if (target.x == MKMapPointVoid.x && target.y == MKMapPointVoid.y)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !MKMapPointIsVoid(sequence.targetMapPoint)");
    ++_statistics.expandedSequences;
    // The segments visitableSegmentsWithOptions(0, _wayTypes) lists, from the nodes' segments
    // this search made already.
    std::vector<OSMSegmentPtr> &segments = _visitableSegments;
    segments.clear();
    const auto addVisitable = [&](const OSMNodePtr &node) {
        if (!node)
            return;
        for (const OSMSegmentPtr &candidate : _places->leavingSegmentsOfNode(node))
            if (sequence->isVisitableSegment(candidate, 0, _wayTypes))
                segments.push_back(candidate);
    };
    const OSMSegmentPtr &lastSegment = sequence->lastSegment();
    if (lastSegment && lastSegment->direction() != OSMSegmentDirectionUnknown) {
        addVisitable(lastSegment->lastNode());
    } else {
        for (const OSMNodePtr &node : sequence->lastNodes())
            addVisitable(node);
    }
    for (const OSMSegmentPtr &candidate : segments) {
        // Every segment on the candidate's edge, directed or not, has its edge key.
        const std::uint32_t slot = _places->slotForEdgeKey(candidate->targetingHash());
        if (closedSequenceAtSlot(slot))
            continue;
        const OSMSegmentPtr segment = candidate->targetsSameSegment(_targetSegment.get()) ? _targetSegment : candidate;
        OSMSequencePtr tentative = sequence->sequenceByAppendingSegment(segment);
        if (!tentative)
            continue;
        std::uint64_t key = 0;
        if (tentative->lastSegment() == segment) {
            key = slot;
        } else {
            const OSMSegmentPtr &directed = tentative->lastSegment();
            const bool listed = std::any_of(segments.begin(), segments.end(),
                                            [&](const OSMSegmentPtr &other) { return other->isEqual(directed.get()); });
            if (listed)
                continue;
            if (segment->targetsSameSegment(_targetSegment.get())) {
                key = _places->slotForEdgeKey(directed->targetingHash());
            } else {
                HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("segment"),
                                                       QString::asprintf("%p", static_cast<const void *>(segment.get())),
                                                       segment->description()));
                HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("tentative"),
                                                       QString::asprintf("%p", static_cast<const void *>(tentative.get())),
                                                       tentative->description()));
                QStringList listedTexts;
                for (const OSMSegmentPtr &other : segments)
                    listedTexts << other->description();
                HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("segments"),
                                                       QString::asprintf("%p", static_cast<const void *>(&segments)),
                                                       listedTexts.join(QStringLiteral(", "))));
                tentative = sequence->sequenceByAppendingSegment(segment);
                if (!tentative)
                    continue;
                if (!tentative->lastSegment()->isEqual(segment.get()))
                    hvdebug::fail(HV_CHECK_SITE(false),
                                  QStringLiteral("tentative.lastSegment == segment (%1 == %2)")
                                      .arg(tentative->lastSegment()->description(), segment->description()));
                key = _places->slotForEdgeKey(segment->targetingHash());
            }
        }
        _openList->mergeIndex(key, tentative);
    }
    _statistics.openListPeak = std::max<std::uint64_t>(_statistics.openListPeak, _openList->count());
    updateProgress();
}

double OSMRoutingOperation::progress()
{
    if (!_sourceSequence || !_openList || _openList->count() == 0)
        return 0;
    const OSMSequencePtr best = _openList->minimumValue();
    const double sourceCost = _sourceSequence->estimatedCost();
    if (!best || !(sourceCost > 0) || !std::isfinite(sourceCost))
        return 0;
    const double value = 1.0 - (best->estimatedCost() - best->currentCost()) / sourceCost;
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
    _progressHandler(value, _openList ? _openList->allValues() : QList<OSMSequencePtr>{}, platform::Error());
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
        std::shared_ptr<HVIndexPriorityQueue<OSMSequencePtr>> openList;
        std::vector<OSMSequencePtr> closedList;
        std::shared_ptr<SearchPlaces> places;
    };
    auto lists = std::make_shared<Lists>(Lists{std::move(_openList), std::move(_closedList), std::move(_places)});
    _openList = HVIndexPriorityQueue<OSMSequencePtr>::initWithDenseIndexesOnDispatchQueue(_model->dispatchQueue());
    _closedList.clear();
    _model->dispatchQueue()->asynchronouslyDispatchBlock([lists] {});
}

const OSMSequencePtr &OSMRoutingOperation::closedSequenceAtSlot(std::size_t slot) const
{
    static const OSMSequencePtr none;
    return slot < _closedList.size() ? _closedList[slot] : none;
}

bool OSMRoutingOperation::needsUpdateWaysForSequence(const OSMSequencePtr &sequence)
{
    const std::vector<OSMNodePtr> &nodes = sequence->lastNodes();
    if (nodes.size() != 1 || !nodes.front() || !_places)
        return _model->needsUpdateWaysForNodes(nodes);
    // A node's region stays loaded while the search runs without waiting; the places are
    // forgotten whenever it waited.
    SearchPlaces::NodePlace &place = _places->placeForNode(nodes.front());
    if (place.loaded)
        return false;
    if (_model->needsUpdateWaysForNodes(nodes))
        return true;
    place.loaded = true;
    return false;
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
