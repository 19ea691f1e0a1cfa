/*
 * Builds a map path once from a route's track and styles it. Nothing here observes the route, so
 * this code does not carry a later change of its track or colour over to the path.
 */
#include "MVPath+TNMapViewAnnotations.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "MVPath.h"
#include "TNRoute.h"

#include <QColor>

namespace TNMapViewAnnotations {

namespace {

constexpr double RouteLineWidthFactor = 0.5;

} // namespace

std::shared_ptr<MVPath> annotationForRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!HVEnsureNotNil(route))
        return nullptr;
    if (!GeoLocationCoordinate2DIsValid(route->coordinateRegion().center))
        hvdebug::fail(HV_CHECK_SITE(false),
                      "#ensure failed for GeoLocationCoordinate2DIsValid(route.coordinateRegion.center)");

    const auto track = route->track();
    // A route without a track gets a path over an empty list, not a null result.
    auto path = MVPath::pathWithCourseLocations(track ? track->locations() : QList<CLLocation>(), route);
    // Scales the values the new path comes with, so a default width of 8 would become 4. The
    // border shrinks by the same factor and keeps its proportion to the line.
    path->setWidth(path->width() * RouteLineWidthFactor);
    path->setBorder(path->border() * RouteLineWidthFactor);
    path->setColor(route->valueForKey(QStringLiteral("color")).value<QColor>());
    path->setRepresentedObject(route);
    return path;
}

} // namespace TNMapViewAnnotations
