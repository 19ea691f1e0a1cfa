#pragma once

#include "GeoUtils.h"

#include <QtGlobal>

class MapView;
class QInputEvent;
class QKeyEvent;
class QMouseEvent;
class QString;

// One interaction mode of the map: what a press, a drag, a release, a change of the modifier keys
// and Delete do while it is the view's mode, how the view is set up when the mode starts, and the
// cursor it shows. The view's mode state (MapViewModeState) keeps one object per mode and the view
// hands each event to the object of its current mode; drawing, hit testing and scrolling stay
// with the view.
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
    // The press the view held back to wait out a double click, delivered at its geographic
    // location; without an event when the wait ended on its own.
    virtual void deferredMouseDown(QMouseEvent *press, const GeoPoint &location);
    // A drag to the view point after a press the mode took (a panel driving the map is told of
    // the drag by the view afterwards).
    virtual void mouseDragged(QMouseEvent *event, CGPoint dragPoint);
    // A release at the point the view has made its current one. True when the release is the
    // mode's alone; false lets the view tell a panel driving the map.
    virtual bool mouseUp(QMouseEvent *event);
    // The pointer moved to the view point with no button down.
    virtual void mouseMoved(QMouseEvent *event, CGPoint point);
    // The modifier keys changed while the view has the focus.
    virtual void flagsChanged(QKeyEvent *event);
    // Sets the view's cursor for the mode; the event, when there is one, tells the keys held.
    virtual void updateCursor(const QInputEvent *event);

    // Delete: false in the modes that only look at the map, where it does nothing.
    virtual bool deletesSelection() const { return true; }
    // The mode's own Delete, taken before the panel's and the document's; true when it took it.
    virtual bool deleteOwnStep() { return false; }
    // Whether a Delete no one else took joins the two sections at the selected way point.
    virtual bool joinsSectionsOnDelete() const { return false; }
    // The network's elements changed: references to them from the last press are dropped.
    virtual void forgetNetworkElements() {}
    // Whether Delete has a step of the mode's own to take back (the last point laid out, a
    // panel's last step), whatever is selected.
    virtual bool canDeleteOwnStep() const { return false; }
    // Whether the pointer highlights elements of the class ("MRWayPoint", "MRSection") in this
    // mode; the view has ruled out way points and sections while the track network is hidden.
    virtual bool hilitesObjectClass(const QString &) const { return false; }
    // The layout modes and the panel's: a panel or the layout element controller leads them.
    virtual bool isLayoutElementMode() const { return false; }
    // The view ends its interaction mode: what the mode holds for it is let go. Called on every
    // mode, since a space-bar scroll stands in for the mode that holds something.
    virtual void close() {}
    // The view is disposed.
    virtual void dispose() {}

protected:
    MapView &view() const { return _view; }
    // Command held: a click reaches an unselected section's track points, or splits a section.
    static bool isInDirectSelectionMode(const QInputEvent *event);

private:
    MapView &_view;
};
