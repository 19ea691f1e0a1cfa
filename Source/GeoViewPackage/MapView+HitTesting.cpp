// Finding the way point or section under a view point and the narrowest redraw for changed
// elements; the selection and the highlight under the pointer are MapViewElementSelection's.

#include "MapView.h"

#include "HVBezierPathSketch.h"
#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MapViewEditor.h"
#include "MapViewMode.h"

#include "Platform/AppKit/ArrayController.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace MapViewHitTestingFile {
// Room for a way point's symbol and label around its drawn bounds.
constexpr double wayPointInvalidationMargin = 80;
// Room for a geo rect's drawn content, scaled with zoom.
constexpr double geoRectInvalidationMargin = 40;

// Finds the way point or section nearest to a view point and marks the view for redraw when
// elements change. The hit tests measure against the displayed geo rect, accept what lies within
// hitRadius and return null when nothing does. The redraw methods tell the painter first, then
// read the element's bounds from its sketch and only then forget the sketch, because the old area
// has to be known to be cleared. A changed section also marks the way points at its ends, and
// setNeedsDisplayWayPointSurrounding goes the other way, from a way point to the sections
// containing it.
bool isValidWGSCorner(const GeoPoint &p)
{
    return !std::isnan(p.lat) && !std::isnan(p.lon) && p.lat >= -90 && p.lat <= 90 && p.lon >= -180 && p.lon <= 180;
}

bool hasNoViewArea(const CGRect &rect)
{
    // CGRectZero, which the bounds methods return for an element without a sketch, counts as no
    // area.
    return rect.size.width <= 0 || rect.size.height <= 0;
}
} // namespace MapViewHitTestingFile

using namespace MapViewHitTestingFile;

// ---- Hit tests ----

std::shared_ptr<MRWayPoint> MapView::wayPointUnderScreenPoint(CGPoint point, double)
{
    if (!_modelController)
        return nullptr;
    const auto &controller = _modelController->wayPointsController();
    if (!controller || !controller->content())
        return nullptr;
    const double radius = hitRadius();
    const GeoRect calibration = _displayGeoRect;
    // The way points inside the bounds, as wayPointsInGeoRect: tested in place over the content,
    // since a click must stay cheap among tens of thousands of way points.
    const GeoRect bounds = boundsGeoRect();
    // Points into the controller's content, which spares a shared pointer copy for each candidate.
    // It holds only while the content is not changed, so nothing in the loop may add or remove
    // objects.
    const platform::ObjectPtr *best = nullptr;
    double bestDistance = 0;
    for (const platform::ObjectPtr &object : *controller->content()) {
        platform::Object *raw = object.get();
        // Comparing the exact type first avoids the slower dynamic_cast for plain way points.
        // Subclasses still pass through the cast, and objects of another kind come out null and
        // are skipped.
        const auto *wayPoint =
            raw && typeid(*raw) == typeid(MRWayPoint) ? static_cast<MRWayPoint *>(raw) : dynamic_cast<MRWayPoint *>(raw);
        if (!wayPoint || !HVIsGeoPointContainedInGeoRect(wayPoint->geoPosition(), bounds))
            continue;
        const double distance = wayPoint->distanceToScreenPoint(point, calibration);
        // A distance equal to the radius is still a hit. With a radius of 10 and distances 12, 8,
        // 8 and 5 in content order, the first is dropped, the second taken, the third loses the
        // tie and the fourth wins.
        if (distance > radius)
            continue;
        // The first candidate within the radius is taken; a later one only when strictly nearer.
        if (!best || distance < bestDistance) {
            best = &object;
            bestDistance = distance;
        }
    }
    return best ? std::dynamic_pointer_cast<MRWayPoint>(*best) : nullptr;
}

std::shared_ptr<MRSection> MapView::sectionUnderScreenPoint(CGPoint point, double)
{
    const double radius = hitRadius();
    const GeoRect calibration = _displayGeoRect;
    std::shared_ptr<MRSection> best;
    double bestDistance = 0;
    // Shared by both loops below so that they compete for one best distance. The visible sections
    // come first, so a section of the preview route wins only when strictly nearer.
    const auto consider = [&](const std::shared_ptr<MRSection> &section) {
        if (!section)
            return;
        const double distance = section->distanceToScreenPoint(point, calibration);
        if (distance > radius)
            return;
        if (!best || distance < bestDistance) {
            best = section;
            bestDistance = distance;
        }
    };
    if (const auto visible = _visibleElements.visibleSections())
        for (const auto &section : *visible)
            consider(section);
    if (const auto route = _preview.previewRoute())
        for (const auto &section : route->sections())
            consider(section);
    return best;
}

bool MapView::isSectionUnderScreenPoint(const MRSection *section, CGPoint point) const
{
    // Same radius, limit included, as sectionUnderScreenPoint, but without regard to other
    // sections that may be nearer.
    return section && section->distanceToScreenPoint(point, _displayGeoRect) <= hitRadius();
}

bool MapView::hasCoordinates() const
{
    // Both corners have to pass: one longitude of 181, or a NaN in either corner, makes the answer
    // false.
    return isValidWGSCorner(_displayGeoRect.botLeft) && isValidWGSCorner(_displayGeoRect.topRight);
}

bool MapView::duringDragSelection() const
{
    // Dragging elements about is not dragging out a selection, and neither is scrolling; the base
    // is asked only when both are ruled out.
    if (!_editor->draggedElements().isEmpty() && _editor->duringDragMouseMode())
        return false;
    if (_modeState.isInScrollInteractionMode())
        return false;
    return GeoView::duringDragSelection();
}

// ---- Sketches, bounds and invalidation ----

CGRect MapView::boundsForWayPoint(const MRWayPoint *wayPoint) const
{
    const auto sketch = _sketches.sketchForWayPoint(wayPoint);
    return sketch ? CGRect::fromQRectF(sketch->bounds()) : CGRectZero;
}

CGRect MapView::boundsForSection(const std::shared_ptr<MRSection> &section) const
{
    const auto sketch = _sketches.sketchForSection(section);
    return sketch ? CGRect::fromQRectF(sketch->bounds()) : CGRectZero;
}

void MapView::setNeedsDisplayWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return;
    _painter.networkElementChanged(wayPoint.get());
    const CGRect bounds = boundsForWayPoint(wayPoint.get());
    // Has to follow the reading of the bounds: with the sketch gone, the area the way point
    // covered until now could no longer be marked.
    _sketches.forgetWayPoint(wayPoint.get());
    // Negative insets enlarge the rect on each side, so bounds of 20 by 10 become 180 by 170.
    if (!hasNoViewArea(bounds))
        setNeedsDisplayInRect(CGRectInset(bounds, -wayPointInvalidationMargin, -wayPointInvalidationMargin));
}

void MapView::setNeedsDisplayWayPoints(const QList<std::shared_ptr<MRWayPoint>> &wayPoints)
{
    for (const auto &wayPoint : wayPoints)
        setNeedsDisplayWayPoint(wayPoint);
}

void MapView::setNeedsDisplaySection(const std::shared_ptr<MRSection> &section)
{
    if (!section)
        return;
    _painter.networkElementChanged(section.get());
    const CGRect bounds = boundsForSection(section);
    // A section without a drawn area ends here: the painter knows of the change, but the sketch is
    // kept and nothing is marked for redraw.
    if (hasNoViewArea(bounds))
        return;
    _sketches.forgetSection(section);
    setNeedsDisplay();
    // The view is already marked as a whole; these calls matter because they also drop the
    // sketches of the end points and report them to the painter.
    setNeedsDisplayWayPoint(section->startWayPoint());
    setNeedsDisplayWayPoint(section->endWayPoint());
}

void MapView::setNeedsDisplaySections(const QList<std::shared_ptr<MRSection>> &sections)
{
    for (const auto &section : sections)
        setNeedsDisplaySection(section);
}

void MapView::setNeedsDisplayWayPointSurrounding(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return;
    // Each section with a drawn area marks both its ends, so the neighbouring way points are
    // refreshed too. The way point itself follows separately, for it may belong to no section.
    if (_modelController)
        setNeedsDisplaySections(_modelController->sectionsContainingWayPoint(wayPoint.get()));
    setNeedsDisplayWayPoint(wayPoint);
}

void MapView::setNeedsDisplayRoute(const std::shared_ptr<MRRoute> &route)
{
    if (route) {
        _painter.invalidateNetworkLayer();
        setNeedsDisplay();
        // The visible elements hold the route's sections and way points: a path it left stays
        // drawn until they are taken anew.
        _visibleElements.scheduleDeferredUpdateVisibleElements();
    }
}

void MapView::setNeedsDisplayGeoRect(const GeoRect &geoRect)
{
    // Without coordinates in the model a geo rect cannot be placed usefully on the view, so the
    // whole visible part is redrawn.
    if (!_modelController || !_modelController->hasCoordinates()) {
        setNeedsDisplayInRect(visibleRect());
        return;
    }
    const CGRect rect = screenRectForGeoRect(geoRect);
    // All eight numbers are compared exactly. A rect with just one corner at zero is an ordinary
    // one and gets the margin below.
    const bool zeroRect = geoRect.botLeft.x == HVZeroGeoPoint.x && geoRect.botLeft.y == HVZeroGeoPoint.y
                          && geoRect.botLeft.lon == HVZeroGeoPoint.lon && geoRect.botLeft.lat == HVZeroGeoPoint.lat
                          && geoRect.topRight.x == HVZeroGeoPoint.x && geoRect.topRight.y == HVZeroGeoPoint.y
                          && geoRect.topRight.lon == HVZeroGeoPoint.lon && geoRect.topRight.lat == HVZeroGeoPoint.lat;
    if (zeroRect) {
        setNeedsDisplayInRect(rect);
        return;
    }
    const double margin = _settings.valueForScaleWithValue(geoRectInvalidationMargin, true);
    setNeedsDisplayInRect(CGRectInset(rect, -margin, -margin));
}
