/*
 * Hands each press to the view's scroll tracking and sets the scroll cursor on entry and again at
 * every cursor update.
 */
#include "MapViewScrollMode.h"

#include "MapView.h"

#include <QMouseEvent>

unsigned long MapViewScrollMode::identifier() const
{
    return MapView::MVScrollMode;
}

void MapViewScrollMode::didEnter()
{
    view().cursors().setScrollCursor();
}

bool MapViewScrollMode::mouseDown(QMouseEvent *event)
{
    view().trackForScroll(event);
    return true;
}

void MapViewScrollMode::updateCursor(const QInputEvent *)
{
    view().cursors().setScrollCursor();
}
