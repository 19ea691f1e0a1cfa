/*
 * Carries out edits on the map: dragging way points and track points, importing drops, adding a
 * way point from a map link and joining sections. A drag goes through mayMoveElement,
 * startMoveSelection, moveDraggedElements and didMoveSelection, in that order, and these share the
 * two drag flags, the start position on screen and the list of dragged elements. The moves on the
 * way are shown without undo; didMoveSelection records one undoable move from start to end. Link
 * texts pass through the free parsing helpers, which yield nothing when a coordinate can't be
 * read.
 */
#include "MapViewEditor.h"

#include "Error+TBExtensions.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRPositionable.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MapView.h"
#include "String+MRKitAdditions.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/UndoManager.h"

#include <QMimeData>
#include <QPointer>

#include <cmath>
#include <optional>

namespace MapViewEditorFile {
// Falls back to the key when the lookup gives an empty text, so an undo action or a new way point
// still gets a name, such as "noName".
QString mapViewLocalized(const QString &key)
{
    const QString text =
        platform::Bundle::named(QStringLiteral("Moravel"))
            .localizedStringForKey(key, QString(), QStringLiteral("MapView"));
    return text.isEmpty() ? key : text;
}

// Prefixes of the two map services whose links name a position.
const QStringList googleMapsPrefixes = {
    QStringLiteral("http://maps.google."),
    QStringLiteral("https://maps.google."),
    QStringLiteral("http://www.google.com/maps"),
    QStringLiteral("https://www.google.com/maps"),
};
const QStringList multimapPrefixes = {
    QStringLiteral("http://www.multimap.com/"),
    QStringLiteral("https://www.multimap.com/"),
};

// Ignores case and looks only at the start, so a link in the middle of other text does not match.
// An entry ending in "google." accepts any domain ending after the dot.
bool hasAnyPrefix(const QString &text, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes)
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<double> mapLinkNumberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "lat,lon": nothing unless both parts are numbers.
std::optional<std::pair<double, double>> latitudeLongitudeOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // Parts after the second are ignored: "48.1,11.5,7" gives 48.1 and 11.5, while "48.1" alone
    // gives nothing.
    if (parts.size() < 2)
        return std::nullopt;
    const auto latitude = mapLinkNumberOf(parts.at(0));
    const auto longitude = mapLinkNumberOf(parts.at(1));
    if (!latitude || !longitude)
        return std::nullopt;
    return std::make_pair(*latitude, *longitude);
}

// The position a map-service link names, as latitude and longitude; nothing for other texts.
std::optional<std::pair<double, double>> positionOfURLString(const QString &string)
{
    std::optional<std::pair<double, double>> position;
    // The first form that matches decides. A Google link without "ll" yields nothing, even if it
    // also carries "lat=" and "lon=".
    if (hasAnyPrefix(string, googleMapsPrefixes)) {
        const QString ll = MRKitAdditions::contentsOfURLParam(string, QStringLiteral("ll"));
        if (ll.isEmpty())
            return std::nullopt;
        position = latitudeLongitudeOf(ll);
    } else if (hasAnyPrefix(string, multimapPrefixes) && string.contains(QLatin1String("#map="))) {
        QString text = string.mid(string.indexOf(QLatin1String("#map=")) + 5);
        // From "#map=48.1,11.5|12" the step above leaves "48.1,11.5|12" and this one "48.1,11.5".
        // Without a bar, indexOf gives -1 and left(-1) keeps the whole text.
        text = text.left(text.indexOf(QLatin1Char('|')));
        position = latitudeLongitudeOf(text);
    } else if (string.contains(QLatin1String("lat=")) && string.contains(QLatin1String("lon="))) {
        const auto latitude = mapLinkNumberOf(MRKitAdditions::contentsOfURLParam(string, QStringLiteral("lat")));
        const auto longitude = mapLinkNumberOf(MRKitAdditions::contentsOfURLParam(string, QStringLiteral("lon")));
        if (latitude && longitude)
            position = std::make_pair(*latitude, *longitude);
    }
    if (!position)
        return std::nullopt;
    const auto [latitude, longitude] = *position;
    if (latitude == 0 || longitude == 0 || std::isnan(latitude) || std::isnan(longitude))
        return std::nullopt;
    if (latitude == HVGeoZeroLatitude && longitude == HVGeoZeroLongitude)
        return std::nullopt;
    // A position outside the world is no position.
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
        return std::nullopt;
    return position;
}
// The element's position moved to the view point: the view point itself unless it is the zero
// point, and its geo position unless that reads as no position.
GeoPoint movedGeoPosition(GeoPoint position, CGPoint point, const GeoRect &displayGeoRect)
{
    const GeoPoint converted = GeoUtils::transformPointToGeoPointUsingGeoRect(point, displayGeoRect);
    if (!(point.x == 0 && point.y == 0)) {
        position.x = point.x;
        position.y = point.y;
    }
    // Either pair means no position, but both coordinates must match: longitude 11 with latitude 0
    // still counts as a position.
    const bool noPosition = (converted.lon == 0 && converted.lat == 0)
                            || (converted.lon == HVGeoZeroLongitude && converted.lat == HVGeoZeroLatitude);
    if (!noPosition) {
        position.lon = converted.lon;
        position.lat = converted.lat;
    }
    return position;
}

// The key of the view's deferred release of the scroll lock, in the view's "%p_%@" form, so that
// a newer move replaces the one waiting.
QString resetLockScrollTaskKey(const MapView &view)
{
    // The view's address is part of the key, so two open views do not replace each other's waiting
    // release.
    return QStringLiteral("%1_%2").arg(QString::asprintf("%p", static_cast<const void *>(&view)),
                                       QStringLiteral("resetLockScroll"));
}
// The position moved to the place of another: its projected and geographic coordinates and
// altitude; what else the position holds stays.
GeoPoint withPlaceOf(GeoPoint position, const GeoPoint &place)
{
    // Copied field by field, because assigning the whole point would also overwrite what else the
    // position holds, and undo relies on keeping that.
    position.x = place.x;
    position.y = place.y;
    position.lon = place.lon;
    position.lat = place.lat;
    position.alt = place.alt;
    return position;
}

} // namespace MapViewEditorFile

using namespace MapViewEditorFile;

MapViewEditor::MapViewEditor(MapView &view)
    : _view(view)
{
}

// ---- Dragging the selection ----

void MapViewEditor::mayMoveElement(const std::shared_ptr<platform::Object> &element)
{
    if (!HVEnsureNotNil(element) || !_view.isEditable())
        return;
    // This only arms the drag. Until startMoveSelection sets the other flag, didMoveSelection
    // records no move, so a plain click leaves the element where it is.
    _mayDragElementMode = true;
    _duringDragMouseMode = false;
    if (const auto *positionable = dynamic_cast<MRPositionable *>(element.get())) {
        const GeoPoint position = positionable->geoPosition();
        // Kept as a screen point and turned back into a geo point in didMoveSelection. With
        // several elements the last one's position stays, which does no harm, as only a single
        // element is moved.
        _selectionDragStartPosition = _view.screenPointForGeoPoint(position);
    }
    // A repeated entry would raise the count to two, and the drag would then be taken for one of
    // several elements and not move.
    if (!_draggedElements.contains(element))
        _draggedElements.append(element);
}

void MapViewEditor::startMoveSelection()
{
    if (!HVEnsure(_view.isEditable()))
        return;
    _duringDragMouseMode = true;
}

void MapViewEditor::moveDraggedElements()
{
    if (!HVEnsure(_view.isEditable()))
        return;
    // Only a single element follows the pointer; with two or more in the list nothing moves.
    if (!_mayDragElementMode || _draggedElements.size() >= 2)
        return;
    // Scrolling is locked before the element moves. Each further move schedules the release anew,
    // so the lock ends ResetLockScrollDelay after the last one.
    _view.scrollLock().setLockScroll(true);
    if (const auto wayPoint = _view.elementSelection().anySelectedWayPoint())
        moveWayPoint(wayPoint, _view.currentPoint());
    if (const auto section = _view.elementSelection().selectedSection())
        moveSectionTrackPoint(section, section->selectedTrackPointIndex(), _view.currentPoint());
    // The view may be gone when the delayed task runs; the QPointer then reads null and the task
    // does nothing.
    QPointer<MapView> weakSelf(&_view);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(resetLockScrollTaskKey(_view), _view.face(),
                                                      MapView::ResetLockScrollDelay, [weakSelf] {
                                                          if (weakSelf)
                                                              weakSelf->scrollLock().resetLockScroll();
                                                      });
}

void MapViewEditor::didMoveSelection()
{
    if (!_view.isEditable())
        return;
    const CGPoint current = _view.currentPoint();
    if (_duringDragMouseMode && _draggedElements.size() < 2 && !CGPointEqualToPoint(current, HVNotFoundPoint)) {
        // Start and end are both converted with the view as it is now, so the two geo points refer
        // to the same map section.
        const GeoPoint from = _view.geoPointForScreenPoint(_selectionDragStartPosition);
        const GeoPoint to = _view.geoPointForScreenPoint(_view.currentPoint());
        // The list holds at most one element here. moveDraggedElements may have placed it already;
        // this call sets the final place and records the way back to the start.
        for (const auto &element : std::as_const(_draggedElements))
            undoableMoveElement(element, from, to);
    }
    // From here on the steps also run when nothing was moved, so the next drag starts with cleared
    // flags and an empty list.
    _view.setLastGeoPoint(_view.geoPointForScreenPoint(_view.currentPoint()));
    _mayDragElementMode = false;
    _duringDragMouseMode = false;
    _view.updateVisibleElements();
    _draggedElements.clear();
}

void MapViewEditor::moveWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, CGPoint point)
{
    if (!wayPoint)
        return;
    // Redrawn before and after the move: the first call covers the old place, the second the new
    // one. Without the first, the old drawing could remain on screen.
    _view.setNeedsDisplayWayPointSurrounding(wayPoint);
    wayPoint->setGeoPosition(movedGeoPosition(wayPoint->geoPosition(), point, _view.displayGeoRect()));
    _view.setNeedsDisplayWayPointSurrounding(wayPoint);
}

void MapViewEditor::moveWayPointFromPoint(const std::shared_ptr<MRWayPoint> &wayPoint, CGPoint fromPoint,
                                          CGPoint toPoint)
{
    if (!wayPoint || !_view.modelController())
        return;
    if (auto *undo = _view.modelController()->undoManager()) {
        QPointer<MapView> weakSelf(&_view);
        // The recorded call is this same method with the points swapped. Moving from (10, 10) to
        // (40, 10) records the move back; when undo runs that, it records (10, 10) to (40, 10)
        // again, which serves as redo. The captured shared pointer keeps the way point alive as
        // long as the step exists.
        undo->prepareWithInvocationTarget(_view.face().get()).record([weakSelf, wayPoint, fromPoint, toPoint] {
            if (weakSelf)
                weakSelf->editor().moveWayPointFromPoint(wayPoint, toPoint, fromPoint);
        });
        // The name is set for the first move and for a redo, but not while undoing.
        if (!undo->isUndoing())
            undo->setActionName(mapViewLocalized(QStringLiteral("moveWayPoint")));
    }
    moveWayPoint(wayPoint, toPoint);
}

void MapViewEditor::moveSectionTrackPoint(const std::shared_ptr<MRSection> &section, std::uint64_t index, CGPoint point)
{
    // NSNotFound means that no track point is selected, so there is nothing to move.
    if (!section || index == NSNotFound)
        return;
    _view.setNeedsDisplaySection(section);
    // Must come before the position is read and written: those calls take no index, so the section
    // can learn the track point only from its selection.
    section->setSelectedTrackPointIndex(std::size_t(index));
    section->setGeoPosition(movedGeoPosition(section->geoPosition(), point, _view.displayGeoRect()));
    _view.setNeedsDisplaySection(section);
}

void MapViewEditor::undoableMoveElement(const std::shared_ptr<platform::Object> &element, const GeoPoint &from,
                                  const GeoPoint &to)
{
    auto *positionable = dynamic_cast<MRPositionable *>(element.get());
    if (!positionable)
        return;
    // Both differences must be below the tolerance for the move to be dropped; a change in
    // latitude alone is enough to go on. This keeps a drag that ends where it began from adding an
    // undo step.
    if (std::abs(from.lat - to.lat) < HVGeoCoordinateTolerance
        && std::abs(from.lon - to.lon) < HVGeoCoordinateTolerance)
        return;
    // Without a controller or an undo manager the element still moves, but no way back is
    // recorded.
    if (_view.modelController())
        if (auto *undo = _view.modelController()->undoManager()) {
            QPointer<MapView> weakSelf(&_view);
            // Places are swapped here too, so undo and redo both run through this method. The
            // element is captured as a shared pointer because the step may be run after the view
            // is gone.
            undo->prepareWithInvocationTarget(_view.face().get()).record([weakSelf, element, from, to] {
                if (weakSelf) {
                    weakSelf->editor().undoableMoveElement(element, to, from);
                } else if (auto *target = dynamic_cast<MRPositionable *>(element.get())) {
                    // The view is gone; the move is still undone in the model.
                    target->setGeoPosition(withPlaceOf(target->geoPosition(), from));
                }
            });
        }
    positionable->setGeoPosition(withPlaceOf(positionable->geoPosition(), to));
    _view.setNeedsDisplay();
}

CGPoint MapViewEditor::constrainedPointForMoveWayPoint(const QInputEvent *) const
{
    // Without a selected way point the result is HVNotFoundPoint, the same marker didMoveSelection
    // tests before it moves anything.
    return _view.elementSelection().anySelectedWayPoint() ? _view.currentPoint() : HVNotFoundPoint;
}


// ---- Drops and map-service links ----

Qt::DropAction MapViewEditor::draggingEntered(const QMimeData *pasteboard, bool fromThisView)
{
    // Hides the empty-map message for any drag that enters, also one refused below.
    _view.emptyMessage().setShouldShowEmptyMessageView(false);
    // A drag that began in this view is not offered as an import into itself.
    if (fromThisView || !pasteboard)
        return Qt::IgnoreAction;
    for (const QString &type : std::as_const(_draggableTypes)) {
        if (pasteboard->hasFormat(type)) {
            // One matching type is enough. The highlight goes off again when the drag leaves,
            // concludes or is read.
            _view.setFrameHilight(true);
            return Qt::CopyAction;
        }
    }
    return Qt::IgnoreAction;
}

void MapViewEditor::draggingExited()
{
    _view.setFrameHilight(false);
}

void MapViewEditor::concludeDragOperation()
{
    _view.setFrameHilight(false);
}

bool MapViewEditor::performDragOperation(const QMimeData *pasteboard)
{
    return readFileFromPasteboard(pasteboard);
}

bool MapViewEditor::readFileFromPasteboard(const QMimeData *pasteboard)
{
    // Switched off before anything can fail, so an unsuccessful import leaves no highlighted frame
    // behind.
    _view.setFrameHilight(false);
    const auto delegate = _view.userDelegate();
    if (!delegate || !pasteboard)
        return false;
    platform::Error error;
    if (!delegate->importFromPasteboard(pasteboard, &error)) {
        // Cancelling is the user's own choice and shows no alert, but the drop still counts as not
        // performed.
        if (!TBExtensions::isUserCancelledError(error))
            UXDispatchingAlertView::alertViewWithError(error)->show();
        return false;
    }
    return true;
}


bool MapViewEditor::importFromURLString(const QString &string)
{
    const auto position = positionOfURLString(string);
    // Checked before anything is changed, so an unreadable link leaves the model and the view as
    // they were.
    if (!position || !_view.modelController())
        return false;
    GeoPoint geoPoint = HVZeroGeoPoint;
    geoPoint.lat = position->first;
    geoPoint.lon = position->second;
    // Like a click, a link adds no second way point where one already stands.
    if (!_view.modelController()->canAddWayPointAtGeoPoint(geoPoint)) {
        _view.statusMessages().displayWarningMessage(MapView::CanNotPlaceWayPointMessage);
        return false;
    }
    const auto wayPoint = MRWayPoint::wayPointWithGeoPoint(geoPoint);
    if (!wayPoint)
        return false;
    // Named before it is added, so the way point enters the model complete.
    wayPoint->setName(mapViewLocalized(QStringLiteral("noName")));
    _view.modelController()->undoableAddWayPoint(wayPoint);
    // Selected only once the model holds it; the map then scrolls there and reloads its background
    // around the new way point.
    _view.modelController()->setSelectedWayPoint(wayPoint);
    _view.scrollToCenterGeoPoint(geoPoint, true);
    _view.reloadBackgroundMap(false);
    return true;
}

// Reads Google links only and changes nothing. Failure is reported as HVZeroGeoPoint, which
// callers have to compare against.
GeoPoint MapViewEditor::geoPointFromURLString(const QString &string, long *)
{
    if (string.isNull() || !hasAnyPrefix(string, googleMapsPrefixes))
        return HVZeroGeoPoint;
    const QString ll = MRKitAdditions::contentsOfURLParam(string, QStringLiteral("ll"));
    // A missing "ll" needs no check of its own: an empty text splits into a single part, which
    // latitudeLongitudeOf turns down.
    const auto position = latitudeLongitudeOf(ll);
    if (!position)
        return HVZeroGeoPoint;
    GeoPoint geoPoint = HVZeroGeoPoint;
    geoPoint.lat = position->first;
    geoPoint.lon = position->second;
    return geoPoint;
}
// ---- Deleting ----

bool MapViewEditor::joinSectionsAtSelectedWayPoint()
{
    const auto &controller = _view.modelController();
    const auto &container = _view.bindings().wayPointsContainer();
    // The container's permission to remove is asked first; without it no merge is tried.
    if (!controller || !container || !container->canRemove())
        return false;
    const auto wayPoint = _view.elementSelection().anySelectedWayPoint();
    MRModelMergeController merge(controller);
    // False means that no join was made, either because no way point is selected or because the
    // merge controller refuses this one.
    if (!wayPoint || !merge.canJoinWayPoint(wayPoint))
        return false;
    merge.joinSectionsAtWayPoint(wayPoint);
    return true;
}
