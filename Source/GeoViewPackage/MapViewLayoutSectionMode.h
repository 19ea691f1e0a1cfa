#pragma once

#include "MapViewLayoutMode.h"

// Tracing a section: every press goes to the layout element controller, which starts the
// section at a way point, adds its track points and ends it at another way point; the pointer's
// moves draw the next leg. The network is shown and the cursor is the cross.
class MapViewLayoutSectionMode : public MapViewLayoutMode
{
public:
    using MapViewLayoutMode::MapViewLayoutMode;

    unsigned long identifier() const override;
    void didEnter() override;
    bool mouseDown(QMouseEvent *event) override;
    void updateCursor(const QInputEvent *event) override;
};
