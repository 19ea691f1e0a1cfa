// The map view's markers: side panels' pins kept in insertion order, looked up, hit and
// selected here, drawn with the network (MapView+Drawing.cpp).

#include "MapView.h"

#include "HUDSlider.h"

#include "MapMarker.h"

#include <cmath>

// Keeps the markers in one list in the order they were added and searches it from the front, so
// that the earlier marker wins wherever several match equally. The markers are shared, so removal
// gives up only the list's hold on them. Which ones are selected is stored in the markers
// themselves.
void MapView::addMarker(const std::shared_ptr<MapMarker> &marker)
{
    if (!marker)
        return;
    _markers.append(marker);
    marker->setMapView(this);
}

void MapView::removeMarker(const std::shared_ptr<MapMarker> &marker)
{
    // Takes out each entry of this marker, also when it was added twice.
    _markers.removeAll(marker);
}

void MapView::removeMarkersWithContext(const void *context)
{
    // The context serves only as an identity: addresses are compared, and null removes the markers
    // that have no context.
    _markers.removeIf([context](const std::shared_ptr<MapMarker> &marker) { return marker->context().get() == context; });
}

void MapView::removeMarkersForDelegate(const MapMarkerDelegate *delegate)
{
    _markers.removeIf(
        [delegate](const std::shared_ptr<MapMarker> &marker) { return marker->delegate().get() == delegate; });
}

void MapView::removeMarkersMatching(const std::function<bool(const MapMarker &)> &predicate)
{
    _markers.removeIf([&predicate](const std::shared_ptr<MapMarker> &marker) { return predicate(*marker); });
}

std::optional<QList<std::shared_ptr<MapMarker>>> MapView::allMarkersForLayer(unsigned long layer) const
{
    QList<std::shared_ptr<MapMarker>> markers;
    for (const auto &marker : _markers)
        if (marker->layer() == layer)
            markers.append(marker);
    // An empty layer gives nullopt, so a returned list holds at least one marker.
    if (markers.isEmpty())
        return std::nullopt;
    return markers;
}

std::shared_ptr<MapMarker> MapView::markerForRepresentedObject(const void *object, const void *context) const
{
    for (const auto &marker : _markers)
        if (marker->representedObject().get() == object && marker->context().get() == context)
            return marker;
    return nullptr;
}

std::shared_ptr<MapMarker> MapView::markerNearLocation(const GeoPoint &location) const
{
    const CGPoint point = screenPointForGeoPoint(location);
    std::shared_ptr<MapMarker> nearest;
    double nearestDistance = 0;
    for (const auto &marker : _markers) {
        double distance = 0;
        // A marker's delegate measures the distance itself; without one it is the straight line
        // from the marker's location.
        if (const auto delegate = marker->delegate()) {
            distance = delegate->mapMarkerDistanceToHitPoint(*marker, point);
        } else {
            const CGPoint at = screenPointForGeoPoint(marker->location());
            distance = std::hypot(at.x - point.x, at.y - point.y);
        }
        // Written as a negation so that a NaN distance is rejected too; a plain greater-than test
        // would let it through.
        if (!(distance <= MarkerHitDistance))
            continue;
        if (!nearest || distance < nearestDistance) {
            nearest = marker;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void MapView::selectMarker(const std::shared_ptr<MapMarker> &marker, bool extendSelection)
{
    // Extending needs a marker: with null the whole selection is cleared either way. The marker
    // itself is left out of the clearing, so it is not switched off and on again.
    if (!(extendSelection && marker))
        for (const auto &other : _markers)
            if (other != marker)
                other->setSelected(false);
    if (marker)
        marker->setSelected(true);
}

std::shared_ptr<MapMarker> MapView::selectedMarker() const
{
    // With an extended selection this is the selected marker that was added first, not the one
    // selected last.
    for (const auto &marker : _markers)
        if (marker->isSelected())
            return marker;
    return nullptr;
}
