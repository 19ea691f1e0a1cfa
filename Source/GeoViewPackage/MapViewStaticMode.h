#pragma once

#include "MapViewMode.h"

// The map shown without editing: presses and releases only reach a panel driving the map, and
// the cursor is the arrow.
class MapViewStaticMode : public MapViewMode
{
public:
    using MapViewMode::MapViewMode;

    unsigned long identifier() const override;
    bool deletesSelection() const override { return false; }
};
