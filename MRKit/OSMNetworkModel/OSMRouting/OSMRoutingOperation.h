#pragma once

#include "OSMNetworkTypes.h"
#include "OSMSegment.h"
#include "OSMSequence.h"

#include "CLLocationCoordinate2D.h"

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

    // What the forward search and its reverse search share: the places they meet (the road
    // nodes, and the source and target points inside their edges), numbered from 0 as first
    // seen, so that both searches keep their labels and open lists in arrays indexed by that
    // number; and for each node the edges leaving it, with the place each leads to and its
    // weighted cost, worked out once per search rather than at every visit of the node.
    struct SearchPlaces
    {
        // Kept to 32 bytes, so that a node's edges take few cache lines.
        struct Leaving
        {
            // Held by the model while the search runs between two road-data loads, after which
            // the edges are worked out again.
            OSMWay *way = nullptr;
            // Length in metres × the way's multiplier for the routing type, once measured.
            double weight = 0;
            std::uint32_t index = 0;
            std::uint32_t toSlot = NoSlot;
            // An OSMSegmentDirection.
            std::int8_t direction = 0;
            // The way's OSMRoutingPriority for the routing type, as the way keeps it.
            std::int8_t priority = 0;
            // The weight is worked out when a search first offers the edge's far place a cost:
            // many edges lead back to places the search has settled, and are never offered.
            bool measured = false;
        };
        // One place, its fields in the order a search step reads them: what every step reads
        // (the point, the distances, the edge range and the flags) in the first cache line,
        // what only its first expansion reads after.
        struct Place
        {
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
            // The loaded box the place was found in, NoSlot when none: the first guess for the
            // places its edges lead to.
            std::uint32_t loadedBox = NoSlot;
            CLLocationCoordinate2D coordinate{0, 0};
            // Null for the source and target points.
            OSMNodePtr node;
            // Where the node's edges were when the place was numbered, read with its position:
            // fetched while the other search steps, before the place is expanded.
            const void *leavingEdgesHint = nullptr;
        };
        // Node identifier to slot, by open addressing: asked for every edge a search looks at.
        // An identifier and its slot share an entry, so that a probe reads one cache line.
        struct NodeSlots
        {
            struct Entry
            {
                std::uint64_t identifier = 0;
                std::uint32_t slot = NoSlot;
            };
            std::vector<Entry> entries;
            std::size_t count = 0;
            // Where the identifier is or would go (the table is not empty).
            std::size_t position(std::uint64_t identifier) const
            {
                const std::size_t mask = entries.size() - 1;
                std::size_t at = std::size_t((identifier * 0x9E3779B97F4A7C15ull) >> 17) & mask;
                while (entries[at].slot != NoSlot && entries[at].identifier != identifier)
                    at = (at + 1) & mask;
                return at;
            }
            // The identifier's slot, or NoSlot.
            std::uint32_t find(std::uint64_t identifier) const
            {
                return entries.empty() ? NoSlot : entries[position(identifier)].slot;
            }
            // The entry the identifier would be found in, for prefetching.
            const Entry *probe(std::uint64_t identifier) const
            {
                return entries.empty()
                           ? nullptr
                           : &entries[std::size_t((identifier * 0x9E3779B97F4A7C15ull) >> 17) & (entries.size() - 1)];
            }
            void insert(std::uint64_t identifier, std::uint32_t slot);
        };
        NodeSlots slotForNodeID;
        std::vector<Place> places;
        std::vector<Leaving> leaving;
        // Boxes inside regions the model answered as loaded, a little inside their edges: a
        // place inside one needs no model call to know its region is loaded. Forgotten with the
        // edges whenever a search waited for road data.
        std::vector<SearchBox> loadedBoxes;
        // The ways the labels lead over, held from the moment a search asks for road data: the
        // labels name their ways by plain pointers, valid while the model holds the ways, and
        // the data that arrives may replace a way the model held.
        std::vector<OSMWayPtr> heldWays;
        CLLocationCoordinate2D source{0, 0};
        CLLocationCoordinate2D target{0, 0};
        std::uint32_t sourceSlot = NoSlot;
        std::uint32_t targetSlot = NoSlot;

        std::uint32_t addPlace(OSMNodePtr node, CLLocationCoordinate2D coordinate);
        // The straight chord through the sphere between the two places, in metres: never
        // longer than the way over the surface, and a distance of its own (the triangle
        // inequality holds), so that estimates made of it stay consistent.
        static double chordBetween(const Place &a, const Place &b);
        // GeoLocationCoordinate2DDistance of the two places, from the chord.
        static double metresBetween(const Place &a, const Place &b);
        // The slot of the node, numbered on first sight.
        std::uint32_t slotForNode(const OSMNodePtr &node);
        // The same for the node of the identifier, at the index of the way.
        std::uint32_t slotForNode(std::uint64_t identifier, const OSMNode &node, const OSMWay &way,
                                  std::uint64_t index);
        // The edges leaving the place's node that a way type of the mask may use, made on first
        // asking.
        std::span<Leaving> leavingOfSlot(std::uint32_t slot, OSMWayTypes wayTypes, OSMRoutingType routingType);
        // The edge's weight, measured on first asking; the slot is the place it leaves.
        double weightOfEdge(std::uint32_t slot, Leaving &edge) const;
        // After new road data: the nodes' edges are worked out again when next asked for.
        void forgetLeavingEdges();

        // An edge as the node lists it, while the edges of a node are worked out.
        struct Met
        {
            OSMWay *way = nullptr;
            std::uint64_t index = 0;
            OSMSegmentDirection direction = OSMSegmentDirectionUnknown;
            const OSMNode *to = nullptr;
            std::uint64_t toIdentifier = 0;
        };
        // Kept between nodes so that working out a node's edges allocates nothing.
        std::vector<Met> met;
    };

    // What one search knows about a place: the cheapest cost found from its start, the place
    // before on that way and whether that cost is final. Read at every edge a search relaxes,
    // so it is kept small; the edge it came over is kept apart (Via).
    struct Label
    {
        double cost = HUGE_VAL;
        std::uint32_t parent = NoSlot;
        // A forbidden way's cost is +inf: reached tells a place at that cost from one not met.
        bool reached = false;
        bool settled = false;
    };

    // The edge a label came over from its parent: a way and position, or one of the source
    // and target pieces this search made. The way is held by the model, or by the places'
    // held ways once a search asked for road data.
    struct Via
    {
        OSMWay *way = nullptr;
        std::uint32_t index = 0;
        OSMSegmentDirection direction = OSMSegmentDirectionUnknown;
        const OSMSegmentPtr *piece = nullptr;
    };

    // The open list: a binary min-heap of places ordered by their keys (the cost so far plus
    // the place's potential), with each place's position in it, indexed by slot. A key only
    // ever falls while a place is open, so a place moves up only. Equal keys keep the order
    // the sifting gives them, so that a search expands the same places in the same order
    // every time.
    struct OpenList
    {
        struct Entry
        {
            double key = 0;
            std::uint32_t slot = NoSlot;
        };
        std::vector<Entry> heap;
        // The position of each slot in the heap, NoSlot when it is not in it.
        std::vector<std::uint32_t> positions;

        std::size_t count() const { return heap.size(); }
        // The least key, or +infinity.
        double minimumKey() const { return heap.empty() ? HUGE_VAL : heap.front().key; }
        std::uint32_t minimumSlot() const { return heap.empty() ? NoSlot : heap.front().slot; }
        // Opens the place at the key, or lowers the key of an open place when the key is
        // smaller.
        void merge(std::uint32_t slot, double key);
        // Takes the place of the least key out; NoSlot when empty.
        std::uint32_t popMinimum();
        void siftUp(std::size_t position);
        void siftDown(std::size_t position);
    };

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
        Via edge;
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
    // Before asking for road data: holds the ways both searches' labels lead over (see
    // SearchPlaces::heldWays).
    void holdLabelledWays();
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
    void noteMeeting(double cost, std::uint32_t forwardSlot, std::uint32_t reverseSlot, const Via *edge,
                     bool edgeOfReverse);
    // The sequence this search made to the place: from its start point over the labels.
    OSMSequencePtr sequenceForSlot(std::uint32_t slot) const;
    // The sequences of many places, sharing their common beginnings.
    std::vector<OSMSequencePtr> sequencesForSlots(const std::vector<std::uint32_t> &wanted) const;
    OSMSegmentPtr segmentOfVia(const Via &via) const;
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
    OpenList _openList;
    // Indexed by the places' slots.
    std::vector<Label> _labels;
    std::vector<Via> _vias;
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
    // The loaded box (of the places' loadedBoxes) that answered last for this search: its next
    // place is most likely in it too, while the other search works in boxes of its own.
    std::size_t _lastLoadedBox = 0;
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
