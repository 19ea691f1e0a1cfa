#pragma once

#include "CGGeometry.h"
#include "HVCGGeometry.h"
#include "HVRange.h"

#include <QPainterPath>
#include <QString>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

// The plain value records with which the application measures every position and extent of its
// route network and its map, their constants and helper functions, and GeoUtils, the class of
// geometry operations on them and on plain points and rectangles.
//
// Missing values are marked rather than reported: a zero point carries the longitude −366 and
// latitude −188 (outside every valid range) with x and y 0; distances that cannot be measured are
// 9999999.999999 (HVCGPointNotFoundMarker), unset distances along a track −9999999.999999
// (HVCGPointUndefinedMarker). A longitude or latitude of exactly 0 counts as "no position" for
// HVIsValidGeoPoint, so a point on the equator or the prime meridian is not valid there.

// One position: its screen (or projected) coordinates, its WGS 84 coordinates and its track data.
struct GeoPoint
{
    double x = 0;   // screen x in the map view's space; 0 when not set
    double y = 0;   // screen y; 0 when not set
    double lon = 0; // degrees, east positive
    double lat = 0; // degrees, north positive
    double alt = 0; // metres
    std::uint64_t weightCount = 0; // weight when positions are averaged or merged
    double time = 0;               // seconds; 0 when not set
    double distance = 0;           // metres along the owning track; −9999999.999999 when not set
    double course = 0;             // degrees; −1 when not set
    double speed = 0;              // metres per second; −1 when not set

    friend constexpr bool operator==(const GeoPoint &, const GeoPoint &) = default;
};

// An extent given by two corners: botLeft has the smaller longitude and latitude (and normally
// the smaller x and y), topRight the larger ones.
struct GeoRect
{
    GeoPoint botLeft;
    GeoPoint topRight;

    friend constexpr bool operator==(const GeoRect &, const GeoRect &) = default;
};

// The part of a track a search hit: the covered track-point indexes, the location of the hit,
// and either the index of the point ending the hit segment or the index of a point hit directly
// (the other one NSNotFound).
struct GeoRange
{
    NSRange range;
    GeoPoint geoLocation;
    std::uint64_t segment = NSNotFound;
    std::uint64_t edge = NSNotFound;

    friend constexpr bool operator==(const GeoRange &, const GeoRange &) = default;
};

// ---- Constants ----

// Longitudes and latitudes closer than this count as equal.
inline constexpr double HVGeoCoordinateTolerance = 1e-5;
// The fixed factors that turn metres into degree spans around a point. The longitude factor is
// that of about 50.2° of latitude: for search boxes that must reach a distance east and west at
// any latitude, use HVGeoLongitudeDegreesPerMeterAtLatitude.
inline constexpr double HVGeoLongitudeDegreesPerMeter = 1.40271152352449e-5;
inline constexpr double HVGeoLatitudeDegreesPerMeter = 8.98359364789584e-6;
// Up to here a search box's longitude span follows the latitude; nearer the poles it stays at the
// span of this latitude (573 times the latitude span), so that the box keeps finite corners.
inline constexpr double HVGeoSearchBoxMaxLatitude = 89.9;

// Degrees of longitude per metre for a search box around a point at the latitude (degrees).
// A degree of longitude spans cos(latitude) times the metres of a degree of latitude, so a box
// that reaches r metres east and west needs r × HVGeoLatitudeDegreesPerMeter / cos(latitude).
// The fixed factor equals that at about 50.2°: up to there (and for a latitude that is not a
// number) the fixed factor stands, which is wider than needed and leaves the exact distance
// test to decide, so results there are those of the fixed box; beyond it the span grows with
// 1 / cos(latitude), capped at HVGeoSearchBoxMaxLatitude.
inline double HVGeoLongitudeDegreesPerMeterAtLatitude(double latitude)
{
    const double capped = std::min(std::abs(latitude), HVGeoSearchBoxMaxLatitude);
    const double following = HVGeoLatitudeDegreesPerMeter / std::cos(capped * std::numbers::pi / 180.0);
    // max() keeps the fixed factor for NaN: the comparison with NaN is false.
    return std::max(HVGeoLongitudeDegreesPerMeter, following);
}
// The sentinel longitude and latitude of a missing position.
inline constexpr double HVGeoZeroLongitude = -366;
inline constexpr double HVGeoZeroLatitude = -188;
// The latitude bound of the map's world (Web Mercator).
inline constexpr double HVGeoWorldMaxLatitude = 85.051125;

inline constexpr GeoPoint HVZeroGeoPoint{0, 0, HVGeoZeroLongitude, HVGeoZeroLatitude, 0, 1, 0,
                                         HVCGPointUndefinedMarker, -1, -1};
// (longitude, latitude) of the missing position.
inline constexpr CGPoint HVZeroWGS84Point{HVGeoZeroLongitude, HVGeoZeroLatitude};
inline constexpr GeoRect HVWorldGeoRect{{0, 0, -180, -HVGeoWorldMaxLatitude, 0, 0, 0, 0, 0, 0},
                                        {0, 0, 180, HVGeoWorldMaxLatitude, 0, 0, 0, 0, 0, 0}};
// Its corners are zero points by HVIsZeroGeoPoint, but their other fields are 0, not those of
// HVZeroGeoPoint.
inline constexpr GeoRect HVZeroGeoRect{{0, 0, HVGeoZeroLongitude, HVGeoZeroLatitude, 0, 0, 0, 0, 0, 0},
                                       {0, 0, HVGeoZeroLongitude, HVGeoZeroLatitude, 0, 0, 0, 0, 0, 0}};
inline constexpr CGSize HVZeroGeoSpan{0, 0};
inline constexpr GeoRange HVZeroGeoRange{{0, 0},
                                         {0, 0, HVGeoZeroLongitude, HVGeoZeroLatitude, 0, 0, 0, 0, 0, 0},
                                         NSNotFound,
                                         NSNotFound};

// ---- GeoUtils ----

// Geometry operations on geo records and on plain points and rectangles; class operations only.
//
// Distances in metres are great-circle distances on a sphere of radius 6378.137 km. Foot points,
// segment tests and bearings treat longitude and latitude as plane coordinates in degrees (x the
// longitude, y the latitude), without scaling the longitude by the latitude's cosine. Where a
// point is not a valid WGS point, most operations fall back to the screen coordinates x and y.
class GeoUtils
{
public:
    GeoUtils() = delete;

    // ---- Planar points, lines and rectangles ----

    // The side of the rectangle nearest to the point: 0 minimum x, 1 minimum y, 2 maximum x,
    // 3 maximum y; on equal distances the horizontal side (1 or 3) wins.
    static unsigned nearestEdgeForRect(const CGRect &rect, CGPoint point);
    // Whether the other rectangle's origin and far corner both lie in the rectangle (minimum
    // edges inclusive, maximum edges exclusive).
    static bool containsRect(const CGRect &rect, const CGRect &otherRect);
    // The smallest rectangle holding the rectangle and the point, grown by extend on every side
    // (a negative extend shrinks it).
    static CGRect makeRectFromRect(const CGRect &rect, CGPoint point, double extend);
    // The rectangle spanned by the two points, grown by extend on every side.
    static CGRect makeRectFromPoint(CGPoint a, CGPoint b, double extend);
    // The smallest rectangle holding both, grown by extend; an empty rectangle (width or height
    // not positive) stands for the other one.
    static CGRect makeRectFromRect(CGRect a, CGRect b, double extend);
    // Whether the point lies in the box spanned by a and b, borders included.
    static bool isPointBetween(CGPoint point, CGPoint a, CGPoint b);
    // The same bounding-box test (not a collinearity test).
    static bool isPointOnLineFrom(CGPoint point, CGPoint start, CGPoint end);
    // The same bounding-box test for (longitude, latitude) pairs.
    static bool isWGS84Point(CGPoint point, CGPoint start, CGPoint end);
    // The point of the segment nearest to the point, computed in single precision; HVNotFoundPoint
    // when the point lies outside the segment's x range.
    static CGPoint point(CGPoint point, CGPoint start, CGPoint end);
    // The foot of the perpendicular from the point on the infinite line through start and end
    // (not clamped to the segment).
    static CGPoint orthognalCrossingPointFor(CGPoint point, CGPoint start, CGPoint end);
    // The foot when it lies in the segment's bounding box, else the zero point (0, 0).
    static CGPoint nearestPointFrom(CGPoint point, CGPoint start, CGPoint end);
    // The perpendicular distance to the segment; 9999999.999999 when the foot lies outside it; the
    // plain distance to start for a segment without length.
    static double distanceFromPoint(CGPoint point, CGPoint start, CGPoint end);
    // The corner of the right angle under a → b: (b.x, a.y) when the x leg is at least as long
    // as the y leg, else (a.x, b.y).
    static CGPoint baseVectorFrom(CGPoint a, CGPoint b);
    // The direction of a → b in degrees clockwise from +y (north on a y-up map), 0 ≤ angle < 360;
    // with flipped set y grows downwards. NaN for a = b.
    static double angleToNorthFromPoint(CGPoint a, CGPoint b, bool flipped);
    // The angle at origin from origin → p to origin → q in degrees, 0 ≤ angle < 360; above 180
    // when q turns clockwise from p (y-up).
    static double angleBetweenVectorsFrom(CGPoint origin, CGPoint p, CGPoint q);

    // ---- Distances and bearings ----

    // Great-circle distance in metres between two (longitude, latitude) pairs (law of cosines);
    // 0 for pairs equal within 1e-5.
    static double distanceWithWGS84ProjectionFor(CGPoint a, CGPoint b);
    // Haversine distance in metres, on a sphere of the geocentric radius at a.
    static double new_distanceWithWGS84ProjectionFor(CGPoint a, CGPoint b);
    // Great-circle distance in metres; 0 for points equal within 1e-5 (two zero points too),
    // 9999999.999999 when one of them is missing.
    static double distanceBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b);
    // Great-circle metres however close the points are: the length of one step of a track, for
    // every sum of lengths. The 1e-5 degrees within which distanceBetweenGeoPoint answers 0 are
    // up to 1.1 m, more than a walker logged once a second moves per sample. 0 only for the same
    // position; 9999999.999999 when one of the points is missing.
    static double stepDistanceBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b);
    // Planar distance in degrees, with the same rules for equal and missing points.
    static double arithmeticDistanceBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b);
    // Squared planar distance in square degrees, for comparisons in hot loops.
    static double sketchyDistanceBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b);
    // Whether the points lie within 10 metres (10 screen units for points without a valid WGS
    // position); two missing points are equal, a missing and a present one are not.
    static bool unsharpEqualGeoPoint(const GeoPoint &a, const GeoPoint &b);
    // Whether both pairs of corners are unsharp equal.
    static bool unsharpEqualGeoRect(const GeoRect &a, const GeoRect &b);
    // The foot of the point on the segment (with screen coordinates and an altitude from the
    // segment's ends); HVZeroGeoPoint when a point is missing or the foot lies outside the segment.
    static GeoPoint nearestGeoPointFrom(const GeoPoint &point, const GeoPoint &start, const GeoPoint &end);
    // Metres from the point to its foot on the segment; 9999999.999999 when the foot lies outside.
    // Every point must be a valid WGS point, else the assertion raises.
    static double distanceFromGeoPoint(const GeoPoint &checkPoint, const GeoPoint &startPoint,
                                       const GeoPoint &endPoint);
    // Squared degrees from the point to its foot on the segment; never asserts.
    static double sketchyDistanceFromGeoPoint(const GeoPoint &point, const GeoPoint &start, const GeoPoint &end);
    // Whether the point lies in the segment's longitude/latitude box and between its altitudes.
    static bool isGeoPoint(const GeoPoint &point, const GeoPoint &start, const GeoPoint &end);
    // Whether the planar distance in degrees to the segment is at most the accuracy (degrees);
    // every point must be a valid WGS point, else the assertion raises.
    static bool isGeoPoint(const GeoPoint &checkPoint, const GeoPoint &a, const GeoPoint &b, double accuracy);
    // The point at the fraction (not clamped) between a and b, without screen coordinates.
    static GeoPoint geoPointBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b, double fraction);
    // The altitude at the point between the two ends; 0 when an end has none. The ends must be
    // valid WGS points, else the assertion raises.
    static double averageAltitudeForGeoPoint(const GeoPoint &point, const GeoPoint &firstPoint,
                                             const GeoPoint &secondPoint);
    // The crossing of the infinite lines a1–a2 and b1–b2; HVZeroGeoPoint for parallel lines or a
    // missing point.
    static GeoPoint intersectionOfGeoPoint(const GeoPoint &a1, const GeoPoint &a2, const GeoPoint &b1,
                                           const GeoPoint &b2);
    // Planar bearing from a to b in degrees (0 north, 90 east); 0 when a point is missing.
    static double angleToNorthBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b);
    // The angle at origin from origin → p to origin → q in degrees.
    static double angleBetweenVectorsFromGeoPoint(const GeoPoint &origin, const GeoPoint &p, const GeoPoint &q);
    // The angle at a between a → b and a → (b on the equator), turned by 180 degrees south of the
    // equator; 0 when a point is missing.
    static double angleToBaseBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b);

    // ---- Projections and transforms ----
    //
    // A calibration is a pair of reference points (normally the corners of the map view's grid
    // rect) that each carry a screen position and a WGS position of the same place; each axis
    // converts linearly through them (x with the longitude, y with the latitude).

    // The screen point of a (longitude, latitude) pair; the zero point (0, 0) when a reference is
    // not a valid WGS point.
    static CGPoint transformWGS84Point(CGPoint wgs84Point, const GeoPoint &a, const GeoPoint &b);
    static CGPoint transformWGS84Point(CGPoint wgs84Point, const GeoRect &gridGeoRect);
    // The geo point at a screen point; its position is the sentinel pair when a reference is not
    // a valid WGS point.
    static GeoPoint transformPointToGeoPointUsingGeoPoint(CGPoint point, const GeoPoint &a, const GeoPoint &b);
    // HVZeroGeoPoint for the zero rect.
    static GeoPoint transformPointToGeoPointUsingGeoRect(CGPoint point, const GeoRect &gridGeoRect);
    // The (longitude, latitude) pair of transformPointToGeoPointUsingGeoPoint.
    static CGPoint transformPointToWGS84UsingGeoPoint(CGPoint point, const GeoPoint &a, const GeoPoint &b);
    // w1 + (point − s1) × (w2 − w1) / (s2 − s1) on each axis.
    static CGPoint transformPointToWGS84UsingReference(CGPoint point, CGPoint screen1, CGPoint wgs84Point1,
                                                       CGPoint screen2, CGPoint wgs84Point2);
    // The point with x and y recomputed from its position; a zero point comes back unchanged.
    static GeoPoint transformGeoPointToLocalGrid(const GeoPoint &point, const GeoRect &gridGeoRect);
    // The screen point of the point's position; (0, 0) for a zero point or the zero rect.
    static CGPoint transformedScreenPointForGeoPoint(const GeoPoint &point, const GeoRect &gridGeoRect);
    // Both corners through transformGeoPointToLocalGrid; the zero rect comes back unchanged.
    static GeoRect transformGeoRectToLocalGrid(const GeoRect &rect, const GeoRect &gridGeoRect);
    // The normalised screen rectangle of the corners; CGRectZero for a zero rect or grid.
    static CGRect transformedScreenRectForGeoRect(const GeoRect &rect, const GeoRect &gridGeoRect);
    // The geo rect covering a screen rectangle; corners beyond the world are clamped into it and
    // given matching screen coordinates. HVZeroGeoRect for an invalid grid.
    static GeoRect transformRect(const CGRect &rect, const GeoRect &gridGeoRect);
    // Metres per screen unit between the two points; 0 when they share their position or one is
    // missing or not a valid WGS point.
    static double screenToGeoScaleBetweenGeoPoint(const GeoPoint &a, const GeoPoint &b);
    static double screenToGeoScaleForGeoRect(const GeoRect &gridGeoRect);
    // Metres between two screen points of the grid.
    static double distanceBetweenPoint(CGPoint p, CGPoint q, const GeoRect &gridGeoRect);
    // The WGS 84 geocentric coordinates in kilometres of the point's position: the lon field
    // holds Y, the lat field X, the alt field Z; the other fields are those of HVZeroGeoPoint.
    // The altitude (metres) is added to the kilometres unconverted.
    static GeoPoint transformGeoPointToRectangularProjection(const GeoPoint &point);
    // The latitude in degrees of a Mercator y normalised so that 1 is the world's top.
    static double transverseToLatitude(double y);

    // ---- Point sequences ----

    // Douglas–Peucker: the first and last point and the points needed to keep every dropped
    // point within the accuracy of the kept chords; lists of two points or fewer come back as
    // they are. Elements are boxed points (Value+HVKitAdditions.h).
    static QVariantList compressPoints(const QVariantList &points, double accuracy);
    // The same over plain points, for the drawing paths of long tracks built at every zoom.
    static QList<CGPoint> compressPoints(const QList<CGPoint> &points, double accuracy);
    // The smallest rectangle holding every point other than (0, 0); CGRectZero for an empty list.
    static CGRect boundsForPoints(const QVariantList &points);
    // The point of the path's straight segments nearest to the point, or (0, 0); a curve element
    // raises the assertion.
    static CGPoint nearestPointFrom(CGPoint point, const QPainterPath &path);

    // ---- Rectangles ----

    // Corner 0 botLeft, 1 top left, 2 topRight, 3 bottom right; corners 1 and 3 take their other
    // fields from botLeft. An index above 3 raises the assertion.
    static GeoPoint cornerPointForGeoRect(const GeoRect &rect, std::size_t index);
    // Whether some corner of a is unsharp equal to some corner of b.
    static bool unsharpEdgingPointGeoRect(const GeoRect &a, const GeoRect &b);
    // Whether the rects share a full side (both end corners unsharp equal).
    static bool unsharpEdgesSideOfGeoRect(const GeoRect &a, const GeoRect &b);
    // Whether the rects overlap by more than touching: rects that only share a side, or a corner,
    // within 10 metres do not; a rect inside the other always does.
    static bool intersectsGeoRect(const GeoRect &a, const GeoRect &b);
    // The distance of the botLeft corners plus that of the topRight corners, in metres.
    static double distanceBetweenGeoRect(const GeoRect &a, const GeoRect &b);
    // Metres from the point to the rect: 0 inside, else to the nearest corner or side; geographic
    // rects only (the side distances assert valid WGS points).
    static double distanceFromGeoPoint(const GeoPoint &point, const GeoRect &rect);
    // The same in squared degrees; never asserts.
    static double sketchyDistanceFromGeoPoint(const GeoPoint &point, const GeoRect &rect);
    // The rect enlarged to cover at least the size in metres (width, height) around its centre.
    static GeoRect supplementGeoRect(const GeoRect &rect, CGSize minimumExtendMeterSize);
};

// ---- Header-level tests and helpers ----

// The missing position: x and y 0 and the sentinel pair, by exact comparison.
inline bool HVIsZeroGeoPoint(const GeoPoint &p)
{
    return p.x == 0 && p.y == 0 && p.lat == HVGeoZeroLatitude && p.lon == HVGeoZeroLongitude;
}

// Not near the sentinel pair, neither coordinate NaN nor exactly 0; no range test.
inline bool HVIsValidGeoPoint(const GeoPoint &p)
{
    if (std::fabs(p.lat - HVGeoZeroLatitude) < HVGeoCoordinateTolerance
        && std::fabs(p.lon - HVGeoZeroLongitude) < HVGeoCoordinateTolerance)
        return false;
    return p.lat != 0 && p.lon != 0 && !std::isnan(p.lat) && !std::isnan(p.lon);
}

// Within −180 … 180 and −90 … 90, bounds included.
inline bool HVIsValidWGSGeoPoint(const GeoPoint &p)
{
    return !std::isnan(p.lon) && !std::isnan(p.lat) && p.lon >= -180 && p.lon <= 180 && p.lat >= -90 && p.lat <= 90;
}

// A geographic rect (a corner is a valid WGS point) needs both corners valid and ordered; a
// screen rect needs all four coordinates non-zero and its x ordered (its y order is not tested).
inline bool HVIsValidGeoRect(const GeoRect &r)
{
    const bool botLeftValid = HVIsValidWGSGeoPoint(r.botLeft);
    const bool topRightValid = HVIsValidWGSGeoPoint(r.topRight);
    if (botLeftValid || topRightValid)
        return botLeftValid && topRightValid && r.botLeft.lon <= r.topRight.lon && r.botLeft.lat <= r.topRight.lat;
    return r.botLeft.x != 0 && r.botLeft.y != 0 && r.topRight.x != 0 && r.topRight.y != 0
           && r.botLeft.x <= r.topRight.x;
}

// Inclusive containment; geographic when the point and both corners are valid WGS points, else
// on x and y. NO for a zero point.
inline bool HVIsGeoPointContainedInGeoRect(const GeoPoint &p, const GeoRect &r)
{
    if (HVIsZeroGeoPoint(p))
        return false;
    if (HVIsValidWGSGeoPoint(p) && HVIsValidWGSGeoPoint(r.botLeft) && HVIsValidWGSGeoPoint(r.topRight))
        return r.botLeft.lon <= p.lon && p.lon <= r.topRight.lon && r.botLeft.lat <= p.lat && p.lat <= r.topRight.lat;
    return r.botLeft.x <= p.x && p.x <= r.topRight.x && r.botLeft.y <= p.y && p.y <= r.topRight.y;
}

inline bool HVGeoRectIntersectsGeoRect(const GeoRect &a, const GeoRect &b)
{
    return GeoUtils::intersectsGeoRect(a, b);
}

inline bool HVIsEmptyGeoRange(const GeoRange &g)
{
    return g.range.length == 0;
}

// A point at the four coordinates with the other fields of HVZeroGeoPoint.
inline GeoPoint HVMakeGeoPoint(double x, double y, double lon, double lat)
{
    GeoPoint point = HVZeroGeoPoint;
    point.x = x;
    point.y = y;
    point.lon = lon;
    point.lat = lat;
    return point;
}

// The centre of the rect's screen extent and, when both corners are valid WGS points, of its
// geographic extent; HVZeroGeoPoint when both corners are zero points. A rect whose topRight has
// x or y 0 has no screen extent (the centre's x and y are botLeft's).
inline GeoPoint HVGeoRectGetCenter(const GeoRect &r)
{
    if (HVIsZeroGeoPoint(r.botLeft) && HVIsZeroGeoPoint(r.topRight))
        return HVZeroGeoPoint;
    double width = 0;
    double height = 0;
    if (r.topRight.x != 0 && r.topRight.y != 0) {
        width = std::fabs(r.topRight.x - r.botLeft.x);
        height = std::fabs(r.topRight.y - r.botLeft.y);
    }
    double lon = HVGeoZeroLongitude;
    double lat = HVGeoZeroLatitude;
    if (HVIsValidWGSGeoPoint(r.botLeft) && HVIsValidWGSGeoPoint(r.topRight)) {
        lon = r.botLeft.lon + std::fabs(r.topRight.lon - r.botLeft.lon) * 0.5;
        lat = r.botLeft.lat + std::fabs(r.topRight.lat - r.botLeft.lat) * 0.5;
    }
    return HVMakeGeoPoint(r.botLeft.x + width * 0.5, r.botLeft.y + height * 0.5, lon, lat);
}

// "{{x, y}, {lon, lat}, alt}" for logs.
inline QString HVStringFromGeoPoint(const GeoPoint &p)
{
    return QString::asprintf("{{%f, %f}, {%f, %f}, %f}", p.x, p.y, p.lon, p.lat, p.alt);
}

// "minLon,minLat,maxLon,maxLat" for logs, whatever the corners' order.
inline QString HVStringFromGeoRect(const GeoRect &r)
{
    return QString::asprintf("%f,%f,%f,%f", std::min(r.botLeft.lon, r.topRight.lon),
                             std::min(r.botLeft.lat, r.topRight.lat), std::max(r.botLeft.lon, r.topRight.lon),
                             std::max(r.botLeft.lat, r.topRight.lat));
}

// The rect with each corner that is neither a valid WGS point nor a zero point clamped into the
// map's world (HVWorldGeoRect) as a fresh point without screen coordinates; NaN stays NaN. A rect
// whose corners are both valid, or both zero, comes back unchanged.
inline GeoRect HVCappedGeoRect(const GeoRect &r)
{
    const bool botLeftValid = HVIsValidWGSGeoPoint(r.botLeft);
    const bool topRightValid = HVIsValidWGSGeoPoint(r.topRight);
    const bool botLeftZero = HVIsZeroGeoPoint(r.botLeft);
    const bool topRightZero = HVIsZeroGeoPoint(r.topRight);
    if ((botLeftValid && topRightValid) || (botLeftZero && topRightZero))
        return r;
    const auto capped = [](const GeoPoint &p) {
        return HVMakeGeoPoint(0, 0, std::clamp(p.lon, HVWorldGeoRect.botLeft.lon, HVWorldGeoRect.topRight.lon),
                              std::clamp(p.lat, HVWorldGeoRect.botLeft.lat, HVWorldGeoRect.topRight.lat));
    };
    GeoRect result = r;
    if (!botLeftValid && !botLeftZero)
        result.botLeft = capped(r.botLeft);
    if (!topRightValid && !topRightZero)
        result.topRight = capped(r.topRight);
    return result;
}

// The rect holding both: x and y span all four corners; longitude and latitude too when all four
// are valid WGS points (then capped), else the corners carry the sentinel pair. Every other field
// is 0. A first rect whose corners are both zero points gives the second rect unchanged; a zero
// second rect is not skipped (its 0 screen coordinates and sentinel pair enter the result).
inline GeoRect HVUnionGeoRect(const GeoRect &a, const GeoRect &b)
{
    if (HVIsZeroGeoPoint(a.botLeft) && HVIsZeroGeoPoint(a.topRight))
        return b;
    GeoRect result = HVZeroGeoRect;
    const GeoPoint *corners[] = {&a.botLeft, &a.topRight, &b.botLeft, &b.topRight};
    result.botLeft.x = result.topRight.x = corners[0]->x;
    result.botLeft.y = result.topRight.y = corners[0]->y;
    bool allValid = true;
    for (const GeoPoint *corner : corners) {
        result.botLeft.x = std::min(result.botLeft.x, corner->x);
        result.botLeft.y = std::min(result.botLeft.y, corner->y);
        result.topRight.x = std::max(result.topRight.x, corner->x);
        result.topRight.y = std::max(result.topRight.y, corner->y);
        allValid = allValid && HVIsValidWGSGeoPoint(*corner);
    }
    if (!allValid)
        return result;
    result.botLeft.lon = result.topRight.lon = corners[0]->lon;
    result.botLeft.lat = result.topRight.lat = corners[0]->lat;
    for (const GeoPoint *corner : corners) {
        result.botLeft.lon = std::min(result.botLeft.lon, corner->lon);
        result.botLeft.lat = std::min(result.botLeft.lat, corner->lat);
        result.topRight.lon = std::max(result.topRight.lon, corner->lon);
        result.topRight.lat = std::max(result.topRight.lat, corner->lat);
    }
    return HVCappedGeoRect(result);
}

// The rect spanned by two points. Screen coordinates only when all four are non-zero (else all
// 0), longitude and latitude only when both are valid WGS points (else the sentinel pair); every
// other field 0. Both zero gives HVZeroGeoRect; one zero gives the rect whose corners are both
// the other point, all its fields included.
inline GeoRect HVMakeGeoRectWithGeoPoints(const GeoPoint &p, const GeoPoint &q)
{
    const bool pZero = HVIsZeroGeoPoint(p);
    const bool qZero = HVIsZeroGeoPoint(q);
    if (pZero && qZero)
        return HVZeroGeoRect;
    if (pZero)
        return {q, q};
    if (qZero)
        return {p, p};
    GeoRect result = HVZeroGeoRect;
    if (p.x != 0 && p.y != 0 && q.x != 0 && q.y != 0) {
        result.botLeft.x = std::min(p.x, q.x);
        result.botLeft.y = std::min(p.y, q.y);
        result.topRight.x = std::max(p.x, q.x);
        result.topRight.y = std::max(p.y, q.y);
    }
    if (HVIsValidWGSGeoPoint(p) && HVIsValidWGSGeoPoint(q)) {
        result.botLeft.lon = std::min(p.lon, q.lon);
        result.botLeft.lat = std::min(p.lat, q.lat);
        result.topRight.lon = std::max(p.lon, q.lon);
        result.topRight.lat = std::max(p.lat, q.lat);
    }
    return result;
}

// ---- Exported functions ----

// The normalised screen rectangle spanned by the corners' x and y.
CGRect HVScreenRectFromGeoRect(const GeoRect &r);
// Whether the index ranges overlap (ranges that only touch do not); other fields are ignored.
bool HVIsIntersectingGeoRange(const GeoRange &a, const GeoRange &b);
// Equal ranges, segments and edges, and locations equal within 1e-5 in longitude and latitude.
bool HVIsEqualGeoRange(const GeoRange &a, const GeoRange &b);
// The one-index range at the index, which names a directly hit point (edge) or a segment's end.
GeoRange HVMakeGeoRangeWithLocationAtIndex(const GeoPoint &location, std::size_t index, bool isEdge);
// An empty operand gives the other; otherwise the covering range without location or indexes.
GeoRange HVUnionGeoRange(const GeoRange &a, const GeoRange &b);
// The range widened to cover the index; it must not be empty (the assertion raises).
GeoRange HVExtendGeoRangeToIndex(const GeoRange &geoRange, std::size_t index);
// Starts a range for an empty one; otherwise widens it and takes the location and the index.
GeoRange HVExtendGeoRangeWithLocationAtIndex(const GeoRange &geoRange, std::size_t index, bool isEdge,
                                             const GeoPoint &location);
