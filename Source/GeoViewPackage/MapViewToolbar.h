#pragma once

#include "CGGeometry.h"

#include <QPointer>
#include <QWidget>

class MapView;

// The bar a side panel puts along the bottom of the map (the route editors' tools): it spans
// the view's width at ToolbarHeight, the scale bracket sits above it, and the view takes it over
// until a panel installs another or none. The view owns this object.
class MapViewToolbar
{
public:
    explicit MapViewToolbar(MapView &view)
        : _view(view)
    {
    }
    MapViewToolbar(const MapViewToolbar &) = delete;
    MapViewToolbar &operator=(const MapViewToolbar &) = delete;

    QWidget *toolbar() const { return _toolbar; }
    // The bottom strip of the view's bounds.
    CGRect rectForToolbar() const;
    // The old bar is deleted later; the new one becomes a subview; the route slider moves to
    // stay clear of it.
    void installToolbar(QWidget *toolbar);

private:
    MapView &_view;
    QPointer<QWidget> _toolbar;
};
