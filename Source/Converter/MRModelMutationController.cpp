#include "MRModelMutationController.h"

#include "HVDebug.h"
#include "IndexSet+HVExtendedIndexSet.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include "Array+HVKitAdditions.h"
#include "Platform/Foundation/UndoManager.h"

#include <QScopeGuard>

namespace {

using Sections = QList<std::shared_ptr<MRSection>>;
using WayPoints = QList<std::shared_ptr<MRWayPoint>>;

// The split operations read only the sections bit of the merge options; the edits here split
// without merging the pieces with the sections near them.
constexpr std::int64_t SplitOptions = MRModelMergeController::MergeEdgesOption;

// The document's model controller an element belongs to; nullptr outside a model.
std::shared_ptr<MRModelController> modelControllerOf(const std::shared_ptr<MRModelControlling> &controlling)
{
    return std::dynamic_pointer_cast<MRModelController>(controlling);
}

// The indexes of the range, as an index set.
HVIndexSet indexSetWithIndexesInRange(NSRange range)
{
    HVIndexSet indexes;
    for (std::size_t index = range.location; index < NSMaxRange(range); ++index)
        indexes.insert(indexes.end(), index);
    return indexes;
}

// Turns the section to start at the way point, without undo registration; whether it turned.
// The model's undo controller would record the new order of the points but not the exchanged
// ends, so the caller registers the turn as a whole (registerReversal) once it keeps it.
bool turnToStartAt(const std::shared_ptr<MRSection> &section, const std::shared_ptr<MRWayPoint> &origin)
{
    if (section->startWayPoint() == origin)
        return false;
    platform::UndoManager *undoManager = section->modelController() ? section->modelController()->undoManager() : nullptr;
    if (undoManager)
        undoManager->disableUndoRegistration();
    const auto enable = qScopeGuard([undoManager] {
        if (undoManager)
            undoManager->enableUndoRegistration();
    });
    section->reverseWithOrigin(origin);
    return true;
}

// Registers turning the section back to start at the way point it started at before.
void registerReversal(const std::shared_ptr<MRSection> &section, const std::shared_ptr<MRWayPoint> &origin,
                      platform::UndoManager *undoManager)
{
    if (!undoManager)
        return;
    const std::weak_ptr<MRSection> weakSection = section;
    undoManager->prepareWithInvocationTarget(section.get()).record([weakSection, origin, undoManager] {
        const auto section = weakSection.lock();
        if (!section)
            return;
        const auto previous = section->startWayPoint();
        if (turnToStartAt(section, origin))
            registerReversal(section, previous, undoManager);
    });
}

} // namespace

MRModelMutationController::~MRModelMutationController()
{
    dispose();
}

std::shared_ptr<MRModelMutationController> MRModelMutationController::modelMutationController()
{
    return std::make_shared<MRModelMutationController>();
}

void MRModelMutationController::dispose()
{
}

bool MRModelMutationController::trimRoute(const std::shared_ptr<MRRoute> &route, std::size_t index, std::size_t edge)
{
    const auto model = route ? modelControllerOf(route->modelController()) : nullptr;
    if (!model) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for route && route.modelController");
        return false;
    }
    const auto track = route->routePointProxiesTrack();
    if (!HVAssertNotNil(track))
        return false;
    const MRTrack::TrackPoints points = track->trackPoints();
    if (index >= std::size_t(points.size())) {
        hvdebug::fail(HV_CHECK_SITE(true), hvdebug::comparisonText("index", "<", "track.trackPoints.count",
                                                                   static_cast<long long>(index), points.size()));
        return false;
    }
    const GeoPoint location = points.at(qsizetype(index))->geoPosition();
    if (HVIsZeroGeoPoint(location))
        return false;

    const auto merger = MRModelMergeController::modelMergeControllerModelController(model);
    platform::UndoManager *undoManager = model->undoManager();
    const Sections sections = route->sections();
    // The way point the split puts at the location, where the route is cut.
    std::shared_ptr<MRWayPoint> cut;
    if (sections.size() == 1 && model->routesContainingSection(sections.first().get()).size() == 1) {
        // The route's only section: the index counts its own points once it runs from the
        // route's start.
        const auto section = sections.first();
        const auto origin = section->startWayPoint();
        const bool reversed = turnToStartAt(section, route->startWayPoint());
        const auto pieces = merger->splitSection(section, index);
        if (!pieces) {
            if (reversed)
                turnToStartAt(section, origin);
            return false;
        }
        if (reversed)
            registerReversal(section, origin, undoManager);
        const WayPoints wayPoints = pieces->arrangedWayPoints();
        if (wayPoints.size() > 2)
            cut = wayPoints.at(1);
    } else {
        const WayPoints before = route->arrangedWayPoints();
        if (!merger->splitSections(model->sectionsNearGeoPoint(location), location, SplitOptions))
            return false;
        for (const auto &wayPoint : route->arrangedWayPoints()) {
            if (!before.contains(wayPoint)) {
                cut = wayPoint;
                break;
            }
        }
    }

    // Sections go from the chosen end until the route ends at the cut. When the location lies on
    // the end section that is exactly one section; a cut further along takes all sections before
    // it. The route's course is recorded for undo by the split, which rewrote it.
    const auto routeEnd = [&] { return edge == 0 ? route->startWayPoint() : route->lastWayPoint(); };
    Sections removed;
    WayPoints passed;
    do {
        passed.append(routeEnd());
        if (edge == 0) {
            removed.append(route->firstSection());
            route->removeFirstSection();
        } else {
            removed.append(route->lastSection());
            route->removeLastSection();
        }
    } while (cut && route->sectionsCount() > 1 && routeEnd() != cut);

    for (const auto &section : removed) {
        if (model->containsSection(section.get()) && model->routesContainingSection(section.get()).isEmpty())
            model->undoableDeleteObject(section);
    }
    for (const auto &wayPoint : passed) {
        if (model->containsWayPoint(wayPoint.get()) && model->sectionsContainingWayPoint(wayPoint.get()).isEmpty())
            model->undoableDeleteObject(wayPoint);
    }
    return true;
}

bool MRModelMutationController::removeTrackPointsWithRoute(const std::shared_ptr<MRRoute> &route,
                                                           const HVIndexSet &selectionIndexes)
{
    const auto model = route ? modelControllerOf(route->modelController()) : nullptr;
    if (!model) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for route && route.modelController");
        return false;
    }
    std::size_t offset = 0;
    auto wayPoint = route->startWayPoint();
    bool changed = false;
    const Sections sections = route->sections();
    for (const auto &section : sections) {
        const std::size_t count = section->trackPointCount();
        if (count < 2)
            return changed;
        // A section's points follow the previous section's last point, which is its first.
        const NSRange range = HVMakeRangeWithAbsolute(offset, offset + count - 1);
        // Sections without a selected point cost no index set of their range.
        const auto firstSelected = selectionIndexes.lower_bound(range.location);
        HVIndexSet selected;
        if (firstSelected != selectionIndexes.end() && *firstSelected < NSMaxRange(range))
            selected = HVExtendedIndexSet::intersectionWithIndexSet(selectionIndexes, indexSetWithIndexesInRange(range));
        HVIndexSet local;
        for (const std::size_t index : selected)
            local.insert(local.end(), index - offset);
        // The end points are the section's way points and stay.
        local.erase(0);
        local.erase(count - 1);
        if (!local.empty()) {
            MRTrack::TrackPoints points = section->trackFromEdge(wayPoint)->trackPoints();
            for (auto it = local.crbegin(); it != local.crend(); ++it)
                points.removeAt(qsizetype(*it));
            if (wayPoint != section->startWayPoint())
                points = HVKitAdditions::reversedArray(points);
            const auto newTrack = MRTrack::trackWithTrackPoints(points);
            if (!HVAssertNotNil(newTrack))
                return changed;
            section->undoableSetTrack(newTrack, model->undoManager());
            changed = true;
        }
        wayPoint = section->opositeWayPoint(wayPoint);
        offset += count - 1;
    }
    return changed;
}

bool MRModelMutationController::splitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return false;
    const auto model = modelControllerOf(wayPoint->modelController());
    if (!model) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for wayPoint.modelController");
        return false;
    }
    const auto merger = MRModelMergeController::modelMergeControllerModelController(model);
    const Sections sections = model->sectionsTouchedByWayPoint(wayPoint);
    if (sections.isEmpty())
        return false;
    return !merger->splitSections(sections, WayPoints{wayPoint}, SplitOptions).isEmpty();
}
