/*
 * Implements a stop on a route that keeps no name or altitude of its own but reads and writes them
 * through its way point. The constructor registers the object as an observer of that way point,
 * and changes then travel from the way point through observeValueForKeyPath to the check point's
 * own observers. The other properties live in fields whose setters go through changeValueForKey,
 * under the same key strings that the registration table declares. dispose undoes the observation
 * and takes the chain of following check points apart; the destructor runs it too, so an explicit
 * call beforehand is optional.
 */
#include "MRRouteCheckPoint.h"

#include "MRModelShared.h"

#include "MRSection.h"
#include "MRSerializable.h"
#include "MRWayPoint.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

using MRModelShared::NameKey;
using MRModelShared::AltitudeKey;

// The keys without a setter here are read-only through key-value coding. The dependent keys let an
// observer of "timestamp" or "cumulativeDistance" hear of changes made by setTime or setDistance,
// since neither value has a setter that could announce it.
const auto mrRouteCheckPointRegistration =
    platform::ClassRegistration<MRRouteCheckPoint, HVObservableObject>(QStringLiteral("MRRouteCheckPoint"))
        .version(1)
        .property("wayPoint", &MRRouteCheckPoint::wayPoint)
        .property("followingSection", &MRRouteCheckPoint::followingSection, &MRRouteCheckPoint::setFollowingSection)
        .property("previousSection", &MRRouteCheckPoint::previousSection, &MRRouteCheckPoint::setPreviousSection)
        .property("previousCheckPoint", &MRRouteCheckPoint::previousCheckPoint,
                  &MRRouteCheckPoint::setPreviousCheckPoint)
        .property("followingCheckPoint", &MRRouteCheckPoint::followingCheckPoint,
                  &MRRouteCheckPoint::setFollowingCheckPoint)
        .property("time", &MRRouteCheckPoint::time, &MRRouteCheckPoint::setTime)
        .property("distance", &MRRouteCheckPoint::distance, &MRRouteCheckPoint::setDistance)
        .property("directionSign", &MRRouteCheckPoint::directionSign, &MRRouteCheckPoint::setDirectionSign)
        .property("directionDescription", &MRRouteCheckPoint::directionDescription,
                  &MRRouteCheckPoint::setDirectionDescription)
        .property("identifier", &MRRouteCheckPoint::identifier, &MRRouteCheckPoint::setIdentifier)
        .property("cumulativeDistance", &MRRouteCheckPoint::cumulativeDistance)
        .property("timestamp", &MRRouteCheckPoint::timestamp)
        .property(NameKey, &MRRouteCheckPoint::name, &MRRouteCheckPoint::setName)
        .property(AltitudeKey, &MRRouteCheckPoint::altitude, &MRRouteCheckPoint::setAltitude)
        // The way point announces its own changes; the check point passes them on.
        .manualNotification({NameKey, AltitudeKey})
        .dependentKeys("cumulativeDistance", {QStringLiteral("distance")})
        .dependentKeys("timestamp", {QStringLiteral("time")});

} // namespace

std::shared_ptr<MRRouteCheckPoint> MRRouteCheckPoint::checkPointWithWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                                             const std::shared_ptr<MRRoute> &route)
{
    return std::make_shared<MRRouteCheckPoint>(wayPoint, route);
}

MRRouteCheckPoint::MRRouteCheckPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const std::shared_ptr<MRRoute> &route)
    : _wayPoint(wayPoint)
    , _route(route)
{
    if (!wayPoint)
        hvdebug::fail(HV_CHECK_SITE(true), "invalid wayPoint Proxy to NULL");
    observeWayPointProxy();
}

MRRouteCheckPoint::~MRRouteCheckPoint()
{
    MRRouteCheckPoint::dispose();
}

bool MRRouteCheckPoint::valid() const
{
    // This test comes first, so a check point with neither a following section nor a way point
    // still counts as valid.
    if (!_followingSection)
        return true;
    if (!_followingSection->valid())
        return false;
    if (!_wayPoint)
        return false;
    return _followingSection->containsWayPoint(_wayPoint.get());
}

QString MRRouteCheckPoint::serializedObjectID()
{
    // An identifier assigned earlier is returned as it is. A generated one goes through the
    // setter, so observers of "identifier" can be notified by what looks like a plain read.
    if (_identifier.isEmpty())
        setIdentifier(MRSerializable::generatedSerializedObjectID(this));
    return _identifier;
}

QString MRRouteCheckPoint::name() const
{
    return _wayPoint ? _wayPoint->name() : QString();
}

void MRRouteCheckPoint::setName(const QString &name)
{
    // Without a way point the new name is dropped, as there is no field here to hold it.
    if (_wayPoint)
        _wayPoint->setName(name);
}

double MRRouteCheckPoint::altitude() const
{
    // After dispose this is 0.0, which a caller cannot tell from a real altitude of zero.
    return _wayPoint ? _wayPoint->altitude() : 0.0;
}

void MRRouteCheckPoint::setAltitude(double altitude)
{
    // Through key-value coding, which tells the way point's observers (the typed setter of a
    // point does not, to keep tracks cheap); the check point hears it from there.
    if (_wayPoint)
        _wayPoint->setValueForKey(altitude, AltitudeKey);
}

void MRRouteCheckPoint::observeWayPointProxy()
{
    if (!_wayPoint) {
        hvdebug::fail(HV_CHECK_SITE(true), "attempt to observe nil wayPointProxy");
        return;
    }
    // Old and new values are both requested because the change record is forwarded as received,
    // and the check point's observers may want either.
    const unsigned options = platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld;
    _wayPoint->addObserver(this, NameKey, options);
    _wayPoint->addObserver(this, AltitudeKey, options);
}

void MRRouteCheckPoint::unobserveWayPointProxy()
{
    if (!_wayPoint) {
        hvdebug::fail(HV_CHECK_SITE(true), "attempt to unobserve nil wayPointProxy");
        return;
    }
    // The keys must match those added in observeWayPointProxy, and this has to run while _wayPoint
    // is still set.
    _wayPoint->removeObserver(this, NameKey);
    _wayPoint->removeObserver(this, AltitudeKey);
}

void MRRouteCheckPoint::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                               const platform::KeyValueChange &change, void *)
{
    // Only the way point is observed; its change record goes on as it came.
    if (_wayPoint && object == _wayPoint.get())
        notifyObserversForKeyPath(keyPath, change);
}

QDateTime MRRouteCheckPoint::timestamp() const
{
    return platform::Date(_time).toDateTime();
}

void MRRouteCheckPoint::dispose()
{
    if (isDisposed())
        return;
    // unobserveWayPointProxy raises on a null way point, so it is called only when there is one.
    if (_wayPoint)
        unobserveWayPointProxy();
    // The class has two bases whose addresses can differ; the cast settles on the Object one.
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const platform::Object *>(this));
    _wayPoint.reset();
    _previousCheckPoint.reset();
    // The chain after this check point goes link by link rather than by nested destruction, so
    // that a long route cannot exhaust the stack.
    std::shared_ptr<MRRouteCheckPoint> next = std::move(_followingCheckPoint);
    // A count of 1 means only this local pointer holds the check point. Take A, B, C, with C also
    // held elsewhere: disposing A frees B, then stops at C with a count of 2, and C keeps its own
    // chain.
    while (next && next.use_count() == 1) {
        // The link is taken out before the release, so the destructor of that check point finds no
        // chain left to walk.
        std::shared_ptr<MRRouteCheckPoint> after = std::move(next->_followingCheckPoint);
        next.reset();
        next = std::move(after);
    }
    next.reset();
    // Fields are cleared directly rather than through the setters, so the teardown sends no change
    // notifications for them.
    _followingSection.reset();
    _previousSection.reset();
    _directionSign = QString();
    _directionDescription = QString();
    _identifier = QString();
    HVObservableObject::dispose();
}

void MRRouteCheckPoint::setFollowingSection(const std::shared_ptr<MRSection> &section)
{
    changeValueForKey("followingSection", _followingSection, section);
}

void MRRouteCheckPoint::setPreviousSection(const std::shared_ptr<MRSection> &section)
{
    changeValueForKey("previousSection", _previousSection, section);
}

void MRRouteCheckPoint::setPreviousCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    // Stored weakly, because two neighbours owning one another would form a cycle and never be
    // freed.
    changeValueForKey("previousCheckPoint", _previousCheckPoint, std::weak_ptr<MRRouteCheckPoint>(checkPoint));
}

void MRRouteCheckPoint::setFollowingCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    // Only this direction is linked; the caller must also call setPreviousCheckPoint on the other
    // check point.
    changeValueForKey("followingCheckPoint", _followingCheckPoint, checkPoint);
}

void MRRouteCheckPoint::setTime(double time)
{
    changeValueForKey("time", _time, time);
}

void MRRouteCheckPoint::setDistance(double distance)
{
    changeValueForKey("distance", _distance, distance);
}

std::shared_ptr<MRRoute> MRRouteCheckPoint::route() const
{
    // A weak_ptr may not be read while another thread assigns it, hence the mutex shared with
    // setRoute. The returned pointer keeps the route alive after the lock is released, and is null
    // once the route is gone.
    std::lock_guard lock(_routeLock);
    return _route.lock();
}

void MRRouteCheckPoint::setRoute(const std::shared_ptr<MRRoute> &route)
{
    std::lock_guard lock(_routeLock);
    // Assigned without changeValueForKey, so observers hear nothing of a new route.
    _route = route;
}
