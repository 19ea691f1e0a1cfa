#pragma once

#include <QMouseEvent>

#include <memory>

class MapView;

// The press the map holds back until a double click could have followed it: the route layout
// and the panels driving the map see a single press only once its double click is ruled out.
// The view owns this object; a drag cancels the wait, a release delivers the press at once.
class MapViewDeferredPress
{
public:
    explicit MapViewDeferredPress(MapView &view)
        : _view(view)
    {
    }
    MapViewDeferredPress(const MapViewDeferredPress &) = delete;
    MapViewDeferredPress &operator=(const MapViewDeferredPress &) = delete;

    // Holds the press back until a double click could have followed (deferredMouseDown).
    void deferMouseDown(QMouseEvent *event);
    // Hands the press to the main mode and the driving panel; without an event the one held back.
    void deferredMouseDown(QMouseEvent *event);
    void cancelDeferredMouseDown();
    bool didScheduleDeferredMouseDown() const { return _didScheduleDeferredMouseDown; }
    // Tells a panel driving the map of the release: the held-back press first, or the end of
    // its drag.
    void deliverMouseUpToPanel(QMouseEvent *event);
    // The view's dispose: the press held back goes with it.
    void forgetPress() { _deferredMouseDownEvent.reset(); }

private:
    void scheduleDeferredMouseDown();

    MapView &_view;
    bool _didScheduleDeferredMouseDown = false;
    // The layout element controller reads the click count and modifiers of the press when it is
    // delivered.
    std::unique_ptr<QMouseEvent> _deferredMouseDownEvent;
};
