/*
 * Edits the points of the shown track, either in the workout chosen in an import panel or in the
 * active route of the model. The split, trim and remove commands all pass
 * canRemoveFromActiveTrackController first, try the importer next and turn to the route only when
 * there is none. The route branches go through the shared MRModelMutationController, whose
 * platform exceptions become alerts. Altitude removal works apart from these:
 * affectedElevationTrackPoints gathers the points, and undoableSetAltitudesOfTrackPoints writes
 * them and records their undo.
 */
#include "MyDocument.h"

#include "Converter/MRModelMutationController.h"
#include "HVCollectionValues.h"
#include "HVRange.h"
#include "HVStringLocalizer.h"
#include "HVUndoManager.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "SidePanels/MRRouteItemBrowser.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <algorithm>

// The commands that edit the points of the shown track: compress, split, trim, remove points
// and remove altitudes.

namespace MyDocumentTrackEditing {

const QString SplitUsageCategory = QStringLiteral("MS");
// Counts point removals as well as trims, for workouts and routes alike.
const QString TrimUsageCategory = QStringLiteral("MT");
const QString HelpStringsTable = QStringLiteral("HelpStrings");

// Negative indexes are dropped because the cast to std::size_t would turn -1 into the largest
// possible index. The input needs no sorting, so callers may pass a selection as it comes.
HVIndexSet indexSetOf(const platform::IndexList &indexes)
{
    HVIndexSet set;
    for (const qsizetype index : indexes)
        if (index >= 0)
            set.insert(std::size_t(index));
    return set;
}

// The replacement of a workout import panel's selected item: the workout and its route.
QVariantMap routeItemProperties(const std::shared_ptr<MRWorkout> &workout)
{
    // The route is built from the same workout, so the two values set on the item belong together.
    // Replacing one without the other would leave the item showing a route of the old workout.
    return {{QStringLiteral("workout"), platform::toVariant(workout)},
            {QStringLiteral("route"), platform::toVariant(MRRoute::routeWithWorkout(workout))}};
}

// A selection in a track that shows nothing selects nothing.
bool hasTrackSelection(const std::shared_ptr<MRTrackController> &controller)
{
    return controller && controller->canRemove() && !controller->arrangedObjects().isEmpty();
}

// Compares by identity, not by position: two different points at the same place are both kept,
// while a null point is skipped. Each call scans the whole list, so the cost of filling it grows
// with the square of its length.
void appendOnce(QList<std::shared_ptr<MRTrackPoint>> &points, const std::shared_ptr<MRTrackPoint> &point)
{
    if (point && std::none_of(points.begin(), points.end(), [&](const auto &p) { return p.get() == point.get(); }))
        points.append(point);
}

} // namespace MyDocumentTrackEditing

// ---- Compress ----

void MyDocument::compressSelection(QObject *)
{
    if (!modelController())
        return;
    // Starts from the selected sections and adds those of the active route. A section found in
    // both is added once, so it is not compressed a second time from its already compressed track.
    QList<std::shared_ptr<MRSection>> sections = modelController()->selectedSections();
    if (const auto route = activeSelectedRoute()) {
        for (const auto &section : route->sections())
            if (std::none_of(sections.begin(), sections.end(), [&](const auto &s) { return s.get() == section.get(); }))
                sections.append(section);
    }
    for (const auto &section : sections) {
        if (!section || !section->track())
            continue;
        // The result is a separate track that replaces the section's own; a null result leaves the
        // section as it is and the loop goes on.
        const auto compressed = section->track()->compressedTrackWithAccuracy(TrackCompressionAccuracy);
        if (!compressed)
            continue;
        // Only a section the model holds gets its track through the undoable setter. For a section
        // outside the model the track is set directly, and nothing is recorded here for undo.
        if (modelController()->containsSection(section.get()))
            modelController()->undoableSetValue(platform::toVariant(compressed), QStringLiteral("track"), section);
        else
            section->setTrack(compressed);
    }
}

// ---- Split, trim and remove ----

bool MyDocument::canRemoveFromActiveTrackController() const
{
    // Callers rely on this test: once it returns true, the hilite controller exists and its
    // selection has at least one index, so they can call first() and last() without checking
    // again.
    if (!hiliteTrackController() || hiliteTrackController()->selectionIndexes().isEmpty())
        return false;
    return activeWorkoutImportController() != nullptr || activeSelectedRoute() != nullptr;
}

void MyDocument::splitAtSelectionFromActiveTrackController(QObject *)
{
    if (!canRemoveFromActiveTrackController())
        return;
    platform::IndexList indexes = hiliteTrackController()->selectionIndexes();
    // Selection indexes are not assumed to be in order; after sorting, first() and last() are the
    // lowest and highest.
    std::sort(indexes.begin(), indexes.end());
    if (const auto importer = activeWorkoutImportController()) {
        // The importer gets every selected index, whereas the route branch below uses just the two
        // ends of the selection.
        importer->splitSelectedWorkoutAtIndexes(MyDocumentTrackEditing::indexSetOf(indexes));
        HVUsageStatistic::addSharedCountForCategory(MyDocumentTrackEditing::SplitUsageCategory);
        return;
    }
    const auto mutation = MRModelMutationController::modelMutationController();
    const platform::ObjectList &shown = hiliteTrackController()->arrangedObjects();
    // Splits the route at one shown point in two steps: a way point is added at the point's
    // position, then the network is split at that way point. An index outside the shown list, or
    // an object that is no track point, gives false.
    const auto splitAtShownPoint = [&](qsizetype index) {
        if (!modelController() || index < 0 || index >= shown.size())
            return false;
        const auto point = std::dynamic_pointer_cast<MRTrackPoint>(shown.at(index));
        if (!point)
            return false;
        const auto wayPoint = modelController()->undoableAddWayPointAtGeoPoint(point->geoPosition());
        return wayPoint && mutation->splitAtWayPoint(wayPoint);
    };
    bool ok = false;
    try {
        if (!indexes.isEmpty()) {
            ok = splitAtShownPoint(indexes.first());
            // A selection of 5 to 9 is split at 5 and at 9, while a single selected point is split
            // once. The call stands left of || so that it runs even when the first split
            // succeeded; the other way round, the second split would be skipped.
            if (indexes.last() != indexes.first())
                ok = splitAtShownPoint(indexes.last()) || ok;
        }
    } catch (const platform::Exception &) {
        showAlertWithException(std::current_exception());
        return;
    }
    if (!ok)
        showAssistanceMessage(CanNotModifySelectionMessageKey);
    HVUsageStatistic::addSharedCountForCategory(MyDocumentTrackEditing::SplitUsageCategory);
}

void MyDocument::trimSelectionFromActiveTrackController(QObject *)
{
    if (!canRemoveFromActiveTrackController())
        return;
    // Only the lowest and highest index matter for a trim, so gaps in the selection make no
    // difference: 0 and 10 alone trim like 0 to 10.
    platform::IndexList indexes = hiliteTrackController()->selectionIndexes();
    std::sort(indexes.begin(), indexes.end());
    const qsizetype first = indexes.first();
    const qsizetype last = indexes.last();

    if (const auto importer = activeWorkoutImportController()) {
        const auto workout = importer->selectedWorkout();
        if (!workout)
            return;
        std::shared_ptr<MRWorkout> trimmed;
        try {
            // Compares the room after the selection with the room before it. With 100 points and
            // 10 to 20 selected, 80 > 10 trims at 20 with edge 0; with 70 to 90 selected, 10 > 70
            // fails and it trims at 70 with edge 1.
            trimmed = double(workout->count()) - double(last) > double(first)
                          ? workout->trimmedWorkoutAtIndex(std::size_t(last), 0)
                          : workout->trimmedWorkoutAtIndex(std::size_t(first), 1);
        } catch (const platform::Exception &) {
            showAlertWithException(std::current_exception());
            return;
        }
        if (!trimmed) {
            showAssistanceMessage(CanNotModifySelectionMessageKey);
            return;
        }
        // The importer's selected item receives the trimmed workout and its new route in one
        // undoable change.
        importer->undoableSetPropertiesForRouteItem(MyDocumentTrackEditing::routeItemProperties(trimmed), importer->selectedRouteItem());
        HVUsageStatistic::addSharedCountForCategory(MyDocumentTrackEditing::TrimUsageCategory);
        return;
    }

    // A container that is not a route casts to null and ends in the message below, as does a route
    // without a model controller or a track without points.
    const auto route = std::dynamic_pointer_cast<MRRoute>(activeRoutePointsTrackContainer());
    const auto &track = hiliteTrackController()->contentTrack();
    const qsizetype count = track ? qsizetype(track->count()) : 0;
    if (!route || !route->modelController() || count == 0) {
        showAssistanceMessage(CanNotModifySelectionMessageKey);
        return;
    }
    // The selection lies nearer the start: the route starts after it; otherwise it ends before it.
    std::size_t edge = 0;
    qsizetype index = 0;
    // The same choice of side as for a workout, but the index passed on lies just outside the
    // selection. With 100 points, selecting 0 to 20 gives edge 0 and index 21; selecting 80 to 99
    // gives edge 1 and index 79.
    if (double(count) - double(last) > double(first)) {
        edge = 0;
        // Held to the last point, so a selection reaching the end cannot give an index past the
        // track: with 100 points and last = 99 the index is 99, not 100.
        index = last + 1 < count - 1 ? last + 1 : count - 1;
    } else {
        edge = 1;
        // Held to 0 at the lower end, since first - 1 would be negative for first = 0 and wrap
        // when cast to std::size_t.
        index = first >= 2 ? first - 1 : 0;
    }
    bool trimmed = false;
    try {
        trimmed = MRModelMutationController::modelMutationController()->trimRoute(route, std::size_t(index), edge);
    } catch (const platform::Exception &) {
        showAlertWithException(std::current_exception());
        return;
    }
    // A trim the network refused changed nothing; saying so beats a silent no-op.
    if (!trimmed)
        showAssistanceMessage(CanNotModifySelectionMessageKey);
    HVUsageStatistic::addSharedCountForCategory(MyDocumentTrackEditing::TrimUsageCategory);
}

// Takes out just the selected points and keeps those on both sides, unlike a trim, which cuts away
// one whole end of the track.
void MyDocument::removeSelectedTrackPointsFromActiveTrackController(QObject *)
{
    if (!canRemoveFromActiveTrackController())
        return;
    const platform::IndexList selection = hiliteTrackController()->selectionIndexes();

    if (const auto importer = activeWorkoutImportController()) {
        const auto workout = importer->selectedWorkout();
        if (!workout)
            return;
        // The points are removed from a copy, so the workout now selected in the importer stays
        // unchanged until the undoable call below puts the copy in its place.
        const auto copy = std::dynamic_pointer_cast<MRWorkout>(workout->copy());
        if (!copy)
            return;
        copy->removeWorkoutPointsAtIndexes(MyDocumentTrackEditing::indexSetOf(selection));
        importer->undoableSetPropertiesForRouteItem(MyDocumentTrackEditing::routeItemProperties(copy), importer->selectedRouteItem());
        HVUsageStatistic::addSharedCountForCategory(MyDocumentTrackEditing::TrimUsageCategory);
        return;
    }

    const auto route = std::dynamic_pointer_cast<MRRoute>(activeRoutePointsTrackContainer());
    if (!route || !route->modelController()) {
        showAssistanceMessage(CanNotModifySelectionMessageKey);
        return;
    }
    bool removed = false;
    try {
        removed = MRModelMutationController::modelMutationController()->removeTrackPointsWithRoute(route,
                                                                                                   MyDocumentTrackEditing::indexSetOf(selection));
    } catch (const platform::Exception &) {
        showAlertWithException(std::current_exception());
        return;
    }
    if (!removed)
        return;
    // The shown points are refreshed before the selection is touched, because the old indexes
    // refer to the list from before the removal.
    updateArrangedRoutePointsForActiveRoute();
    // Clears the selection and passes the removed indexes as the old one, so that undo selects
    // them again.
    undoableSetActiveTrackPointsControllerSelection({}, selection);
    HVUsageStatistic::addSharedCountForCategory(MyDocumentTrackEditing::TrimUsageCategory);
}

// Chooses between trimming and removing by whether the selection touches an end of the shown
// points. Of 100 points, 0 to 4 or 95 to 99 is trimmed, while 40 to 45 is removed. A selection
// holding both 0 and 99 is removed too, since a trim can shorten only one end.
void MyDocument::removeSelectionFromActiveTrackController(QObject *sender)
{
    if (!canRemoveFromActiveTrackController())
        return;
    // This sorted copy is taken before the edit, which may clear or change the controller's
    // selection; the code at the end still needs the old indexes.
    platform::IndexList indexes = hiliteTrackController()->selectionIndexes();
    std::sort(indexes.begin(), indexes.end());
    const qsizetype count = hiliteTrackController()->arrangedObjects().size();
    const bool atStart = indexes.contains(0);
    const bool atEnd = indexes.contains(count - 1);
    if (atStart && atEnd)
        removeSelectedTrackPointsFromActiveTrackController(sender);
    else if (atStart || atEnd)
        trimSelectionFromActiveTrackController(sender);
    else
        removeSelectedTrackPointsFromActiveTrackController(sender);

    // The edit can change what is shown, so the controller is looked up again instead of being
    // kept from above.
    if (!hiliteTrackController())
        return;
    // Leaves one point selected near the edit, so that the command can be repeated. If 95 points
    // remain, an old last index of 45 selects 45, while 97 is held to 94. A selection that began
    // at 0 selects 0 again.
    const qsizetype newCount = arrangedRoutePointsForActiveRoute().size();
    if (indexes.first() == 0)
        hiliteTrackController()->setSelectionIndex(0);
    else if (newCount > 0)
        hiliteTrackController()->setSelectionIndex(indexes.last() < newCount - 1 ? indexes.last() : newCount - 1);
}

// The recorded step calls this method with the two selections swapped. That call records its own
// opposite, which is how redo comes about.
void MyDocument::undoableSetActiveTrackPointsControllerSelection(const platform::IndexList &selection,
                                                                 const platform::IndexList &oldSelection)
{
    if (hvUndoManager()) {
        // The undo manager holds the document weakly, so a recorded step does not keep it alive.
        // shared_from_this requires the document to be owned by a shared_ptr.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
        hvUndoManager()->prepareWithInvocationTarget(this).record([weakSelf, selection, oldSelection] {
            if (const auto self = weakSelf.lock())
                self->undoableSetActiveTrackPointsControllerSelection(oldSelection, selection);
        });
    }
    if (hiliteTrackController())
        hiliteTrackController()->setSelectionIndexes(selection);
}

// ---- Elevation ----

QList<std::shared_ptr<MRTrackPoint>> MyDocument::affectedElevationTrackPoints()
{
    // The scopes are tried from narrow to wide and the first that applies is final: the selection
    // in the track, the selected way point and section, the active route, then the model's way
    // points. removeElevationForSelection tests the same conditions to detect the last case, so a
    // change here must be made there too.
    QList<std::shared_ptr<MRTrackPoint>> points;
    if (!modelController())
        return points;

    if (MyDocumentTrackEditing::hasTrackSelection(hiliteTrackController())) {
        const auto route = activeRouteFromTrackContainer();
        const auto &track = hiliteTrackController()->contentTrack();
        // Without a workout behind the route the selected objects are themselves the points to
        // change; objects of other types are skipped.
        if (!route || !route->hasWorkout() || !track) {
            for (const auto &object : hiliteTrackController()->selectedObjects())
                if (auto point = std::dynamic_pointer_cast<MRTrackPoint>(object))
                    points.append(std::move(point));
            return points;
        }
        // A workout's points are found by distance: the shown points may be a thinned copy.
        double from = 0;
        double to = 0;
        // The selection comes back as fractions of the track's length. On a track of 8000 with
        // 0.25 and 0.5, the points are looked up at distances 2000 and 4000.
        hiliteTrackController()->selectionPercentFrom(&from, &to);
        const double distance = track->distance();
        const std::size_t a = track->indexOfTrackPointAtDistance(from * distance);
        const std::size_t b = track->indexOfTrackPointAtDistance(to * distance);
        const MRTrack::TrackPoints trackPoints = track->trackPoints();
        // If either end cannot be found, the list stays empty and the caller changes nothing,
        // rather than falling through to a wider scope.
        if (a == NSNotFound || b == NSNotFound || trackPoints.isEmpty())
            return points;
        const NSRange range = HVMakeRangeWithAbsolute(a, b);
        // The second bound keeps the loop inside the list even if the range reaches beyond it.
        for (std::size_t i = range.location; i < NSMaxRange(range) && i < std::size_t(trackPoints.size()); ++i)
            points.append(trackPoints.at(qsizetype(i)));
        return points;
    }

    const auto wayPoint = modelController()->selectedWayPoint();
    const auto section = modelController()->selectedSection();
    if (wayPoint || section) {
        // A way point and a section selected together are both covered. The end way points pass
        // through appendOnce too, as they may already be among the section's points.
        MyDocumentTrackEditing::appendOnce(points, wayPoint);
        if (section) {
            for (const auto &point : section->trackPoints())
                MyDocumentTrackEditing::appendOnce(points, point);
            MyDocumentTrackEditing::appendOnce(points, section->startWayPoint());
            MyDocumentTrackEditing::appendOnce(points, section->endWayPoint());
        }
        return points;
    }

    if (const auto route = activeRouteFromTrackContainer()) {
        for (const auto &point : route->arrangedTrackPoints())
            MyDocumentTrackEditing::appendOnce(points, point);
        MyDocumentTrackEditing::appendOnce(points, route->startWayPoint());
        MyDocumentTrackEditing::appendOnce(points, route->lastWayPoint());
        return points;
    }

    // This widest scope yields way points only, which is why the confirmation in
    // removeElevationForSelection can filter its list with containsWayPoint.
    for (const auto &point : modelController()->wayPoints())
        points.append(point);
    return points;
}

void MyDocument::removeElevationForSelection(QObject *)
{
    if (!modelController())
        return;
    // Taken before the points: the network-wide case is the one without any other scope.
    const bool wholeNetwork = !MyDocumentTrackEditing::hasTrackSelection(hiliteTrackController())
                              && !modelController()->selectedWayPoint() && !modelController()->selectedSection()
                              && !activeRouteFromTrackContainer();
    const auto points = affectedElevationTrackPoints();
    if (points.isEmpty())
        return;
    // One zero for each point: the setter ignores the call when the two lists differ in length.
    const QList<double> zeros(points.size(), 0.0);
    if (!wholeNetwork) {
        undoableSetAltitudesOfTrackPoints(points, zeros);
        return;
    }

    // Every altitude of the network is a lot to lose by a stray click: the user confirms.
    const platform::Bundle &bundle = platform::Bundle::main();
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(
        bundle.localizedStringForKey(RemoveElevationOfNetworkMessageKey, {}, MyDocumentTrackEditing::HelpStringsTable),
        bundle.localizedStringForKey(RemoveElevationOfNetworkMessageKey + QStringLiteral("Detail"), {}, MyDocumentTrackEditing::HelpStringsTable));
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    // The button's action holds the points strongly but the document weakly, so it first checks
    // that the document still exists, is open and has a model.
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("OK"), this), [weakSelf, points, zeros] {
        const auto self = weakSelf.lock();
        if (!self || self->isClosedOrCanceled() || !self->modelController())
            return;
        // Only what the network still holds after the question.
        QList<std::shared_ptr<MRTrackPoint>> kept;
        for (const auto &point : points)
            if (const auto *wayPoint = dynamic_cast<const MRWayPoint *>(point.get());
                wayPoint && self->modelController()->containsWayPoint(wayPoint))
                kept.append(point);
        // If none of the points is left, the empty list makes the setter return before it records
        // an undo step.
        self->undoableSetAltitudesOfTrackPoints(kept, QList<double>(kept.size(), 0.0));
    });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), this));
    alert->showModalForWindow(sheetWindow());
}

// Serves as the command and as its own undo and redo. Each altitude belongs to the point at the
// same index; empty lists or lists of unequal length change nothing. The points must not be null.
void MyDocument::undoableSetAltitudesOfTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &points,
                                                   const QList<double> &altitudes)
{
    if (points.isEmpty() || points.size() != altitudes.size())
        return;
    // A route's shown points stand in for the points of its sections and may hold an altitude
    // from before the last change of those; the points themselves are changed and remembered.
    bool standsIn = false;
    for (const auto &point : points)
        if (const auto *routePoint = dynamic_cast<const MRRoutePoint *>(point.get()); routePoint && routePoint->proxy())
            standsIn = true;
    if (standsIn) {
        QList<std::shared_ptr<MRTrackPoint>> ownPoints;
        QList<double> ownAltitudes;
        for (qsizetype i = 0; i < points.size(); ++i) {
            std::shared_ptr<MRTrackPoint> point = points.at(i);
            if (const auto *routePoint = dynamic_cast<const MRRoutePoint *>(point.get()); routePoint && routePoint->proxy())
                point = routePoint->proxy();
            // Several shown points may share one proxy; it is entered once, with the altitude of
            // the first. If two of them bring 300 and 310, the proxy gets 300.
            if (std::none_of(ownPoints.begin(), ownPoints.end(), [&](const auto &p) { return p.get() == point.get(); })) {
                ownPoints.append(point);
                ownAltitudes.append(altitudes.at(i));
            }
        }
        // Starts over with the proxies in place of the shown points, so the undo step recorded
        // below refers to the points that are really changed.
        undoableSetAltitudesOfTrackPoints(ownPoints, ownAltitudes);
        return;
    }
    // The old altitudes must be read before the loop below overwrites them, as they are what undo
    // writes back.
    QList<double> oldAltitudes;
    oldAltitudes.reserve(points.size());
    for (const auto &point : points)
        oldAltitudes.append(point->altitude());
    // One step for all points: undo gives back every altitude at once. Undo and redo register
    // into the group they run in.
    const bool groups = hvUndoManager() && !hvUndoManager()->isUndoing() && !hvUndoManager()->isRedoing();
    // The group has to be closed again at the end under the same condition, which is why the
    // answer is kept in a variable and not asked twice.
    if (groups)
        hvUndoManager()->beginUndoGrouping();
    if (hvUndoManager()) {
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
        hvUndoManager()->prepareWithInvocationTarget(this).record([weakSelf, points, oldAltitudes] {
            if (const auto self = weakSelf.lock())
                self->undoableSetAltitudesOfTrackPoints(points, oldAltitudes);
        });
    }
    for (qsizetype i = 0; i < points.size(); ++i)
        points.at(i)->setAltitude(altitudes.at(i));
    if (groups)
        hvUndoManager()->endUndoGrouping();
    // Undo and redo also pass through here, so the display follows them without further code.
    updateSelectedRouteForElevationChange(nullptr);
}

void MyDocument::updateSelectedRouteForElevationChange(QObject *)
{
    if (const auto route = activeRouteFromTrackContainer()) {
        // The caches go first, so that the delayed display update does not work with values
        // computed from the old altitudes.
        route->flushCaches();
        delayedUpdateDisplayTrackFromActiveSource();
    }
}
