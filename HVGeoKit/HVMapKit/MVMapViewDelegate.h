#pragma once

#include "CGGeometry.h"

#include "Platform/MapKit/MapViewDelegate.h"

class MVMapView;

// The map view's delegate: the platform's map delegate plus the nine gesture callbacks. Each
// takes the map view and the gesture's point in view coordinates and answers whether the
// delegate handled the gesture.
class MVMapViewDelegate : public platform::MapViewDelegate
{
public:
    virtual bool mapViewHoverGesture(MVMapView *mapView, CGPoint point) = 0;
    virtual bool mapViewDownGesture(MVMapView *mapView, CGPoint point) = 0;
    virtual bool mapViewLongPressGesture(MVMapView *mapView, CGPoint point) = 0;
    virtual bool mapViewDragGesture(MVMapView *mapView, CGPoint point) = 0;
    virtual bool mapViewUpGesture(MVMapView *mapView, CGPoint point) = 0;
    virtual bool mapViewClickGesture(MVMapView *mapView, CGPoint point) = 0;
    virtual bool mapViewDeleteGesture(MVMapView *mapView, CGPoint point) = 0;
    virtual bool mapViewCancelGesture(MVMapView *mapView, CGPoint point) = 0;
    virtual bool mapViewContextMenuGesture(MVMapView *mapView, CGPoint point) = 0;
};
