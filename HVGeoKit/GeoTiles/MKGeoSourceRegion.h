#pragma once

#include "CGGeometry.h"
#include "GeoLocationIndexCoordinate.h"
#include "GeoLocationRegion.h"

// A block of tiles that a snapshot source renders or answers: the map region it covers, the
// requested tile as centre with the block's width and height in tiles, and its size at 256 points
// a tile. A plain value.
struct MKGeoSourceRegion
{
    GeoLocationRegion geoRegion = GeoLocationRegionZero;
    GeoLocationIndexRegion indexRegion = GeoLocationIndexRegionZero;
    CGSize pointSize;
};
