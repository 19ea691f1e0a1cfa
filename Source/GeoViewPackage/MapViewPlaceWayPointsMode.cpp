/*
 * Turns a mouse release on the map into a way point. mouseUp converts the event's position to view
 * coordinates and hands it to performInteractionForPlaceWayPoint, which looks for a section under
 * the click: with none there it goes on to performPlaceWayPointOperation, otherwise it has the
 * document split the section. Both paths return the way point or null, and mouseUp makes that
 * result the selection. Refusals found by the checks here appear as status messages rather than
 * errors.
 */
#include "MapViewPlaceWayPointsMode.h"

#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MapView.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include <cmath>

namespace MapViewPlaceWayPointsModeFile {
// The metres within which the way point a split made is looked for.
constexpr double splitWayPointAccuracy = 10.0;
} // namespace MapViewPlaceWayPointsModeFile

using namespace MapViewPlaceWayPointsModeFile;

unsigned long MapViewPlaceWayPointsMode::identifier() const
{
    return MapView::MVPlaceWaypointsMode;
}

void MapViewPlaceWayPointsMode::didEnter()
{
    view().cursors().setCursorForInteractionMode(nullptr);
    view().modeState().setHilitesModelElements(true);
    // A way point is placed into the network, so the network is shown.
    view().settings().setTrackNetworkVisible(true);
}

bool MapViewPlaceWayPointsMode::mouseUp(QMouseEvent *event)
{
    MapView &map = view();
    const auto wayPoint = performInteractionForPlaceWayPoint(event, map.viewPointFromWidgetPoint(event->position()));
    // The result goes on as the selection even when it is null, so a refused click does not skip
    // this call.
    if (const auto &controller = map.modelController())
        controller->setSelectedWayPoint(wayPoint);
    map.elementSelection().setSelectedSection(nullptr);
    map.setNeedsDisplay();
    return false;
}

void MapViewPlaceWayPointsMode::updateCursor(const QInputEvent *)
{
    view().setDocumentCursor(QCursor(Qt::CrossCursor));
}

std::shared_ptr<MRWayPoint> MapViewPlaceWayPointsMode::performInteractionForPlaceWayPoint(const QInputEvent *event,
                                                                                         CGPoint point)
{
    MapView &map = view();
    // A click within the tolerance of 20 counts as on the section, so a free-standing way point is
    // tried only farther away from sections.
    const auto section = map.sectionUnderScreenPoint(point, 20);
    const GeoPoint geoPoint = map.geoPointForScreenPoint(point);
    if (!section)
        return performPlaceWayPointOperation(point);
    if (!isInDirectSelectionMode(event)) {
        map.statusMessages().displayWarningMessage(MapView::CanNotPlaceWayPointWithoutSplitMessage);
        return nullptr;
    }
    // Asked before the scroll lock and the delegate come into play, so a refusal leaves both the
    // document and the lock untouched.
    if (!section->canSplitAtGeoPoint(geoPoint)) {
        map.statusMessages().displayWarningMessage(MapView::CanNotSplitSectionMessage);
        return nullptr;
    }
    std::shared_ptr<MRWayPoint> result;
    // The document's split must not scroll the map away from the click.
    map.scrollLock().setLockScroll(true);
    // The lock is released below by a plain call that sets it to false, not back to an earlier
    // value. An early return added in between would leave scrolling locked.
    const auto delegate = map.modelMutationDelegate();
    // The delegate reports only success or failure, so the way point made by the split is looked
    // up around the click. The result stays null unless the delegate exists, the split succeeds
    // and a way point lies within the 10 metres.
    if (delegate && delegate->mapViewSplitSectionsAtLocation(&map, geoPoint) && map.modelController())
        result = map.modelController()->wayPointNearGeoPoint(geoPoint, splitWayPointAccuracy);
    map.scrollLock().setLockScroll(false);
    return result;
}

std::shared_ptr<MRWayPoint> MapViewPlaceWayPointsMode::performPlaceWayPointOperation(CGPoint point)
{
    MapView &map = view();
    const GeoPoint geoPoint = map.geoPointForScreenPoint(point);
    const auto &controller = map.modelController();
    if (!controller || !controller->canAddWayPointAtGeoPoint(geoPoint)) {
        map.statusMessages().displayWarningMessage(MapView::CanNotPlaceWayPointMessage);
        return nullptr;
    }
    const auto wayPoint = MRWayPoint::wayPointWithGeoPoint(geoPoint);
    if (!wayPoint) {
        map.statusMessages().displayWarningMessage(MapView::CanNotPlaceWayPointMessage);
        return nullptr;
    }
    // Only a finite value above zero replaces the way point's own perimeter; 0, a negative number
    // or NaN leaves it as created.
    const double perimeter = platform::UserDefaults::standard().doubleForKey(MapView::WayPointDefaultPerimeterKey);
    if (std::isfinite(perimeter) && perimeter > 0)
        wayPoint->setPerimeter(perimeter);
    // The keyboard is asked directly because this method receives no event to read modifiers from.
    if (QApplication::queryKeyboardModifiers() & Qt::MetaModifier) {
        const GeoPoint p = wayPoint->geoPosition();
        HVTrace(QStringLiteral("added wayPoint: %1")
                    .arg(QString::asprintf("{{%f, %f}, {%f, %f}, %f}", p.x, p.y, p.lon, p.lat, p.alt)));
    }
    // The way point joins the model before it is selected, so the selection refers to an element
    // the controller already has.
    controller->undoableAddWayPoint(wayPoint);
    controller->setSelectedWayPoint(wayPoint);
    map.setLastGeoPoint(wayPoint->geoPosition());
    return wayPoint;
}

bool MapViewPlaceWayPointsMode::hilitesObjectClass(const QString &className) const
{
    return className == QLatin1String("MRSection");
}
