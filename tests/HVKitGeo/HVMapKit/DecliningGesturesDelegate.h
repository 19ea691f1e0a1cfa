#pragma once

#include "MVMapViewDelegate.h"

namespace mapkittest {

// A map view delegate that leaves every gesture to the map view; tests override what they need.
class DecliningGesturesDelegate : public MVMapViewDelegate
{
public:
    bool mapViewHoverGesture(MVMapView *, CGPoint) override { return false; }
    bool mapViewDownGesture(MVMapView *, CGPoint) override { return false; }
    bool mapViewLongPressGesture(MVMapView *, CGPoint) override { return false; }
    bool mapViewDragGesture(MVMapView *, CGPoint) override { return false; }
    bool mapViewUpGesture(MVMapView *, CGPoint) override { return false; }
    bool mapViewClickGesture(MVMapView *, CGPoint) override { return false; }
    bool mapViewDeleteGesture(MVMapView *, CGPoint) override { return false; }
    bool mapViewCancelGesture(MVMapView *, CGPoint) override { return false; }
    bool mapViewContextMenuGesture(MVMapView *, CGPoint) override { return false; }
};

} // namespace mapkittest
