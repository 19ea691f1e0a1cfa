/*
 * Holds one routing job, its via points, trip flags and fetched legs, and derives changed copies
 * of it for each edit. The requestBy... methods clone the receiver, alter the copy's private
 * fields directly and leave the receiver as it was, or hand back the receiver itself when there is
 * nothing to do. A fetched copy passes its legs, error and state to its parent through
 * migrateResultToParentRequest(). The two trip flags exclude each other, and the closed point list
 * is cached, so the flag setters must drop that cache. updateFromRoute() and updateRoute() carry
 * the same data in from and out to a TNRoute.
 */
#include "TNRoutingRequest.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "TNRoute.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QStringList>

#include <algorithm>

namespace {

// Both flags are registered for manual notification because their setters send willChange and
// didChange themselves; one setter can alter both flags, so each announces the pair.
const auto routingRequestRegistration = platform::ClassRegistration<TNRoutingRequest, HVQueueItem>(QStringLiteral("TNRoutingRequest"))
                              .property(QStringLiteral("roundTrip"), &TNRoutingRequest::isRoundTrip,
                                        &TNRoutingRequest::setRoundTrip)
                              .property(QStringLiteral("outAndBackTrip"), &TNRoutingRequest::isOutAndBackTrip,
                                        &TNRoutingRequest::setOutAndBackTrip)
                              .manualNotification({QStringLiteral("roundTrip"), QStringLiteral("outAndBackTrip")});

// Points closer than this to the end they would join are not added; a round trip whose last
// point lies this close to the first closes on the first point instead.
constexpr double kRoutingRequestMinimumTransitDistance = 10.0;

} // namespace

TNRoutingRequest::TNRoutingRequest() = default;

TNRoutingRequest::~TNRoutingRequest() = default;

const QStringList &TNRoutingRequest::keyPathsAffectedByRoutingRequest()
{
    static const QStringList keys {QStringLiteral("transitLocations"), QStringLiteral("routingType"),
                                   QStringLiteral("roundTrip"),        QStringLiteral("outAndBackTrip"),
                                   QStringLiteral("reversedTrip"),     QStringLiteral("canRemove")};
    return keys;
}

// Needs an object already owned by a shared_ptr, as create() makes it. On a stack object or inside
// the constructor, shared_from_this() would throw.
std::shared_ptr<TNRoutingRequest> TNRoutingRequest::selfPointer()
{
    return std::static_pointer_cast<TNRoutingRequest>(shared_from_this());
}

void TNRoutingRequest::setRoundTrip(bool roundTrip)
{
    if (_roundTrip == roundTrip)
        return;
    // Both keys are announced before either field changes and closed in reverse order afterwards,
    // so observers of one flag never see the pair half updated.
    willChangeValueForKey(QStringLiteral("roundTrip"));
    willChangeValueForKey(QStringLiteral("outAndBackTrip"));
    _roundTrip = roundTrip;
    if (roundTrip)
        _outAndBackTrip = false;
    // The closing point depends on the flag.
    _transitLocationsIncludingRoundTrip.reset();
    didChangeValueForKey(QStringLiteral("outAndBackTrip"));
    didChangeValueForKey(QStringLiteral("roundTrip"));
}

void TNRoutingRequest::setOutAndBackTrip(bool outAndBackTrip)
{
    if (_outAndBackTrip == outAndBackTrip)
        return;
    willChangeValueForKey(QStringLiteral("roundTrip"));
    willChangeValueForKey(QStringLiteral("outAndBackTrip"));
    _outAndBackTrip = outAndBackTrip;
    // Only a cleared round trip flag invalidates the cached list. Out-and-back adds no via point;
    // its return leg is added in track().
    if (outAndBackTrip && _roundTrip) {
        _roundTrip = false;
        _transitLocationsIncludingRoundTrip.reset();
    }
    didChangeValueForKey(QStringLiteral("outAndBackTrip"));
    didChangeValueForKey(QStringLiteral("roundTrip"));
}

// Closes the loop with a clone of the first point, so the list ends in an object of its own. With
// A, B, C and C 200 m from A the result is A, B, C, A'; with C only 6 m from A it is A, B, A'. A
// distance of exactly 0 means the loop is already closed and nothing is added. The result is
// cached until a flag setter resets it.
TNTransitLocationList TNRoutingRequest::transitLocationsIncludingRoundTrip() const
{
    if (_transitLocationsIncludingRoundTrip)
        return *_transitLocationsIncludingRoundTrip;
    TNTransitLocationList result = _transitLocations;
    if (_roundTrip && result.size() > 1) {
        const double distance = result.first()->distanceTo(result.last().get());
        if (distance > 0) {
            // A last point next to the first is the user closing the loop by hand.
            if (distance <= kRoutingRequestMinimumTransitDistance)
                result.removeLast();
            result.append(result.first()->clone());
        }
    }
    // An empty list is reported but still cached and returned, so callers have to cope with an
    // empty result.
    if (result.isEmpty())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !((result == ((void*)0) || [result count] == 0))");
    _transitLocationsIncludingRoundTrip = result;
    return result;
}

// Reverses its own copy, so the cached travel-order list stays intact. The closing point is added
// before the reversal: a reversed C, B, A becomes C, B, A, C' and is returned as C', A, B, C.
TNTransitLocationList TNRoutingRequest::resolvedTransitLocations() const
{
    TNTransitLocationList result = transitLocationsIncludingRoundTrip();
    if (_reversedTrip)
        std::reverse(result.begin(), result.end());
    return result;
}

// One missing leg makes the whole track null rather than leaving a gap in it. With a single leg
// and no out-and-back the result is that leg's own object, not a copy, so changing it would change
// the stored leg.
std::shared_ptr<GeoLocationTrack> TNRoutingRequest::track() const
{
    std::shared_ptr<GeoLocationTrack> joined;
    for (const auto &segment : _trackSegments) {
        if (!segment)
            return nullptr;
        if (!joined) {
            joined = segment;
            continue;
        }
        if (segment->count() < 2)
            return nullptr;
        joined = joined->trackByAppendingTrack(segment.get());
    }
    // The return half is built from the complete joined track, so this has to come after the loop:
    // legs 1 and 2 give 1, 2, then 2 and 1 backwards.
    if (joined && _outAndBackTrip)
        joined = joined->trackByAppendingTrack(joined->trackByReversing().get());
    return joined;
}

bool TNRoutingRequest::containsFreehand() const
{
    return std::any_of(_transitLocations.cbegin(), _transitLocations.cend(),
                       [](const auto &location) { return location && location->isFreehand(); });
}

// Leaves the state alone; only the error and the legs are dropped.
void TNRoutingRequest::invalidateResult()
{
    setError(platform::Error());
    _trackSegments.clear();
}

void TNRoutingRequest::dispose()
{
    _transitLocations.clear();
    _progressBlock = nullptr;
    _didEndBlock = nullptr;
    invalidateResult();
    HVQueueItem::dispose();
}

// Does nothing once the parent is gone, since the link is weak and does not keep it alive.
void TNRoutingRequest::migrateResultToParentRequest()
{
    const TNRoutingRequestPtr parent = parentRequest();
    if (!parent)
        return;
    if (isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(self.isDisposed)");
    if (parent->isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(parentRequest.isDisposed)");
    // The state goes last, so code that reacts to the state change finds the legs and the error
    // already in place.
    parent->setTrackSegments(_trackSegments);
    parent->setError(error());
    parent->setState(state());
}

// The lists are copied but the location and track objects in them are shared with the receiver.
// The cached closed list is deliberately absent from the copied fields: callers go on to change
// the points or flags, and the copy must compute its own.
TNRoutingRequestPtr TNRoutingRequest::clone() const
{
    auto made = create();
    made->_routingType = _routingType;
    made->_roundTrip = _roundTrip;
    made->_outAndBackTrip = _outAndBackTrip;
    made->_reversedTrip = _reversedTrip;
    made->_transitLocations = _transitLocations;
    made->_progressBlock = _progressBlock;
    made->_didEndBlock = _didEndBlock;
    made->_parentRequest = _parentRequest;
    made->_trackSegments = _trackSegments;
    made->setError(error());
    return made;
}

// The first point is accepted unconditionally, even before the null check. After that the distance
// must be at least the minimum: 9.9 m is refused, 10.0 m is accepted.
bool TNRoutingRequest::canAppendTransitLocation(const std::shared_ptr<TNTransitLocation> &location) const
{
    if (_transitLocations.isEmpty())
        return true;
    if (!location)
        return false;
    // The list is kept in travel order, so on a reversed trip the user's latest point is at the
    // front.
    const auto &end = _reversedTrip ? _transitLocations.first() : _transitLocations.last();
    return !(location->distanceTo(end.get()) < kRoutingRequestMinimumTransitDistance);
}

// A null or too close location yields the receiver, so a caller can compare pointers to see
// whether anything changed. The new point joins the same end that canAppendTransitLocation()
// measured against.
TNRoutingRequestPtr TNRoutingRequest::requestByAppendingTransitLocation(const std::shared_ptr<TNTransitLocation> &location)
{
    if (!HVEnsureParameterNotNil(location) || !canAppendTransitLocation(location))
        return selfPointer();
    auto made = clone();
    if (_reversedTrip)
        made->_transitLocations.prepend(location);
    else
        made->_transitLocations.append(location);
    made->setSignature(QStringLiteral("requestByAppendingTransitLocation:")
                       + (location->isFreehand() ? QStringLiteral("Offroad") : QStringLiteral("Onroad")));
    return made;
}

// Matches by object identity, not by coordinate. The legs are dropped even if the location was not
// in the list, so the new request has no track until it is fetched again.
TNRoutingRequestPtr TNRoutingRequest::requestByRemovingTransitLocation(const std::shared_ptr<TNTransitLocation> &location) const
{
    auto made = clone();
    // The last place is tried first so that undoing the latest point leaves earlier uses of the
    // same object alone: removing A from A, B, A gives A, B, while removing it from A, B, A, C
    // gives B, C.
    if (!made->_transitLocations.isEmpty() && made->_transitLocations.last() == location)
        made->_transitLocations.removeLast();
    else
        made->_transitLocations.removeAll(location);
    made->_trackSegments.clear();
    made->setSignature(QStringLiteral("requestByRemovingTransitLocation:"));
    return made;
}

TNRoutingRequestPtr TNRoutingRequest::requestByReplacingTransitLocation(const std::shared_ptr<TNTransitLocation> &oldTransitLocation,
                                                                        const std::shared_ptr<TNTransitLocation> &newTransitLocation) const
{
    // Both checks run before the return, so two null arguments are both reported.
    const bool hasOld = HVEnsureNotNil(oldTransitLocation);
    const bool hasNew = HVEnsureNotNil(newTransitLocation);
    if (!hasOld || !hasNew)
        return nullptr;
    const qsizetype index = _transitLocations.indexOf(oldTransitLocation);
    HVEnsure(index >= 0);
    auto made = clone();
    // An unknown old location is reported above and then yields a clone with unchanged points. If
    // the object occurs more than once, the first occurrence is replaced.
    if (index >= 0)
        made->_transitLocations[index] = newTransitLocation;
    made->setSignature(QStringLiteral("requestByReplacingTransitLocation:with:"));
    return made;
}

TNRoutingRequestPtr TNRoutingRequest::requestByInsertingTransitLocation(const std::shared_ptr<TNTransitLocation> &newTransitLocation,
                                                                        const std::shared_ptr<TNTransitLocation> &oldTransitLocation)
{
    const bool hasNew = HVEnsureNotNil(newTransitLocation);
    const bool hasOld = HVEnsureNotNil(oldTransitLocation);
    if (!hasOld || !hasNew)
        return nullptr;
    // Inserting after the end is appending, which is another step.
    if (!_transitLocations.isEmpty() && _transitLocations.last() == oldTransitLocation)
        return selfPointer();
    auto made = clone();
    const qsizetype index = _transitLocations.indexOf(oldTransitLocation);
    // Inserting X after A in A, B, C finds index 0 and inserts at 1, giving A, X, B, C. An old
    // location that is not in the list leaves the clone's points unchanged.
    if (index >= 0)
        made->_transitLocations.insert(index + 1, newTransitLocation);
    made->setSignature(QStringLiteral("requestByInsertingTransitLocation:after:"));
    return made;
}

// The argument is the wanted state, not a toggle: asking for the current state again keeps the
// order of the points.
TNRoutingRequestPtr TNRoutingRequest::requestByReversingTransitLocationsWithState(bool reversed) const
{
    auto made = clone();
    if (reversed != _reversedTrip)
        std::reverse(made->_transitLocations.begin(), made->_transitLocations.end());
    made->_reversedTrip = reversed;
    made->setSignature(QStringLiteral("requestByReversingTransitLocationsWithState:"));
    return made;
}

// resolvedTransitLocations() already returns the points closed and in placing order, so both flags
// must be cleared on the copy; a reversed flag left set would turn the list round a second time.
TNRoutingRequestPtr TNRoutingRequest::requestByResolvingRoundTrip()
{
    if (!_roundTrip)
        return selfPointer();
    auto made = clone();
    made->_transitLocations = resolvedTransitLocations();
    made->_roundTrip = false;
    made->_reversedTrip = false;
    return made;
}

std::size_t TNRoutingRequest::segmentIndexForCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const
{
    HVEnsure(GeoLocationCoordinate2DIsValid(coordinate));
    std::size_t answer = NSNotFound;
    double best = GeoLocationFarValue;
    // Walking from the last leg with strict comparisons makes the later leg win a tie. Distances
    // 12, 5, 5 with accuracy 10 give index 2: leg 1 is not closer than 5, and leg 0 is out of
    // range. A leg exactly at the accuracy does not count.
    for (qsizetype index = _trackSegments.size() - 1; index >= 0; --index) {
        const auto &segment = _trackSegments.at(index);
        if (!segment)
            continue;
        const double distance = segment->distanceToCoordinate(coordinate);
        if (distance == GeoLocationFarValue)
            continue;
        if (distance < accuracy && distance < best) {
            best = distance;
            answer = std::size_t(index);
        }
    }
    return answer;
}

// Leg i runs from point i to point i + 1, so with A, B, C, D leg 1 has A, B on its left and C, D
// on its right.
TNTransitLocationList TNRoutingRequest::leftTransitLocationsOfSegmentAtIndex(std::size_t segmentIndex) const
{
    if (!hvdebug::compareIntegers(segmentIndex, _trackSegments.size(), std::less<>(), "segmentIndex", "<",
                                  "self.trackSegments.count", HV_CHECK_SITE(false)))
        return {};
    return _transitLocations.mid(0, qsizetype(segmentIndex) + 1);
}

TNTransitLocationList TNRoutingRequest::rightTransitLocationsOfSegmentAtIndex(std::size_t segmentIndex) const
{
    if (!hvdebug::compareIntegers(segmentIndex, _trackSegments.size(), std::less<>(), "segmentIndex", "<",
                                  "self.trackSegments.count", HV_CHECK_SITE(false)))
        return {};
    // The closing point of a round trip is not in this list, so its closing leg has an empty right
    // side: for A, B, C and leg 2, mid(3) returns nothing.
    return _transitLocations.mid(qsizetype(segmentIndex) + 1);
}

void TNRoutingRequest::updateFromRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!HVEnsureParameterNotNil(route))
        return;
    const auto course = route->courseLocations();
    // An empty course is accepted as a route without a track; a course of one point is only
    // reported, and the update goes on.
    if (!course.isEmpty())
        hvdebug::compareIntegers(course.size(), 2, std::greater_equal<>(), "route.courseLocations.count", ">=", "2",
                                 HV_CHECK_SITE(false));
    setTransitLocations(route->transitLocations());
    setRoutingType(route->qualifiedForActivities().toULongLong());
    // The order decides when a route carries both flags: the out-and-back setter runs second and
    // clears the round trip.
    setRoundTrip(route->roundTrip());
    setOutAndBackTrip(route->outAndBackTrip());
    // A route that names no activity is routed for bikes.
    if (_routingType == 0)
        setRoutingType(16);
}

void TNRoutingRequest::updateRoute(const std::shared_ptr<TNRoute> &route) const
{
    if (!HVEnsureParameterNotNil(route))
        return;
    const auto joined = track();
    if (joined)
        hvdebug::compareIntegers(joined->count(), 2, std::greater_equal<>(), "self.track.count", ">=", "2", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(_routingType, 0, std::not_equal_to<>(), "self.routingType", "!=", "TNActivityTypeUndefined",
                             HV_CHECK_SITE(false));
    route->setTransitLocations(_transitLocations);
    // The course includes the return half of an out-and-back trip. Without a usable track the
    // route's course is emptied, so an old one cannot outlive the via points it belonged to.
    route->setCourseLocations(joined ? joined->locations() : QList<platform::Location>());
    route->setQualifiedForActivities(QVariant(qulonglong(_routingType)));
    route->setRoundTrip(_roundTrip);
    route->setOutAndBackTrip(_outAndBackTrip);
    // Comes last, when the route already holds the new points, course and activities.
    route->updateDuration();
}

QString TNRoutingRequest::description() const
{
    QStringList points;
    for (const auto &location : _transitLocations)
        points.append(location ? GeoLocationCoordinate2DGetString(location->coordinate()) : QStringLiteral("nil"));
    // The point list is filled in last because each arg() replaces the lowest remaining marker;
    // text inserted earlier could have its own percent signs taken for markers.
    return QStringLiteral("<TNRoutingRequest: 0x%1> state %2, type %3, roundTrip %4, outAndBack %5, reversed %6, "
                          "%7 segments, transits [%8]")
        .arg(quintptr(this), 0, 16)
        .arg(state())
        .arg(_routingType)
        .arg(int(_roundTrip))
        .arg(int(_outAndBackTrip))
        .arg(int(_reversedTrip))
        .arg(_trackSegments.size())
        .arg(points.join(QStringLiteral("; ")));
}
