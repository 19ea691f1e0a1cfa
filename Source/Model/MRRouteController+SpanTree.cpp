#include "MRRouteController.h"

#include "HVDebug.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ObservationInfo.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

// The dictionaries of the tree are keyed by the way point's serialized id, which stays the same
// for the whole run.
QString wayPointKey(const MRWayPoint *wayPoint)
{
    return wayPoint->serializedObjectID();
}

QString describeSpanTree(const MRRouteController::SpanTree &spanTree)
{
    QStringList entries;
    for (auto it = spanTree.constBegin(); it != spanTree.constEnd(); ++it)
        entries.append(QStringLiteral("%1 = %2").arg(it.key(), it.value()->shortDescription()));
    entries.sort();
    return QStringLiteral("{%1}").arg(entries.join(QStringLiteral("; ")));
}

} // namespace

// ---- The network as the search walks it ----

// Built from the model's section array: way points numbered in the order the sections meet
// them, and per way point its sections in array order, which is the order in which the model
// answers sectionsContainingWayPoint. Kept while the model's relation index stays the same
// (that index notices a changed array and changed ends); outside a caching process kept while
// the section array is the very list it was built from and no section changed its ends, as
// during the searches of one drag over the map.
struct MRRouteController::SearchGraph
{
    struct Edge
    {
        int section;
        int neighbor; // the way point across the section; -1 when the section has no other end
    };

    // The relation index's array this graph was built from; held so that its identity cannot
    // pass to another index. Empty for a graph built outside a caching process.
    std::shared_ptr<const platform::ObjectList> indexedSections;
    Sections sections;
    WayPoints wayPoints;
    QHash<const MRWayPoint *, int> numbers;
    std::vector<int> firstEdge; // per way point, into edges; one more entry than way points
    std::vector<Edge> edges;

    // The array this graph was built from, held so that any change to the array (which
    // detaches it) gives a list of another identity; and each section's ends then.
    platform::ObjectList builtFrom;
    std::vector<std::pair<int, int>> sectionEnds;

    bool isBuiltFrom(const platform::ObjectList &list) const
    {
        return list.size() == builtFrom.size() && list.constData() == builtFrom.constData();
    }
    bool endsUnchanged() const
    {
        for (qsizetype i = 0; i < sections.size(); ++i) {
            const MRSection &section = *sections.at(i);
            const auto [start, end] = sectionEnds[std::size_t(i)];
            const MRWayPoint *startWayPoint = start >= 0 ? wayPoints.at(start).get() : nullptr;
            const MRWayPoint *endWayPoint = end >= 0 ? wayPoints.at(end).get() : nullptr;
            if (section.startWayPoint().get() != startWayPoint || section.endWayPoint().get() != endWayPoint)
                return false;
        }
        return true;
    }

    explicit SearchGraph(const platform::ObjectList &content)
        : builtFrom(content)
    {
        sections.reserve(content.size());
        for (const platform::ObjectPtr &object : content) {
            // As the model's scan: elements that are no sections are passed over.
            platform::Object *element = object.get();
            if (!element)
                continue;
            auto section = typeid(*element) == typeid(MRSection) ? std::static_pointer_cast<MRSection>(object)
                                                                 : std::dynamic_pointer_cast<MRSection>(object);
            if (section)
                sections.append(std::move(section));
        }
        std::vector<std::pair<int, int>> ends(std::size_t(sections.size()), {-1, -1});
        std::vector<int> degrees;
        numbers.reserve(sections.size());
        const auto number = [&](const WayPointPtr &wayPoint) {
            if (!wayPoint)
                return -1;
            const auto found = numbers.constFind(wayPoint.get());
            if (found != numbers.constEnd())
                return *found;
            const int made = int(wayPoints.size());
            numbers.insert(wayPoint.get(), made);
            wayPoints.append(wayPoint);
            degrees.push_back(0);
            return made;
        };
        for (qsizetype i = 0; i < sections.size(); ++i) {
            const MRSection &section = *sections.at(i);
            const int start = number(section.startWayPoint());
            const int end = number(section.endWayPoint());
            ends[std::size_t(i)] = {start, end};
            if (start >= 0)
                ++degrees[std::size_t(start)];
            if (end >= 0 && end != start)
                ++degrees[std::size_t(end)];
        }
        firstEdge.assign(degrees.size() + 1, 0);
        for (std::size_t w = 0; w < degrees.size(); ++w)
            firstEdge[w + 1] = firstEdge[w] + degrees[w];
        edges.resize(std::size_t(firstEdge.back()));
        std::vector<int> next(firstEdge.begin(), firstEdge.end() - 1);
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const auto [start, end] = ends[i];
            // The other end as the section's opositeWayPoint answers it: from the start the
            // end (the start again for a loop), from the end the start.
            if (start >= 0)
                edges[std::size_t(next[std::size_t(start)]++)] = Edge{int(i), end};
            if (end >= 0 && end != start)
                edges[std::size_t(next[std::size_t(end)]++)] = Edge{int(i), start};
        }
        sectionEnds = std::move(ends);
    }

    int wayPointCount() const { return int(wayPoints.size()); }
};

void MRRouteController::prepareSearch()
{
    SpanTreeNodes &tree = mutableTree();
    std::shared_ptr<const platform::ObjectList> indexed;
    if (_modelController)
        indexed = _modelController->indexedSections();
    platform::ObjectList content;
    if (indexed)
        content = *indexed;
    else if (_modelController && _modelController->sectionsController()
             && _modelController->sectionsController()->content())
        content = *_modelController->sectionsController()->content();
    const bool keepGraph = _graph
                           && (indexed ? _graph->indexedSections == indexed
                                       : !_graph->indexedSections && _graph->isBuiltFrom(content)
                                             && _graph->endsUnchanged());
    if (!keepGraph) {
        // Outside a caching process the graph is built from the section array as it is now.
        auto graph = std::make_shared<SearchGraph>(content);
        graph->indexedSections = std::move(indexed);
        _graph = std::move(graph);
    }
    if (tree.graph != _graph && tree.reached.empty() && tree.settled.empty() && tree.extraWayPoints.isEmpty()) {
        tree.graph = _graph;
        tree.nodes.assign(std::size_t(_graph->wayPointCount()), TreeNode());
    }
    readSectionUse();
}

void MRRouteController::readSectionUse()
{
    const SearchGraph *graph = _treeNodes ? _treeNodes->graph.get() : nullptr;
    if (!graph) {
        _sectionUse.clear();
        return;
    }
    _sectionUse.resize(std::size_t(graph->sections.size()));
    for (qsizetype i = 0; i < graph->sections.size(); ++i) {
        const MRSection &section = *graph->sections.at(i);
        SectionUse &use = _sectionUse[std::size_t(i)];
        use.distance = section.distance();
        use.rating = section.rating();
        use.usable = canUseSection(section);
        use.valid = section.valid();
    }
}

// ---- The tree's state ----

int MRRouteController::SpanTreeNodes::numberOf(const MRWayPoint *wayPoint) const
{
    if (!wayPoint)
        return -1;
    if (graph) {
        const auto found = graph->numbers.constFind(wayPoint);
        if (found != graph->numbers.constEnd())
            return *found;
    }
    return extraNumbers.value(wayPoint, -1);
}

const MRRouteController::WayPointPtr &MRRouteController::SpanTreeNodes::wayPointAt(int number) const
{
    const int own = graph ? graph->wayPointCount() : 0;
    return number < own ? graph->wayPoints.at(number) : extraWayPoints.at(number - own);
}

MRRouteController::SectionPtr MRRouteController::SpanTreeNodes::sectionAt(int number) const
{
    return number >= 0 && graph ? graph->sections.at(number) : nullptr;
}

MRRouteController::SectionPtr MRRouteController::SpanTreeNodes::sectionOf(const MRWayPoint *wayPoint) const
{
    const int number = numberOf(wayPoint);
    return number >= 0 ? sectionAt(nodes[std::size_t(number)].section) : nullptr;
}

MRRouteController::WayPointPtr MRRouteController::SpanTreeNodes::predecessorOf(const MRWayPoint *wayPoint) const
{
    const int number = numberOf(wayPoint);
    if (number < 0)
        return nullptr;
    const int predecessor = nodes[std::size_t(number)].predecessor;
    return predecessor >= 0 ? wayPointAt(predecessor) : nullptr;
}

MRRouteController::SpanTreeNodes &MRRouteController::mutableTree()
{
    if (!_treeNodes)
        _treeNodes = std::make_shared<SpanTreeNodes>();
    else if (_treeNodes.use_count() > 1)
        _treeNodes = std::make_shared<SpanTreeNodes>(*_treeNodes);
    return *_treeNodes;
}

int MRRouteController::nodeFor(SpanTreeNodes &tree, const WayPointPtr &wayPoint)
{
    const int number = tree.numberOf(wayPoint.get());
    if (number >= 0)
        return number;
    // A way point on no section of the network: it gets a node of its own for this tree.
    const int made = int(tree.nodes.size());
    tree.extraNumbers.insert(wayPoint.get(), made);
    tree.extraWayPoints.append(wayPoint);
    tree.nodes.emplace_back();
    return made;
}

const MRRouteController::WayPoints &MRRouteController::settledWayPoints() const
{
    if (!_settledListed) {
        _settledWayPoints.clear();
        _settledWayPoints.reserve(qsizetype(_treeNodes->settled.size()));
        for (const int node : _treeNodes->settled)
            _settledWayPoints.append(_treeNodes->wayPointAt(node));
        _settledListed = true;
    }
    return _settledWayPoints;
}

const MRRouteController::WayPoints &MRRouteController::branchWayPoints() const
{
    if (!_branchesListed) {
        _branchWayPoints.clear();
        for (const int node : _treeNodes->branches)
            _branchWayPoints.append(_treeNodes->wayPointAt(node));
        _branchesListed = true;
    }
    return _branchWayPoints;
}

bool MRRouteController::isSettled(const MRWayPoint *wayPoint) const
{
    if (!_treeNodes)
        return false;
    const int number = _treeNodes->numberOf(wayPoint);
    return number >= 0 && _treeNodes->nodes[std::size_t(number)].settled;
}

MRRouteController::WayPoints MRRouteController::unsettledWayPoints() const
{
    // Each way point of the frontier once, in the order it joined the frontier.
    WayPoints result;
    if (!_treeNodes)
        return result;
    for (const auto &[order, number] : _treeNodes->joined) {
        const TreeNode &node = _treeNodes->nodes[std::size_t(number)];
        if (node.unsettled && node.order == order)
            result.append(_treeNodes->wayPointAt(number));
    }
    return result;
}

void MRRouteController::clearSpanTree()
{
    if (!_treeNodes || _treeNodes.use_count() > 1) {
        // A copy of the last tree is still held: leave it as it is.
        auto fresh = std::make_shared<SpanTreeNodes>();
        fresh->graph = _treeNodes ? _treeNodes->graph : _graph;
        _treeNodes = std::move(fresh);
    } else {
        SpanTreeNodes &tree = *_treeNodes;
        tree.reached.clear();
        tree.settled.clear();
        tree.branches.clear();
        tree.joined.clear();
        tree.extraWayPoints.clear();
        tree.extraNumbers.clear();
    }
    _treeNodes->nodes.assign(std::size_t(_treeNodes->graph ? _treeNodes->graph->wayPointCount() : 0), TreeNode());
    _frontier = {};
    _unsettledCount = 0;
    _frontierOrder = 0;
    _settledWayPoints.clear();
    _settledListed = true;
    _branchWayPoints.clear();
    _branchesListed = true;
    _ignoreSections.clear();
    _ignoredSectionsHeld.clear();
    _deferredMarks.clear();
}

QHash<QString, double> MRRouteController::shortestDistances() const
{
    QHash<QString, double> result;
    if (!_treeNodes)
        return result;
    result.reserve(qsizetype(_treeNodes->reached.size()));
    for (const int node : _treeNodes->reached)
        result.insert(wayPointKey(_treeNodes->wayPointAt(node).get()), _treeNodes->nodes[std::size_t(node)].distance);
    return result;
}

QHash<QString, MRRouteController::WayPointPtr> MRRouteController::predecessors() const
{
    QHash<QString, WayPointPtr> result;
    if (!_treeNodes)
        return result;
    for (const int node : _treeNodes->reached) {
        const int predecessor = _treeNodes->nodes[std::size_t(node)].predecessor;
        if (predecessor >= 0)
            result.insert(wayPointKey(_treeNodes->wayPointAt(node).get()), _treeNodes->wayPointAt(predecessor));
    }
    return result;
}

MRRouteController::SpanTree MRRouteController::predecessorSections() const
{
    SpanTree result;
    if (!_treeNodes)
        return result;
    for (const int node : _treeNodes->reached) {
        const int section = _treeNodes->nodes[std::size_t(node)].section;
        if (section >= 0)
            result.insert(wayPointKey(_treeNodes->wayPointAt(node).get()), _treeNodes->sectionAt(section));
    }
    return result;
}

bool MRRouteController::treeHasSections(const TreeNodes &tree)
{
    return tree && std::any_of(tree->reached.begin(), tree->reached.end(),
                               [&](int node) { return tree->nodes[std::size_t(node)].section >= 0; });
}

void MRRouteController::markSettled(SpanTreeNodes &tree, int node)
{
    TreeNode &entry = tree.nodes[std::size_t(node)];
    if (entry.settled)
        return;
    entry.settled = true;
    tree.settled.push_back(node);
    _settledListed = false;
}

void MRRouteController::addBranch(SpanTreeNodes &tree, int node)
{
    TreeNode &entry = tree.nodes[std::size_t(node)];
    if (entry.branch)
        return;
    entry.branch = true;
    tree.branches.push_back(node);
    _branchesListed = false;
}

double MRRouteController::shortestDistanceToWayPoint(const MRWayPoint *wayPoint) const
{
    if (!_treeNodes)
        return UnreachedDistance;
    const int number = _treeNodes->numberOf(wayPoint);
    return number >= 0 ? _treeNodes->nodes[std::size_t(number)].distance : UnreachedDistance;
}

void MRRouteController::setShortestDistanceFor(const WayPointPtr &wayPoint, double distance)
{
    if (!wayPoint)
        return;
    if (!_graph && !_growing)
        prepareSearch();
    SpanTreeNodes &tree = mutableTree();
    const int node = nodeFor(tree, wayPoint);
    const SectionPtr section = tree.sectionAt(tree.nodes[std::size_t(node)].section);
    setNodeDistance(tree, node, distance, section ? section->rating() : 0);
}

void MRRouteController::setNodeDistance(SpanTreeNodes &tree, int node, double distance, std::int64_t rating)
{
    TreeNode &entry = tree.nodes[std::size_t(node)];
    if (!entry.reached) {
        entry.reached = true;
        tree.reached.push_back(node);
    }
    entry.distance = distance;
    // A way point keeps its place among equal keys from the moment it first joined the frontier;
    // a shorter distance found later only pushes a fresh entry and outdates the old ones.
    if (!entry.unsettled) {
        entry.unsettled = true;
        entry.order = _frontierOrder++;
        entry.version = 0;
        tree.joined.emplace_back(entry.order, node);
        ++_unsettledCount;
    } else {
        ++entry.version;
    }
    _frontier.push(FrontierEntry{wheightedDistance(distance, rating), entry.order, entry.version, node});
}

std::int64_t MRRouteController::ratingForSpanTreeSectionWithWayPoint(const MRWayPoint *wayPoint) const
{
    const SectionPtr section = _treeNodes ? _treeNodes->sectionOf(wayPoint) : nullptr;
    return section ? section->rating() : 0;
}

double MRRouteController::wheightedDistance(double distance, std::int64_t rating)
{
    return distance / double(rating + 1);
}

MRRouteController::WayPointPtr MRRouteController::extractMinimum()
{
    if (!_treeNodes || _unsettledCount == 0)
        return nullptr;
    SpanTreeNodes &tree = mutableTree();
    const int node = extractMinimumNode(tree);
    return node >= 0 ? tree.wayPointAt(node) : nullptr;
}

int MRRouteController::extractMinimumNode(SpanTreeNodes &tree)
{
    if (_unsettledCount == 0)
        return -1;
    while (!_frontier.empty()) {
        const FrontierEntry entry = _frontier.top();
        _frontier.pop();
        TreeNode &node = tree.nodes[std::size_t(entry.node)];
        if (!node.unsettled || node.order != entry.order || node.version != entry.version)
            continue;
        node.unsettled = false;
        --_unsettledCount;
        return entry.node;
    }
    hvdebug::fail(HV_CHECK_SITE(true), "minimum failed");
    return -1;
}

// ---- Sections around a way point ----

std::optional<MRRouteController::Sections> MRRouteController::sectionsConnectedToWayPoint(
    const WayPointPtr &wayPoint, bool withUnvisitableFiltered) const
{
    if (!wayPoint || !_modelController)
        return std::nullopt;
    Sections sections = _modelController->sectionsContainingWayPoint(wayPoint.get());
    if (withUnvisitableFiltered)
        sections.removeIf([this](const SectionPtr &section) { return !canUseSection(*section); });
    if (sections.isEmpty())
        return std::nullopt;
    return sections;
}

MRRouteController::SectionPtr MRRouteController::sectionFrom(const WayPointPtr &from, const WayPointPtr &to) const
{
    if (!HVAssertNotNil(to))
        return nullptr;
    const std::optional<Sections> sections = sectionsConnectedToWayPoint(from, false);
    if (!sections)
        return nullptr;
    for (const SectionPtr &section : *sections) {
        if (section->containsWayPoint(to.get()))
            return section;
    }
    return nullptr;
}

double MRRouteController::distanceFromWayPoint(const WayPointPtr &from, const WayPointPtr &to) const
{
    if (!HVAssertNotNil(to))
        return UnreachedDistance;
    const std::optional<Sections> sections = sectionsConnectedToWayPoint(from, true);
    if (!sections)
        return UnreachedDistance;
    for (const SectionPtr &section : *sections) {
        if (section->containsWayPoint(to.get()))
            return section->distance();
    }
    return UnreachedDistance;
}

// ---- Growing the tree ----

bool MRRouteController::canUseSection(const MRSection &section) const
{
    return !_ignoreSections.contains(&section) && section.canBeVisited();
}

void MRRouteController::relaxNeighbors(const WayPointPtr &wayPoint)
{
    if (!wayPoint || !_modelController)
        return;
    if (!_growing) {
        // Outside a search the sections' use is read afresh; the tree keeps its network.
        if (!_graph)
            prepareSearch();
        else
            readSectionUse();
    }
    SpanTreeNodes &tree = mutableTree();
    relaxNode(tree, nodeFor(tree, wayPoint));
}

void MRRouteController::relaxNode(SpanTreeNodes &tree, int node)
{
    const SearchGraph *graph = tree.graph.get();
    if (!graph || node >= graph->wayPointCount())
        return; // on no section
    const SearchGraph::Edge *begin = graph->edges.data() + graph->firstEdge[std::size_t(node)];
    const SearchGraph::Edge *end = graph->edges.data() + graph->firstEdge[std::size_t(node) + 1];
    const double ownDistance = tree.nodes[std::size_t(node)].distance;
    // The length of the first section from here to the neighbour that may be used at this
    // moment: among parallel sections the one listed first counts, unless the tree has just
    // used it up.
    const auto freshDistanceTo = [&](int neighbor) {
        for (const SearchGraph::Edge *edge = begin; edge != end; ++edge) {
            if (edge->neighbor == neighbor && _sectionUse[std::size_t(edge->section)].usable)
                return _sectionUse[std::size_t(edge->section)].distance;
        }
        return UnreachedDistance;
    };
    for (const SearchGraph::Edge *edge = begin; edge != end; ++edge) {
        SectionUse &use = _sectionUse[std::size_t(edge->section)];
        if (!use.usable)
            continue;
        if (!use.valid) {
            // A section without a track fails its own check when asked for its other end.
            const WayPointPtr &here = tree.wayPointAt(node);
            if (!graph->sections.at(edge->section)->opositeWayPoint(here))
                continue;
        }
        const int neighbor = edge->neighbor;
        if (neighbor < 0)
            continue;
        if (tree.nodes[std::size_t(neighbor)].settled) {
            // The search closed a cycle here.
            addBranch(tree, node);
            addBranch(tree, neighbor);
            continue;
        }
        const double candidate = ownDistance + freshDistanceTo(neighbor);
        TreeNode &next = tree.nodes[std::size_t(neighbor)];
        if (next.distance > candidate) {
            next.predecessor = node;
            next.section = edge->section;
            // After the tree section is known, so that the frontier key carries its rating.
            setNodeDistance(tree, neighbor, candidate, use.rating);
            markTreeSection(edge->section);
        }
    }
}

void MRRouteController::markTreeSection(int number)
{
    // Used by the tree: a section that is not multi-use can no longer be walked back.
    MRSection &section = *_treeNodes->graph->sections.at(number);
    SectionUse &use = _sectionUse[std::size_t(number)];
    if (_deferUnheardMarks && !isInteractionStateHeard(section)) {
        _deferredMarks.push_back(number);
        // What canBeVisited answers for a used section.
        use.usable = section.multiuse();
        return;
    }
    applyDeferredMarks();
    // Where one section is heard, others tend to be too (a view showing the states hears them
    // all): the rest of the search marks as it goes instead of asking each time.
    _deferUnheardMarks = false;
    section.setInteractionState(MRSectionInteractionStateUsed);
    use.usable = section.canBeVisited();
}

bool MRRouteController::isInteractionStateHeard(const MRSection &section) const
{
    const platform::ObservationInfo *info = section.observationInfoIfAny();
    if (!info)
        return false;
    // Every live registration counts, the internal ones of key paths through the section and
    // of dependent keys included.
    const platform::ClassInfo *sectionClass = &section.objectClass();
    if (sectionClass != _lastHeardClass || !_lastHeardKeys) {
        auto found = _interactionStateKeys.constFind(sectionClass);
        if (found == _interactionStateKeys.constEnd()) {
            HeardKeys entry;
            entry.keys = sectionClass->keysAffectedByKey(QStringLiteral("interactionState"));
            entry.keys.prepend(QStringLiteral("interactionState"));
            for (const QString &key : std::as_const(entry.keys))
                entry.counts.push_back(&platform::ObservationInfo::registrationCountOfKey(key));
            found = _interactionStateKeys.insert(sectionClass, entry);
        }
        // Taken after any insertion, which may move the entries.
        _lastHeardClass = sectionClass;
        _lastHeardKeys = &found.value();
    }
    const HeardKeys *heard = _lastHeardKeys;
    // When nothing anywhere watches these keys the section's own table need not be read: on
    // large networks reading it for every section costs more than the whole search.
    if (std::all_of(heard->counts.cbegin(), heard->counts.cend(),
                    [](const std::atomic<long> *count) { return count->load(std::memory_order_relaxed) == 0; }))
        return false;
    return info->observesAnyKey(heard->keys);
}

void MRRouteController::applyDeferredMarks()
{
    if (_deferredMarks.empty())
        return;
    const std::vector<int> marks = std::exchange(_deferredMarks, {});
    for (const int number : marks)
        _treeNodes->graph->sections.at(number)->setInteractionState(MRSectionInteractionStateUsed);
}

bool MRRouteController::buildSpanTreeFrom(const WayPointPtr &root, const WayPointPtr &destination,
                                          const Sections &ignoringSections)
{
    if (!HVAssertNotNil(root))
        return false;
    clearSpanTree();
    for (const SectionPtr &section : ignoringSections) {
        if (section) {
            _ignoreSections.insert(section.get());
            _ignoredSectionsHeld.append(section);
        }
    }
    prepareSearch();
    return growSpanTree(root, destination);
}

bool MRRouteController::buildSpanTreeFromIgnoringWayPoints(const WayPointPtr &root, const WayPointPtr &destination,
                                                           const WayPoints &ignoringWayPoints)
{
    if (!HVAssertNotNil(root))
        return false;
    clearSpanTree();
    prepareSearch();
    SpanTreeNodes &tree = mutableTree();
    for (const WayPointPtr &wayPoint : ignoringWayPoints) {
        if (wayPoint)
            markSettled(tree, nodeFor(tree, wayPoint));
    }
    return growSpanTree(root, destination);
}

bool MRRouteController::buildSpanTreeFrom(const WayPointPtr &root, const WayPointPtr &destination)
{
    return buildSpanTreeFromIgnoringWayPoints(root, destination, WayPoints());
}

bool MRRouteController::growSpanTree(const WayPointPtr &root, const WayPointPtr &destination)
{
    ++_spanTreeBuildCount;
    SpanTreeNodes &tree = mutableTree();
    const QScopedValueRollback<bool> growing(_growing, true);
    const int rootNode = nodeFor(tree, root);
    setNodeDistance(tree, rootNode, 0.0, 0);
    // The search settles everything reachable; it does not stop at the destination, so the tree
    // stays usable for further lookups from the same root. Only a caller that named the way
    // points it wants (_settleTargets) has it stop once those are settled.
    std::vector<char> isTarget;
    std::size_t targetsLeft = 0;
    if (!_settleTargets.isEmpty()) {
        isTarget.assign(tree.nodes.size(), 0);
        for (const WayPointPtr &target : std::as_const(_settleTargets)) {
            const int number = tree.numberOf(target.get());
            if (number < 0 || std::size_t(number) >= isTarget.size() || isTarget[std::size_t(number)]
                || tree.nodes[std::size_t(number)].settled)
                continue;
            isTarget[std::size_t(number)] = 1;
            ++targetsLeft;
        }
    }
    for (int node = extractMinimumNode(tree); node >= 0; node = extractMinimumNode(tree)) {
        markSettled(tree, node);
        if (_modelController)
            relaxNode(tree, node);
        if (targetsLeft > 0 && std::size_t(node) < isTarget.size() && isTarget[std::size_t(node)] && --targetsLeft == 0)
            break;
    }
    // Outside a lookup the tree's marks stay for the caller.
    if (!_deferUnheardMarks)
        applyDeferredMarks();
    TreeNode &rootEntry = tree.nodes[std::size_t(rootNode)];
    if (rootEntry.branch) {
        rootEntry.branch = false;
        tree.branches.erase(std::find(tree.branches.begin(), tree.branches.end(), rootNode));
        _branchesListed = false;
    }
    return !destination || isSettled(destination.get());
}

// ---- From the tree to routes ----

MRRouteController::RoutePtr MRRouteController::makeRouteFromTreeBranch(const WayPointPtr &end, const WayPointPtr &start,
                                                                       const SpanTree &spanTree)
{
    return routeFromBranch(
        end, start, [&](const MRWayPoint *wayPoint) { return spanTree.value(wayPointKey(wayPoint)); },
        [&] { return describeSpanTree(spanTree); });
}

MRRouteController::RoutePtr MRRouteController::makeRouteFromTree(const WayPointPtr &end, const WayPointPtr &start,
                                                                 const TreeNodes &tree)
{
    return routeFromBranch(
        end, start, [&](const MRWayPoint *wayPoint) { return tree ? tree->sectionOf(wayPoint) : nullptr; },
        [&] {
            SpanTree spanTree;
            if (tree) {
                for (const int node : tree->reached) {
                    if (const SectionPtr section = tree->sectionAt(tree->nodes[std::size_t(node)].section))
                        spanTree.insert(wayPointKey(tree->wayPointAt(node).get()), section);
                }
            }
            return describeSpanTree(spanTree);
        });
}

MRRouteController::RoutePtr MRRouteController::routeFromBranch(
    const WayPointPtr &end, const WayPointPtr &start, const std::function<SectionPtr(const MRWayPoint *)> &sectionFor,
    const std::function<QString()> &describeTree)
{
    if (!HVAssertNotNil(end))
        return nullptr;
    if (end == start)
        return nullptr;
    Sections sections;
    QSet<const MRWayPoint *> visited;
    WayPointPtr wayPoint = end;
    while (wayPoint != start) {
        const SectionPtr section = sectionFor(wayPoint.get());
        if (!section)
            return nullptr;
        if (!section->containsWayPoint(wayPoint.get())) {
            qWarning().noquote() << QStringLiteral("backTrackSection does not contain iteratorWayPoint");
            qWarning().noquote()
                << QStringLiteral("# spanTree: %1 for wayPoint: %2").arg(describeTree(), wayPointKey(wayPoint.get()));
            return nullptr;
        }
        sections.prepend(section);
        visited.insert(wayPoint.get());
        wayPoint = section->opositeWayPoint(wayPoint);
        // A tree has no cycles; coming back to a way point means the map is not one.
        if (!wayPoint || visited.contains(wayPoint.get()))
            return nullptr;
    }
    const RoutePtr route = MRRoute::route();
    if (sections.size() == 1) {
        route->setSections(sections);
        route->setStartWayPoint(start);
    } else {
        route->setSections(sections);
    }
    if (route->startWayPoint() != start)
        hvdebug::fail(HV_CHECK_SITE(true), "route startWaypoint");
    if (route->lastWayPoint() != end)
        hvdebug::fail(HV_CHECK_SITE(true), "route endWayPoint");
    return route;
}

MRRouteController::RoutePtr MRRouteController::lookupRouteFrom(const WayPointPtr &from, const WayPointPtr &to,
                                                               const Sections &retainSections)
{
    if (!from)
        return nullptr;
    QElapsedTimer timer;
    timer.start();
    resetSectionsUsage();
    retainSectionsUsage(retainSections);
    _modelController->setAllowsRelationCaching(true);
    RoutePtr route;
    {
        // Every state goes back to idle below: marks that nobody hears need not be made.
        const QScopedValueRollback<bool> deferring(_deferUnheardMarks, true);
        try {
            if (buildSpanTreeFrom(from, to))
                route = makeRouteFromTree(to, from, _treeNodes);
        } catch (...) {
            // A failed lookup leaves the states as the search made them.
            applyDeferredMarks();
            throw;
        }
        _deferredMarks.clear();
    }
    _modelController->setAllowsRelationCaching(false);
    resetSectionsUsage();
    qInfo().noquote() << QString::asprintf("-- %s took %f", "lookupRouteFrom:to:retainSections:",
                                           double(timer.nsecsElapsed()) / 1e9);
    return route;
}

// ---- Tree shape ----

std::size_t MRRouteController::countOfSpanTreeBranches()
{
    if (!_layoutRoute)
        return 0;
    WayPointPtr root = _layoutRoute->sections().isEmpty() ? _layoutRoute->startWayPoint() : _layoutRoute->lastWayPoint();
    buildSpanTreeFrom(root, nullptr);
    const std::size_t count = std::size_t(branchWayPoints().size());
    clearSpanTree();
    resetSectionsUsage();
    retainSectionUsageForLayoutRoute();
    return count;
}

bool MRRouteController::differentTruncTo(const WayPointPtr &root, const WayPointPtr &a, const WayPointPtr &b) const
{
    if (!root || !a || !b) {
        hvdebug::fail(HV_CHECK_SITE(true), "waypoint is NULL");
        return false;
    }
    const auto predecessorOf = [this](const WayPointPtr &wayPoint) {
        return _treeNodes ? _treeNodes->predecessorOf(wayPoint.get()) : nullptr;
    };
    if (predecessorOf(a) == b || predecessorOf(b) == a || a == b || a == root || b == root)
        return false;
    WayPointPtr left = predecessorOf(a);
    while (left != root) {
        if (!left) {
            hvdebug::fail(HV_CHECK_SITE(true), "leftTrunc is NULL");
            return false;
        }
        const SectionPtr leftSection = _treeNodes->sectionOf(left.get());
        WayPointPtr right = predecessorOf(b);
        while (right != root) {
            if (!right) {
                hvdebug::fail(HV_CHECK_SITE(true), "rightTrunc is NULL");
                return false;
            }
            if (right == left && !(leftSection && leftSection->multiuse()))
                return false;
            right = predecessorOf(right);
        }
        left = predecessorOf(left);
    }
    return true;
}
