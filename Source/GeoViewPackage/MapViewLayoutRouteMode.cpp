/*
 * Runs the route layout by choosing, for each press, between immediate and deferred delivery.
 * While the controller has a layout section the press goes straight to it; otherwise the view
 * holds the press and it arrives later through deferredMouseDown. Dragging updates the highlighted
 * way point, and that highlight, the trace and the Command key together decide the cursor.
 */
#include "MapViewLayoutRouteMode.h"

#include "Event+HVKitAdditions.h"
#include "MRLayoutElementController.h"
#include "MapView.h"

#include <QCursor>
#include <QMouseEvent>

using namespace HVKitAdditions;

unsigned long MapViewLayoutRouteMode::identifier() const
{
    return MapView::MVLayoutRouteMode;
}

void MapViewLayoutRouteMode::didEnter()
{
    MapView &map = view();
    map.cursors().setCursorForInteractionMode(nullptr);
    map.modeState().setHilitesModelElements(true);
    // The route starts with nothing selected on the map, neither section nor way point.
    map.elementSelection().setSelectedSection(nullptr);
    map.elementSelection().setSelectedWayPoint(nullptr);
    startLayout(MRLayoutElementController::MRLayoutRouteMode);
}

bool MapViewLayoutRouteMode::mouseDown(QMouseEvent *event)
{
    const auto &controller = layoutElementController();
    // Both branches return true; they differ only in when the controller gets the press.
    if (controller && controller->hasLayoutSection()) {
        layoutMouseDown(event);
        return true;
    }
    // The press waits: a double click ends the route rather than picking an element.
    view().deferredPress().deferMouseDown(event);
    return true;
}

void MapViewLayoutRouteMode::deferredMouseDown(QMouseEvent *press, const GeoPoint &location)
{
    // The waiting press tells a double click and the modifiers held.
    performLayoutOperation(
        [press, location](MRLayoutElementController &controller) { controller.mouseDown(press, location); });
}

void MapViewLayoutRouteMode::mouseDragged(QMouseEvent *, CGPoint dragPoint)
{
    view().elementSelection().setHiliteWayPoint(view().wayPointUnderScreenPoint(dragPoint, 20));
}

void MapViewLayoutRouteMode::flagsChanged(QKeyEvent *event)
{
    // Command shows the cross over an element too.
    view().cursors().setCursorForInteractionMode(event);
}

void MapViewLayoutRouteMode::updateCursor(const QInputEvent *event)
{
    MapView &map = view();
    const auto &controller = layoutElementController();
    // The order of the tests matters. With a way point highlighted and no trace the arrow shows,
    // but holding Command gives the cross because that test comes before the highlight; a trace
    // under way does the same. A null event skips the Command test.
    if (!controller)
        map.setDocumentCursor(QCursor(Qt::ArrowCursor));
    else if (event && controller->mode() == MRLayoutElementController::MRLayoutRouteMode
             && modifiersDown(event, HVEventModifierFlagCommand))
        map.setDocumentCursor(QCursor(Qt::CrossCursor));
    else if (controller->hasLayoutSection())
        map.setDocumentCursor(QCursor(Qt::CrossCursor));
    else if (map.elementSelection().hiliteSection() || map.elementSelection().hiliteWayPoint())
        map.setDocumentCursor(QCursor(Qt::ArrowCursor));
    else
        map.setDocumentCursor(QCursor(Qt::CrossCursor));
}

// True even without a controller, as long as a delegate is driving the map.
bool MapViewLayoutRouteMode::canDeleteOwnStep() const
{
    // A panel laying out the route takes back its last step as well.
    return MapViewLayoutMode::canDeleteOwnStep() || view().modeState().interactionModeDelegate();
}
