/*
 * Keeps an ordered list of annotations and passes each change on to the observing base class and
 * to the map view. The list decides: an annotation already in it is not added again, and one that
 * isn't in it is not removed. The map view is held weakly, so once it is destroyed the list and
 * the observing go on without it.
 */
#include "MVAnnotationArrayController.h"

#include "HVDebug.h"
#include "MVMapView.h"

std::shared_ptr<MVAnnotationArrayController> MVAnnotationArrayController::annotationArrayControllerWithMapView(MVMapView *mapView)
{
    return std::make_shared<MVAnnotationArrayController>(mapView);
}

MVAnnotationArrayController::MVAnnotationArrayController(MVMapView *mapView)
    : _mapView(mapView)
{
    if (!mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("mapView")));
}

void MVAnnotationArrayController::addAnnotation(const platform::AnnotationPtr &annotation)
{
    if (!annotation) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("annotation")));
        return;
    }
    // Annotations are compared by pointer, so two separate ones at the same coordinate both go in.
    if (_annotations.contains(annotation))
        return;
    _annotations.append(annotation);
    // An annotation that isn't a platform::Object is still listed and shown, but not observed.
    if (auto object = std::dynamic_pointer_cast<platform::Object>(annotation))
        addObject(object);
    if (_mapView)
        _mapView->addAnnotation(annotation);
}

void MVAnnotationArrayController::removeAnnotation(const platform::AnnotationPtr &annotation)
{
    if (!annotation) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("annotation")));
        return;
    }
    // An annotation the map view got by another way isn't in the list, so it stays on the map.
    if (!_annotations.removeOne(annotation))
        return;
    if (auto object = std::dynamic_pointer_cast<platform::Object>(annotation))
        removeObject(object);
    if (_mapView)
        _mapView->removeAnnotation(annotation);
}

// After this, removeAnnotation finds none of the former members and so no longer takes them off
// the map view.
void MVAnnotationArrayController::removeAllAnnotations()
{
    _annotations.clear();
    removeAllObjects();
}
