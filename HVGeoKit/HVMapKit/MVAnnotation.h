#pragma once

#include "MVElementContext.h"

#include "Platform/MapKit/Annotation.h"

class MVMapView;

namespace platform {
class AnnotationView;
}

// A map element shown as an annotation view: it makes its own view, and pushes its state into
// the view whenever it changes.
class MVAnnotation : public platform::Annotation, public virtual MVElementContext
{
public:
    // A new view for the map view, or null when the element has no view of its own.
    virtual platform::AnnotationView *createAnnotationViewForMapView(MVMapView *mapView) = 0;
    // Asks the map view for the element's current view and updates it, when there is one.
    virtual void setNeedsUpdateAnnotationView() = 0;
    virtual void updateAnnotationView(platform::AnnotationView *annotationView) = 0;
    virtual MVMapView *mapView() const = 0;
    virtual void setMapView(MVMapView *mapView) = 0;
};
