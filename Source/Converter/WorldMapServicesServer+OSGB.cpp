// The British National Grid conversion of the WMS server: services whose boxes are in metres of
// the Ordnance Survey's grid (EPSG:27700) get their tile corners through the Survey's published
// formulas — a Helmert transformation from WGS 84 to OSGB36, the conversion back to latitude and
// longitude on the Airy 1830 ellipsoid, and the transverse Mercator projection of the grid. The
// published seven parameters are good to a few metres, which is all a map tile's box needs.

#include "WorldMapServicesServer.h"

#include <cmath>

namespace WorldMapServicesServerOSGB {

constexpr double Pi = 3.141592653589793;
constexpr double DegreesToRadians = Pi / 180.0;

// WGS 84.
constexpr double WGS84A = 6378137.0;
constexpr double WGS84E2 = 0.00669438037928458;

// WGS 84 → OSGB36, with the rotations written into the matrix as the Survey gives them.
constexpr double HelmertTx = -446.448;
constexpr double HelmertTy = 125.157;
constexpr double HelmertTz = -542.06;
constexpr double HelmertS = 0.0000204894;
constexpr double HelmertRx = 7.281901490265231e-7;
constexpr double HelmertRy = 1.1974897923405538e-6;
constexpr double HelmertRz = 4.082616008623402e-6;

// Airy 1830 and the National Grid's projection.
constexpr double AiryA = 6377563.396;
constexpr double AiryB = 6356256.910;
constexpr double AiryE2 = 0.0066705397616;
// a·F0 and b·F0 with the grid's scale factor F0 = 0.9996012717.
constexpr double GridAF0 = 6375020.480988971;
constexpr double GridBF0 = 6353722.490487913;
constexpr double GridPhi0 = 0.8552113334772214; // 49° N
constexpr double GridLambda0 = -2.0 * DegreesToRadians;
constexpr double GridE0 = 400000.0;
constexpr double GridN0 = -100000.0;

// The latitude iteration stops once a step changes it by no more than this (radians).
constexpr double LatitudeIterationTolerance = 0.001;

} // namespace WorldMapServicesServerOSGB

double Marc(double bf0, double n, double phi0, double phi)
{
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double dPhi = phi - phi0;
    const double sPhi = phi + phi0;
    return bf0
        * ((1 + n + 5.0 / 4.0 * n2 + 5.0 / 4.0 * n3) * dPhi
           - (3 * n + 3 * n2 + 21.0 / 8.0 * n3) * std::sin(dPhi) * std::cos(sPhi)
           + (15.0 / 8.0 * n2 + 15.0 / 8.0 * n3) * std::sin(2 * dPhi) * std::cos(2 * sPhi)
           - 35.0 / 24.0 * n3 * std::sin(3 * dPhi) * std::cos(3 * sPhi));
}

GeoPoint WorldMapServicesServer::transformGeoPointToOSGB(const GeoPoint &point)
{
    using namespace WorldMapServicesServerOSGB;

    // Geodetic to Cartesian on WGS 84, at height 0.
    const double phi = point.lat * DegreesToRadians;
    const double lambda = point.lon * DegreesToRadians;
    const double sinPhi = std::sin(phi);
    const double nu = WGS84A / std::sqrt(1 - WGS84E2 * sinPhi * sinPhi);
    const double x = nu * std::cos(phi) * std::cos(lambda);
    const double y = nu * std::cos(phi) * std::sin(lambda);
    const double z = (1 - WGS84E2) * nu * sinPhi;

    // Helmert transformation to OSGB36.
    const double x2 = HelmertTx + (1 + HelmertS) * x + HelmertRz * y - HelmertRy * z;
    const double y2 = HelmertTy - HelmertRz * x + (1 + HelmertS) * y + HelmertRx * z;
    const double z2 = HelmertTz + HelmertRy * x - HelmertRx * y + (1 + HelmertS) * z;

    // Back to latitude and longitude on Airy 1830; ν stays that of the first estimate.
    const double p = std::sqrt(x2 * x2 + y2 * y2);
    double osgbPhi = std::atan(z2 / (p * (1 - AiryE2)));
    const double sinPhi0 = std::sin(osgbPhi);
    const double airyNu = AiryA / std::sqrt(1 - AiryE2 * sinPhi0 * sinPhi0);
    double previous = 2 * Pi;
    // The change shrinks by about e² per step; the bound only guards against input that is not
    // a number, for which the loop would otherwise never see a small change.
    for (int step = 0; step < 100 && std::abs(osgbPhi - previous) > LatitudeIterationTolerance; ++step) {
        previous = osgbPhi;
        osgbPhi = std::atan((z2 + AiryE2 * airyNu * std::sin(previous)) / p);
    }
    const double osgbLambda = std::atan(y2 / x2);

    GeoPoint osgb = point;
    osgb.lat = osgbPhi / DegreesToRadians;
    osgb.lon = osgbLambda / DegreesToRadians;
    return LLtoNE(osgb);
}

GeoPoint WorldMapServicesServer::LLtoNE(const GeoPoint &point)
{
    using namespace WorldMapServicesServerOSGB;

    const double phi = point.lat * DegreesToRadians;
    const double lambda = point.lon * DegreesToRadians;
    const double n = (AiryA - AiryB) / (AiryA + AiryB);
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double tanPhi = std::tan(phi);
    const double tan2 = tanPhi * tanPhi;
    const double tan4 = tan2 * tan2;
    const double cos3 = cosPhi * cosPhi * cosPhi;
    const double cos5 = cos3 * cosPhi * cosPhi;

    const double nu = GridAF0 / std::sqrt(1 - AiryE2 * sinPhi * sinPhi);
    const double rho = GridAF0 * (1 - AiryE2) / std::pow(1 - AiryE2 * sinPhi * sinPhi, 1.5);
    const double eta2 = nu / rho - 1;
    const double dLambda = lambda - GridLambda0;
    const double m = Marc(GridBF0, n, GridPhi0, phi);

    const double i = m + GridN0;
    const double ii = nu / 2 * sinPhi * cosPhi;
    const double iii = nu / 24 * sinPhi * cos3 * (5 - tan2 + 9 * eta2);
    const double iiiA = nu / 720 * sinPhi * cos5 * (61 - 58 * tan2 + tan4);
    const double iv = nu * cosPhi;
    const double v = nu / 6 * cos3 * (nu / rho - tan2);
    const double vi = nu / 120 * cos5 * (5 - 18 * tan2 + tan4 + 14 * eta2 - 58 * tan2 * eta2);

    const double d2 = dLambda * dLambda;
    const double northing = i + ii * d2 + iii * d2 * d2 + iiiA * d2 * d2 * d2;
    const double easting = GridE0 + iv * dLambda + v * d2 * dLambda + vi * d2 * d2 * dLambda;

    GeoPoint projected = point;
    // std::round rounds halves away from zero, as the grid's whole metres are given.
    projected.x = std::round(easting);
    projected.y = std::round(northing);
    return projected;
}

GeoRect WorldMapServicesServer::tileGeoRectForOSGBAtGeoPoint(const GeoPoint &, long)
{
    // No grid-tile geometry is offered for the National Grid: its services are asked by box.
    return HVZeroGeoRect;
}
