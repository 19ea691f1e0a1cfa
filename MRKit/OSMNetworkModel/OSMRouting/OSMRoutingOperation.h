#pragma once

#include "OSMNetworkTypes.h"
#include "OSMSegment.h"
#include "OSMSequence.h"

#include "CLLocationCoordinate2D.h"
#include "HVIndexPriorityQueue.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class HVPerformanceProfiler;
class OSMNode;
class OSMMapRenderer;
class OSMRoutingModel;

// Option bit of the entry point: search from the source only (no reverse search).
inline constexpr std::uint64_t OSMRoutingOperationOptionOneDirection = 0x2;

// Finds the cheapest route over the on-device road network between two coordinates for one
// routing type: the cost of an edge is its length in metres times its way's multiplier for the
// routing type (1.0 preferred, 1.2 normal, 2.0 avoided, the largest double for forbidden ways).
// It snaps both coordinates to their best road segments, then runs a search from the source
// towards the target and, one step for each of its own, a second search of the same class from
// the target towards the source. Road data is loaded into the model as the searches reach
// regions not loaded.
//
// Both searches are goal-directed (A*): a place's key is its cost so far plus a potential that
// never overestimates what is left. With the reverse search the forward potential is half the
// difference of the straight-line estimates to the target and to the source, the reverse one
// its negative; each estimate is the straight-line distance times the least multiplier, so both
// potentials are consistent and the two searches' keys measure the same thing. A route found
// where the searches touch is the cheapest once the two least open keys add up to its cost:
// every cheaper route would have to pass a place still open on one side at a smaller key. A
// search in one direction uses the straight-line estimate to the target alone and ends when it
// takes the target from its open list.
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
    void updateProgress();
    // The share of the straight line from this search's start to its goal that its best open
    // place has left behind.
    double progress();
    // Joins a forward and a reverse sequence that end on one edge: the forward one, then the
    // reverse one's segments back to the target, the edge counted once (dropped from the
    // forward one when both walked it the same way).
    void completeWithSequence(const OSMSequencePtr &sequence, const OSMSequencePtr &reverse);
    void completeWithSequence(const OSMSequencePtr &sequence);
    void failWithError(const platform::Error &error);

private:
    // Marks "no place" in the slots of a search.
    static constexpr std::uint32_t NoSlot = 0xFFFFFFFFu;

    // What the forward search and its reverse search share: the places they meet (the road
    // nodes, and the source and target points inside their edges), numbered from 0 as first
    // seen, so that both searches keep their labels and open lists in arrays indexed by that
    // number; and for each node the edges leaving it, with the place each leads to and its
    // weighted cost, worked out once per search rather than at every visit of the node.
    struct SearchPlaces
    {
        struct Leaving
        {
            // Held by the model while the search runs between two road-data loads, after which
            // the edges are worked out again.
            OSMWay *way = nullptr;
            std::uint32_t index = 0;
            OSMSegmentDirection direction = OSMSegmentDirectionUnknown;
            std::uint32_t toSlot = NoSlot;
            // Length in metres × the way's multiplier for the routing type.
            double weight = 0;
        };
        struct Place
        {
            // Null for the source and target points.
            OSMNodePtr node;
            CLLocationCoordinate2D coordinate{0, 0};
            // The point on the unit sphere: distances between places then need no
            // trigonometry of their own.
            double x = 1;
            double y = 0;
            double z = 0;
            // Chord metres to the source and the target point.
            double toSource = 0;
            double toTarget = 0;
            // The node's edges in the shared edge table.
            std::uint32_t firstLeaving = 0;
            std::uint32_t leavingCount = 0;
            bool hasLeaving = false;
            // Known to lie in a region whose road data is loaded.
            bool loaded = false;
            // The searches that settled the place (their search bits), read with the place's
            // potential rather than from each search's labels.
            std::uint8_t settledBy = 0;
        };
        // Node identifier to slot, by open addressing: asked for every edge a search looks at.
        struct NodeSlots
        {
            std::vector<std::uint64_t> identifiers;
            std::vector<std::uint32_t> slotAt;
            std::size_t count = 0;
            // Where the identifier is or would go.
            std::size_t position(std::uint64_t identifier) const;
            void insert(std::uint64_t identifier, std::uint32_t slot);
        };
        NodeSlots slotForNodeID;
        std::vector<Place> places;
        std::vector<Leaving> leaving;
        CLLocationCoordinate2D source{0, 0};
        CLLocationCoordinate2D target{0, 0};
        std::uint32_t sourceSlot = NoSlot;
        std::uint32_t targetSlot = NoSlot;

        std::uint32_t addPlace(const OSMNodePtr &node, CLLocationCoordinate2D coordinate);
        // The straight chord through the sphere between the two places, in metres: never
        // longer than the way over the surface, and a distance of its own (the triangle
        // inequality holds), so that estimates made of it stay consistent.
        static double chordBetween(const Place &a, const Place &b);
        // GeoLocationCoordinate2DDistance of the two places, from the chord.
        static double metresBetween(const Place &a, const Place &b);
        // The slot of the node, numbered on first sight.
        std::uint32_t slotForNode(const OSMNodePtr &node);
        // The same for the node at the index of the way.
        std::uint32_t slotForNode(const OSMNode &node, const OSMWay &way, std::uint64_t index);
        // The edges leaving the place's node that a way type of the mask may use, made on first
        // asking.
        std::span<const Leaving> leavingOfSlot(std::uint32_t slot, OSMWayTypes wayTypes, OSMRoutingType routingType);
        // After new road data: the nodes' edges are worked out again when next asked for.
        void forgetLeavingEdges();
    };

    // What one search knows about a place: the cheapest cost found from its start, how it got
    // there (the place before and the segment from there) and whether that cost is final.
    struct Label
    {
        double cost = HUGE_VAL;
        std::uint32_t parent = NoSlot;
        // A forbidden way's cost is +inf: reached tells a place at that cost from one not met.
        bool reached = false;
        bool settled = false;
        // The edge from the parent: a way and position, or a segment made for the source or
        // target piece.
        OSMWayPtr viaWay;
        std::uint32_t viaIndex = 0;
        OSMSegmentDirection viaDirection = OSMSegmentDirectionUnknown;
        OSMSegmentPtr viaSegment;
    };

    // The open list's order: the cost so far plus the place's potential.
    struct OpenKey
    {
        double key = 0;
        long compare(const OpenKey &other) const { return key < other.key ? -1 : (other.key < key ? 1 : 0); }
        bool operator==(const OpenKey &) const = default;
    };
    using OpenList = HVIndexPriorityQueue<std::optional<OpenKey>>;

    // A route found where the two searches touch: the forward search's place and, when the
    // route goes on over one more edge before the reverse search's place, that edge.
    struct Meeting
    {
        double cost = HUGE_VAL;
        bool found = false;
        std::uint32_t forwardSlot = NoSlot;
        std::uint32_t reverseSlot = NoSlot;
        // When the forward place and the reverse place differ: the edge between them, in the
        // direction of the route.
        bool hasEdge = false;
        Label edge;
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
    // The route along one way from the source segment to the target segment.
    OSMSequencePtr sequenceAlongWay();
    // Whether the time limit has passed; the forward search then fails with "timeout".
    bool checkTimeLimit();
    void scheduleTimeLimit();
    // Disposes the reverse search, keeping its figures.
    void dropReverseOperation();
    // Hands the reverse search and the search lists to a later block of the model's queue, so
    // that freeing them does not delay the answer.
    void releaseSearchListsLater();
    // Whether the model holds the road data around the place's node.
    bool needsUpdateWaysForSlot(std::uint32_t slot);
    void loadRendererForInspection(const std::vector<OSMSequencePtr> &sequences, bool withWays);

    // ---- The search over the places ----
    // Numbers the places both searches start from and aim at, and settles this search's start.
    void preparePlaces();
    Label &labelOfSlot(std::uint32_t slot);
    bool isSettledAtSlot(std::uint32_t slot) const;
    // The potential that orders this search's open list (see the class comment).
    double potentialOfSlot(std::uint32_t slot) const;
    // Offers each end node of the source edge its piece of the edge from the start point.
    void startAtSourcePieces();
    // Offers the place a cost over an edge (a way's edge or an end piece); notes a meeting when
    // the other search has settled the place.
    void relax(std::uint32_t from, std::uint32_t to, double cost, const SearchPlaces::Leaving *edge,
               const OSMSegmentPtr *piece);
    // Relaxes the edges leaving a settled place.
    void expandSlot(std::uint32_t slot);
    // The least open key, or +infinity.
    double minimumOpenKey();
    // Whether the meeting found is the cheapest route (see the class comment).
    bool meetingIsFinal();
    // On the forward search: keeps the cheaper of the meeting found and this one. The edge is
    // the one relaxed (walked backwards when it was the reverse search's).
    void noteMeeting(double cost, std::uint32_t forwardSlot, std::uint32_t reverseSlot, const Label *edge,
                     bool edgeOfReverse);
    // The sequence this search made to the place: from its start point over the labels.
    OSMSequencePtr sequenceForSlot(std::uint32_t slot) const;
    // The sequences of many places, sharing their common beginnings.
    std::vector<OSMSequencePtr> sequencesForSlots(const std::vector<std::uint32_t> &wanted) const;
    OSMSegmentPtr segmentOfLabel(const Label &label) const;
    // Completes with the meeting's route: the forward search's way to its place, the edge, then
    // the reverse search's way back.
    void completeWithMeeting();
    // The other search of the pair, or null.
    OSMRoutingOperation *partnerOperation() const;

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
    std::shared_ptr<OpenList> _openList;
    // Indexed by the places' slots.
    std::vector<Label> _labels;
    std::shared_ptr<SearchPlaces> _places;
    // The slots of the end nodes of the source and target edges (NoSlot when missing).
    std::uint32_t _sourceEdgeSlots[2] = {NoSlot, NoSlot};
    std::uint32_t _targetEdgeSlots[2] = {NoSlot, NoSlot};
    // The source and target pieces directed towards/from each end node of their edges.
    OSMSegmentPtr _sourcePieces[2];
    OSMSegmentPtr _targetPieces[2];
    // This search's start and goal places.
    std::uint32_t _startSlot = NoSlot;
    std::uint32_t _goalSlot = NoSlot;
    // The cheapest multiplier a way can have: the straight line × this never exceeds the cost.
    double _leastMultiplier = 1.0;
    bool _bidirectional = false;
    // This search's bit in the places' settledBy: 1 forward, 2 reverse.
    std::uint8_t _searchBit = 1;
    Meeting _meeting;
    double _lastProgressValue = 0;
    double _lastProgressUpdate = 0;
    std::unique_ptr<HVPerformanceProfiler> _updateProfiler;
    std::shared_ptr<OSMRoutingOperation> _revereseOperation;
    std::weak_ptr<OSMRoutingOperation> _forwardOperation;
    // The reverse search's forward search, which owns it and drives every step it takes.
    OSMRoutingOperation *_partner = nullptr;
    bool _isReverseOperation = false;
    SearchBox _searchBox;
    std::chrono::steady_clock::time_point _deadline = std::chrono::steady_clock::time_point::max();
    Statistics _statistics;
    Statistics _reverseStatistics;
};
