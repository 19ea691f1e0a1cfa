#pragma once

#include "HVObservingArrayController.h"

#include "MVMapView.h"
#include "Platform/MapKit/Annotation.h"

#include <QList>
#include <QPointer>

#include <memory>

class MVMapView;

// A list of annotations kept in step with one map view: adding or removing through it adds to or
// removes from the map view as well. Annotations that are objects are observed as the observing
// array controller observes its objects. Main thread only.
class MVAnnotationArrayController : public HVObservingArrayController
{
public:
    static std::shared_ptr<MVAnnotationArrayController> annotationArrayControllerWithMapView(MVMapView *mapView);
    explicit MVAnnotationArrayController(MVMapView *mapView);

    MVMapView *mapView() const { return _mapView.data(); }
    void addAnnotation(const platform::AnnotationPtr &annotation);
    void removeAnnotation(const platform::AnnotationPtr &annotation);
    // Empties the list; the map view keeps its annotations.
    void removeAllAnnotations();
    QList<platform::AnnotationPtr> arrangedAnnotations() const { return _annotations; }

private:
    QPointer<MVMapView> _mapView;
    QList<platform::AnnotationPtr> _annotations;
};
