// The geo kit's part of the reset after every test (see TestIsolation.h), linked into the test
// executables of everything that stands on the geo kit.

#include "TestIsolation.h"

#include "GeoFindRouteGraphHopper.h"

namespace HVKitGeoTestIsolation {

const bool registered = [] {
    moraveltest::addResetAfterEachTest([] {
        // The routing provider keeps the request limit, the key and the known elevation areas
        // for the life of the process; each test starts without them.
        GeoFindRouteGraphHopper::resetProcessValuesForTesting();
    });
    return true;
}();

} // namespace HVKitGeoTestIsolation
