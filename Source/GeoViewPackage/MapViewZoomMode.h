#pragma once

#include "MapViewMode.h"

// The magnifier. The zooming itself is the base view's tracking of the drag rectangle; the mode
// keeps the cursor on the Option key's state (zoom in without it, out with it).
class MapViewZoomMode : public MapViewMode
{
public:
    using MapViewMode::MapViewMode;

    unsigned long identifier() const override;
    void didEnter() override;
    bool mouseDown(QMouseEvent *event) override;
    bool mouseUp(QMouseEvent *event) override;
    void flagsChanged(QKeyEvent *event) override;
    void updateCursor(const QInputEvent *event) override;
    bool deletesSelection() const override { return false; }
};
