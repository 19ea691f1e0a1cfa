/*
 * Keeps one track and derives the rest from it: a path in map points that is built once per track,
 * and a thinned path in view points that is rebuilt when the zoom scale or visible rectangle
 * changes. Hit tests and nearest-point queries run on the view-point path, while bounds, region
 * and the polyline come from the map-point path. State flows to the screen through a renderer that
 * the map view holds and the path looks up each time it needs it. The view-based queries therefore
 * need a map view to be set first, and the lookup finds nothing before the renderer exists.
 */
#include "MVPath.h"

#include "HVCollectionValues.h"
#include "HVDebug.h"
#include "MVMapView.h"
#include "MVPathRenderer.h"

#include "Platform/MapKit/PolylineRenderer.h"

#include <cmath>

namespace {

// Exact comparison, in order, of coordinate, altitude and timestamp. Two courses that differ in
// some other property of a location count as the same.
bool sameLocations(const QList<CLLocation> &a, const QList<CLLocation> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].coordinate() != b[i].coordinate() || a[i].altitude() != b[i].altitude() || a[i].timestamp() != b[i].timestamp())
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<MVPath> MVPath::pathWithTrack(const GeoLocationTrackPtr &track,
                                              const std::shared_ptr<platform::Object> &representedObject)
{
    if (!track)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("track")));
    if (!representedObject)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("representedObject")));
    // Without a track an empty list goes on, so the caller still gets a path object, one whose
    // track is null.
    return pathWithCourseLocations(track ? track->locations() : QList<CLLocation>(), representedObject);
}

std::shared_ptr<MVPath> MVPath::pathWithCourseLocations(const QList<CLLocation> &locations,
                                                        const std::shared_ptr<platform::Object> &representedObject)
{
    if (locations.isEmpty())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("locations && locations.count")));
    if (!(locations.size() > 1))
        HVDebugBreak(hvdebug::comparisonText("locations.count", ">", "1", locations.size(), 1));
    auto path = std::make_shared<MVPath>();
    path->setRepresentedObject(representedObject);
    path->setCourse(locations);
    return path;
}

MVPath::MVPath() = default;

QList<CLLocation> MVPath::course() const
{
    return _track ? _track->locations() : QList<CLLocation>();
}

// A course needs two locations to become a track. An empty or single-location list leaves the
// track null, and course() then returns an empty list.
void MVPath::setCourse(const QList<CLLocation> &locations)
{
    // An unchanged course returns before the notifications, so observers of "track" are not woken
    // and both point paths stay cached.
    if (sameLocations(course(), locations))
        return;
    willChangeValueForKey(QStringLiteral("track"));
    // Both cached paths are derived from the track and must go with it; viewPointPath() checks
    // only zoom and visible rectangle and would otherwise return points of the old course.
    _track.reset();
    _mapPointPath.reset();
    _viewPointPath.reset();
    if (locations.size() > 1)
        _track = GeoLocationTrack::trackWithLocations(locations, QString());
    didChangeValueForKey(QStringLiteral("track"));
}

void MVPath::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    setNeedsUpdateRenderer();
}

void MVPath::setSelectionRange(const std::shared_ptr<HVFloatRange> &selectionRange)
{
    // Null stands for a default range, so _selectionRange is never null and can be dereferenced
    // freely.
    const auto range = selectionRange ? selectionRange : std::make_shared<HVFloatRange>();
    if (range == _selectionRange || range->isEqual(_selectionRange.get()))
        return;
    if (range->maxValue() > 1.0)
        HVDebugBreak(hvdebug::comparisonText("selectionRange.maxValue", "<=", "1.0", (long long)range->maxValue(), 1));
    // Stores a copy, so that a caller who later changes the range object passed in does not alter
    // the selection without a renderer update.
    _selectionRange = std::make_shared<HVFloatRange>(range->location(), range->length());
    setNeedsUpdateRenderer();
}

// Returns null without a map view, when the view has no renderer for this path, or when the
// renderer is of another type. The cast picks the Overlay base, the identity under which the map
// view looks the path up.
std::shared_ptr<MVPathRenderer> MVPath::heldRenderer() const
{
    MVMapView *view = mapView();
    if (!view)
        return nullptr;
    return std::dynamic_pointer_cast<MVPathRenderer>(view->rendererForOverlay(static_cast<const platform::Overlay *>(this)));
}

// The highlight lives in the renderer alone; the path keeps no copy, so without a renderer the
// answer is false.
bool MVPath::highlighted() const
{
    const auto renderer = heldRenderer();
    if (!renderer) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("renderer")));
        return false;
    }
    return renderer->highlighted();
}

void MVPath::setHighlighted(bool highlighted)
{
    if (const auto renderer = heldRenderer())
        renderer->setHighlighted(highlighted);
}

void MVPath::setDisplayGradientsOverlay(bool display)
{
    if (_displayGradientsOverlay == display)
        return;
    // Stored even when there is no renderer yet, because updateRenderer() hands the value to one
    // made later.
    _displayGradientsOverlay = display;
    if (const auto renderer = heldRenderer())
        renderer->setDisplayGradientsOverlay(display);
}

std::shared_ptr<MKMapPointPath> MVPath::mapPointPath()
{
    if (!_mapPointPath && _track)
        _mapPointPath = MKMapPointPath::pointPathWithLocations(_track->locations());
    return _mapPointPath;
}

std::shared_ptr<HVCGPointPath> MVPath::viewPointPath()
{
    MVMapView *view = mapView();
    if (!view) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.mapView")));
        return nullptr;
    }
    const auto points = mapPointPath();
    if (!points || points->count() == 0 || !_track)
        return nullptr;
    const double zoomScale = view->zoomScale();
    const platform::MapRect visible = view->visibleMapRect();
    // View points depend on the zoom and on what part of the map is visible, so a scroll alone
    // makes the cached path unusable.
    if (_viewPointPath && _viewPointPathZoomScale == zoomScale && _viewPointPathMapRect == visible)
        return _viewPointPath;
    _viewPointPathZoomScale = zoomScale;
    _viewPointPathMapRect = visible;
    const auto &locations = _track->locations();
    _viewPointPath = HVCGPointPath::pointPathWithCapacity(points->count());
    CGPoint last{};
    // With points at x = 0, 0.6, 1.2, 1.9 and 2.5 on one line, 0, 1.2 and 2.5 join: 0.6 is too
    // near 0, and 1.9 is only 0.7 from 1.2. The result can hold fewer points than the track.
    for (qsizetype i = 0; i < locations.size(); ++i) {
        const CGPoint point = view->convertCoordinateToViewPoint(locations[i].coordinate());
        // The first point starts the path; each later one joins it when it lies more than a point
        // from the last point that joined. (Measured from the track point just before, a track
        // denser than a point per point would leave nothing but its start.)
        if (i == 0 || std::hypot(point.x - last.x, point.y - last.y) > 1.0) {
            _viewPointPath->appendPoint(point);
            last = point;
        }
    }
    return _viewPointPath;
}

GeoLocationRegion MVPath::region()
{
    const auto points = mapPointPath();
    if (!points) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("self.mapPointPath")));
        return GeoLocationRegionZero;
    }
    const platform::MapRect rect = points->mapRect();
    if (platform::mapRectIsNull(rect)) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(MKMapRectIsNull(self.mapPointPath.mapRect))")));
        return GeoLocationRegionZero;
    }
    const platform::CoordinateRegion region = platform::coordinateRegionForMapRect(rect);
    return GeoLocationRegion{region.center, {region.span.latitudeDelta, region.span.longitudeDelta}};
}

CLLocationCoordinate2D MVPath::coordinate()
{
    const auto points = mapPointPath();
    if (!points || points->count() == 0)
        return GeoLocationCoordinate2DZero;
    return platform::coordinateForMapPoint(points->firstMapPoint());
}

platform::MapRect MVPath::boundingMapRect() const
{
    // While there are no points the rectangle stays null, and a later call tries again.
    if (platform::mapRectIsNull(_boundingMapRect)) {
        auto *self = const_cast<MVPath *>(this);
        const auto points = self->mapPointPath();
        if (points && points->count() > 0) {
            // A quarter of the world around the start, whatever the track's extent.
            const MKMapPoint first = points->firstMapPoint();
            const double side = 0.25 * platform::MapWorldWidth;
            _boundingMapRect = {{first.x - side / 2, first.y - side / 2}, {side, side}};
        }
    }
    return _boundingMapRect;
}

CLLocationCoordinate2D MVPath::coordinateAtFraction(double fraction) const
{
    return _track ? _track->coordinateAtCourseFraction(fraction) : GeoLocationCoordinate2DZero;
}

// Without a track this is the projection of the zero coordinate, not a null point.
MKMapPoint MVPath::mapPointAtFraction(double fraction) const
{
    return platform::mapPointForCoordinate(coordinateAtFraction(fraction));
}

// Without a view path the result is the view's origin, which a caller cannot tell from a real
// point there.
CGPoint MVPath::viewPointAtFraction(double fraction)
{
    const auto path = viewPointPath();
    return path ? path->pointAtFraction(fraction) : CGPoint{};
}

double MVPath::fractionForViewPoint(CGPoint viewPoint, double accuracy)
{
    MVMapView *view = mapView();
    if (!view) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.mapView")));
        return HVMissingValue;
    }
    // The hit test in view points comes first and rejects distant points before any conversion to
    // map units.
    if (!hitTestWithViewPoint(viewPoint, accuracy))
        return HVMissingValue;
    const MKMapPoint a = view->convertViewPointToMapPoint(viewPoint);
    const MKMapPoint b = view->convertViewPointToMapPoint(CGPoint{viewPoint.x + accuracy, viewPoint.y});
    // The accuracy is turned into map points by converting a second view point that far to the
    // right and taking half the distance. If 10 view points span 80 map points, mapAccuracy is 40.
    const double mapAccuracy = std::fabs(b.x - a.x) / 2;
    const auto points = mapPointPath();
    // The map-point path measures in metres: the accuracy in map points becomes metres there.
    const double metres = platform::metersBetweenMapPoints(a, MKMapPoint{a.x + mapAccuracy, a.y});
    return points ? points->fractionForMapPoint(a, metres) : HVMissingValue;
}

bool MVPath::hitTestWithViewPoint(CGPoint viewPoint, double accuracy)
{
    const auto path = viewPointPath();
    return path && path->hitTestWithPoint(viewPoint, accuracy);
}

bool MVPath::nearestPointToPoint(CGPoint point, double accuracy, CGPoint *result, double *distance)
{
    const auto path = viewPointPath();
    return path && path->nearestPointToPoint(point, accuracy, result, distance);
}

platform::OverlayRendererPtr MVPath::rendererForMapView(MVMapView *view)
{
    if (!view)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("mapView")));
    // The view must be set before the renderer is used, since heldRenderer() and viewPointPath()
    // reach it through mapView().
    setMapView(view);
    const auto points = mapPointPath();
    platform::Polyline polyline = points && points->asPolyline() ? *points->asPolyline() : platform::Polyline();
    auto renderer = std::make_shared<MVPathRenderer>(std::make_shared<platform::PolylineOverlay>(std::move(polyline)));
    // The new renderer is filled directly, because the map view has not received it yet and
    // setNeedsUpdateRenderer() could not find it.
    updateRenderer(renderer);
    return renderer;
}

void MVPath::setNeedsUpdateRenderer()
{
    if (const auto renderer = heldRenderer())
        updateRenderer(renderer);
}

void MVPath::updateRenderer(const platform::OverlayRendererPtr &renderer)
{
    auto pathRenderer = std::dynamic_pointer_cast<MVPathRenderer>(renderer);
    if (!pathRenderer)
        return;
    if (!_color.isValid())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("color")));
    QColor colour = _color;
    // The line is drawn at half opacity whatever alpha the colour carries; only the local copy
    // changes, so color() still returns what was set.
    colour.setAlphaF(0.5f);
    // The values are handed over inside one synchonized block, so that they change as a group, and
    // the redraw is requested only after the last is in place.
    pathRenderer->synchonized([&] {
        pathRenderer->setTrack(_track);
        pathRenderer->setStrokeColor(colour);
        pathRenderer->setSelectionRange(_selectionRange);
        pathRenderer->setPathType(_pathType);
        pathRenderer->setDisplayGradientsOverlay(_displayGradientsOverlay);
    });
    pathRenderer->setNeedsDisplay();
}

void MVPath::removeFromMapView()
{
    MVElement::removeFromMapView();
    if (MVMapView *view = mapView()) {
        auto self = std::dynamic_pointer_cast<MVPath>(shared_from_this());
        view->removeOverlay(self);
    }
}
