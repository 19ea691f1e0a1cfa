#include "MapViewMode.h"

#include "MapView.h"

#include <QCursor>

MapViewMode::~MapViewMode() = default;

bool MapViewMode::mouseDown(QMouseEvent *)
{
    return false;
}

bool MapViewMode::mouseUp(QMouseEvent *)
{
    return false;
}

void MapViewMode::flagsChanged(QKeyEvent *) {}

void MapViewMode::updateCursor(const QInputEvent *)
{
    view().setDocumentCursor(QCursor(Qt::ArrowCursor));
}
