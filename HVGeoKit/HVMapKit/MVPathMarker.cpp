/*
 * Creates and fills the map view's widget for a path marker, choosing a flag or a balloon by the
 * marker type. Creation only binds the marker to the map view and builds an empty widget;
 * updateAnnotationView later copies the marker's fields into it.
 */
#include "MVPathMarker.h"

#include "HVDebug.h"
#include "MVMapView.h"
#include "MVPathFlagView.h"
#include "MVPathMarkerView.h"

void MVPathMarker::setCoordinate(platform::LocationCoordinate2D coordinate)
{
    _coordinate = coordinate;
    // Only the map view's placement follows; the view's content does not change with it.
    coordinateDidChange();
}

platform::AnnotationView *MVPathMarker::createAnnotationViewForMapView(MVMapView *mapView)
{
    if (!mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("mapView")));
    setMapView(mapView);
    // shared_from_this needs the marker to be owned by a shared_ptr already; otherwise it throws.
    // The cast picks the annotation side of the two base classes.
    auto self = std::dynamic_pointer_cast<platform::Annotation>(shared_from_this());
    switch (_markerType) {
    case TypeStartFlag:
    case TypeFinishFlag:
        return new MVPathFlagView(self, FlagReuseIdentifier);
    case TypeGrayDistance:
    case TypeOrangeDistance:
        return new MVPathMarkerView(self, MarkerReuseIdentifier);
    default:
        // An unknown type yields no view, so callers must accept null.
        return nullptr;
    }
}

void MVPathMarker::setNeedsUpdateAnnotationView()
{
    MVMapView *map = mapView();
    // With no map view or no widget for this marker there is nothing to refresh; the fields keep
    // their values for a later update.
    if (platform::AnnotationView *view = map ? map->viewForAnnotation(this) : nullptr)
        updateAnnotationView(view);
}

void MVPathMarker::updateAnnotationView(platform::AnnotationView *annotationView)
{
    if (auto *markerView = qobject_cast<MVPathMarkerView *>(annotationView)) {
        // A valid colour takes precedence and the marker type is then not consulted.
        if (_color.isValid())
            markerView->setColor(_color);
        else
            markerView->setMarkerColor(_markerType == TypeGrayDistance ? MVPathMarkerView::MarkerColorGray
                                                                      : MVPathMarkerView::MarkerColorOrange);
        markerView->setText(_text);
        markerView->setDisplayStyle(_displayStyle);
    } else if (auto *flagView = qobject_cast<MVPathFlagView *>(annotationView)) {
        flagView->setFlagSymbol(_markerType == TypeStartFlag ? MVPathFlagView::FlagSymbolStart
                                                            : MVPathFlagView::FlagSymbolFinish);
    }
}

void MVPathMarker::removeFromMapView()
{
    MVElement::removeFromMapView();
    if (MVMapView *map = mapView())
        map->removeAnnotation(std::dynamic_pointer_cast<platform::Annotation>(shared_from_this()));
}
