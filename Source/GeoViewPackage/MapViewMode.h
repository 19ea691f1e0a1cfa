#pragma once

#include <QtGlobal>

class MapView;
class QInputEvent;
class QKeyEvent;
class QMouseEvent;

// One interaction mode of the map: what a press, a release and a change of the modifier keys do
// while it is the view's mode, how the view is set up when the mode starts, and the cursor it
// shows. The view keeps one object per mode and hands each event to the object of its current
// mode; drawing, hit testing and scrolling stay with the view.
//
// A mode works through the view's public operations only, so that what a mode may change on the
// map is what any caller of the view may change.
class MapViewMode
{
public:
    explicit MapViewMode(MapView &view)
        : _view(view)
    {
    }
    virtual ~MapViewMode();
    Q_DISABLE_COPY_MOVE(MapViewMode)

    // The mode's value among MapView::InteractionMode.
    virtual unsigned long identifier() const = 0;
    // The view has just left its old mode and taken this one's value.
    virtual void didEnter() {}
    // A press at a valid map point. True when the press is the mode's alone; false lets the
    // view hand it on to a panel driving the map.
    virtual bool mouseDown(QMouseEvent *event);
    // A release at the point the view has made its current one. True when the release is the
    // mode's alone; false lets the view tell a panel driving the map.
    virtual bool mouseUp(QMouseEvent *event);
    // The modifier keys changed while the view has the focus.
    virtual void flagsChanged(QKeyEvent *event);
    // Sets the view's cursor for the mode; the event, when there is one, tells the keys held.
    virtual void updateCursor(const QInputEvent *event);

protected:
    MapView &view() const { return _view; }

private:
    MapView &_view;
};
