/*
 * Builds outlines of map points and answers geometric questions about them by handing the work to
 * an HVCGPointPath. The factories make a path from a rectangle, a hull or a copy of a given path
 * and pass it to the constructor, which puts an empty path in place of a missing one; the other
 * methods therefore use the path without testing it. Methods that combine regions leave their
 * operands alone and return new regions, since hash and equality depend on the outline staying as
 * it was.
 */
#include "MKMapRegionPath.h"

#include "HVCGPointPathCollection.h"
#include "HVDebug.h"
#include "MKMapPointPath.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace {

// The outline of a rectangle of map points.
std::shared_ptr<HVCGPointPath> rectangleOutline(const MKMapRect &rect)
{
    // A negative width or height is allowed: an origin x of 10 with a width of -4 gives minX 6 and
    // maxX 10, so the corners keep the same turning order.
    const double minX = std::min(rect.origin.x, rect.origin.x + rect.size.width);
    const double maxX = std::max(rect.origin.x, rect.origin.x + rect.size.width);
    const double minY = std::min(rect.origin.y, rect.origin.y + rect.size.height);
    const double maxY = std::max(rect.origin.y, rect.origin.y + rect.size.height);
    auto outline = HVCGPointPath::pointPathWithCapacity(5);
    // Added without the repeat test: a rectangle without extent keeps its five corners.
    outline->moveToPoint({minX, minY});
    outline->addLineToPoint({minX, maxY});
    outline->addLineToPoint({maxX, maxY});
    outline->addLineToPoint({maxX, minY});
    outline->closePath();
    return outline;
}

// Bits of a coordinate for the hash; 0 and -0 compare equal and so must hash alike.
std::uint64_t coordinateBits(double value)
{
    // In the default rounding mode -0.0 + 0.0 is +0.0, while other numbers stay as they are;
    // without this step the two zeros would differ in their sign bit.
    value += 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

MKMapRegionPath::MKMapRegionPath(std::shared_ptr<HVCGPointPath> pointPath)
    : _pointPath(pointPath ? std::move(pointPath) : HVCGPointPath::pointPath())
{
}

std::shared_ptr<MKMapRegionPath> MKMapRegionPath::initWithMapRect(const MKMapRect &rect)
{
    return std::make_shared<MKMapRegionPath>(rectangleOutline(rect));
}

std::shared_ptr<MKMapRegionPath> MKMapRegionPath::initWithConvexHullForLocations(const QList<CLLocation> &locations,
                                                                                 double zoomScale)
{
    // Fewer than three locations are reported, but the work goes on with what there is, and no
    // locations end in an empty region.
    hvdebug::compareIntegers(locations.size(), 3, std::greater_equal<long long>(), "locations.count", ">=", "3",
                             HV_CHECK_SITE(false));
    const auto mapPointPath = MKMapPointPath::initWithWithLocations(locations, zoomScale);
    return initWithConvexHullForMapPointPath(*mapPointPath);
}

std::shared_ptr<MKMapRegionPath> MKMapRegionPath::initWithConvexHullForMapPointPath(const MKMapPointPath &mapPointPath)
{
    const std::size_t n = mapPointPath.count();
    // With 5000 points a group advances by 50 and there are 100 boxes, or 400 corners; with 25
    // points the minimum of 10 applies and the boxes cover the points 0 to 10, 10 to 20 and 20 to
    // 24. The capacity leaves room for the unfinished last group.
    const std::size_t groupSize = std::max<std::size_t>(n / 100, 10);
    auto corners = HVCGPointPath::pointPathWithCapacity(4 * (n / groupSize + 2));
    MKMapRect box = MKMapRectNull;
    MKMapPoint last{0, 0};
    // Each group's box starts at the previous group's last point, so the boxes chain and the
    // hull of their corners covers every segment too.
    const auto flushGroup = [&] {
        // Null here means that no point has been taken in: after a flush the box is the last point
        // with no extent, so the closing call adds corners whenever the path has a point.
        if (box == MKMapRectNull)
            return;
        corners->appendPoint({box.origin.x, box.origin.y});
        corners->appendPoint({box.origin.x, box.origin.y + box.size.height});
        corners->appendPoint({box.origin.x + box.size.width, box.origin.y + box.size.height});
        corners->appendPoint({box.origin.x + box.size.width, box.origin.y});
        box = {last, {0, 0}};
    };
    for (std::size_t index = 0; index < n; ++index) {
        last = mapPointPath.mapPointAtIndex(index);
        box = MKMapRectUnion(box, {last, {0, 0}});
        if (index != 0 && index % groupSize == 0)
            flushGroup();
    }
    flushGroup();
    // No points, no hull (the hull of nothing is a failed expectation of the point path).
    return std::make_shared<MKMapRegionPath>(corners->count() > 0 ? corners->pointPathForConvexHull()
                                                                   : HVCGPointPath::pointPath());
}

std::shared_ptr<MKMapRegionPath> MKMapRegionPath::initWithPointPath(const std::shared_ptr<HVCGPointPath> &pointPath)
{
    // A missing path gives an empty region; an open path is reported and still copied. The copy
    // keeps later changes to the caller's path out of the region.
    if (!HVEnsureNotNil(pointPath))
        return std::make_shared<MKMapRegionPath>(nullptr);
    if (!pointPath->isClosedPath())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for pointPath.isClosedPath");
    return std::make_shared<MKMapRegionPath>(pointPath->copy());
}

std::shared_ptr<MKMapRegionPath> MKMapRegionPath::clone() const
{
    return initWithPointPath(_pointPath);
}

bool MKMapRegionPath::isEqual(const platform::Object *other) const
{
    const auto *region = dynamic_cast<const MKMapRegionPath *>(other);
    return region && (region == this || _pointPath->isEqual(region->_pointPath.get()));
}

size_t MKMapRegionPath::hash() const
{
    const std::size_t n = _pointPath->count();
    size_t seed = n;
    for (std::size_t index = 0; index < n; ++index) {
        // Each element is mixed into the seed left by the one before, so order counts. The values
        // mixed in must stay within what isEqual compares, or equal regions could land in
        // different buckets.
        const HVCGPointPathElement element = _pointPath->elementAtIndex(index);
        seed = qHashMulti(seed, coordinateBits(element.point.x), coordinateBits(element.point.y), element.type,
                          element.hidden, element.userInfo);
    }
    return seed;
}

std::size_t MKMapRegionPath::count() const
{
    return _pointPath->count();
}

MKMapRect MKMapRegionPath::bounds() const
{
    const CGRect rect = _pointPath->bounds();
    if (CGRectIsNull(rect))
        return MKMapRectNull;
    return {{rect.origin.x, rect.origin.y}, {rect.size.width, rect.size.height}};
}

bool MKMapRegionPath::intersectsWithRegion(const MKMapRegionPath &region, double accuracy) const
{
    const HVCGPointPath &mine = *_pointPath;
    const HVCGPointPath &theirs = *region._pointPath;
    // Only a closed outline has an inside.
    const auto anyPointInside = [](const HVCGPointPath &points, const HVCGPointPath &outline) {
        if (!outline.isClosedPath())
            return false;
        for (std::size_t index = 0; index < points.count(); ++index) {
            if (outline.containsPoint(points.pointAtIndex(index)))
                return true;
        }
        return false;
    };
    // Both directions are needed: when a small outline lies wholly within a large one, no corner
    // of the large one is inside the small one. Outlines that cross like a plus sign have no
    // corner inside either and are found by the distance below, which is 0.
    if (anyPointInside(mine, theirs) || anyPointInside(theirs, mine))
        return true;
    if (mine.count() < 2 || theirs.count() < 2)
        return false;
    return mine.nearestDistanceRangeToPath(theirs).distance < accuracy;
}

std::shared_ptr<MKMapRegionPath> MKMapRegionPath::regionWithConvexHullForRegion(const MKMapRegionPath &region) const
{
    auto points = _pointPath->copy();
    points->appendPath(*region._pointPath);
    if (points->count() == 0)
        return std::make_shared<MKMapRegionPath>(nullptr);
    return std::make_shared<MKMapRegionPath>(points->pointPathForConvexHull());
}

QList<std::shared_ptr<MKMapRegionPath>> MKMapRegionPath::regionsWithUnionOfRegions(
    const QList<std::shared_ptr<MKMapRegionPath>> &regions) const
{
    auto collection = std::make_shared<HVCGPointPathCollection>();
    collection->addPointPath(_pointPath);
    for (const auto &region : regions) {
        if (HVEnsureNotNil(region))
            collection->addPointPath(region->_pointPath);
    }
    QList<std::shared_ptr<MKMapRegionPath>> pieces;
    for (const auto &pointPath : collection->unionCollection()->pointPaths())
        pieces.append(initWithPointPath(pointPath));
    return pieces;
}

void MKMapRegionPath::fillInContext(QPainter *context, const QColor &color) const
{
    _pointPath->fillInContext(context, color);
}

void MKMapRegionPath::strokeInContext(QPainter *context, double lineWidth, const QColor &color, int lineCap) const
{
    _pointPath->strokeInContext(context, lineWidth, color, lineCap);
}

QImage MKMapRegionPath::debugQuickLookObject() const
{
    return _pointPath->debugQuickLookObject();
}
