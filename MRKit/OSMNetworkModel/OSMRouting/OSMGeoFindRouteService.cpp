#include "OSMGeoFindRouteService.h"

#include "OSMMapRenderer.h"
#include "OSMRoutingModel.h"
#include "OSMRoutingOperation.h"
#include "OSMSequence.h"

#include "GeoFindRouteService.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVNetworkMonitor.h"
#include "HVNetworkMonitorObserver.h"
#include "HVPerformanceProfiler.h"
#include "HVQueueItemProtocol.h"
#include "HVTraceLog.h"
#include "TBDispatchMainQueue.h"

#include "Platform/Foundation/Date.h"

#include <vector>

namespace {

// The network monitor's "not reachable".
constexpr std::uint64_t NetworkStateUnreachable = 1;

} // namespace

std::shared_ptr<OSMGeoFindRouteService> OSMGeoFindRouteService::initWithModel(const std::shared_ptr<OSMRoutingModel> &model)
{
    auto service = std::make_shared<OSMGeoFindRouteService>(model);
    service->ensureNetworkMonitor();
    return service;
}

OSMGeoFindRouteService::OSMGeoFindRouteService(std::shared_ptr<OSMRoutingModel> model)
    : _model(std::move(model))
{
    if (!HVEnsureNotNil(_model))
        return;
    _dispatchQueue = _model->dispatchQueue();
    _renderer = OSMMapRenderer::initWithModel(_model);
}

OSMGeoFindRouteService::~OSMGeoFindRouteService()
{
    // A service let go without dispose still stops hearing from the monitor.
    if (_networkObserver)
        _networkObserver->dispose();
}

QString OSMGeoFindRouteService::classIdentifier()
{
    return QStringLiteral("de.halvern.OSM");
}

// ---- Provider ----

bool OSMGeoFindRouteService::canEvaluatePredicate(const GeoFindRoutePredicatePtr &predicate,
                                                  const QList<GeoFindRouteTransitLocationPtr> &transitLocations)
{
    if (!predicate || predicate->networkType() != 0)
        return false;
    return GeoFindRouteTransitLocation::linearDistanceForTransitLocations(transitLocations) <= MaximumLinearDistance;
}

void OSMGeoFindRouteService::findRouteWithRequest(const GeoFindRouteRequestPtr &request,
                                                  const ProgressHandler &progressHandler,
                                                  const CompletionHandler &completionHandler)
{
    if (!HVEnsureNotNil(request) || !HVEnsureNotNil(completionHandler))
        return;
    const QList<GeoFindRouteTransitLocationPtr> transitLocations = request->transitLocations();
    if (!hvdebug::compareIntegers(transitLocations.size(), 2, std::equal_to<long long>(), "request.transitLocations.count",
                                  "==", "2", HV_CHECK_SITE(false))
        || !transitLocations[0] || !transitLocations[1]) {
        failRequest(request, GeoFindRouteService::errorWithReason(QStringLiteral("cannotDecodeTrack")),
                    completionHandler);
        return;
    }
    if (_disposed) {
        failRequest(request, OSMRoutingOperation::makeErrorForUserCancelled(), completionHandler);
        return;
    }
    const double start = platform::Date::now().timeIntervalSinceReferenceDate();
    const std::weak_ptr<OSMMapRenderer> renderer = _renderer;
    const OSMRoutingOperation::ProgressHandler operationProgress =
        [renderer, progressHandler, start](double progress, const QList<OSMSequencePtr> &openSequences,
                                           const platform::Error &) {
            if (const auto held = renderer.lock())
                held->setSequences(std::vector<OSMSequencePtr>(openSequences.begin(), openSequences.end()));
            HVTrace(QString::asprintf("%f", progress));
            if (!progressHandler)
                return;
            TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([progressHandler, progress, start] {
                progressHandler(progress, platform::Date::now().timeIntervalSinceReferenceDate() - start);
            });
        };
    const GeoFindRoutePredicatePtr predicate = request->predicate();
    const OSMRoutingType routingType = osmRoutingTypeForGeoFindRouteNetworkType(predicate ? predicate->networkType() : 0);
    const CLLocationCoordinate2D source = transitLocations[0]->coordinate();
    const CLLocationCoordinate2D target = transitLocations[1]->coordinate();

    const auto self = shared_from_this();
    _dispatchQueue->asynchronouslyDispatchBlock([self, request, operationProgress, completionHandler, routingType,
                                                 source, target] {
        if (self->_disposed || !self->_model) {
            self->failRequest(request, OSMRoutingOperation::makeErrorForUserCancelled(), completionHandler);
            return;
        }
        const auto operation = OSMRoutingOperation::initWithModel(self->_model, self->importOptions());
        {
            const std::lock_guard lock(self->_requestToOperationLock);
            if (self->_requestToOperation.contains(request.get()))
                hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [_requestToOperation objectForKey:request] == nil");
            self->_requestToOperation.insert(request.get(), operation);
        }
        const std::shared_ptr<HVPerformanceProfiler> profiler = HVPerformanceProfiler::profiler();
        operation->calculateShortestDistanceRouteFromCoordinate(
            source, target, routingType, 0, operationProgress,
            [self, request, completionHandler, profiler](const OSMSequencePtr &sequence, const platform::Error &error) {
                {
                    const std::lock_guard lock(self->_requestToOperationLock);
                    self->_requestToOperation.remove(request.get());
                }
                if (error) {
                    self->failRequest(request, error, completionHandler);
                    return;
                }
                if (self->_renderer)
                    self->_renderer->setSequences({sequence});
                HVTrace(QStringLiteral("%1 took: %2")
                            .arg(QStringLiteral("OSMGeoFindRouteService"), QString::asprintf("%.3f", profiler->elapsed())));
                const GeoLocationTrackPtr track = sequence ? sequence->track() : nullptr;
                if (!track) {
                    self->failRequest(request, GeoFindRouteService::errorWithReason(QStringLiteral("cannotDecodeTrack")),
                                      completionHandler);
                    return;
                }
                // The request belongs to the main queue: the track is added there, then committed.
                TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([self, request, track, completionHandler] {
                    request->resultSegmentTracks().append(track);
                    self->commitRequest(request, completionHandler);
                });
            });
    });
}

void OSMGeoFindRouteService::cancelRequest(const GeoFindRouteRequestPtr &request)
{
    if (!request)
        return;
    std::shared_ptr<OSMRoutingOperation> operation;
    {
        const std::lock_guard lock(_requestToOperationLock);
        operation = _requestToOperation.value(request.get());
    }
    if (!operation || !_dispatchQueue)
        return;
    _dispatchQueue->dynamicallyDispatchBlock([operation] { operation->cancel(); });
}

// ---- Own operations ----

OSMRoutingImportOptions OSMGeoFindRouteService::importOptions() const
{
    return _networkMonitorState.load() == NetworkStateUnreachable ? OSMRoutingImportOptionsOffline
                                                                  : OSMRoutingImportOptionsDefault;
}

OSMRoutingType OSMGeoFindRouteService::osmRoutingTypeForGeoFindRouteNetworkType(std::uint64_t networkType)
{
    switch (networkType) {
    case 0:
    case 1:
        return OSMRoutingTypeFoot;
    case 2:
    case 3:
    case 4:
        return OSMRoutingTypeBike;
    case 5:
    case 6:
    case 7:
        return OSMRoutingTypeMotorized;
    default:
        return OSMRoutingTypeFoot;
    }
}

OSMWayTypes OSMGeoFindRouteService::osmWayTypeForGeoFindRouteNetworkType(std::uint64_t networkType)
{
    switch (networkType) {
    case 0:
    case 1:
        return OSMWayTypeFoot;
    case 2:
        return OSMWayTypeBike;
    case 3:
        return OSMWayTypeBike | OSMWayTypeFoot;
    case 4:
        return OSMWayTypeMotorized | OSMWayTypeBike;
    case 5:
    case 6:
    case 7:
        return OSMWayTypeMotorized;
    default:
        return OSMWayTypeFoot;
    }
}

void OSMGeoFindRouteService::failRequest(const GeoFindRouteRequestPtr &request, const platform::Error &error,
                                         const CompletionHandler &completionHandler)
{
    TBDispatchQueue::mainQueue()->dynamicallyDispatchBlock([request, error, completionHandler] {
        if (request) {
            request->setError(error);
            request->setState(HVQueueItemStateFailed);
        }
        if (completionHandler)
            completionHandler(error);
    });
}

void OSMGeoFindRouteService::commitRequest(const GeoFindRouteRequestPtr &request, const CompletionHandler &completionHandler)
{
    TBDispatchQueue::mainQueue()->dynamicallyDispatchBlock([request, completionHandler] {
        if (request)
            request->setState(HVQueueItemStateFinished);
        if (completionHandler)
            completionHandler(platform::Error());
    });
}

void OSMGeoFindRouteService::cancelAllOperations()
{
    std::vector<std::shared_ptr<OSMRoutingOperation>> operations;
    {
        const std::lock_guard lock(_requestToOperationLock);
        for (const auto &operation : std::as_const(_requestToOperation))
            operations.push_back(operation);
    }
    if (operations.empty() || !_dispatchQueue)
        return;
    _dispatchQueue->dynamicallyDispatchBlock([operations] {
        for (const auto &operation : operations)
            operation->cancel();
    });
}

void OSMGeoFindRouteService::ensureNetworkMonitor()
{
    _networkMonitorState = 0;
    if (!_dispatchQueue)
        return;
    const std::weak_ptr<OSMGeoFindRouteService> weak = weak_from_this();
    _networkObserver = HVNetworkMonitor::sharedMonitor()->observeStateOnQueue(
        _dispatchQueue, [weak](bool, unsigned state, bool *) {
            const auto self = weak.lock();
            if (!self)
                return;
            HVEnsure(self->_dispatchQueue->isCurrentQueue());
            self->_networkMonitorState = state;
        });
}

void OSMGeoFindRouteService::dispose()
{
    cancelAllOperations();
    if (_networkObserver)
        _networkObserver->dispose();
    _disposed = true;
}

std::size_t OSMGeoFindRouteService::operationCount() const
{
    const std::lock_guard lock(_requestToOperationLock);
    return std::size_t(_requestToOperation.size());
}
