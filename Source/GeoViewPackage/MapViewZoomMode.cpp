#include "MapViewZoomMode.h"

#include "Event+HVKitAdditions.h"
#include "MapView.h"

#include <QKeyEvent>
#include <QMouseEvent>

using namespace HVKitAdditions;

unsigned long MapViewZoomMode::identifier() const
{
    return MapView::MVZoomMode;
}

void MapViewZoomMode::didEnter()
{
    // The base view tracks the drag as the rectangle to zoom to.
    view().setDragInteractionMode(GeoView::DragZoomRectangle);
    view().cursors().setZoomCursor(true);
}

bool MapViewZoomMode::mouseDown(QMouseEvent *event)
{
    view().cursors().setZoomCursor(!modifiersDown(event, HVEventModifierFlagOption));
    return true;
}

bool MapViewZoomMode::mouseUp(QMouseEvent *)
{
    // The release belongs to the base view's zoom; a panel driving the map is not told of it.
    return true;
}

void MapViewZoomMode::flagsChanged(QKeyEvent *event)
{
    view().cursors().setZoomCursor(!modifiersDown(event, HVEventModifierFlagOption));
}

void MapViewZoomMode::updateCursor(const QInputEvent *)
{
    view().cursors().setZoomCursor(true);
}
