#pragma once

#include <QCursor>

class MapView;
class QInputEvent;

// The cursors the interaction modes show over the map: the open hand for scrolling, the
// magnifier for zooming, and whatever the current mode picks for an event.
class MapViewCursors
{
public:
    explicit MapViewCursors(MapView &view)
        : _view(view)
    {
    }
    MapViewCursors(const MapViewCursors &) = delete;
    MapViewCursors &operator=(const MapViewCursors &) = delete;

    void setScrollCursor();
    // The application's artwork when it has some, else a magnifier drawn here; hot spot (8, 8).
    static QCursor zoomCursor(bool zoomIn);
    void setZoomCursor(bool zoomIn);
    // The current mode's cursor for the event (none: the modifiers as they are); without a mode
    // the arrow.
    void setCursorForInteractionMode(const QInputEvent *event);

private:
    MapView &_view;
};
