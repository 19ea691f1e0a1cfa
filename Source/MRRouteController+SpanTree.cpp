/*
 * Grows a tree of paths through the route network from a root way point and reads routes out of
 * it. A build clears the previous state, sets aside the sections or way points to ignore, then
 * settles way points from a frontier heap and relaxes their neighbours, leaving a distance, a
 * predecessor and a section per tree node. A route comes from walking those sections back from the
 * destination to the root. The build also marks the sections it takes as used, on section objects
 * shared with the model, so lookupRouteFrom resets these marks before and after its build.
 */
#include "MRRouteController.h"

#include "HVDebug.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"

#include <QElapsedTimer>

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
    // A hash iterates in no dependable order; sorting makes two descriptions of the same tree
    // comparable.
    entries.sort();
    return QStringLiteral("{%1}").arg(entries.join(QStringLiteral("; ")));
}

} // namespace

// ---- The tree's state ----

MRRouteController::WayPoints MRRouteController::unsettledWayPoints() const
{
    // The frontier heap may hold several entries of one way point; report each once, in the
    // order they joined the frontier.
    std::vector<std::pair<std::uint64_t, WayPointPtr>> members;
    // The heap shows only its top, so a copy is emptied and the real frontier stays intact.
    auto heap = _frontier;
    QSet<const MRWayPoint *> seen;
    while (!heap.empty()) {
        const FrontierEntry &entry = heap.top();
        // Entries of way points that were settled meanwhile are passed over here. The version need
        // not match, because an outdated entry leads to the same way point and the same order.
        const auto state = _unsettledWayPoints.constFind(entry.wayPoint.get());
        if (state != _unsettledWayPoints.constEnd() && !seen.contains(entry.wayPoint.get())) {
            seen.insert(entry.wayPoint.get());
            members.emplace_back(state->order, entry.wayPoint);
        }
        // The reference taken from top() is dead after this, so the entry must be used before.
        heap.pop();
    }
    std::sort(members.begin(), members.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    WayPoints result;
    result.reserve(qsizetype(members.size()));
    for (const auto &member : members)
        result.append(member.second);
    return result;
}

// The sets hold raw pointers while the lists beside them hold the shared pointers that keep those
// objects alive, so each pair must be emptied together. _lastTreeSize and _spanTreeBuildCount
// outlast the clearing.
void MRRouteController::clearSpanTree()
{
    _settledWayPoints.clear();
    _settledSet.clear();
    _frontier = {};
    _unsettledWayPoints.clear();
    _frontierOrder = 0;
    _branchWayPoints.clear();
    _branchSet.clear();
    _ignoreSections.clear();
    _ignoredSectionsHeld.clear();
    _treeNodes.clear();
}

QHash<QString, double> MRRouteController::shortestDistances() const
{
    QHash<QString, double> result;
    result.reserve(_treeNodes.size());
    for (auto it = _treeNodes.constBegin(); it != _treeNodes.constEnd(); ++it)
        result.insert(wayPointKey(it.key()), it->distance);
    return result;
}

// The root has no predecessor and is left out, though shortestDistances lists it with 0.
QHash<QString, MRRouteController::WayPointPtr> MRRouteController::predecessors() const
{
    QHash<QString, WayPointPtr> result;
    for (auto it = _treeNodes.constBegin(); it != _treeNodes.constEnd(); ++it) {
        if (it->predecessor)
            result.insert(wayPointKey(it.key()), it->predecessor);
    }
    return result;
}

MRRouteController::SpanTree MRRouteController::predecessorSections() const
{
    SpanTree result;
    for (auto it = _treeNodes.constBegin(); it != _treeNodes.constEnd(); ++it) {
        if (it->section)
            result.insert(wayPointKey(it.key()), it->section);
    }
    return result;
}

// A tree that holds nothing but its root answers false, since the root was reached over no
// section.
bool MRRouteController::treeHasSections(const TreeNodes &tree)
{
    return std::any_of(tree.constBegin(), tree.constEnd(), [](const TreeNode &node) { return node.section != nullptr; });
}

// The set answers membership quickly; the list keeps the order of settling and owns the way
// points. A second call for the same way point changes neither.
void MRRouteController::markSettled(const WayPointPtr &wayPoint)
{
    if (_settledSet.contains(wayPoint.get()))
        return;
    _settledSet.insert(wayPoint.get());
    _settledWayPoints.append(wayPoint);
}

void MRRouteController::addBranchWayPoint(const WayPointPtr &wayPoint)
{
    if (_branchSet.contains(wayPoint.get()))
        return;
    _branchSet.insert(wayPoint.get());
    _branchWayPoints.append(wayPoint);
}

// A way point without a node counts as UnreachedDistance, which lets relaxNeighbors compare
// without asking first whether it was seen before.
double MRRouteController::shortestDistanceToWayPoint(const MRWayPoint *wayPoint) const
{
    const auto node = _treeNodes.constFind(wayPoint);
    return node == _treeNodes.constEnd() ? UnreachedDistance : node->distance;
}

void MRRouteController::setShortestDistanceFor(const WayPointPtr &wayPoint, double distance)
{
    if (!wayPoint)
        return;
    TreeNode &node = _treeNodes[wayPoint.get()];
    node.distance = distance;
    // A way point keeps its place among equal keys from the moment it first joined the frontier;
    // a shorter distance found later only pushes a fresh entry and outdates the old ones.
    auto state = _unsettledWayPoints.find(wayPoint.get());
    if (state == _unsettledWayPoints.end())
        state = _unsettledWayPoints.insert(wayPoint.get(), FrontierState{_frontierOrder++, 0});
    else
        ++state->version;
    // The key is weighted, but the node keeps the plain distance, so ratings change the order of
    // settling without distorting the lengths added up later. The root has no section and counts
    // as rating 0.
    const double key = wheightedDistance(distance, node.section ? node.section->rating() : 0);
    _frontier.push(FrontierEntry{key, state->order, state->version, wayPoint});
}

std::int64_t MRRouteController::ratingForSpanTreeSectionWithWayPoint(const MRWayPoint *wayPoint) const
{
    const auto node = _treeNodes.constFind(wayPoint);
    return node != _treeNodes.constEnd() && node->section ? node->section->rating() : 0;
}

// A higher rating brings a way point forward in the frontier: a distance of 1200 gives the key
// 1200 at rating 0 and 300 at rating 3.
double MRRouteController::wheightedDistance(double distance, std::int64_t rating)
{
    return distance / double(rating + 1);
}

// Outdated heap entries are dropped here instead of being searched for when a distance changes.
// The version check matters because a shorter path can have the larger key: 900 at rating 3 is
// queued at 225, a later 700 at rating 0 at 700. The entry at 225 comes up first, has version 0
// against the current 1, and is skipped.
MRRouteController::WayPointPtr MRRouteController::extractMinimum()
{
    if (_unsettledWayPoints.isEmpty())
        return nullptr;
    while (!_frontier.empty()) {
        // A copy, since pop() destroys the top entry.
        FrontierEntry entry = _frontier.top();
        _frontier.pop();
        const auto state = _unsettledWayPoints.constFind(entry.wayPoint.get());
        if (state == _unsettledWayPoints.constEnd() || state->version != entry.version)
            continue;
        _unsettledWayPoints.erase(state);
        return entry.wayPoint;
    }
    // Whenever a way point's state is added or its version raised, a matching entry is pushed, so
    // running out of entries with way points left means the heap and the table disagree.
    hvdebug::fail(HV_CHECK_SITE(true), "minimum failed");
    return nullptr;
}

// ---- Sections around a way point ----

std::optional<MRRouteController::Sections> MRRouteController::sectionsConnectedToWayPoint(
    const WayPointPtr &wayPoint, bool withUnvisitableFiltered) const
{
    // No value stands for a missing way point or model, for no sections, and for none left after
    // filtering. Callers therefore get a list with at least one section or none at all.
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
    // Unfiltered, so a section that is ignored, blocked or already used is found too, unlike in
    // distanceFromWayPoint.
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
    // The first usable section in the model's order decides, not the shortest: of parallel
    // sections listed as 300 and 200 the answer is 300, and 200 once the first can't be used.
    for (const SectionPtr &section : *sections) {
        if (section->containsWayPoint(to.get()))
            return section->distance();
    }
    return UnreachedDistance;
}

// ---- Growing the tree ----

bool MRRouteController::canUseSection(const MRSection &section) const
{
    // Two separate bars: the ignore list holds for one build, while the interaction state lives on
    // the section and carries over to the next build until it is reset.
    return !_ignoreSections.contains(&section) && section.canBeVisited();
}

void MRRouteController::relaxNeighbors(const WayPointPtr &wayPoint)
{
    if (!wayPoint || !_modelController)
        return;
    // One question to the model per way point. Only the section just relaxed changes its state
    // here, so filtering as the walk goes gives the same sections as filtering first, and the
    // distance lookup over the same list is the lookup distanceFromWayPoint makes afresh.
    const Sections sections = _modelController->sectionsContainingWayPoint(wayPoint.get());
    const double ownDistance = shortestDistanceToWayPoint(wayPoint.get());
    const auto freshDistanceTo = [&](const MRWayPoint *neighbor) {
        for (const SectionPtr &candidate : sections) {
            if (canUseSection(*candidate) && candidate->containsWayPoint(neighbor))
                return candidate->distance();
        }
        return UnreachedDistance;
    };
    for (const SectionPtr &section : sections) {
        // The section that led to this way point is already marked as used. If that bars it from
        // being visited, it is skipped here, and the way back to the predecessor isn't taken for a
        // cycle.
        if (!canUseSection(*section))
            continue;
        const WayPointPtr neighbor = section->opositeWayPoint(wayPoint);
        if (!neighbor)
            continue;
        // Example with single-use sections R–A 100, R–B 120 and A–B 50, all unrated, from root R:
        // A is settled first and offers B 150, which loses to 120. When B is settled, A–B is still
        // unused and leads to the settled A, so both A and B become branch way points.
        if (_settledSet.contains(neighbor.get())) {
            // The search closed a cycle here.
            addBranchWayPoint(wayPoint);
            addBranchWayPoint(neighbor);
            continue;
        }
        // A parallel section listed first counts, unless the tree has just used it up.
        const double candidate = ownDistance + freshDistanceTo(neighbor.get());
        // Strictly greater, so of two paths of equal length the one found first stays. With
        // parallel sections of 300 and 200 listed in that order, the first is recorded at 300; if
        // being used then bars it, the second is measured at its own 200 and replaces it.
        if (shortestDistanceToWayPoint(neighbor.get()) > candidate) {
            TreeNode &node = _treeNodes[neighbor.get()];
            node.predecessor = wayPoint;
            node.section = section;
            // After the tree section is known, so that the frontier key carries its rating.
            setShortestDistanceFor(neighbor, candidate);
            // Marks the section as used by the tree: a section that is not multi-use can no
            // longer be walked back.
            section->setInteractionState(MRSectionInteractionStateUsed);
        }
    }
}

bool MRRouteController::buildSpanTreeFrom(const WayPointPtr &root, const WayPointPtr &destination,
                                          const Sections &ignoringSections)
{
    if (!HVAssertNotNil(root))
        return false;
    // Has to come before the loop, because clearing also empties the ignore list.
    clearSpanTree();
    for (const SectionPtr &section : ignoringSections) {
        if (section) {
            _ignoreSections.insert(section.get());
            _ignoredSectionsHeld.append(section);
        }
    }
    return growSpanTree(root, destination);
}

bool MRRouteController::buildSpanTreeFromIgnoringWayPoints(const WayPointPtr &root, const WayPointPtr &destination,
                                                           const WayPoints &ignoringWayPoints)
{
    if (!HVAssertNotNil(root))
        return false;
    clearSpanTree();
    // Ignored way points are entered as settled beforehand, so relaxNeighbors doesn't extend the
    // tree into them. A section leading to one is treated like a closed cycle and adds branch way
    // points.
    for (const WayPointPtr &wayPoint : ignoringWayPoints) {
        if (wayPoint)
            markSettled(wayPoint);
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
    // Trees of one controller tend to cover the same network; room for the last one's size
    // saves growing the tables step by step.
    _treeNodes.reserve(_lastTreeSize);
    _unsettledWayPoints.reserve(_lastTreeSize);
    _settledSet.reserve(_lastTreeSize);
    _settledWayPoints.reserve(_lastTreeSize);
    setShortestDistanceFor(root, 0.0);
    // The search settles everything reachable; it does not stop at the destination, so the tree
    // stays usable for further lookups from the same root.
    while (const WayPointPtr wayPoint = extractMinimum()) {
        // Settled before its neighbours are relaxed, so that a section with the same way point at
        // both ends meets a settled neighbour and cannot queue it again.
        markSettled(wayPoint);
        relaxNeighbors(wayPoint);
    }
    _lastTreeSize = _treeNodes.size();
    // A cycle that closes at the root doesn't make the root a branch. Set and list are changed
    // together to stay in step.
    if (_branchSet.remove(root.get()))
        _branchWayPoints.removeOne(root);
    // Without a destination the build counts as successful.
    return !destination || _settledSet.contains(destination.get());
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
    // value() yields an empty node for an unknown way point, which ends the walk without a route
    // and leaves the tree unchanged. The description is passed as a function, so its text is built
    // only when the walk has to report an error.
    return routeFromBranch(
        end, start, [&](const MRWayPoint *wayPoint) { return tree.value(wayPoint).section; },
        [&] {
            SpanTree spanTree;
            for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
                if (it->section)
                    spanTree.insert(wayPointKey(it.key()), it->section);
            }
            return describeSpanTree(spanTree);
        });
}

// Walks from the end towards the start, asking for the section that leads to each way point. A
// start that isn't on this path gives nullptr, because the walk then arrives at a way point
// without a section.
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
        // The walk runs backwards, so prepending puts the sections in order from start to end.
        sections.prepend(section);
        visited.insert(wayPoint.get());
        wayPoint = section->opositeWayPoint(wayPoint);
        // A tree has no cycles; coming back to a way point means the map is not one.
        if (!wayPoint || visited.contains(wayPoint.get()))
            return nullptr;
    }
    const RoutePtr route = MRRoute::route();
    // A single section has no neighbour to show its direction, so the start is set explicitly, and
    // after the sections.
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
    // The route is built from _treeNodes before anything is reset; the tree itself stays until the
    // next build clears it.
    if (buildSpanTreeFrom(from, to))
        route = makeRouteFromTree(to, from, _treeNodes);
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
    // Starts where the layout route currently ends, or at its start way point while it has no
    // sections.
    WayPointPtr root = _layoutRoute->sections().isEmpty() ? _layoutRoute->startWayPoint() : _layoutRoute->lastWayPoint();
    buildSpanTreeFrom(root, nullptr);
    // Read before clearSpanTree empties the list.
    const std::size_t count = std::size_t(_branchWayPoints.size());
    clearSpanTree();
    // The build has marked sections all over the network as used, so the marks are cleared and
    // those of the layout route set again.
    resetSectionsUsage();
    retainSectionUsageForLayoutRoute();
    return count;
}

// Tells whether the tree paths from the root to a and to b run apart. It reads _treeNodes, so the
// tree must have been grown from this root; a chain that ends before reaching it is reported and
// answers false.
bool MRRouteController::differentTruncTo(const WayPointPtr &root, const WayPointPtr &a, const WayPointPtr &b) const
{
    if (!root || !a || !b) {
        hvdebug::fail(HV_CHECK_SITE(true), "waypoint is NULL");
        return false;
    }
    const auto predecessorOf = [this](const WayPointPtr &wayPoint) { return _treeNodes.value(wayPoint.get()).predecessor; };
    if (predecessorOf(a) == b || predecessorOf(b) == a || a == b || a == root || b == root)
        return false;
    WayPointPtr left = predecessorOf(a);
    while (left != root) {
        if (!left) {
            hvdebug::fail(HV_CHECK_SITE(true), "leftTrunc is NULL");
            return false;
        }
        const SectionPtr leftSection = _treeNodes.value(left.get()).section;
        WayPointPtr right = predecessorOf(b);
        while (right != root) {
            if (!right) {
                hvdebug::fail(HV_CHECK_SITE(true), "rightTrunc is NULL");
                return false;
            }
            // With paths R–C–A and R–C–B, both walks meet at C, so the answer is false, unless the
            // section leading to C is multi-use and may be shared by both.
            if (right == left && !(leftSection && leftSection->multiuse()))
                return false;
            right = predecessorOf(right);
        }
        left = predecessorOf(left);
    }
    return true;
}
