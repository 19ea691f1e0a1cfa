/*
 * Gathers elements of the model with what they depend on into a snapshot, writes snapshots to a
 * debug file and replaces the whole model by one read from a file. The collecting functions share
 * the single `_modelSnapshot`: each empties it, puts in its starting elements and mostly lets
 * supplementModelSnapshot add the rest, so a snapshot handed out earlier changes with the next
 * call. Reading uses a snapshot of its own, which is repaired and checked first; only then are the
 * model's arrays, its selection and the label colours set.
 */
#include "MRModelController.h"

#include "MRModelSnapshot.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDebug>
#include <QDir>

namespace {

// Label colours of sections that a recorded mutation touched.
constexpr std::uint64_t MutatedSectionLabelColor = 200;
constexpr std::uint64_t OtherSectionLabelColor = 120;

// Callers return this result as their own, so it has to be false for the refusal to take effect.
// The reason travels as the failure reason of the error, which the log message of a refused file
// prefers.
bool failSnapshot(platform::Error *error, const QString &reason)
{
    return platform::setError(error, platform::Error::withDescription(
                                         platform::Error::CocoaDomain, platform::PropertyList::ReadCorruptError,
                                         QStringLiteral("The model snapshot cannot replace the model."), reason));
}

QString describedSection(const MRSection &section)
{
    return QStringLiteral("\"%1\"").arg(section.identifier());
}

// A way point at the position of a track point of the section, for an end the snapshot could
// not resolve; nil when the section has no such point or it lies nowhere.
std::shared_ptr<MRWayPoint> repairWayPoint(const std::shared_ptr<MRTrackPoint> &trackPoint)
{
    if (!trackPoint || !HVIsValidGeoPoint(trackPoint->geoPosition()))
        return nullptr;
    return MRWayPoint::wayPointWithGeoPoint(trackPoint->geoPosition());
}

// Makes a snapshot read from a file fit to enter a model, or says why it is not: sections whose
// ends were not resolved get way points at the ends of their tracks, and every element must pass
// the checks that adding it to the model makes. Only the snapshot's own new objects change.
bool prepareSnapshotForModel(MRModelSnapshot &snapshot, platform::Error *error)
{
    // A failure can leave some sections already repaired, which does no harm to the model because
    // the caller then drops the snapshot.
    for (const auto &section : snapshot.sections()) {
        if (!section->startWayPoint()) {
            // The count is tested first because a section without track points has no index 0.
            const auto start = repairWayPoint(section->trackPointCount() > 0 ? section->trackPointAtIndex(0) : nullptr);
            if (!start)
                return failSnapshot(error, QStringLiteral("The section %1 has no start way point and no track point "
                                                          "to put one on.")
                                               .arg(describedSection(*section)));
            // The new way point must join the snapshot as well as the section: the model later
            // takes its way points from the snapshot's list, and would otherwise hold a section
            // whose end it does not know.
            snapshot.addWayPoint(start);
            section->setStartWayPoint(start);
        }
        if (!section->endWayPoint()) {
            const auto end = repairWayPoint(section->lastTrackPoint());
            if (!end)
                return failSnapshot(error, QStringLiteral("The section %1 has no end way point and no track point "
                                                          "to put one on.")
                                               .arg(describedSection(*section)));
            snapshot.addWayPoint(end);
            section->setEndWayPoint(end);
        }
        // Asked only after both ends are set, so a section is not refused for an end that could be
        // repaired.
        if (!section->valid())
            return failSnapshot(error, QStringLiteral("The section %1 is not valid.").arg(describedSection(*section)));
    }
    // Runs after the sections, so the way points added for the repairs are checked too.
    for (const auto &wayPoint : snapshot.waypoints()) {
        if (!HVIsValidGeoPoint(wayPoint->geoPosition()) || !wayPoint->hasCoordinates())
            return failSnapshot(error, QStringLiteral("The way point \"%1\" has no valid position.")
                                           .arg(wayPoint->identifier()));
    }
    // Routes come last and are judged with the ends their sections have after the repair.
    for (const auto &route : snapshot.routes()) {
        if (!route->validateForConsistency() || !route->startWayPoint() || !route->lastWayPoint())
            return failSnapshot(error, QStringLiteral("The route \"%1\" is not consistent.").arg(route->identifier()));
    }
    return true;
}

} // namespace

// ---- Snapshots of elements with all they depend on ----

std::shared_ptr<MRModelSnapshot> MRModelController::modelSnapshotForRoute(const std::shared_ptr<MRRoute> &route)
{
    // Returns before the shared snapshot is emptied, so a call with nil leaves its contents alone.
    if (!route)
        return nullptr;
    _modelSnapshot->removeAllObjects();
    _modelSnapshot->addRoute(route);
    supplementModelSnapshot();
    return _modelSnapshot;
}

std::shared_ptr<MRModelSnapshot> MRModelController::modelSnapShotForSection(const std::shared_ptr<MRSection> &section)
{
    if (!section)
        return nullptr;
    _modelSnapshot->removeAllObjects();
    _modelSnapshot->addSection(section);
    // Brings in the routes that use this section and, through them, their other sections and the
    // way points.
    supplementModelSnapshot();
    return _modelSnapshot;
}

std::shared_ptr<MRModelSnapshot> MRModelController::modelSnapShotForSections(const Sections &list)
{
    // Unlike the variants for one element, this one does not return nil: an empty list gives an
    // empty snapshot.
    _modelSnapshot->removeAllObjects();
    _modelSnapshot->addSections(list);
    supplementModelSnapshot();
    return _modelSnapshot;
}

std::shared_ptr<MRModelSnapshot>
MRModelController::modelSnapShotForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return nullptr;
    _modelSnapshot->removeAllObjects();
    _modelSnapshot->addWayPoint(wayPoint);
    supplementModelSnapshot();
    return _modelSnapshot;
}

// Completes the snapshot according to what it was started with. Sections decide before routes, and
// way points decide only while there are no sections. It makes a single pass, so routes that
// merely share one of the sections added at the end are not drawn in.
void MRModelController::supplementModelSnapshot()
{
    MRModelSnapshot &snapshot = *_modelSnapshot;
    if (!snapshot.waypoints().isEmpty() && snapshot.sections().isEmpty()) {
        // The sections must be added first, because the routes are looked up through them.
        snapshot.addSections(sectionsConnectedToWayPoints(snapshot.waypoints()));
        snapshot.addRoutes(routesContainingSections(snapshot.sections()));
    } else if (!snapshot.sections().isEmpty()) {
        // Starting with S2 from a route S1, S2, S3, this finds the route, and the next line then
        // adds S1 and S3.
        snapshot.addRoutes(routesContainingSections(snapshot.sections()));
        snapshot.addSections(sectionsContainedInRoutes(snapshot.routes()));
    } else if (!snapshot.routes().isEmpty()) {
        // A route without sections would contribute no way point through wayPointsForSections, so
        // the start of each route is added separately.
        snapshot.addSections(sectionsContainedInRoutes(snapshot.routes()));
        for (const auto &route : snapshot.routes())
            snapshot.addWayPoint(route->startWayPoint());
    }
    // Comes last in every case, when the set of sections is final, so that both ends of each
    // section are included.
    snapshot.addWayPoints(wayPointsForSections(snapshot.sections()));
}

QStringList MRModelController::serializedSectionIDsForSections(const Sections &list) const
{
    QStringList ids;
    for (const auto &section : list) {
        // Sections that are nil or have no id are left out, so the result can be shorter than the
        // list and its indexes need not match. An id that is empty but not null is kept.
        const QString id = section ? section->serializedObjectID() : QString();
        if (!id.isNull())
            ids.append(id);
    }
    return ids;
}

// ---- Debug snapshot files ----

QString MRModelController::debugSnapshotPath()
{
    // The name is fixed, so the whole model and the selection are written to the same place.
    return QDir(platform::Folders::userDesktop()).filePath(QStringLiteral("MRModelSnapshot.plist"));
}

void MRModelController::writeModelSnapshot()
{
    // The full model goes in as it stands and needs no supplementing.
    _modelSnapshot->removeAllObjects();
    _modelSnapshot->addWayPoints(wayPoints());
    _modelSnapshot->addSections(sections());
    _modelSnapshot->addRoutes(routes());
    writeSnapshot();
}

void MRModelController::writeModelSnapshotForSelection()
{
    _modelSnapshot->removeAllObjects();
    // Holds the serialized ids of the selected objects, not the objects. After reading, the
    // selection is looked up as objects under MappedSelectionKey with the same three keys.
    QVariantMap selection;
    if (const auto section = selectedSection()) {
        _modelSnapshot->addSection(section);
        selection.insert(MRModelSnapshot::SelectedSectionKey, section->serializedObjectID());
    }
    if (const auto route = selectedRoute()) {
        _modelSnapshot->addRoute(route);
        selection.insert(MRModelSnapshot::SelectedRouteKey, route->serializedObjectID());
    }
    if (const auto wayPoint = selectedWayPoint()) {
        _modelSnapshot->addWayPoint(wayPoint);
        selection.insert(MRModelSnapshot::SelectedWayPointKey, wayPoint->serializedObjectID());
    }
    _modelSnapshot->setUserInfo(selection, MRModelSnapshot::SelectionKey);
    // Must follow all three additions, since the kinds of elements present decide what gets added.
    // With nothing selected, a file is still written, with an empty selection.
    supplementModelSnapshot();
    writeSnapshot();
}

void MRModelController::writeSnapshot()
{
    const QString path = debugSnapshotPath();
    platform::Error error;
    // A failed write is only logged; the callers do not learn of it.
    if (!_modelSnapshot->writeToFile(path, true, &error))
        qWarning().noquote() << QStringLiteral("# writeSnapshot failed: %1").arg(error.description());
}

// ---- Replacing the model by a snapshot file ----

std::shared_ptr<MRModelController> MRModelController::createWithModelSnaphotFromPath(const QString &path,
                                                                                 platform::Error *error)
{
    auto controller = std::make_shared<MRModelController>();
    // The controller is returned even if the file was refused, so success has to be read from the
    // error and not from the result.
    controller->replaceContentsByModelSnaphotFromPath(path, error);
    return controller;
}

std::shared_ptr<MRModelSnapshot> MRModelController::replaceContentsByModelSnaphotFromPath(const QString &path,
                                                                                          platform::Error *error)
{
    // Everything is read and checked before the model changes: a damaged file leaves it as it was.
    auto snapshot = std::make_shared<MRModelSnapshot>();
    // A local error keeps the reason available for the log even when the caller passes no error to
    // fill.
    platform::Error readError;
    // The checks run only on a snapshot that was read completely, and both steps come before the
    // first setter below.
    if (!snapshot->initWithContentsOfFile(path, &readError) || !prepareSnapshotForModel(*snapshot, &readError)) {
        qWarning().noquote() << QStringLiteral("# replaceContentsByModelSnaphotFromPath: %1 refused: %2")
                                    .arg(path, readError.localizedFailureReason().isEmpty()
                                                   ? readError.localizedDescription()
                                                   : readError.localizedFailureReason());
        platform::setError(error, readError);
        return nullptr;
    }

    // Emptied from the dependent end: routes use sections, and sections use way points.
    setRoutes({});
    setSections({});
    setWayPoints({});
    // Controllers that exist are kept, so views bound to them stay connected. Missing ones are
    // created before the content arrives, because the selection set below lives in them.
    if (!wayPointsController())
        setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
    if (!sectionsController())
        setSectionsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
    if (!routesController())
        setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));

    // Filled in the reverse order of the emptying, so that sections find their way points in the
    // model and routes their sections.
    setWayPoints(snapshot->waypoints());
    setSections(snapshot->sections());
    setRoutes(snapshot->routes());

    const QVariantMap selection = snapshot->userInfo().value(MRModelSnapshot::MappedSelectionKey).toMap();
    // The selection can be set only now that the controllers hold the objects. A kind that is
    // missing from the file is skipped.
    if (const auto route = platform::objectFromVariant<MRRoute>(selection.value(MRModelSnapshot::SelectedRouteKey)))
        setSelectedRoute(route);
    if (const auto wayPoint =
            platform::objectFromVariant<MRWayPoint>(selection.value(MRModelSnapshot::SelectedWayPointKey)))
        setSelectedWayPoint(wayPoint);
    if (const auto section =
            platform::objectFromVariant<MRSection>(selection.value(MRModelSnapshot::SelectedSectionKey)))
        setSelectedSection(section);

    const QVariantMap mutation = snapshot->userInfo().value(MRModelSnapshot::MappedMutationKey).toMap();
    const std::pair<const char *, std::uint64_t> marks[] = {
        {"object", MutatedSectionLabelColor},
        {"newSection", MutatedSectionLabelColor},
        {"otherSection", OtherSectionLabelColor},
        {"oldSection", OtherSectionLabelColor},
    };
    // The marks are applied in the order of the table. If one section stands under both "object"
    // and "oldSection", it ends up with 120, the colour set last.
    for (const auto &[key, color] : marks) {
        if (const auto section = platform::objectFromVariant<MRSection>(mutation.value(QString::fromUtf8(key))))
            section->setLabelColor(color);
    }
    // A result other than nil tells the caller that the model was replaced.
    return snapshot;
}
