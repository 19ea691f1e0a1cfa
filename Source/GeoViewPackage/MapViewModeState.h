#pragma once

#include <memory>
#include <vector>

class MapView;
class MapViewInteractionDelegate;
class MapViewLayoutMode;
class MapViewMode;
class MRLayoutElementController;
class MRSection;

// Which interaction mode the map is in: the main mode, the alternate one a scroll stands in with
// (the space bar's or the one a scroll gesture starts), the panel that may drive the map, the
// object of each mode and whether the elements under the pointer are highlighted. The view owns
// this object; MapViewModeSwitch does the switching, the keyboard and the view's scroll tracking
// set the alternate mode.
class MapViewModeState
{
public:
    // Makes one object per interaction mode, at the index of the mode's value.
    explicit MapViewModeState(MapView &view);
    ~MapViewModeState();
    MapViewModeState(const MapViewModeState &) = delete;
    MapViewModeState &operator=(const MapViewModeState &) = delete;

    // The alternate mode when set, else the main one.
    unsigned long interactionMode() const;
    // The mode the user or a panel chose, whatever a scroll stands in with.
    unsigned long mainInteractionMode() const { return _interactionMode; }
    unsigned long alternateInteractionMode() const { return _alternateInteractionMode; }
    void setInteractionMode(unsigned long mode);
    // setInteractionMode:delegate: the delegate first, when the current one lets the mode go.
    void setInteractionMode(unsigned long mode, const std::shared_ptr<MapViewInteractionDelegate> &delegate);
    const std::shared_ptr<MapViewInteractionDelegate> &interactionModeDelegate() const
    {
        return _interactionModeDelegate;
    }
    void setInteractionModeDelegate(const std::shared_ptr<MapViewInteractionDelegate> &delegate);

    bool isInZoomInteractionMode() const;
    bool isInScrollInteractionMode() const;
    bool isInLayoutElementMode() const;
    bool duringLayoutRouteOperation() const;
    bool duringLayoutSectionTrace() const;
    std::shared_ptr<MRSection> layoutSection() const;
    // The painter asks this of every section it draws.
    bool sectionIsDuringLayout(const MRSection *section) const
    {
        return section && layoutSection().get() == section;
    }
    // Highlighting follows the pointer, so the view tracks the mouse while it is on.
    void setHilitesModelElements(bool hilites);
    bool hilitesModelElements() const { return _hilitesModelElements; }

    // The object that handles the events of the mode; nothing for a value that names no mode.
    MapViewMode *modeFor(unsigned long mode) const
    {
        return mode < _modes.size() ? _modes[mode].get() : nullptr;
    }
    const std::vector<std::unique_ptr<MapViewMode>> &modes() const { return _modes; }
    // The layout mode whose layout is under way, if any.
    MapViewLayoutMode *layoutModeInEffect() const;
    // The controller of the section or route being laid out; nothing outside the layout modes.
    const std::shared_ptr<MRLayoutElementController> &layoutElementController() const;

private:
    // The switch enters and resets the modes, the keyboard's space bar scrolls in the main
    // mode's place, and the view's scroll tracking sets and ends the alternate mode.
    friend class MapView;
    friend class MapViewKeyboard;
    friend class MapViewModeSwitch;

    MapView &_view;
    std::shared_ptr<MapViewInteractionDelegate> _interactionModeDelegate;
    // Both start as MapView::MVStaticMode.
    unsigned long _interactionMode = 0;
    unsigned long _alternateInteractionMode = 0;
    bool _hilitesModelElements = false;
    // One object per interaction mode, at the index of the mode's value; see modeFor.
    std::vector<std::unique_ptr<MapViewMode>> _modes;
};
