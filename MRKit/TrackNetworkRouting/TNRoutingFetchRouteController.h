#pragma once

#include "GeoFindRouteRequest.h"
#include "HVCollectionValues.h"
#include "TNRoutingRequest.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class GeoFindRouteService;
class HVQueue;
class TNLandmark;
class TNPath;
class TNRoutingSegmentRequest;
class TrackNetworkModelManager;

// Computes the course of one routing request: cuts its legs into segment requests, takes a leg
// from the stored track network when both its ends stand on landmarks that a stored path joins,
// sends every other run of consecutive legs as one request to the geo kit's shared route finder,
// waits for them all (at most 40 seconds) and joins their tracks into the request's legs.
//
// Holds one request at a time; a new fetch supersedes a running one. The routing editor makes a
// fresh controller for every fetch, and disposing a controller silences its unfinished fetch.
// Main thread only.
class TNRoutingFetchRouteController : public platform::Object
{
public:
    using ProgressHandler = TNRoutingRequest::ProgressBlock;
    using DidFinishBlock = std::function<void(const TNRoutingRequestPtr &request, const platform::Error &error)>;
    using CallbackBlock = std::function<void(const platform::Error &error)>;
    using SegmentsCompletion = std::function<void(std::uint64_t state, const platform::Error &error)>;

    // The longest wait for the route finder's answers.
    static constexpr double FetchTimeout = 40.0;
    // How near a via point a landmark is taken to stand on it (metres).
    static constexpr double LandmarkAccuracy = 3.0;

    // Null without a model manager.
    static std::shared_ptr<TNRoutingFetchRouteController> create(const std::shared_ptr<TrackNetworkModelManager> &modelManager);
    explicit TNRoutingFetchRouteController(std::shared_ptr<TrackNetworkModelManager> modelManager);
    ~TNRoutingFetchRouteController() override;

    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }
    const TNRoutingRequestPtr &processingRoutingRequest() const { return _processingRoutingRequest; }
    const std::shared_ptr<HVQueue> &segmentFetchQueue() const { return _segmentFetchQueue; }

    // Fetches the request (initialized or waiting, two via points or more). The finish block
    // runs once on the main thread with the request and an error, unless the fetch is dropped
    // by reset() or dispose(); a call that supersedes a running fetch first calls its own finish
    // block for the superseded request (canceled, no error).
    void executeFetchRequest(const TNRoutingRequestPtr &request, const ProgressHandler &progressHandler,
                             const DidFinishBlock &didFinishBlock);
    // Drops the request and the segment queue with its items.
    void reset();
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Whether the on-device road router is offered to the route finder (off at start).
    static void setOSMRoutingEnabled(bool enabled);
    static bool isOSMRoutingEnabled();
    // The shared route finder, with the road router installed when enabled.
    std::shared_ptr<GeoFindRouteService> routeFinder();
    void ensureInstalledRoutingServices();

    // ---- Steps of a fetch ----
    void processRoutingRequestWithProgressHandler(const ProgressHandler &progressHandler, const CallbackBlock &callback);
    void setupSegmentFetchQueueWithRoutingFetchRequestsAndCachedSegmentRequests();
    // Inclusive index ranges cut at every via point (after the first) standing on a landmark.
    QList<HVIndexSet> indexesForLandmarkSegmentationsForTransitLocations(const TNTransitLocationList &transitLocations);
    // Exactly the two indexes i and i + 1: a single leg.
    static bool isPossibleModelCacheSegmentIndexSignature(const HVIndexSet &indexSet);
    bool isModelLandmarkAtTransitLocationIndex(std::size_t index);
    std::shared_ptr<TNLandmark> modelLandmarkAtTransitLocationIndex(std::size_t index);
    std::shared_ptr<TNPath> modelPathBetweenLandmark(const std::shared_ptr<TNLandmark> &left,
                                                     const std::shared_ptr<TNLandmark> &right);
    std::shared_ptr<TNRoutingSegmentRequest> createSegmentRequest();
    void executeGeoFindRouteSegmentFetchRequestsWithProgressHandler(const ProgressHandler &progressHandler,
                                                                    const SegmentsCompletion &callbackBlock);
    void executeGeoFindRouteFetchRequest(const std::shared_ptr<TNRoutingSegmentRequest> &segmentRequest,
                                         const ProgressHandler &progressHandler,
                                         const std::function<void(const GeoFindRouteRequestPtr &request)> &callbackBlock);
    void migrateTrackFormSegmentResults();
    void failProcessingRoutingRequestWithError(const platform::Error &error);

private:
    QList<std::shared_ptr<TNRoutingSegmentRequest>> segmentRequests() const;

    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    TNRoutingRequestPtr _processingRoutingRequest;
    std::shared_ptr<HVQueue> _segmentFetchQueue;
    bool _disposed = false;
};
