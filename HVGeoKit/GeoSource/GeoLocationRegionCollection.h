#pragma once

#include "GeoLocationRegion.h"

#include <QIcon>

#include <memory>

class HVCGRectCollection;

// Regions remembered as plane rectangles (x longitude, y latitude, not clamped), to ask whether a
// new region overlaps one already covered and to merge overlapping ones. Not synchronised.
class GeoLocationRegionCollection
{
public:
    GeoLocationRegionCollection();

    // An invalid region is reported and still added.
    void addRegion(const GeoLocationRegion &region);
    bool intersectsRegion(const GeoLocationRegion &region) const;
    // Merges the region with every stored one it overlaps.
    void unionRegion(const GeoLocationRegion &region);
    QIcon debugQuickLookObject() const;

private:
    std::shared_ptr<HVCGRectCollection> _collection;
};
