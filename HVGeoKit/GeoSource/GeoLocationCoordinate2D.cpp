#include "GeoLocationCoordinate2D.h"

#include "HVCGGeometry.h"
#include "HVDebug.h"

#include <algorithm>
#include <cmath>

namespace {

// The sphere of the kit's distances, in metres.
constexpr double GeoLocationSphereRadius = 6378.137 * 1000;

double sphereRadians(double degrees)
{
    return degrees * 3.141592653589793 / 180;
}

CGPoint planePoint(CLLocationCoordinate2D coordinate)
{
    return {coordinate.latitude, coordinate.longitude};
}

} // namespace

double GeoLocationCoordinate2DDistance(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    HVEnsure(GeoLocationCoordinate2DEquals(a, GeoLocationCoordinate2DZero) == 0);
    HVEnsure(GeoLocationCoordinate2DEquals(b, GeoLocationCoordinate2DZero) == 0);
    if (GeoLocationCoordinate2DEquals(a, b))
        return 0;
    const double phi1 = sphereRadians(a.latitude);
    const double phi2 = sphereRadians(b.latitude);
    const double deltaLambda = sphereRadians(a.longitude) - sphereRadians(b.longitude);
    // Rounding can carry the cosine just past 1 or -1 (nearly equal or antipodal points),
    // whose acos is NaN.
    const double cosine = std::clamp(
        std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(deltaLambda), -1.0, 1.0);
    return std::acos(cosine) * GeoLocationSphereRadius;
}

double GeoLocationCoordinate2DStepDistance(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    HVEnsure(GeoLocationCoordinate2DEquals(a, GeoLocationCoordinate2DZero) == 0);
    HVEnsure(GeoLocationCoordinate2DEquals(b, GeoLocationCoordinate2DZero) == 0);
    if (a.latitude == b.latitude && a.longitude == b.longitude)
        return 0;
    // The haversine form: the cosine form above loses the size of steps of centimetres.
    const double halfLatitude = std::sin((sphereRadians(b.latitude) - sphereRadians(a.latitude)) / 2);
    const double halfLongitude = std::sin((sphereRadians(b.longitude) - sphereRadians(a.longitude)) / 2);
    const double h = halfLatitude * halfLatitude
                     + std::cos(sphereRadians(a.latitude)) * std::cos(sphereRadians(b.latitude)) * halfLongitude
                           * halfLongitude;
    return 2 * GeoLocationSphereRadius * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

double GeoLocationCoordinate2DDistanceToLine(CLLocationCoordinate2D c, CLLocationCoordinate2D a,
                                             CLLocationCoordinate2D b)
{
    HVEnsure(GeoLocationCoordinate2DEquals(c, GeoLocationCoordinate2DZero) == 0);
    HVEnsure(GeoLocationCoordinate2DEquals(a, GeoLocationCoordinate2DZero) == 0);
    HVEnsure(GeoLocationCoordinate2DEquals(b, GeoLocationCoordinate2DZero) == 0);
    if (GeoLocationCoordinate2DEquals(a, b))
        return GeoLocationCoordinate2DDistance(c, a);
    const double factor =
        HVCGPointFactorForOrthognalCrossingPointForPointOnLine(planePoint(c), planePoint(a), planePoint(b));
    // The end points themselves are not measured: the distance to a region finds them through
    // its corners.
    if (factor < 0 || factor > 1)
        return GeoLocationFarValue;
    const CGPoint foot = HVCGPointOnVectorAtFactor(planePoint(a), planePoint(b), factor);
    return GeoLocationCoordinate2DDistance(c, {foot.x, foot.y});
}
