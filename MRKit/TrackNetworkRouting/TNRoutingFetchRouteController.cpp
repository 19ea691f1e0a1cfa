/*
 * Turns one routing request into a track in three stages. The via points are first cut at
 * landmarks into a queue of segments, some answered at once from stored paths and the rest left
 * waiting. The waiting ones then go to the shared route finder, with a semaphore counting the
 * answers still due. Finally the segment tracks are joined in queue order and set on the request.
 * The current request and its queue are the shared state: late answers are recognised by comparing
 * against them, and they must be cleared before another fetch is set up.
 */
#include "TNRoutingFetchRouteController.h"

#include "OSMGeoFindRouteService.h"
#include "OSMRoutingModel.h"

#include "GeoFindRoutePredicate.h"
#include "GeoFindRouteRequest.h"
#include "GeoFindRouteService.h"
#include "GeoFindRouteTransitLocation.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVQueue.h"
#include "HVStackSemaphore.h"
#include "TNLandmark.h"
#include "TNPath.h"
#include "TNRoutingEditorRoutingTypes.h"
#include "TNRoutingSegmentRequest.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <atomic>

namespace {

const auto fetchRouteControllerRegistration = platform::ClassRegistration<TNRoutingFetchRouteController, platform::Object>(
    QStringLiteral("TNRoutingFetchRouteController"));

// One switch for the whole process, created on first use and atomic, so reading and setting it
// need no lock.
std::atomic<bool> &fetchControllerOSMRoutingEnabled()
{
    static std::atomic<bool> enabled {false};
    return enabled;
}

} // namespace

std::shared_ptr<TNRoutingFetchRouteController>
TNRoutingFetchRouteController::create(const std::shared_ptr<TrackNetworkModelManager> &modelManager)
{
    if (!HVEnsureParameterNotNil(modelManager))
        return nullptr;
    return std::make_shared<TNRoutingFetchRouteController>(modelManager);
}

TNRoutingFetchRouteController::TNRoutingFetchRouteController(std::shared_ptr<TrackNetworkModelManager> modelManager)
    : _modelManager(std::move(modelManager))
{
}

TNRoutingFetchRouteController::~TNRoutingFetchRouteController() = default;

void TNRoutingFetchRouteController::setOSMRoutingEnabled(bool enabled)
{
    fetchControllerOSMRoutingEnabled().store(enabled);
}

bool TNRoutingFetchRouteController::isOSMRoutingEnabled()
{
    return fetchControllerOSMRoutingEnabled().load();
}

std::shared_ptr<GeoFindRouteService> TNRoutingFetchRouteController::routeFinder()
{
    ensureInstalledRoutingServices();
    return GeoFindRouteService::sharedInstance();
}

// Switching the router off again does not remove it from the finder; the switch only decides
// whether it gets added.
void TNRoutingFetchRouteController::ensureInstalledRoutingServices()
{
    // The on-device road router joins the shared route finder the first time routes are fetched
    // with OSM routing on; installed once, it stays for every later fetch.
    if (!isOSMRoutingEnabled())
        return;
    const auto finder = GeoFindRouteService::sharedInstance();
    // The look-up by identifier is what keeps a second controller from installing the router
    // again.
    if (!finder->serviceWithIdentifier(OSMGeoFindRouteService::classIdentifier()))
        finder->installService(OSMGeoFindRouteService::initWithModel(OSMRoutingModel::sharedModel()));
}

// ---- Fetch ----

void TNRoutingFetchRouteController::executeFetchRequest(const TNRoutingRequestPtr &request,
                                                        const ProgressHandler &progressHandler,
                                                        const DidFinishBlock &didFinishBlock)
{
    // With a missing argument the call ends here, and no finish block runs.
    if (!HVEnsureParameterNotNil(request) || !HVEnsureParameterNotNil(progressHandler)
        || !HVEnsureParameterNotNil(didFinishBlock))
        return;
    HVEnsure(request->state() == HVQueueItemStateInitialized || request->state() == HVQueueItemStateWaiting);
    // A leg needs two ends, so a single via point gives nothing to route.
    HVEnsureGreaterOrEqual(request->transitLocations().size(), 2);
    // The old request is held locally because reset() drops the member. Its queue has to go before
    // the new fetch starts, since the setup expects none to be there. Answers still on their way
    // for it then find another current request and stay silent.
    if (_processingRoutingRequest) {
        const TNRoutingRequestPtr superseded = _processingRoutingRequest;
        superseded->setState(HVQueueItemStateCanceled);
        didFinishBlock(superseded, platform::Error());
        reset();
    }
    _processingRoutingRequest = request;
    request->setState(HVQueueItemStateProcessing);
    // Held weakly, so a pending fetch does not keep the controller alive. The controller itself
    // must be owned by a shared pointer for shared_from_this to work.
    const std::weak_ptr<TNRoutingFetchRouteController> weakSelf =
        std::static_pointer_cast<TNRoutingFetchRouteController>(shared_from_this());
    processRoutingRequestWithProgressHandler(progressHandler, [weakSelf, request, didFinishBlock](const platform::Error &error) {
        // Failed is possible without an error here: when the segments succeed but give no track,
        // only the request carries the failure.
        if (!error)
            HVEnsure(request->state() == HVQueueItemStateFinished || request->state() == HVQueueItemStateFailed);
        // Runs before reset(), so the block can still read the segment queue; the lock afterwards
        // allows for the block having released the controller.
        didFinishBlock(request, error);
        if (const auto self = weakSelf.lock())
            self->reset();
    });
}

// Fills the queue, starts the waiting segments and settles the request's final state once they are
// done. The state is set before the callback runs, as the caller checks it there.
void TNRoutingFetchRouteController::processRoutingRequestWithProgressHandler(const ProgressHandler &progressHandler,
                                                                             const CallbackBlock &callback)
{
    setupSegmentFetchQueueWithRoutingFetchRequestsAndCachedSegmentRequests();
    HVEnsure(_segmentFetchQueue && !_segmentFetchQueue->isEmpty());
    const TNRoutingRequestPtr request = _processingRoutingRequest;
    const std::weak_ptr<TNRoutingFetchRouteController> weakSelf =
        std::static_pointer_cast<TNRoutingFetchRouteController>(shared_from_this());
    executeGeoFindRouteSegmentFetchRequestsWithProgressHandler(
        progressHandler, [weakSelf, request, callback](std::uint64_t state, const platform::Error &error) {
            // reset() and dispose() clear the current request, so the comparison catches a dropped
            // fetch as well as a superseded one.
            const auto self = weakSelf.lock();
            // A superseded or dropped fetch ends without a word.
            if (!self || !request || self->_processingRoutingRequest != request)
                return;
            if (error) {
                self->failProcessingRoutingRequestWithError(error);
            } else if (state == HVQueueItemStateFinished) {
                // Must come before the track is asked for, because this is what puts the segment
                // results on the request.
                self->migrateTrackFormSegmentResults();
                const auto track = request->track();
                if (!track) {
                    // The failure is told by the request's state and error, not by the callback.
                    self->failProcessingRoutingRequestWithError(
                        GeoFindRouteService::errorWithReason(QStringLiteral("cannotFindRoute")));
                } else {
                    HVEnsureGreaterOrEqual(track->count(), 2);
                    request->setState(HVQueueItemStateFinished);
                }
            }
            callback(error);
        });
}

// Keeps the queue's order, which is the order of travel; joining the tracks depends on it. Items
// of another class are passed over.
QList<std::shared_ptr<TNRoutingSegmentRequest>> TNRoutingFetchRouteController::segmentRequests() const
{
    QList<std::shared_ptr<TNRoutingSegmentRequest>> result;
    if (!_segmentFetchQueue)
        return result;
    for (const auto &item : _segmentFetchQueue->allItems())
        if (auto segment = std::dynamic_pointer_cast<TNRoutingSegmentRequest>(item))
            result.append(segment);
    return result;
}

// ---- Segments ----

std::shared_ptr<TNLandmark> TNRoutingFetchRouteController::modelLandmarkAtTransitLocationIndex(std::size_t index)
{
    if (!_processingRoutingRequest || !_modelManager)
        return nullptr;
    // Index sets count in this list, with the round trip's return included. The same getter must
    // be used wherever an index is made or resolved, or the positions would no longer match.
    const TNTransitLocationList transits = _processingRoutingRequest->transitLocationsIncludingRoundTrip();
    if (!HVEnsureLess(index, std::size_t(transits.size())) || !transits.at(qsizetype(index)))
        return nullptr;
    const auto &transit = transits.at(qsizetype(index));
    auto landmark = _modelManager->landmarkAtCoordinate(transit->coordinate(), LandmarkAccuracy);
    // The store's look-up searches a box of at least 200 m around the coordinate: only a
    // landmark within the accuracy stands on the via point.
    if (landmark && transit->distanceToCoordinate(landmark->coordinate()) > LandmarkAccuracy)
        return nullptr;
    return landmark;
}

bool TNRoutingFetchRouteController::isModelLandmarkAtTransitLocationIndex(std::size_t index)
{
    return modelLandmarkAtTransitLocationIndex(index) != nullptr;
}

// Neighbouring ranges share the via point they are cut at, so the joined course has no gap. With
// five via points and a landmark at index 2, the result is {0, 1, 2} and {2, 3, 4}. The first
// point is not tested, since a cut there would separate nothing. A single via point gives no range
// at all.
QList<HVIndexSet>
TNRoutingFetchRouteController::indexesForLandmarkSegmentationsForTransitLocations(const TNTransitLocationList &transitLocations)
{
    QList<HVIndexSet> ranges;
    const std::size_t count = std::size_t(transitLocations.size());
    // Also protects the subtraction below, where an unsigned count of 0 would wrap round.
    if (!HVEnsure(count > 0))
        return ranges;
    const auto range = [](std::size_t first, std::size_t last) {
        HVIndexSet set;
        for (std::size_t index = first; index <= last; ++index)
            set.insert(index);
        return set;
    };
    std::size_t start = 0;
    for (std::size_t index = 1; index < count; ++index) {
        if (isModelLandmarkAtTransitLocationIndex(index)) {
            ranges.append(range(start, index));
            start = index;
        }
    }
    // Adds the legs after the last cut. When the final via point is itself a landmark, start
    // already equals count - 1 and nothing is left over.
    if (start < count - 1)
        ranges.append(range(start, count - 1));
    return ranges;
}

// {3, 4} qualifies, {3, 4, 5} does not. The size is tested first, so an empty set is never
// dereferenced.
bool TNRoutingFetchRouteController::isPossibleModelCacheSegmentIndexSignature(const HVIndexSet &indexSet)
{
    return indexSet.size() == 2 && *indexSet.rbegin() == *indexSet.begin() + 1;
}

// Asks in both directions, as a path may be stored from either end; the caller turns the track to
// begin at the left landmark. The first path found is taken, without comparing lengths. The
// request's routing type serves as the mask.
std::shared_ptr<TNPath> TNRoutingFetchRouteController::modelPathBetweenLandmark(const std::shared_ptr<TNLandmark> &left,
                                                                                const std::shared_ptr<TNLandmark> &right)
{
    if (!HVEnsureNotNil(left) || !HVEnsureNotNil(right) || !_modelManager || !_processingRoutingRequest)
        return nullptr;
    const quint64 mask = _processingRoutingRequest->routingType();
    if (const auto paths = _modelManager->pathsBetweenLocation(left, right, mask); paths && !paths->isEmpty())
        return paths->first();
    if (const auto paths = _modelManager->pathsBetweenLocation(right, left, mask); paths && !paths->isEmpty())
        return paths->first();
    return nullptr;
}

// The parent link matters later: a segment keeps only indexes, and their coordinates are read from
// the parent request.
std::shared_ptr<TNRoutingSegmentRequest> TNRoutingFetchRouteController::createSegmentRequest()
{
    auto segment = std::make_shared<TNRoutingSegmentRequest>();
    segment->setParentRoutingRequest(_processingRoutingRequest);
    if (_processingRoutingRequest)
        segment->setRoutingType(_processingRoutingRequest->routingType());
    return segment;
}

// Take via points 0 to 3 with landmarks at 1 and 2, which gives the ranges {0, 1}, {1, 2} and {2,
// 3}. If a stored path joins 1 and 2, the queue holds three segments: fetched, stored, fetched.
// Without that path, the second and third ranges are appended to the first, and one request covers
// 0 to 3.
void TNRoutingFetchRouteController::setupSegmentFetchQueueWithRoutingFetchRequestsAndCachedSegmentRequests()
{
    // reset() must have run since the last fetch; a queue still here would belong to another
    // request.
    HVEnsure(!_segmentFetchQueue);
    _segmentFetchQueue = HVQueue::queue();
    _segmentFetchQueue->setItemSignaturePolicy(HVQueueItemSignaturePolicyAllowDuplicates);
    if (!_processingRoutingRequest)
        return;
    const auto ranges =
        indexesForLandmarkSegmentationsForTransitLocations(_processingRoutingRequest->transitLocationsIncludingRoundTrip());
    for (const HVIndexSet &range : ranges) {
        if (isPossibleModelCacheSegmentIndexSignature(range)) {
            const std::size_t first = *range.begin();
            // Both ends are looked up, because a range does not promise landmarks there: the
            // route's first point was never tested, and its last may not be one. The second
            // look-up is skipped when the first finds nothing.
            const auto left = modelLandmarkAtTransitLocationIndex(first);
            const auto right = left ? modelLandmarkAtTransitLocationIndex(first + 1) : nullptr;
            const auto path = right ? modelPathBetweenLandmark(left, right) : nullptr;
            if (path) {
                // Oriented from the left landmark, as the stored path may run the other way.
                const auto track = path->trackBeginningAtNode(left);
                if (HVEnsureNotNil(track)) {
                    auto segment = createSegmentRequest();
                    segment->setSource(TNRoutingFetchSourceModelCache);
                    segment->setTrackSegments({track});
                    // Finished from the start, so the fetch step, which picks only waiting
                    // segments, leaves it alone.
                    segment->setState(HVQueueItemStateFinished);
                    segment->setIndexSet(range);
                    _segmentFetchQueue->addItem(segment);
                    continue;
                }
            }
        }
        // Consecutive legs without a stored path are fetched together, as one request of many
        // via points; a stored path ends such a run.
        const auto last = std::dynamic_pointer_cast<TNRoutingSegmentRequest>(_segmentFetchQueue->lastItem());
        // Starts a new segment for the first range of the route, or right after a stored one.
        // Appending across a stored segment would put its legs out of order.
        if (!last || last->source() != TNRoutingFetchSourceGeoService) {
            auto segment = createSegmentRequest();
            segment->setSource(TNRoutingFetchSourceGeoService);
            segment->setState(HVQueueItemStateWaiting);
            segment->setIndexSet(range);
            _segmentFetchQueue->addItem(segment);
        } else {
            hvdebug::compareIntegers(last->state(), HVQueueItemStateWaiting, std::equal_to<>(), "lastFetchRequest.state", "==",
                                     "HVQueueItemStateWaiting", HV_CHECK_SITE(false));
            last->appendIndexSet(range);
        }
    }
}

// Starts every waiting segment at once and reports a single outcome for them all. Each start
// pushes the semaphore and each answer pops it, whether it succeeded or failed; the completion
// looks for errors afterwards.
void TNRoutingFetchRouteController::executeGeoFindRouteSegmentFetchRequestsWithProgressHandler(
    const ProgressHandler &progressHandler, const SegmentsCompletion &callbackBlock)
{
    auto semaphore = HVStackSemaphore::semaphore();
    semaphore->setIdentifier(QStringLiteral("executeGeoFindRouteSegmentFetchRequestsWithProgressHandler:callbackBlock:"));
    const std::weak_ptr<TNRoutingFetchRouteController> weakSelf =
        std::static_pointer_cast<TNRoutingFetchRouteController>(shared_from_this());
    const std::shared_ptr<HVQueue> queue = _segmentFetchQueue;

    // Segments from stored paths are already finished and are not gathered. If they cover the
    // whole route, the list is empty and nothing is pushed.
    QList<std::shared_ptr<TNRoutingSegmentRequest>> waiting;
    for (const auto &segment : segmentRequests())
        if (segment->state() == HVQueueItemStateWaiting)
            waiting.append(segment);
    for (const auto &segment : waiting) {
        HVEnsureEqualInts(segment->source(), TNRoutingFetchSourceGeoService);
        segment->setState(HVQueueItemStateProcessing);
        // Pushed before the request starts, so even an answer that comes back immediately is
        // already counted.
        semaphore->push();
        executeGeoFindRouteFetchRequest(segment, progressHandler, [weakSelf, semaphore](const GeoFindRouteRequestPtr &request) {
            // The segment comes from the request's context, where executeGeoFindRouteFetchRequest
            // put it before the search began.
            const auto segmentRequest =
                request ? platform::objectFromVariant<TNRoutingSegmentRequest>(request->context()) : nullptr;
            const auto self = weakSelf.lock();
            // reset() disposes the queue's items, so a superseded fetch is noticed here even while
            // the controller lives on.
            if (!request || request->isDisposed() || !segmentRequest || segmentRequest->isDisposed() || !self
                || self->isDisposed() || segmentRequest->state() == HVQueueItemStateCanceled) {
                // The fetch was dropped meanwhile: it ends without a callback.
                if (segmentRequest)
                    segmentRequest->setState(HVQueueItemStateCanceled);
                semaphore->invalidate();
                return;
            }
            // An error is only noted on the segment. The pop below still runs, so the other
            // segments are waited for and the failure comes out in the completion.
            if (const platform::Error error = request->error()) {
                segmentRequest->setError(error);
                segmentRequest->setState(HVQueueItemStateFailed);
            } else {
                segmentRequest->setState(HVQueueItemStateFinished);
                const auto tracks = request->resultSegmentTracks();
                HVEnsure(!tracks.isEmpty());
                segmentRequest->setTrackSegments(tracks);
            }
            semaphore->pop();
        });
    }

    // The queue is captured directly, so the completion can read it without reaching through the
    // controller. A timeout takes precedence over segment errors; among those, the first in queue
    // order is reported, which need not be the first that occurred.
    semaphore->commitWithTimeout(FetchTimeout, [queue, callbackBlock](bool timedOut) {
        platform::Error error;
        if (timedOut) {
            error = GeoFindRouteService::makeErrorForTimeout();
        } else if (queue) {
            HVEnsure(!queue->isProcessing());
            for (const auto &item : queue->allItems()) {
                if (const platform::Error itemError = item->error()) {
                    error = itemError;
                    break;
                }
            }
        }
        if (error)
            callbackBlock(HVQueueItemStateFailed, error);
        else
            callbackBlock(HVQueueItemStateFinished, platform::Error());
    });
}

// Builds the geo kit's request from the segment's indexes and starts the search. With a missing
// argument it returns without calling back.
void TNRoutingFetchRouteController::executeGeoFindRouteFetchRequest(
    const std::shared_ptr<TNRoutingSegmentRequest> &segmentRequest, const ProgressHandler &progressHandler,
    const std::function<void(const GeoFindRouteRequestPtr &request)> &callbackBlock)
{
    if (!HVEnsureParameterNotNil(segmentRequest) || !HVEnsureParameterNotNil(progressHandler)
        || !HVEnsureParameterNotNil(callbackBlock))
        return;
    // The segment carries an activity bit, but the finder takes a type number: 16 becomes 2, for
    // example.
    const std::uint64_t networkType = TNRoutingEditorMappedActivityTypeToGeoRoutingType(segmentRequest->routingType());
    auto request =
        GeoFindRouteRequest::routeFinderRequestWithPredicate(GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(networkType));
    request->setProvider(0);
    const auto parent = segmentRequest->parentRoutingRequest();
    const TNTransitLocationList transits = parent ? parent->transitLocationsIncludingRoundTrip() : TNTransitLocationList();
    QList<GeoFindRouteTransitLocationPtr> viaPoints;
    for (const std::size_t index : segmentRequest->indexSet()) {
        // An index outside the parent's list is reported and left out, while the remaining points
        // keep their order.
        if (!HVEnsureLess(index, std::size_t(transits.size())))
            continue;
        const auto &transit = transits.at(qsizetype(index));
        viaPoints.append(GeoFindRouteTransitLocation::transitLocationWithCoordinate2D(transit->coordinate(), transit->isFreehand()));
    }
    request->setTransitLocations(viaPoints);
    segmentRequest->setGeoServiceRequest(request);
    // Has to be set before the search starts: the answer handler finds its segment through it, and
    // treats a request without one as dropped.
    request->setContext(platform::toVariant(segmentRequest));
    request->setCaches(true);
    // The closure holds the request, so it is still there to be read when the answer arrives.
    routeFinder()->findRouteWithRequest(request, progressHandler, [request, callbackBlock] { callbackBlock(request); });
}

// Collects the tracks in queue order, which makes them follow the route. One segment may bring
// several: a fetched run with two tracks followed by a stored path gives three in all. It has to
// run before reset(), which disposes the segments.
void TNRoutingFetchRouteController::migrateTrackFormSegmentResults()
{
    if (!HVEnsureNotNil(_segmentFetchQueue) || !_processingRoutingRequest)
        return;
    HVEnsure(!_segmentFetchQueue->isProcessing());
    QList<std::shared_ptr<GeoLocationTrack>> tracks;
    for (const auto &segment : segmentRequests()) {
        HVEnsureEqualInts(segment->state(), HVQueueItemStateFinished);
        HVEnsure(!segment->trackSegments().isEmpty());
        tracks.append(segment->trackSegments());
    }
    HVEnsureGreaterOrEqual(tracks.size(), 1);
    _processingRoutingRequest->setTrackSegments(tracks);
}

// Clears the tracks along with setting the error, so a failed request does not show part of a
// course.
void TNRoutingFetchRouteController::failProcessingRoutingRequestWithError(const platform::Error &error)
{
    if (!_processingRoutingRequest)
        return;
    _processingRoutingRequest->setError(error);
    _processingRoutingRequest->setState(HVQueueItemStateFailed);
    _processingRoutingRequest->setTrackSegments({});
}

// The request is let go first, so that any answer still to come fails the comparison with the
// current request.
void TNRoutingFetchRouteController::reset()
{
    _processingRoutingRequest.reset();
    if (_segmentFetchQueue) {
        // The member is emptied before the items are disposed, so anything their disposal sets off
        // finds no queue here.
        const auto queue = std::exchange(_segmentFetchQueue, nullptr);
        queue->disposeAllItems();
        queue->dispose();
    }
}

// Can be called again without effect, as everything is released by then. Without the model
// manager, later landmark and path look-ups answer null.
void TNRoutingFetchRouteController::dispose()
{
    _modelManager.reset();
    reset();
    _disposed = true;
}
