// Bringing rectangles, routes, sections and track points into the active area of the map, and
// zooming so that a route fits. These decide whether and where the map moves; the background
// view's scrolling and zooming move it.

#include "MapView.h"

#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

namespace MapViewScrollingFile {
bool hasNoArea(const CGRect &rect)
{
    return rect.size.width <= 0 || rect.size.height <= 0;
}

// Inclusive containment of a degenerate rect's origin, overlap of a proper one.
bool overlapsActiveRect(const CGRect &area, const CGRect &rect)
{
    // Either side being zero makes the rect degenerate, so a section running exactly north-south
    // or east-west is judged by its origin point alone.
    if (rect.size.width == 0 || rect.size.height == 0)
        return CGRectContainsPoint(area, rect.origin);
    return CGRectIntersectsRect(area, rect);
}
} // namespace MapViewScrollingFile

using namespace MapViewScrollingFile;

bool MapView::scrollRectToVisible(const CGRect &rect)
{
    if (_scrollLock.isLockedScroll())
        return false;
    // The comparison uses the area above the bottom bars, inset by 4, and its edges count as
    // inside. With an active area from x 4 to 796, a rect from 4 to 796 needs no move and one from
    // 3 does.
    const CGRect active = activeVisibleRect();
    if (CGRectGetMinX(rect) >= CGRectGetMinX(active) && CGRectGetMinY(rect) >= CGRectGetMinY(active)
        && CGRectGetMaxX(rect) <= CGRectGetMaxX(active) && CGRectGetMaxY(rect) <= CGRectGetMaxY(active))
        return false;
    // The map never lives in a scroll view: there is nothing more for the platform to scroll.
    return true;
}

void MapView::scrollRectToVisibleWithAnimation(const CGRect &rect, bool animated)
{
    if (hasNoArea(rect) || _scrollLock.isLockedScroll())
        return;
    if (animated)
        animatedScrollToRect(rect);
    else
        scrollRectToVisible(rect);
}

void MapView::animatedScrollToRect(const CGRect &rect)
{
    // The rect goes through geographic coordinates because the scrolling itself is done on a
    // GeoRect.
    scrollGeoRectToVisible(geoRectForScreenRect(rect), true);
}

bool MapView::viewRectFitsInView(const CGRect &rect) const
{
    // The rect is multiplied by the drawing scale before the comparison: at scale 2, a rect 300
    // wide needs an active area wider than 600. The test is strict, so nothing fits when
    // activeViewRect has collapsed to CGRectZero.
    const CGRect active = activeViewRect();
    const double scale = _settings.scale();
    return active.size.height > scale * rect.size.height && active.size.width > scale * rect.size.width;
}

void MapView::scrollRouteToVisible(const std::shared_ptr<MRRoute> &route, bool animated)
{
    if (!route || route->isEmpty())
        return;
    // A track that shows anywhere in the view is enough to leave the map alone. Otherwise the
    // start way point is brought in, not the whole route.
    if (const auto track = route->track(); track && track->intersectsWithGeoRect(visibleGeoRect()))
        return;
    if (const auto start = route->startWayPoint())
        scrollGeoRectToVisible(start->geoBounds(), animated);
}

void MapView::scrollSectionToVisible(const std::shared_ptr<MRSection> &section, bool animated)
{
    if (!section || _scrollLock.isLockedScroll())
        return;
    const GeoRect bounds = section->geoBounds();
    const CGRect rect = screenRectForGeoRect(bounds);
    const CGRect active = activeViewRect();
    // A section that is even partly in the active area does not move the map. The steps below run
    // only for one wholly outside it.
    if (CGRectContainsRect(active, rect) || overlapsActiveRect(active, rect))
        return;
    if (viewRectFitsInView(rect)) {
        scrollGeoRectToVisible(bounds, animated);
        return;
    }
    // The section is too large to show whole, so one point has to stand for it. A selected way
    // point belonging to the section comes before its ends.
    if (const auto wayPoint = _elementSelection.anySelectedWayPoint();
        wayPoint && section->containsWayPoint(wayPoint.get())) {
        scrollPointToVisible(wayPoint->screenPositionWithCalibration(_displayGeoRect), animated);
        return;
    }
    const auto start = section->startWayPoint();
    const auto end = section->endWayPoint();
    if (!start && !end)
        return;
    // The end is the default, and the strict comparison below keeps it when both ends are equally
    // far from the map's centre. With one end missing, the other is taken.
    std::shared_ptr<MRWayPoint> nearer = end ? end : start;
    if (start && end && start->distanceToGeoPoint(_centerGeoPoint) < end->distanceToGeoPoint(_centerGeoPoint))
        nearer = start;
    scrollGeoPointToVisible(nearer->geoPosition(), animated);
}

void MapView::scrollSectionsToVisible(const QList<std::shared_ptr<MRSection>> &sections, bool animated)
{
    if (sections.isEmpty())
        return;
    // A single section gets the finer choice between its bounds, the selected way point and its
    // nearer end. Several are treated as one joint rectangle.
    if (sections.size() == 1) {
        scrollSectionToVisible(sections.first(), animated);
        return;
    }
    if (!_modelController)
        return;
    const GeoRect bounds = _modelController->geoBoundsForSections(sections);
    if (!HVGeoRectIntersectsGeoRect(bounds, visibleGeoRect()))
        scrollGeoRectToVisible(bounds, animated);
}

void MapView::scrollTrackPointToVisible(const MRTrackPoint *trackPoint)
{
    if (!trackPoint || _scrollLock.isLockedScroll())
        return;
    const GeoPoint position = trackPoint->geoPosition();
    scrollGeoPointToVisible(position, true);
    // This also hands the position to the model controller as its origin point. With the scroll
    // locked, neither the map nor the last point changes.
    setLastGeoPoint(position);
}

void MapView::zoomToFitRoute(const std::shared_ptr<MRRoute> &route, bool animated)
{
    if (!route)
        return;
    zoomToGeoRect(route->geoBounds(), animated);
}
