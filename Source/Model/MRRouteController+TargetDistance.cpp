/*
 * Fits routes to a target distance and builds them from scratch, using span trees over the model's
 * way points. The from-scratch lookup grows a tree from the start, turns each candidate way point
 * into a partial route, closes it to the destination and relaxes it by swapping stretches or
 * adding loops. Those steps share the section usage marks, the tree nodes and the stored best
 * fit's distance and rating. The marks have to match the route before a tree is built, and the
 * best fit has to be reset before a new lookup, because the quality test compares against it and
 * not against the route passed in.
 */
#include "MRRouteController.h"

#include "HVDebug.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

// Fitting a route gives up after this many passes over its way points.
constexpr int MaximumRelaxPasses = 20;
// A replacement that changes the route's length by less than this is not worth a try.
constexpr double MinimumReplacementChange = 25.0;

// The route's chain as it stands, to give it back after a trial change; the route must have a
// start way point.
std::shared_ptr<MRSequence> savedChain(const MRRoute &route)
{
    if (!route.startWayPoint())
        hvdebug::fail(HV_CHECK_SITE(true), "operation on invalid route");
    return route.asSequence();
}

} // namespace

// The deviation never drops below 0.5, so zero or a negative value still leaves a window around
// the target.
void MRRouteController::setMaximumDeviation(double deviation)
{
    _maximumDeviation = std::max(deviation, 0.5);
}

// Both bounds are exclusive: with a target of 5000 and a deviation of 50, 4950 is out of range and
// 4951 is in.
bool MRRouteController::distanceInRangeOfTargetDistance(double distance, double targetDistance) const
{
    return distance > targetDistance - _maximumDeviation && distance < targetDistance + _maximumDeviation;
}

// The reset comes first because retaining adds to what is already marked; without it, marks of an
// earlier route or tree would remain.
void MRRouteController::markSectionsOfRoute(MRRoute &route)
{
    resetSectionsUsage();
    retainSectionsUsage(route.sections());
}

// ---- The best fit ----

void MRRouteController::setBestFitRoute(const RoutePtr &route, double targetDistance)
{
    if (!route) {
        _bestFitRouteDistance = UnreachedDistance;
        _bestFitRouteRating = NoRating;
        return;
    }
    qInfo().noquote() << QStringLiteral("---");
    if (_bestFitRouteDistance == UnreachedDistance)
        qInfo().noquote() << QStringLiteral("bestFitRoute: first best fit.");
    const double distance = route->distance();
    const double rating = route->rating();
    qInfo().noquote() << QString::asprintf("routeFound: %f %f", distance, rating);
    qInfo().noquote() << QString::asprintf("bestFitRoute: %f %f (%f)", _bestFitRouteDistance, _bestFitRouteRating,
                                           targetDistance);
    _bestFitRouteDistance = distance;
    _bestFitRouteRating = rating;
    stepAlert(QStringLiteral("setBestFitRoute:"),
              QString::asprintf("distance:%.3f, rating:%.2f", _bestFitRouteDistance, _bestFitRouteRating));
}

// Compares the route with the stored best fit; an invalid route never wins. Take a target of 5000,
// a deviation of 50 and a best fit of 5200. An equally rated 5100 wins, being 100 off instead of
// 200. A worse rated 5160 is closer too but differs from 5200 by only 40, so it loses, while a
// worse rated 5100 differs by 100 and wins. Once the best fit is 5010, an equally rated 5040 still
// wins, because 40 lies within the deviation.
bool MRRouteController::betterQualityForRoute(const RoutePtr &route, double targetDistance)
{
    if (!HVAssertNotNil(route))
        return false;
    if (!route->validRoute(true))
        return false;
    HVAssert(route->validateForConsistency());
    const double distance = route->distance();
    const double rating = route->rating();
    const double newDeviation = std::fabs(targetDistance - distance);
    const double bestDeviation = std::fabs(targetDistance - _bestFitRouteDistance);
    // An at least as well rated route wins by coming closer or by hitting the target; a worse
    // rated one must come closer and also differ from the best fit by more than the deviation.
    if (rating > 0 && rating >= _bestFitRouteRating)
        return newDeviation < bestDeviation || newDeviation <= _maximumDeviation;
    return newDeviation < bestDeviation && std::fabs(_bestFitRouteDistance - distance) > _maximumDeviation;
}

// ---- Changing a route ----

bool MRRouteController::relaxRouteUsingSpanTreeFrom(const RoutePtr &route, const WayPointPtr &wayPoint,
                                                    const SectionPtr &originatingSection, double targetDistance)
{
    if (!wayPoint)
        return false;
    if (!HVAssertNotNil(route))
        return false;
    HVAssert(route->validateForConsistency());

    WayPointPtr entry;
    if (originatingSection) {
        if (route->containsWayPoint(wayPoint.get()))
            hvdebug::fail(HV_CHECK_SITE(true), "with a originatingSection waypoint should not touch route");
        entry = originatingSection->opositeWayPoint(wayPoint);
        if (!entry || !route->containsWayPoint(entry.get()))
            hvdebug::fail(HV_CHECK_SITE(true), "originatingSection must edge to route");
    } else {
        if (!route->containsWayPoint(wayPoint.get()))
            hvdebug::fail(HV_CHECK_SITE(true), "waypoint should touch route");
        entry = wayPoint;
    }

    // The marks must be in place before the tree is built, so that the search runs with the
    // sections of the route and the originating section counted as used.
    markSectionsOfRoute(*route);
    retainSectionUsage(originatingSection);
    buildSpanTreeFrom(wayPoint, nullptr);
    // The search marked the tree's sections; the route's own marks are wanted back.
    markSectionsOfRoute(*route);
    retainSectionUsage(originatingSection);

    const WayPoints settled = settledWayPoints();
    const TreeNodes tree = _treeNodes;
    const bool treeHasBranches = treeHasSections(tree);
    bool replaced = false;
    // An accepted replacement stays in the route while the remaining ends are tried, so membership
    // and order are checked again for each end against the route as it now is.
    for (const WayPointPtr &end : settled) {
        if (!route->startWayPoint())
            hvdebug::fail(HV_CHECK_SITE(true), "operation on invalid route");
        if (end == route->startWayPoint() || !route->containsWayPoint(end.get())
            || !route->wayPoint(end.get(), entry.get()))
            continue;
        // A loop has to come back to its entry, so only that end qualifies; a plain swap needs two
        // different ends, so there the entry itself is skipped.
        if (originatingSection ? end != entry : end == entry)
            continue;
        if (!treeHasBranches || route->segmentIsLockedFromWayPoint(entry.get(), end.get()))
            continue;

        const RoutePtr path = makeRouteFromTree(end, wayPoint, tree);
        if (!HVAssert(path && path->startWayPoint()))
            return false;
        // The size of the change counts, not its direction. Where the old stretch is 800 long, a
        // path of 810 is skipped, while paths of 770 and 830 are both tried.
        const double oldLength = route->distanceFromWayPoint(wayPoint.get(), end.get());
        const double newLength = path->distance() + (originatingSection ? originatingSection->distance() : 0.0);
        if (std::fabs(oldLength - newLength) < MinimumReplacementChange)
            continue;

        // The route's marks are taken off before its chain changes and put back from the resulting
        // chain at the end of the round, whether the trial was kept, undone or refused.
        releaseSectionsUsage(route->sections());
        Sections sections = path->sections();
        if (originatingSection) {
            HVAssert(originatingSection->containsWayPoint(path->startWayPoint().get()));
            if (end != entry)
                hvdebug::fail(HV_CHECK_SITE(true), "when creating loops we need to end where we started from");
            releaseSectionUsage(originatingSection);
            // The tree path starts at the outer way point, so the section leading there from the
            // entry has to come first for the chain to connect.
            sections.prepend(originatingSection);
        }

        const std::shared_ptr<MRSequence> saved = route->asSequence();
        // A stretch the route refuses (a section would be used more than twice) leaves the
        // route as it was; that is no replacement.
        const bool changed = route->replaceSectionsFrom(entry, end, sections);
        if (!route->startWayPoint())
            hvdebug::fail(HV_CHECK_SITE(true), "resulting invalid route");
        // The trial is measured against the stored best fit, which does not move during this loop.
        // Several ends can therefore win one after another, each building on the one before.
        if (changed && betterQualityForRoute(route, targetDistance)) {
            replaced = true;
        } else if (changed) {
            route->setSequence(saved);
            if (!route->startWayPoint())
                hvdebug::fail(HV_CHECK_SITE(true), "resulting invalid route");
        }
        retainSectionsUsage(route->sections());
    }
    markSectionsOfRoute(*route);
    return replaced;
}

// Tries to hang a loop on the route at the given way point, leaving by one of its connected
// sections. The first loop that is accepted ends the search.
bool MRRouteController::addLoop(const RoutePtr &route, const WayPointPtr &wayPoint, double targetDistance)
{
    if (!HVAssertNotNil(route))
        return false;
    const std::optional<Sections> sections = sectionsConnectedToWayPoint(wayPoint, true);
    if (!sections)
        return false;
    for (const SectionPtr &section : *sections) {
        if (section->multiuse())
            continue;
        const WayPointPtr away = section->opositeWayPoint(wayPoint);
        // A section whose far end is already on the route cannot start a loop here: the relaxing
        // method treats such a way point as a failed precondition when it gets an originating
        // section.
        if (!away || route->containsWayPoint(away.get()))
            continue;
        if (!route->startWayPoint())
            hvdebug::fail(HV_CHECK_SITE(true), "operation on invalid route");
        if (relaxRouteUsingSpanTreeFrom(route, away, section, targetDistance))
            return true;
    }
    return false;
}

// Tries a swap at the way point first and a loop second, both from the same saved chain. On false
// the route has its old chain back. The route's two end points are left alone.
bool MRRouteController::relaxRouteAtWayPoint(const RoutePtr &route, const WayPointPtr &wayPoint, double targetDistance)
{
    if (!HVAssertNotNil(route))
        return false;
    HVAssert(route->validateForConsistency());
    if (!route->validRoute(true) || wayPoint == route->startWayPoint() || wayPoint == route->lastWayPoint())
        return false;

    const double startDistance = route->distance();
    const std::shared_ptr<MRSequence> saved = savedChain(*route);
    const auto restore = [&] {
        route->setSequence(saved);
        if (!route->startWayPoint())
            hvdebug::fail(HV_CHECK_SITE(true), "operation on invalid route");
    };
    // A replacement can win on rating without coming nearer, so the distance is tested separately.
    // Going from 5300 towards 5000, the result must lie strictly between 4700 and 5300.
    const auto closer = [&] {
        return std::fabs(route->distance() - targetDistance) < std::fabs(startDistance - targetDistance);
    };

    if (relaxRouteUsingSpanTreeFrom(route, wayPoint, nullptr, targetDistance) && closer()) {
        stepAlert(QStringLiteral("relaxRoute:atWayPoint:"), wayPoint->description());
        return true;
    }
    // The swap may have changed the route and still failed the distance test, so the loop attempt
    // must not build on it.
    restore();
    if (addLoop(route, wayPoint, targetDistance) && closer()) {
        stepAlert(QStringLiteral("addLoop:atWayPoint:"), wayPoint->description());
        return true;
    }
    restore();
    return false;
}

// Improves the route in place, pass by pass, until a pass changes nothing, the route becomes
// invalid or the pass limit is reached. Returns true if some pass beat the best fit; on false the
// starting chain is put back before the final optimizing.
bool MRRouteController::relaxRoute(const RoutePtr &route, double targetDistance)
{
    if (!HVAssertNotNil(route))
        return false;
    HVAssert(route->validateForConsistency());
    if (!route->validRoute(true))
        return false;

    // Fitting asks the model the same relation questions over and over. Without a caching
    // process of the caller's it opens one for its own length: the answers are the same, they
    // are only kept. A process opened by someone else stays theirs to close.
    const bool opensCaching = _modelController && _modelController->allowsRelationCaching();
    if (opensCaching)
        _modelController->setAllowsRelationCaching(true);
    const auto closeCaching = qScopeGuard([&] {
        if (opensCaching)
            _modelController->setAllowsRelationCaching(false);
    });

    // The route becomes its own yardstick: from here on, changes are judged against its starting
    // distance and rating, not against a best fit from an earlier route.
    setBestFitRoute(route, targetDistance);
    std::shared_ptr<MRSequence> best = savedChain(*route);
    bool answer = false;
    for (int pass = 0; pass < MaximumRelaxPasses && route->validRoute(true); ++pass) {
        const WayPoints wayPoints = route->arrangedWayPoints();
        bool changed = false;
        for (const WayPointPtr &wayPoint : wayPoints) {
            // The list was taken at the start of the pass, and an earlier replacement in the same
            // pass may have removed this way point from the route.
            if (!route->containsWayPoint(wayPoint.get()) || wayPoint == route->startWayPoint())
                continue;
            if (relaxRouteAtWayPoint(route, wayPoint, targetDistance))
                changed = true;
            if (!route->validRoute(true))
                break;
            HVAssert(route->validateForConsistency());
        }
        if (!changed)
            break;
        // Changes accumulate over a whole pass, and only its outcome is compared. A pass that does
        // not win is still the base for the next one, while the saved chain stays at the last
        // winner.
        if (betterQualityForRoute(route, targetDistance)) {
            setBestFitRoute(route, targetDistance);
            best = savedChain(*route);
            answer = true;
        }
    }
    // The last passes may have ended on something worse than the best, so the best chain is put
    // back before optimizing. The marks follow last, since both steps can change the sections in
    // use.
    route->setSequence(best);
    HVAssert(route->validateForConsistency());
    if (route->validRoute(true))
        route->optimizeWith(0);
    markSectionsOfRoute(*route);
    return answer;
}

// Extends the route from its last way point to the given one along a freshly built tree. Whenever
// it returns false, nothing has been appended. The stored tree is replaced by one rooted at the
// route's end.
bool MRRouteController::closeRoute(const RoutePtr &route, const WayPointPtr &wayPoint, double /*distance*/)
{
    if (!HVAssertNotNil(route))
        return false;
    HVAssert(route->validateForConsistency());
    const WayPointPtr last = route->lastWayPoint();
    if (!HVAssertNotNil(last))
        return false;

    markSectionsOfRoute(*route);
    buildSpanTreeFrom(last, wayPoint);
    // A distance of practically zero is read as no path found.
    if (std::fabs(shortestDistanceToWayPoint(wayPoint.get())) < 1e-5) {
        qInfo().noquote() << QStringLiteral(
            "# destination not reachable from spanTree end. this could but should not happen.");
        return false;
    }
    const RoutePtr path = makeRouteFromTree(wayPoint, last, _treeNodes);
    if (!path)
        return false;
    // The path would turn straight back over the route's last section.
    if (path->firstSection() == route->lastSection())
        return false;
    route->appendRoute(path.get());
    HVAssert(route->validateForConsistency());
    return true;
}

// ---- Routes from scratch ----

MRRouteController::RoutePtr MRRouteController::lookupLoopRouteFrom(const WayPointPtr &wayPoint, double targetDistance)
{
    RoutePtr found;
    const std::optional<Sections> sections = sectionsConnectedToWayPoint(wayPoint, false);
    if (!sections)
        return found;
    for (const SectionPtr &section : *sections) {
        if (!section->buildsLoop())
            continue;
        const RoutePtr loop = MRRoute::routeFromWayPoint(wayPoint);
        loop->appendSection(section);
        if (loop->lastWayPoint() != wayPoint)
            hvdebug::fail(HV_CHECK_SITE(true), "loop route failed");
        if (betterQualityForRoute(loop, targetDistance)) {
            setBestFitRoute(loop, targetDistance);
            found = loop;
        }
    }
    return found;
}

// Returns the last route that beat the best fit, or null for missing end points, a target below 1
// or no suitable route. A found route is also set as the layout route.
MRRouteController::RoutePtr MRRouteController::lookupRouteFromToWithDistance(const WayPointPtr &start,
                                                                             const WayPointPtr &destination,
                                                                             double targetDistance)
{
    if (!HVAssertNotNil(start) || !HVAssertNotNil(destination))
        return nullptr;
    if (targetDistance < 1)
        return nullptr;

    _modelController->setAllowsRelationCaching(true);
    QElapsedTimer timer;
    timer.start();
    resetSectionsUsage();
    buildSpanTreeFrom(start, destination);
    QStringList branchNames;
    for (const WayPointPtr &branch : branchWayPoints())
        branchNames.append(branch->description());
    stepAlert(QStringLiteral("branchWayPoints"), branchNames.join(QStringLiteral(", ")));

    // The candidates turn away from the tree where it forks, then at the start's neighbours.
    const TreeNodes tree = _treeNodes;
    WayPoints candidates;
    QSet<const MRWayPoint *> seen;
    const auto addCandidate = [&](const WayPointPtr &candidate) {
        if (candidate && !seen.contains(candidate.get())) {
            seen.insert(candidate.get());
            candidates.append(candidate);
        }
    };
    for (const WayPointPtr &branch : branchWayPoints()) {
        // A fork farther away than the window allows would overshoot before the route is even
        // closed. With a target of 5000 and a deviation of 50, a fork at 5049 is kept and one at
        // 5050 is dropped.
        if (shortestDistanceToWayPoint(branch.get()) < targetDistance + _maximumDeviation)
            addCandidate(branch);
    }
    for (const WayPointPtr &neighbor : _modelController->wayPointsConnectedToWayPoint(start.get()))
        addCandidate(neighbor);

    // Clears what an earlier lookup left behind, so that the first candidates are not measured
    // against a foreign route.
    setBestFitRoute(nullptr, targetDistance);
    RoutePtr result = lookupLoopRouteFrom(start, targetDistance);
    for (const WayPointPtr &candidate : candidates) {
        const RoutePtr route = makeRouteFromTree(candidate, start, tree);
        if (!route)
            continue;
        // The route has to reach the destination before its length can be judged. Relaxing then
        // stores the best fit itself, which raises the bar for the next candidate. Its answer is
        // not needed, as the route holds its best chain either way.
        if (closeRoute(route, destination, targetDistance) && betterQualityForRoute(route, targetDistance)) {
            markSectionsOfRoute(*route);
            relaxRoute(route, targetDistance);
            result = route;
        }
    }

    qInfo().noquote() << QString::asprintf("-- lookupRouteDuration took %f", double(timer.nsecsElapsed()) / 1e9);
    if (result)
        setLayoutRoute(result);
    else
        resetSectionsUsage();
    _modelController->setAllowsRelationCaching(false);
    return result;
}
