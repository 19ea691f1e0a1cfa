/*
 * Holds a cluster's data and pushes it into the view that the map view has for it. The view is
 * looked up at every use and not stored, so hidden, selected and highlighted are read from and
 * written to the view itself. setMapView has to come first, because without a map view no lookup
 * can succeed; createAnnotationViewForMapView does that. A change made while there is no view
 * stays in the annotation until updateAnnotationView next runs.
 */
#include "MVClusterAnnotation.h"

#include "GeoToponym.h"
#include "HVDebug.h"
#include "MKMapRegionPath.h"
#include "MVClusterAnnotationView.h"
#include "MVMapView.h"

#include "Color+UXLabelColor.h"

#include "Platform/MapKit/MapGeometry.h"

void MVClusterAnnotation::setToponym(const std::shared_ptr<GeoToponym> &toponym)
{
    if (_toponym == toponym)
        return;
    _toponym = toponym;
    setNeedsUpdateAnnotationView();
}

void MVClusterAnnotation::setRegionPath(const std::shared_ptr<MKMapRegionPath> &regionPath)
{
    // The coordinate is derived from the region: its observers hear of the change.
    willChangeValueForKey(QStringLiteral("coordinate"));
    willChangeValueForKey(QStringLiteral("regionPath"));
    // The copy keeps later edits of the caller's path out of here; they would move the coordinate
    // without telling its observers. Null clears the region.
    _regionPath = regionPath ? regionPath->copy() : nullptr;
    didChangeValueForKey(QStringLiteral("regionPath"));
    didChangeValueForKey(QStringLiteral("coordinate"));
    coordinateDidChange();
}

platform::LocationCoordinate2D MVClusterAnnotation::coordinate() const
{
    // Without a region the bounds are an empty rectangle at map point 0, 0, and the coordinate is
    // that point's.
    const platform::MapRect bounds = _regionPath ? _regionPath->bounds() : platform::MapRect{{0, 0}, {0, 0}};
    return platform::coordinateRegionForMapRect(bounds).center;
}

platform::AnnotationView *MVClusterAnnotation::createAnnotationViewForMapView(MVMapView *mapView)
{
    if (!mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for mapView != nil"));
    // Must precede any update of the view, since updateAnnotationView expects a map view.
    setMapView(mapView);
    // shared_from_this needs the annotation to be owned by a shared pointer already, so one made
    // on the stack can't have a view.
    auto self = std::dynamic_pointer_cast<MVClusterAnnotation>(shared_from_this());
    auto *view = new MVClusterAnnotationView(self, ReuseIdentifier);
    view->sizeToFit();
    return view;
}

void MVClusterAnnotation::setNeedsUpdateAnnotationView()
{
    if (platform::AnnotationView *annotationView = view())
        updateAnnotationView(annotationView);
}

// Pushes name, count and colour; the view's setters ignore equal values, so repeating this causes
// no redraw. setRepresentedObjects just stores its set, so a new count shows when this next runs.
void MVClusterAnnotation::updateAnnotationView(platform::AnnotationView *annotationView)
{
    if (!mapView())
        HVDebugBreak(QStringLiteral("#ensure failed for self.mapView != nil"));
    // A view of another class is left untouched.
    auto *view = qobject_cast<MVClusterAnnotationView *>(annotationView);
    if (!view)
        return;
    view->setText(_toponym ? _toponym->stringWithFormat(0) : QString());
    view->setCountValue(QVariant::fromValue<qlonglong>(_representedObjects.size()));
    view->setColor(UXLabelColor::labelColorNormalWithIndex(1));
}

// Null both when there is no map view and when the map view has no view for this annotation;
// callers check for it.
platform::AnnotationView *MVClusterAnnotation::view() const
{
    MVMapView *map = mapView();
    return map ? map->viewForAnnotation(this) : nullptr;
}

bool MVClusterAnnotation::hidden() const
{
    if (!mapView()) {
        HVDebugBreak(QStringLiteral("#ensure failed for self.mapView != nil"));
        return false;
    }
    // An annotation that has no view counts as not hidden, and this case isn't reported, unlike in
    // selected and highlighted.
    platform::AnnotationView *annotationView = view();
    return annotationView && annotationView->isHidden();
}

void MVClusterAnnotation::setHidden(bool hidden)
{
    if (platform::AnnotationView *annotationView = view())
        annotationView->setHidden(hidden);
}

bool MVClusterAnnotation::selected() const
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return false;
    }
    return annotationView->isSelected();
}

void MVClusterAnnotation::setSelected(bool selected)
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return;
    }
    annotationView->setSelected(selected);
}

bool MVClusterAnnotation::highlighted() const
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return false;
    }
    return annotationView->isHighlighted();
}

void MVClusterAnnotation::setHighlighted(bool highlighted)
{
    if (platform::AnnotationView *annotationView = view())
        annotationView->setHighlighted(highlighted);
}
