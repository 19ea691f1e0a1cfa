#pragma once

#include "GeoUtils.h"
#include "MapMarkerDelegate.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class MapView;

// A pin that a side panel shows over the map: a geo location, images for its normal, alternate
// and selected states, a drawing layer and optional links to the object it stands for, to a
// context that groups markers of one owner, and to a delegate that draws it and measures hits
// in its place. The map view keeps its markers in insertion order and draws them with the route
// network (layer 2 beneath it, 1 above the way points, 0 on top).
//
// The link to the view is a guarded pointer: the view keeps its markers alive, but a marker does
// not keep its view, so a panel that forgets to remove a marker does not keep a closed window's
// map alive, and a marker outliving its view draws nothing instead of touching a freed view.
// The accessors lock, as owners may read a marker's fields from another thread; drawing and the
// view link are main-thread only.
class MapMarker
{
public:
    // The drawing layers.
    enum : unsigned long { TopLayer = 0, AboveWayPointsLayer = 1, BelowNetworkLayer = 2 };
    // The side of the square drawn for a marker without image.
    static constexpr double PlainMarkerSize = 10.0;

    MapMarker();
    ~MapMarker();
    MapMarker(const MapMarker &) = delete;
    MapMarker &operator=(const MapMarker &) = delete;

    unsigned long layer() const;
    void setLayer(unsigned long layer);

    // Free storage of the owner. The dictionary is made on first use; a missing value removes
    // the key.
    void setObject(const QVariant &object, const QString &key);
    QVariant objectForKey(const QString &key) const;
    // Whether the dictionary exists yet (it is made on the first store, even of nothing).
    bool hasProperties() const;

    GeoPoint location() const;
    void setLocation(const GeoPoint &location);
    GeoPoint lastLocation() const;
    void setLastLocation(const GeoPoint &location);

    QImage image() const;
    void setImage(const QImage &image);
    QImage alternateImage() const;
    void setAlternateImage(const QImage &image);
    QImage selectedImage() const;
    void setSelectedImage(const QImage &image);
    QImage shadowImage() const;
    void setShadowImage(const QImage &image);
    // The image is drawn with its lower left corner at the location's view point minus this.
    CGPoint imageOrigin() const;
    void setImageOrigin(CGPoint origin);

    QString title() const;
    void setTitle(const QString &title);
    // A direction kept for the owner; the marker's drawing does not use it.
    double azimuth() const;
    void setAzimuth(double azimuth);

    bool isDragging() const { return _dragging; }
    void setDragging(bool dragging) { _dragging = dragging; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected) { _selected = selected; }
    bool isAlternate() const { return _alternate; }
    void setAlternate(bool alternate) { _alternate = alternate; }

    // Main thread only. Null once the view is gone or the marker disposed.
    MapView *mapView() const;
    void setMapView(MapView *mapView);

    std::shared_ptr<MapMarkerDelegate> delegate() const;
    void setDelegate(std::shared_ptr<MapMarkerDelegate> delegate);
    // The object the marker stands for and the group it belongs to, both compared by identity.
    std::shared_ptr<void> representedObject() const;
    void setRepresentedObject(std::shared_ptr<void> object);
    std::shared_ptr<void> context() const;
    void setContext(std::shared_ptr<void> context);

    // Draws the marker into the current graphics context of its view's drawing pass (y-up view
    // coordinates). The rect is not used: markers are small and drawn whole.
    void drawRect(const QRectF &dirtyRect);
    // Markers are drawn with the map, which their owners invalidate.
    void setNeedsDisplay() {}
    // Cuts the links: view, image, represented object, delegate and context.
    void dispose();

private:
    // The location's view point through the view's grid; nothing without a view.
    std::optional<CGPoint> viewPointOfLocation() const;

    mutable std::mutex _mutex;
    std::atomic<unsigned long> _layer{TopLayer};
    std::optional<QVariantMap> _properties;
    GeoPoint _location = HVZeroGeoPoint;
    GeoPoint _lastLocation = HVZeroGeoPoint;
    QImage _image;
    QImage _alternateImage;
    QImage _selectedImage;
    QImage _shadowImage;
    CGPoint _imageOrigin = CGPointZero;
    QString _title;
    std::atomic<double> _azimuth{0};
    std::atomic<bool> _dragging{false};
    std::atomic<bool> _selected{false};
    std::atomic<bool> _alternate{false};
    QPointer<MapView> _mapView;
    std::shared_ptr<MapMarkerDelegate> _delegate;
    std::shared_ptr<void> _representedObject;
    std::shared_ptr<void> _context;
};
