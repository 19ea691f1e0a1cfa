/*
 * Carries a landmark's values into the view that the map view currently has for it. Image, colour
 * and text share one route: an equal value is skipped, the change is announced around the
 * assignment, and the view is refreshed through updateAnnotationView. Hidden, selected and
 * highlighted are not stored here but read from and written to the view. No view pointer is kept;
 * the map view is asked each time.
 */
#include "MVLandmarkAnnotation.h"

#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "MVLandmarkAnnotationView.h"
#include "MVMapView.h"

MVLandmarkAnnotation::~MVLandmarkAnnotation() = default;

void MVLandmarkAnnotation::setImage(const QIcon &image)
{
    // QIcon has no equality operator, so the cache key stands in. Copies of one icon share a key,
    // while an icon built anew from the same picture counts as a change.
    if (_image.cacheKey() == image.cacheKey())
        return;
    willChangeValueForKey(QStringLiteral("image"));
    _image = image;
    didChangeValueForKey(QStringLiteral("image"));
    setNeedsUpdateAnnotationView();
}

void MVLandmarkAnnotation::setColor(const QColor &color)
{
    if (_color == color)
        return;
    willChangeValueForKey(QStringLiteral("color"));
    _color = color;
    didChangeValueForKey(QStringLiteral("color"));
    setNeedsUpdateAnnotationView();
}

void MVLandmarkAnnotation::setText(const QString &text)
{
    if (_text == text)
        return;
    willChangeValueForKey(QStringLiteral("text"));
    _text = text;
    didChangeValueForKey(QStringLiteral("text"));
    setNeedsUpdateAnnotationView();
}

void MVLandmarkAnnotation::setCoordinate(platform::LocationCoordinate2D coordinate)
{
    // Unlike the setters above, this one does not compare first: setting the same coordinate again
    // still notifies and calls coordinateDidChange.
    willChangeValueForKey(QStringLiteral("coordinate"));
    _coordinate = coordinate;
    didChangeValueForKey(QStringLiteral("coordinate"));
    coordinateDidChange();
}

platform::AnnotationView *MVLandmarkAnnotation::createAnnotationViewForMapView(MVMapView *mapView)
{
    if (!mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for mapView != nil"));
    setMapView(mapView);
    // shared_from_this needs the landmark to be owned by a shared pointer already, so one created
    // on the stack cannot make a view. The new view gets just its size here; text, image and
    // colour come through updateAnnotationView.
    auto self = std::dynamic_pointer_cast<MVLandmarkAnnotation>(shared_from_this());
    auto *view = new MVLandmarkAnnotationView(self, ReuseIdentifier);
    view->sizeToFit();
    return view;
}

void MVLandmarkAnnotation::setNeedsUpdateAnnotationView()
{
    // Without a view nothing is lost: the values stay in the fields until updateAnnotationView is
    // called with one.
    if (platform::AnnotationView *annotationView = view())
        updateAnnotationView(annotationView);
}

void MVLandmarkAnnotation::updateAnnotationView(platform::AnnotationView *annotationView)
{
    if (!mapView())
        HVDebugBreak(QStringLiteral("#ensure failed for self.mapView != nil"));
    auto *view = qobject_cast<MVLandmarkAnnotationView *>(annotationView);
    if (!view)
        return;
    // The view's setters skip equal values, so repeated calls cause no repaint.
    view->setText(_text);
    view->setImage(_image);
    view->setColor(_color);
}

platform::AnnotationView *MVLandmarkAnnotation::view() const
{
    MVMapView *map = mapView();
    return map ? map->viewForAnnotation(this) : nullptr;
}

bool MVLandmarkAnnotation::hidden() const
{
    if (!mapView()) {
        HVDebugBreak(QStringLiteral("#ensure failed for self.mapView != nil"));
        return false;
    }
    platform::AnnotationView *annotationView = view();
    return annotationView && annotationView->isHidden();
}

void MVLandmarkAnnotation::setHidden(bool hidden)
{
    // The state lives in the view, so a value set while there is no view is dropped silently.
    // setSelected reports that case instead.
    if (platform::AnnotationView *annotationView = view())
        annotationView->setHidden(hidden);
}

bool MVLandmarkAnnotation::selected() const
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return false;
    }
    return annotationView->isSelected();
}

void MVLandmarkAnnotation::setSelected(bool selected)
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return;
    }
    annotationView->setSelected(selected);
}

bool MVLandmarkAnnotation::highlighted() const
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return false;
    }
    return annotationView->isHighlighted();
}

void MVLandmarkAnnotation::setHighlighted(bool highlighted)
{
    if (platform::AnnotationView *annotationView = view())
        annotationView->setHighlighted(highlighted);
}
