#pragma once

#include "CGGeometry.h"

class MapMarker;

// What a side panel answers for the markers it draws and measures itself: the marker's own
// drawing and its distance from a click are replaced by the panel's (a track shown as a marker
// is a line, not a point).
class MapMarkerDelegate
{
public:
    virtual ~MapMarkerDelegate() = default;
    // Draws the marker completely into the current graphics context of the map's drawing pass.
    virtual void drawMapMarker(MapMarker &marker) = 0;
    // The distance in view points between the marker's drawn shape and the view point.
    virtual double mapMarkerDistanceToHitPoint(MapMarker &marker, CGPoint point) = 0;
};
