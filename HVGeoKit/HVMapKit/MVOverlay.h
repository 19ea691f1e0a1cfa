#pragma once

#include "MVElementContext.h"

#include "Platform/MapKit/OverlayRenderer.h"

class MVMapView;

// A map element drawn by an overlay renderer: it makes its renderer, and pushes its state into
// the renderer whenever it changes.
class MVOverlay : public virtual MVElementContext
{
public:
    virtual platform::OverlayRendererPtr rendererForMapView(MVMapView *mapView) = 0;
    // Asks the map view for the element's current renderer and updates it, when there is one.
    virtual void setNeedsUpdateRenderer() = 0;
    virtual void updateRenderer(const platform::OverlayRendererPtr &renderer) = 0;
    virtual MVMapView *mapView() const = 0;
    virtual void setMapView(MVMapView *mapView) = 0;
};
