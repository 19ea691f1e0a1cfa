/*
 * Loads road data region by region, from tile files or from the web, merges it into maps of nodes,
 * ways and tiles, and answers searches from those maps. The maps belong to one dispatch queue,
 * which takes the place of locks. A search for near segments is dispatched by priority, asks
 * updateModelDataForCoordinate for its region, and either reads the maps at once or is sent again
 * when the load ends. A load tries the tile file, goes on to a download if that file does not
 * exist, and ends in integrateWays. One web import runs at a time, and requests for other regions
 * wait in a list.
 */
#include "OSMRoutingModel.h"

#include "OSMErrors.h"
#include "OSMJSONImporter.h"
#include "OSMMapRenderer.h"
#include "OSMNode.h"
#include "OSMRoutingImportCompletions.h"
#include "OSMSegment.h"
#include "OSMWay.h"

#include "Error+TBExtensions.h"
#include "GeoLocationIndexCoordinate.h"
#include "HVDebug.h"
#include "HVMemoryWarningObserver.h"
#include "HVNetworkMonitor.h"
#include "HVTraceLog.h"
#include "MKGeometry.h"
#include "MKMapPointPath.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Net/URLError.h"

#include <QFile>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

// Map points per metre, at least, for distances measured from the coordinate out to a few
// kilometres: a metre spans more map points the farther from the equator, so the figure is
// taken well poleward of the coordinate.
double mapPointsPerMeterNear(CLLocationCoordinate2D coordinate)
{
    // For a latitude of 50 or -50 the scale is taken at 55, and from 80 on at the cap of 85,
    // because the map's scale grows without bound towards the pole. Too large a figure makes
    // liesFartherThan keep a few ways more, while too small a one could drop a way that is near
    // enough.
    return MKMapPointsPerMeterAtLatitude(std::min(85.0, std::abs(coordinate.latitude) + 5.0));
}

// Whether the path's bounds lie more than twice the distance away on the map plane, so that
// no point of it can come within the distance. The exact measure goes along the geodesic for
// every edge of a way; this plane test leaves out the ways of a region that lie far off.
bool liesFartherThan(const MKMapPointPath &path, MKMapPoint point, double meters, double mapPointsPerMeter)
{
    const MKMapRect box = path.bounds();
    // An empty box or an unlimited distance can rule nothing out, so the exact measure has to
    // decide. The negated comparison sends a distance that is not a number the same way.
    if (MKMapRectIsNull(box) || !(meters < DBL_MAX))
        return false;
    // The distance to the box along one axis, zero while the point lies between its edges. With a
    // box from 100 to 200, a point at 230 gives max(-130, 0, 30) = 30 and one at 150 gives 0. If
    // dy is 40, the distance is hypot(30, 40) = 50, which counts as too far for 20 metres at one
    // map point per metre, since 50 > 40.
    const double dx = std::max({box.minX() - point.x, 0.0, point.x - box.maxX()});
    const double dy = std::max({box.minY() - point.y, 0.0, point.y - box.maxY()});
    return std::hypot(dx, dy) > 2 * meters * mapPointsPerMeter;
}

} // namespace

// The zoom level is read when the shared model is first made and the grid size whenever a model is
// constructed. A later change leaves existing models as they are, whose region keys depend on the
// grid they started with.
std::atomic<std::uint64_t> OSMRoutingModelGridDefaultZoomLevel{13};
std::atomic<std::uint64_t> OSMRoutingModelGridSize{256};

namespace {

platform::Error notConnectedToInternetError()
{
    return platform::Error::withDescription(platform::Error::UrlDomain, platform::URLError::NotConnectedToInternet,
                                            QStringLiteral("errorNotConnectedToInternet"));
}

} // namespace

// ---- Creation and lifecycle ----

const std::shared_ptr<OSMRoutingModel> &OSMRoutingModel::sharedModel()
{
    static std::once_flag once;
    static std::shared_ptr<OSMRoutingModel> model;
    std::call_once(once, [] {
        // The model is built on its own queue, because its set-up belongs there like the rest of
        // its state. The dispatch is synchronous, so the pointer is filled before call_once lets
        // any other caller through to the return.
        const auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMRoutingModel.private"));
        queue->synchronouslyDispatchBlock(
            [&] { model = initWithDispatchQueue(queue, OSMRoutingModelGridDefaultZoomLevel.load()); });
    });
    return model;
}

std::shared_ptr<OSMRoutingModel> OSMRoutingModel::initWithDispatchQueue(TBDispatchQueuePtr dispatchQueue,
                                                                        std::uint64_t zoomLevel)
{
    // Construction takes two steps because setUp needs shared_from_this and weak_from_this, which
    // work only once a shared_ptr owns the object. A model made through the constructor alone has
    // no completion tables, renderer or observers.
    auto model = std::make_shared<OSMRoutingModel>(std::move(dispatchQueue), zoomLevel);
    model->setUp();
    return model;
}

OSMRoutingModel::OSMRoutingModel(TBDispatchQueuePtr dispatchQueue, std::uint64_t zoomLevel)
    : _dispatchQueue(dispatchQueue ? std::move(dispatchQueue) : TBDispatchQueuePtr(TBDispatchQueue::mainQueue()))
    , _gridProjection(zoomLevel, OSMRoutingModelGridSize.load())
{
    // Both bounds are exclusive, so zoom levels from 2 to 19 pass.
    hvdebug::compareIntegers(zoomLevel, 1, std::greater<long long>(), "zoomLevel", ">", "1", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(zoomLevel, 20, std::less<long long>(), "zoomLevel", "<", "20", HV_CHECK_SITE(false));
}

void OSMRoutingModel::setUp()
{
    // Reading and downloading have separate tables because a region can be in both at once: when
    // its tile file is missing, the perform block of the readers is itself registered as a
    // completion of the download.
    _regionsScheduled = OSMRoutingImportCompletions::initOnDispatchQueue(_dispatchQueue);
    _regionsReading = OSMRoutingImportCompletions::initOnDispatchQueue(_dispatchQueue);
    _renderer = OSMMapRenderer::initWithModel(shared_from_this());
    // The observers get a weak reference. With a strong one they would keep the model alive, and
    // the destructor, which disposes of them, would not run.
    const std::weak_ptr<OSMRoutingModel> weakSelf = weak_from_this();
    _memoryWarningObserver = HVMemoryWarningObserver::observerWithDistatchQueue(_dispatchQueue, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->reset();
    });
    _networkStateObserver = HVNetworkMonitor::sharedMonitor()->observeStateOnQueue(
        _dispatchQueue, [weakSelf](bool, unsigned state, bool *) {
            if (const auto self = weakSelf.lock())
                self->_networkReachableState = state;
        });
}

OSMRoutingModel::~OSMRoutingModel()
{
    // A model let go without dispose still stops hearing from the monitor.
    if (_networkStateObserver)
        _networkStateObserver->dispose();
    if (_memoryWarningObserver)
        _memoryWarningObserver->dispose();
}

bool OSMRoutingModel::checkQueue() const
{
    if (_dispatchQueue->isCurrentDispatchQueue())
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
}

platform::Error OSMRoutingModel::cancellationError()
{
    return TBExtensions::userCancelledErrorWithFormat(QStringLiteral("userCancelled"));
}

OSMTileIndexCoordinate OSMRoutingModel::regionIndexForCoordinate(CLLocationCoordinate2D coordinate) const
{
    return _gridProjection.tileIndexForCoordinate(coordinate);
}

// Empties the maps and answers everyone who waits with a cancellation. The maps are cleared first,
// so a completion that asks again at once finds no region imported and can start a new load.
// Import requests still waiting in _importerScheduleBlocks are left alone, as is a running
// importer; dispose() deals with both.
void OSMRoutingModel::reset()
{
    checkQueue();
    _identifierToNodes.clear();
    _identifierToWays.clear();
    _gridTilesToWays.clear();
    _regionsImported.clear();
    // The loads they wait for may still end, but would find nobody: they are answered now.
    _regionsScheduled->performAllCompletionHandlersWithError(cancellationError());
    _regionsReading->performAllCompletionHandlersWithError(cancellationError());
}

void OSMRoutingModel::dispose()
{
    _dispatchQueue->synchronouslyDispatchBlock([this] {
        // The exchange lets the first call through and turns later ones into nothing. The flag is
        // up before anyone is answered, so a completion that comes back with another search gets a
        // cancellation and starts no load.
        if (_disposed.exchange(true))
            return;
        reset();
        resetImporter();
        // The waiting requests are moved out before they are answered, so that a call back into
        // the model cannot change the list while it is walked.
        const std::vector<ImportRequest> waiting = std::move(_importerScheduleBlocks);
        _importerScheduleBlocks.clear();
        for (const ImportRequest &request : waiting)
            request.completionHandler({}, request.importOptions, cancellationError());
        if (_memoryWarningObserver)
            _memoryWarningObserver->dispose();
        if (_networkStateObserver)
            _networkStateObserver->dispose();
        // The tables are disposed of after reset() has answered their completions, because their
        // own dispose drops the entries without a call.
        _regionsScheduled->dispose();
        _regionsReading->dispose();
        if (_renderer)
            _renderer->dispose();
    });
}

QVariant OSMRoutingModel::debugQuickLookObject() const
{
    const auto look = [this]() -> QVariant {
        if (_identifierToWays.empty() || !_renderer)
            return QStringLiteral("empty ways");
        return _renderer->debugQuickLookObject();
    };
    // On the model's own queue the block runs directly; a synchronous read there would wait for
    // the very queue it is holding up.
    if (_dispatchQueue->isCurrentDispatchQueue())
        return look();
    return _dispatchQueue->synchronouslyRead(look);
}

// ---- Direct access ----

std::vector<OSMNodePtr> OSMRoutingModel::nodes() const
{
    checkQueue();
    std::vector<OSMNodePtr> nodes;
    nodes.reserve(_identifierToNodes.size());
    for (const auto &[nodeID, node] : _identifierToNodes)
        nodes.push_back(node);
    return nodes;
}

std::vector<OSMWayPtr> OSMRoutingModel::ways() const
{
    checkQueue();
    std::vector<OSMWayPtr> ways;
    ways.reserve(_identifierToWays.size());
    for (const auto &[wayID, way] : _identifierToWays)
        ways.push_back(way);
    return ways;
}

OSMNodePtr OSMRoutingModel::nodeWithID(std::uint64_t nodeID) const
{
    checkQueue();
    const auto found = _identifierToNodes.find(nodeID);
    return found == _identifierToNodes.end() ? nullptr : found->second;
}

OSMWayPtr OSMRoutingModel::wayWithID(std::uint64_t wayID) const
{
    checkQueue();
    const auto found = _identifierToWays.find(wayID);
    return found == _identifierToWays.end() ? nullptr : found->second;
}

// Tells whether at least one node lies in a region that has not been imported. Null nodes are
// passed over, an empty list gives false, and a region whose load is still running counts as
// missing.
bool OSMRoutingModel::needsUpdateWaysForNodes(const std::vector<OSMNodePtr> &nodes) const
{
    checkQueue();
    for (const OSMNodePtr &node : nodes)
        if (node && !_regionsImported.count(keyForRegion(regionIndexForCoordinate(node->coordinate()))))
            return true;
    return false;
}

// The block holds the model weakly because it is handed to the importer, which the model owns: a
// strong reference could make the two keep each other alive. Once the model is gone it finds
// nothing. It has to be called on the model's queue, as nodeWithID checks.
OSMNodeLookup OSMRoutingModel::nodeLookup()
{
    return [weakSelf = weak_from_this()](std::uint64_t nodeID) -> OSMNodePtr {
        const auto self = weakSelf.lock();
        return self ? self->nodeWithID(nodeID) : nullptr;
    };
}

OSMWayLookup OSMRoutingModel::wayLookup()
{
    return [weakSelf = weak_from_this()](std::uint64_t wayID) -> OSMWayPtr {
        const auto self = weakSelf.lock();
        return self ? self->wayWithID(wayID) : nullptr;
    };
}

// ---- Access dispatch ----

void OSMRoutingModel::dispatchWithPriority(OSMRoutingAccessPriority accessPriority, TBDispatchBlock block)
{
    if (!HVEnsureNotNil(block))
        return;
    // The strong reference keeps the model alive until the block has run, however long it waits in
    // a queue.
    const auto self = shared_from_this();
    _dispatchQueue->dynamicallyDispatchBlock([self, accessPriority, block = std::move(block)]() mutable {
        switch (accessPriority) {
        case OSMRoutingAccessPriorityImmediate:
            block();
            return;
        // The request goes into its list, and a separate step is posted that picks what to run
        // when its turn comes, not now. If low A, low B and high C arrive before the first step
        // runs, the three steps run C, A and B. There are as many steps as requests, so a low
        // request is delayed but not lost.
        case OSMRoutingAccessPriorityHigh:
        case OSMRoutingAccessPriorityLow:
            (accessPriority == OSMRoutingAccessPriorityHigh ? self->_highPriorityRequests : self->_lowPriorityRequests)
                .push_back(std::move(block));
            // Each queued request adds one step that runs the most urgent request waiting then.
            self->_dispatchQueue->asynchronouslyDispatchBlock([self] {
                std::deque<TBDispatchBlock> &requests =
                    self->_highPriorityRequests.empty() ? self->_lowPriorityRequests : self->_highPriorityRequests;
                if (requests.empty())
                    return;
                // The block is taken off the list before it runs, because it may itself queue
                // further requests and so change the list.
                const TBDispatchBlock next = std::move(requests.front());
                requests.pop_front();
                next();
            });
            return;
        default:
            // Not a priority: never run.
            return;
        }
    });
}

// ---- Region loads ----

bool OSMRoutingModel::updateModelDataForCoordinate(CLLocationCoordinate2D coordinate, OSMRoutingImportOptions importOptions,
                                                   LoadCompletion completionHandler)
{
    // Returns true when it has taken charge of the completion, which may even have been called
    // already if there is no network. False means that nothing was started and the completion
    // stays uncalled, so the caller goes on with what the maps hold. Each stage clears its own
    // option bit before passing the options on; that is why a search sent again with the remaining
    // options does not load the same region without end.
    checkQueue();
    const OSMTileIndexCoordinate regionIndex = regionIndexForCoordinate(coordinate);
    OSMRoutingImportOptions options = importOptions;
    // A region already imported needs no load unless a reload is asked for. Reload alone starts
    // nothing: it needs the bit for reading or the one for downloading as well.
    if (_regionsImported.count(keyForRegion(regionIndex)) && !(options & OSMRoutingImportOptionReload))
        return false;
    const auto self = shared_from_this();

    if (options & OSMRoutingImportOptionReadTile) {
        options &= ~OSMRoutingImportOptionReadTile;
        // The completion is registered without the read bit, so the options it gets back cannot
        // ask for the read again. A null block means that the region is being read already, and
        // that read will answer this completion too.
        LoadCompletion perform = _regionsReading->addCompletionHandler(std::move(completionHandler), options, regionIndex);
        if (perform)
            OSMTile::loadWaysWithIndexCoordinate(
                regionIndex, nodeLookup(), wayLookup(), _dispatchQueue,
                [self, coordinate, regionIndex, options, perform](const std::vector<OSMWayPtr> &ways,
                                                                 const platform::Error &error) {
                    self->tileReadDidComplete(coordinate, regionIndex, options, perform, ways, error);
                });
        return true;
    }

    if (options & OSMRoutingImportOptionDownload) {
        // Known to be offline, the request is answered within this call. The download bit is still
        // set in the options handed back, as no download was tried.
        if (_networkReachableState.load() == NetworkStateNotReachable) {
            completionHandler({}, options, notConnectedToInternetError());
            return true;
        }
        options &= ~OSMRoutingImportOptionDownload;
        // One importer works at a time. A request for another region has to wait, but one for a
        // region that already has completions in the table joins them below and needs no importer
        // of its own.
        if (_importer && !_regionsScheduled->hasCompletionHandlerAtRegionIndex(regionIndex)) {
            // The download bit was cleared above and is put back here, because the stored request
            // later goes through this method from the start and would otherwise fall through to
            // the final false.
            scheduleImportRequest({coordinate, options | OSMRoutingImportOptionDownload, std::move(completionHandler)});
            return true;
        }
        LoadCompletion perform = _regionsScheduled->addCompletionHandler(std::move(completionHandler), options, regionIndex);
        if (perform) {
            // A perform block means that nobody was waiting for this region, and with an importer
            // running such a request was put on the waiting list above. So no importer is expected
            // here; one that is found all the same is disposed of before its pointer is
            // overwritten.
            if (!HVEnsureNil(_importer))
                resetImporter();
            _importer = OSMJSONImporter::initWithDispatchQueue(_dispatchQueue);
            _importer->setNodeLookupBlock(nodeLookup());
            // The import covers the whole tile around the coordinate, not just its surroundings,
            // because integrateWays marks the whole region as imported afterwards.
            _importer->importCoordinateRegion(
                _gridProjection.tileCoordinateRegionForCoordinate(coordinate), options,
                [self, regionIndex, options, perform](const std::vector<OSMWayPtr> &ways,
                                                     OSMRoutingImportOptions remainingOptions,
                                                     const platform::Error &error) {
                    self->webImportDidComplete(regionIndex, options, perform, ways, remainingOptions, error);
                });
        }
        return true;
    }
    // No source is left to try. The caller answers from the maps, which may hold nothing for this
    // region.
    return false;
}

void OSMRoutingModel::tileReadDidComplete(CLLocationCoordinate2D coordinate, OSMTileIndexCoordinate regionIndex,
                                          OSMRoutingImportOptions importOptions, const LoadCompletion &performBlock,
                                          const std::vector<OSMWayPtr> &ways, const platform::Error &error)
{
    checkQueue();
    // Nobody is left to answer: dispose() has already sent a cancellation to the readers through
    // reset().
    if (_disposed)
        return;
    if (TBExtensions::isNoSuchFileError(error)) {
        // No tile yet: the same load goes on without the read, answering the readers.
        const auto self = shared_from_this();
        _dispatchQueue->asynchronouslyDispatchBlock([self, coordinate, importOptions, performBlock] {
            if (self->_disposed)
                return;
            // The options no longer contain the read bit, so this goes to the download or returns
            // false. In the first case the readers' block becomes a completion of the download and
            // passes its result on to all of them. In the second the region was imported meanwhile
            // or no download was allowed, and the readers are answered with no ways and no error.
            if (!self->updateModelDataForCoordinate(coordinate, importOptions, performBlock))
                performBlock({}, importOptions, platform::Error());
        });
        return;
    }
    if (error) {
        performBlock({}, importOptions, error);
        return;
    }
    // The ways came from the tile file, so the steps that belong to a download are struck out:
    // integrateWays does not write the same tile back, and the readers are not left with options
    // that would start a download.
    const OSMRoutingImportOptions options =
        importOptions
        & ~(OSMRoutingImportOptionWriteTile | OSMRoutingImportOptionDownload | OSMRoutingImportOptionUpdateAltitude);
    integrateWays(ways, regionIndex, options, performBlock);
}

void OSMRoutingModel::webImportDidComplete(OSMTileIndexCoordinate regionIndex, OSMRoutingImportOptions importOptions,
                                           const LoadCompletion &performBlock, const std::vector<OSMWayPtr> &ways,
                                           OSMRoutingImportOptions remainingOptions, const platform::Error &error)
{
    checkQueue();
    if (_disposed)
        return;
    // The error is fetched before resetImporter(), which lets go of the object that holds it.
    const platform::Error altitudeError = _importer ? _importer->altitudeError() : platform::Error();
    // The importer is released before anyone is answered, so a completion that asks for another
    // region can start its import directly. The waiting request taken at the end then finds that
    // importer at work and goes back to the list until it is done.
    resetImporter();
    if (error) {
        performBlock({}, importOptions, error);
    } else {
        OSMRoutingImportOptions options = remainingOptions;
        if (options & OSMRoutingImportOptionUpdateAltitude) {
            // The heights were asked for and did not come: the roads serve without them, but a
            // tile would keep them without heights for good.
            options &= ~OSMRoutingImportOptionWriteTile;
            // The insertion succeeds once per region, so a region whose heights fail on every load
            // is traced the first time and not again.
            if (_regionsLoggedWithoutAltitudes.insert(keyForRegion(regionIndex)).second)
                HVTrace(QStringLiteral("the roads of region (%1, %2, %3) have no heights and are not kept as a tile: %4")
                            .arg(regionIndex.x)
                            .arg(regionIndex.y)
                            .arg(regionIndex.z)
                            .arg(altitudeError.description()));
        }
        integrateWays(ways, regionIndex, options, performBlock);
    }
    // This runs after a failed import as well as after a good one, otherwise one error would leave
    // the waiting requests without anyone to start them.
    performNextImportRequest();
}

void OSMRoutingModel::scheduleImportRequest(ImportRequest request)
{
    checkQueue();
    _importerScheduleBlocks.push_back(std::move(request));
}

void OSMRoutingModel::performNextImportRequest()
{
    checkQueue();
    if (_importerScheduleBlocks.empty())
        return;
    // The newest request goes first: with A, B and C waiting in that order, C is taken, then B,
    // then A.
    ImportRequest request = std::move(_importerScheduleBlocks.back());
    _importerScheduleBlocks.pop_back();
    const auto self = shared_from_this();
    // The request gets a later turn on the queue, so the completions of the import that just ended
    // have returned by then. The region may have been loaded or the model disposed of in between,
    // and both cases are checked again when the block runs.
    _dispatchQueue->asynchronouslyDispatchBlock([self, request = std::move(request)] {
        if (self->_disposed) {
            request.completionHandler({}, request.importOptions, cancellationError());
            return;
        }
        if (!self->updateModelDataForCoordinate(request.coordinate, request.importOptions, request.completionHandler))
            request.completionHandler({}, request.importOptions, platform::Error());
        // A request that started no import (its region was loaded meanwhile, the network went,
        // or it joined another load) would leave the older ones waiting for an import that never
        // ends: the next one goes on.
        if (!self->_importer)
            self->performNextImportRequest();
    });
}

// Clearing the pointer matters as much as the dispose call: an empty _importer is what tells
// updateModelDataForCoordinate and performNextImportRequest that a new import may start.
void OSMRoutingModel::resetImporter()
{
    if (_importer)
        _importer->dispose();
    _importer.reset();
}

// ---- Integration ----

void OSMRoutingModel::integrateWays(const std::vector<OSMWayPtr> &ways, OSMTileIndexCoordinate regionIndex,
                                    OSMRoutingImportOptions importOptions, const LoadCompletion &completionHandler)
{
    // The order counts: the ways are merged, the tile is written, the region is marked, and the
    // completion comes last. A completion often repeats its search at once, and has to find the
    // region marked and its ways in the maps.
    checkQueue();
    OSMRoutingImportOptions options = importOptions;
    platform::Error error;
    // If the merge fails, the region stays unmarked, so the next request for it tries a load
    // again.
    if (!mergeWays(ways, &error)) {
        completionHandler({}, options, error);
        return;
    }
    if (options & OSMRoutingImportOptionWriteTile) {
        options &= ~OSMRoutingImportOptionWriteTile;
        OSMTile::initWithIndexCoordinate(regionIndex, ways)->writeToDisk();
    }
    // What counts is that the key exists, not the number kept under it. A region without any ways
    // is stored with 0 and is imported all the same, so open water, say, is not loaded anew on
    // every request.
    _regionsImported[keyForRegion(regionIndex)] = ways.size();
    completionHandler(ways, options, platform::Error());
}

platform::Error OSMRoutingModel::makeErrorForModelCacheVersionConflicWithObject(const OSMWayPtr &way) const
{
    QVariantMap info{
        {platform::Error::LocalizedDescriptionKey, QStringLiteral("outdated model cache object")},
        {platform::Error::LocalizedFailureReasonKey,
         QStringLiteral("attempt to import newer object version while chached version is existing")},
        {platform::Error::LocalizedRecoverySuggestionKey, QStringLiteral("reset cache and reload data")}};
    if (way)
        info.insert(QStringLiteral("wayID"), qulonglong(way->wayID()));
    return platform::Error(OSMErrorsDomain, OSMErrorCodeOutdatedModelCacheObject, info);
}

bool OSMRoutingModel::mergeWays(const std::vector<OSMWayPtr> &ways, platform::Error *)
{
    checkQueue();
    for (const OSMWayPtr &way : ways) {
        if (!way)
            continue;
        // A number not seen before, or the same object again, goes straight to the insertion
        // below. Another object with a known number is either a second copy of the loaded way or a
        // different version of it, and its nodes decide which.
        const auto found = _identifierToWays.find(way->wayID());
        if (found != _identifierToWays.end() && found->second != way) {
            const OSMWayPtr loaded = found->second;
            // This compares the node objects in their order, not their coordinates. The lookups
            // given to the loads let a new copy refer to the nodes already loaded, and that is
            // what makes two copies of a way equal here.
            if (loaded->nodes() == way->nodes()) {
                // The same way again (a way of several regions comes with each): the loaded
                // object stays, so that what callers hold remains the model's, and its nodes,
                // which the new copy claimed, list it again.
                for (const OSMNodePtr &node : loaded->nodes())
                    node->addWay(loaded);
                appendWayToRegionCache(loaded);
                continue;
            }
            // A newer version of the way (or an older tile file): it takes the loaded one's
            // place, so that the region loads rather than failing on every request.
            HVTrace(makeErrorForModelCacheVersionConflicWithObject(way).description());
            // The old way is taken off its nodes and tiles while its own node list can still say
            // where it was filed. If it passed tiles A and B and the new version passes A alone,
            // the insertion below would replace the entry in A, but B would go on returning the
            // old way.
            for (const OSMNodePtr &node : loaded->nodes())
                node->removeWay(loaded.get());
            removeWayFromRegionCache(loaded);
        }
        _identifierToWays[way->wayID()] = way;
        appendWayToRegionCache(way);
        mergeNodes(way->nodes(), nullptr);
    }
    return true;
}

bool OSMRoutingModel::mergeNodes(const std::vector<OSMNodePtr> &nodes, platform::Error *)
{
    checkQueue();
    // A node already known under its number keeps its place, so node objects held by callers and
    // by loaded ways stay the ones the model returns.
    for (const OSMNodePtr &node : nodes)
        if (node)
            _identifierToNodes.try_emplace(node->nodeID(), node);
    return true;
}

// ---- Region index ----

std::vector<OSMRoutingModel::RegionKey> OSMRoutingModel::regionKeysForWay(const OSMWay &way) const
{
    // Lists the tiles a way passes, without repeats. A way with fewer than two nodes has no
    // segment and gets no tile, so it can be found by number but not by region.
    std::vector<RegionKey> keys;
    const std::vector<OSMNodePtr> &nodes = way.nodes();
    if (nodes.size() < 2)
        return keys;
    const auto addKey = [&keys](const RegionKey &key) {
        // A way passes few tiles, mostly one after the other.
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    };
    // The tiles are gathered segment by segment, because one box around a long diagonal way would
    // take in many tiles the way never comes near. A segment's box may still include a tile it
    // merely passes by; that costs an extra entry but misses none it crosses.
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const CLLocationCoordinate2D a = nodes[i - 1]->coordinate();
        const CLLocationCoordinate2D b = nodes[i]->coordinate();
        const double latitudeSpan = std::abs(a.latitude - b.latitude);
        const double longitudeSpan = std::abs(a.longitude - b.longitude);
        // The region is given as centre and span: latitudes 50.0 and 50.2 become a centre of 50.1
        // with a span of 0.2.
        const GeoLocationRegion box{{std::min(a.latitude, b.latitude) + latitudeSpan / 2,
                                     std::min(a.longitude, b.longitude) + longitudeSpan / 2},
                                    {latitudeSpan, longitudeSpan}};
        const GeoLocationIndexRegion tiles = _gridProjection.tileIndexRegionForCoordinateRegion(box);
        if (tiles.horizontalWidth == 0 && tiles.verticalWidth == 0) {
            // The common case, a segment shorter than a tile: its centre's tile alone.
            addKey(keyForRegion(tiles.center));
            continue;
        }
        GeoLocationIndexCoordinateIterateWithRegion(
            tiles, [&](GeoLocationIndexCoordinate tile, std::uint64_t, bool &) { addKey(keyForRegion(tile)); });
    }
    return keys;
}

void OSMRoutingModel::appendWayToRegionCache(const OSMWayPtr &way)
{
    checkQueue();
    if (!way)
        return;
    // The way is filed under every tile it passes, so a search has to read just the tile of its
    // coordinate. The entries are keyed by the way's number, and filing the same way twice leaves
    // one.
    for (const RegionKey &key : regionKeysForWay(*way))
        _gridTilesToWays[key][way->wayID()] = way;
}

void OSMRoutingModel::removeWayFromRegionCache(const OSMWayPtr &way)
{
    for (const RegionKey &key : regionKeysForWay(*way)) {
        const auto tile = _gridTilesToWays.find(key);
        if (tile == _gridTilesToWays.end())
            continue;
        const auto entry = tile->second.find(way->wayID());
        // The entry goes only if it still holds this very object, since another version may have
        // been filed under the same number. A tile left empty stays in the map and reads the same
        // as a missing one.
        if (entry != tile->second.end() && entry->second == way)
            tile->second.erase(entry);
    }
}

std::vector<OSMWayPtr> OSMRoutingModel::waysInRegionCacheForIndexCoordinate(OSMTileIndexCoordinate regionIndex) const
{
    return waysInRegion(regionIndex, std::nullopt);
}

std::vector<OSMWayPtr> OSMRoutingModel::waysInRegionCacheForIndexCoordinate(OSMTileIndexCoordinate regionIndex,
                                                                            OSMWayTypes wayTypes) const
{
    return waysInRegion(regionIndex, wayTypes);
}

// Without way types all ways of the tile are returned. That differs from passing zero, which
// shares no bit with any way and gives an empty list.
std::vector<OSMWayPtr> OSMRoutingModel::waysInRegion(OSMTileIndexCoordinate regionIndex,
                                                     std::optional<OSMWayTypes> wayTypes) const
{
    checkQueue();
    std::vector<OSMWayPtr> ways;
    const auto tile = _gridTilesToWays.find(keyForRegion(regionIndex));
    if (tile == _gridTilesToWays.end())
        return ways;
    ways.reserve(tile->second.size());
    for (const auto &[wayID, way] : tile->second)
        if (!wayTypes || (way->wayTypes() & *wayTypes))
            ways.push_back(way);
    return ways;
}

// ---- Queries ----

void OSMRoutingModel::segmentsNearCoordinate(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                                             OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                                             SegmentsCompletion completionHandler)
{
    if (!HVEnsureNotNil(completionHandler))
        return;
    const auto self = shared_from_this();
    dispatchWithPriority(accessPriority, [self, coordinate, wayTypes, accuracy, importOptions, accessPriority,
                                          completionHandler = std::move(completionHandler)] {
        self->segmentsNearCoordinateNow(coordinate, wayTypes, accuracy, importOptions, accessPriority, completionHandler);
    });
}

// When the region has to be loaded, this method runs twice. The first run starts the load and
// returns; the load's completion then sends the search through the priority queue again with the
// remaining options, and the second run finds the region and measures. Options that no longer ask
// for a load are what ends the cycle.
void OSMRoutingModel::segmentsNearCoordinateNow(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                                                OSMRoutingImportOptions importOptions,
                                                OSMRoutingAccessPriority accessPriority,
                                                const SegmentsCompletion &completionHandler)
{
    if (_disposed) {
        completionHandler({}, cancellationError());
        return;
    }
    const auto self = shared_from_this();
    const bool loading = updateModelDataForCoordinate(
        coordinate, importOptions,
        [self, coordinate, wayTypes, accuracy, accessPriority, completionHandler](
            const std::vector<OSMWayPtr> &, OSMRoutingImportOptions remainingOptions, const platform::Error &error) {
            // Having no error is not enough: the model may have been disposed of by the time the
            // load answers, and the caller is then told of a cancellation.
            if (self->_disposed || error) {
                completionHandler({}, error ? error : cancellationError());
                return;
            }
            self->segmentsNearCoordinate(coordinate, wayTypes, accuracy, remainingOptions, accessPriority,
                                         completionHandler);
        });
    if (loading)
        return;
    const MKMapPoint point = MKMapPointForCoordinate(coordinate);
    const double mapPointsPerMeter = mapPointsPerMeterNear(coordinate);
    std::vector<OSMSegmentPtr> segments;
    // The region's ways are read where they are kept: a route request snaps both of its ends,
    // and copying every way of a region first would cost it more than a short search.
    const auto tile = _gridTilesToWays.find(keyForRegion(regionIndexForCoordinate(coordinate)));
    // A region without ways is a valid answer, so the caller gets an empty list and no error.
    if (tile == _gridTilesToWays.end()) {
        completionHandler(segments, platform::Error());
        return;
    }
    for (const auto &[wayID, way] : tile->second) {
        if (!(way->wayTypes() & wayTypes))
            continue;
        MKMapPointPathDistanceRange result;
        const std::shared_ptr<MKMapPointPath> path = way->mapPointPath();
        if (liesFartherThan(*path, point, accuracy, mapPointsPerMeter))
            continue;
        // A way adds at most one segment, the one at its nearest point, which goes along as the
        // segment's coordinate. The direction stays unknown, as nearness alone does not tell it.
        // The comparison is strict, so a way exactly at the accuracy is left out. The list is not
        // sorted by distance.
        if (path->getDistanceToPoint(point, accuracy, &result) && result.distance < accuracy)
            segments.push_back(OSMSegment::initWithWay(way, result.secondRange.location, OSMSegmentDirectionUnknown,
                                                       MKCoordinateForMapPoint(result.point)));
    }
    completionHandler(segments, platform::Error());
}

void OSMRoutingModel::segmentNearCoordinate(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                                            OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                                            SegmentCompletion completionHandler)
{
    if (!HVEnsureNotNil(completionHandler))
        return;
    const auto self = shared_from_this();
    dispatchWithPriority(accessPriority, [self, coordinate, wayTypes, accuracy, importOptions, accessPriority,
                                          completionHandler = std::move(completionHandler)] {
        self->segmentNearCoordinateNow(coordinate, wayTypes, accuracy, importOptions, accessPriority, completionHandler);
    });
}

// Works through a load and a second run in the same way as segmentsNearCoordinateNow, but keeps
// just the nearest way.
void OSMRoutingModel::segmentNearCoordinateNow(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                                               OSMRoutingImportOptions importOptions,
                                               OSMRoutingAccessPriority accessPriority,
                                               const SegmentCompletion &completionHandler)
{
    if (_disposed) {
        completionHandler(nullptr, cancellationError());
        return;
    }
    const auto self = shared_from_this();
    const bool loading = updateModelDataForCoordinate(
        coordinate, importOptions,
        [self, coordinate, wayTypes, accuracy, accessPriority, completionHandler](
            const std::vector<OSMWayPtr> &, OSMRoutingImportOptions remainingOptions, const platform::Error &error) {
            if (self->_disposed || error) {
                completionHandler(nullptr, error ? error : cancellationError());
                return;
            }
            self->segmentNearCoordinate(coordinate, wayTypes, accuracy, remainingOptions, accessPriority,
                                        completionHandler);
        });
    if (loading)
        return;
    const MKMapPoint point = MKMapPointForCoordinate(coordinate);
    // The limit starts at the accuracy and shrinks with each nearer way, so the cheap box test
    // rules out more as the loop goes on. With an accuracy of 50 and ways at 30, 40 and 20 metres,
    // the first lowers it to 30, the second is passed over and the third wins with 20.
    double best = accuracy;
    OSMWayPtr bestWay;
    MKMapPointPathDistanceRange bestResult;
    const double mapPointsPerMeter = mapPointsPerMeterNear(coordinate);
    for (const OSMWayPtr &way : waysInRegion(regionIndexForCoordinate(coordinate), wayTypes)) {
        MKMapPointPathDistanceRange result;
        const std::shared_ptr<MKMapPointPath> path = way->mapPointPath();
        if (liesFartherThan(*path, point, best, mapPointsPerMeter))
            continue;
        // The first of equally near ways stays.
        if (path->getDistanceToPoint(point, best, &result) && result.distance < best) {
            best = result.distance;
            bestWay = way;
            bestResult = result;
        }
    }
    // Finding no way within the accuracy is not an error: the caller gets a null segment with an
    // empty error and has to check the segment itself.
    completionHandler(bestWay ? OSMSegment::initWithWay(bestWay, bestResult.secondRange.location, OSMSegmentDirectionUnknown,
                                                        MKCoordinateForMapPoint(bestResult.point))
                              : nullptr,
                      platform::Error());
}

void OSMRoutingModel::wayNearCoordinate(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                                        OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                                        WayCompletion completionHandler)
{
    if (!HVEnsureNotNil(completionHandler))
        return;
    const auto self = shared_from_this();
    dispatchWithPriority(accessPriority, [self, coordinate, wayTypes, accuracy, importOptions, accessPriority,
                                          completionHandler = std::move(completionHandler)] {
        // The search is handed to segmentNearCoordinate, which queues it once more with the same
        // priority, so a way search waits for two turns. A null segment becomes a null way, and
        // the error is passed on unchanged.
        self->segmentNearCoordinate(coordinate, wayTypes, accuracy, importOptions, accessPriority,
                                    [completionHandler](const OSMSegmentPtr &segment, const platform::Error &error) {
                                        completionHandler(segment ? segment->way() : nullptr, error);
                                    });
    });
}

void OSMRoutingModel::waysInCoordinateRegion(const GeoLocationRegion &region, OSMWayTypes wayTypes,
                                             OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                                             WaysCompletion completionHandler)
{
    if (!HVEnsureNotNil(completionHandler))
        return;
    const auto self = shared_from_this();
    dispatchWithPriority(accessPriority, [self, region, wayTypes, importOptions,
                                          completionHandler = std::move(completionHandler)] {
        self->waysInCoordinateRegionNow(region, wayTypes, importOptions, completionHandler);
    });
}

// Goes through the region's tiles one after the other: the next tile begins when next() is called,
// which for a tile that needs loading is after its load. The result map is shared by these steps
// and by the final block, and so outlives this call.
void OSMRoutingModel::waysInCoordinateRegionNow(const GeoLocationRegion &region, OSMWayTypes wayTypes,
                                                OSMRoutingImportOptions importOptions,
                                                const WaysCompletion &completionHandler)
{
    if (_disposed) {
        completionHandler({}, cancellationError());
        return;
    }
    const auto self = shared_from_this();
    // By number: a way of several tiles counts once.
    const auto result = std::make_shared<std::map<std::uint64_t, OSMWayPtr>>();
    _gridProjection.asynchronouslyEnumerateIndexCoordinatesForCoordinateRegion(
        region,
        [self, result, wayTypes, importOptions](GeoLocationIndexCoordinate tile, const MVProjection::Continuation &next) {
            // Used on both paths, for a tile that was in memory and for one just loaded. After a
            // load the tile is read directly, without going through the priority queue again.
            const auto addTile = [self, result, wayTypes, tile] {
                for (const OSMWayPtr &way : self->waysInRegion(tile, wayTypes))
                    result->try_emplace(way->wayID(), way);
            };
            if (self->_disposed) {
                // Passing true ends the enumeration, and the error then reaches the final block
                // below.
                next(true, cancellationError());
                return;
            }
            // The load takes a coordinate, so the tile's index is turned into one, which
            // updateModelDataForCoordinate maps back to its region.
            const bool loading = self->updateModelDataForCoordinate(
                self->_gridProjection.coordinateForTileIndex(tile), importOptions,
                [self, addTile, next](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions, const platform::Error &error) {
                    if (self->_disposed || error) {
                        next(true, error ? error : cancellationError());
                        return;
                    }
                    addTile();
                    next(false, platform::Error());
                });
            if (loading)
                return;
            addTile();
            next(false, platform::Error());
        },
        [result, completionHandler](bool finished, const platform::Error &error) {
            // One failed tile fails the whole request: the ways gathered from earlier tiles are
            // dropped and the caller gets the error alone.
            if (!finished && error) {
                completionHandler({}, error);
                return;
            }
            std::vector<OSMWayPtr> ways;
            ways.reserve(result->size());
            for (const auto &[wayID, way] : *result)
                ways.push_back(way);
            completionHandler(ways, platform::Error());
        });
}

void OSMRoutingModel::updateWaysForNode(const OSMNodePtr &node, OSMRoutingImportOptions importOptions,
                                        OSMRoutingAccessPriority accessPriority, ErrorCompletion completionHandler)
{
    if (!HVEnsureNotNil(completionHandler) || !HVEnsureNotNil(node))
        return;
    const auto self = shared_from_this();
    dispatchWithPriority(accessPriority, [self, node, importOptions, accessPriority,
                                          completionHandler = std::move(completionHandler)] {
        self->updateWaysForNodeNow(node, importOptions, accessPriority, completionHandler);
    });
}

// Loads the region around the node and reports just success or failure; the ways reach the caller
// through the model's maps. After a load the request is sent again with the remaining options, and
// that second run ends below.
void OSMRoutingModel::updateWaysForNodeNow(const OSMNodePtr &node, OSMRoutingImportOptions importOptions,
                                           OSMRoutingAccessPriority accessPriority, const ErrorCompletion &completionHandler)
{
    if (_disposed) {
        completionHandler(cancellationError());
        return;
    }
    const auto self = shared_from_this();
    const bool loading = updateModelDataForCoordinate(
        node->coordinate(), importOptions,
        [self, node, accessPriority, completionHandler](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions remainingOptions,
                                                        const platform::Error &error) {
            if (self->_disposed || error) {
                completionHandler(error ? error : cancellationError());
                return;
            }
            self->updateWaysForNode(node, remainingOptions, accessPriority, completionHandler);
        });
    // There was nothing to load, either because the region is in memory or because the options
    // name no source. Both count as success.
    if (!loading)
        completionHandler(platform::Error());
}

void OSMRoutingModel::updateWaysForNodes(const std::vector<OSMNodePtr> &nodes, OSMRoutingImportOptions importOptions,
                                         OSMRoutingAccessPriority accessPriority, ErrorCompletion completionHandler)
{
    if (!HVEnsureNotNil(completionHandler))
        return;
    // With no nodes the tally below would get no answer and so never call back, so the completion
    // is called here.
    if (!HVEnsure(!nodes.empty())) {
        completionHandler(platform::Error());
        return;
    }
    const auto self = shared_from_this();
    dispatchWithPriority(accessPriority, [self, nodes, importOptions, accessPriority,
                                          completionHandler = std::move(completionHandler)] {
        // The count and the errors are shared by the callbacks of all nodes. A failure does not
        // stop the others: of three nodes with the second failing, the count still runs to 3, and
        // the completion is then called once with an error made from the one collected. Nodes of
        // the same region share its load through the completion tables.
        struct Tally
        {
            std::size_t answered = 0;
            QList<platform::Error> errors;
        };
        const auto tally = std::make_shared<Tally>();
        const QString origin = QStringLiteral("%1:%2").arg(QString::fromUtf8(__FILE__)).arg(__LINE__);
        for (const OSMNodePtr &node : nodes)
            self->updateWaysForNode(node, importOptions, accessPriority,
                                    [tally, count = nodes.size(), origin, completionHandler](const platform::Error &error) {
                                        if (error)
                                            tally->errors.append(error);
                                        if (++tally->answered != count)
                                            return;
                                        completionHandler(tally->errors.isEmpty()
                                                              ? platform::Error()
                                                              : TBExtensions::ensureErrorWithErrors(tally->errors, origin));
                                    });
    });
}

std::uint64_t OSMRoutingModel::updateCount()
{
    const auto self = shared_from_this();
    dispatchWithPriority(OSMRoutingAccessPriorityImmediate, [self] { self->computeUpdateCount(); });
    // The value is read right after the dispatch. If the block has not run by then, the result is
    // the figure of an earlier computation; the atomic makes it readable from any thread.
    return _lazyUpdateCount.load();
}

void OSMRoutingModel::computeUpdateCount()
{
    checkQueue();
    // Counts loads, not callers: a region with five completions waiting adds one. Two requests on
    // the waiting list, one region downloading and three being read give 6. A region whose missing
    // tile led to a download is in both tables until that download ends, and counts in each.
    _lazyUpdateCount = _importerScheduleBlocks.size() + _regionsScheduled->count() + _regionsReading->count();
}

// ---- Tile files from anywhere ----

bool OSMRoutingModel::importCachedDataAtURL(const QUrl &url, OSMTileIndexCoordinate regionIndex)
{
    checkQueue();
    const std::unique_ptr<QFile> file = platform::FileData::open(url.toLocalFile());
    if (!file)
        return false;
    const qint64 size = file->size();
    // An empty file is not mapped, and a mapping may fail; in both cases the bytes are read into
    // memory instead.
    uchar *mapped = size > 0 ? file->map(0, size) : nullptr;
    // fromRawData does not copy, so the bytes live in the mapping. The ways therefore have to be
    // decoded before the unmap below, and neither the data nor the tile may be read after it.
    const QByteArray data = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size))
                                   : file->readAll();
    const OSMTilePtr tile = OSMTile::initWithData(data, regionIndex);
    const std::vector<OSMWayPtr> ways =
        tile ? tile->filterDecodedWaysWithNodeLookup(nodeLookup(), wayLookup()) : std::vector<OSMWayPtr>();
    if (mapped)
        file->unmap(mapped);
    // Unlike a load that brings no ways, a file without any leaves the region unmarked, so a later
    // request can still load it.
    if (ways.empty())
        return false;
    // No options are set, so no tile is written. The ways are in the maps when this returns, and
    // the result goes back as the return value, which leaves the completion with nothing to do.
    integrateWays(ways, regionIndex, 0, [](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions, const platform::Error &) {});
    return true;
}
