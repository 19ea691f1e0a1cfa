#include "MRRouteController.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

// Dragging a stretch of the route onto a section shortens the ends around it at most this often.
constexpr int MaximumOverSectionIterations = 1000;
// A candidate that differs from the dragged route in this few sections is close enough.
constexpr std::size_t SatisfyingSectionDifference = 4;

// The section indexes from `from` up to (not including) `to`.
HVIndexSet indexRange(std::size_t from, std::size_t to)
{
    HVIndexSet indexes;
    for (std::size_t index = from; index < to; ++index)
        indexes.insert(index);
    return indexes;
}

// The part of the route between two way-point indexes (from < to), or a route standing at the
// way point of `from` when the part is empty.
MRRoutePtr routePart(const MRRoutePtr &route, std::size_t from, std::size_t to)
{
    if (from >= to)
        return MRRoute::routeFromWayPoint(route->wayPointAtIndex(from));
    return MRRoute::routeWithRoute(route, indexRange(from, to));
}

} // namespace

bool MRRouteController::isJunction(const WayPointPtr &wayPoint) const
{
    return wayPoint && _modelController && _modelController->sectionsContainingWayPoint(wayPoint.get()).size() >= 3;
}

// ---- Detours that change the route ----

bool MRRouteController::relaxRoute(const RoutePtr &route, const WayPointPtr &from, const WayPointPtr &to)
{
    if (!from)
        return false;
    if (!route || !route->containsWayPoint(from.get())) {
        HVAssertNotNil(route);
        HVAssertNotNil(to);
        HVAssert(route && route->containsWayPoint(from.get()));
        return false;
    }
    if (!HVAssert(from != to) || !HVAssertNotNil(to))
        return false;

    if (route->containsWayPoint(to.get())) {
        if (!route->wayPoint(to.get(), from.get()))
            return false;
        markSectionsOfRoute(*route);
        // Only the path to `to` is read from the tree.
        const QScopedValueRollback<WayPoints> targets(_settleTargets, WayPoints{to});
        if (!buildSpanTreeFrom(from, to))
            return false;
        const RoutePtr path = makeRouteFromTree(to, from, _treeNodes);
        // A path the route refuses (a section would be used more than twice) leaves the route as
        // it was, which is no change to report.
        return path && route->replaceSectionsFrom(from, to, path->sections());
    }

    // An excursion: leave the route at or before `from` for the way point off it, then come back
    // after `from`.
    const std::size_t fromIndex = route->firstIndexOfWayPoint(from.get());
    if (fromIndex == 0 || fromIndex == NSNotFound)
        return false;
    const WayPoints routeWayPoints = route->arrangedWayPoints();
    WayPointPtr departure;
    for (std::size_t index = fromIndex; index >= 1; --index) {
        const WayPointPtr candidate = route->wayPointAtIndex(index);
        markSectionsOfRoute(*route);
        // Only the path to `to` is read from the tree.
        const QScopedValueRollback<WayPoints> targets(_settleTargets, WayPoints{to});
        if (buildSpanTreeFromIgnoringWayPoints(candidate, to, routeWayPoints)) {
            departure = candidate;
            break;
        }
    }
    if (!departure)
        return false;
    const RoutePtr out = makeRouteFromTree(to, departure, _treeNodes);
    const double routeDistance = route->distance();
    if (!out || out->distance() > routeDistance || fromIndex > route->lastSectionIndex())
        return false;

    // The way back from the way point: one tree serves every rejoin candidate, since the search
    // settles all it can reach whatever way point it is asked for, and the route, the way out
    // and the way points to avoid are the same for each.
    const WayPoints outWayPoints = out->arrangedWayPoints();
    markSectionsOfRoute(*route);
    retainSectionsUsage(out->sections());
    {
        // The tree is asked for the route's way points after `from` alone.
        WayPoints candidates;
        for (std::size_t index = fromIndex + 1; index <= route->indexOfLastWayPoint(); ++index)
            candidates.append(route->wayPointAtIndex(index));
        const QScopedValueRollback<WayPoints> targets(_settleTargets, candidates);
        buildSpanTreeFromIgnoringWayPoints(to, nullptr, outWayPoints);
    }
    WayPointPtr rejoin;
    double rejoinDistance = UnreachedDistance;
    for (std::size_t index = fromIndex + 1; index <= route->indexOfLastWayPoint(); ++index) {
        const WayPointPtr candidate = route->wayPointAtIndex(index);
        const double distance = shortestDistanceToWayPoint(candidate.get());
        if (!isSettled(candidate.get()) || distance > routeDistance)
            continue;
        if (rejoin && distance >= rejoinDistance)
            break;
        rejoin = candidate;
        rejoinDistance = distance;
    }
    const RoutePtr back = rejoin ? makeRouteFromTree(rejoin, to, _treeNodes) : nullptr;
    if (!rejoin || !back)
        return false;
    return route->replaceSectionsFrom(departure, rejoin, out->sections() + back->sections());
}

bool MRRouteController::relaxRoute(const RoutePtr &route, const WayPointPtr &wayPoint)
{
    if (!wayPoint || !route || route->containsWayPoint(wayPoint.get()))
        return false;
    markSectionsOfRoute(*route);
    buildSpanTreeFrom(wayPoint, nullptr);
    const WayPoints settled = settledWayPoints();
    const WayPointPtr start = route->startWayPoint();
    WayPointPtr branch;
    for (const WayPointPtr &candidate : settled) {
        if (candidate == wayPoint || candidate == start || !route->containsWayPoint(candidate.get()))
            continue;
        if (!branch || route->wayPoint(branch.get(), candidate.get())) {
            branch = candidate;
            continue;
        }
        if (route->wayPoint(candidate.get(), branch.get()))
            continue;
        if (shortestDistanceToWayPoint(candidate.get()) < shortestDistanceToWayPoint(branch.get()))
            branch = candidate;
    }
    if (!branch)
        return false;
    return relaxRoute(route, branch, wayPoint);
}

bool MRRouteController::detourRoute(const RoutePtr &route, const WayPointPtr &wayPoint)
{
    const bool changed = relaxRoute(route, wayPoint);
    if (route)
        markSectionsOfRoute(*route);
    return changed;
}

bool MRRouteController::detourRoute(const RoutePtr &route, const WayPointPtr &from, const WayPointPtr &to)
{
    if (!route || from == to)
        return false;
    if (route->isClosedRoundTrip() && from == route->startWayPoint())
        return false;
    bool changed = false;
    if (!to || !route->containsWayPoint(to.get()) || route->wayPoint(to.get(), from.get()))
        changed = relaxRoute(route, from, to);
    else
        changed = relaxRoute(route, to, from);
    markSectionsOfRoute(*route);
    return changed;
}

std::size_t MRRouteController::pathSectionDifferenceForRoute(const RoutePtr &a, const RoutePtr &b)
{
    const bool aEmpty = !a || a->sections().isEmpty();
    const bool bEmpty = !b || b->sections().isEmpty();
    if (!a && !b)
        return 0;
    if (aEmpty || bEmpty)
        return aEmpty ? (b ? b->sectionsCount() : 0) : a->sectionsCount();
    // The common head and tail are what the two routes share; only the sections are compared,
    // so plain lists stand in for the route copies.
    Sections first = a->sections();
    Sections second = b->sections();
    while (!first.isEmpty() && !second.isEmpty()) {
        if (first.last() == second.last()) {
            first.removeLast();
            second.removeLast();
        } else if (first.first() == second.first()) {
            first.removeFirst();
            second.removeFirst();
        } else {
            break;
        }
    }
    return std::size_t(std::max(first.size(), second.size()));
}

// ---- New routes around a change ----

MRRouteController::RoutePtr MRRouteController::findDetourRoute(const RoutePtr &route, const SectionPtr &overSection,
                                                               std::size_t fromWayPointAtIndex)
{
    const std::size_t index = fromWayPointAtIndex;
    if (!route || route->isEmpty() || !overSection || index == 0 || index == NSNotFound
        || index >= route->indexOfLastWayPoint())
        return nullptr;
    const std::size_t count = route->sectionsCount();
    const RoutePtr head = routePart(route, 0, index);
    const RoutePtr tail = routePart(route, index, count);
    if (!head || !tail)
        return nullptr;
    // The two sections that meet at the dragged way point are always replaced.
    head->removeLastSection();
    tail->removeFirstSection();

    const double routeDistance = route->distance();
    RoutePtr best;
    std::size_t bestDifference = 0;
    for (int iteration = 1;; ++iteration) {
        if (!HVAssert(iteration < MaximumOverSectionIterations))
            break;
        const WayPointPtr headEnd = head->lastWayPoint();
        const WayPointPtr tailStart = tail->startWayPoint();
        const bool startNearer = overSection->startWayPoint()->distanceTo(headEnd.get())
                                 < overSection->endWayPoint()->distanceTo(headEnd.get());
        const WayPointPtr entry = startNearer ? overSection->startWayPoint() : overSection->endWayPoint();
        const WayPointPtr exit = startNearer ? overSection->endWayPoint() : overSection->startWayPoint();
        const Sections keep = head->sections() + Sections{overSection} + tail->sections();

        bool stop = false;
        RoutePtr toEntry;
        const bool needsToEntry = !overSection->containsWayPoint(headEnd.get());
        if (needsToEntry) {
            toEntry = lookupRouteFrom(headEnd, entry, keep);
            stop = toEntry && toEntry->distance() > routeDistance;
        }
        RoutePtr fromExit;
        const bool needsFromExit = !overSection->containsWayPoint(tailStart.get());
        if (!stop && needsFromExit) {
            fromExit = lookupRouteFrom(exit, tailStart, keep);
            stop = fromExit && fromExit->distance() > routeDistance;
        }
        if (stop)
            break;

        if ((toEntry || !needsToEntry) && (fromExit || !needsFromExit)) {
            const RoutePtr candidate = MRRoute::routeWithRoute(head);
            if (!candidate)
                break;
            if (toEntry)
                candidate->appendRoute(toEntry.get());
            candidate->appendSection(overSection);
            if (fromExit)
                candidate->appendRoute(fromExit.get());
            if (!candidate->canAppendRoute(tail.get()))
                break;
            candidate->appendRoute(tail.get());
            const std::size_t difference = pathSectionDifferenceForRoute(candidate, route);
            if (!best || difference < bestDifference) {
                best = candidate;
                bestDifference = difference;
            }
            if (bestDifference <= SatisfyingSectionDifference)
                break;
        }

        if (head->sections().isEmpty() && tail->sections().isEmpty())
            break;
        // Give the search more room, alternating between the two sides.
        if (iteration % 2 == 1 || head->sections().isEmpty())
            tail->removeFirstSection();
        else
            head->removeLastSection();
    }
    return best;
}

MRRouteController::RoutePtr MRRouteController::detourRouteForIndexPair(const RoutePtr &route, std::size_t startIndex,
                                                                       std::size_t endIndex,
                                                                       const Sections &ignoringSections)
{
    const WayPointPtr start = route->wayPointAtIndex(startIndex);
    const WayPointPtr end = route->wayPointAtIndex(endIndex);
    if (!start || !end || start == end || !isJunction(start) || !isJunction(end))
        return nullptr;
    resetSectionsUsage();
    const bool reached = buildSpanTreeFrom(start, end, ignoringSections);
    resetSectionsUsage();
    if (!reached)
        return nullptr;
    const RoutePtr fragment = makeRouteFromTree(end, start, _treeNodes);
    if (!HVAssertNotNil(fragment))
        return nullptr;
    const RoutePtr result = routePart(route, 0, startIndex);
    if (!result || !canAppendRoute(fragment.get(), result.get(), false))
        return nullptr;
    result->appendRoute(fragment.get());
    if (endIndex < route->indexOfLastWayPoint()) {
        const Sections rest = route->sections().mid(qsizetype(endIndex));
        if (!result->canAppendSections(rest))
            return nullptr;
        result->appendSections(rest);
    }
    return result;
}

MRRouteController::RoutePtr MRRouteController::findDetourRoute(const RoutePtr &route, std::size_t startIndex,
                                                               std::size_t endIndex, const Sections &ignoringSections)
{
    _detourIndexPairCount = 0;
    if (!route || route->isEmpty())
        return nullptr;
    const std::size_t last = route->indexOfLastWayPoint();
    if (startIndex > last || endIndex > last)
        return nullptr;
    // The stretch widens left first, then right, as a depth-first walk over index pairs: from
    // (a, b) to (a - 1, b), then to (a, b + 1). Whether a pair joins depends on the pair alone,
    // so a pair met a second time along another path fails again; skipping it keeps the order of
    // the first visits and turns the exponential walk into one over at most all pairs. Each pair
    // of junctions grows a full span tree, so the walk also stops after a fixed number of pairs:
    // a detour that needs the stretch widened further than that is no detour a user would take,
    // and the bound keeps deleting an element of a very long route from stalling the program.
    std::set<std::pair<std::size_t, std::size_t>> visited;
    std::vector<std::pair<std::size_t, std::size_t>> pending{{startIndex, endIndex}};
    while (!pending.empty()) {
        const auto pair = pending.back();
        pending.pop_back();
        if (!visited.insert(pair).second)
            continue;
        if (visited.size() > MaximumDetourIndexPairs) {
            qInfo().noquote() << QStringLiteral("findDetourRoute: gave up after %1 stretches").arg(MaximumDetourIndexPairs);
            return nullptr;
        }
        _detourIndexPairCount = visited.size();
        if (const RoutePtr found = detourRouteForIndexPair(route, pair.first, pair.second, ignoringSections))
            return found;
        // Pushed in reverse, so that the left widening and everything it leads to comes first.
        if (pair.second < last)
            pending.push_back({pair.first, pair.second + 1});
        if (pair.first > 0)
            pending.push_back({pair.first - 1, pair.second});
    }
    return nullptr;
}

MRRouteController::RoutePtr MRRouteController::findDetourRoute(const RoutePtr &route, const SectionPtr &removingSection)
{
    if (!route || !removingSection || !route->containsSection(removingSection.get()))
        return nullptr;
    std::size_t uses = route->countUsesOfSection(removingSection.get());
    RoutePtr current = route;
    while (true) {
        const qsizetype index = current->sections().indexOf(removingSection);
        if (index < 0)
            return current == route ? nullptr : current;
        resetSectionsUsage();
        const RoutePtr detour =
            findDetourRoute(current, std::size_t(index), std::size_t(index) + 1, Sections{removingSection});
        if (!detour)
            return nullptr;
        if (uses <= 1 || !detour->containsSection(removingSection.get()))
            return detour;
        current = detour;
        --uses;
    }
}

MRRouteController::RoutePtr MRRouteController::findDetourRoute(const RoutePtr &route,
                                                               const WayPointPtr &removingWayPoint)
{
    if (!route || !removingWayPoint || !route->containsWayPoint(removingWayPoint.get()))
        return nullptr;
    std::size_t passes = route->countUsesOfWayPoint(removingWayPoint.get());
    RoutePtr current = route;
    while (true) {
        const std::size_t index = current->firstIndexOfWayPoint(removingWayPoint.get());
        // The start and the end of a route cannot be taken away.
        if (index == 0 || index == NSNotFound || index >= current->indexOfLastWayPoint())
            return nullptr;
        const Sections meeting{current->sections().at(qsizetype(index) - 1), current->sections().at(qsizetype(index))};
        const RoutePtr detour = findDetourRoute(current, index - 1, index + 1, meeting);
        if (!detour)
            return nullptr;
        if (passes <= 1 || !detour->containsWayPoint(removingWayPoint.get()))
            return detour;
        current = detour;
        --passes;
    }
}

// ---- Moving the ends ----

MRRouteController::RoutePtr MRRouteController::truncatedRoute(const RoutePtr &route, int direction,
                                                              const WayPointPtr &overWayPoint)
{
    if (!HVAssert(route && overWayPoint && route->containsWayPoint(overWayPoint.get())))
        return nullptr;
    const std::size_t index = route->indexOfWayPoint(overWayPoint.get(), direction);
    if (index == NSNotFound)
        return nullptr;
    const auto b = qint64(index);
    const auto n = qint64(route->sectionsCount());
    // At least two sections remain either way.
    if (direction == MRRoute::NSPositionBeginning && b >= 1 && b <= n - 2)
        return MRRoute::routeWithRoute(route, indexRange(index, std::size_t(n)));
    if (direction == MRRoute::NSPositionEnd && b >= 2 && b <= n - 1)
        return MRRoute::routeWithRoute(route, indexRange(0, index));
    return nullptr;
}

MRRouteController::RoutePtr MRRouteController::findDetourRouteFromEdgeFor(const RoutePtr &route, bool reverse,
                                                                          const WayPointPtr &overWayPoint)
{
    if (!HVAssertNotNil(route) || !HVAssertNotNil(overWayPoint))
        return nullptr;
    if (route->sections().isEmpty())
        return nullptr;
    const std::size_t last = route->indexOfLastWayPoint();
    std::size_t junction = NSNotFound;
    if (!reverse) {
        for (std::size_t index = 1; index <= last && junction == NSNotFound; ++index) {
            if (isJunction(route->wayPointAtIndex(index)))
                junction = index;
        }
    } else {
        for (std::size_t index = last; index-- > 0 && junction == NSNotFound;) {
            if (isJunction(route->wayPointAtIndex(index)))
                junction = index;
        }
    }
    if (junction == NSNotFound)
        return nullptr;
    const RoutePtr fixed = reverse ? routePart(route, 0, junction) : routePart(route, junction, last);
    if (!fixed || fixed->sections().isEmpty()) {
        HVTrace(QStringLiteral("# Cancel for empty fixedSections"));
        return nullptr;
    }
    const WayPointPtr junctionWayPoint = route->wayPointAtIndex(junction);
    const RoutePtr connection = reverse ? lookupRouteFrom(junctionWayPoint, overWayPoint, fixed->sections())
                                        : lookupRouteFrom(overWayPoint, junctionWayPoint, fixed->sections());
    if (_modelController)
        _modelController->setSectionsStateForRoute(route);
    if (!connection)
        return nullptr;
    const RoutePtr result = MRRoute::routeWithRoute(reverse ? fixed : connection);
    if (!result)
        return nullptr;
    result->appendRoute(reverse ? connection.get() : fixed.get());
    return result;
}

MRRouteController::RoutePtr MRRouteController::findDetourRouteFor(const RoutePtr &route, std::size_t atIndex,
                                                                  const WayPointPtr &overWayPoint)
{
    if (!HVAssertNotNil(route) || !HVAssertNotNil(overWayPoint))
        return nullptr;
    const std::size_t wayPointCount = route->sections().isEmpty() ? 0 : route->sectionsCount() + 1;
    if (!HVAssertLess(atIndex, wayPointCount))
        return nullptr;
    RoutePtr result;
    // Every state goes back to idle below: marks of the searches that nobody hears need not be
    // made (a drag asks for a detour at every move of the pointer).
    const QScopedValueRollback<bool> deferring(_deferUnheardMarks, true);
    const bool onRoute = route->containsWayPoint(overWayPoint.get());
    if (atIndex == 0) {
        result = onRoute ? truncatedRoute(route, MRRoute::NSPositionBeginning, overWayPoint)
                         : findDetourRouteFromEdgeFor(route, false, overWayPoint);
    } else if (atIndex == wayPointCount - 1) {
        result = onRoute ? truncatedRoute(route, MRRoute::NSPositionEnd, overWayPoint)
                         : findDetourRouteFromEdgeFor(route, true, overWayPoint);
    } else {
        const RoutePtr copy = MRRoute::routeWithRoute(route);
        if (copy && detourRoute(copy, copy->wayPointAtIndex(atIndex), overWayPoint))
            result = copy;
    }
    resetSectionsUsage();
    return result;
}
