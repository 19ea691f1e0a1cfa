#include "GeoUtils.h"

#include "HVCGGeometry.h"
#include "HVDebug.h"
#include "HVGeometry.h"
#include "HVShape.h"
#include "Value+HVKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/MapKit/MapGeometry.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The source file the kit's failure reports name.
constexpr const char *GeoUtilsSourceFile = "External/HVKit/Geometry/GeoUtils";

// Some checks hand a plain description straight to the platform's assertion handler, which
// raises; nothing is logged before.
[[noreturn]] void raiseAssertion(const char *method, long line, const char *description)
{
    platform::AssertionHandler::current().handleFailure(QString::fromLatin1(method), QStringLiteral("GeoUtils"),
                                                        QString::fromLatin1(GeoUtilsSourceFile), line,
                                                        QString::fromLatin1(description));
    // The handler raises; the compiler cannot see that through the virtual call.
    Q_UNREACHABLE();
}

// The smallest range holding both (neither empty).
NSRange coveringRange(NSRange a, NSRange b)
{
    const std::size_t location = std::min(a.location, b.location);
    return NSMakeRange(location, std::max(NSMaxRange(a), NSMaxRange(b)) - location);
}

} // namespace

// ---- Exported record functions ----

CGRect HVScreenRectFromGeoRect(const GeoRect &r)
{
    return HVMakeRectWithValues(r.botLeft.x, r.botLeft.y, r.topRight.x, r.topRight.y);
}

bool HVIsIntersectingGeoRange(const GeoRange &a, const GeoRange &b)
{
    const std::size_t start = std::max(a.range.location, b.range.location);
    const std::size_t end = std::min(NSMaxRange(a.range), NSMaxRange(b.range));
    return end > start;
}

bool HVIsEqualGeoRange(const GeoRange &a, const GeoRange &b)
{
    return a.range == b.range && std::fabs(a.geoLocation.lat - b.geoLocation.lat) < HVGeoCoordinateTolerance
           && std::fabs(a.geoLocation.lon - b.geoLocation.lon) < HVGeoCoordinateTolerance && a.segment == b.segment
           && a.edge == b.edge;
}

GeoRange HVMakeGeoRangeWithLocationAtIndex(const GeoPoint &location, std::size_t index, bool isEdge)
{
    GeoRange result = HVZeroGeoRange;
    result.range = NSMakeRange(index, 1);
    result.geoLocation = location;
    if (isEdge)
        result.edge = index;
    else
        result.segment = index;
    return result;
}

GeoRange HVUnionGeoRange(const GeoRange &a, const GeoRange &b)
{
    if (HVIsEmptyGeoRange(b))
        return a;
    if (HVIsEmptyGeoRange(a))
        return b;
    GeoRange result = HVZeroGeoRange;
    result.range = coveringRange(a.range, b.range);
    return result;
}

GeoRange HVExtendGeoRangeToIndex(const GeoRange &geoRange, std::size_t index)
{
    // Reported under the function's C signature, as the kit's other callers know it.
    if (HVIsEmptyGeoRange(geoRange) != 0) {
        hvdebug::fail(hvdebug::CheckSite{GeoUtilsSourceFile, __LINE__,
                                         "GeoRange HVExtendGeoRangeToIndex(GeoRange, NSUInteger)", true},
                      "#ensure failed for HVIsEmptyGeoRange(geoRange) == 0");
    }
    GeoRange result = geoRange;
    result.range = coveringRange(geoRange.range, NSMakeRange(index, 1));
    return result;
}

GeoRange HVExtendGeoRangeWithLocationAtIndex(const GeoRange &geoRange, std::size_t index, bool isEdge,
                                             const GeoPoint &location)
{
    if (HVIsEmptyGeoRange(geoRange))
        return HVMakeGeoRangeWithLocationAtIndex(location, index, isEdge);
    GeoRange result = HVExtendGeoRangeToIndex(geoRange, index);
    result.geoLocation = location;
    result.edge = isEdge ? index : NSNotFound;
    result.segment = isEdge ? NSNotFound : index;
    return result;
}

// ---- Planar points, lines and rectangles ----

namespace {

bool equalWithinTolerance(CGPoint a, CGPoint b)
{
    return std::fabs(a.x - b.x) < HVGeoCoordinateTolerance && std::fabs(a.y - b.y) < HVGeoCoordinateTolerance;
}

// Grown by e on every side: the platform's inset by −e.
CGRect grownRect(const CGRect &rect, double e)
{
    return CGRectInset(rect, -e, -e);
}

// The platform's empty test of these operations: width or height not positive.
bool isEmptyRect(const CGRect &rect)
{
    return rect.size.width <= 0 || rect.size.height <= 0;
}

} // namespace

unsigned GeoUtils::nearestEdgeForRect(const CGRect &rect, CGPoint point)
{
    const double midX = rect.origin.x + 0.5 * rect.size.width;
    const double midY = rect.origin.y + 0.5 * rect.size.height;
    const bool right = point.x > midX;
    const bool upper = point.y > midY;
    const double dx = right ? std::fabs(point.x - (rect.origin.x + rect.size.width)) : std::fabs(point.x - rect.origin.x);
    const double dy = upper ? std::fabs(point.y - (rect.origin.y + rect.size.height)) : std::fabs(point.y - rect.origin.y);
    if (dy > dx)
        return right ? 2 : 0;
    return upper ? 3 : 1;
}

bool GeoUtils::containsRect(const CGRect &rect, const CGRect &otherRect)
{
    const CGPoint farCorner{otherRect.origin.x + otherRect.size.width, otherRect.origin.y + otherRect.size.height};
    return CGRectContainsPoint(rect, otherRect.origin) && CGRectContainsPoint(rect, farCorner);
}

CGRect GeoUtils::makeRectFromRect(const CGRect &rect, CGPoint point, double extend)
{
    const CGPoint origin = CGPointGetMin(rect.origin, point);
    const CGPoint farCorner
        = CGPointGetMax({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height}, point);
    return grownRect({origin, {farCorner.x - origin.x, farCorner.y - origin.y}}, extend);
}

CGRect GeoUtils::makeRectFromPoint(CGPoint a, CGPoint b, double extend)
{
    return grownRect(HVMakeRectWithCornerPoints(a, b), extend);
}

CGRect GeoUtils::makeRectFromRect(CGRect a, CGRect b, double extend)
{
    if (isEmptyRect(b))
        b = a;
    if (isEmptyRect(a))
        a = b;
    return grownRect(CGRectUnion(a, b), extend);
}

bool GeoUtils::isPointBetween(CGPoint point, CGPoint a, CGPoint b)
{
    return std::min(a.x, b.x) <= point.x && point.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= point.y
           && point.y <= std::max(a.y, b.y);
}

bool GeoUtils::isPointOnLineFrom(CGPoint point, CGPoint start, CGPoint end)
{
    return isPointBetween(point, start, end);
}

bool GeoUtils::isWGS84Point(CGPoint point, CGPoint start, CGPoint end)
{
    return isPointBetween(point, start, end);
}

CGPoint GeoUtils::point(CGPoint point, CGPoint start, CGPoint end)
{
    if (point.x < std::min(start.x, end.x) || point.x > std::max(start.x, end.x))
        return HVNotFoundPoint;
    // The length and the parameter are single-precision values, as the platform's vector
    // functions compute them.
    const CGPoint d = CGPointSubtract(end, start);
    const double length = CGPointGetMagnitude(d);
    CGPoint nearest = start;
    if (length > 0) {
        const float t = float(((point.x - start.x) * d.x + (point.y - start.y) * d.y) / (length * length));
        if (t <= 0)
            nearest = start;
        else if (t >= 1)
            nearest = end;
        else
            nearest = CGPointAdd(start, CGPointMultiply(d, double(t)));
    }
    const float s = length > 0 ? float(CGPointGetDistance(start, nearest) / length) : 0.0f;
    if (s < 0 || s > 1)
        return HVNotFoundPoint;
    return nearest;
}

CGPoint GeoUtils::orthognalCrossingPointFor(CGPoint point, CGPoint start, CGPoint end)
{
    if (equalWithinTolerance(point, start))
        return start;
    if (equalWithinTolerance(point, end))
        return end;
    if (equalWithinTolerance(start, end))
        return start;
    return HVCGPointOrthognalCrossingPointForPointOnLine(point, start, end);
}

CGPoint GeoUtils::nearestPointFrom(CGPoint point, CGPoint start, CGPoint end)
{
    const CGPoint foot = orthognalCrossingPointFor(point, start, end);
    return isPointOnLineFrom(foot, start, end) ? foot : CGPointZero;
}

double GeoUtils::distanceFromPoint(CGPoint point, CGPoint start, CGPoint end)
{
    if (equalWithinTolerance(start, end))
        return std::sqrt(std::fabs(HVCGPointSquareDistanceToPoint(point, start)));
    // A foot outside the segment comes back as the zero point.
    if (nearestPointFrom(point, start, end) == CGPointZero)
        return HVCGPointNotFoundMarker;
    return std::fabs((start.x - point.x) * (end.y - start.y) - (start.y - point.y) * (end.x - start.x))
           / HVCGPointDistanceToPoint(start, end);
}

CGPoint GeoUtils::baseVectorFrom(CGPoint a, CGPoint b)
{
    if (std::fabs(b.x - a.x) >= std::fabs(b.y - a.y))
        return {b.x, a.y};
    return {a.x, b.y};
}

double GeoUtils::angleToNorthFromPoint(CGPoint a, CGPoint b, bool flipped)
{
    const CGPoint d = CGPointSubtract(b, a);
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    const double ux = d.x / length;
    const double uy = flipped ? -d.y / length : d.y / length;
    double angle = std::atan2(ux, uy) * 180 / std::numbers::pi;
    if (angle < 0)
        angle += 360;
    return angle;
}

double GeoUtils::angleBetweenVectorsFrom(CGPoint origin, CGPoint p, CGPoint q)
{
    const CGPoint v = CGPointSubtract(p, origin);
    const CGPoint w = CGPointSubtract(q, origin);
    const double l = std::sqrt(v.x * v.x + v.y * v.y) * std::sqrt(w.x * w.x + w.y * w.y);
    // Rounding can carry the cosine of parallel vectors just past ±1, where acos has no answer.
    const auto degrees = [](double cosine) {
        return std::acos(std::clamp(cosine, -1.0, 1.0)) / (std::numbers::pi / 2) * 90;
    };
    const double angle = degrees((v.x * w.x + v.y * w.y) / l);
    const double side = degrees((v.x * w.y - v.y * w.x) / l);
    return side > 90 ? 360 - angle : angle;
}

// ---- Projections and transforms ----

namespace {

// Earth radius of the spherical distances and the WGS 84 equatorial radius, in kilometres.
constexpr double EarthRadiusKilometers = 6378.137;
// WGS 84 squared eccentricity.
constexpr double WGS84SquaredEccentricity = 0.0066943799901413165;

constexpr double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

bool isZeroGeoRect(const GeoRect &rect)
{
    return HVIsZeroGeoPoint(rect.botLeft) && HVIsZeroGeoPoint(rect.topRight);
}

bool isSentinelPair(double lon, double lat)
{
    return lon == HVGeoZeroLongitude && lat == HVGeoZeroLatitude;
}

// Longitude and latitude within 1e-5 of the sentinel pair: a missing position.
bool nearSentinel(const GeoPoint &point)
{
    return std::fabs(point.lat - HVGeoZeroLatitude) < HVGeoCoordinateTolerance
           && std::fabs(point.lon - HVGeoZeroLongitude) < HVGeoCoordinateTolerance;
}

// Longitude and latitude within 1e-5 of each other.
bool equalPositions(const GeoPoint &a, const GeoPoint &b)
{
    return std::fabs(a.lat - b.lat) < HVGeoCoordinateTolerance && std::fabs(a.lon - b.lon) < HVGeoCoordinateTolerance;
}

CGPoint wgs84PointOf(const GeoPoint &point)
{
    return {point.lon, point.lat};
}

CGPoint screenPointOf(const GeoPoint &point)
{
    return {point.x, point.y};
}

} // namespace

CGPoint GeoUtils::transformWGS84Point(CGPoint wgs84Point, const GeoPoint &a, const GeoPoint &b)
{
    if (!HVIsValidWGSGeoPoint(a) || !HVIsValidWGSGeoPoint(b))
        return CGPointZero;
    const double x = std::fabs(b.lon - a.lon) < HVGeoCoordinateTolerance
                         ? a.x
                         : a.x + (wgs84Point.x - a.lon) * (b.x - a.x) / (b.lon - a.lon);
    const double y = std::fabs(b.lat - a.lat) < HVGeoCoordinateTolerance
                         ? a.y
                         : a.y + (wgs84Point.y - a.lat) * (b.y - a.y) / (b.lat - a.lat);
    return {x, y};
}

CGPoint GeoUtils::transformWGS84Point(CGPoint wgs84Point, const GeoRect &gridGeoRect)
{
    return transformWGS84Point(wgs84Point, gridGeoRect.botLeft, gridGeoRect.topRight);
}

GeoPoint GeoUtils::transformPointToGeoPointUsingGeoPoint(CGPoint point, const GeoPoint &a, const GeoPoint &b)
{
    double lon = HVGeoZeroLongitude;
    double lat = HVGeoZeroLatitude;
    const bool sameX = std::fabs(b.x - a.x) < HVGeoCoordinateTolerance;
    if (HVIsValidWGSGeoPoint(a) && HVIsValidWGSGeoPoint(b)) {
        lon = sameX ? a.lon : a.lon + (point.x - a.x) * (b.lon - a.lon) / (b.x - a.x);
        lat = std::fabs(b.y - a.y) < HVGeoCoordinateTolerance ? a.lat
                                                               : a.lat + (point.y - a.y) * (b.lat - a.lat) / (b.y - a.y);
    }
    // The altitude follows x between two references that have one; references sharing their x
    // give the first one's, as the longitude does (the plain interpolation would divide by 0).
    double alt = 0;
    if (a.alt != 0 && b.alt != 0)
        alt = sameX ? a.alt : a.alt + (b.alt - a.alt) * (point.x - a.x) / (b.x - a.x);

    GeoPoint result = HVZeroGeoPoint;
    result.x = point.x;
    result.y = point.y;
    if (!(lon == 0 && lat == 0) && !isSentinelPair(lon, lat)) {
        result.lon = lon;
        result.lat = lat;
        result.alt = alt;
    }
    return result;
}

GeoPoint GeoUtils::transformPointToGeoPointUsingGeoRect(CGPoint point, const GeoRect &gridGeoRect)
{
    if (isZeroGeoRect(gridGeoRect))
        return HVZeroGeoPoint;
    return transformPointToGeoPointUsingGeoPoint(point, gridGeoRect.botLeft, gridGeoRect.topRight);
}

CGPoint GeoUtils::transformPointToWGS84UsingGeoPoint(CGPoint point, const GeoPoint &a, const GeoPoint &b)
{
    return wgs84PointOf(transformPointToGeoPointUsingGeoPoint(point, a, b));
}

CGPoint GeoUtils::transformPointToWGS84UsingReference(CGPoint point, CGPoint screen1, CGPoint wgs84Point1,
                                                      CGPoint screen2, CGPoint wgs84Point2)
{
    return {wgs84Point1.x + (point.x - screen1.x) * (wgs84Point2.x - wgs84Point1.x) / (screen2.x - screen1.x),
            wgs84Point1.y + (point.y - screen1.y) * (wgs84Point2.y - wgs84Point1.y) / (screen2.y - screen1.y)};
}

GeoPoint GeoUtils::transformGeoPointToLocalGrid(const GeoPoint &point, const GeoRect &gridGeoRect)
{
    if (HVIsZeroGeoPoint(point))
        return point;
    const CGPoint screenPoint = transformWGS84Point(wgs84PointOf(point), gridGeoRect);
    GeoPoint result = point;
    result.x = screenPoint.x;
    result.y = screenPoint.y;
    return result;
}

CGPoint GeoUtils::transformedScreenPointForGeoPoint(const GeoPoint &point, const GeoRect &gridGeoRect)
{
    if (HVIsZeroGeoPoint(point) || isZeroGeoRect(gridGeoRect))
        return CGPointZero;
    return transformWGS84Point(wgs84PointOf(point), gridGeoRect);
}

GeoRect GeoUtils::transformGeoRectToLocalGrid(const GeoRect &rect, const GeoRect &gridGeoRect)
{
    if (isZeroGeoRect(rect))
        return rect;
    return {transformGeoPointToLocalGrid(rect.botLeft, gridGeoRect),
            transformGeoPointToLocalGrid(rect.topRight, gridGeoRect)};
}

CGRect GeoUtils::transformedScreenRectForGeoRect(const GeoRect &rect, const GeoRect &gridGeoRect)
{
    if (isZeroGeoRect(rect) || isZeroGeoRect(gridGeoRect))
        return CGRectZero;
    return HVMakeRectWithCornerPoints(transformedScreenPointForGeoPoint(rect.botLeft, gridGeoRect),
                                      transformedScreenPointForGeoPoint(rect.topRight, gridGeoRect));
}

GeoRect GeoUtils::transformRect(const CGRect &rect, const GeoRect &gridGeoRect)
{
    if (!HVIsValidGeoRect(gridGeoRect) || isZeroGeoRect(gridGeoRect)) {
        if (platform::debugEnabled())
            platform::systemLog(QStringLiteral("#Invalid gridCoverage for transformation"));
        return HVZeroGeoRect;
    }
    GeoRect result = HVZeroGeoRect;
    result.botLeft = transformPointToGeoPointUsingGeoRect(rect.origin, gridGeoRect);
    result.topRight = transformPointToGeoPointUsingGeoRect(
        {rect.origin.x + rect.size.width, rect.origin.y + rect.size.height}, gridGeoRect);
    if (HVIsValidWGSGeoPoint(result.botLeft) && HVIsValidWGSGeoPoint(result.topRight))
        return result;
    // Corners beyond the world are clamped into it and placed on the grid again.
    return transformGeoRectToLocalGrid(HVCappedGeoRect(result), gridGeoRect);
}

double GeoUtils::screenToGeoScaleBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b)
{
    if (equalPositions(a, b) || HVIsZeroGeoPoint(a) || !HVIsValidWGSGeoPoint(a) || !HVIsValidWGSGeoPoint(b))
        return 0;
    const double meters = distanceWithWGS84ProjectionFor(wgs84PointOf(a), wgs84PointOf(b));
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return meters / std::sqrt(std::fabs(dx * dx + dy * dy));
}

double GeoUtils::screenToGeoScaleForGeoRect(const GeoRect &gridGeoRect)
{
    if (isZeroGeoRect(gridGeoRect))
        return 0;
    return screenToGeoScaleBetweenGeoPoint(gridGeoRect.botLeft, gridGeoRect.topRight);
}

double GeoUtils::distanceBetweenPoint(CGPoint p, CGPoint q, const GeoRect &gridGeoRect)
{
    return distanceBetweenGeoPoint(transformPointToGeoPointUsingGeoRect(p, gridGeoRect),
                                   transformPointToGeoPointUsingGeoRect(q, gridGeoRect));
}

GeoPoint GeoUtils::transformGeoPointToRectangularProjection(const GeoPoint &point)
{
    const double phi = radians(point.lat);
    const double lambda = radians(point.lon);
    const double h = point.alt;
    const double sinPhi = std::sin(phi);
    const double n = std::fabs(EarthRadiusKilometers / std::sqrt(1 - WGS84SquaredEccentricity * sinPhi * sinPhi));
    GeoPoint result = HVZeroGeoPoint;
    result.lon = (n + h) * std::cos(phi) * std::sin(lambda);
    result.lat = (n + h) * std::cos(phi) * std::cos(lambda);
    result.alt = (n * (1 - WGS84SquaredEccentricity) + h) * sinPhi;
    return result;
}

double GeoUtils::transverseToLatitude(double y)
{
    if (y == 2)
        return 2 * transverseToLatitude(1);
    // The system's one Mercator formula; y = 1 is pi radians of the equator.
    return platform::latitudeForMercatorY(std::numbers::pi * y);
}

// ---- Distances and bearings ----

namespace {

// The great-circle metres between two (longitude, latitude) pairs, at every distance.
double greatCircleMeters(CGPoint a, CGPoint b)
{
    const double phi1 = radians(a.y);
    const double phi2 = radians(b.y);
    const double deltaLambda = radians(a.x) - radians(b.x);
    // The central angle whose cosine the spherical law of cosines gives. The acos of that cosine
    // loses half the digits for close points (±0.6 mm at 10 m, enough to flip the 10-metre test of
    // unsharpEqualGeoPoint); atan2 of the sine and cosine parts gives the same angle at full
    // precision at every distance.
    const double cosine = std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(deltaLambda);
    const double east = std::cos(phi2) * std::sin(deltaLambda);
    const double north = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda);
    return std::atan2(std::sqrt(east * east + north * north), cosine) * EarthRadiusKilometers * 1000;
}

} // namespace

double GeoUtils::distanceWithWGS84ProjectionFor(CGPoint a, CGPoint b)
{
    if (equalWithinTolerance(a, b))
        return 0;
    return greatCircleMeters(a, b);
}

double GeoUtils::new_distanceWithWGS84ProjectionFor(CGPoint a, CGPoint b)
{
    if (equalWithinTolerance(a, b))
        return 0;
    const GeoPoint geocentric = transformGeoPointToRectangularProjection(HVMakeGeoPoint(0, 0, a.x, a.y));
    const double diameter
        = 2 * std::sqrt(geocentric.lon * geocentric.lon + geocentric.lat * geocentric.lat + geocentric.alt * geocentric.alt);
    const double phi1 = radians(a.y);
    const double phi2 = radians(b.y);
    const double halfDeltaPhi = std::sin((phi1 - phi2) / 2);
    const double halfDeltaLambda = std::sin((radians(a.x) - radians(b.x)) / 2);
    const double h = halfDeltaPhi * halfDeltaPhi + std::cos(phi1) * std::cos(phi2) * halfDeltaLambda * halfDeltaLambda;
    return std::asin(std::sqrt(h)) * diameter * 1000;
}

double GeoUtils::distanceBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b)
{
    if (equalPositions(a, b))
        return 0;
    if (HVIsZeroGeoPoint(a) || HVIsZeroGeoPoint(b))
        return HVCGPointNotFoundMarker;
    return distanceWithWGS84ProjectionFor(wgs84PointOf(a), wgs84PointOf(b));
}

double GeoUtils::stepDistanceBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b)
{
    if (a.lon == b.lon && a.lat == b.lat)
        return 0;
    if (HVIsZeroGeoPoint(a) || HVIsZeroGeoPoint(b))
        return HVCGPointNotFoundMarker;
    return greatCircleMeters(wgs84PointOf(a), wgs84PointOf(b));
}

double GeoUtils::arithmeticDistanceBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b)
{
    if (equalPositions(a, b))
        return 0;
    if (HVIsZeroGeoPoint(a) || HVIsZeroGeoPoint(b))
        return HVCGPointNotFoundMarker;
    return std::sqrt(sketchyDistanceBetweenGeoPoint(a, b));
}

double GeoUtils::sketchyDistanceBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b)
{
    if (equalPositions(a, b))
        return 0;
    if (HVIsZeroGeoPoint(a) || HVIsZeroGeoPoint(b))
        return HVCGPointNotFoundMarker;
    const double dLat = a.lat - b.lat;
    const double dLon = a.lon - b.lon;
    return std::fabs(dLat * dLat + dLon * dLon);
}

bool GeoUtils::unsharpEqualGeoPoint(const GeoPoint &a, const GeoPoint &b)
{
    if (nearSentinel(a) || nearSentinel(b))
        return equalPositions(a, b);
    // Twice the 10-metre longitude span in both axes, before any trigonometry.
    constexpr double preFilterDegrees = 20 * HVGeoLongitudeDegreesPerMeter;
    const bool geographic = HVIsValidWGSGeoPoint(a) && HVIsValidWGSGeoPoint(b);
    double distance = 0;
    if (geographic) {
        if (!(std::fabs(a.lat - b.lat) < preFilterDegrees && std::fabs(a.lon - b.lon) < preFilterDegrees))
            return false;
        distance = distanceWithWGS84ProjectionFor(wgs84PointOf(a), wgs84PointOf(b));
    } else {
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        if (!(std::fabs(dx) < 20 && std::fabs(dy) < 20))
            return false;
        distance = std::sqrt(std::fabs(dx * dx + dy * dy));
    }
    return distance < 10;
}

bool GeoUtils::unsharpEqualGeoRect(const GeoRect &a, const GeoRect &b)
{
    return unsharpEqualGeoPoint(a.botLeft, b.botLeft) && unsharpEqualGeoPoint(a.topRight, b.topRight);
}

GeoPoint GeoUtils::nearestGeoPointFrom(const GeoPoint &point, const GeoPoint &start, const GeoPoint &end)
{
    if (HVIsZeroGeoPoint(point) || HVIsZeroGeoPoint(start) || HVIsZeroGeoPoint(end))
        return HVZeroGeoPoint;
    if (HVIsValidWGSGeoPoint(point) && HVIsValidWGSGeoPoint(start) && HVIsValidWGSGeoPoint(end)) {
        const CGPoint foot = nearestPointFrom(wgs84PointOf(point), wgs84PointOf(start), wgs84PointOf(end));
        if (foot == CGPointZero)
            return HVZeroGeoPoint;
        const CGPoint screenPoint = transformWGS84Point(foot, start, end);
        GeoPoint result = HVMakeGeoPoint(screenPoint.x, screenPoint.y, foot.x, foot.y);
        result.alt = averageAltitudeForGeoPoint(result, start, end);
        return result;
    }
    const CGPoint foot = nearestPointFrom(screenPointOf(point), screenPointOf(start), screenPointOf(end));
    if (foot == CGPointZero)
        return HVZeroGeoPoint;
    return transformPointToGeoPointUsingGeoPoint(foot, start, end);
}

double GeoUtils::distanceFromGeoPoint(const GeoPoint &checkPoint, const GeoPoint &startPoint, const GeoPoint &endPoint)
{
    HVAssert(HVIsValidWGSGeoPoint(checkPoint));
    HVAssert(HVIsValidWGSGeoPoint(startPoint));
    HVAssert(HVIsValidWGSGeoPoint(endPoint));
    if (nearSentinel(checkPoint) || nearSentinel(startPoint) || nearSentinel(endPoint))
        return HVCGPointNotFoundMarker;
    const GeoPoint foot = nearestGeoPointFrom(checkPoint, startPoint, endPoint);
    if (!HVIsValidGeoPoint(foot))
        return HVCGPointNotFoundMarker;
    return distanceBetweenGeoPoint(checkPoint, foot);
}

double GeoUtils::sketchyDistanceFromGeoPoint(const GeoPoint &point, const GeoPoint &start, const GeoPoint &end)
{
    if (HVIsZeroGeoPoint(point) || HVIsZeroGeoPoint(start) || HVIsZeroGeoPoint(end))
        return HVCGPointNotFoundMarker;
    const GeoPoint foot = nearestGeoPointFrom(point, start, end);
    if (!HVIsValidGeoPoint(foot))
        return HVCGPointNotFoundMarker;
    return sketchyDistanceBetweenGeoPoint(foot, point);
}

bool GeoUtils::isGeoPoint(const GeoPoint &point, const GeoPoint &start, const GeoPoint &end)
{
    return isWGS84Point(wgs84PointOf(point), wgs84PointOf(start), wgs84PointOf(end))
           && std::min(start.alt, end.alt) <= point.alt && point.alt <= std::max(start.alt, end.alt);
}

bool GeoUtils::isGeoPoint(const GeoPoint &checkPoint, const GeoPoint &a, const GeoPoint &b, double accuracy)
{
    HVAssert(HVIsValidWGSGeoPoint(checkPoint));
    HVAssert(HVIsValidWGSGeoPoint(a));
    HVAssert(HVIsValidWGSGeoPoint(b));
    return distanceFromPoint(wgs84PointOf(checkPoint), wgs84PointOf(a), wgs84PointOf(b)) <= accuracy;
}

GeoPoint GeoUtils::geoPointBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b, double fraction)
{
    GeoPoint result = HVZeroGeoPoint;
    result.lon = a.lon + fraction * (b.lon - a.lon);
    result.lat = a.lat + fraction * (b.lat - a.lat);
    result.alt = a.alt != 0 ? a.alt + fraction * (b.alt - a.alt) : b.alt;
    return result;
}

double GeoUtils::averageAltitudeForGeoPoint(const GeoPoint &point, const GeoPoint &firstPoint,
                                            const GeoPoint &secondPoint)
{
    if (!HVIsValidWGSGeoPoint(firstPoint))
        raiseAssertion("+[GeoUtils averageAltitudeForGeoPoint:between:and:]", __LINE__, "invalid firstPoint");
    if (!HVIsValidWGSGeoPoint(secondPoint))
        raiseAssertion("+[GeoUtils averageAltitudeForGeoPoint:between:and:]", __LINE__, "invalid secondPoint");
    if (std::fabs(firstPoint.alt) < HVGeoCoordinateTolerance || std::fabs(secondPoint.alt) < HVGeoCoordinateTolerance)
        return 0;
    if (std::fabs(firstPoint.alt - secondPoint.alt) < HVGeoCoordinateTolerance)
        return secondPoint.alt;
    // In the plane of longitude and altitude.
    const double middle = std::min(firstPoint.alt, secondPoint.alt) + std::fabs(firstPoint.alt - secondPoint.alt) * 0.5;
    return GeoUtils::point({point.lon, middle}, {firstPoint.lon, firstPoint.alt}, {secondPoint.lon, secondPoint.alt}).y;
}

namespace {

// The crossing of the infinite lines through a1–a2 and b1–b2; NaN for parallel lines (or a line
// without direction).
CGPoint lineCrossing(CGPoint a1, CGPoint a2, CGPoint b1, CGPoint b2)
{
    const CGPoint d1 = CGPointSubtract(a2, a1);
    const CGPoint d2 = CGPointSubtract(b2, b1);
    const double denominator = d1.x * d2.y - d1.y * d2.x;
    if (denominator == 0)
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    const double t = ((b1.x - a1.x) * d2.y - (b1.y - a1.y) * d2.x) / denominator;
    return {a1.x + t * d1.x, a1.y + t * d1.y};
}

} // namespace

GeoPoint GeoUtils::intersectionOfGeoPoint(const GeoPoint &a1, const GeoPoint &a2, const GeoPoint &b1,
                                          const GeoPoint &b2)
{
    if (HVIsZeroGeoPoint(a1) || HVIsZeroGeoPoint(a2) || HVIsZeroGeoPoint(b1) || HVIsZeroGeoPoint(b2))
        return HVZeroGeoPoint;
    const GeoRect frame = HVUnionGeoRect(HVMakeGeoRectWithGeoPoints(a1, a2), HVMakeGeoRectWithGeoPoints(b1, b2));
    if (HVIsValidWGSGeoPoint(a1) && HVIsValidWGSGeoPoint(a2) && HVIsValidWGSGeoPoint(b1) && HVIsValidWGSGeoPoint(b2)) {
        const CGPoint crossing = lineCrossing(wgs84PointOf(a1), wgs84PointOf(a2), wgs84PointOf(b1), wgs84PointOf(b2));
        if (std::isnan(crossing.x) || std::isnan(crossing.y))
            return HVZeroGeoPoint;
        const CGPoint screenPoint = transformWGS84Point(crossing, frame);
        // The frame's corners carry no altitude, so the crossing has none either.
        GeoPoint result = HVMakeGeoPoint(screenPoint.x, screenPoint.y, crossing.x, crossing.y);
        if (crossing.x == 0 && crossing.y == 0) {
            result.lon = HVGeoZeroLongitude;
            result.lat = HVGeoZeroLatitude;
        }
        return result;
    }
    const CGPoint crossing = lineCrossing(screenPointOf(a1), screenPointOf(a2), screenPointOf(b1), screenPointOf(b2));
    if (std::isnan(crossing.x) || std::isnan(crossing.y) || crossing == CGPointZero)
        return HVZeroGeoPoint;
    return transformPointToGeoPointUsingGeoRect(crossing, frame);
}

double GeoUtils::angleToNorthBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b)
{
    if (HVIsZeroGeoPoint(a) || HVIsZeroGeoPoint(b))
        return 0;
    return angleToNorthFromPoint(wgs84PointOf(a), wgs84PointOf(b), false);
}

double GeoUtils::angleBetweenVectorsFromGeoPoint(const GeoPoint &origin, const GeoPoint &p, const GeoPoint &q)
{
    if (HVIsValidWGSGeoPoint(origin) && HVIsValidWGSGeoPoint(p) && HVIsValidWGSGeoPoint(q))
        return angleBetweenVectorsFrom(wgs84PointOf(origin), wgs84PointOf(p), wgs84PointOf(q));
    return angleBetweenVectorsFrom(screenPointOf(origin), screenPointOf(p), screenPointOf(q));
}

double GeoUtils::angleToBaseBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b)
{
    if (HVIsZeroGeoPoint(a) || HVIsZeroGeoPoint(b))
        return 0;
    GeoPoint base = b;
    base.y = 0;
    base.lat = 0;
    const double angle = angleBetweenVectorsFromGeoPoint(a, b, base);
    if (a.lat < 0)
        return double(std::fmod(float(angle + 180), 360.0f));
    return angle;
}

// ---- Rectangles ----

GeoPoint GeoUtils::cornerPointForGeoRect(const GeoRect &rect, std::size_t index)
{
    switch (index) {
    case 0:
        return rect.botLeft;
    case 1: {
        GeoPoint corner = rect.botLeft;
        corner.y = rect.topRight.y;
        corner.lat = rect.topRight.lat;
        return corner;
    }
    case 2:
        return rect.topRight;
    case 3: {
        GeoPoint corner = rect.botLeft;
        corner.x = rect.topRight.x;
        corner.lon = rect.topRight.lon;
        return corner;
    }
    default:
        raiseAssertion("+[GeoUtils cornerPointForGeoRect:atIndex:]", __LINE__, "invalid index out of bounds");
    }
}

bool GeoUtils::unsharpEdgingPointGeoRect(const GeoRect &a, const GeoRect &b)
{
    for (std::size_t i = 0; i < 4; ++i) {
        const GeoPoint corner = cornerPointForGeoRect(a, i);
        for (std::size_t j = 0; j < 4; ++j) {
            if (unsharpEqualGeoPoint(corner, cornerPointForGeoRect(b, j)))
                return true;
        }
    }
    return false;
}

bool GeoUtils::unsharpEdgesSideOfGeoRect(const GeoRect &a, const GeoRect &b)
{
    GeoPoint ca[4];
    GeoPoint cb[4];
    for (std::size_t i = 0; i < 4; ++i) {
        ca[i] = cornerPointForGeoRect(a, i);
        cb[i] = cornerPointForGeoRect(b, i);
    }
    const auto side = [&](int a1, int b1, int a2, int b2) {
        return unsharpEqualGeoPoint(ca[a1], cb[b1]) && unsharpEqualGeoPoint(ca[a2], cb[b2]);
    };
    return side(0, 1, 3, 2)     // a's bottom on b's top
           || side(0, 3, 1, 2)  // a's left on b's right
           || side(1, 0, 2, 3)  // a's top on b's bottom
           || side(2, 1, 3, 0); // a's right on b's left
}

namespace {

// The extent of a rect on its two axes: longitude and latitude, or x and y.
struct AxisBounds
{
    double firstLow, firstHigh, secondLow, secondHigh;
};

AxisBounds boundsOf(const GeoRect &rect, bool geographic)
{
    if (geographic)
        return {rect.botLeft.lon, rect.topRight.lon, rect.botLeft.lat, rect.topRight.lat};
    return {rect.botLeft.x, rect.topRight.x, rect.botLeft.y, rect.topRight.y};
}

bool within(double value, double low, double high)
{
    return low <= value && value <= high;
}

} // namespace

bool GeoUtils::intersectsGeoRect(const GeoRect &a, const GeoRect &b)
{
    if (isZeroGeoRect(a) || isZeroGeoRect(b))
        return false;
    const bool geographic = HVIsValidWGSGeoPoint(a.botLeft) && HVIsValidWGSGeoPoint(a.topRight)
                            && HVIsValidWGSGeoPoint(b.botLeft) && HVIsValidWGSGeoPoint(b.topRight);
    const AxisBounds ab = boundsOf(a, geographic);
    const AxisBounds bb = boundsOf(b, geographic);

    // Quick reject of rects farther apart than 10 metres (or 10 screen units).
    const double margin = geographic ? 10 * HVGeoLongitudeDegreesPerMeter : 10;
    if (bb.firstLow > ab.firstHigh + margin || bb.secondLow > ab.secondHigh + margin
        || bb.firstHigh < ab.firstLow - margin || bb.secondHigh < ab.secondLow - margin)
        return false;

    // a's centre in b: identical rects and a inside b.
    const GeoPoint center = HVGeoRectGetCenter(a);
    if (!HVIsZeroGeoPoint(center) && HVIsGeoPointContainedInGeoRect(center, b))
        return true;

    // b inside a. Tested before the touching rules, which would otherwise cull a rect that lies
    // inside another with a corner within 10 metres of the other's corner.
    if (geographic) {
        if (a.botLeft.lat - b.botLeft.lat < HVGeoCoordinateTolerance
            && a.botLeft.lon - b.botLeft.lon < HVGeoCoordinateTolerance
            && a.topRight.lat - b.topRight.lat > -HVGeoCoordinateTolerance
            && a.topRight.lon - b.topRight.lon > -HVGeoCoordinateTolerance)
            return true;
    } else if (a.botLeft.x <= b.botLeft.x && b.topRight.x <= a.topRight.x && a.botLeft.y <= b.botLeft.y
               && b.topRight.y <= a.topRight.y) {
        return true;
    }

    // Rects that only touch along a side or at a corner do not intersect.
    if (unsharpEdgesSideOfGeoRect(a, b) || unsharpEdgingPointGeoRect(a, b))
        return false;

    // A corner of a inside b. The composed corners keep botLeft's screen position.
    GeoPoint topLeft = a.botLeft;
    topLeft.lat = a.topRight.lat;
    GeoPoint bottomRight = a.botLeft;
    bottomRight.lon = a.topRight.lon;
    for (const GeoPoint &corner : {a.botLeft, topLeft, a.topRight, bottomRight}) {
        if (HVIsGeoPointContainedInGeoRect(corner, b))
            return true;
    }

    // The rects form a cross: no corner of either lies inside the other.
    if (within(bb.firstLow, ab.firstLow, ab.firstHigh) && within(bb.firstHigh, ab.firstLow, ab.firstHigh)
        && (within(ab.secondHigh, bb.secondLow, bb.secondHigh) || within(ab.secondLow, bb.secondLow, bb.secondHigh)))
        return true;
    if (within(bb.secondLow, ab.secondLow, ab.secondHigh) && within(bb.secondHigh, ab.secondLow, ab.secondHigh)
        && (within(ab.firstHigh, bb.firstLow, bb.firstHigh) || within(ab.firstLow, bb.firstLow, bb.firstHigh)))
        return true;
    return false;
}

double GeoUtils::distanceBetweenGeoRect(const GeoRect &a, const GeoRect &b)
{
    return distanceBetweenGeoPoint(a.botLeft, b.botLeft) + distanceBetweenGeoPoint(a.topRight, b.topRight);
}

namespace {

// The smallest of the distances to each corner and side of the rect, by the given measures.
template<typename PointDistance, typename SideDistance>
double distanceToRect(const GeoPoint &point, const GeoRect &rect, PointDistance pointDistance,
                      SideDistance sideDistance)
{
    if (HVIsZeroGeoPoint(point) || isZeroGeoRect(rect))
        return HVCGPointNotFoundMarker;
    if (HVIsGeoPointContainedInGeoRect(point, rect))
        return 0;
    double best = HVCGPointNotFoundMarker;
    for (std::size_t i = 0; i < 4; ++i) {
        const GeoPoint from = GeoUtils::cornerPointForGeoRect(rect, i);
        const GeoPoint to = GeoUtils::cornerPointForGeoRect(rect, (i + 1) % 4);
        // A foot outside the side measures 9999999.999999; the corners cover those points.
        best = std::min({best, pointDistance(point, from), pointDistance(point, to), sideDistance(point, from, to)});
    }
    return best;
}

} // namespace

double GeoUtils::distanceFromGeoPoint(const GeoPoint &point, const GeoRect &rect)
{
    return distanceToRect(
        point, rect, [](const GeoPoint &p, const GeoPoint &c) { return distanceBetweenGeoPoint(p, c); },
        [](const GeoPoint &p, const GeoPoint &s, const GeoPoint &e) { return distanceFromGeoPoint(p, s, e); });
}

double GeoUtils::sketchyDistanceFromGeoPoint(const GeoPoint &point, const GeoRect &rect)
{
    return distanceToRect(
        point, rect, [](const GeoPoint &p, const GeoPoint &c) { return sketchyDistanceBetweenGeoPoint(p, c); },
        [](const GeoPoint &p, const GeoPoint &s, const GeoPoint &e) { return sketchyDistanceFromGeoPoint(p, s, e); });
}

GeoRect GeoUtils::supplementGeoRect(const GeoRect &rect, CGSize minimumExtendMeterSize)
{
    CGPoint center = HVZeroWGS84Point;
    if (!isZeroGeoRect(rect) && HVIsValidWGSGeoPoint(rect.botLeft) && HVIsValidWGSGeoPoint(rect.topRight)) {
        center = {rect.botLeft.lon + std::fabs(rect.topRight.lon - rect.botLeft.lon) * 0.5,
                  rect.botLeft.lat + std::fabs(rect.topRight.lat - rect.botLeft.lat) * 0.5};
    }
    const double halfWidth = minimumExtendMeterSize.width * HVGeoLongitudeDegreesPerMeter / 2;
    const double halfHeight = minimumExtendMeterSize.height * HVGeoLatitudeDegreesPerMeter / 2;
    GeoRect minimum = HVZeroGeoRect;
    minimum.botLeft.lon = center.x - halfWidth;
    minimum.botLeft.lat = center.y - halfHeight;
    minimum.topRight.lon = center.x + halfWidth;
    minimum.topRight.lat = center.y + halfHeight;
    return HVUnionGeoRect(rect, minimum);
}

// ---- Point sequences ----

QVariantList GeoUtils::compressPoints(const QVariantList &points, double accuracy)
{
    return HVCGPointArrayCompress(points, accuracy);
}

QList<CGPoint> GeoUtils::compressPoints(const QList<CGPoint> &points, double accuracy)
{
    if (points.size() <= 2)
        return points;
    const std::vector<bool> keep = HVCGPointIndexesCompress(
        std::size_t(points.size()), [&](std::size_t index) { return points[qsizetype(index)]; },
        [&](std::size_t, std::size_t, std::size_t, double square) { return square > 0 && accuracy < std::sqrt(square); });
    QList<CGPoint> result;
    for (qsizetype index = 0; index < points.size(); ++index)
        if (keep[std::size_t(index)])
            result.append(points[index]);
    return result;
}

CGRect GeoUtils::boundsForPoints(const QVariantList &points)
{
    if (points.isEmpty())
        return CGRectZero;
    const CGPoint first = HVKitAdditions::CGPointValue(points.first());
    CGPoint low = first;
    CGPoint high = first;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const CGPoint point = HVKitAdditions::CGPointValue(points.at(i));
        if (point == CGPointZero)
            continue;
        // A bounds still at the origin without extent was started by a point (0, 0): restart.
        if (low == CGPointZero && (high.x - low.x <= 0 || high.y - low.y <= 0)) {
            low = high = point;
            continue;
        }
        low = CGPointGetMin(low, point);
        high = CGPointGetMax(high, point);
    }
    return {low, {high.x - low.x, high.y - low.y}};
}

CGPoint GeoUtils::nearestPointFrom(CGPoint point, const QPainterPath &path)
{
    CGPoint nearest = CGPointZero;
    double best = HVCGPointNotFoundMarker;
    CGPoint previous = CGPointZero;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isCurveTo())
            raiseAssertion("+[GeoUtils nearestPointFrom:onBezierPath:]", __LINE__,
                           "not implemented for NSCurveToBezierPathElement");
        const CGPoint current{element.x, element.y};
        if (i > 0) {
            const CGPoint candidate = nearestPointFrom(point, previous, current);
            const double distance = std::fabs(HVCGPointSquareDistanceToPoint(candidate, point));
            if (distance < best) {
                best = distance;
                nearest = candidate;
            }
        }
        previous = current;
    }
    return nearest;
}
