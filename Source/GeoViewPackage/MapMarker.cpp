/*
 * Holds a map marker's state and paints it at the view point of its geo location. Fields that the
 * mutex guards are copied in and out under it, while the layer, the azimuth and the drag,
 * selection and alternate flags are atomics that need no lock. A paint first offers the whole job
 * to the delegate; without one it converts the location through the map view, copies the images
 * under the lock and draws them after releasing it. The mutex is not recursive, so code that holds
 * it must not call a locking accessor.
 */
#include "MapMarker.h"

#include "MapView.h"

#include "HUDSlider.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QPainter>

namespace MapMarkerDrawing {

// Draws the whole image with its lower left corner at the y-up point, upright whichever way the
// painter's y grows.
void drawImageAtPoint(QPainter *painter, bool flipped, const QImage &image, CGPoint point, double opacity)
{
    // Leaves before the painter's state is saved, so save and restore stay paired; a marker
    // without a shadow relies on this.
    if (image.isNull())
        return;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setOpacity(opacity);
    // The size in logical units: 40 x 60 pixels at a device pixel ratio of 2 count as 20 x 30.
    const QSizeF size = image.deviceIndependentSize();
    if (flipped) {
        // For a point at y 50 and a height of 30 the rect spans y 20 to 50, its bottom edge on the
        // point.
        painter->drawImage(QRectF(QPointF(point.x, point.y - size.height()), size), image);
    } else {
        // The origin moves to the image's top edge and y is mirrored, so the rows run downwards:
        // with y 50 and height 30, from 80 down to 50.
        painter->translate(point.x, point.y + size.height());
        painter->scale(1, -1);
        painter->drawImage(QRectF(QPointF(0, 0), size), image);
    }
    painter->restore();
}

} // namespace MapMarkerDrawing

MapMarker::MapMarker() = default;

MapMarker::~MapMarker()
{
    dispose();
}

unsigned long MapMarker::layer() const
{
    return _layer;
}

void MapMarker::setLayer(unsigned long layer)
{
    _layer = layer;
}

void MapMarker::setObject(const QVariant &object, const QString &key)
{
    std::lock_guard lock(_mutex);
    if (!_properties)
        _properties.emplace();
    if (object.isValid())
        _properties->insert(key, object);
    else
        _properties->remove(key);
}

QVariant MapMarker::objectForKey(const QString &key) const
{
    std::lock_guard lock(_mutex);
    // No dictionary and an unknown key look the same to the caller: both give an invalid QVariant.
    return _properties ? _properties->value(key) : QVariant();
}

bool MapMarker::hasProperties() const
{
    std::lock_guard lock(_mutex);
    return _properties.has_value();
}

// Defines a getter that returns a copy and a setter, each taking the lock for itself. A get
// followed by a set is therefore two steps, between which another thread can write.
#define MAP_MARKER_LOCKED_ACCESSORS(Type, getter, setter, field)                                                       \
    Type MapMarker::getter() const                                                                                     \
    {                                                                                                                  \
        std::lock_guard lock(_mutex);                                                                                  \
        return field;                                                                                                  \
    }                                                                                                                  \
    void MapMarker::setter(const Type &value)                                                                          \
    {                                                                                                                  \
        std::lock_guard lock(_mutex);                                                                                  \
        field = value;                                                                                                 \
    }

MAP_MARKER_LOCKED_ACCESSORS(GeoPoint, location, setLocation, _location)
MAP_MARKER_LOCKED_ACCESSORS(GeoPoint, lastLocation, setLastLocation, _lastLocation)
MAP_MARKER_LOCKED_ACCESSORS(QImage, image, setImage, _image)
MAP_MARKER_LOCKED_ACCESSORS(QImage, alternateImage, setAlternateImage, _alternateImage)
MAP_MARKER_LOCKED_ACCESSORS(QImage, selectedImage, setSelectedImage, _selectedImage)
MAP_MARKER_LOCKED_ACCESSORS(QImage, shadowImage, setShadowImage, _shadowImage)
MAP_MARKER_LOCKED_ACCESSORS(QString, title, setTitle, _title)

#undef MAP_MARKER_LOCKED_ACCESSORS

CGPoint MapMarker::imageOrigin() const
{
    std::lock_guard lock(_mutex);
    return _imageOrigin;
}

void MapMarker::setImageOrigin(CGPoint origin)
{
    std::lock_guard lock(_mutex);
    _imageOrigin = origin;
}

double MapMarker::azimuth() const
{
    return _azimuth;
}

void MapMarker::setAzimuth(double azimuth)
{
    _azimuth = azimuth;
}

MapView *MapMarker::mapView() const
{
    return _mapView.data();
}

void MapMarker::setMapView(MapView *mapView)
{
    _mapView = mapView;
}

std::shared_ptr<MapMarkerDelegate> MapMarker::delegate() const
{
    std::lock_guard lock(_mutex);
    return _delegate;
}

void MapMarker::setDelegate(std::shared_ptr<MapMarkerDelegate> delegate)
{
    std::lock_guard lock(_mutex);
    _delegate = std::move(delegate);
}

std::shared_ptr<void> MapMarker::representedObject() const
{
    std::lock_guard lock(_mutex);
    return _representedObject;
}

void MapMarker::setRepresentedObject(std::shared_ptr<void> object)
{
    std::lock_guard lock(_mutex);
    _representedObject = std::move(object);
}

std::shared_ptr<void> MapMarker::context() const
{
    std::lock_guard lock(_mutex);
    return _context;
}

void MapMarker::setContext(std::shared_ptr<void> context)
{
    std::lock_guard lock(_mutex);
    _context = std::move(context);
}

std::optional<CGPoint> MapMarker::viewPointOfLocation() const
{
    const MapView *view = _mapView.data();
    if (!view)
        return std::nullopt;
    // location() takes the lock, so this must run without it; drawRect calls it before locking.
    return view->screenPointForGeoPoint(location());
}

void MapMarker::drawRect(const QRectF &)
{
    // The local shared pointer keeps the delegate alive through the call, even if the marker's own
    // link is replaced meanwhile. No lock is held, so the delegate can use the marker's accessors.
    // It is called before the painter and view are checked.
    if (const auto delegate = this->delegate()) {
        delegate->drawMapMarker(*this);
        return;
    }
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    if (!port.painter)
        return;
    const std::optional<CGPoint> point = viewPointOfLocation();
    if (!point)
        return;

    QImage image, alternate, selected, shadow;
    CGPoint origin;
    {
        // One lock for all five values, so that the images and the origin come from the same
        // moment.
        std::lock_guard lock(_mutex);
        image = _image;
        alternate = _alternateImage;
        selected = _selectedImage;
        shadow = _shadowImage;
        origin = _imageOrigin;
    }
    // The normal image decides: without it the square is drawn even if a selected or alternate
    // image is set. Dragging outranks selection for the colour. The square is centred, ignoring
    // the image origin: a point at (100, 50) covers x 95 to 105 and y 45 to 55.
    if (image.isNull()) {
        const QColor colour = _dragging ? QColor(Qt::green) : _selected ? QColor(Qt::black) : QColor(Qt::red);
        port.painter->fillRect(QRectF(point->x - PlainMarkerSize / 2, point->y - PlainMarkerSize / 2, PlainMarkerSize,
                                      PlainMarkerSize),
                               colour);
        return;
    }
    // With the point at (100, 50) and an origin of (8, 2) the lower left corner lands on (92, 48).
    const CGPoint at{point->x - origin.x, point->y - origin.y};
    const double opacity = _dragging ? 0.5 : 1.0;
    // Drawn first so that it lies beneath the image, and faded with it during a drag.
    MapMarkerDrawing::drawImageAtPoint(port.painter, port.flipped, shadow, at, opacity);
    // A marker selected without a selected image keeps its other image rather than vanish.
    const QImage &state = (_selected && !selected.isNull())        ? selected
                          : (_alternate && !alternate.isNull()) ? alternate
                                                                : image;
    // With both flags set the selected image wins, then the alternate one, then the normal one.
    MapMarkerDrawing::drawImageAtPoint(port.painter, port.flipped, state, at, opacity);
}

// Can run repeatedly, as the destructor calls it again after an owner has. Afterwards drawRect
// finds neither delegate nor view and draws nothing until one is set again.
void MapMarker::dispose()
{
    _mapView = nullptr;
    std::lock_guard lock(_mutex);
    _image = QImage();
    _representedObject.reset();
    _delegate.reset();
    _context.reset();
}
