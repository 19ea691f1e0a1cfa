/*
 * Holds the layout element controller for the modes that trace sections or routes, from
 * startLayout until close or dispose. Presses, pointer moves and closing pass through
 * performLayoutOperation, which does nothing without a controller and stops exceptions from
 * reaching the event handlers. Locations are converted from screen to map coordinates before the
 * controller sees them.
 */
#include "MapViewLayoutMode.h"

#include "MRLayoutElementController.h"
#include "MapView.h"

#include <QMouseEvent>

void MapViewLayoutMode::performLayoutOperation(const std::function<void(MRLayoutElementController &)> &operation)
{
    // The operation may end the mode and so drop the controller: hold it for the call.
    const std::shared_ptr<MRLayoutElementController> controller = _layoutElementController;
    if (!controller)
        return;
    try {
        operation(*controller);
    } catch (...) {
        // The alert depends on there being a user delegate, but the redraw follows in either case,
        // since the operation may have changed something before it threw.
        if (const auto delegate = view().userDelegate())
            delegate->showAlertWithException(std::current_exception());
        view().setNeedsDisplay();
    }
}

void MapViewLayoutMode::mouseMoved(QMouseEvent *event, CGPoint point)
{
    // Only a trace under way follows the pointer.
    if (!_layoutElementController || !_layoutElementController->layoutSection())
        return;
    const GeoPoint location = view().geoPointForScreenPoint(point);
    performLayoutOperation(
        [event, location](MRLayoutElementController &controller) { controller.mouseMoved(event, location); });
}

void MapViewLayoutMode::close()
{
    if (!_layoutElementController)
        return;
    MapView *map = &view();
    // If cancel throws, closeView is skipped, but the exception ends inside performLayoutOperation
    // and the reset below still drops the controller.
    performLayoutOperation([map](MRLayoutElementController &controller) {
        controller.cancel();
        controller.closeView(map);
    });
    _layoutElementController.reset();
}

// Unlike close, this neither cancels the trace nor closes the controller's view, and an exception
// from the controller is not caught here.
void MapViewLayoutMode::dispose()
{
    if (!_layoutElementController)
        return;
    _layoutElementController->dispose();
    _layoutElementController.reset();
}

bool MapViewLayoutMode::canDeleteOwnStep() const
{
    return _layoutElementController != nullptr;
}

void MapViewLayoutMode::startLayout(std::int32_t controllerMode)
{
    _layoutElementController = MRLayoutElementController::layoutElementControllerWithMapView(
        &view(), controllerMode);
}

void MapViewLayoutMode::layoutMouseDown(QMouseEvent *event)
{
    MapView &map = view();
    const GeoPoint location = map.geoPointForScreenPoint(map.currentPoint());
    performLayoutOperation(
        [event, location](MRLayoutElementController &controller) { controller.mouseDown(event, location); });
    // The delegate is looked up after the controller has handled the press, and it is told even
    // when there is no controller or the operation failed. The map was fetched once at the top, so
    // this part does not depend on the mode again.
    if (const auto delegate = map.modeState().interactionModeDelegate())
        delegate->mapViewDidMouseDown(&map, MapViewTouch::mapViewTouchWithLocation(map.mouseDownGeoPoint(), event));
}

bool MapViewLayoutMode::hilitesObjectClass(const QString &className) const
{
    return className == QLatin1String("MRSection") || className == QLatin1String("MRWayPoint");
}
