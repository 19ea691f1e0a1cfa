/*
 * Builds regions from locations, distances and other regions, and answers containment, overlap and
 * distance questions about them. Most operations turn centre and span into edges with
 * GeoLocationRegionClampedEdges and compare or combine those edges; the ones that build a box
 * return to centre and span through regionBetween. The zero region marks "nothing yet", so
 * extending and uniting test for it before they read any edges. Failed checks are only reported,
 * and the calculation goes on.
 */
#include "GeoLocationRegion.h"

#include "HVDebug.h"

#include <algorithm>
#include <cmath>

namespace {

// Both intervals are closed, so 0..1 and 1..2 meet. The first two tests look for an end of b
// inside a; the third is needed when b encloses a: for a = 2..3 and b = 1..5 neither end of b lies
// in a.
bool intervalsIntersect(double aMin, double aMax, double bMin, double bMax)
{
    return (bMin >= aMin && bMin <= aMax) || (bMax >= aMin && bMax <= aMax) || (aMin >= bMin && aMax <= bMax);
}

// The region from lo to hi on each axis.
GeoLocationRegion regionBetween(double latitudeLow, double latitudeHigh, double longitudeLow, double longitudeHigh)
{
    // The absolute difference and the minimum make the order of each pair irrelevant: 20 and 10
    // give a delta of 10 and a centre of 10 + 5 = 15.
    const double latitudeDelta = std::fabs(latitudeLow - latitudeHigh);
    const double longitudeDelta = std::fabs(longitudeLow - longitudeHigh);
    return {{std::min(latitudeLow, latitudeHigh) + latitudeDelta / 2,
             std::min(longitudeLow, longitudeHigh) + longitudeDelta / 2},
            {latitudeDelta, longitudeDelta}};
}

} // namespace

GeoLocationRegion GeoLocationRegionMakeWithLocations(const QList<platform::Location> &locations)
{
    if (locations.isEmpty())
        return GeoLocationRegionZero;
    // The missing coordinate marks that nothing has been taken yet. The first location then sets
    // both corners, so the marker's own numbers do not stretch the box.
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
    return regionBetween(minimum.latitude, maximum.latitude, minimum.longitude, maximum.longitude);
}

bool GeoLocationCoordinate2DContainedInRegion(CLLocationCoordinate2D p, const GeoLocationRegion &r)
{
    HVEnsure(GeoLocationRegionEquals(r, GeoLocationRegionZero) == 0);
    HVEnsure(GeoLocationCoordinate2DEquals(p, GeoLocationCoordinate2DZero) == 0);
    return GeoLocactionRegionContainsCoordinate(r, p);
}

// The edges are clamped before the test: a region centred at latitude 80 with a delta of 20 ends
// at 85.051125, not 90, so latitude 86 is outside it.
bool GeoLocactionRegionContainsCoordinate(const GeoLocationRegion &region, CLLocationCoordinate2D coordinate)
{
    const GeoLocationRegionEdges edges = GeoLocationRegionClampedEdges(region);
    if (coordinate.longitude < edges.west || coordinate.longitude > edges.east)
        return false;
    return coordinate.latitude >= edges.south && coordinate.latitude <= edges.north;
}

bool GeoLocationRegionContainsCLLocation(const GeoLocationRegion &region, const platform::Location &location)
{
    return GeoLocactionRegionContainsCoordinate(region, location.coordinate());
}

// The regions must meet on both axes. Since edges stop at ±180, a region centred at longitude 179
// and one at -179, each 4 degrees wide, cover 177..180 and -180..-177 and do not intersect.
bool GeoLocationRegionIntersects(const GeoLocationRegion &a, const GeoLocationRegion &b)
{
    const GeoLocationRegionEdges ea = GeoLocationRegionClampedEdges(a);
    const GeoLocationRegionEdges eb = GeoLocationRegionClampedEdges(b);
    return intervalsIntersect(ea.south, ea.north, eb.south, eb.north)
           && intervalsIntersect(ea.west, ea.east, eb.west, eb.east);
}

// The perimeter is the full height and width, so the edges lie half of it from the centre: 1000
// gives about 0.00898 degrees of latitude and 0.01403 of longitude.
GeoLocationRegion GeoLocationRegionMakeWithPerimeter(CLLocationCoordinate2D coordinate, double perimeter)
{
    return {coordinate,
            {perimeter * GeoLocationLatitudeDegreesPerMeter, perimeter * GeoLocationLongitudeDegreesPerMeter}};
}

GeoLocationRegion GeoLocationRegionMakeExtend(const GeoLocationRegion &region, CLLocationCoordinate2D c)
{
    HVEnsure(!GeoLocationCoordinate2DEquals(c, GeoLocationCoordinate2DZero));
    // Without this return the zero region's centre would count as a real point and be drawn into
    // the box.
    if (GeoLocationRegionEquals(region, GeoLocationRegionZero))
        return {c, {0, 0}};
    // Only the region's own edges are clamped here; the coordinate is taken as given, so the
    // result can reach past the latitude limit.
    const GeoLocationRegionEdges edges = GeoLocationRegionClampedEdges(region);
    return regionBetween(std::min(edges.south, c.latitude), std::max(c.latitude, edges.north),
                         std::min(edges.west, c.longitude), std::max(c.longitude, edges.east));
}

GeoLocationRegion GeoLocationRegionMakeUnion(const GeoLocationRegion &a, const GeoLocationRegion &b)
{
    // The other region comes back untouched, even with edges beyond the limits, whereas two real
    // regions are clamped before they are joined.
    if (GeoLocationRegionEquals(a, GeoLocationRegionZero))
        return b;
    if (GeoLocationRegionEquals(b, GeoLocationRegionZero))
        return a;
    const GeoLocationRegionEdges ea = GeoLocationRegionClampedEdges(a);
    const GeoLocationRegionEdges eb = GeoLocationRegionClampedEdges(b);
    // The result is one box and includes any gap between the two: latitudes 10..20 and 30..40
    // become 10..40, centre 25 and delta 30.
    return regionBetween(std::min(ea.south, eb.south), std::max(ea.north, eb.north), std::min(ea.west, eb.west),
                         std::max(ea.east, eb.east));
}

double GeoLocationCoordinate2DDistanceToRegion(CLLocationCoordinate2D p, const GeoLocationRegion &r)
{
    HVEnsure(GeoLocationCoordinate2DEquals(p, GeoLocationCoordinate2DZero) == 0);
    HVEnsure(GeoLocationRegionEquals(r, GeoLocationRegionZero) == 0);
    // This has to come first, because the distances below are measured to the outline and would
    // not be 0 for a point in the interior.
    if (GeoLocationCoordinate2DContainedInRegion(p, r))
        return 0;
    const GeoLocationRegionEdges e = GeoLocationRegionClampedEdges(r);
    const CLLocationCoordinate2D northWest{e.north, e.west};
    const CLLocationCoordinate2D northEast{e.north, e.east};
    const CLLocationCoordinate2D southWest{e.south, e.west};
    const CLLocationCoordinate2D southEast{e.south, e.east};
    // The smallest of the four corner and four side distances wins; GeoLocationFarValue in the
    // list caps the result.
    return std::min({GeoLocationFarValue, GeoLocationCoordinate2DDistance(p, northWest),
                     GeoLocationCoordinate2DDistance(p, northEast), GeoLocationCoordinate2DDistance(p, southWest),
                     GeoLocationCoordinate2DDistance(p, southEast),
                     GeoLocationCoordinate2DDistanceToLine(p, northWest, northEast),
                     GeoLocationCoordinate2DDistanceToLine(p, northEast, southEast),
                     GeoLocationCoordinate2DDistanceToLine(p, southWest, southEast),
                     GeoLocationCoordinate2DDistanceToLine(p, southWest, northWest)});
}

// Each edge is clamped on its own, so the middle of the result can differ from the region's
// centre: centre 84 with delta 4 gives 82..85.051125. A region wholly beyond the limit collapses
// onto it: 87..89 becomes 85.051125 for both south and north.
GeoLocationRegionEdges GeoLocationRegionClampedEdges(const GeoLocationRegion &region)
{
    const double halfLatitude = region.span.latitudeDelta / 2;
    const double halfLongitude = region.span.longitudeDelta / 2;
    return {std::clamp(region.center.latitude - halfLatitude, -GeoLocationLatitudeLimit, GeoLocationLatitudeLimit),
            std::clamp(region.center.latitude + halfLatitude, -GeoLocationLatitudeLimit, GeoLocationLatitudeLimit),
            std::clamp(region.center.longitude - halfLongitude, -180.0, 180.0),
            std::clamp(region.center.longitude + halfLongitude, -180.0, 180.0)};
}
