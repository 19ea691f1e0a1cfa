#include "GeoAltitudeItem.h"

#include "GeoLocationCoordinate2D.h"

GeoAltitudeItem::GeoAltitudeItem()
    : _altitude(GeoLocationUndefinedValue)
{
}

void GeoAltitudeItem::dispose()
{
    _completionBlock = nullptr;
}
