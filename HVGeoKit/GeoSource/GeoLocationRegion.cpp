#include "GeoLocationRegion.h"

#include "HVDebug.h"

#include <algorithm>
#include <cmath>

GeoLocationRegion GeoLocationRegionMakeWithLocations(const QList<platform::Location> &locations)
{
    if (locations.isEmpty())
        return GeoLocationRegionZero;
    CLLocationCoordinate2D minimum = GeoLocationCoordinate2DZero;
    CLLocationCoordinate2D maximum = GeoLocationCoordinate2DZero;
    for (const platform::Location &location : locations) {
        const CLLocationCoordinate2D coordinate = location.coordinate();
        HVEnsure(GeoLocationCoordinate2DEquals(coordinate, GeoLocationCoordinate2DZero) == 0);
        if (GeoLocationCoordinate2DEquals(minimum, GeoLocationCoordinate2DZero)) {
            minimum = coordinate;
            maximum = coordinate;
            continue;
        }
        minimum = {std::min(minimum.latitude, coordinate.latitude), std::min(minimum.longitude, coordinate.longitude)};
        maximum = {std::max(maximum.latitude, coordinate.latitude), std::max(maximum.longitude, coordinate.longitude)};
    }
    const GeoLocationSpan span{std::fabs(maximum.latitude - minimum.latitude),
                               std::fabs(maximum.longitude - minimum.longitude)};
    return {{std::min(minimum.latitude, maximum.latitude) + span.latitudeDelta / 2,
             std::min(minimum.longitude, maximum.longitude) + span.longitudeDelta / 2},
            span};
}
