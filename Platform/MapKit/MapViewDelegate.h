#pragma once

#include "Platform/MapKit/Annotation.h"
#include "Platform/MapKit/AnnotationView.h"
#include "Platform/MapKit/OverlayRenderer.h"

#include <QList>

namespace platform {

class MapView;
class UserLocation;

// What a map view asks of and tells its delegate. Every member has a default that does nothing
// (or answers nothing), so a delegate implements only what it needs.
class MapViewDelegate
{
public:
    virtual ~MapViewDelegate() = default;

    // The renderer of an overlay; without one the overlay is not drawn.
    virtual OverlayRendererPtr rendererForOverlay(MapView *, const OverlayPtr &) { return nullptr; }
    // The view of an annotation, made with the map view's annotation container as parent (or
    // none, the view takes it); without one the map view shows a pin, or its own mark for the
    // user location.
    virtual AnnotationView *viewForAnnotation(MapView *, const AnnotationPtr &) { return nullptr; }
    virtual void didAddOverlayRenderers(MapView *, const QList<OverlayRendererPtr> &) {}
    virtual void didAddAnnotationViews(MapView *, const QList<AnnotationView *> &) {}

    virtual void regionWillChangeAnimated(MapView *, bool) {}
    virtual void regionDidChangeAnimated(MapView *, bool) {}

    virtual void didSelectAnnotationView(MapView *, AnnotationView *) {}
    virtual void didDeselectAnnotationView(MapView *, AnnotationView *) {}
    virtual void annotationViewDidChangeDragState(MapView *, AnnotationView *, AnnotationView::DragState /*newState*/,
                                                  AnnotationView::DragState /*oldState*/)
    {
    }
    virtual void didUpdateUserLocation(MapView *, UserLocation *) {}
};

} // namespace platform
