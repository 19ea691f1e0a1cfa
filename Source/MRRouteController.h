#pragma once

#include "Platform/Foundation/Object.h"

#include <memory>

class MRModelController;
class MRRoute;
class MRSection;
class MRWayPoint;

// Finds routes through one document's route network: shortest routes over a span tree, routes of
// a target distance and loops, and the route the user lays out click by click. Cheap and
// short-lived; everything runs on the main thread.
class MRRouteController : public platform::Object
{
public:
    // ---- Span tree and shortest routes ----

    // ---- Routes of a target distance and loops ----

    // ---- Layout route and default route names ----

private:
    // ---- fields: span tree ----
    // ---- fields: target distance ----
    // ---- fields: layout route ----
};
