#pragma once

#include "MapViewMode.h"

// The hand: a press grabs the map and scrolls it until the release. The space bar enters the
// mode for as long as it is held.
class MapViewScrollMode : public MapViewMode
{
public:
    using MapViewMode::MapViewMode;

    unsigned long identifier() const override;
    void didEnter() override;
    bool mouseDown(QMouseEvent *event) override;
    void updateCursor(const QInputEvent *event) override;
    bool deletesSelection() const override { return false; }
};
