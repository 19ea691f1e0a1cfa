#pragma once

#include "GeoUtils.h"

#include <memory>

class MapView;
class MapViewTouch;

// A panel that takes the map view over: it may veto mode changes, hears about them and receives
// the pointer events as touches. Only one panel drives a view at a time.
class MapViewInteractionDelegate
{
public:
    virtual ~MapViewInteractionDelegate() = default;

    // False keeps the current mode.
    virtual bool mapViewCanEndInteractionMode(MapView *mapView, unsigned long mode, unsigned long newMode)
    {
        (void)mapView;
        (void)mode;
        (void)newMode;
        return true;
    }
    virtual void mapViewDidEndInteractionMode(MapView *mapView, unsigned long mode)
    {
        (void)mapView;
        (void)mode;
    }
    virtual void mapViewDidStartInteractionMode(MapView *mapView, unsigned long mode)
    {
        (void)mapView;
        (void)mode;
    }
    virtual void mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch)
    {
        (void)mapView;
        (void)touch;
    }
    virtual void mapViewWillDragFromLocation(MapView *mapView, const GeoPoint &location)
    {
        (void)mapView;
        (void)location;
    }
    virtual void mapViewDuringDragFromLocation(MapView *mapView, const GeoPoint &from, const GeoPoint &to)
    {
        (void)mapView;
        (void)from;
        (void)to;
    }
    virtual void mapViewDidDragToLocation(MapView *mapView, const GeoPoint &location)
    {
        (void)mapView;
        (void)location;
    }
    virtual void mapViewDidMouseUp(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch)
    {
        (void)mapView;
        (void)touch;
    }
    // True when the delegate deleted something.
    virtual bool deleteForMapView(MapView *mapView)
    {
        (void)mapView;
        return false;
    }
};
