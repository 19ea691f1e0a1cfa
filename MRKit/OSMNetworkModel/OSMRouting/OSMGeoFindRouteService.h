#pragma once

#include "OSMNetworkTypes.h"

#include "GeoFindRouteServiceProtocol.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class HVNetworkMonitorObserver;
class OSMMapRenderer;
class OSMRoutingModel;
class OSMRoutingOperation;

// The on-device road router as a provider of the geo kit's route finding: it takes two-point
// foot legs of at most 40 km and answers each with one road search (OSMRoutingOperation) over
// the routing model, delivering the leg's track. Road data it lacks is downloaded while the
// network is reachable and read only from the tile cache while the network monitor reports it
// unreachable.
//
// Requests arrive on the main queue; searches run on the routing model's queue; the caller's
// handlers are called on the main queue, where the request is changed too.
class OSMGeoFindRouteService : public GeoFindRouteServiceProtocol,
                               public std::enable_shared_from_this<OSMGeoFindRouteService>
{
public:
    // The longest leg taken, straight-line metres along its via points.
    static constexpr double MaximumLinearDistance = 40000.0;

    static std::shared_ptr<OSMGeoFindRouteService> initWithModel(const std::shared_ptr<OSMRoutingModel> &model);
    explicit OSMGeoFindRouteService(std::shared_ptr<OSMRoutingModel> model);
    ~OSMGeoFindRouteService() override;
    OSMGeoFindRouteService(const OSMGeoFindRouteService &) = delete;
    OSMGeoFindRouteService &operator=(const OSMGeoFindRouteService &) = delete;

    // ---- Provider ----
    // "de.halvern.OSM".
    static QString classIdentifier();
    QString identifier() const override { return classIdentifier(); }
    double priority() const override { return 1.0; }
    // Foot (network type 0) legs of at most 40,000 m.
    bool canEvaluatePredicate(const GeoFindRoutePredicatePtr &predicate,
                              const QList<GeoFindRouteTransitLocationPtr> &transitLocations) override;
    // One road search between the request's two via points.
    void findRouteWithRequest(const GeoFindRouteRequestPtr &request, const ProgressHandler &progressHandler,
                              const CompletionHandler &completionHandler) override;
    // Cancels the search of the request, if one runs; from any thread.
    void cancelRequest(const GeoFindRouteRequestPtr &request) override;

    // ---- Own operations ----
    // Download, altitudes, tile writing and reading (30); without download (28) while the
    // network is reported unreachable.
    OSMRoutingImportOptions importOptions() const;
    // Geo kit network type → OSM routing type: foot and hike foot, the bikes bike, the cars and
    // 7 motorized, anything else foot.
    static OSMRoutingType osmRoutingTypeForGeoFindRouteNetworkType(std::uint64_t networkType);
    // Geo kit network type → way-type bits: foot 8, hike 8, bike 4, mountain bike 12, racing
    // bike 6, the cars and 7 2, anything else 8.
    static OSMWayTypes osmWayTypeForGeoFindRouteNetworkType(std::uint64_t networkType);
    // Sets the request's error and state Failed, then calls the completion on the main queue.
    void failRequest(const GeoFindRouteRequestPtr &request, const platform::Error &error,
                     const CompletionHandler &completionHandler);
    // Sets the request's state Finished, then calls the completion on the main queue.
    void commitRequest(const GeoFindRouteRequestPtr &request, const CompletionHandler &completionHandler);
    // Cancels every running search; from any thread.
    void cancelAllOperations();
    void ensureNetworkMonitor();
    void dispose();
    bool isDisposed() const { return _disposed.load(); }

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    const std::shared_ptr<OSMRoutingModel> &model() const { return _model; }
    const std::shared_ptr<OSMMapRenderer> &renderer() const { return _renderer; }
    // 0 unknown, 1 unreachable, 2 reachable, as the monitor last reported.
    std::uint64_t networkMonitorState() const { return _networkMonitorState.load(); }
    // The number of searches running.
    std::size_t operationCount() const;

private:
    std::atomic<bool> _disposed{false};
    TBDispatchQueuePtr _dispatchQueue;
    std::shared_ptr<OSMRoutingModel> _model;
    std::shared_ptr<OSMMapRenderer> _renderer;
    std::shared_ptr<HVNetworkMonitorObserver> _networkObserver;
    std::atomic<std::uint64_t> _networkMonitorState{0};
    // Registered on the model's queue, looked up by cancellations from any thread.
    mutable std::mutex _requestToOperationLock;
    QHash<const GeoFindRouteRequest *, std::shared_ptr<OSMRoutingOperation>> _requestToOperation;
};
