#pragma once

#include "OSMNetworkTypes.h"
#include "OSMTile.h"

#include "CLLocationCoordinate2D.h"
#include "GeoLocationRegion.h"
#include "MVProjection.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class HVMemoryWarningObserver;
class HVNetworkMonitorObserver;
class OSMJSONImporter;
class OSMMapRenderer;
class OSMRoutingImportCompletions;

// The grid of the shared routing model: zoom level and extent (tile size in pixels), so that its
// regions are the web-mercator tiles of zoom 13. Read when a model or its projection is made.
extern std::atomic<std::uint64_t> OSMRoutingModelGridDefaultZoomLevel;
extern std::atomic<std::uint64_t> OSMRoutingModelGridSize;

// The in-memory OSM road network on which the road router, the route service, the renderer and
// the roads overlay work. It is loaded region by region, a region being one tile of the grid:
// when a query needs the roads around a coordinate, the model loads that coordinate's region
// once, from the routing-tile cache when a tile file exists, else from the Overpass interpreter
// (one import at a time, the newest waiting region first), merges its ways and nodes into its
// tables and its region index, writes a downloaded region back to the tile cache, and then
// answers. Many requests for one region share one load.
//
// All state lives on the model's serial queue; the queries may be called from any queue and
// answer on the model's queue. Nodes and ways are plain objects (a city holds some hundred
// thousand nodes) kept in plain tables.
//
// A way that is loaded already and arrives again with the same nodes (a way of several regions
// comes with each) stays the loaded object; one that arrives with other nodes (OSM changed it
// meanwhile, or a tile file is older than a download) takes the place of the loaded one
// everywhere. Either way the region loads. Callers waiting for a load when the model is reset or disposed are answered
// with the cancellation error (Cocoa 3072, "userCancelled") rather than left waiting.
//
// When the elevation service fails during an import (no elevation tile there, or the service out
// of reach), the region loads and routes without heights, logged once per region, but is not
// written as a routing tile: a later load downloads it again and asks for the heights again.
class OSMRoutingModel : public std::enable_shared_from_this<OSMRoutingModel>
{
public:
    // (ways, remaining import options, error or none) of a region load.
    using LoadCompletion = std::function<void(const std::vector<OSMWayPtr> &ways, OSMRoutingImportOptions remainingOptions,
                                              const platform::Error &error)>;
    using WayCompletion = std::function<void(const OSMWayPtr &way, const platform::Error &error)>;
    using SegmentCompletion = std::function<void(const OSMSegmentPtr &segment, const platform::Error &error)>;
    using SegmentsCompletion = std::function<void(const std::vector<OSMSegmentPtr> &segments, const platform::Error &error)>;
    using WaysCompletion = std::function<void(const std::vector<OSMWayPtr> &ways, const platform::Error &error)>;
    using ErrorCompletion = std::function<void(const platform::Error &error)>;

    // Network states of the monitor: 0 unknown, 1 not reachable, 2 reachable, 3 cellular.
    static constexpr std::uint64_t NetworkStateNotReachable = 1;
    // The cancellation answer of callers whose load a reset or dispose dropped.
    static constexpr qint64 UserCancelledErrorCode = 3072;

    // The model of the system: on the serial queue "OSMRoutingModel.private", at the grid's zoom
    // level; made once.
    static const std::shared_ptr<OSMRoutingModel> &sharedModel();
    // A model on the queue (the main-queue wrapper when none) at the zoom level (expected
    // between 2 and 19).
    static std::shared_ptr<OSMRoutingModel> initWithDispatchQueue(TBDispatchQueuePtr dispatchQueue, std::uint64_t zoomLevel);
    OSMRoutingModel(TBDispatchQueuePtr dispatchQueue, std::uint64_t zoomLevel);
    ~OSMRoutingModel();
    OSMRoutingModel(const OSMRoutingModel &) = delete;
    OSMRoutingModel &operator=(const OSMRoutingModel &) = delete;

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    const MVProjection &gridProjection() const { return _gridProjection; }
    // The region of a coordinate: its tile in the model's grid.
    OSMTileIndexCoordinate regionIndexForCoordinate(CLLocationCoordinate2D coordinate) const;
    // The network state the monitor last reported.
    std::uint64_t networkReachableState() const { return _networkReachableState.load(); }
    std::uint64_t lazyUpdateCount() const { return _lazyUpdateCount.load(); }

    // ---- Lifecycle (model queue) ----
    // Forgets every node, way, region and loaded mark, and answers the callers waiting for a
    // load with the cancellation error. An import under way goes on and is integrated when it
    // arrives; requests waiting for the importer stay.
    void reset();
    // Resets on the model's queue (waiting for it), answers the requests waiting for the
    // importer with the cancellation error, disposes of the importer and the observers. Later
    // queries are answered with the cancellation error.
    void dispose();
    bool isDisposed() const { return _disposed.load(); }

    // ---- Inspection ----
    // The model's own renderer, made with the model and disposed with it; the road searches hand
    // it what they want to see drawn.
    const std::shared_ptr<OSMMapRenderer> &renderer() const { return _renderer; }
    // The renderer's picture of all ways (a QImage) when the model has ways, else the text
    // "empty ways". Waits for the model's queue when called elsewhere.
    QVariant debugQuickLookObject() const;

    // ---- Direct access: on the model queue only ----
    std::vector<OSMNodePtr> nodes() const;
    std::vector<OSMWayPtr> ways() const;
    OSMNodePtr nodeWithID(std::uint64_t nodeID) const;
    OSMWayPtr wayWithID(std::uint64_t wayID) const;
    // Whether the region of one of the nodes is not loaded.
    bool needsUpdateWaysForNodes(const std::vector<OSMNodePtr> &nodes) const;

    // ---- Queries: any queue; each goes through the access dispatch and answers on the model
    // queue ----
    // The way nearest to the coordinate within the accuracy (metres) among the ways of its region
    // that share a bit with the way types; null when none is.
    void wayNearCoordinate(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                           OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                           WayCompletion completionHandler);
    // The segment of that way that holds the nearest point, with the point as its coordinate.
    void segmentNearCoordinate(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                               OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                               SegmentCompletion completionHandler);
    // One such segment per way of the region that comes closer than the accuracy.
    void segmentsNearCoordinate(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                                OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                                SegmentsCompletion completionHandler);
    // The ways of every region of the coordinate region that share a bit with the way types,
    // the regions loaded one after the other.
    void waysInCoordinateRegion(const GeoLocationRegion &region, OSMWayTypes wayTypes, OSMRoutingImportOptions importOptions,
                                OSMRoutingAccessPriority accessPriority, WaysCompletion completionHandler);
    // Loads the region of the node (or of every node) and answers none or the error (for many
    // nodes one error combining all).
    void updateWaysForNode(const OSMNodePtr &node, OSMRoutingImportOptions importOptions,
                           OSMRoutingAccessPriority accessPriority, ErrorCompletion completionHandler);
    void updateWaysForNodes(const std::vector<OSMNodePtr> &nodes, OSMRoutingImportOptions importOptions,
                            OSMRoutingAccessPriority accessPriority, ErrorCompletion completionHandler);
    // Schedules a count of the pending loads and answers the last one (the fresh one on the
    // model queue).
    std::uint64_t updateCount();

    // ---- Steps (model queue) ----
    // 0: the block at once (synchronously on the model queue, else later on it); 1 and 2: queued,
    // every waiting 1 before any 2, each priority in the order of arrival; any other: dropped.
    void dispatchWithPriority(OSMRoutingAccessPriority accessPriority, TBDispatchBlock block);
    // Starts or joins the load of the coordinate's region. True when the completion will be
    // called; false when nothing is to be loaded (the caller goes on; the completion is dropped).
    bool updateModelDataForCoordinate(CLLocationCoordinate2D coordinate, OSMRoutingImportOptions importOptions,
                                      LoadCompletion completionHandler);
    void integrateWays(const std::vector<OSMWayPtr> &ways, OSMTileIndexCoordinate regionIndex,
                       OSMRoutingImportOptions importOptions, const LoadCompletion &completionHandler);
    bool mergeWays(const std::vector<OSMWayPtr> &ways, platform::Error *error);
    bool mergeNodes(const std::vector<OSMNodePtr> &nodes, platform::Error *error);
    // The "outdated model cache object" error of the way (OSMErrorsDomain, code 3).
    platform::Error makeErrorForModelCacheVersionConflicWithObject(const OSMWayPtr &way) const;
    std::vector<OSMWayPtr> waysInRegionCacheForIndexCoordinate(OSMTileIndexCoordinate regionIndex) const;
    std::vector<OSMWayPtr> waysInRegionCacheForIndexCoordinate(OSMTileIndexCoordinate regionIndex, OSMWayTypes wayTypes) const;
    void appendWayToRegionCache(const OSMWayPtr &way);

    // Reads a tile file from any URL, filters it as a tile read does and integrates its ways into
    // the region; false when no way is left. On the model queue.
    bool importCachedDataAtURL(const QUrl &url, OSMTileIndexCoordinate regionIndex);

private:
    struct RegionKey
    {
        std::int64_t x;
        std::int64_t y;
        friend bool operator==(const RegionKey &, const RegionKey &) = default;
    };
    struct RegionKeyHash
    {
        std::size_t operator()(const RegionKey &key) const noexcept
        {
            return std::hash<std::int64_t>()(key.x) * 31 + std::hash<std::int64_t>()(key.y);
        }
    };
    // A region load waiting for the importer.
    struct ImportRequest
    {
        CLLocationCoordinate2D coordinate;
        OSMRoutingImportOptions importOptions;
        LoadCompletion completionHandler;
    };
    // By number, so that every walk over a region gives the same order.
    using WaySet = std::map<std::uint64_t, OSMWayPtr>;

    static RegionKey keyForRegion(OSMTileIndexCoordinate regionIndex) { return {regionIndex.x, regionIndex.y}; }
    bool checkQueue() const;
    void setUp();
    OSMNodeLookup nodeLookup();
    OSMWayLookup wayLookup();
    void tileReadDidComplete(CLLocationCoordinate2D coordinate, OSMTileIndexCoordinate regionIndex,
                             OSMRoutingImportOptions importOptions, const LoadCompletion &performBlock,
                             const std::vector<OSMWayPtr> &ways, const platform::Error &error);
    void webImportDidComplete(OSMTileIndexCoordinate regionIndex, OSMRoutingImportOptions importOptions,
                              const LoadCompletion &performBlock, const std::vector<OSMWayPtr> &ways,
                              OSMRoutingImportOptions remainingOptions, const platform::Error &error);
    void scheduleImportRequest(ImportRequest request);
    void performNextImportRequest();
    void resetImporter();
    // The tiles the way's segments lie in, as the region index files it.
    std::vector<RegionKey> regionKeysForWay(const OSMWay &way) const;
    void removeWayFromRegionCache(const OSMWayPtr &way);
    std::vector<OSMWayPtr> waysInRegion(OSMTileIndexCoordinate regionIndex, std::optional<OSMWayTypes> wayTypes) const;
    // The query steps that run after the access dispatch.
    void segmentsNearCoordinateNow(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                                   OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                                   const SegmentsCompletion &completionHandler);
    void segmentNearCoordinateNow(CLLocationCoordinate2D coordinate, OSMWayTypes wayTypes, double accuracy,
                                  OSMRoutingImportOptions importOptions, OSMRoutingAccessPriority accessPriority,
                                  const SegmentCompletion &completionHandler);
    void waysInCoordinateRegionNow(const GeoLocationRegion &region, OSMWayTypes wayTypes,
                                   OSMRoutingImportOptions importOptions, const WaysCompletion &completionHandler);
    void updateWaysForNodeNow(const OSMNodePtr &node, OSMRoutingImportOptions importOptions,
                              OSMRoutingAccessPriority accessPriority, const ErrorCompletion &completionHandler);
    void computeUpdateCount();
    static platform::Error cancellationError();

    std::atomic<bool> _disposed{false};
    TBDispatchQueuePtr _dispatchQueue;
    MVProjection _gridProjection;
    // Queued access requests of priority 1 and 2.
    std::deque<TBDispatchBlock> _highPriorityRequests;
    std::deque<TBDispatchBlock> _lowPriorityRequests;
    std::unordered_map<std::uint64_t, OSMNodePtr> _identifierToNodes;
    std::unordered_map<std::uint64_t, OSMWayPtr> _identifierToWays;
    // Region → the ways with a segment in it.
    std::unordered_map<RegionKey, WaySet, RegionKeyHash> _gridTilesToWays;
    // Region → the number of ways integrated when it was loaded; present means loaded.
    std::unordered_map<RegionKey, std::uint64_t, RegionKeyHash> _regionsImported;
    // Regions whose missing heights were logged; kept over a reset, so each is logged once.
    std::unordered_set<RegionKey, RegionKeyHash> _regionsLoggedWithoutAltitudes;
    std::shared_ptr<OSMRoutingImportCompletions> _regionsScheduled;
    std::shared_ptr<OSMRoutingImportCompletions> _regionsReading;
    std::shared_ptr<OSMJSONImporter> _importer;
    // Used as a stack: the newest request is served first.
    std::vector<ImportRequest> _importerScheduleBlocks;
    std::shared_ptr<OSMMapRenderer> _renderer;
    std::shared_ptr<HVMemoryWarningObserver> _memoryWarningObserver;
    std::shared_ptr<HVNetworkMonitorObserver> _networkStateObserver;
    std::atomic<std::uint64_t> _networkReachableState{0};
    std::atomic<std::uint64_t> _lazyUpdateCount{0};
};
