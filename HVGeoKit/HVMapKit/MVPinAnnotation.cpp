/*
 * Keeps a pin's place and look, and passes its selection, dragging and highlight on to the view
 * the map holds for it. The pin stores no pointer to that view: it looks the view up through the
 * map view and gets null while there is none. Creating the view applies the states stored until
 * then. A change of coordinate goes to the observers first and then to the represented object.
 */
#include "MVPinAnnotation.h"

#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"
#include "MVMapView.h"
#include "MVPinAnnotationView.h"

#include "Platform/MapKit/PinAnnotationView.h"

namespace {

// The model object's own operation that takes a coordinate.
const QString SetCoordinateOperation = QStringLiteral("setCoordinate");

} // namespace

std::shared_ptr<MVPinAnnotation> MVPinAnnotation::annotationWithType(std::uint64_t type,
                                                                     platform::LocationCoordinate2D coordinate)
{
    auto pin = std::make_shared<MVPinAnnotation>();
    pin->setCoordinate(coordinate);
    pin->setType(type);
    return pin;
}

void MVPinAnnotation::setAlternate(bool alternate)
{
    if (_alternate == alternate)
        return;
    _alternate = alternate;
    setNeedsUpdateAnnotationView();
}

void MVPinAnnotation::setCoordinate(platform::LocationCoordinate2D coordinate)
{
    // Besides saving needless notifications, this ends an echo: the field is already updated when
    // the model object is told, so a model object that sets the same coordinate on the pin in
    // reply stops here.
    if (GeoLocationCoordinate2DEquals(_coordinate, coordinate))
        return;
    willChangeValueForKey(QStringLiteral("coordinate"));
    _coordinate = coordinate;
    didChangeValueForKey(QStringLiteral("coordinate"));
    coordinateDidChange();
    // Dragging the pin moves the model object with it.
    const auto object = _representedObject.lock();
    if (object && object->respondsToOperation(SetCoordinateOperation))
        object->performOperation(SetCoordinateOperation, {QVariant::fromValue(coordinate)});
}

platform::AnnotationView *MVPinAnnotation::view() const
{
    return _mapView ? _mapView->viewForAnnotation(this) : nullptr;
}

// Reading needs a view: without one the answer is false, whatever setSelected() has stored for
// later.
bool MVPinAnnotation::selected() const
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return false;
    }
    return annotationView->isSelected();
}

void MVPinAnnotation::setSelected(bool selected)
{
    if (platform::AnnotationView *annotationView = view())
        annotationView->setSelected(selected);
    else
        _initiallySelected = selected;
}

bool MVPinAnnotation::isDraggable() const
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return false;
    }
    return annotationView->isDraggable();
}

void MVPinAnnotation::setDraggable(bool draggable)
{
    if (platform::AnnotationView *annotationView = view())
        annotationView->setDraggable(draggable);
    else
        _initiallyDraggable = draggable;
}

bool MVPinAnnotation::highlighted() const
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return false;
    }
    // The kit's pin keeps a highlight of its own.
    if (auto *pinView = qobject_cast<MVPinAnnotationView *>(annotationView))
        return pinView->isHighlighted();
    return annotationView->isHighlighted();
}

// Unlike selection and dragging, a highlight isn't stored for a later view; without a view the
// request is dropped.
void MVPinAnnotation::setHighlighted(bool highlighted)
{
    platform::AnnotationView *annotationView = view();
    if (!annotationView) {
        HVDebugBreak(QStringLiteral("#ensure failed for view != nil"));
        return;
    }
    annotationView->setHighlighted(highlighted);
}

platform::AnnotationView *MVPinAnnotation::createAnnotationViewForMapView(MVMapView *mapView)
{
    if (!mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for mapView != nil"));
    _mapView = mapView;
    auto self = std::dynamic_pointer_cast<MVPinAnnotation>(shared_from_this());
    auto *view = new MVPinAnnotationView(self, ReuseIdentifier);
    // A selection never asked for leaves the view's own default, while dragging is switched off
    // unless it was asked for.
    if (_initiallySelected)
        view->setSelected(*_initiallySelected);
    view->setDraggable(_initiallyDraggable.value_or(false));
    updateAnnotationView(view);
    return view;
}

void MVPinAnnotation::setNeedsUpdateAnnotationView()
{
    if (platform::AnnotationView *annotationView = view())
        updateAnnotationView(annotationView);
}

void MVPinAnnotation::updateAnnotationView(platform::AnnotationView *annotationView)
{
    auto *view = qobject_cast<MVPinAnnotationView *>(annotationView);
    if (!view)
        return;
    view->setAnimatesDrop(true);
    // Types 1 and 4 are red, type 3 is green, and type 2 is purple, or green when alternate. Other
    // types, such as the initial 0, keep the colour the view already has.
    switch (_type) {
    case 1:
    case 4:
        view->setPinColor(platform::PinAnnotationView::redPinColor());
        break;
    case 2:
        view->setPinColor(_alternate ? platform::PinAnnotationView::greenPinColor()
                                     : platform::PinAnnotationView::purplePinColor());
        break;
    case 3:
        view->setPinColor(platform::PinAnnotationView::greenPinColor());
        break;
    default:
        break;
    }
}

void MVPinAnnotation::dispose()
{
    _mapView = nullptr;
    _context = QVariant();
    _representedObject.reset();
    // Must come after the represented object is let go, or setCoordinate() would move the model
    // object to zero as well. Observers hear nothing if the pin was already at zero.
    setCoordinate(GeoLocationCoordinate2DZero);
    HVObject::dispose();
}
