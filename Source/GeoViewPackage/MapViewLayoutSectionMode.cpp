/*
 * Enters section tracing by starting a layout controller in section mode and showing the track
 * network, then passes each press on without deferral.
 */
#include "MapViewLayoutSectionMode.h"

#include "MRLayoutElementController.h"
#include "MapView.h"

#include <QCursor>

unsigned long MapViewLayoutSectionMode::identifier() const
{
    return MapView::MVLayoutSectionMode;
}

void MapViewLayoutSectionMode::didEnter()
{
    view().cursors().setCursorForInteractionMode(nullptr);
    view().modeState().setHilitesModelElements(true);
    startLayout(MRLayoutElementController::MRLayoutSectionMode);
    // The section is traced between the network's way points, so the network is shown.
    view().settings().setTrackNetworkVisible(true);
}

bool MapViewLayoutSectionMode::mouseDown(QMouseEvent *event)
{
    layoutMouseDown(event);
    return true;
}

// The cross shows whatever is highlighted or held, so the event is not needed.
void MapViewLayoutSectionMode::updateCursor(const QInputEvent *)
{
    view().setDocumentCursor(QCursor(Qt::CrossCursor));
}
