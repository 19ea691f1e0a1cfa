#include "OSMPath.h"

#include "OSMNode.h"

#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"
#include "HVRange.h"
#include "MKGeometry.h"

#include <cmath>

namespace {

void reportTooFewPoints(std::size_t count, const char *text)
{
    hvdebug::compareIntegers(count, 1, std::greater<long long>(), text, ">", "1", HV_CHECK_SITE(false));
}

} // namespace

double OSMPath::distanceBetween(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    return GeoLocationCoordinate2DStepDistance(a, b);
}

double OSMPath::mapPointDistanceBetween(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    const MKMapPoint p = MKMapPointForCoordinate(a);
    const MKMapPoint q = MKMapPointForCoordinate(b);
    return std::hypot(q.x - p.x, q.y - p.y);
}

OSMPath::~OSMPath()
{
    // A route's path joins one path per segment: thousands deep. Freeing it link by link keeps
    // the stack flat where a chain of destructors would run it out.
    OSMPathPtr next = std::move(_subPath);
    while (next && next.use_count() == 1) {
        OSMPathPtr after = std::move(next->_subPath);
        next = std::move(after);
    }
}

OSMPathPtr OSMPath::pathWithNodes(const std::vector<OSMNodePtr> &nodes)
{
    auto path = std::make_shared<OSMPath>();
    path->initWithNodes(nodes);
    return path;
}

OSMPathPtr OSMPath::pathWithLocations(const QList<CLLocation> &locations)
{
    auto path = std::make_shared<OSMPath>();
    path->initWithLocations(locations);
    return path;
}

void OSMPath::initWithNodes(const std::vector<OSMNodePtr> &nodes)
{
    reportTooFewPoints(nodes.size(), "nodes.count");
    if (!HVEnsureLess(nodes.size(), NSNotFound))
        return;
    initStoreToCapacity(nodes.size());
    for (const OSMNodePtr &node : nodes)
        appendElement({node->coordinate(), node->altitude().value_or(-9999999.999999)});
}

void OSMPath::initWithLocations(const QList<CLLocation> &locations)
{
    reportTooFewPoints(std::size_t(locations.size()), "locations.count");
    initStoreToCapacity(std::size_t(locations.size()));
    for (const CLLocation &location : locations)
        appendElement({location.coordinate(), location.altitude()});
}

void OSMPath::initWithPath(OSMPathPtr subPath, OSMPathPtr nextPath)
{
    _distance = (subPath ? subPath->_distance : 0) + (nextPath ? nextPath->_distance : 0);
    _pointDistance = (subPath ? subPath->_pointDistance : 0) + (nextPath ? nextPath->_pointDistance : 0);
    _subPath = std::move(subPath);
    _nextPath = std::move(nextPath);
}

OSMPathPtr OSMPath::pathByAppendingPath(const OSMPathPtr &other) const
{
    HVEnsureNotNil(other);
    auto joined = std::make_shared<OSMPath>();
    joined->initWithPath(copy(), other);
    return joined;
}

OSMPathPtr OSMPath::copy() const
{
    return std::static_pointer_cast<OSMPath>(std::const_pointer_cast<platform::Object>(shared_from_this()));
}

OSMPathElement OSMPath::elementAtIndex(std::size_t index) const
{
    if (!hvdebug::compareIntegers(index, _count, std::less<long long>(), "index", "<", "self.count",
                                  HV_CHECK_SITE(false)))
        return OSMPathElementVoid;
    return _elements[index];
}

void OSMPath::appendElement(const OSMPathElement &element)
{
    const std::size_t count = _count;
    resizeStoreToCount(count + 1);
    _elements[count] = element;
    if (count > 0) {
        const CLLocationCoordinate2D previous = _elements[count - 1].coordinate;
        _distance += distanceBetween(previous, element.coordinate);
        _pointDistance += mapPointDistanceBetween(previous, element.coordinate);
    }
}

void OSMPath::initStoreToCapacity(std::size_t capacity)
{
    if (!_elements.empty())
        hvdebug::fail(HV_CHECK_SITE(false), "_elements == nil");
    _elements.assign(capacity, OSMPathElement{{0, 0}, 0});
    _count = 0;
    _capacity = capacity;
}

void OSMPath::resizeStoreToCount(std::size_t newCount)
{
    if (!hvdebug::compareIntegers(newCount, NSNotFound, std::less<long long>(), "newCount", "<", "NSNotFound",
                                  HV_CHECK_SITE(false)))
        return;
    hvdebug::compareIntegers(newCount, _count, std::greater<long long>(), "newCount", ">", "self.count",
                             HV_CHECK_SITE(false));
    if (_capacity < newCount) {
        const std::size_t grown = std::max(newCount, static_cast<std::size_t>(static_cast<double>(_capacity) * 1.5));
        _elements.resize(grown, OSMPathElement{{0, 0}, 0});
        _capacity = grown;
    }
    _count = newCount;
}

void OSMPath::releaseStore()
{
    _elements.clear();
    _elements.shrink_to_fit();
    _count = 0;
    _capacity = 0;
}
