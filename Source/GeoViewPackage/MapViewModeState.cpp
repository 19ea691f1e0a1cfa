/*
 * Keeps the main mode, the alternate mode and the panel's delegate, and answers the view's
 * questions about them. A mode change passes from here to the view's switch, which writes the mode
 * values back as a friend. The layout queries read the controller held by the two layout mode
 * objects, not a copy kept here, so they turn empty as soon as a mode lets its controller go.
 */
#include "MapViewModeState.h"

#include "HVDebug.h"
#include "MRLayoutElementController.h"
#include "MapView.h"
#include "MapViewDelegateMode.h"
#include "MapViewLayoutMode.h"
#include "MapViewLayoutRouteMode.h"
#include "MapViewLayoutSectionMode.h"
#include "MapViewMode.h"
#include "MapViewPlaceWayPointsMode.h"
#include "MapViewScrollMode.h"
#include "MapViewSelectionMode.h"
#include "MapViewStaticMode.h"
#include "MapViewZoomMode.h"

#include "Platform/Foundation/Exception.h"

MapViewModeState::MapViewModeState(MapView &view)
    : _view(view)
{
    // The order of these lines is the numbering of the modes, because modeFor uses the mode's
    // value as an index. The loop below checks it, so a mode added at the wrong place fails here
    // and not at some later event.
    _modes.push_back(std::make_unique<MapViewStaticMode>(view));
    _modes.push_back(std::make_unique<MapViewSelectionMode>(view));
    _modes.push_back(std::make_unique<MapViewScrollMode>(view));
    _modes.push_back(std::make_unique<MapViewZoomMode>(view));
    _modes.push_back(std::make_unique<MapViewPlaceWayPointsMode>(view));
    _modes.push_back(std::make_unique<MapViewLayoutSectionMode>(view));
    _modes.push_back(std::make_unique<MapViewLayoutRouteMode>(view));
    _modes.push_back(std::make_unique<MapViewDelegateMode>(view));
    for (std::size_t index = 0; index < _modes.size(); ++index)
        HVEnsure(_modes[index]->identifier() == index);
}

MapViewModeState::~MapViewModeState() = default;

unsigned long MapViewModeState::interactionMode() const
{
    return _alternateInteractionMode != MapView::MVStaticMode ? _alternateInteractionMode : _interactionMode;
}

void MapViewModeState::setInteractionMode(unsigned long mode)
{
    _view.modeSwitch().setInteractionMode(mode);
}

void MapViewModeState::setInteractionMode(unsigned long mode,
                                          const std::shared_ptr<MapViewInteractionDelegate> &delegate)
{
    // The old delegate is asked before it is replaced; if it refuses, both delegate and mode stay.
    // After the swap the switch asks the new delegate too, and the new one hears of the end and
    // the start.
    if (!_view.modeSwitch().canEndInteractionModeWithNewMode(mode))
        return;
    setInteractionModeDelegate(delegate);
    setInteractionMode(mode);
}

void MapViewModeState::setInteractionModeDelegate(const std::shared_ptr<MapViewInteractionDelegate> &delegate)
{
    // Handing over from one panel to another goes through null: with debugging on, replacing a set
    // delegate by a different one fails the check below.
    if (delegate == _interactionModeDelegate)
        return;
    // Only one panel may drive the view at a time.
    if (delegate && _interactionModeDelegate && platform::debugEnabled())
        HVEnsure(!(delegate && _interactionModeDelegate));
    _interactionModeDelegate = delegate;
}

MapViewLayoutMode *MapViewModeState::layoutModeInEffect() const
{
    // Only the main mode's layout is under way; a space-bar scroll may stand in for that mode.
    for (const unsigned long mode : {MapView::MVLayoutSectionMode, MapView::MVLayoutRouteMode}) {
        // The downcast relies on both layout modes deriving from MapViewLayoutMode.
        auto *layout = static_cast<MapViewLayoutMode *>(modeFor(mode));
        if (layout->layoutElementController())
            return layout;
    }
    return nullptr;
}

const std::shared_ptr<MRLayoutElementController> &MapViewModeState::layoutElementController() const
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::shared_ptr<MRLayoutElementController> none;
    const MapViewLayoutMode *layout = layoutModeInEffect();
    return layout ? layout->layoutElementController() : none;
}

// ---- Queries ----

bool MapViewModeState::isInZoomInteractionMode() const
{
    return _interactionMode == MapView::MVZoomMode || _alternateInteractionMode == MapView::MVZoomMode;
}

bool MapViewModeState::isInScrollInteractionMode() const
{
    return _interactionMode == MapView::MVScrollMode || _alternateInteractionMode == MapView::MVScrollMode;
}

bool MapViewModeState::isInLayoutElementMode() const
{
    const MapViewMode *mode = modeFor(_interactionMode);
    return mode && mode->isLayoutElementMode();
}

bool MapViewModeState::duringLayoutRouteOperation() const
{
    return _interactionMode == MapView::MVLayoutRouteMode && layoutElementController();
}

bool MapViewModeState::duringLayoutSectionTrace() const
{
    return layoutSection()
           && (_interactionMode == MapView::MVLayoutSectionMode || _interactionMode == MapView::MVLayoutRouteMode);
}

std::shared_ptr<MRSection> MapViewModeState::layoutSection() const
{
    const auto &controller = layoutElementController();
    return controller ? controller->layoutSection() : nullptr;
}

void MapViewModeState::setHilitesModelElements(bool hilites)
{
    _hilitesModelElements = hilites;
    _view.setMouseTracking(hilites);
}
