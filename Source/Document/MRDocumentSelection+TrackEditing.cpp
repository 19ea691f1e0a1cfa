/*
 * Edits the points selected in the highlighted track, and the altitudes of the selection. Split,
 * trim and remove share one gate and then take one of two paths: an active workout import
 * controller gets the change for its selected item, otherwise the active route goes to the model
 * mutation controller. Removing altitudes first collects the affected points from the narrowest
 * scope that applies, then sets them to zero through a setter that records its own inverse.
 * Selections are read as indexes into the highlight controller's list, so they must be copied
 * before a command changes that list.
 */
#include "MRDocumentSelection.h"

#include "MRDocumentMap.h"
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

namespace MRDocumentSelectionTrackEditing {

const QString SplitUsageCategory = QStringLiteral("MS");
// Counts trims and removals of points alike; removal has no category of its own.
const QString TrimUsageCategory = QStringLiteral("MT");
const QString HelpStringsTable = QStringLiteral("HelpStrings");

HVIndexSet indexSetOf(const platform::IndexList &indexes)
{
    // Negative indexes are dropped, because the cast to std::size_t would turn -1 into the largest
    // possible index. Order and duplicates in the list don't matter to the set.
    HVIndexSet set;
    for (const qsizetype index : indexes)
        if (index >= 0)
            set.insert(std::size_t(index));
    return set;
}

// The replacement of a workout import panel's selected item: the workout and its route.
QVariantMap routeItemProperties(const std::shared_ptr<MRWorkout> &workout)
{
    // The route is built from the same workout object, so the two values of a replaced item belong
    // together. Trim and remove both pass this map to the import controller.
    return {{QStringLiteral("workout"), platform::toVariant(workout)},
            {QStringLiteral("route"), platform::toVariant(MRRoute::routeWithWorkout(workout))}};
}

// A selection in a track that shows nothing selects nothing.
bool hasTrackSelection(const std::shared_ptr<MRTrackController> &controller)
{
    return controller && controller->canRemove() && !controller->arrangedObjects().isEmpty();
}

void appendOnce(QList<std::shared_ptr<MRTrackPoint>> &points, const std::shared_ptr<MRTrackPoint> &point)
{
    // Points are compared by identity, not by position: two different points at the same place are
    // both kept, a null point is skipped. The scan is linear, so filling a list this way costs
    // quadratic time in its length.
    if (point && std::none_of(points.begin(), points.end(), [&](const auto &p) { return p.get() == point.get(); }))
        points.append(point);
}

} // namespace MRDocumentSelectionTrackEditing

// ---- Compress ----

void MRDocumentSelection::compressSelection(QObject *)
{
    if (!_document.modelController())
        return;
    // The work list is the selected sections plus those of the active route, each once. With A and
    // B selected and a route over B and C, it becomes A, B, C. A section listed twice would have
    // its already compressed track compressed again.
    QList<std::shared_ptr<MRSection>> sections = _document.modelController()->selectedSections();
    if (const auto route = activeSelectedRoute()) {
        for (const auto &section : route->sections())
            if (std::none_of(sections.begin(), sections.end(), [&](const auto &s) { return s.get() == section.get(); }))
                sections.append(section);
    }
    for (const auto &section : sections) {
        if (!section || !section->track())
            continue;
        // No result means that the section keeps the track it has; the loop goes on with the next
        // one.
        const auto compressed = section->track()->compressedTrackWithAccuracy(TrackCompressionAccuracy);
        if (!compressed)
            continue;
        // A section held by the network is changed through the model controller's undoable setter.
        // One that the network does not hold gets its track directly, with no undo step registered
        // here.
        if (_document.modelController()->containsSection(section.get()))
            _document.modelController()->undoableSetValue(platform::toVariant(compressed), QStringLiteral("track"), section);
        else
            section->setTrack(compressed);
    }
}

// ---- Split, trim and remove ----

bool MRDocumentSelection::canRemoveFromActiveTrackController() const
{
    // The gate of split, trim and remove. Passing it guarantees a controller with at least one
    // selected index, which is what lets the callers use first() and last() without a test. The
    // second condition ensures a target: an import controller or a selected route.
    if (!_document.hiliteTrackController() || _document.hiliteTrackController()->selectionIndexes().isEmpty())
        return false;
    return _document.activeWorkoutImportController() != nullptr || activeSelectedRoute() != nullptr;
}

void MRDocumentSelection::splitAtSelectionFromActiveTrackController(QObject *)
{
    if (!canRemoveFromActiveTrackController())
        return;
    platform::IndexList indexes = _document.hiliteTrackController()->selectionIndexes();
    // Sorted so that first() and last() are the lowest and highest selected positions, whatever
    // order the controller gives them in.
    std::sort(indexes.begin(), indexes.end());
    if (const auto importer = _document.activeWorkoutImportController()) {
        // The importer receives all the selected indexes, unlike the route below, which is split
        // at the two ends of the selection at most.
        importer->splitSelectedWorkoutAtIndexes(MRDocumentSelectionTrackEditing::indexSetOf(indexes));
        HVUsageStatistic::addSharedCountForCategory(MRDocumentSelectionTrackEditing::SplitUsageCategory);
        return;
    }
    const auto mutation = MRModelMutationController::modelMutationController();
    const platform::ObjectList &shown = _document.hiliteTrackController()->arrangedObjects();
    // Splits the network at one shown point: a way point is added at the point's position and the
    // mutation controller splits there. The result is false for an index outside the list, an
    // object that is no track point, a way point that could not be added or a refused split.
    const auto splitAtShownPoint = [&](qsizetype index) {
        if (!_document.modelController() || index < 0 || index >= shown.size())
            return false;
        const auto point = std::dynamic_pointer_cast<MRTrackPoint>(shown.at(index));
        if (!point)
            return false;
        const auto wayPoint = _document.modelController()->undoableAddWayPointAtGeoPoint(point->geoPosition());
        return wayPoint && mutation->splitAtWayPoint(wayPoint);
    };
    bool ok = false;
    try {
        // A selection of 3, 4 and 5 splits at 3 and at 5, while 4 plays no part; a single index
        // splits once. The second call stands left of the || so that it runs even when the first
        // has succeeded, and one success is enough to suppress the message.
        if (!indexes.isEmpty()) {
            ok = splitAtShownPoint(indexes.first());
            if (indexes.last() != indexes.first())
                ok = splitAtShownPoint(indexes.last()) || ok;
        }
    } catch (const platform::Exception &) {
        _document.messages().showAlertWithException(std::current_exception());
        return;
    }
    if (!ok)
        _document.messages().showAssistanceMessage(CanNotModifySelectionMessageKey);
    HVUsageStatistic::addSharedCountForCategory(MRDocumentSelectionTrackEditing::SplitUsageCategory);
}

void MRDocumentSelection::trimSelectionFromActiveTrackController(QObject *)
{
    if (!canRemoveFromActiveTrackController())
        return;
    // Cuts off one end of the track together with the selection, so the points between that end
    // and the selection go too, selected or not.
    platform::IndexList indexes = _document.hiliteTrackController()->selectionIndexes();
    std::sort(indexes.begin(), indexes.end());
    const qsizetype first = indexes.first();
    const qsizetype last = indexes.last();

    if (const auto importer = _document.activeWorkoutImportController()) {
        const auto workout = importer->selectedWorkout();
        if (!workout)
            return;
        std::shared_ptr<MRWorkout> trimmed;
        try {
            // Compares the room behind the selection with the room before it. With 100 points,
            // selecting 10 to 20 gives 80 > 10 and passes index 20 with 0; selecting 70 to 80
            // gives 20 > 70, which is false, and passes index 70 with 1. The arithmetic is in
            // double because count() is cast to std::size_t terms elsewhere and an unsigned
            // difference would wrap instead of going negative.
            trimmed = double(workout->count()) - double(last) > double(first)
                          ? workout->trimmedWorkoutAtIndex(std::size_t(last), 0)
                          : workout->trimmedWorkoutAtIndex(std::size_t(first), 1);
        } catch (const platform::Exception &) {
            _document.messages().showAlertWithException(std::current_exception());
            return;
        }
        if (!trimmed) {
            _document.messages().showAssistanceMessage(CanNotModifySelectionMessageKey);
            return;
        }
        // The item gets a new workout and route in place of the old pair, through the importer's
        // undoable setter.
        importer->undoableSetPropertiesForRouteItem(MRDocumentSelectionTrackEditing::routeItemProperties(trimmed), importer->selectedRouteItem());
        HVUsageStatistic::addSharedCountForCategory(MRDocumentSelectionTrackEditing::TrimUsageCategory);
        return;
    }

    // The container need not be a route, in which case the cast gives null. A route without a
    // model controller is turned away as well, since the trim below works on the network.
    const auto route = std::dynamic_pointer_cast<MRRoute>(_document.map().activeRoutePointsTrackContainer());
    const auto &track = _document.hiliteTrackController()->contentTrack();
    const qsizetype count = track ? qsizetype(track->count()) : 0;
    if (!route || !route->modelController() || count == 0) {
        _document.messages().showAssistanceMessage(CanNotModifySelectionMessageKey);
        return;
    }
    // The selection lies nearer the start: the route starts after it; otherwise it ends before it.
    std::size_t edge = 0;
    qsizetype index = 0;
    // The index passed on is the first point to keep beside the selection. With 10 points,
    // selecting 1 to 2 gives 8 > 1, so edge 0 and index 3; selecting 7 to 8 gives 2 > 7, which is
    // false, so edge 1 and index 6. The limits keep the index between 0 and count - 1 when the
    // selection touches an end.
    if (double(count) - double(last) > double(first)) {
        edge = 0;
        index = last + 1 < count - 1 ? last + 1 : count - 1;
    } else {
        edge = 1;
        index = first >= 2 ? first - 1 : 0;
    }
    bool trimmed = false;
    try {
        trimmed = MRModelMutationController::modelMutationController()->trimRoute(route, std::size_t(index), edge);
    } catch (const platform::Exception &) {
        _document.messages().showAlertWithException(std::current_exception());
        return;
    }
    // A trim the network refused changed nothing; saying so beats a silent no-op.
    if (!trimmed)
        _document.messages().showAssistanceMessage(CanNotModifySelectionMessageKey);
    HVUsageStatistic::addSharedCountForCategory(MRDocumentSelectionTrackEditing::TrimUsageCategory);
}

void MRDocumentSelection::removeSelectedTrackPointsFromActiveTrackController(QObject *)
{
    if (!canRemoveFromActiveTrackController())
        return;
    // Copied before the removal, since the undo step for the selection needs the indexes as they
    // were. Sorting is unnecessary here because they end up in a set.
    const platform::IndexList selection = _document.hiliteTrackController()->selectionIndexes();

    if (const auto importer = _document.activeWorkoutImportController()) {
        const auto workout = importer->selectedWorkout();
        if (!workout)
            return;
        // The points are removed from a copy, so the importer's present workout stays as it is
        // until the setter replaces it.
        const auto copy = std::dynamic_pointer_cast<MRWorkout>(workout->copy());
        if (!copy)
            return;
        copy->removeWorkoutPointsAtIndexes(MRDocumentSelectionTrackEditing::indexSetOf(selection));
        importer->undoableSetPropertiesForRouteItem(MRDocumentSelectionTrackEditing::routeItemProperties(copy), importer->selectedRouteItem());
        HVUsageStatistic::addSharedCountForCategory(MRDocumentSelectionTrackEditing::TrimUsageCategory);
        return;
    }

    const auto route = std::dynamic_pointer_cast<MRRoute>(_document.map().activeRoutePointsTrackContainer());
    if (!route || !route->modelController()) {
        _document.messages().showAssistanceMessage(CanNotModifySelectionMessageKey);
        return;
    }
    bool removed = false;
    try {
        removed = MRModelMutationController::modelMutationController()->removeTrackPointsWithRoute(route,
                                                                                                   MRDocumentSelectionTrackEditing::indexSetOf(selection));
    } catch (const platform::Exception &) {
        _document.messages().showAlertWithException(std::current_exception());
        return;
    }
    if (!removed)
        return;
    // The shown points are refreshed before the selection is cleared, as the old indexes refer to
    // the list before the removal. Those old indexes go into the undo step, so that undo selects
    // the same positions again.
    _document.map().updateArrangedRoutePointsForActiveRoute();
    undoableSetActiveTrackPointsControllerSelection({}, selection);
    HVUsageStatistic::addSharedCountForCategory(MRDocumentSelectionTrackEditing::TrimUsageCategory);
}

void MRDocumentSelection::removeSelectionFromActiveTrackController(QObject *sender)
{
    if (!canRemoveFromActiveTrackController())
        return;
    platform::IndexList indexes = _document.hiliteTrackController()->selectionIndexes();
    std::sort(indexes.begin(), indexes.end());
    const qsizetype count = _document.hiliteTrackController()->arrangedObjects().size();
    // The choice depends on which ends are selected. Of 10 points, {0, 1, 2} or {8, 9} is a trim,
    // and {4, 5} is a removal. {0, 9} is a removal too, because a trim cuts from one end only.
    const bool atStart = indexes.contains(0);
    const bool atEnd = indexes.contains(count - 1);
    if (atStart && atEnd)
        removeSelectedTrackPointsFromActiveTrackController(sender);
    else if (atStart || atEnd)
        trimSelectionFromActiveTrackController(sender);
    else
        removeSelectedTrackPointsFromActiveTrackController(sender);

    // Fetched anew, because the command just run may have changed which controller the document
    // highlights.
    if (!_document.hiliteTrackController())
        return;
    // Puts the selection near where it was, using the old sorted indexes. With 8 points left, an
    // old last index of 5 stays 5 and one of 9 becomes 7, the new last point. A selection that
    // began at 0 goes back to 0.
    const qsizetype newCount = _document.map().arrangedRoutePointsForActiveRoute().size();
    if (indexes.first() == 0)
        _document.hiliteTrackController()->setSelectionIndex(0);
    else if (newCount > 0)
        _document.hiliteTrackController()->setSelectionIndex(indexes.last() < newCount - 1 ? indexes.last() : newCount - 1);
}

void MRDocumentSelection::undoableSetActiveTrackPointsControllerSelection(const platform::IndexList &selection,
                                                                 const platform::IndexList &oldSelection)
{
    if (_document.hvUndoManager()) {
        // The inverse is this same method with the two lists swapped; running it as undo records
        // the redo in turn. The document is held weakly, so the undo stack does not keep it alive.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
        _document.hvUndoManager()->prepareWithInvocationTarget(&_document).record([weakSelf, selection, oldSelection] {
            if (const auto self = weakSelf.lock())
                self->selection().undoableSetActiveTrackPointsControllerSelection(oldSelection, selection);
        });
    }
    if (_document.hiliteTrackController())
        _document.hiliteTrackController()->setSelectionIndexes(selection);
}

// ---- Elevation ----

QList<std::shared_ptr<MRTrackPoint>> MRDocumentSelection::affectedElevationTrackPoints()
{
    // The scopes are tried from narrow to wide and the first that applies returns: the track
    // selection, then the selected way point and section, then the active route, then the
    // network's way points.
    QList<std::shared_ptr<MRTrackPoint>> points;
    if (!_document.modelController())
        return points;

    if (MRDocumentSelectionTrackEditing::hasTrackSelection(_document.hiliteTrackController())) {
        const auto route = _document.map().activeRouteFromTrackContainer();
        const auto &track = _document.hiliteTrackController()->contentTrack();
        if (!route || !route->hasWorkout() || !track) {
            for (const auto &object : _document.hiliteTrackController()->selectedObjects())
                if (auto point = std::dynamic_pointer_cast<MRTrackPoint>(object))
                    points.append(std::move(point));
            return points;
        }
        // A workout's points are found by distance: the shown points may be a thinned copy.
        double from = 0;
        // Both values are multiplied by the distance as they come, so they act as fractions: 0.25
        // and 0.5 of a 10000 long track look up the points at 2500 and 5000.
        double to = 0;
        _document.hiliteTrackController()->selectionPercentFrom(&from, &to);
        const double distance = track->distance();
        const std::size_t a = track->indexOfTrackPointAtDistance(from * distance);
        const std::size_t b = track->indexOfTrackPointAtDistance(to * distance);
        const MRTrack::TrackPoints trackPoints = track->trackPoints();
        // Either lookup may find no point; the result is then empty and the caller changes
        // nothing.
        if (a == NSNotFound || b == NSNotFound || trackPoints.isEmpty())
            return points;
        const NSRange range = HVMakeRangeWithAbsolute(a, b);
        for (std::size_t i = range.location; i < NSMaxRange(range) && i < std::size_t(trackPoints.size()); ++i)
            points.append(trackPoints.at(qsizetype(i)));
        return points;
    }

    const auto wayPoint = _document.modelController()->selectedWayPoint();
    const auto section = _document.modelController()->selectedSection();
    if (wayPoint || section) {
        // A selected way point may also be an end of the selected section, and the ends may
        // already be among the section's points, hence the check for repeats.
        MRDocumentSelectionTrackEditing::appendOnce(points, wayPoint);
        if (section) {
            for (const auto &point : section->trackPoints())
                MRDocumentSelectionTrackEditing::appendOnce(points, point);
            MRDocumentSelectionTrackEditing::appendOnce(points, section->startWayPoint());
            MRDocumentSelectionTrackEditing::appendOnce(points, section->endWayPoint());
        }
        return points;
    }

    if (const auto route = _document.map().activeRouteFromTrackContainer()) {
        for (const auto &point : route->arrangedTrackPoints())
            MRDocumentSelectionTrackEditing::appendOnce(points, point);
        MRDocumentSelectionTrackEditing::appendOnce(points, route->startWayPoint());
        MRDocumentSelectionTrackEditing::appendOnce(points, route->lastWayPoint());
        return points;
    }

    for (const auto &point : _document.modelController()->wayPoints())
        points.append(point);
    return points;
}

void MRDocumentSelection::removeElevationForSelection(QObject *)
{
    if (!_document.modelController())
        return;
    // Taken before the points: the network-wide case is the one without any other scope.
    const bool wholeNetwork = !MRDocumentSelectionTrackEditing::hasTrackSelection(_document.hiliteTrackController())
                              && !_document.modelController()->selectedWayPoint() && !_document.modelController()->selectedSection()
                              && !_document.map().activeRouteFromTrackContainer();
    const auto points = affectedElevationTrackPoints();
    if (points.isEmpty())
        return;
    // Removing an altitude means writing 0.0; the setter needs one value for each point.
    const QList<double> zeros(points.size(), 0.0);
    if (!wholeNetwork) {
        undoableSetAltitudesOfTrackPoints(points, zeros);
        return;
    }

    // Every altitude of the network is a lot to lose by a stray click: the user confirms.
    const platform::Bundle &bundle = platform::Bundle::main();
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(
        bundle.localizedStringForKey(RemoveElevationOfNetworkMessageKey, {}, MRDocumentSelectionTrackEditing::HelpStringsTable),
        bundle.localizedStringForKey(RemoveElevationOfNetworkMessageKey + QStringLiteral("Detail"), {}, MRDocumentSelectionTrackEditing::HelpStringsTable));
    // The answer comes through a callback, by which time the document may be closed or gone. It is
    // therefore held weakly and tested again, while the captured points are kept alive by the
    // handler.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    alert->addDefaultButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("OK"), &_document), [weakSelf, points, zeros] {
        const auto self = weakSelf.lock();
        if (!self || self->isClosedOrCanceled() || !self->modelController())
            return;
        // Only what the network still holds after the question.
        QList<std::shared_ptr<MRTrackPoint>> kept;
        for (const auto &point : points)
            if (const auto *wayPoint = dynamic_cast<const MRWayPoint *>(point.get());
                wayPoint && self->modelController()->containsWayPoint(wayPoint))
                kept.append(point);
        // The zeros are counted anew for the shorter list, because the setter ignores lists of
        // unequal length. It ignores an empty list too, so nothing happens if no point is left.
        self->selection().undoableSetAltitudesOfTrackPoints(kept, QList<double>(kept.size(), 0.0));
    });
    alert->addCancelButtonWithTitle(HVStringLocalizer::localize(QStringLiteral("cancel"), &_document));
    alert->showModalForWindow(_document.messages().sheetWindow());
}

void MRDocumentSelection::undoableSetAltitudesOfTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &points,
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
            // Several shown points may stand for the same point, which is then taken once with the
            // first altitude given for it. A repeat would be remembered and written twice.
            if (std::none_of(ownPoints.begin(), ownPoints.end(), [&](const auto &p) { return p.get() == point.get(); })) {
                ownPoints.append(point);
                ownAltitudes.append(altitudes.at(i));
            }
        }
        // Starts over with the translated points, before anything has been recorded or written, so
        // the undo step holds the points themselves and their own altitudes.
        undoableSetAltitudesOfTrackPoints(ownPoints, ownAltitudes);
        return;
    }
    // Read before the write loop and in the order of the points, since the undo step pairs the two
    // lists by position.
    QList<double> oldAltitudes;
    oldAltitudes.reserve(points.size());
    for (const auto &point : points)
        oldAltitudes.append(point->altitude());
    // One step for all points: undo gives back every altitude at once. Undo and redo register
    // into the group they run in.
    const bool groups = _document.hvUndoManager() && !_document.hvUndoManager()->isUndoing() && !_document.hvUndoManager()->isRedoing();
    if (groups)
        _document.hvUndoManager()->beginUndoGrouping();
    if (_document.hvUndoManager()) {
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
        // Undo calls this method with the old altitudes, which records the present ones for redo.
        // The captured list shares ownership of the points, so they outlive their removal from the
        // network for as long as the step exists.
        _document.hvUndoManager()->prepareWithInvocationTarget(&_document).record([weakSelf, points, oldAltitudes] {
            if (const auto self = weakSelf.lock())
                self->selection().undoableSetAltitudesOfTrackPoints(points, oldAltitudes);
        });
    }
    for (qsizetype i = 0; i < points.size(); ++i)
        points.at(i)->setAltitude(altitudes.at(i));
    if (groups)
        _document.hvUndoManager()->endUndoGrouping();
    // Undo and redo pass through here as well, so the route is refreshed after them without
    // further code.
    updateSelectedRouteForElevationChange(nullptr);
}

void MRDocumentSelection::updateSelectedRouteForElevationChange(QObject *)
{
    if (const auto route = _document.map().activeRouteFromTrackContainer()) {
        // The caches are flushed before the display update is requested, so that it does not draw
        // on values derived from the old altitudes.
        route->flushCaches();
        _document.map().delayedUpdateDisplayTrackFromActiveSource();
    }
}
