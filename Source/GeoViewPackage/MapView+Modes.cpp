// The map view's interaction modes: entering and leaving them, the panel that may drive them,
// the document cursor over the view, and cancelling the layout under way; the cursors are
// MapViewCursors.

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

unsigned long MapView::interactionMode() const
{
    return _alternateInteractionMode != MVStaticMode ? _alternateInteractionMode : _interactionMode;
}

void MapView::setInteractionMode(unsigned long mode)
{
    _modeSwitch.setInteractionMode(mode);
}

void MapView::setInteractionMode(unsigned long mode, const std::shared_ptr<MapViewInteractionDelegate> &delegate)
{
    if (!_modeSwitch.canEndInteractionModeWithNewMode(mode))
        return;
    setInteractionModeDelegate(delegate);
    setInteractionMode(mode);
}

void MapView::setInteractionModeDelegate(const std::shared_ptr<MapViewInteractionDelegate> &delegate)
{
    if (delegate == _interactionModeDelegate)
        return;
    // Only one panel may drive the view at a time.
    if (delegate && _interactionModeDelegate && platform::debugEnabled())
        HVEnsure(!(delegate && _interactionModeDelegate));
    _interactionModeDelegate = delegate;
}

MapViewLayoutMode *MapView::layoutModeInEffect() const
{
    // Only the main mode's layout is under way; a space-bar scroll may stand in for that mode.
    for (const unsigned long mode : {MVLayoutSectionMode, MVLayoutRouteMode}) {
        auto *layout = static_cast<MapViewLayoutMode *>(modeFor(mode));
        if (layout->layoutElementController())
            return layout;
    }
    return nullptr;
}

const std::shared_ptr<MRLayoutElementController> &MapView::layoutElementController() const
{
    static const std::shared_ptr<MRLayoutElementController> none;
    const MapViewLayoutMode *layout = layoutModeInEffect();
    return layout ? layout->layoutElementController() : none;
}

// ---- Queries ----

bool MapView::isInZoomInteractionMode() const
{
    return _interactionMode == MVZoomMode || _alternateInteractionMode == MVZoomMode;
}

bool MapView::isInScrollInteractionMode() const
{
    return _interactionMode == MVScrollMode || _alternateInteractionMode == MVScrollMode;
}

bool MapView::isInLayoutElementMode() const
{
    const MapViewMode *mode = modeFor(_interactionMode);
    return mode && mode->isLayoutElementMode();
}

bool MapView::duringLayoutRouteOperation() const
{
    return _interactionMode == MVLayoutRouteMode && layoutElementController();
}

bool MapView::duringLayoutSectionTrace() const
{
    return layoutSection() && (_interactionMode == MVLayoutSectionMode || _interactionMode == MVLayoutRouteMode);
}

std::shared_ptr<MRSection> MapView::layoutSection() const
{
    const auto &controller = layoutElementController();
    return controller ? controller->layoutSection() : nullptr;
}

bool MapView::sectionIsDuringLayout(const MRSection *section) const
{
    const auto layout = layoutSection();
    return section && layout.get() == section;
}

void MapView::setHilitesModelElements(bool hilites)
{
    _hilitesModelElements = hilites;
    setMouseTracking(hilites);
}

bool MapView::hilitesModelElements() const
{
    return _hilitesModelElements;
}

// ---- Cursors ----

void MapView::cursorUpdate(QEvent *)
{
    resetCursorRects();
}

void MapView::flagsChanged(QKeyEvent *event)
{
    if (MapViewMode *mode = modeFor(interactionMode()))
        mode->flagsChanged(event);
}

void MapView::cancelOperation(QObject *)
{
    if (MapViewLayoutMode *layout = layoutModeInEffect())
        layout->performLayoutOperation([](MRLayoutElementController &controller) { controller.cancel(); });
}
