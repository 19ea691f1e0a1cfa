#include "MRModelMergeController.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRModelMergeControllerUIDelegate.h"
#include "MRModelSnapshot.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWayPointLookup.h"

#include "Platform/Foundation/Exception.h"

#include <optional>

// ---- Collapsing ----

bool MRModelMergeController::collapseSection(const SectionPtr &section)
{
    if (!HVAssertNotNil(section))
        return false;
    HVAssert(_modelController->validModelSection(section));
    if (!section->shouldCollapse())
        return false;
    MutationRecord record;
    record.action = QStringLiteral("collapseSection:");
    record.object = section->serializedObjectID();
    record.takeSnapshot = [&] { return _modelController->modelSnapShotForSection(section); };
    performMutation(record, [&] {
        // The empty sequence at the loop's way point takes the loop out of every route.
        applyExhangeSection(section, MRSequence::sequenceWithStart(section->startWayPoint()));
    });
    return true;
}

bool MRModelMergeController::collapseSections(const Sections &sections)
{
    if (sections.isEmpty())
        return false;
    HVAssert(_modelController->containsSections(sections));
    // The members as they are now: the list may be a route's own, which collapsing rewrites.
    const Sections members = sections;
    bool collapsed = false;
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        const auto section = mappedSection(*it);
        if (!section)
            continue;
        if (collapseSection(section))
            collapsed = true;
        if (collapsed && platform::debugEnabled())
            HVTrace(section->description());
    }
    return collapsed;
}

bool MRModelMergeController::collapseSectionsForRoute(const RoutePtr &route)
{
    if (!HVAssertNotNil(route))
        return false;
    HVAssert(_modelController->containsRoute(route.get()));
    const Sections sections = route->sections();
    bool collapsed = false;
    for (auto it = sections.crbegin(); it != sections.crend(); ++it) {
        const auto section = mappedSection(*it);
        if (!section)
            continue;
        const auto current = mappedRoute(route);
        if (!HVAssertNotNil(current))
            return false;
        if (!current->containsSection(section.get()))
            continue;
        if (collapseSection(section))
            collapsed = true;
        if (collapsed && platform::debugEnabled())
            HVTrace(section->description());
    }
    return collapsed;
}

// ---- Intermediate merges ----

MRModelMergeController::WayPointPtr MRModelMergeController::mergeIntermediateOfWayPoints(const WayPoints &wayPoints)
{
    if (wayPoints.isEmpty())
        return nullptr;
    HVAssert(_modelController->containsWayPoints(wayPoints));
    const QList<std::shared_ptr<MRTrackPoint>> trackPoints(wayPoints.cbegin(), wayPoints.cend());
    const auto intermediate =
        MRWayPoint::wayPointWithGeoPoint(MRTrackPoint::intermediateGeoPointForTrackPoints(trackPoints));
    _modelController->undoableAddWayPoint(intermediate);
    const WayPoints members = wayPoints;
    for (const auto &wayPoint : members) {
        intermediate->mergeWithWayPoint(wayPoint.get());
        exchangeWayPoint(wayPoint, intermediate);
        _modelController->undoableDeleteObject(wayPoint);
    }
    return intermediate;
}

MRModelMergeController::SectionPtr MRModelMergeController::mergeIntermediateOfSections(const Sections &sections)
{
    if (sections.isEmpty())
        return nullptr;
    HVAssert(_modelController->containsSections(sections));
    HVAssertGreater(sections.size(), 1);

    SectionPtr current = sections.last();
    Sections merged{current};
    bool done = false;
    MutationRecord record;
    record.action = QStringLiteral("mergeIntermediateOfSections:");
    record.object = sections.first()->serializedObjectID();
    record.extraKey = QStringLiteral("otherSection");
    record.extraValue = sections.at(1)->serializedObjectID();
    record.takeSnapshot = [&] { return _modelController->modelSnapShotForSections(sections); };
    record.writesDebugFile = true;
    performMutation(record, [&] {
        for (qsizetype i = sections.size() - 2; i >= 0; --i) {
            const auto &member = sections.at(i);
            // A member no intermediate can be built with is left as it is.
            if (const auto intermediate = current->intermediateSectionWithSection(member)) {
                current = intermediate;
                merged.append(member);
                done = true;
            }
        }
    });
    if (!done)
        return nullptr;
    _modelController->undoableAddSection(current);
    // A section of no accuracy, or of high accuracy, yields one of the merged sections itself
    // as the intermediate: that one stays and only the others are replaced by it.
    for (const auto &section : merged)
        if (section != current)
            applyExhangeSection(section, current);
    return current;
}

// ---- Section merges ----

bool MRModelMergeController::mergeKeepBetterOfSection(const SectionPtr &section, const SectionPtr &matchingSection)
{
    if (section == matchingSection)
        return false;
    HVAssertNotNil(section);
    HVAssertNotNil(matchingSection);
    HVAssert(section->isParallelWith(matchingSection.get()));
    const bool keepMatch = matchingSection->isBetterQualityAs(section.get());
    const SectionPtr &staying = keepMatch ? matchingSection : section;
    const SectionPtr &leaving = keepMatch ? section : matchingSection;
    replaceSections({leaving}, staying);
    return true;
}

bool MRModelMergeController::mergeSection(const SectionPtr &section, const Sections &withSections,
                                          bool settleIntermediate)
{
    if (!HVAssertNotNil(section))
        return false;
    HVAssert(_modelController->containsSection(section.get()));
    HVAssert(_modelController->validModelSection(section));

    // A match is a section of the network parallel with this one; most sections have none, and
    // looking for one costs less than following every candidate through the mapping.
    if (!_modelController->containsSectionParallelWith(section.get()))
        return false;
    // The first candidate, as the network has it now, that matches the section. Each member of a
    // merge asks this of every section of the network, so the candidates are followed through
    // the mapping one at a time up to the match rather than all of them first; one met again
    // through another mapping has already failed to match and fails again.
    SectionPtr match;
    for (const auto &candidate : withSections) {
        const auto current = mappedSection(candidate);
        if (!current || current == section || current->shouldCollapse())
            continue;
        if (current->matchesSection(section.get())) {
            match = current;
            break;
        }
    }
    if (!match)
        return false;
    const bool merged = settleIntermediate ? mergeIntermediateOfSections({section, match}) != nullptr
                                           : mergeKeepBetterOfSection(section, match);
    if (merged) {
        if (const auto current = mappedSection(section)) {
            // The merged section's inner way points may now be where nothing else meets it.
            const Sections joined = joinSectionsAtWayPoints(current->arrangedWayPoints());
            setSettledSections(_settledSections + Sections{current} + joined);
        }
    }
    return merged;
}

bool MRModelMergeController::mergeSections(const Sections &sections, const Sections &withSections,
                                           bool settleIntermediate)
{
    // The members and candidates as they are now: either list may be a route's own, which every
    // merge rewrites.
    const Sections members = sections;
    const Sections candidates = withSections;
    bool merged = false;
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        const auto section = mappedSection(*it);
        if (!section)
            continue;
        if (_uiDelegate)
            _uiDelegate->modelMergeController(this, QStringLiteral("mergeSections:withSections:settleIntermediate:"));
        if (mergeSection(section, candidates, settleIntermediate))
            merged = true;
    }
    return merged;
}

bool MRModelMergeController::mergeSections(const Sections &sections, bool settleIntermediate)
{
    return mergeSections(sections, _modelController->sections(), settleIntermediate);
}

// ---- Way point and route merges ----

MRModelMergeController::WayPointPtr MRModelMergeController::mergeWayPointWithExisting(const WayPointPtr &wayPoint,
                                                                                      std::int64_t options)
{
    return mergeWayPointWithExisting(wayPoint, options, nullptr);
}

MRModelMergeController::WayPointPtr MRModelMergeController::mergeWayPointWithExisting(const WayPointPtr &wayPoint,
                                                                                      std::int64_t options,
                                                                                      MRWayPointLookup *lookup)
{
    if (!HVAssertNotNil(wayPoint))
        return nullptr;
    HVAssert(_modelController->containsWayPoint(wayPoint.get()));
    WayPointPtr nearest;
    double nearestDistance = 0;
    const WayPoints matches = lookup ? lookup->matching(wayPoint, wayPoint->perimeter())
                                     : _modelController->wayPointsMatchingWayPoint(wayPoint, wayPoint->perimeter());
    for (const auto &match : matches) {
        const double distance = wayPoint->sketchyDistanceTo(match.get());
        // Strictly nearer only: of equal distances the first listed wins.
        if (!nearest || distance < nearestDistance) {
            nearest = match;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return wayPoint;
    if (options & MergeEdgesOption) {
        const WayPointPtr intermediate = mergeIntermediateOfWayPoints({nearest, wayPoint});
        // The intermediate way point stands elsewhere and the two may be gone: look again.
        if (lookup)
            *lookup = MRWayPointLookup(_modelController->wayPoints());
        return intermediate;
    }
    exchangeWayPoint(wayPoint, nearest);
    HVAssert(_modelController->canRemoveWayPoint(wayPoint.get()));
    _modelController->undoableDeleteObject(wayPoint);
    if (lookup)
        lookup->remove(wayPoint.get());
    return nearest;
}

bool MRModelMergeController::mergeWayPointsWithExisting(const WayPoints &wayPoints, std::int64_t options)
{
    const WayPoints members = wayPoints;
    // Each way point meets only those near it: an import of thousands of way points would
    // otherwise compare each with the whole network.
    std::optional<MRWayPointLookup> lookup;
    if (members.size() > 1)
        lookup.emplace(_modelController->wayPoints());
    bool merged = false;
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        const auto wayPoint = mappedWayPoint(*it);
        if (!wayPoint)
            continue;
        if (mergeWayPointWithExisting(wayPoint, options, lookup ? &*lookup : nullptr) != wayPoint)
            merged = true;
    }
    return merged;
}

bool MRModelMergeController::mergeEdgesForRoute(const RoutePtr &route, std::int64_t options)
{
    if (!HVAssertNotNil(route))
        return false;
    HVAssert(_modelController->containsRoute(route.get()));
    const WayPointPtr start = route->startWayPoint();
    const WayPointPtr last = route->lastWayPoint();
    HVAssertNotNil(start);
    HVAssertNotNil(last);
    HVAssert(_modelController->containsWayPoint(start.get()));
    HVAssert(_modelController->containsWayPoint(last.get()));

    bool merged = mergeWayPointWithExisting(start, options) != start;
    const auto current = mappedRoute(route);
    if (!HVAssertNotNil(current))
        return false;
    const WayPointPtr currentLast = current->lastWayPoint();
    if (mergeWayPointWithExisting(currentLast, options) != currentLast)
        merged = true;
    if (!HVAssertNotNil(mappedRoute(route)))
        return false;
    return merged;
}

MRModelMergeController::RoutePtr MRModelMergeController::mergeRouteWithExisting(const RoutePtr &route)
{
    if (!HVAssertNotNil(route))
        return nullptr;
    HVAssert(_modelController->containsRoute(route.get()));
    const auto match = _modelController->routeMatchingRoute(route);
    if (!match)
        return route;
    _routesMapping.insert(route, match);
    _modelController->undoableDeleteObject(route);
    return match;
}
