#pragma once

#include "TBDebugOptionGroup.h"

// The "Routing" group of the debug menu: switches of the route finder and its providers, each
// added by the module it belongs to.
class dbgRoutingGroup : public TBDebugOptionGroup
{
public:
    dbgRoutingGroup() = default;

    static platform::ClassRegistration<dbgRoutingGroup, TBDebugOptionGroup> &classRegistration();

    // "GraphHopperAPILimitReached": the web provider answers as if its service had reported its
    // request limit (added by GeoFindRouteGraphHopper).
    void createOptiondbgGeoFindRouteGraphHopperAPILimitReached();
};
