#pragma once

#include <memory>

class MVPath;
class TNRoute;

// Map paths of the map kit made from the track network's routes.
namespace TNMapViewAnnotations {

// A path over the locations of the route's track, in the route's colour, with half the path's
// line and border widths (routes are drawn thinner than the tracks a map shows on its own), and
// the route as its represented object. Nil for no route; a route whose region has no valid
// centre is reported and still drawn.
std::shared_ptr<MVPath> annotationForRoute(const std::shared_ptr<TNRoute> &route);

} // namespace TNMapViewAnnotations
