// The map view's interaction modes as the view's responder sees them: the document cursor over
// the view, the modifier keys handed to the current mode, and cancelling the layout under way.
// Which mode is in effect is MapViewModeState's, switching modes MapViewModeSwitch's and the
// cursors MapViewCursors'.

#include "MapView.h"

#include "Event+HVKitAdditions.h"
#include "HVDebug.h"
#include "MRLayoutElementController.h"
#include "MapViewEditor.h"
#include "MapViewLayoutMode.h"
#include "MapViewMode.h"

#include "Platform/Foundation/Exception.h"

#include <QApplication>
#include <QKeyEvent>

using namespace HVKitAdditions;

// ---- Cursors ----

void MapView::cursorUpdate(QEvent *)
{
    resetCursorRects();
}

void MapView::flagsChanged(QKeyEvent *event)
{
    if (MapViewMode *mode = _modeState.modeFor(interactionMode()))
        mode->flagsChanged(event);
}

void MapView::cancelOperation(QObject *)
{
    if (MapViewLayoutMode *layout = _modeState.layoutModeInEffect())
        layout->performLayoutOperation([](MRLayoutElementController &controller) { controller.cancel(); });
}
