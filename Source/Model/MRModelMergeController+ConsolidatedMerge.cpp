#include "MRModelMergeController.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRModelMergeControllerUIDelegate.h"
#include "MRModelSnapshot.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"

#include <QStringList>

// A broken expectation of the merge, named as the merge's messages name it; raises like HVAssert.
#define MergeExpect(cond, text) \
    (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for " text))

namespace {

using Sections = MRModelMergeController::Sections;
using WayPoints = MRModelMergeController::WayPoints;

// Options of the merge of one section: the edges, the split passes and the final section merge.
constexpr std::int64_t SectionMergeOptions = MRModelMergeController::MergeEdgesOption |
                                             MRModelMergeController::MergeSplitRouteOption |
                                             MRModelMergeController::MergeSectionsOption;
// Options of the splits around one way point: everything.
constexpr std::int64_t WayPointMergeOptions = 15;

QString describeDate(const platform::Date &date)
{
    return date.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

// The saved state of a mutation snapshot as the text of a property list.
QString describeState(const QVariantMap &state)
{
    return QString::fromUtf8(platform::PropertyList::write(state, platform::PropertyList::Format::OpenStep));
}

// A split that yields nothing is traced before it is tested, so a null sequence has to be
// printable here.
QString describeSequence(const std::shared_ptr<MRSequence> &sequence)
{
    return sequence ? sequence->description() : QStringLiteral("(null)");
}

} // namespace

// ---- Route merges ----

MRModelMergeController::RoutePtr MRModelMergeController::consolidatedMergeRoute(const RoutePtr &route,
                                                                                std::int64_t options)
{
    MergeExpect(route, "route");
    MergeExpect(_modelController->containsRoute(route.get()), "[_modelController containsRoute:route]");
    MergeExpect(route->hasCoordinates(), "[route hasCoordinates]");
    HVTrace(QStringLiteral("\n\n===== route: %1, %2 %3\n\n").arg(route->identifier(), route->name(), describeDate(route->date())));
    // Reset up front, so that a merge which ends at an existing route, or runs without the split
    // option, reports 0 rather than the count of the merge before it.
    _lastConsolidationPasses = 0;

    MutationRecord record;
    record.action = QStringLiteral("consolidatedMergeRoute:options:");
    record.object = route->serializedObjectID();
    record.takeSnapshot = [&] {
        // The own way points are copied out first because the loop adds to the snapshot while it
        // runs. With own points P and Q and a neighbour N near P, the record ends up with P, Q and
        // N, and N's own neighbours are not searched for.
        const auto snapshot = _modelController->modelSnapshotForRoute(route);
        // Way points near the route's own may be merged with them: the record holds both.
        const WayPoints own = snapshot->waypoints();
        for (const auto &wayPoint : own)
            snapshot->addWayPoints(_modelController->wayPointsMatchingWayPoint(wayPoint, wayPoint->perimeter()));
        return snapshot;
    };
    record.reportSavedState = [](const MRModelSnapshot &snapshot) {
        const QVariantMap &state = snapshot.savedSerializedState();
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("saveSnapshot.savedSerializedState"),
                         QString::asprintf("%p", static_cast<const void *>(&state)), describeState(state)));
    };

    RoutePtr result;
    // The closure hands its outcome over through result. A return inside it ends only the
    // mutation, and the function still goes on to return what was stored.
    performMutation(record, [&] {
        // Checked before the first change, so that an inconsistent route is reported as such and
        // not as damage done by a merge step.
        MergeExpect(route->validateForConsistency(), "[route validateForConsistency]");
        // Every step may replace the route; the mapping tells which route stands for it now.
        const auto remap = [&] {
            RoutePtr mergeRoute = mappedRoute(route);
            MergeExpect(mergeRoute, "mergeRoute");
            return mergeRoute;
        };
        RoutePtr mergeRoute = route;

        // The ends are moved onto existing way points before routes are compared, so the search
        // for an equal route sees the route with its merged ends.
        if (options & MergeEdgesOption) {
            mergeEdgesForRoute(mergeRoute, options);
            mergeRoute = remap();
        }
        if (options & MergeExistingRouteOption) {
            const RoutePtr existing = mergeRouteWithExisting(mergeRoute);
            // The same pointer coming back means that no route matched. A different one means this
            // route has been deleted in favour of the match, so there is nothing left to split.
            if (existing != mergeRoute) {
                result = existing;
                return;
            }
        }
        if (options & MergeSplitRouteOption) {
            // The bounding box only narrows the choice of way points; whether one really cuts a
            // section is decided section by section in splitRoute.
            splitRoute(mergeRoute, _modelController->wayPointsInGeoRect(mergeRoute->geoBounds()));
            mergeRoute = remap();
            int pass = 0;
            // Repeats until a pass changes nothing or the limit is reached. One step can make work
            // for another: a cut yields pieces that match a neighbour, and merging those may move
            // way points so that further cuts become possible.
            for (;;) {
                HVTrace(QStringLiteral("Pass01 -- route: %1, %2 loop: %3")
                            .arg(mergeRoute->identifier(), mergeRoute->name(), QString::number(pass)));
                if (pass >= ConsolidationPassLimit) {
                    // A network that changes on every pass would keep the merge going for ever.
                    if (platform::debugEnabled())
                        HVAssert(0);
                    break;
                }
                // Self-crossings are cut first, so the way points they create take part in the way
                // point merge that follows. That merge can bring both ends of a section together,
                // which is why collapsing comes after it.
                bool changed = splitSelfForRoute(mergeRoute);
                mergeRoute = remap();
                if (mergeWayPointsWithExisting(mergeRoute->arrangedWayPoints(), options))
                    changed = true;
                mergeRoute = remap();
                if (collapseSectionsForRoute(mergeRoute))
                    changed = true;
                mergeRoute = remap();
                // Collected after collapsing, so removed loops are not among them. The section
                // merge below may replace some of these, hence the mapping when they are passed on
                // to splitRoute.
                const Sections candidates = _modelController->sectionsWithGeoBoundsIntersectingGeoRect(route->geoBounds());
                mergeRoute = remap();
                if (pass == 0) {
                    // What the network had around the route before stays as it is.
                    Sections settled;
                    // With route sections A and B and candidates A, B and C, only C is settled.
                    // Should the route later take over C through a merge, splitRoute will not cut
                    // it. Later passes leave the list in place, because mergeSection adds its
                    // merged sections to it.
                    for (const auto &candidate : candidates)
                        if (!mergeRoute->sections().contains(candidate))
                            settled.append(candidate);
                    setSettledSections(settled);
                }
                const Sections routeSections = mergeRoute->sections();
                if (mergeSections(routeSections, true))
                    changed = true;
                mergeRoute = remap();
                if (splitRoute(mergeRoute, mappedSections(candidates)))
                    changed = true;
                mergeRoute = remap();
                ++pass;
                // Stored before the test for changes, so the final pass that finds nothing to do
                // counts too: a route that already fits gives 1, not 0.
                _lastConsolidationPasses = pass;
                if (!changed)
                    break;
            }
        }
        // Without the split option this is the only place where the route's sections are merged.
        // After the passes it takes another look at the sections as they were left, which matters
        // when the limit ended the loop early.
        if (options & MergeSectionsOption) {
            mergeRoute = remap();
            const Sections routeSections = mergeRoute->sections();
            mergeSections(routeSections, true);
            mergeRoute = remap();
        }
        // Settled sections belong to this merge alone; left in place they would keep the next
        // merge from cutting them.
        setSettledSections({});
        result = mergeRoute;
    });
    return result;
}

// Cuts the route's sections wherever one of the way points lies on them, and returns whether any
// cut was made. With work list A, B and a cut of B into B1 and B2, the list becomes A, B1, B2, and
// B2 is examined next.
bool MRModelMergeController::splitRoute(const RoutePtr &route, const WayPoints &atWayPoints)
{
    MergeExpect(route, "route");
    MergeExpect(_modelController->containsRoute(route.get()), "[_modelController containsRoute:route]");
    if (atWayPoints.isEmpty())
        return false;
    const bool debugging = platform::debugEnabled();
    bool split = false;
    // The newest pieces are taken first, each examined against all way points again.
    Sections workList = route->sections();
    while (!workList.isEmpty()) {
        // A queued section may have been replaced or removed by the merge that followed an earlier
        // cut, so it is looked up only when its turn comes.
        const SectionPtr section = mappedSection(workList.takeLast());
        if (!section)
            continue;
        for (const auto &member : atWayPoints) {
            const WayPointPtr wayPoint = mappedWayPoint(member);
            if (!wayPoint || !section->canSplitAtGeoPoint(wayPoint->geoPosition(), wayPoint->perimeter()))
                continue;
            if (const auto delegate = _uiDelegate)
                delegate->modelMergeController(this, QStringLiteral("splitRoute:atWayPoints:"));
            if (debugging)
                HVTrace(QStringLiteral("\nsplit: %1\nat %2").arg(section->description(), wayPoint->description()));
            const auto sequence = splitSection(section, wayPoint);
            if (debugging)
                HVTrace(QStringLiteral("\nresult: %1").arg(describeSequence(sequence)));
            // No cut came about, so the section still stands and the next way point is tried on
            // it.
            if (!sequence)
                continue;
            // Queued before the merge below, which may replace the pieces; the mapping at the top
            // of the loop then leads to whatever stands for them.
            workList.append(sequence->path());
            RoutePtr mergeRoute = mappedRoute(route);
            MergeExpect(mergeRoute, "mergeRoute");
            const Sections routeSections = mergeRoute->sections();
            // Merging straight after the cut lets a stretch the route runs twice become one shared
            // section before further cuts are made.
            mergeSections(sequence->path(), routeSections, true);
            mergeRoute = mappedRoute(route);
            MergeExpect(mergeRoute, "mergeRoute");
            if (debugging)
                HVTrace(mergeRoute->longDescription());
            split = true;
            // The section just cut no longer stands. The remaining way points are tried on its
            // pieces, which are already queued.
            break;
        }
    }
    return split;
}

// Cuts the route's sections and the given ones against each other. The given sections must be in
// the model, so callers holding older pointers map them first.
bool MRModelMergeController::splitRoute(const RoutePtr &route, const Sections &withSections)
{
    MergeExpect(route, "route");
    MergeExpect(_modelController->containsRoute(route.get()), "[_modelController containsRoute:route]");
    if (withSections.isEmpty())
        return false;
    MergeExpect(_modelController->containsSections(withSections), "[_modelController containsSections:sections]");

    // Read before the mutation starts, since cutting may take these sections out of the model.
    QStringList identifiers;
    for (const auto &section : withSections)
        identifiers.append(section->serializedObjectID());
    MutationRecord record;
    record.action = QStringLiteral("splitRoute:withSections:");
    record.object = route->serializedObjectID();
    record.extraKey = QStringLiteral("sections");
    record.extraValue = identifiers;
    record.takeSnapshot = [&] {
        const auto snapshot = _modelController->modelSnapshotForRoute(route);
        snapshot->addSections(withSections);
        return snapshot;
    };
    record.reportSavedState = [](const MRModelSnapshot &snapshot) {
        if (platform::debugEnabled())
            platform::systemLog(describeState(snapshot.savedSerializedState()));
    };

    bool split = false;
    performMutation(record, [&] {
        const bool debugging = platform::debugEnabled();
        int splits = 0;
        // Both pipelines are taken from the end; the model section's pieces go back onto its
        // pipeline, so that each is cut against the route again.
        Sections modelSectionsPipeline = withSections;
        while (!modelSectionsPipeline.isEmpty()) {
            const SectionPtr modelSectionEntry = modelSectionsPipeline.takeLast();
            RoutePtr mergeRoute = mappedRoute(route);
            MergeExpect(mergeRoute, "mergeRoute");
            // Fetched again for each model section, because earlier cuts have rewritten the route.
            // Pieces of a route section cut in the inner loop are not added to this list; they
            // come up here with the next model section.
            Sections routeSectionsPipeline = mergeRoute->sections();
            while (!routeSectionsPipeline.isEmpty()) {
                const SectionPtr routeSection = mappedSection(routeSectionsPipeline.takeLast());
                // Mapped at every step, not once per entry, because a cut earlier in this inner
                // loop may have replaced the model section.
                const SectionPtr modelSection = mappedSection(modelSectionEntry);
                // Skips sections that are gone, a section shared by route and network, which
                // cannot be cut against itself, and settled ones, which have to stay whole.
                if (!routeSection || !modelSection || routeSection == modelSection || isSettledSection(routeSection))
                    continue;
                if (const auto delegate = _uiDelegate)
                    delegate->modelMergeController(this, QStringLiteral("splitRoute:withSections:"));
                const auto result = splitSection(routeSection, modelSection);
                if (result.isEmpty())
                    continue;
                // A non-empty result holds at least two sequences, the second being the model
                // section's pieces. If M2 of M1, M2 is cut into M2a and M2b, the pipeline becomes
                // M1, M2a, M2b.
                modelSectionsPipeline.append(result.at(1)->path());
                ++splits;
                if (debugging)
                    HVTrace(QStringLiteral("loop: %1, modelSectionsPipeline: %2, routeSectionsPipeline: %3")
                                .arg(splits)
                                .arg(modelSectionsPipeline.size())
                                .arg(routeSectionsPipeline.size()));
                // Both sides' pieces are merged, each against the route as it is by then, since
                // merging the first sequence may already have rewritten it.
                for (const auto &pieces : result) {
                    mergeRoute = mappedRoute(route);
                    MergeExpect(mergeRoute, "mergeRoute");
                    const Sections routeSections = mergeRoute->sections();
                    mergeSections(pieces->path(), routeSections, true);
                }
                split = true;
            }
        }
    });
    return split;
}

// Cuts sections of the route that meet themselves, with the same work list as the way point split.
// A section for which splitSelfSection gives no sequence is finished with.
bool MRModelMergeController::splitSelfForRoute(const RoutePtr &route)
{
    MergeExpect(route, "route");
    MergeExpect(_modelController->containsRoute(route.get()), "[_modelController containsRoute:route]");
    bool split = false;
    Sections workList = route->sections();
    while (!workList.isEmpty()) {
        const SectionPtr section = mappedSection(workList.takeLast());
        if (!section)
            continue;
        if (const auto delegate = _uiDelegate)
            delegate->modelMergeController(this, QStringLiteral("splitSelfForRoute:"));
        const auto sequence = splitSelfSection(section);
        if (!sequence)
            continue;
        if (platform::debugEnabled())
            HVTrace(sequence->description());
        // The pieces are examined again.
        workList.append(sequence->path());
        const RoutePtr mergeRoute = mappedRoute(route);
        MergeExpect(mergeRoute, "mergeRoute");
        const Sections routeSections = mergeRoute->sections();
        mergeSections(sequence->path(), routeSections, true);
        split = true;
    }
    return split;
}

// ---- Single way points and sections ----

MRModelMergeController::WayPointPtr MRModelMergeController::consolidatedMergeWayPoint(const WayPointPtr &wayPoint)
{
    MergeExpect(wayPoint, "wayPoint");
    // The given way point is the one that stays: those matching it are deleted and their sections
    // moved onto it.
    replaceWayPointsMatchingWayPoint(wayPoint);
    WayPointPtr mapped = mappedWayPoint(wayPoint);
    if (!mapped)
        return nullptr;
    // Looked up after the replacement, which puts copies in the place of the sections it rewrites;
    // a list taken earlier would hold deleted ones.
    const Sections near = _modelController->sectionsNearGeoPoint(mapped->geoPosition(), mapped->perimeter());
    if (!near.isEmpty()) {
        splitSections(near, WayPoints{wayPoint}, WayPointMergeOptions);
        // Splitting may replace or remove the way point, so the earlier lookup no longer counts. A
        // null result skips collapsing and is returned as it is.
        mapped = mappedWayPoint(wayPoint);
    }
    if (mapped)
        collapseSections(_modelController->sectionsContainingWayPoint(mapped.get()));
    return mapped;
}

MRModelMergeController::WayPoints MRModelMergeController::consolidatedMergeWayPoints(const WayPoints &wayPoints)
{
    if (wayPoints.isEmpty())
        return {};
    const WayPoints workList = wayPoints;
    // Each entry is mapped when its turn comes, because merging one way point can absorb others
    // still waiting in the list.
    for (auto it = workList.crbegin(); it != workList.crend(); ++it)
        if (const auto wayPoint = mappedWayPoint(*it))
            consolidatedMergeWayPoint(wayPoint);
    return mappedWayPoints(workList);
}

MRModelMergeController::SectionPtr MRModelMergeController::consolidatedMergeSection(const SectionPtr &section)
{
    MergeExpect(section, "section");
    MergeExpect(_modelController->containsSection(section.get()), "[_modelController containsSection:section]");
    MergeExpect(section->calibratedForWGS84(), "[section calibratedForWGS84]");
    // The section is merged as a route of its own, which goes again afterwards.
    const RoutePtr temporary = MRRoute::routeWithSection(section);
    // consolidatedMergeRoute insists on a route that the model holds, so the temporary one has to
    // be added first.
    _modelController->undoableAddRoute(temporary);
    // These options leave out the search for an existing route. With it, the temporary route could
    // be mapped to a matching route of the document, and the deletion below would take that one
    // away.
    consolidatedMergeRoute(temporary, SectionMergeOptions);
    // Read before the temporary route is deleted. It is empty when the whole section has
    // collapsed; when the section was cut into several pieces, only the first is followed.
    const SectionPtr first = temporary->sections().isEmpty() ? nullptr : temporary->sections().first();
    if (const auto mapped = mappedRoute(temporary))
        _modelController->undoableDeleteObject(mapped);
    if (!first)
        return nullptr;
    const Sections joined = joinSectionsAtWayPoints(first->arrangedWayPoints());
    // Joining may have replaced the first piece, in which case the joined section is the one to
    // hand back.
    return joined.isEmpty() ? first : joined.first();
}

MRModelMergeController::Sections MRModelMergeController::consolidatedMergeSections(const Sections &sections)
{
    if (sections.isEmpty())
        return {};
    const Sections workList = sections;
    for (auto it = workList.crbegin(); it != workList.crend(); ++it)
        if (const auto section = mappedSection(*it))
            consolidatedMergeSection(section);
    // Mapped only at the end, since a section merged early may be replaced again by the merge of a
    // later one.
    return mappedSections(workList);
}
