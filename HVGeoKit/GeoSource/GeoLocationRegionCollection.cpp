/*
 * Converts regions to rectangles in degrees and leaves storing, overlap tests and merging to one
 * HVCGRectCollection obtained in the constructor. Each operation checks that pointer first; if it
 * is null, this is reported and the call does nothing, or returns false or an empty icon.
 */
#include "GeoLocationRegionCollection.h"

#include "HVCGRectCollection.h"
#include "HVDebug.h"
#include "HVGeometry.h"

namespace {

CGRect rectForRegion(const GeoLocationRegion &region)
{
    return CGRectMakeWithCenterAndSize({region.center.longitude, region.center.latitude},
                                       {region.span.longitudeDelta, region.span.latitudeDelta});
}

} // namespace

GeoLocationRegionCollection::GeoLocationRegionCollection()
    : _collection(HVCGRectCollection::collection())
{
}

void GeoLocationRegionCollection::addRegion(const GeoLocationRegion &region)
{
    HVEnsure(GeoLocationRegionIsValid(region));
    if (!HVEnsureNotNil(_collection))
        return;
    _collection->addRect(rectForRegion(region));
}

bool GeoLocationRegionCollection::intersectsRegion(const GeoLocationRegion &region) const
{
    if (!HVEnsureNotNil(_collection))
        return false;
    return _collection->intersectsRect(rectForRegion(region));
}

void GeoLocationRegionCollection::unionRegion(const GeoLocationRegion &region)
{
    if (!HVEnsureNotNil(_collection))
        return;
    _collection->unionRect(rectForRegion(region));
}

QIcon GeoLocationRegionCollection::debugQuickLookObject() const
{
    if (!HVEnsureNotNil(_collection))
        return {};
    return _collection->debugQuickLookObject();
}
