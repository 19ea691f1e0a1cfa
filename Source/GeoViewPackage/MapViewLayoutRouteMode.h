#pragma once

#include "MapViewLayoutMode.h"

// Laying out a route: a click picks the route's next way point or section, the delivery of a
// press waiting out the double click that ends the route; while a section of the route is being
// traced every press goes to the layout element controller at once. The cursor is the cross,
// but the arrow over a highlighted element when no trace is under way (Command keeps the cross).
class MapViewLayoutRouteMode : public MapViewLayoutMode
{
public:
    using MapViewLayoutMode::MapViewLayoutMode;

    unsigned long identifier() const override;
    void didEnter() override;
    bool mouseDown(QMouseEvent *event) override;
    void deferredMouseDown(QMouseEvent *press, const GeoPoint &location) override;
    void mouseDragged(QMouseEvent *event, CGPoint dragPoint) override;
    void flagsChanged(QKeyEvent *event) override;
    void updateCursor(const QInputEvent *event) override;
    bool canDeleteOwnStep() const override;
};
