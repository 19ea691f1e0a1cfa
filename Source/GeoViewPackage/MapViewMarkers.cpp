/*
 * Keeps the map's markers in one list whose insertion order decides lookups, ties between equally
 * near markers and drawing. Selection is not stored here: it lives in the markers, and
 * selectedMarker searches for it. Objects, contexts and delegates are compared by address, never
 * by content.
 */
#include "MapViewMarkers.h"

#include "MapMarker.h"
#include "MapView.h"

#include <cmath>

void MapViewMarkers::addMarker(const std::shared_ptr<MapMarker> &marker)
{
    if (!marker)
        return;
    // Duplicates are not checked: a marker added twice is listed and drawn twice, and removeMarker
    // then drops both entries.
    _markers.append(marker);
    marker->setMapView(&_view);
}

void MapViewMarkers::removeMarker(const std::shared_ptr<MapMarker> &marker)
{
    _markers.removeAll(marker);
}

void MapViewMarkers::removeMarkersWithContext(const void *context)
{
    // A null context matches the markers that have none.
    _markers.removeIf([context](const std::shared_ptr<MapMarker> &marker) { return marker->context().get() == context; });
}

void MapViewMarkers::removeMarkersForDelegate(const MapMarkerDelegate *delegate)
{
    _markers.removeIf(
        [delegate](const std::shared_ptr<MapMarker> &marker) { return marker->delegate().get() == delegate; });
}

void MapViewMarkers::removeMarkersMatching(const std::function<bool(const MapMarker &)> &predicate)
{
    _markers.removeIf([&predicate](const std::shared_ptr<MapMarker> &marker) { return predicate(*marker); });
}

std::optional<QList<std::shared_ptr<MapMarker>>> MapViewMarkers::allMarkersForLayer(unsigned long layer) const
{
    QList<std::shared_ptr<MapMarker>> markers;
    for (const auto &marker : _markers)
        if (marker->layer() == layer)
            markers.append(marker);
    if (markers.isEmpty())
        return std::nullopt;
    return markers;
}

std::shared_ptr<MapMarker> MapViewMarkers::markerForRepresentedObject(const void *object, const void *context) const
{
    for (const auto &marker : _markers)
        if (marker->representedObject().get() == object && marker->context().get() == context)
            return marker;
    return nullptr;
}

std::shared_ptr<MapMarker> MapViewMarkers::markerNearLocation(const GeoPoint &location) const
{
    const CGPoint point = _view.screenPointForGeoPoint(location);
    std::shared_ptr<MapMarker> nearest;
    double nearestDistance = 0;
    for (const auto &marker : _markers) {
        double distance = 0;
        // A marker's delegate measures the distance itself when there is one; otherwise it is the
        // straight line on screen between the marker's location and the point.
        if (const auto delegate = marker->delegate()) {
            distance = delegate->mapMarkerDistanceToHitPoint(*marker, point);
        } else {
            const CGPoint at = _view.screenPointForGeoPoint(marker->location());
            distance = std::hypot(at.x - point.x, at.y - point.y);
        }
        // An offset of 12 and 16 points gives exactly 20 and still counts. Written as a negation,
        // the test also rejects a distance that is not a number.
        if (!(distance <= MarkerHitDistance))
            continue;
        // The strict comparison keeps the earlier marker when two are equally near.
        if (!nearest || distance < nearestDistance) {
            nearest = marker;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void MapViewMarkers::selectMarker(const std::shared_ptr<MapMarker> &marker, bool extendSelection)
{
    // Extending with a null marker still clears the whole selection, just as a plain call with
    // null does.
    if (!(extendSelection && marker))
        for (const auto &other : _markers)
            if (other != marker)
                other->setSelected(false);
    if (marker)
        marker->setSelected(true);
}

std::shared_ptr<MapMarker> MapViewMarkers::selectedMarker() const
{
    // With several markers selected, the one added first is returned.
    for (const auto &marker : _markers)
        if (marker->isSelected())
            return marker;
    return nullptr;
}

void MapViewMarkers::drawMapMarkers(const CGRect &dirtyRect, unsigned long layer) const
{
    // The loop runs over a separate list of the layer's markers. Later markers are drawn after
    // earlier ones and so cover them where they overlap.
    if (const auto markers = allMarkersForLayer(layer))
        for (const auto &marker : *markers)
            marker->drawRect(dirtyRect.toQRectF());
}
