#pragma once

namespace platform {

// The kinds of base map: the numbers are those stored with snapshot options and written into
// snapshot cache names, so they never change. Values beyond these may reach the code from
// stored settings; whoever switches over a map type handles "any other" as well.
enum class MapType : unsigned {
    Standard = 0,
    Satellite = 1,
    Hybrid = 2,
    SatelliteFlyover = 3,
    HybridFlyover = 4,
    MutedStandard = 5,
};

} // namespace platform
