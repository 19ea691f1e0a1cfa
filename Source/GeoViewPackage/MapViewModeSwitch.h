#pragma once

class MapView;

// Changing the map's interaction mode: asking the panel that drives the map whether its mode
// may end, closing every mode's work, resetting what the old mode set on the view and entering
// the new mode's object. The view owns this object; the mode state's setter hands over to it.
class MapViewModeSwitch
{
public:
    explicit MapViewModeSwitch(MapView &view)
        : _view(view)
    {
    }
    MapViewModeSwitch(const MapViewModeSwitch &) = delete;
    MapViewModeSwitch &operator=(const MapViewModeSwitch &) = delete;

    // MapViewModeState's setInteractionMode: the same mode, or one the panel does not let go, changes
    // nothing; the panel hears of the mode that ended and the one that started.
    void setInteractionMode(unsigned long mode);
    bool canEndInteractionModeWithNewMode(unsigned long mode);
    // Back to the static mode with the arrow cursor, no highlighting, no drag and no scroll lock.
    void resetInteractionMode();
    // Ends every mode's work under way and the geo view's selection.
    void closeInteractionMode();
    // The set-ups of the modes with an object of their own, each through enterMode.
    void setSelectionMode();
    void setScrollMode();
    void setZoomMode();
    void setPlaceWaypointsMode();
    void setLayoutSectionMode();
    void setLayoutRouteMode();

private:
    // Resets the view and enters the mode's object; the mode in effect already changes nothing.
    void enterMode(unsigned long mode);

    MapView &_view;
};
