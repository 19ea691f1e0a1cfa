#pragma once

#include "GeoUtils.h"

// What every element of the route network with a place answers: its position and the rectangle
// that spatial queries and redraws use for it. Track points and sections adopt it.
class MRPositionable
{
public:
    virtual ~MRPositionable() = default;

    virtual GeoPoint geoPosition() const = 0;
    virtual void setGeoPosition(const GeoPoint &geoPosition) = 0;
    virtual GeoRect geoBounds() const = 0;
};
