#pragma once

#include "GeoUtils.h"

// Tells, without trigonometry per candidate, that positions lie farther than a radius from a
// centre: a position, or every position of a box of longitudes and latitudes. Distances are
// those of GeoUtils::distanceBetweenGeoPoint (great circle on its sphere). The test is
// conservative: it never excludes a position that could lie within the radius, so a search may
// skip what it excludes and must still measure what it does not.
//
// Two lower bounds of the central angle t between positions 1 and 2 give the reach: t is at
// least the difference of latitudes, and hav(t) = hav(dlat) + cos(lat1) cos(lat2) hav(dlon) is at
// least cos²(m) hav(dlon) where m bounds both |latitudes|. So a latitude difference above the
// radius's angle, or a longitude difference above 2 asin(sin(radius angle / 2) / cos(m)), puts a
// position out of reach. The longitude bound holds only up to the latitude m the reach was made
// for; beyond it only the latitude bound is used. A centimetre is added to the radius, far more
// than the rounding of the measured distances.
class HVGeoReach
{
public:
    // The reach of the radius (metres) around the centre, for positions up to the latitude
    // (degrees, either hemisphere) given; a centre without valid coordinates excludes nothing.
    HVGeoReach(const GeoPoint &centre, double radius, double maximumLatitude);

    // Whether the position lies out of reach; positions without valid coordinates never do.
    bool excludes(double longitude, double latitude) const;
    bool excludes(const GeoPoint &position) const { return excludes(position.lon, position.lat); }
    // Whether every position of the box (longitudes west to east, latitudes south to north)
    // lies out of reach; a box without valid corners is never excluded.
    bool excludesBox(double west, double south, double east, double north) const;
    bool excludesBox(const GeoRect &box) const;

    // Whether every position of one box lies farther than the radius (metres) from every
    // position of the other; boxes without valid corners are never apart.
    static bool boxesApart(const GeoRect &box, const GeoRect &otherBox, double radius);

private:
    HVGeoReach() = default;
    // The reach of the radius for positions up to the latitude; NO when it cannot be bounded.
    bool measure(double radius, double maximumLatitude);
    // Degrees from the centre to the nearest and farthest longitude of what is tested, to its
    // nearest latitude, and the largest |latitude| in it.
    bool excludesGaps(double longitudeGap, double farthestLongitudeGap, double latitudeGap,
                      double farthestLatitude) const;

    bool _usable = false;
    double _longitude = 0;
    double _latitude = 0;
    double _latitudeReach = 0;
    double _longitudeReach = 0;
    bool _hasLongitudeReach = false;
    double _maximumLatitude = 0;
};
