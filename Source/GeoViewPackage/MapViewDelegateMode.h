#pragma once

#include "MapViewMode.h"

// A mode of the panel driving the map: the view only hands presses, drags and releases on to
// the panel, which may highlight the network's elements (setHilitesModelElements) and takes back
// its own last step on Delete.
class MapViewDelegateMode : public MapViewMode
{
public:
    using MapViewMode::MapViewMode;

    unsigned long identifier() const override;
    bool mouseUp(QMouseEvent *event) override;
    bool canDeleteOwnStep() const override;
    bool isLayoutElementMode() const override { return true; }
    // As the driving panel has asked the view's mode state (setHilitesModelElements).
    bool hilitesObjectClass(const QString &className) const override;
};
