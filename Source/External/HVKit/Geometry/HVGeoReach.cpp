#include "HVGeoReach.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The sphere of GeoUtils::distanceWithWGS84ProjectionFor.
constexpr double ReachEarthRadiusMetres = 6378.137 * 1000;
// Added to every radius: the measured distances round by far less.
constexpr double ReachRadiusMargin = 0.01;

constexpr double reachDegrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

constexpr double reachRadians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

bool hasReachableCoordinates(double longitude, double latitude)
{
    return longitude >= -180 && longitude <= 180 && latitude >= -90 && latitude <= 90;
}

} // namespace

HVGeoReach::HVGeoReach(const GeoPoint &centre, double radius, double maximumLatitude)
{
    if (!HVIsValidWGSGeoPoint(centre) || std::isnan(maximumLatitude))
        return;
    _longitude = centre.lon;
    _latitude = centre.lat;
    _usable = measure(radius, std::max(std::fabs(maximumLatitude), std::fabs(centre.lat)));
}

bool HVGeoReach::measure(double radius, double maximumLatitude)
{
    if (!(radius >= 0) || std::isnan(maximumLatitude))
        return false;
    const double angle = (radius + ReachRadiusMargin) / ReachEarthRadiusMetres;
    // A quarter of the globe or more: the bounds are not worth their while.
    if (!(angle < std::numbers::pi / 2))
        return false;
    _latitudeReach = reachDegrees(angle);
    _maximumLatitude = std::min(90.0, maximumLatitude);
    const double cosine = std::cos(reachRadians(_maximumLatitude));
    // Near the poles every longitude may be in reach.
    if (cosine > 0 && std::sin(angle / 2) < cosine) {
        _hasLongitudeReach = true;
        _longitudeReach = reachDegrees(2 * std::asin(std::sin(angle / 2) / cosine));
    }
    return true;
}

bool HVGeoReach::excludesGaps(double longitudeGap, double farthestLongitudeGap, double latitudeGap,
                              double farthestLatitude) const
{
    if (latitudeGap > _latitudeReach)
        return true;
    // The longitude bound needs both latitudes within the maximum, and every difference of
    // longitudes the shorter way round (where hav grows with it).
    return _hasLongitudeReach && farthestLatitude <= _maximumLatitude && farthestLongitudeGap <= 180
           && longitudeGap > _longitudeReach;
}

bool HVGeoReach::excludes(double longitude, double latitude) const
{
    if (!_usable || !hasReachableCoordinates(longitude, latitude))
        return false;
    const double longitudeGap = std::fabs(longitude - _longitude);
    return excludesGaps(longitudeGap, longitudeGap, std::fabs(latitude - _latitude), std::fabs(latitude));
}

bool HVGeoReach::excludesBox(double west, double south, double east, double north) const
{
    if (!_usable || !hasReachableCoordinates(west, south) || !hasReachableCoordinates(east, north) || west > east
        || south > north)
        return false;
    const double longitudeGap = std::max({0.0, west - _longitude, _longitude - east});
    const double latitudeGap = std::max({0.0, south - _latitude, _latitude - north});
    const double farthestLongitudeGap = std::max(std::fabs(west - _longitude), std::fabs(east - _longitude));
    return excludesGaps(longitudeGap, farthestLongitudeGap, latitudeGap, std::max(std::fabs(south), std::fabs(north)));
}

bool HVGeoReach::excludesBox(const GeoRect &box) const
{
    return excludesBox(box.botLeft.lon, box.botLeft.lat, box.topRight.lon, box.topRight.lat);
}

bool HVGeoReach::boxesApart(const GeoRect &box, const GeoRect &otherBox, double radius)
{
    const GeoRect boxes[] = {box, otherBox};
    for (const GeoRect &b : boxes) {
        if (!hasReachableCoordinates(b.botLeft.lon, b.botLeft.lat) || !hasReachableCoordinates(b.topRight.lon, b.topRight.lat)
            || b.botLeft.lon > b.topRight.lon || b.botLeft.lat > b.topRight.lat)
            return false;
    }
    // The reach of the radius from the nearest corner of the other box, for every latitude of
    // both boxes: a position of the box is as far from the other box as from that reach's centre
    // at least, along each axis.
    const double farthestLatitude = std::max({std::fabs(box.botLeft.lat), std::fabs(box.topRight.lat),
                                              std::fabs(otherBox.botLeft.lat), std::fabs(otherBox.topRight.lat)});
    const double latitudeGap = std::max({0.0, box.botLeft.lat - otherBox.topRight.lat, otherBox.botLeft.lat - box.topRight.lat});
    const double longitudeGap = std::max({0.0, box.botLeft.lon - otherBox.topRight.lon, otherBox.botLeft.lon - box.topRight.lon});
    const double farthestLongitudeGap = std::max(box.topRight.lon - otherBox.botLeft.lon, otherBox.topRight.lon - box.botLeft.lon);
    HVGeoReach reach;
    if (!reach.measure(radius, farthestLatitude))
        return false;
    return reach.excludesGaps(longitudeGap, farthestLongitudeGap, latitudeGap, farthestLatitude);
}
