#pragma once

#include "GeoUtils.h"
#include "HVShape.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class MapMarker;
class MapMarkerDelegate;
class MapView;

// The side panels' pins over the map view: kept in insertion order, looked up, hit and selected
// here, and drawn layer by layer where the view's paint puts each layer. The view owns this
// object and hands it itself, whose screen coordinates place the markers and to which a new
// marker is linked.
class MapViewMarkers
{
public:
    // Markers within this many view points of a location are near it (exactly this counts).
    static constexpr double MarkerHitDistance = 20.0;

    explicit MapViewMarkers(MapView &view)
        : _view(view)
    {
    }
    MapViewMarkers(const MapViewMarkers &) = delete;
    MapViewMarkers &operator=(const MapViewMarkers &) = delete;

    const QList<std::shared_ptr<MapMarker>> &allMarkers() const { return _markers; }
    // Appends the marker and links it to the view.
    void addMarker(const std::shared_ptr<MapMarker> &marker);
    // Drops the marker; it keeps its view link. A marker not held here changes nothing.
    void removeMarker(const std::shared_ptr<MapMarker> &marker);
    void removeMarkersWithContext(const void *context);
    void removeMarkersForDelegate(const MapMarkerDelegate *delegate);
    // Every marker the predicate holds for, in one pass over the markers.
    void removeMarkersMatching(const std::function<bool(const MapMarker &)> &predicate);
    void removeAllMarkers() { _markers.clear(); }
    // The markers of the layer, in insertion order; nothing when the layer has none.
    std::optional<QList<std::shared_ptr<MapMarker>>> allMarkersForLayer(unsigned long layer) const;
    // The first marker standing for the object in the context (both by identity).
    std::shared_ptr<MapMarker> markerForRepresentedObject(const void *object, const void *context) const;
    // The nearest marker within MarkerHitDistance of the location; the first added of equally
    // near ones.
    std::shared_ptr<MapMarker> markerNearLocation(const GeoPoint &location) const;
    // Deselects the others unless extending with a marker, then selects the marker.
    void selectMarker(const std::shared_ptr<MapMarker> &marker, bool extendSelection);
    std::shared_ptr<MapMarker> selectedMarker() const;

    // Draws the markers of the layer in insertion order.
    void drawMapMarkers(const CGRect &dirtyRect, unsigned long layer) const;

private:
    MapView &_view;
    QList<std::shared_ptr<MapMarker>> _markers;
};
