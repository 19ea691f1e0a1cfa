/*
 * Builds and chains points that carry a running distance, a time, a lap and directions, and reads
 * and writes them as versioned archives. appendTo derives a point from its predecessor, so a route
 * has to be filled from its first point onward. Directions and proxy share one lazily created
 * Extras block, reached only through accessors that take the lock; the lap is read and written
 * without it. Distance is stored raw in the base point and scaled by the owner on reading.
 */
#include "MRRoutePoint.h"

#include "HVDebug.h"
#include "MRTrackPointOwner.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

namespace {

// These strings are part of the archive format: changing one makes the value in existing archives
// unreachable.
const QString RoutePointVersionKey = QStringLiteral("MRRoutePoint_version");
const QString LapKey = QStringLiteral("lap");
const QString DirectionsKey = QStringLiteral("directions");
// Needed for reading archives of version 2 or lower; encodeWithCoder here does not write it.
const QString CumulativeDistanceKey = QStringLiteral("cumulativeDistance");

// The version given here is the number encodeWithCoder writes and initWithCoder branches on, so a
// change of layout needs a new number and a matching branch there.
const auto mrRoutePointRegistration =
    platform::ClassRegistration<MRRoutePoint, MRTrackPoint>(QStringLiteral("MRRoutePoint"))
        .version(3)
        .property("directions", &MRRoutePoint::directions, &MRRoutePoint::setDirections)
        .property("lap", &MRRoutePoint::lap, &MRRoutePoint::setLap)
        .property("proxy", &MRRoutePoint::proxy, &MRRoutePoint::setProxy)
        .property("cumulativeDistance", &MRRoutePoint::cumulativeDistance, &MRRoutePoint::setCumulativeDistance);

} // namespace

MRRoutePoint::MRRoutePoint()
{
    MRRoutePoint::initValues();
}

// Leaves the member initialisers in force: lap 0 and no Extras.
MRRoutePoint::MRRoutePoint(WithoutRouteDefaults)
{
}

MRRoutePoint::~MRRoutePoint() = default;

std::shared_ptr<MRRoutePoint> MRRoutePoint::createAsProxy(const std::shared_ptr<MRTrackPoint> &trackPoint)
{
    if (!HVAssertNotNil(trackPoint))
        return nullptr;
    // The tagged constructor is protected, which std::make_shared cannot reach, hence the plain
    // new.
    std::shared_ptr<MRRoutePoint> point(new MRRoutePoint(WithoutRouteDefaults{}));
    point->setProxy(trackPoint);
    point->MRTrackPoint::setGeoPosition(trackPoint->geoPosition());
    return point;
}

std::shared_ptr<MRRoutePoint> MRRoutePoint::routePointWithGeoPoint(const GeoPoint &geoPoint)
{
    auto point = std::make_shared<MRRoutePoint>();
    point->setGeoPosition(geoPoint);
    return point;
}

std::shared_ptr<MRRoutePoint> MRRoutePoint::routePointWithTrackPoint(const MRTrackPoint *trackPoint)
{
    return routePointWithGeoPoint(trackPoint ? trackPoint->geoPosition() : GeoPoint{});
}

void MRRoutePoint::initValues()
{
    setDistance(0);
    _lap = 0;
    // On a fresh point the null text allocates no Extras. The proxy is not reset here.
    setDirections(QString());
}

double MRRoutePoint::distance() const
{
    const double distance = MRTrackPoint::distance();
    // A stored 100 with an owner scale of 2 reads as 200; without an owner, or with one that is no
    // MRTrackPointOwner, it stays 100.
    if (const auto owner = this->owner())
        if (auto *track = dynamic_cast<MRTrackPointOwner *>(owner.get()))
            return distance * track->scale();
    return distance;
}

void MRRoutePoint::setCumulativeDistanceWithAppendTo(const MRRoutePoint *previous, double scale)
{
    if (!previous) {
        setDistance(0);
        return;
    }
    // A step of the route, measured however short it is (the place test's 0 below 1e-5 degrees
    // would drop it from the sum).
    const GeoPoint own = geoPosition();
    const GeoPoint before = previous->geoPosition();
    HVAssert(HVIsValidGeoPoint(own));
    HVAssert(HVIsValidGeoPoint(before));
    // With a previous distance of 1000, a step of 50 and a scale of 1.2 the result is 1060.
    setDistance(previous->distance() + scale * GeoUtils::stepDistanceBetweenGeoPoint(own, before));
}

void MRRoutePoint::setTimeWithAppendTo(const MRRoutePoint *previous, double speed)
{
    if (!previous) {
        setTime(platform::Date::now().timeIntervalSinceReferenceDate());
        return;
    }
    // A time of 0 counts as not set.
    if (previous->time() == 0) {
        platform::AssertionHandler::current().handleFailure(QStringLiteral("-[MRRoutePoint setTimeWithAppendTo:andSpeed:]"),
                                                            description(), QStringLiteral(__FILE__), __LINE__,
                                                            QStringLiteral("no time for previous"));
    }
    // Previous time 5000, distances 1000 and 1050, speed 5: the time becomes 5010. Both distances
    // must already be set, and the speed must not be zero, as it divides.
    setTime(previous->time() + (distance() - previous->distance()) / speed);
}

void MRRoutePoint::appendTo(const MRRoutePoint *previous, double speed, double scale)
{
    // The time uses the distance just computed.
    setCumulativeDistanceWithAppendTo(previous, scale);
    setTimeWithAppendTo(previous, speed);
    // A first point keeps the lap it has.
    if (previous)
        _lap = previous->lap();
}

void MRRoutePoint::setAltitude(double altitude)
{
    MRTrackPoint::setAltitude(altitude);
    // proxy() returns its own reference, so the proxied point stays alive during the call and the
    // lock is no longer held.
    if (const auto proxy = this->proxy())
        proxy->setAltitude(altitude);
}

std::shared_ptr<MRTrackPoint> MRRoutePoint::copy() const
{
    auto copy = MRTrackPoint::copy();
    if (auto *routePoint = dynamic_cast<MRRoutePoint *>(copy.get())) {
        routePoint->setDirections(directions());
        // The copy gets its own Extras but shares the proxied point itself.
        routePoint->setProxy(proxy());
        routePoint->setLap(_lap);
    }
    return copy;
}

QString MRRoutePoint::description() const
{
    const QString directions = this->directions();
    // The multi-argument arg() substitutes in a single pass, so a "%2" inside the directions is
    // left as text.
    return QStringLiteral("%1\n lap:%2\n directions:%3\n owner:<%4>")
        .arg(MRTrackPoint::description(), QString::number(_lap),
             directions.isNull() ? QStringLiteral("(null)") : directions,
             QString::asprintf("%p", static_cast<const void *>(owner().get())));
}

QString MRRoutePoint::directions() const
{
    return synchronized([&] { return _extras ? _extras->directions : QString(); });
}

void MRRoutePoint::setDirections(const QString &directions)
{
    // Made outside the lock, and only when there is something to hold: a null text is what a
    // point without extras answers already.
    auto made = directions.isNull() ? nullptr : std::make_unique<Extras>();
    synchronized([&] {
        // Tested under the lock, since another thread may have created Extras meanwhile; the spare
        // block is then dropped and the existing one keeps its proxy.
        if (!_extras && made)
            _extras = std::move(made);
        // A null text clears earlier directions here, while the block stays because it may hold a
        // proxy.
        if (_extras)
            _extras->directions = directions;
    });
}

std::shared_ptr<MRTrackPoint> MRRoutePoint::proxy() const
{
    return synchronized([&] { return _extras ? _extras->proxy : nullptr; });
}

void MRRoutePoint::setProxy(const std::shared_ptr<MRTrackPoint> &proxy)
{
    // The old proxy is released outside the lock.
    std::shared_ptr<MRTrackPoint> old = proxy;
    auto made = proxy ? std::make_unique<Extras>() : nullptr;
    synchronized([&] {
        if (!_extras && made)
            _extras = std::move(made);
        // `old` goes in holding the new proxy and comes out holding the previous one, which it
        // lets go when the function returns.
        if (_extras)
            _extras->proxy.swap(old);
    });
}

void MRRoutePoint::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    // Looked up once, for this class and not the dynamic type, so a subclass also writes this
    // class's version under this key.
    static const int version = platform::ClassRegistry::classForType(typeid(MRRoutePoint))->version();
    coder.encodeIntegerForKey(version, RoutePointVersionKey);
    MRTrackPoint::encodeWithCoder(coder);
    coder.encodeIntegerForKey(qint64(_lap), LapKey);
    coder.encodeObjectForKey(directions(), DirectionsKey);
}

bool MRRoutePoint::initWithCoder(platform::KeyedUnarchiver &coder)
{
    static const QStringList stringClasses{QStringLiteral("NSString")};
    const int version = archivedVersion(coder, RoutePointVersionKey);
    if (!MRTrackPoint::initWithCoder(coder))
        return false;
    // Saved first because initValues sets the distance to 0; the next lines put it back.
    const double distance = storedDistance();
    initValues();
    mutableGeoPosition().distance = distance;
    // Version 3 keeps the distance read by the base class; versions up to 2 take it from their own
    // key.
    if (version <= 2)
        mutableGeoPosition().distance = coder.decodeDoubleForKey(CumulativeDistanceKey);
    const qint64 lap = coder.decodeInt64ForKey(LapKey);
    QString directions;
    // A version 1 archive leaves the directions null.
    if (version >= 2)
        directions = coder.decodeObjectForKey(DirectionsKey, stringClasses).toString();
    // Checked before lap and directions are assigned, but the defaults and the distance have
    // already been replaced by then.
    if (coder.hasFailed())
        return false;
    // Undoes the signed cast made when encoding, so laps above the signed range survive too.
    _lap = std::uint64_t(lap);
    setDirections(directions);
    return true;
}
