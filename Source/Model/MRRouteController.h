#pragma once

#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <vector>

namespace platform {
class ClassInfo;
}

class MRModelController;
class MRRoute;
class MRSection;
class MRWayPoint;
class QWidget;

// Finds routes through one document's route network: shortest routes over a span tree, routes of
// a target distance and loops, and the route the user lays out click by click. Cheap and
// short-lived; everything runs on the main thread.
class MRRouteController : public platform::Object
{
public:
    using WayPointPtr = std::shared_ptr<MRWayPoint>;
    using SectionPtr = std::shared_ptr<MRSection>;
    using RoutePtr = std::shared_ptr<MRRoute>;
    using WayPoints = QList<WayPointPtr>;
    using Sections = QList<SectionPtr>;
    // Way-point key (the way point's serialized id) to the section over which the search reached
    // it: the span tree.
    using SpanTree = QHash<QString, SectionPtr>;

    // The marker of an unreached way point or a missing distance.
    static constexpr double UnreachedDistance = 9999999.999999;
    // The marker of a missing rating.
    static constexpr double NoRating = -9999999.999999;

    MRRouteController();
    explicit MRRouteController(const std::shared_ptr<MRModelController> &modelController);
    ~MRRouteController() override;

    static std::shared_ptr<MRRouteController> routeControllerWithModel(
        const std::shared_ptr<MRModelController> &modelController);

    const std::shared_ptr<MRModelController> &modelController() const { return _modelController; }

    // ---- Span tree and shortest routes ----

    // The non-owning view redrawn before a step alert.
    QWidget *viewHelper() const;
    void setViewHelper(QWidget *view);
    bool displayStepAlert() const { return _displayStepAlert; }
    void setDisplayStepAlert(bool display) { _displayStepAlert = display; }
    // A debugging aid: with step alerts on, redraws the view helper and shows the step in a modal
    // alert; otherwise nothing.
    void stepAlert(const QString &step, const QVariant &object);

    // Section usage, kept on the sections as their interaction state.
    void retainSectionUsage(const SectionPtr &section);
    void retainSectionsUsage(const Sections &sections);
    void releaseSectionUsage(const SectionPtr &section);
    void releaseSectionsUsage(const Sections &sections);
    void resetSectionsUsage();
    void retainSectionUsageForLayoutRoute();

    // The state of the last search; readable until the next build or clear.
    const WayPoints &settledWayPoints() const;
    WayPoints unsettledWayPoints() const;
    const WayPoints &branchWayPoints() const;
    // The tree as dictionaries keyed by the way point's serialized id, made when asked for: the
    // search itself keeps its way points by identity.
    QHash<QString, double> shortestDistances() const;
    QHash<QString, WayPointPtr> predecessors() const;
    SpanTree predecessorSections() const;
    bool isSettled(const MRWayPoint *wayPoint) const;
    // How many trees were grown by this controller; a measure of the work a lookup did.
    std::int64_t spanTreeBuildCount() const { return _spanTreeBuildCount; }

    void clearSpanTree();
    // Grows the tree from the root over every reachable way point; YES when the destination was
    // settled (always YES without destination).
    bool buildSpanTreeFrom(const WayPointPtr &root, const WayPointPtr &destination, const Sections &ignoringSections);
    bool buildSpanTreeFromIgnoringWayPoints(const WayPointPtr &root, const WayPointPtr &destination,
                                            const WayPoints &ignoringWayPoints);
    bool buildSpanTreeFrom(const WayPointPtr &root, const WayPointPtr &destination);
    // The route from the tree's root to a way point of the tree; nil for the root itself and for
    // way points the tree does not reach.
    RoutePtr makeRouteFromTreeBranch(const WayPointPtr &end, const WayPointPtr &start, const SpanTree &spanTree);
    // The shortest route between two way points avoiding the sections already used by a list.
    RoutePtr lookupRouteFrom(const WayPointPtr &from, const WayPointPtr &to, const Sections &retainSections);
    double shortestDistanceToWayPoint(const MRWayPoint *wayPoint) const;
    void setShortestDistanceFor(const WayPointPtr &wayPoint, double distance);
    std::int64_t ratingForSpanTreeSectionWithWayPoint(const MRWayPoint *wayPoint) const;
    static double wheightedDistance(double distance, std::int64_t rating);
    WayPointPtr extractMinimum();
    void relaxNeighbors(const WayPointPtr &wayPoint);
    // The sections containing the way point in the model's order; with filtering only those not
    // ignored and visitable. nullopt when there are none.
    std::optional<Sections> sectionsConnectedToWayPoint(const WayPointPtr &wayPoint, bool withUnvisitableFiltered) const;
    SectionPtr sectionFrom(const WayPointPtr &from, const WayPointPtr &to) const;
    double distanceFromWayPoint(const WayPointPtr &from, const WayPointPtr &to) const;
    std::size_t countOfSpanTreeBranches();
    bool differentTruncTo(const WayPointPtr &root, const WayPointPtr &a, const WayPointPtr &b) const;

    bool canAppendRoute(const MRRoute *route, const MRRoute *toRoute, bool ignoringMultiuse) const;
    void setLockWayPoint(const WayPointPtr &wayPoint, const RoutePtr &route);

    // ---- Routes of a target distance and loops ----

    // A route within this many metres of a target hits it; never below 0.5.
    void setMaximumDeviation(double deviation);
    double maximumDeviation() const { return _maximumDeviation; }
    double bestFitRouteDistance() const { return _bestFitRouteDistance; }
    double bestFitRouteRating() const { return _bestFitRouteRating; }
    // Strictly within the deviation of the target.
    bool distanceInRangeOfTargetDistance(double distance, double targetDistance) const;
    // Records the route as the best fit so far; nil forgets the best fit.
    void setBestFitRoute(const RoutePtr &route, double targetDistance);
    // Whether the route fits the target better than the recorded best fit.
    bool betterQualityForRoute(const RoutePtr &route, double targetDistance);
    // Replaces stretches of the route by paths of a tree grown from the way point (which lies on
    // the route, or off it beyond the originating section); YES when a replacement was kept.
    bool relaxRouteUsingSpanTreeFrom(const RoutePtr &route, const WayPointPtr &wayPoint,
                                     const SectionPtr &originatingSection, double targetDistance);
    // Adds a loop that leaves the route at the way point.
    bool addLoop(const RoutePtr &route, const WayPointPtr &wayPoint, double targetDistance);
    // Reroutes, or adds a loop, at one way point of the route when that brings it nearer the target.
    bool relaxRouteAtWayPoint(const RoutePtr &route, const WayPointPtr &wayPoint, double targetDistance);
    // Bends the whole route towards the target, in at most 20 passes over its way points; the
    // route keeps the best chain found.
    bool relaxRoute(const RoutePtr &route, double targetDistance);
    // Appends the shortest path from the route's end to the way point; the distance is not used.
    bool closeRoute(const RoutePtr &route, const WayPointPtr &wayPoint, double distance);
    // The best one-section loop route at the way point, judged against the recorded best fit.
    RoutePtr lookupLoopRouteFrom(const WayPointPtr &wayPoint, double targetDistance);
    // A route of the target distance between two way points, installed as the layout route.
    RoutePtr lookupRouteFromToWithDistance(const WayPointPtr &start, const WayPointPtr &destination, double targetDistance);

    // ---- Detours and re-routing ----

    // Operations named find... and truncatedRoute answer a new route and leave the given one
    // alone; relaxRoute and detourRoute change the given route and answer whether they did. Each
    // leaves the section usage reset or marked for the route it changed.

    // Replaces the route's course from one of its way points to another that comes after it by
    // the shortest path; for a way point off the route, leaves the route for it and rejoins.
    bool relaxRoute(const RoutePtr &route, const WayPointPtr &from, const WayPointPtr &to);
    // A detour that passes a way point off the route.
    bool relaxRoute(const RoutePtr &route, const WayPointPtr &wayPoint);
    // relaxRoute over the way point, then the route's sections marked.
    bool detourRoute(const RoutePtr &route, const WayPointPtr &wayPoint);
    // A detour between two way points taken in travel order, then the route's sections marked.
    bool detourRoute(const RoutePtr &route, const WayPointPtr &from, const WayPointPtr &to);
    // How many sections two routes differ in once their common first and last sections are
    // stripped.
    static std::size_t pathSectionDifferenceForRoute(const RoutePtr &a, const RoutePtr &b);
    // A new route that leaves out the way point at the index and passes the section instead.
    RoutePtr findDetourRoute(const RoutePtr &route, const SectionPtr &overSection, std::size_t fromWayPointAtIndex);
    // A new route whose course between two way-point indexes avoids the sections; the stretch
    // widens towards both ends of the route until two junctions join without them.
    RoutePtr findDetourRoute(const RoutePtr &route, std::size_t startIndex, std::size_t endIndex,
                             const Sections &ignoringSections);
    // A new route that no longer uses the section.
    RoutePtr findDetourRoute(const RoutePtr &route, const SectionPtr &removingSection);
    // A new route that no longer passes the way point; never for the route's start or end.
    RoutePtr findDetourRoute(const RoutePtr &route, const WayPointPtr &removingWayPoint);
    // A new route cut to start (MRRoute::NSPositionBeginning) or end (MRRoute::NSPositionEnd) at
    // a way point of the route; at least two sections remain.
    RoutePtr truncatedRoute(const RoutePtr &route, int direction, const WayPointPtr &overWayPoint);
    // A new route whose start (reversed: end) is moved to a way point off the route, keeping the
    // course from the first junction on.
    RoutePtr findDetourRouteFromEdgeFor(const RoutePtr &route, bool reverse, const WayPointPtr &overWayPoint);
    // The route after its way point at the index was dragged onto the way point.
    RoutePtr findDetourRouteFor(const RoutePtr &route, std::size_t atIndex, const WayPointPtr &overWayPoint);

    // The widening of findDetourRoute between two indexes tries each pair of way-point indexes
    // at most once and gives up after this many pairs: each pair of junctions grows a span tree
    // over the whole network, so the bound is also the most trees one search grows.
    static constexpr std::size_t MaximumDetourIndexPairs = 4096;
    // How many index pairs the last widening search tried.
    std::size_t detourIndexPairCount() const { return _detourIndexPairCount; }

    // ---- Layout route and default route names ----

    // Posted through the default notification centre with the controller as object and no user
    // info: the layout route was extended, shortened, replaced or closed; a clicked way point was
    // reached but gave no path to append; the layout was aborted.
    static inline const QString RouteControllerRouteChangedNotification =
        QStringLiteral("RouteControllerRouteChangedNotification");
    static inline const QString RouteControllerCannotAddWayPointNotification =
        QStringLiteral("RouteControllerCannotAddWayPointNotification");
    static inline const QString RouteControllerRouteLayoutAbortedNotification =
        QStringLiteral("RouteControllerRouteLayoutAbortedNotification");

    // The route the user lays out click by click, or nullptr.
    const std::shared_ptr<MRRoute> &layoutRoute() const { return _layoutRoute; }
    // The first route given becomes the layout route object itself; later ones have their content
    // copied into that object, so observers keep seeing one route. nullptr drops the layout route.
    // A route must be consistent.
    void setLayoutRoute(const std::shared_ptr<MRRoute> &route);
    // Copies the route's content into the layout route, moving the usage marks from the old
    // sections to the new ones.
    void replaceLayoutRouteWith(const std::shared_ptr<MRRoute> &route);
    // Appends the shortest path from the layout route's end to the way point; false (and the
    // layout route unchanged) when there is none.
    bool performLayoutRouteOperationToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Brings the layout route to the section, then appends the section.
    bool performLayoutRouteOperationToSection(const std::shared_ptr<MRSection> &section);
    void removeLastSectionFromLayoutRoute();
    // Names the layout route, adds it to the model (undoably) and hands it out; the controller
    // lets go of it. nullptr when the layout route is empty or missing.
    std::shared_ptr<MRRoute> concludeLayoutRouteOperation();
    // Ends the layout without a route: an unsaved layout route loses its sections but stays with
    // the controller.
    void abortLayoutRouteOperation();
    // Resets the usage marks and drops the layout route.
    void close();
    // Marks the layout route's sections on the shortest path from its end to the way point as
    // multi-use; false when the way point cannot be reached.
    bool setSectionsToMultiuseFromLayoutRouteToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Registers the restoring of the layout route's present content with the model's undo
    // manager.
    void prepareForUndoLayoutRoute();
    void undoableReplaceLayoutRouteWithRoute(const std::shared_ptr<MRRoute> &route);
    // The undoable forms of the layout operations: each records the present content first, also
    // when the operation then answers false.
    void undobaleRemoveLastSectionFromLayoutRoute();
    bool undobalePerformLayoutRouteOperationToSection(const std::shared_ptr<MRSection> &section);
    bool undobalePerformLayoutRouteOperationToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);

    // The generated name of a route: the initials of the words of the name (or, without a name,
    // of the start way point's name; a single word stays whole), followed by the route's
    // distance in tenths of the user's long distance unit ("OMR125"). A null string for no route.
    static QString defaultNameForRoute(const std::shared_ptr<MRRoute> &route, const QString &name);
    static bool routeHasDefaultName(const std::shared_ptr<MRRoute> &route);
    static void setDefaultNameForRoute(const std::shared_ptr<MRRoute> &route);
    static void setDefaultNameForRoute(const std::shared_ptr<MRRoute> &route, const QString &name);

private:
    // The network as the search walks it: way points and sections numbered densely, and at each
    // way point its sections in the order the model answers them. Defined with the search.
    struct SearchGraph;
    // Per section of the graph, read from the section when a search starts: what the search
    // asks of a section again and again, kept together.
    struct SectionUse
    {
        double distance = 0;
        std::int64_t rating = 0;
        // Neither ignored nor unvisitable; the search clears it when it uses a section up.
        bool usable = false;
        bool valid = false;
    };
    // A way point's place in the tree: its distance from the root, the way point and the
    // section over which it was reached (numbers; -1 for none), and its part in the search.
    struct TreeNode
    {
        double distance = UnreachedDistance;
        int predecessor = -1;
        int section = -1;
        // The frontier entry that stands for the way point: equal keys go to the way point that
        // joined the frontier first; a shorter distance found later outdates older entries.
        std::uint64_t order = 0;
        std::uint64_t version = 0;
        bool reached = false;
        bool settled = false;
        bool unsettled = false;
        bool branch = false;
    };
    // The state of one tree: nodes by way-point number (the graph's way points, then way points
    // the graph does not hold), and the order in which way points were reached, settled and met
    // as branches. Shared with copies taken of a finished tree; a search that finds its tree
    // shared starts a new one.
    struct SpanTreeNodes
    {
        std::shared_ptr<const SearchGraph> graph;
        std::vector<TreeNode> nodes;
        WayPoints extraWayPoints;
        QHash<const MRWayPoint *, int> extraNumbers;
        std::vector<int> reached;
        std::vector<int> settled;
        std::vector<int> branches;
        // (order, number) of every joining of the frontier, in order.
        std::vector<std::pair<std::uint64_t, int>> joined;

        int numberOf(const MRWayPoint *wayPoint) const;
        const WayPointPtr &wayPointAt(int number) const;
        SectionPtr sectionAt(int number) const;
        SectionPtr sectionOf(const MRWayPoint *wayPoint) const;
        WayPointPtr predecessorOf(const MRWayPoint *wayPoint) const;
    };
    using TreeNodes = std::shared_ptr<const SpanTreeNodes>;
    // One push of a way point onto the frontier heap. Entries whose version is stale are skipped
    // when they come to the top; equal keys go to the way point that joined the frontier first.
    struct FrontierEntry
    {
        double key;
        std::uint64_t order;
        std::uint64_t version;
        int node;
        bool operator>(const FrontierEntry &other) const
        {
            return key != other.key ? key > other.key : order > other.order;
        }
    };

    RoutePtr makeRouteFromTree(const WayPointPtr &end, const WayPointPtr &start, const TreeNodes &tree);
    RoutePtr routeFromBranch(const WayPointPtr &end, const WayPointPtr &start,
                             const std::function<SectionPtr(const MRWayPoint *)> &sectionFor,
                             const std::function<QString()> &describeTree);
    static bool treeHasSections(const TreeNodes &tree);
    bool canUseSection(const MRSection &section) const;
    void markSectionsOfRoute(MRRoute &route);
    // One try of findDetourRoute between two indexes, without widening: nil when the stretch's
    // ends are no junctions, are not joined without the sections, or the joined route breaks.
    RoutePtr detourRouteForIndexPair(const RoutePtr &route, std::size_t startIndex, std::size_t endIndex,
                                     const Sections &ignoringSections);
    bool isJunction(const WayPointPtr &wayPoint) const;
    bool growSpanTree(const WayPointPtr &root, const WayPointPtr &destination);
    // The tree to change: a fresh one when a copy of the present one is held elsewhere.
    SpanTreeNodes &mutableTree();
    // Takes the network as the model now has it for the (empty) tree, and reads each section's
    // use for a search.
    void prepareSearch();
    void readSectionUse();
    int nodeFor(SpanTreeNodes &tree, const WayPointPtr &wayPoint);
    void setNodeDistance(SpanTreeNodes &tree, int node, double distance, std::int64_t rating);
    int extractMinimumNode(SpanTreeNodes &tree);
    void relaxNode(SpanTreeNodes &tree, int node);
    // Marks a section the tree reached over as used (see relaxNode).
    void markTreeSection(int section);
    bool isInteractionStateHeard(const MRSection &section) const;
    void applyDeferredMarks();
    void markSettled(SpanTreeNodes &tree, int node);
    void addBranch(SpanTreeNodes &tree, int node);

    std::shared_ptr<MRModelController> _modelController;

    // ---- fields: span tree ----
    std::shared_ptr<const SearchGraph> _graph;
    std::vector<SectionUse> _sectionUse;          // by section number of the graph
    std::shared_ptr<SpanTreeNodes> _treeNodes;
    std::priority_queue<FrontierEntry, std::vector<FrontierEntry>, std::greater<FrontierEntry>> _frontier;
    std::size_t _unsettledCount = 0;
    std::uint64_t _frontierOrder = 0;
    // The settled and branch way points as lists, made when asked for.
    mutable WayPoints _settledWayPoints;
    mutable bool _settledListed = true;
    mutable WayPoints _branchWayPoints;
    mutable bool _branchesListed = true;
    QSet<const MRSection *> _ignoreSections;
    Sections _ignoredSectionsHeld;               // keeps the ignored sections alive during a search
    bool _growing = false;
    // While set, a search ends once these way points are settled (or all it can reach is):
    // for a caller that asks the tree for them alone, the rest of the network need not be
    // walked, and their paths are final once they are settled.
    WayPoints _settleTargets;
    // While a lookup grows its tree, the sections whose change of state no observer hears are
    // marked used only in _sectionUse: the lookup resets every state right after, so their
    // marks would be made and taken back unheard. Marks that nobody heard yet are made before
    // the first heard change, so that an observer finds every earlier mark in place; from there
    // on the search marks every section at once.
    bool _deferUnheardMarks = false;
    std::vector<int> _deferredMarks;
    // Per class of section, the keys whose observers hear a change of its interaction state.
    struct HeardKeys
    {
        QStringList keys;
        // How many registrations anywhere watch each of the keys.
        std::vector<const std::atomic<long> *> counts;
    };
    mutable QHash<const platform::ClassInfo *, HeardKeys> _interactionStateKeys;
    // The entry asked for last: a search asks for one class of section thousands of times.
    mutable const platform::ClassInfo *_lastHeardClass = nullptr;
    mutable const HeardKeys *_lastHeardKeys = nullptr;
    std::int64_t _spanTreeBuildCount = 0;
    bool _displayStepAlert = false;
    QPointer<QWidget> _viewHelper;

    // ---- fields: target distance ----
    double _maximumDeviation = 0.5;
    double _bestFitRouteDistance = UnreachedDistance;
    double _bestFitRouteRating = NoRating;

    // ---- fields: detours ----
    std::size_t _detourIndexPairCount = 0;

    // ---- fields: layout route ----
    // The route being laid out; dropped when the controller goes.
    RoutePtr _layoutRoute;
};
