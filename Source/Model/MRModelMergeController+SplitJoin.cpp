/*
 * Cuts sections of the route network into pieces and joins two sections back into one, while the
 * routes using them are moved along. Each operation first builds the new geometry, then brings it
 * into the model, lets the routes travel it and removes the old section last. Except for the cut
 * at a track point index, the single operations run through performGuarded, so that a failure can
 * save a snapshot taken at the start. The batch operations are built from the single ones and
 * check each object again before use, because an earlier step may have replaced or removed it.
 */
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

#include "Platform/Foundation/Exception.h"

#include <QDir>
#include <QFileInfo>

namespace {

using Sections = QList<std::shared_ptr<MRSection>>;
using WayPoints = QList<std::shared_ptr<MRWayPoint>>;

// Sections pass this close to a picked location to be split there.
constexpr double PickAccuracy = 10.0;

QString describeLocation(const GeoPoint &geoPoint)
{
    return QString::asprintf("{{%f, %f}, {%f, %f}, %f}", geoPoint.x, geoPoint.y, geoPoint.lon, geoPoint.lat, geoPoint.alt);
}

// Each overlap split written while debugging gets the next number, so the files of one run sort
// in the order the splits happened.
int nextDebugStep()
{
    static int step = 0;
    return ++step;
}

// Runs the body under the mutation snapshot guard and hands back what it answered.
template<typename Result, typename Body>
Result performGuarded(MRModelMergeController &controller, const MRModelMergeController::MutationRecord &record, Body body)
{
    // Result must be default constructible: nullptr or an empty list here. The body has finished
    // when performMutation returns, so it may capture locals by reference; if it throws, no result
    // is handed back.
    Result result{};
    controller.performMutation(record, [&] { result = body(); });
    return result;
}

} // namespace

// Does the exchange itself, because the way point is already a member of the network and only the
// pieces are new. A refusal returns before the model or a route is changed.
std::shared_ptr<MRSequence> MRModelMergeController::splitSection(const std::shared_ptr<MRSection> &section,
                                                                 const std::shared_ptr<MRWayPoint> &wayPoint)
{
    HVAssertNotNil(section);
    HVAssert(_modelController->containsWayPoint(wayPoint.get()));
    MutationRecord record;
    record.action = QStringLiteral("splitSection:atWayPoint:");
    record.object = section->serializedObjectID();
    record.extraKey = QStringLiteral("wayPoint");
    record.extraValue = wayPoint->serializedObjectID();
    record.takeSnapshot = [&] {
        const auto snapshot = _modelController->modelSnapShotForSection(section);
        snapshot->addWayPoint(wayPoint);
        return snapshot;
    };
    record.writesDebugFile = true;
    return performGuarded<std::shared_ptr<MRSequence>>(*this, record, [&]() -> std::shared_ptr<MRSequence> {
        const auto sequence = section->splitAtWayPoint(wayPoint);
        if (!sequence)
            return nullptr;
        // The pieces must be members before routes are pointed at them, and the section may go
        // only once the routes have left it. Deleting it first would leave routes travelling a
        // section outside the model.
        _modelController->undoableAddSections(sequence->path());
        // The routes travel the pieces instead, whichever way they pass the section.
        exchangeSequence(MRSequence::sequenceWithStart(section->startWayPoint(), {section}), sequence);
        HVAssert(_modelController->canRemoveSection(section.get()));
        _modelController->undoableDeleteObject(section);
        return sequence;
    });
}

// Opens no mutation record of its own: the section is cut first, and applyExhangeSection brings in
// the pieces, moves the routes and removes the section.
std::shared_ptr<MRSequence> MRModelMergeController::splitSection(const std::shared_ptr<MRSection> &section,
                                                                 std::size_t trackPointIndex)
{
    HVAssertNotNil(section);
    const auto sequence = section->splitAtTrackPointIndex(trackPointIndex);
    if (!sequence)
        return nullptr;
    applyExhangeSection(section, sequence);
    return sequence;
}

std::shared_ptr<MRSequence> MRModelMergeController::splitSection(const std::shared_ptr<MRSection> &section,
                                                                 const GeoPoint &geoPoint)
{
    HVAssertNotNil(section);
    // A new way point here would double the existing one. To split at that one, the variant taking
    // a way point applies.
    if (_modelController->wayPointAtGeoPoint(geoPoint))
        return nullptr;
    MutationRecord record;
    record.action = QStringLiteral("splitSection:atGeoPoint:");
    record.object = section->serializedObjectID();
    record.extraKey = QStringLiteral("location");
    record.extraValue = describeLocation(geoPoint);
    record.takeSnapshot = [&] { return _modelController->modelSnapShotForSection(section); };
    return performGuarded<std::shared_ptr<MRSequence>>(*this, record, [&]() -> std::shared_ptr<MRSequence> {
        const auto wayPoint = MRWayPoint::wayPointWithGeoPoint(geoPoint);
        const auto sequence = section->splitAtWayPoint(wayPoint);
        if (!sequence)
            return nullptr;
        HVAssert(sequence->arrangedWayPoints().contains(wayPoint));
        applyExhangeSection(section, sequence);
        return sequence;
    });
}

// Both sections are cut within one guarded operation. The result is empty or holds two sequences
// in argument order: index 0 replaces section, index 1 replaces otherSection.
QList<std::shared_ptr<MRSequence>> MRModelMergeController::splitSection(const std::shared_ptr<MRSection> &section,
                                                                        const std::shared_ptr<MRSection> &otherSection)
{
    HVAssertNotNil(section);
    HVAssertNotNil(otherSection);
    HVAssert(_modelController->containsSection(section.get()));
    HVAssert(_modelController->containsSection(otherSection.get()));
    if (section->liesApartFromSection(otherSection.get()) || section->matchesSection(otherSection.get()))
        return {};
    const bool debugging = platform::debugEnabled();
    // Declared outside the lambda because the body writes it to the debug files too.
    // performMutation fills it only at snapshot level 0 or 1; deeper down it stays null and
    // neither file is written.
    std::shared_ptr<MRModelSnapshot> snapshot;
    MutationRecord record;
    record.action = QStringLiteral("splitSection:withSection:");
    record.object = section->serializedObjectID();
    record.extraKey = QStringLiteral("otherSection");
    record.extraValue = otherSection->serializedObjectID();
    record.takeSnapshot = [&] {
        snapshot = _modelController->modelSnapShotForSection(section);
        snapshot->removeAllObjects();
        snapshot->addSections({section, otherSection});
        snapshot->addWayPoints(_modelController->wayPointsForSections({section, otherSection}));
        return snapshot;
    };
    record.writesDebugFile = debugging;
    return performGuarded<QList<std::shared_ptr<MRSequence>>>(*this, record, [&]() -> QList<std::shared_ptr<MRSequence>> {
        const auto result = section->splitAtOverlapWithSection(otherSection);
        if (result.isEmpty())
            return {};
        HVAssertEqualInts(result.size(), 2);
        const QString debugFolder = QFileInfo(mutationDebugFilePath()).absolutePath();
        const bool writesDebugFiles = debugging && snapshot && QDir(debugFolder).exists();
        QString debugPath;
        if (debugging) {
            HVTrace(QStringLiteral("%1 with %2: %3, %4")
                        .arg(section->description(), otherSection->description(), result.at(0)->description(),
                             result.at(1)->description()));
        }
        // For step 7 and the identifier a/b the names are MRSplitSection-007-a_b-before.plist and
        // MRSplitSection-007-a_b-after.plist. The three digits keep name order equal to split
        // order up to step 999.
        if (writesDebugFiles) {
            // The identifier comes from the document: it must not lead the file out of the folder.
            debugPath = QDir(debugFolder).filePath(QString::asprintf("MRSplitSection-%03d-", nextDebugStep())
                                                   + debugFileNamePart(section->serializedObjectID()));
            for (const auto &pieces : result) {
                snapshot->addSections(pieces->path());
                snapshot->addWayPoints(pieces->arrangedWayPoints());
            }
            snapshot->writeToFile(debugPath + QStringLiteral("-before.plist"), true);
        }
        applyExhangeSection(section, result.at(0));
        applyExhangeSection(otherSection, result.at(1));
        if (writesDebugFiles) {
            _modelController->supplementModelSnapshot();
            snapshot->writeToFile(debugPath + QStringLiteral("-after.plist"), true);
        }
        return result;
    });
}

// Calls splitSelf once and does not examine the pieces again; a caller who wants further crossings
// split has to pass the pieces in.
std::shared_ptr<MRSequence> MRModelMergeController::splitSelfSection(const std::shared_ptr<MRSection> &section)
{
    HVAssert(_modelController->validModelSection(section));
    MutationRecord record;
    record.action = QStringLiteral("splitSelfSection:");
    record.object = section->serializedObjectID();
    record.takeSnapshot = [&] { return _modelController->modelSnapShotForSection(section); };
    return performGuarded<std::shared_ptr<MRSequence>>(*this, record, [&]() -> std::shared_ptr<MRSequence> {
        const auto sequence = section->splitSelf();
        if (!sequence)
            return nullptr;
        applyExhangeSection(section, sequence);
        return sequence;
    });
}

// Works through a stack of sections. With [A, B] on it, B is taken first; if B splits into B1 and
// B2, the stack becomes [A, B1, B2] and B2 is next. A section that no way point splits is not put
// back, so the loop ends when nothing on the stack can be cut further.
QList<std::shared_ptr<MRSection>> MRModelMergeController::splitSections(const Sections &sections,
                                                                        const WayPoints &wayPoints,
                                                                        std::int64_t options)
{
    if (sections.isEmpty() || wayPoints.isEmpty())
        return {};
    HVAssert(_modelController->containsSections(sections));
    HVAssert(_modelController->containsWayPoints(wayPoints));

    // The newest pieces are taken first, each examined against all way points again until its
    // first split.
    Sections workList = sections;
    const WayPoints members = wayPoints;
    Sections produced;
    while (!workList.isEmpty()) {
        // Null when the section was split or removed since it was put on the stack; a merged one
        // comes back as its replacement.
        const auto section = mappedSection(workList.takeLast());
        if (!section)
            continue;
        for (const auto &member : members) {
            const auto wayPoint = mappedWayPoint(member);
            if (!wayPoint)
                continue;
            if (_uiDelegate)
                _uiDelegate->modelMergeController(this, QStringLiteral("splitSections:atWayPoints:options:"));
            std::shared_ptr<MRSequence> sequence;
            // A section that already contains the way point is not cut there again, only where it
            // crosses itself. For others the way point's own perimeter decides whether they pass
            // close enough.
            if (section->containsWayPoint(wayPoint.get()))
                sequence = section->splitSelf();
            else if (section->canSplitAtGeoPoint(wayPoint->geoPosition(), wayPoint->perimeter()))
                sequence = splitSection(section, wayPoint);
            else
                continue;
            if (!sequence)
                continue;
            if (platform::debugEnabled())
                HVTrace(sequence->description());
            workList.append(sequence->path());
            produced.append(sequence->path());
            // After a split at a way point the section has left already and this finds nothing to do.
            applyExhangeSection(section, sequence);
            const Sections nearby = _modelController->sectionsNearSequence(sequence);
            if (options & MergeSectionsOption)
                mergeSections(sequence->path(), nearby, true);
            // The section has left the network, so the remaining way points are tried on its
            // pieces, again from the first one.
            break;
        }
    }
    // Pieces that were split again drop out: if B gave B1 and B2, and B2 then gave B3 and B4,
    // produced holds all four and the answer is B1, B3, B4. Two pieces merged into one appear
    // once.
    return mappedSections(produced);
}

bool MRModelMergeController::splitSections(const Sections &sections, const GeoPoint &geoPoint, std::int64_t options)
{
    if (sections.isEmpty())
        return false;
    HVAssert(!HVIsZeroGeoPoint(geoPoint));
    QList<std::shared_ptr<MRTrackPoint>> hits;
    for (const auto &section : sections) {
        const GeoRange hitRange = section->hitRangeForGeoPoint(geoPoint, PickAccuracy);
        if (hitRange.range.length > 0)
            hits.append(MRTrackPoint::trackPointWithGeoPosition(hitRange.geoLocation));
    }
    if (hits.isEmpty())
        return false;
    const GeoPoint intermediate = MRTrackPoint::intermediateGeoPointForTrackPoints(hits);
    HVAssert(!HVIsZeroGeoPoint(intermediate));
    // The mean of places within 10 m of the location lies no farther off than they do: hits 6 m to
    // one side and 2 m to the other give a point 2 m away.
    HVAssertLessOrEqual(GeoUtils::distanceBetweenGeoPoint(intermediate, geoPoint), PickAccuracy);
    const auto wayPoint = MRWayPoint::wayPointWithGeoPoint(intermediate);
    if (!HVEnsureNotNil(wayPoint))
        return false;
    // Added before the split, because the called methods assert that the way point is in the
    // network. If nothing was split it is taken out again, so that no unconnected way point stays
    // behind.
    _modelController->undoableAddWayPoint(wayPoint);
    if (splitSections(sections, WayPoints{wayPoint}, options).isEmpty()) {
        _modelController->undoableDeleteObject(wayPoint);
        return false;
    }
    return true;
}

// The sections near a way point are looked up only when its turn comes, since splits at the
// previous ones have replaced sections. A way point merged away meanwhile is handled through its
// replacement.
bool MRModelMergeController::splitSectionsAtWayPoints(const WayPoints &wayPoints, std::int64_t options)
{
    const WayPoints members = wayPoints;
    bool split = false;
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        const auto wayPoint = mappedWayPoint(*it);
        if (!wayPoint)
            continue;
        const auto near = _modelController->sectionsNearGeoPoint(wayPoint->geoPosition(), wayPoint->perimeter());
        if (!near.isEmpty() && !splitSections(near, WayPoints{wayPoint}, options).isEmpty())
            split = true;
    }
    return split;
}

bool MRModelMergeController::canJoinWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    if (!wayPoint)
        return false;
    const auto sections = _modelController->sectionsContainingWayPoint(wayPoint.get());
    // One section means a dead end and three or more a junction, so neither offers a single pair
    // to join. The size is tested first because both index accesses depend on it.
    if (sections.size() != 2 || sections.at(0)->buildsLoop() || sections.at(1)->buildsLoop())
        return false;
    for (const auto &route : _modelController->routesContainingWayPoint(wayPoint.get())) {
        // The join deletes the way point, so a route that needs it as an end or a turn would lose
        // it.
        if (route->startWayPoint() == wayPoint || route->lastWayPoint() == wayPoint || route->isTurnPoint(wayPoint.get()))
            return false;
    }
    return true;
}

// The body takes the sections at index 0 and 1 without a check of its own; canJoinWayPoint has
// established that there are exactly two.
std::shared_ptr<MRSection> MRModelMergeController::joinSectionsAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint || !canJoinWayPoint(wayPoint))
        return nullptr;
    MutationRecord record;
    record.action = QStringLiteral("joinSectionsAtWayPoint:");
    record.object = wayPoint->serializedObjectID();
    record.takeSnapshot = [&] { return _modelController->modelSnapShotForWayPoint(wayPoint); };
    return performGuarded<std::shared_ptr<MRSection>>(*this, record, [&]() -> std::shared_ptr<MRSection> {
        const auto sections = _modelController->sectionsContainingWayPoint(wayPoint.get());
        const auto first = sections.at(0);
        const auto second = sections.at(1);
        const auto joined = first->joinAtWayPoint(wayPoint, second);
        if (!joined)
            return nullptr;
        _modelController->undoableAddSection(joined);
        // Starting at the far end of first makes the old pair one continuous path: for A-W and W-B
        // it runs from A through W to B.
        exchangeSequence(MRSequence::sequenceWithStart(first->opositeWayPoint(wayPoint), {first, second}),
                         MRSequence::sequenceWithStart(joined->startWayPoint(), {joined}));
        // The way point goes last, after the sections ending at it; removed earlier, it would
        // leave them with an end outside the model.
        _modelController->undoableDeleteObject(first);
        _modelController->undoableDeleteObject(second);
        _modelController->undoableDeleteObject(wayPoint);
        return joined;
    });
}

QList<std::shared_ptr<MRSection>> MRModelMergeController::joinSectionsAtWayPoints(const WayPoints &wayPoints)
{
    const WayPoints members = wayPoints;
    Sections joined;
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        if (!canJoinWayPoint(*it))
            continue;
        const auto section = joinSectionsAtWayPoint(*it);
        if (section && !joined.contains(section))
            joined.append(section);
    }
    // A section that was joined again drops out: for A-W1-W2-B the join at W2 gives W1-B and the
    // join at W1 then gives A-B, so only A-B is returned.
    return mappedSections(joined);
}
