/*
 * Carries out a change of mode in a fixed order: ask the delegate, close the work of the mode
 * objects, reset the view, store the new value, enter the new mode's object and tell the delegate.
 * Closing comes before the reset because the reset checks that no layout controller is left. The
 * mode values themselves live in the view's mode state and are written from here.
 */
#include "MapViewModeSwitch.h"

#include "HVDebug.h"
#include "MapView.h"
#include "MapViewEditor.h"
#include "MapViewMode.h"

#include "Platform/Foundation/Exception.h"

void MapViewModeSwitch::setInteractionMode(unsigned long mode)
{
    if (mode == _view.interactionMode() || !canEndInteractionModeWithNewMode(mode))
        return;
    // Read before the switch, since resetInteractionMode overwrites the main mode with the static
    // one.
    const unsigned long oldMode = _view.modeState().mainInteractionMode();
    closeInteractionMode();
    switch (mode) {
    case MapView::MVSelectionMode:
        setSelectionMode();
        break;
    case MapView::MVScrollMode:
        setScrollMode();
        break;
    case MapView::MVZoomMode:
        setZoomMode();
        break;
    case MapView::MVPlaceWaypointsMode:
        setPlaceWaypointsMode();
        break;
    case MapView::MVLayoutSectionMode:
        setLayoutSectionMode();
        break;
    case MapView::MVLayoutRouteMode:
        setLayoutRouteMode();
        break;
    default:
        // Values without a case above, the static mode among them, are stored with no didEnter
        // call.
        resetInteractionMode();
        _view.modeState()._interactionMode = mode;
        break;
    }
    // The local copy of the shared pointer keeps the delegate alive through both calls, even if
    // the first one clears it in the mode state.
    if (const auto delegate = _view.modeState().interactionModeDelegate()) {
        delegate->mapViewDidEndInteractionMode(&_view, oldMode);
        delegate->mapViewDidStartInteractionMode(&_view, mode);
    }
}

bool MapViewModeSwitch::canEndInteractionModeWithNewMode(unsigned long mode)
{
    if (const auto delegate = _view.modeState().interactionModeDelegate())
        return delegate->mapViewCanEndInteractionMode(&_view, _view.modeState().mainInteractionMode(), mode);
    return true;
}

void MapViewModeSwitch::closeInteractionMode()
{
    for (const auto &mode : _view.modeState().modes())
        mode->close();
    _view.resetSelection();
}

void MapViewModeSwitch::resetInteractionMode()
{
    // Tested before the main mode is overwritten below; a view already in the static mode keeps
    // its message as it is.
    if (_view.modeState().mainInteractionMode() != MapView::MVStaticMode)
        _view.emptyMessage().setShouldShowEmptyMessageView(false);
    _view.setDocumentCursor(QCursor(Qt::ArrowCursor));
    _view.modeState().setHilitesModelElements(false);
    _view.modeState()._interactionMode = MapView::MVStaticMode;
    _view.modeState()._alternateInteractionMode = MapView::MVStaticMode;
    _view.setDragInteractionMode(MapView::DragNothing);
    _view.editor().setDuringDragMouseMode(false);
    _view.scrollLock().resetLockScroll();
    _view.clearDirectionsMapImageCache();
    // closeInteractionMode must have ended a layout first.
    if (_view.modeState().layoutElementController())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_layoutElementController == ((void *)0)")));
}

void MapViewModeSwitch::setSelectionMode()
{
    enterMode(MapView::MVSelectionMode);
}

void MapViewModeSwitch::setScrollMode()
{
    enterMode(MapView::MVScrollMode);
}

void MapViewModeSwitch::setZoomMode()
{
    enterMode(MapView::MVZoomMode);
}

void MapViewModeSwitch::setPlaceWaypointsMode()
{
    enterMode(MapView::MVPlaceWaypointsMode);
}

void MapViewModeSwitch::setLayoutSectionMode()
{
    enterMode(MapView::MVLayoutSectionMode);
}

void MapViewModeSwitch::setLayoutRouteMode()
{
    enterMode(MapView::MVLayoutRouteMode);
}

void MapViewModeSwitch::enterMode(unsigned long mode)
{
    if (_view.modeState().mainInteractionMode() == mode)
        return;
    // The space bar's scroll must have ended before the scroll or zoom mode takes over.
    if (mode == MapView::MVScrollMode || mode == MapView::MVZoomMode)
        HVEnsure(_view.modeState().alternateInteractionMode() == MapView::MVStaticMode);
    // The reset sets the main mode to static, so the new value is stored after it. It is stored
    // before didEnter, so that the mode object already finds itself in effect.
    resetInteractionMode();
    if (mode == MapView::MVLayoutSectionMode)
        _view.elementSelection().setSelectedSection(nullptr);
    _view.modeState()._interactionMode = mode;
    _view.modeState().modeFor(mode)->didEnter();
}
