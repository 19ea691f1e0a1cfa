/*
 * Supplies the default answers a map mode inherits: presses and releases come back as not taken,
 * drags, moves and key changes are ignored, and the cursor is an arrow.
 */
#include "MapViewMode.h"

#include "MapView.h"

#include "Event+HVKitAdditions.h"

#include <QCursor>

MapViewMode::~MapViewMode() = default;

bool MapViewMode::isInDirectSelectionMode(const QInputEvent *event)
{
    // A null event counts as Command not held.
    return event && HVKitAdditions::modifiersDown(event, HVKitAdditions::HVEventModifierFlagCommand);
}

bool MapViewMode::mouseDown(QMouseEvent *)
{
    return false;
}

void MapViewMode::deferredMouseDown(QMouseEvent *, const GeoPoint &) {}

void MapViewMode::mouseDragged(QMouseEvent *, CGPoint) {}

void MapViewMode::mouseMoved(QMouseEvent *, CGPoint) {}

bool MapViewMode::mouseUp(QMouseEvent *)
{
    return false;
}

void MapViewMode::flagsChanged(QKeyEvent *) {}

void MapViewMode::updateCursor(const QInputEvent *)
{
    view().setDocumentCursor(QCursor(Qt::ArrowCursor));
}
