#pragma once

#include "GeoUtils.h"

namespace geoviewtest {

// Frankfurt: far from the zero meridian and the equator, where coordinates of 0 are invalid.
inline GeoPoint frankfurt()
{
    return HVMakeGeoPoint(0, 0, 8.6821, 50.1109);
}

} // namespace geoviewtest
