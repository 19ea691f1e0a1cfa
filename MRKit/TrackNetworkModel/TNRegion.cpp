/*
 * Maps coordinates and regions to tiles of a fixed grid, and builds the predicates that find
 * stored tiles by column and row. A look-up typically turns a region, widened first if nearby
 * objects matter, into lower and upper tile bounds and passes these to the between predicate.
 * Column and row are stored under the longitude and latitude keys as tile numbers, not degrees.
 * Rows count from the north, so a northern edge gives the smaller row.
 */
#include "TNRegion.h"

#include "GeoLocationPixelProjection.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>
#include <cmath>

namespace TNRegionFile {

const auto registration = platform::ClassRegistration<TNRegion, HVAbstractManagedObject>(QStringLiteral("TNRegion"));

const QString longitudeKey = QStringLiteral("regionLongitude_i");
const QString latitudeKey = QStringLiteral("regionLatitude_i");

} // namespace TNRegionFile

using namespace TNRegionFile;

GeoLocationIndexCoordinate TNRegion::indexCoordinateForCoordinate(CLLocationCoordinate2D coordinate)
{
    GeoLocationIndexCoordinate index =
        GeoLocationPixelProjection::sharedInstance().tileIndexCoordinateForLocation(coordinate, ZoomLevel);
    // Keeps column and row within 0 to 8191, so a computed column of 8192 becomes 8191 and still
    // names a tile of the grid.
    index.x = std::clamp<std::int64_t>(index.x, 0, TilesPerSide - 1);
    index.y = std::clamp<std::int64_t>(index.y, 0, TilesPerSide - 1);
    index.z = ZoomLevel;
    return index;
}

bool TNRegion::getIndexCoordinateBoundsForRegion(const GeoLocationRegion &region, GeoLocationIndexCoordinate *lowerIndexCoordinateRef,
                                                 GeoLocationIndexCoordinate *upperIndexCoordinateRef)
{
    const bool hasLower = HVEnsureNotNil(lowerIndexCoordinateRef);
    const bool hasUpper = HVEnsureNotNil(upperIndexCoordinateRef);
    // Edges are cut at the map's limits, not wrapped: a region centred on longitude 179 with a
    // span of 4 runs from 177 to 180.
    auto latitude = [](double value) { return std::clamp(value, -GeoLocationLatitudeLimit, GeoLocationLatitudeLimit); };
    auto longitude = [](double value) { return std::clamp(value, -180.0, 180.0); };
    const double south = latitude(region.center.latitude - region.span.latitudeDelta / 2);
    const double north = latitude(region.center.latitude + region.span.latitudeDelta / 2);
    const double west = longitude(region.center.longitude - region.span.longitudeDelta / 2);
    const double east = longitude(region.center.longitude + region.span.longitudeDelta / 2);
    const GeoLocationIndexCoordinate southWest = indexCoordinateForCoordinate({south, west});
    const GeoLocationIndexCoordinate northEast = indexCoordinateForCoordinate({north, east});
    if (hasLower) {
        // The south-west corner has the larger row and the north-east corner the smaller one, so
        // lower and upper are chosen per axis rather than per corner. Just x and y are written; z
        // keeps the caller's value.
        lowerIndexCoordinateRef->x = std::min(southWest.x, northEast.x);
        lowerIndexCoordinateRef->y = std::min(southWest.y, northEast.y);
    }
    if (hasUpper) {
        upperIndexCoordinateRef->x = std::max(southWest.x, northEast.x);
        upperIndexCoordinateRef->y = std::max(southWest.y, northEast.y);
    }
    return true;
}

platform::PredicatePtr TNRegion::predicateForIndexCoordinate(GeoLocationIndexCoordinate index)
{
    // Keys and values alternate in the argument list, latitude with the row y first, then
    // longitude with the column x.
    return platform::Predicate::withFormat(QStringLiteral("%K == %ld AND %K == %ld"),
                                           {latitudeKey, qint64(index.y), longitudeKey, qint64(index.x)});
}

platform::PredicatePtr TNRegion::predicateForBetweenIndexCoordinate(GeoLocationIndexCoordinate lower,
                                                                     GeoLocationIndexCoordinate upper)
{
    // Both bounds are inclusive, so equal bounds select one tile. Lower must not exceed upper on
    // either axis, or nothing matches.
    return platform::Predicate::withFormat(QStringLiteral("%K >= %ld AND %K <= %ld AND %K >= %ld AND %K <= %ld"),
                                           {latitudeKey, qint64(lower.y), latitudeKey, qint64(upper.y), longitudeKey,
                                            qint64(lower.x), longitudeKey, qint64(upper.x)});
}

platform::PredicatePtr TNRegion::predicateForEmptyRegions()
{
    // Tests the same three relations as isEmpty; the two must change together.
    return platform::Predicate::withFormat(QStringLiteral("locations.@count == 0 AND paths.@count == 0 AND routes.@count == 0"));
}

GeoLocationIndexCoordinate TNRegion::indexCoordinate() const
{
    // z is 0 here but 13 from indexCoordinateForCoordinate, so compare x and y when matching the
    // two.
    return {valueForKey(longitudeKey).toLongLong(), valueForKey(latitudeKey).toLongLong(), 0};
}

void TNRegion::setIndexCoordinate(GeoLocationIndexCoordinate index)
{
    setValueForKey(int(index.x), longitudeKey);
    setValueForKey(int(index.y), latitudeKey);
}

GeoLocationRegion TNRegion::region() const
{
    const GeoLocationIndexCoordinate index = indexCoordinate();
    const auto &projection = GeoLocationPixelProjection::sharedInstance();
    const double west = 256.0 * double(index.x);
    const double east = 256.0 * double(index.x + 1);
    // Rows are flipped because they count from the north while this pixel axis grows northwards:
    // row 0 spans pixels 2096896 to 2097152, the top 256 of 8192 × 256.
    const double north = 256.0 * double(TilesPerSide - index.y);
    const double south = 256.0 * double(TilesPerSide - index.y - 1);
    const CLLocationCoordinate2D a = projection.coordinateForPixelCoordinate({west, south, ZoomLevel});
    const CLLocationCoordinate2D b = projection.coordinateForPixelCoordinate({east, north, ZoomLevel});
    const GeoLocationSpan span{std::abs(b.latitude - a.latitude), std::abs(b.longitude - a.longitude)};
    // The centre is the midpoint in degrees, so centre plus or minus half the span gives the
    // tile's edges back.
    return {{std::min(a.latitude, b.latitude) + span.latitudeDelta / 2, std::min(a.longitude, b.longitude) + span.longitudeDelta / 2},
            span};
}

bool TNRegion::isEmpty() const
{
    return objectsForKey(QStringLiteral("locations")).isEmpty() && objectsForKey(QStringLiteral("paths")).isEmpty()
           && objectsForKey(QStringLiteral("routes")).isEmpty();
}

GeoLocationRegion TNRegion::regionWidenedByAtLeastMetres(const GeoLocationRegion &region, double metres)
{
    constexpr double degreesPerMetre = 1.0 / 110000.0;
    const double latitudeSpan = std::abs(region.span.latitudeDelta);
    // The factor 1.1 and the tiny constant are margin on top of the degree estimate: 110 m gives
    // 0.001101° on each side. Negative metres count as zero.
    const double widerLatitude = std::max(metres, 0.0) * degreesPerMetre * 1.1 + 1e-6;
    // Degrees of longitude are shortest at the latitude farthest from the equator, so the cosine
    // is taken there, with the latitude widening included. At 60° it is 0.5, and 110 m becomes
    // about 0.002201° of longitude.
    const double farthest = std::min(90.0, std::abs(region.center.latitude) + latitudeSpan / 2 + widerLatitude);
    const double cosine = std::cos(farthest * M_PI / 180.0);
    // Beyond roughly 89.4° the cosine falls to 0.01 or less and the division would grow without
    // useful bound, so the full circle is used.
    const double widerLongitude = cosine > 0.01 ? std::max(metres, 0.0) * degreesPerMetre * 1.1 / cosine + 1e-6 : 360.0;
    return {region.center, {latitudeSpan + 2 * widerLatitude, std::min(360.0, std::abs(region.span.longitudeDelta) + 2 * widerLongitude)}};
}
