#include "MKMapPointPath.h"

#include "HVCGPointPathCollection.h"
#include "HVDebug.h"
#include "HVGeometry.h"

#include <cmath>
#include <vector>

namespace {

// Lengths of a map-point path are metres on the ground, not map-point units.
double metersBetweenPoints(CGPoint a, CGPoint b)
{
    return MKMetersBetweenMapPoints({a.x, a.y}, {b.x, b.y});
}

// At least the map points that one metre on the ground spans between any two points within the
// distance of the point, for the point path to rule out places by their plane distance; 0 where
// no such figure holds (far reaches, or near the antimeridian, where the plane breaks off).
// The WGS-84 meridian radius falls to (1 - e²) of the sphere's radius the map scale is worked
// out for, and the scale grows poleward: so the scale is taken at the most poleward latitude in
// reach, divided by 1 - e², with a little to spare.
double mapPointsPerMeterWithin(MKMapPoint point, double meters)
{
    constexpr double MetersPerDegreeOfLatitudeAtLeast = 110000.0;
    constexpr double WGS84EccentricitySquared = 0.0066943799901413165;
    if (!(meters >= 0) || meters > 100000.0)
        return 0;
    const CLLocationCoordinate2D coordinate = MKCoordinateForMapPoint(point);
    const double reach = meters / MetersPerDegreeOfLatitudeAtLeast + 0.01;
    const double latitude = std::min(std::abs(coordinate.latitude) + reach, platform::MapLatitudeLimit);
    const double longitudeReach = reach / std::cos(latitude * M_PI / 180.0);
    if (!std::isfinite(longitudeReach) || std::abs(coordinate.longitude) + longitudeReach >= 180.0)
        return 0;
    return MKMapPointsPerMeterAtLatitude(latitude) / (1 - WGS84EccentricitySquared) * 1.001;
}

MKMapPoint mapPoint(CGPoint point)
{
    return {point.x, point.y};
}

// A map rect with the point path's bounds; the null rectangles correspond.
MKMapRect mapRectFromRect(const CGRect &rect)
{
    if (CGRectIsNull(rect))
        return MKMapRectNull;
    return {{rect.origin.x, rect.origin.y}, {rect.size.width, rect.size.height}};
}

} // namespace

MKMapPointPath::MKMapPointPath(std::shared_ptr<HVCGPointPath> pointPath, double zoomScale)
    : _pointPath(std::move(pointPath))
    , _zoomScale(zoomScale)
{
    if (HVEnsureNotNil(_pointPath))
        _pointPath->setDistanceComparator(metersBetweenPoints);
    flush();
}

std::shared_ptr<MKMapPointPath> MKMapPointPath::pointPathWithLocations(const QList<CLLocation> &locations)
{
    return initWithWithLocations(locations, 1.0);
}

std::shared_ptr<MKMapPointPath> MKMapPointPath::initWithWithLocations(const QList<CLLocation> &locations,
                                                                      double zoomScale)
{
    if (!(locations.size() > 1))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for locations.count > 1");
    auto pointPath = HVCGPointPath::pointPathWithCapacity(std::size_t(std::max<qsizetype>(locations.size(), 1)));
    CGPoint lastKept{0, 0};
    for (const CLLocation &location : locations) {
        const MKMapPoint point = MKMapPointForCoordinate(location.coordinate());
        const CGPoint candidate{point.x, point.y};
        if (CGPointGetDistance(lastKept, candidate) / zoomScale > 1.5) {
            pointPath->appendPoint(candidate);
            lastKept = candidate;
        }
    }
    return initWithPointPath(pointPath, zoomScale);
}

std::shared_ptr<MKMapPointPath> MKMapPointPath::initWithPointPath(const std::shared_ptr<HVCGPointPath> &pointPath,
                                                                  double zoomScale)
{
    return std::make_shared<MKMapPointPath>(pointPath, zoomScale);
}

std::shared_ptr<MKMapPointPath> MKMapPointPath::copy() const
{
    return std::make_shared<MKMapPointPath>(_pointPath, _zoomScale);
}

void MKMapPointPath::flush()
{
    _cachedPolyline.reset();
    _cachedMapRect = MKMapRectNull;
}

void MKMapPointPath::dispose()
{
    if (_pointPath && !_pointPath->isDisposed())
        _pointPath->dispose();
    _pointPath.reset();
    flush();
}

QImage MKMapPointPath::debugQuickLookObject() const
{
    const HVCGPointPath *pointPath = livePointPath();
    return pointPath ? pointPath->debugQuickLookObject() : QImage();
}

HVCGPointPath *MKMapPointPath::livePointPath() const
{
    return _pointPath && !_pointPath->isDisposed() ? _pointPath.get() : nullptr;
}

std::size_t MKMapPointPath::count() const
{
    const HVCGPointPath *pointPath = livePointPath();
    return pointPath ? pointPath->count() : 0;
}

MKMapRect MKMapPointPath::bounds() const
{
    const HVCGPointPath *pointPath = livePointPath();
    if (!pointPath)
        return MKMapRect{{0, 0}, {0, 0}};
    return mapRectFromRect(pointPath->bounds());
}

MKMapPoint MKMapPointPath::mapPointAtIndex(std::size_t index) const
{
    const HVCGPointPath *pointPath = livePointPath();
    if (!HVEnsureNotNil(pointPath))
        return {0, 0};
    return mapPoint(pointPath->pointAtIndex(index));
}

MKMapPoint MKMapPointPath::firstMapPoint() const
{
    if (!HVEnsureGreater(count(), 0))
        return {0, 0};
    return mapPointAtIndex(0);
}

MKMapPoint MKMapPointPath::lastMapPoint() const
{
    if (!HVEnsureGreater(count(), 0))
        return {0, 0};
    return mapPointAtIndex(count() - 1);
}

MKMapPoint MKMapPointPath::mapPointAtFraction(double fraction) const
{
    const HVCGPointPath *pointPath = livePointPath();
    if (!HVEnsureNotNil(pointPath))
        return {0, 0};
    return mapPoint(pointPath->pointAtFraction(fraction));
}

double MKMapPointPath::fractionForMapPoint(MKMapPoint point, double accuracy) const
{
    const HVCGPointPath *pointPath = livePointPath();
    if (!pointPath)
        return HVCGPointUndefinedMarker;
    return pointPath->positionOfPoint({point.x, point.y}, accuracy);
}

bool MKMapPointPath::getDistanceToPoint(MKMapPoint point, double accuracy, MKMapPointPathDistanceRange *result) const
{
    const HVCGPointPath *pointPath = livePointPath();
    if (!pointPath || !HVEnsureParameterNotNil(result))
        return false;
    HVCGPointPathDistanceRange range;
    if (!pointPath->getDistanceToPoint({point.x, point.y}, accuracy, &range, mapPointsPerMeterWithin(point, accuracy)))
        return false;
    *result = {range.distance, range.firstRange, range.secondRange, mapPoint(range.point)};
    return true;
}

bool MKMapPointPath::intersectsWithPath(const MKMapPointPath &other, double accuracy) const
{
    const HVCGPointPath *pointPath = livePointPath();
    const HVCGPointPath *otherPointPath = other.livePointPath();
    if (!pointPath || !otherPointPath)
        return accuracy > 0;
    return accuracy > nearestDistanceInMeters(*pointPath, *otherPointPath);
}

double MKMapPointPath::nearestDistanceInMeters(const HVCGPointPath &pointPath, const HVCGPointPath &other)
{
    // The point path's search measures a point's distance to the foot of its perpendicular on a
    // segment in the plane, in map points (ten to the metre in central Europe), but the distance
    // between two points with the path's own block, in metres, and compares the two kinds with
    // each other. Searched with plane distances throughout, it finds the nearest place (the map
    // keeps shapes locally), which is then measured in metres, so that an accuracy in metres is
    // compared with metres.
    const auto planar = pointPath.clone();
    planar->setDistanceComparator(HVCGPointDistanceToPoint);
    const HVCGPointPathDistanceRange range = planar->nearestDistanceRangeToPath(other);
    if (range.distance == 0 || range.distance == HVCGPointPathDistanceRangeVoid.distance)
        return range.distance;
    const CGPoint mine = pointPath.pointAtIndex(range.firstRange.location);
    const CGPoint theirs = other.pointAtIndex(range.secondRange.location);
    if (range.firstRange.length == 1 && range.secondRange.length == 1)
        return metersBetweenPoints(mine, theirs);
    // A point of one path and the foot of its perpendicular on a segment of the other.
    return metersBetweenPoints(range.firstRange.length == 1 ? mine : theirs, range.point);
}

std::shared_ptr<HVCGPointPath> MKMapPointPath::asPointPath() const
{
    return livePointPath() ? _pointPath : nullptr;
}

std::shared_ptr<HVCGPointPath> MKMapPointPath::closedPath() const
{
    if (!livePointPath())
        return nullptr;
    if (_pointPath->isClosedPath())
        return _pointPath;
    auto closed = _pointPath->clone();
    closed->closePath();
    return closed;
}

QList<std::shared_ptr<MKMapPointPath>> MKMapPointPath::pathsWithUnionOfPaths(
    const QList<std::shared_ptr<MKMapPointPath>> &paths) const
{
    auto collection = std::make_shared<HVCGPointPathCollection>();
    collection->addPointPath(closedPath());
    for (const auto &path : paths) {
        if (HVEnsureNotNil(path))
            collection->addPointPath(path->closedPath());
    }
    QList<std::shared_ptr<MKMapPointPath>> pieces;
    for (const auto &pointPath : collection->unionCollection()->pointPaths())
        pieces.append(initWithPointPath(pointPath, _zoomScale));
    return pieces;
}

std::shared_ptr<MKMapPointPath> MKMapPointPath::pathByAppendingPath(const MKMapPointPath &other) const
{
    hvdebug::compareEqual(_zoomScale, other._zoomScale, "self.zoomScale", "other.zoomScale", HV_CHECK_SITE(false));
    auto pointPath = livePointPath() ? _pointPath->clone() : HVCGPointPath::pointPath();
    if (const HVCGPointPath *otherPointPath = other.livePointPath())
        pointPath->appendPath(*otherPointPath);
    return initWithPointPath(pointPath, _zoomScale);
}

std::shared_ptr<const MKPolyline> MKMapPointPath::asPolyline() const
{
    if (!_cachedPolyline) {
        std::vector<MKMapPoint> points;
        points.reserve(count());
        enumerateMapPointsUsingBlock([&points](std::size_t, MKMapPoint point, bool *) { points.push_back(point); });
        _cachedPolyline = std::make_shared<const MKPolyline>(std::move(points));
    }
    return _cachedPolyline;
}

MKMapRect MKMapPointPath::mapRect() const
{
    const std::size_t n = count();
    if (_cachedMapRect.origin == MKMapRectNull.origin && n > 1) {
        MKMapRect rect{mapPointAtIndex(0), {0, 0}};
        for (std::size_t index = 1; index < n; ++index)
            rect = MKMapRectUnion(rect, {mapPointAtIndex(index), {0, 0}});
        _cachedMapRect = rect;
    }
    return _cachedMapRect;
}

void MKMapPointPath::enumerateMapPointsUsingBlock(const MapPointBlock &block) const
{
    enumerateMapPointsFromIndex(0, block);
}

void MKMapPointPath::enumerateMapPointsFromIndex(std::size_t index, const MapPointBlock &block) const
{
    for (; index < count(); ++index) {
        bool stop = false;
        block(index, mapPointAtIndex(index), &stop);
        if (stop)
            break;
    }
}

void MKMapPointPath::fillInContext(QPainter *context, const QColor &color) const
{
    if (const HVCGPointPath *pointPath = livePointPath())
        pointPath->fillInContext(context, color);
}

void MKMapPointPath::strokeInContext(QPainter *context, double lineWidth, const QColor &color, int lineCap) const
{
    if (const HVCGPointPath *pointPath = livePointPath())
        pointPath->strokeInContext(context, lineWidth, color, lineCap);
}
