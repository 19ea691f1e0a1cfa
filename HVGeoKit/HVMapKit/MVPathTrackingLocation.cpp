/*
 * Turns a fraction of a path's course into a map position and an arrow direction. Setting the
 * fraction puts the stored coordinate back to zero and announces the change; the next read of the
 * coordinate asks the path's track for the new place. The heading is worked out afresh on each
 * call from the path's points in the view. The path is held weakly and may go first: reads then
 * fall back to the stored coordinate, a heading of 0 or a null view path.
 */
#include "MVPathTrackingLocation.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "HVCGPointPath.h"
#include "HVDebug.h"
#include "HVNumericFunctions.h"
#include "MVMapView.h"
#include "MVPath.h"
#include "MVPathTrackingLocationView.h"

#include "Platform/MapKit/RoadWidth.h"

#include <algorithm>
#include <cmath>

namespace {

// The zoom scale whose road width the look-ahead is measured against.
constexpr double LookAheadZoomScale = 21.0;

} // namespace

MVPathTrackingLocation::MVPathTrackingLocation(const std::shared_ptr<MVPath> &path, std::uint64_t type)
    : _path(path)
    , _coordinate(GeoLocationCoordinate2DZero)
    , _trackingLocationType(type)
{
    if (!path)
        HVDebugBreak(QStringLiteral("#ensure failed for path != nil"));
}

platform::LocationCoordinate2D MVPathTrackingLocation::coordinate() const
{
    // Zero stands for a position not computed yet and is meant to fail this check. A valid
    // coordinate given to setCoordinate() passes it and is returned until the fraction changes.
    if (GeoLocationCoordinate2DIsValid(_coordinate))
        return _coordinate;
    const auto path = _path.lock();
    if (path && path->track())
        _coordinate = path->track()->coordinateAtCourseFraction(_fraction);
    return _coordinate;
}

void MVPathTrackingLocation::setCoordinate(platform::LocationCoordinate2D coordinate)
{
    if (GeoLocationCoordinate2DEquals(_coordinate, coordinate))
        return;
    willChangeValueForKey(QStringLiteral("coordinate"));
    _coordinate = coordinate;
    didChangeValueForKey(QStringLiteral("coordinate"));
    coordinateDidChange();
}

void MVPathTrackingLocation::invalidateCoordinate()
{
    willChangeValueForKey(QStringLiteral("coordinate"));
    _coordinate = GeoLocationCoordinate2DZero;
    didChangeValueForKey(QStringLiteral("coordinate"));
    // The map view reads the coordinate again and places the badge at the recomputed position.
    coordinateDidChange();
}

void MVPathTrackingLocation::setFraction(double fraction)
{
    if (_path.expired())
        HVDebugBreak(QStringLiteral("#ensure failed for _path != nil"));
    // NaN never equals anything, so it always counts as a change.
    if (fraction == _fraction)
        return;
    // Stored before the notifications go out, since an observer that reads the coordinate during
    // them gets it computed from this field.
    _fraction = fraction;
    invalidateCoordinate();
    setNeedsUpdateAnnotationView();
}

double MVPathTrackingLocation::headingDirection() const
{
    const auto path = _path.lock();
    MVMapView *map = mapView();
    if (!path || !map)
        return 0;
    // The look-ahead step shrinks as the road width at the map's zoom scale grows: equal widths
    // give 0.01 of the course, a width four times the reference gives 0.0025.
    const double r = platform::roadWidthAtZoomScale(LookAheadZoomScale) / platform::roadWidthAtZoomScale(map->zoomScale()) / 100;
    const CGPoint p1 = path->viewPointAtFraction(_fraction);
    const CGPoint p2 = path->viewPointAtFraction(std::min(_fraction + r, 1.0));
    return HVAngleBetweenVectors(p1.x, p1.y, p1.x, p1.y - 100, p2.x, p2.y);
}

std::shared_ptr<HVCGPointPath> MVPathTrackingLocation::viewPointPath() const
{
    const auto path = _path.lock();
    return path ? path->viewPointPath() : nullptr;
}

platform::AnnotationView *MVPathTrackingLocation::createAnnotationViewForMapView(MVMapView *mapView)
{
    if (!mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for mapView != nil"));
    // The heading and the view updates find the map view through mapView(), so it has to be set
    // before the new view is used.
    setMapView(mapView);
    auto self = std::dynamic_pointer_cast<MVPathTrackingLocation>(shared_from_this());
    return new MVPathTrackingLocationView(self, ReuseIdentifier, _trackingLocationType);
}

void MVPathTrackingLocation::setNeedsUpdateAnnotationView()
{
    MVMapView *map = mapView();
    if (platform::AnnotationView *view = map ? map->viewForAnnotation(this) : nullptr)
        updateAnnotationView(view);
}

void MVPathTrackingLocation::updateAnnotationView(platform::AnnotationView *annotationView)
{
    if (annotationView)
        annotationView->update();
}

void MVPathTrackingLocation::removeFromMapView()
{
    MVElement::removeFromMapView();
    if (MVMapView *map = mapView())
        map->removeAnnotation(std::dynamic_pointer_cast<platform::Annotation>(shared_from_this()));
}
