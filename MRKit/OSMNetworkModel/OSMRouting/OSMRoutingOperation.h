#pragma once

#include "OSMNetworkTypes.h"
#include "OSMSequence.h"

#include "CLLocationCoordinate2D.h"
#include "HVIndexPriorityQueue.h"

#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class HVPerformanceProfiler;
class OSMNode;
class OSMMapRenderer;
class OSMRoutingModel;

// Option bit of the entry point: search from the source only (no reverse search).
inline constexpr std::uint64_t OSMRoutingOperationOptionOneDirection = 0x2;

// Finds the shortest route over the on-device road network between two coordinates for one
// routing type. It snaps both coordinates to their best road segments, then runs a best-first
// search from the source towards the target and, one step for each of its own, a second search
// of the same class from the target towards the source. The first search to reach the target,
// or the first segment the forward search takes that the reverse search has closed already,
// ends the search. Road data is loaded into the model as the search reaches regions not loaded.
//
// The search stays inside a box around both ends, widened on every side by their distance and
// by at least 2 km: nothing outside it is loaded or expanded, so an unreachable target ends
// with "cannotFindConnectionBetweenLocations" once the box is searched rather than loading the
// map region by region. A search that runs longer than the time limit (setting
// "OSMRoutingOperation timeout", seconds) ends with "timeout" (OSMErrorsDomain, code 1).
//
// Everything after the entry point runs on the routing model's serial queue; the completion
// and progress handlers are called there. An operation serves one request.
class OSMRoutingOperation : public std::enable_shared_from_this<OSMRoutingOperation>
{
public:
    using CompletionHandler = std::function<void(const OSMSequencePtr &sequence, const platform::Error &error)>;
    using ProgressHandler = std::function<void(double progress, const QList<OSMSequencePtr> &openSequences,
                                               const platform::Error &error)>;
    using SegmentCompletion = std::function<void(const OSMSegmentPtr &segment, const platform::Error &error)>;

    static inline const QString TimeoutKey = QStringLiteral("OSMRoutingOperation timeout");
    // The time limit when the setting holds no positive number.
    static constexpr double DefaultTimeout = 60.0;
    // How far from a coordinate its road segment may lie, in metres.
    static constexpr double SegmentSearchAccuracy = 200.0;
    // The least widening of the search box on each side, in metres.
    static constexpr double MinimumSearchMargin = 2000.0;

    // What a search did, for measuring it.
    struct Statistics
    {
        std::uint64_t expandedSequences = 0;
        std::uint64_t openListPeak = 0;
        std::uint64_t regionLoads = 0;
        double waitingSeconds = 0;
    };

    static std::shared_ptr<OSMRoutingOperation> initWithModel(const std::shared_ptr<OSMRoutingModel> &model,
                                                              OSMRoutingImportOptions importOptions);
    OSMRoutingOperation(std::shared_ptr<OSMRoutingModel> model, OSMRoutingImportOptions importOptions);
    ~OSMRoutingOperation();
    OSMRoutingOperation(const OSMRoutingOperation &) = delete;
    OSMRoutingOperation &operator=(const OSMRoutingOperation &) = delete;

    // The one entry point: the route from the source to the target coordinate (both expected
    // to pass GeoLocationCoordinate2DIsValid). The completion is called once, on the model's
    // queue, with the sequence or an error.
    void calculateShortestDistanceRouteFromCoordinate(CLLocationCoordinate2D sourceCoordinate,
                                                      CLLocationCoordinate2D targetCoordinate,
                                                      OSMRoutingType routingType, std::uint64_t options,
                                                      ProgressHandler progressHandler,
                                                      CompletionHandler completionHandler);
    // The segment near the coordinate (within 200 m) that the routing type likes best: the
    // least 10^multiplier × distance.
    void bestSegmentNearCoordinate(CLLocationCoordinate2D coordinate, OSMRoutingType routingType,
                                   OSMRoutingImportOptions importOptions, SegmentCompletion completionHandler);

    // On the model's queue: ends the search with "userCancelled" at its next pass (a pass that
    // runs goes on to its end; a search waiting for road data ends when the data arrives).
    void cancel();
    // On the model's queue: passes return at once.
    void suspend();
    // Lets the completion handler and the model go; a road-data answer that comes later is
    // ignored.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // ---- Values ----
    const std::shared_ptr<OSMRoutingModel> &model() const { return _model; }
    OSMRoutingAccessPriority modelAccessPriority() const { return _modelAccessPriority; }
    OSMRoutingImportOptions importOptions() const { return _importOptions; }
    const std::shared_ptr<OSMMapRenderer> &renderer() const { return _renderer; }
    const OSMSegmentPtr &sourceSegment() const { return _sourceSegment; }
    const OSMSegmentPtr &targetSegment() const { return _targetSegment; }
    OSMRoutingType routingType() const { return _routingType; }
    std::uint64_t options() const { return _options; }
    bool isCancelled() const { return _cancelled; }
    bool isSuspended() const { return _suspended; }
    bool isWaiting() const { return _waiting != 0; }
    bool isReverseOperation() const { return _isReverseOperation; }
    const OSMSequencePtr &sourceSequence() const { return _sourceSequence; }
    const std::shared_ptr<OSMRoutingOperation> &revereseOperation() const { return _revereseOperation; }
    // The forward search's figures with its reverse search's added.
    Statistics statistics() const;
    // The way-type bit a routing type searches: foot 8, bike 4, anything else 2.
    static OSMWayTypes wayTypesForRoutingType(OSMRoutingType routingType);

    // ---- Errors ----
    // NSCocoaErrorDomain 3072 "userCancelled".
    static platform::Error makeErrorForUserCancelled();
    // OSMErrorsDomain 1 "timeout".
    static platform::Error makeErrorForRequestTimeout();
    // OSMErrorsDomain 2 "cannotFindConnectionBetweenLocations".
    static platform::Error makeErrorForCannotFindConnectionBetweenLocations();

    // ---- Steps (model queue) ----
    void calculate();
    void calculateNext();
    void expandSequence(const OSMSequencePtr &sequence);
    void updateProgress();
    double progress();
    void completeWithSequence(const OSMSequencePtr &sequence, const OSMSequencePtr &reverse);
    void completeWithSequence(const OSMSequencePtr &sequence);
    void failWithError(const platform::Error &error);

private:
    // What the forward search and its reverse search share: the edges they meet, numbered from 0
    // as first seen, so that both searches keep their open and closed lists in arrays indexed by
    // that number (a step asks them several times), and the segments leaving each node met, made
    // once per search rather than at every visit of the node.
    struct SearchPlaces
    {
        struct NodePlace
        {
            std::vector<OSMSegmentPtr> leavingSegments;
            bool hasLeavingSegments = false;
            // Known to lie in a region whose road data is loaded.
            bool loaded = false;
        };
        QHash<std::uint64_t, std::uint32_t> slotForEdge;
        std::vector<std::uint64_t> edgeForSlot;
        QHash<const OSMNode *, NodePlace> nodes;

        // The slot of an edge (targetingHash), numbered on first sight.
        std::uint32_t slotForEdgeKey(std::uint64_t key);
        NodePlace &placeForNode(const OSMNodePtr &node);
        // OSMNode::segments() of the node, made on first asking.
        const std::vector<OSMSegmentPtr> &leavingSegmentsOfNode(const OSMNodePtr &node);
    };

    // A box of coordinates.
    struct SearchBox
    {
        double south = -90;
        double west = -180;
        double north = 90;
        double east = 180;
        bool contains(CLLocationCoordinate2D coordinate) const
        {
            return coordinate.latitude >= south && coordinate.latitude <= north && coordinate.longitude >= west
                   && coordinate.longitude <= east;
        }
    };

    bool checkQueue() const;
    // The search box around the two transit coordinates.
    static SearchBox searchBoxForCoordinates(CLLocationCoordinate2D a, CLLocationCoordinate2D b);
    // Whether a search may go on from where the sequence ends.
    bool isInsideSearchBox(const OSMSequencePtr &sequence) const;
    // The route along one way from the source segment to the target segment.
    OSMSequencePtr sequenceAlongWay();
    // Whether the time limit has passed; the forward search then fails with "timeout".
    bool checkTimeLimit();
    void scheduleTimeLimit();
    // Disposes the reverse search, keeping its figures.
    void dropReverseOperation();
    // Hands the reverse search and the search lists to a later block of the model's queue, so
    // that freeing tens of thousands of sequences does not delay the answer.
    void releaseSearchListsLater();
    // The sequence the search closed at the slot, or null.
    const OSMSequencePtr &closedSequenceAtSlot(std::size_t slot) const;
    // Whether the model holds the road data where the sequence ends.
    bool needsUpdateWaysForSequence(const OSMSequencePtr &sequence);
    void loadRendererForInspection(const std::vector<OSMSequencePtr> &sequences, bool withWays);

    bool _disposed = false;
    std::shared_ptr<OSMRoutingModel> _model;
    OSMRoutingAccessPriority _modelAccessPriority = 0;
    OSMRoutingImportOptions _importOptions = 0;
    std::shared_ptr<OSMMapRenderer> _renderer;
    OSMSegmentPtr _sourceSegment;
    OSMSegmentPtr _targetSegment;
    OSMRoutingType _routingType = OSMRoutingTypeFoot;
    OSMWayTypes _wayTypes = 0;
    std::uint64_t _options = 0;
    ProgressHandler _progressHandler;
    CompletionHandler _completionHandler;
    bool _finished = false;
    bool _cancelled = false;
    bool _suspended = false;
    int _waiting = 0;
    OSMSequencePtr _sourceSequence;
    std::shared_ptr<HVIndexPriorityQueue<OSMSequencePtr>> _openList;
    // Indexed by the places' slots.
    std::vector<OSMSequencePtr> _closedList;
    std::shared_ptr<SearchPlaces> _places;
    std::uint64_t _targetEdgeKey = 0;
    // Reused by every expansion.
    std::vector<OSMSegmentPtr> _visitableSegments;
    double _lastProgressValue = 0;
    double _lastProgressUpdate = 0;
    std::unique_ptr<HVPerformanceProfiler> _updateProfiler;
    std::shared_ptr<OSMRoutingOperation> _revereseOperation;
    std::weak_ptr<OSMRoutingOperation> _forwardOperation;
    bool _isReverseOperation = false;
    SearchBox _searchBox;
    std::chrono::steady_clock::time_point _deadline = std::chrono::steady_clock::time_point::max();
    Statistics _statistics;
    Statistics _reverseStatistics;
};
