/*
 * Keeps one GeoPoint per track point and derives bounds, measures, comparisons, an archive form
 * and a dictionary form from it. geoPosition(), setGeoPosition() and the identifier methods work
 * under a short lock, while the single-field accessors touch the field directly. Lengths come from
 * the distances stored along a common owner track where both points have one, otherwise from the
 * coordinates. The weakly held owner supplies the start time for durationTime() and is told about
 * altitude changes. Both stored forms are read into local values first, so input that is refused
 * leaves the point as it was.
 */
#include "MRTrackPoint.h"

#include "MRModelShared.h"

#include "HVDebug.h"
#include "MRTrackPointOwner.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QDateTime>

#include <cmath>
#include <typeinfo>

namespace {

// These strings are the field names inside existing archives. Changing one makes initWithCoder()
// miss the value in data written earlier.
const QString TrackPointVersionKey = QStringLiteral("MRTrackPoint_version");
using MRModelShared::IdentifierKey;
const QString LatKey = QStringLiteral("lat");
const QString LonKey = QStringLiteral("lon");
const QString AltKey = QStringLiteral("alt");
const QString TimeKey = QStringLiteral("time");
using MRModelShared::DistanceKey;
const QString SpeedKey = QStringLiteral("speed");
const QString CourseKey = QStringLiteral("course");
const QString FixedWGS84PositionKey = QStringLiteral("fixedWGS84Position");

// Half the side of the screen box around a point with screen coordinates.
constexpr double BoundsScreenMargin = 10;

// Constructing this object registers the class and its key-value properties. The version given
// here is the number encodeWithCoder() writes and initWithCoder() compares with its thresholds, so
// a change of the archived fields needs both places changed together. The setters are virtual in
// part, and a call through the member pointer reaches a subclass's override.
const auto mrTrackPointRegistration =
    platform::ClassRegistration<MRTrackPoint, HVObservableObject>(QStringLiteral("MRTrackPoint"))
        .version(8)
        .property("latitude", &MRTrackPoint::latitude, &MRTrackPoint::setLatitude)
        .property("longitude", &MRTrackPoint::longitude, &MRTrackPoint::setLongitude)
        .property("altitude", &MRTrackPoint::altitude, &MRTrackPoint::setAltitude)
        .property("geoPosition", &MRTrackPoint::geoPosition, &MRTrackPoint::setGeoPosition)
        .property("geoBounds", &MRTrackPoint::geoBounds)
        .property("identifier", &MRTrackPoint::identifier, &MRTrackPoint::setIdentifier)
        .property("time", &MRTrackPoint::time, &MRTrackPoint::setTime)
        .property("distance", &MRTrackPoint::distance, &MRTrackPoint::setDistance)
        // Read by the track editor's time column: the time since the track's first point.
        .property("durationTime", &MRTrackPoint::durationTime)
        .property("speed", &MRTrackPoint::speed, &MRTrackPoint::setSpeed)
        .property("course", &MRTrackPoint::course, &MRTrackPoint::setCourse)
        .property("immutable", &MRTrackPoint::isImmutable, &MRTrackPoint::setImmutable)
        .property("fixedWGS84Position", &MRTrackPoint::fixedWGS84Position, &MRTrackPoint::setFixedWGS84Position)
        .dependentKeys("geoBounds", {QStringLiteral("latitude"), QStringLiteral("longitude"),
                                     QStringLiteral("altitude"), QStringLiteral("geoPosition")});

// Whether the object is a workout lap, which may not own points. A track gives all its points
// the same owner, millions in a merge, and the answer depends on the object's class alone: it is
// kept for the last class asked about.
bool isWorkoutLap(const platform::Object &object)
{
    // One pair per thread, so the cache needs no lock even when several threads assign owners at
    // once.
    thread_local const std::type_info *lastType = nullptr;
    thread_local bool lastAnswer = false;
    const std::type_info &type = typeid(object);
    // Comparing addresses is a shortcut: the same address means the same class, and a different
    // one merely leads to asking again. The null start value makes the first call on a thread ask.
    if (&type != lastType) {
        lastAnswer = object.isKindOfClass(QStringLiteral("MRWorkoutLap"));
        lastType = &type;
    }
    return lastAnswer;
}

} // namespace

MRTrackPoint::MRTrackPoint() = default;

// By the time this runs the subclass part is already destroyed, so the call reaches the dispose()
// of this class and not an override. A subclass has to release its own state itself.
MRTrackPoint::~MRTrackPoint()
{
    dispose();
}

void MRTrackPoint::dispose()
{
    // Makes a second call harmless, as when a point is disposed explicitly and destroyed later.
    if (isDisposed())
        return;
    HVObservableObject::dispose();
}

// ---- Construction and copying ----

GeoPoint MRTrackPoint::coordinateOnlyGeoPoint(const MRTrackPoint *trackPoint)
{
    // Starting from HVZeroGeoPoint leaves time, distance, speed and course at their "none" values
    // instead of carrying them over.
    GeoPoint position = HVZeroGeoPoint;
    position.lon = trackPoint ? trackPoint->longitude() : 0;
    position.lat = trackPoint ? trackPoint->latitude() : 0;
    position.alt = trackPoint ? trackPoint->altitude() : 0;
    return position;
}

std::shared_ptr<MRTrackPoint> MRTrackPoint::copy() const
{
    // The instance is made through the object's runtime class, so a copy requested through a base
    // pointer keeps the subclass. The plain point below is the fallback when the factory yields
    // nothing usable.
    auto copy = std::dynamic_pointer_cast<MRTrackPoint>(objectClass().createInstance());
    if (!copy)
        copy = std::make_shared<MRTrackPoint>();
    copy->copyStateFrom(*this);
    return copy;
}

void MRTrackPoint::copyStateFrom(const MRTrackPoint &other)
{
    // The qualified call bypasses a subclass's setGeoPosition(), so copying sets the position
    // without an override's side effects. The whole GeoPoint goes over, time and distance
    // included; owner, identifier and flags do not.
    MRTrackPoint::setGeoPosition(other.geoPosition());
}

// Averages by weightCount and gives the result the sum of both weights, so a merged point keeps
// its share when it is merged again. For example, weight 1 at longitude 10 and weight 3 at
// longitude 14 give (3 * 14 + 1 * 10) / 4 = 13 with weight 4. Without another point its weight
// counts as 0 and the own place results.
std::shared_ptr<MRTrackPoint> MRTrackPoint::intermediateTrackPointWith(const MRTrackPoint *other) const
{
    const GeoPoint own = geoPosition();
    const GeoPoint theirs = other ? other->geoPosition() : GeoPoint{};
    const double w1 = double(own.weightCount);
    const double w2 = other ? double(theirs.weightCount) : 0;
    const double total = w1 + w2;

    GeoPoint result = HVZeroGeoPoint;
    result.lon = (w2 * theirs.lon + w1 * own.lon) / total;
    result.lat = (w2 * theirs.lat + w1 * own.lat) / total;
    result.weightCount = own.weightCount + (other ? theirs.weightCount : 0);
    // An altitude of 0 means "unknown" here and must not pull the average down: 0 and 200 give
    // 200, not 100.
    if (own.alt != 0 && theirs.alt != 0)
        result.alt = (w2 * theirs.alt + w1 * own.alt) / total;
    else if (own.alt == 0)
        result.alt = theirs.alt;
    else
        result.alt = own.alt;
    return trackPointWithGeoPosition<MRTrackPoint>(result);
}

// A plain mean in which the points' weights play no part, unlike intermediateTrackPointWith().
GeoPoint MRTrackPoint::intermediateGeoPointForTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &trackPoints)
{
    if (trackPoints.isEmpty())
        return HVZeroGeoPoint;
    const auto n = std::uint64_t(trackPoints.size());
    double x = 0, y = 0, lon = 0, lat = 0, altitudeSum = 0;
    std::uint64_t altitudeCount = 0, weighted = 0;
    for (const auto &point : trackPoints) {
        const GeoPoint p = point ? point->geoPosition() : GeoPoint{};
        x += p.x;
        y += p.y;
        lon += p.lon;
        lat += p.lat;
        // Altitudes near 0 count as missing and stay out of both sum and count. Altitudes 100, 0
        // and 200 give 300 / 2 = 150, where dividing by all three points would give 100.
        if (std::fabs(p.alt) >= PresenceTolerance) {
            altitudeSum += p.alt;
            ++altitudeCount;
        }
        if (p.weightCount != 0)
            ++weighted;
    }
    GeoPoint result = HVZeroGeoPoint;
    result.x = x / double(n);
    result.y = y / double(n);
    result.lon = lon / double(n);
    result.lat = lat / double(n);
    result.alt = altitudeCount ? altitudeSum / double(altitudeCount) : 0;
    result.weightCount = weighted / n;
    result.time = 0;
    return result;
}

// ---- Position and values ----

GeoPoint MRTrackPoint::geoPosition() const
{
    // The copy is taken under the lock, so a concurrent setGeoPosition() cannot hand the reader a
    // latitude from one position and a longitude from another.
    return synchronized([&] { return _geoPosition; });
}

void MRTrackPoint::setGeoPosition(const GeoPoint &geoPosition)
{
    synchronized([&] { _geoPosition = geoPosition; });
}

// Builds a small box around the point, in degrees and in screen coordinates independently.
// Longitude 10 and latitude 50 give 9.9999 to 10.0001 and 49.9999 to 50.0001 before capping; x =
// 100 and y = 200 give 90 to 110 and 190 to 210.
GeoRect MRTrackPoint::geoBounds() const
{
    const GeoPoint p = geoPosition();
    if (HVIsZeroGeoPoint(p))
        return HVZeroGeoRect;

    GeoPoint corner{};
    corner.x = p.x;
    corner.y = p.y;
    corner.lon = p.lon;
    corner.lat = p.lat;
    // Screen coordinates count only as a pair. If one is 0 both are cleared, which also keeps the
    // screen margin below from being applied.
    if (p.x == 0 || p.y == 0)
        corner.x = corner.y = 0;
    GeoRect rect{corner, corner};
    if (!HVIsValidWGSGeoPoint(p)) {
        // Without a valid place both corners get the "no position" values, with no margin, so the
        // degree part stays recognizable as empty.
        rect.botLeft.lon = rect.topRight.lon = HVGeoZeroLongitude;
        rect.botLeft.lat = rect.topRight.lat = HVGeoZeroLatitude;
    } else {
        rect.botLeft.lon -= MRTrackPoint::BoundsDegreeMargin;
        rect.botLeft.lat -= MRTrackPoint::BoundsDegreeMargin;
        rect.topRight.lon += MRTrackPoint::BoundsDegreeMargin;
        rect.topRight.lat += MRTrackPoint::BoundsDegreeMargin;
        rect = HVCappedGeoRect(rect);
    }
    if (rect.topRight.x != 0 && rect.topRight.y != 0) {
        rect.botLeft.x -= BoundsScreenMargin;
        rect.botLeft.y -= BoundsScreenMargin;
        rect.topRight.x += BoundsScreenMargin;
        rect.topRight.y += BoundsScreenMargin;
    }
    return rect;
}

void MRTrackPoint::setLatitude(double latitude)
{
    _geoPosition.lat = latitude;
}

void MRTrackPoint::setLongitude(double longitude)
{
    _geoPosition.lon = longitude;
}

void MRTrackPoint::setAltitude(double altitude)
{
    _geoPosition.alt = altitude;
    // The value is stored before the owner is told, so an owner that reads the point at once sees
    // the new altitude. A point without an owner track just stores it.
    if (MRTrackPointOwner *track = ownerTrack())
        track->setNeedsUpdateAggregateValues(false);
}

void MRTrackPoint::setWgs84Position(CGPoint wgs84Position)
{
    // Point x is the longitude and y the latitude, matching wgs84Position(). Time, distance, speed
    // and course stay as they are.
    _geoPosition.lon = wgs84Position.x;
    _geoPosition.lat = wgs84Position.y;
    _geoPosition.alt = HVZeroGeoPoint.alt;
}

double MRTrackPoint::distance() const
{
    // Callers that must tell a real 0, as at the start of a track, from a missing distance need
    // hasDistance() or storedDistance().
    return hasDistance() ? _geoPosition.distance : 0;
}

void MRTrackPoint::setTime(double time)
{
    HVAssert(!_immutable);
    _geoPosition.time = time;
}

void MRTrackPoint::setSpeed(double speed)
{
    HVAssert(!_immutable);
    _geoPosition.speed = speed;
}

void MRTrackPoint::setDistance(double distance)
{
    HVAssert(!_immutable);
    // The presence test compares with >=, which is false for NaN, so a NaN would read back as "no
    // distance".
    HVAssert(!std::isnan(distance));
    _geoPosition.distance = distance;
}

bool MRTrackPoint::hasTime() const
{
    // A time of 0 stands for "no time", so a point exactly at the reference date counts as having
    // none.
    return std::fabs(_geoPosition.time) >= PresenceTolerance;
}

bool MRTrackPoint::hasCoordinates() const
{
    // A 0 on either axis is treated as a missing position: latitude 51.5 with longitude exactly 0
    // gives false.
    return HVIsValidWGSGeoPoint(_geoPosition) && _geoPosition.lon != 0 && _geoPosition.lat != 0;
}

double MRTrackPoint::durationTime() const
{
    // The local strong reference keeps the track alive while its points are read below.
    const auto owner = _owner.lock();
    if (!owner)
        return time();
    auto *track = dynamic_cast<MRTrackPointOwner *>(owner.get());
    if (!track) {
        platform::AssertionHandler::current().handleFailure(
            QStringLiteral("-[MRTrackPoint durationTime]"), description(), QStringLiteral(__FILE__), __LINE__,
            QStringLiteral("invalid object of class %1").arg(QStringLiteral("MRTrack")));
    }
    const auto points = track->trackPoints();
    if (points.isEmpty() || !points.first())
        return 0;
    // With a first point at 1000 and this one at 1090 the result is 90. It turns negative when
    // this point's time lies before the first one's.
    return time() - points.first()->time();
}

// ---- Owner, identity and flags ----

void MRTrackPoint::setOwner(const std::shared_ptr<platform::Object> &owner)
{
    // Null is accepted and clears the owner; the class is asked only for a real object.
    HVAssert(!owner || !isWorkoutLap(*owner));
    _owner = owner;
}

MRTrackPointOwner *MRTrackPoint::ownerTrack() const
{
    // The owner outlives this call only while someone holds it; the track holds its points, so a
    // point asked through its track sees a live owner.
    const auto owner = _owner.lock();
    return dynamic_cast<MRTrackPointOwner *>(owner.get());
}

bool MRTrackPoint::hasSameOwnerAs(const MRTrackPoint &other) const
{
    // Points of one track share the owner's control block, and the owner is always named by the
    // same object pointer: then the answer needs no locking, which a pass over a long track would
    // do twice per segment. Points of different control blocks can still both have none.
    const bool sameBlock = !_owner.owner_before(other._owner) && !other._owner.owner_before(_owner);
    // The second test covers pairs such as a point whose track is gone and one that never had an
    // owner: their control blocks differ, yet both lock to null and count as the same.
    return sameBlock || _owner.lock() == other._owner.lock();
}

QString MRTrackPoint::identifier() const
{
    // The lock is not recursive. Code run inside this call must not come back to identifier(),
    // geoPosition() or another locked method of the same point, or the thread waits for itself
    // without end.
    return synchronized([&] {
        // Made on first use: only then does the object know its final class, whose name the
        // identifier begins with, and points of long tracks whose identifiers nobody reads
        // never pay for one.
        if (!_identifier)
            _identifier = std::make_unique<QString>(HVObservableObject::generatedIdentifierForObject(this));
        return *_identifier;
    });
}

bool MRTrackPoint::hasIdentifier() const
{
    // Asks without creating one, which identifier() would do.
    return synchronized([&] { return _identifier != nullptr; });
}

void MRTrackPoint::setIdentifier(const QString &identifier)
{
    // Made outside the lock; the old text goes after it.
    auto made = std::make_unique<QString>(identifier);
    synchronized([&] { _identifier.swap(made); });
}

QString MRTrackPoint::description() const
{
    QString text = HVObservableObject::description();
    // Printing a point has a side effect: identifier() creates the identifier if there was none.
    text += QStringLiteral("\n identifier:%1").arg(identifier());
    if (hasCoordinates())
        text += QStringLiteral("\n geoPosition:%1").arg(HVStringFromGeoPoint(geoPosition()));
    const QDateTime date = platform::Date(time()).toDateTime();
    // The "+0000" is fixed text of the format and is not computed from the date. The distance
    // shown is the stored value, so a point without one prints the no-value mark.
    text += QStringLiteral("\n time:%1 distance:%2")
                .arg(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")),
                     QString::asprintf("%f", _geoPosition.distance));
    return text;
}

// ---- Comparisons and measures ----

bool MRTrackPoint::isEqualToTrackPoint(const MRTrackPoint *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    // Each axis is compared on its own; altitude and time are ignored. A NaN coordinate makes the
    // answer false, except for the same object, which is settled above.
    return std::fabs(latitude() - other->latitude()) < HVGeoCoordinateTolerance
           && std::fabs(longitude() - other->longitude()) < HVGeoCoordinateTolerance;
}

bool MRTrackPoint::isUnsharpEqualToTrackPoint(const MRTrackPoint *other) const
{
    if (!HVAssertNotNil(other))
        return false;
    if (other == this)
        return true;
    return isUnsharpEqualLocationToGeoPoint(other->geoPosition());
}

bool MRTrackPoint::isUnsharpEqualLocationToGeoPoint(const GeoPoint &geoPoint) const
{
    return GeoUtils::unsharpEqualGeoPoint(geoPosition(), geoPoint);
}

double MRTrackPoint::distanceTo(const MRTrackPoint *other) const
{
    return measuredDistanceTo(other, false);
}

double MRTrackPoint::stepDistanceTo(const MRTrackPoint *other) const
{
    return measuredDistanceTo(other, true);
}

// Tries the cheapest and most exact source first: identity, then stored distances, then
// coordinates. The wholeStep flag matters only for the last of these.
double MRTrackPoint::measuredDistanceTo(const MRTrackPoint *other, bool wholeStep) const
{
    if (!HVAssertNotNil(other))
        return NoDistance;
    if (other == this)
        return 0;
    // Stored distances count from the start of a track, so they compare only under one owner; two
    // points without owner pass this test too. Distances 1200 and 1500 give 300 in either
    // direction.
    if (hasDistance() && other->hasDistance() && hasSameOwnerAs(*other))
        return std::fabs(_geoPosition.distance - other->_geoPosition.distance);
    if (hasCoordinates() && other->hasCoordinates())
        return wholeStep ? GeoUtils::stepDistanceBetweenGeoPoint(geoPosition(), other->geoPosition())
                         : distanceToGeoPoint(other->geoPosition());
    return NoDistance;
}

double MRTrackPoint::distanceToGeoPoint(const GeoPoint &geoPoint) const
{
    const GeoPoint own = geoPosition();
    HVAssert(HVIsValidGeoPoint(own));
    HVAssert(HVIsValidGeoPoint(geoPoint));
    return GeoUtils::distanceBetweenGeoPoint(own, geoPoint);
}

double MRTrackPoint::distanceForWGS84To(const MRTrackPoint *other) const
{
    if (!HVAssertNotNil(other))
        return NoDistance;
    return GeoUtils::distanceWithWGS84ProjectionFor(wgs84Position(), other->wgs84Position());
}

double MRTrackPoint::sketchyDistanceTo(const MRTrackPoint *other) const
{
    if (!HVAssertNotNil(other))
        return NoDistance;
    if (other == this)
        return 0;
    return GeoUtils::sketchyDistanceBetweenGeoPoint(geoPosition(), other->geoPosition());
}

double MRTrackPoint::durationTo(const MRTrackPoint *other) const
{
    if (!HVAssertNotNil(other))
        return 0;
    if (other == this)
        return 0;
    // Signed, unlike the distances: from time 100 to time 130 it is 30, the other way round -30.
    return other->time() - time();
}

double MRTrackPoint::speedTo(const MRTrackPoint *other) const
{
    const double duration = durationTo(other);
    // Guards the division for points with equal times; a null point also ends here, since
    // durationTo() returns 0 for it. The sign follows the duration: 60 m in 30 s give 2, asked
    // from the later point -2.
    if (std::fabs(duration) < PresenceTolerance)
        return 0;
    return distanceTo(other) / duration;
}

CGPoint MRTrackPoint::screenPositionWithCalibration(const GeoRect &calibration) const
{
    // The calibration counts as missing only when both corners are zero. The result (0, 0) then
    // looks the same as for a point without coordinates.
    if (HVIsZeroGeoPoint(calibration.botLeft) && HVIsZeroGeoPoint(calibration.topRight))
        return CGPoint{0, 0};
    if (!hasCoordinates())
        return CGPoint{0, 0};
    return GeoUtils::transformedScreenPointForGeoPoint(geoPosition(), calibration);
}

double MRTrackPoint::distanceToScreenPoint(CGPoint screenPoint, const GeoRect &calibration) const
{
    // A point that cannot be placed is measured from (0, 0): the screen point (30, 40) then gives
    // 50, not a marker. Check the coordinates and calibration first where that matters.
    const CGPoint own = screenPositionWithCalibration(calibration);
    return std::hypot(own.x - screenPoint.x, own.y - screenPoint.y);
}

// ---- Archive ----

int MRTrackPoint::archivedVersion(platform::KeyedUnarchiver &coder, const QString &key)
{
    // An archive without the key reads as version 0 and so takes the oldest path in
    // initWithCoder().
    return coder.containsValueForKey(key) ? coder.decodeInt32ForKey(key) : 0;
}

void MRTrackPoint::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    // The version is that of MRTrackPoint itself, even when a subclass instance is being archived.
    // It is looked up once and kept.
    static const int version = platform::ClassRegistry::classForType(typeid(MRTrackPoint))->version();
    // One copy supplies all numbers, so they belong to the same position. Screen coordinates,
    // weight, owner and the immutable flag are not written.
    const GeoPoint p = geoPosition();
    coder.encodeIntegerForKey(version, TrackPointVersionKey);
    coder.encodeObjectForKey(identifier(), IdentifierKey);
    coder.encodeDoubleForKey(p.lat, LatKey);
    coder.encodeDoubleForKey(p.lon, LonKey);
    coder.encodeDoubleForKey(p.alt, AltKey);
    coder.encodeDoubleForKey(p.time, TimeKey);
    coder.encodeDoubleForKey(p.distance, DistanceKey);
    coder.encodeDoubleForKey(p.speed, SpeedKey);
    coder.encodeDoubleForKey(p.course, CourseKey);
    coder.encodeBoolForKey(_fixedWGS84Position, FixedWGS84PositionKey);
}

bool MRTrackPoint::initWithCoder(platform::KeyedUnarchiver &coder)
{
    static const QStringList stringClasses{QStringLiteral("NSString")};
    // The instance comes from the class factory: the defaults and a generated identifier stand.
    const int version = archivedVersion(coder, TrackPointVersionKey);
    // Starts from the present position so that fields an older archive lacks keep their defaults:
    // a version 6 archive leaves distance, speed and course alone, a version 7 one just speed and
    // course.
    GeoPoint p = geoPosition();
    p.lat = coder.decodeDoubleForKey(LatKey);
    p.lon = coder.decodeDoubleForKey(LonKey);
    p.alt = coder.decodeDoubleForKey(AltKey);
    p.time = coder.decodeDoubleForKey(TimeKey);
    if (version >= 7)
        p.distance = coder.decodeDoubleForKey(DistanceKey);
    if (version >= 8) {
        p.speed = coder.decodeDoubleForKey(SpeedKey);
        p.course = coder.decodeDoubleForKey(CourseKey);
    }
    const bool fixed = coder.decodeBoolForKey(FixedWGS84PositionKey);
    if (version <= 4) {
        // Before version 5 a missing position was stored as 0/0.
        if (p.lon == 0)
            p.lon = HVGeoZeroLongitude;
        // Each axis is replaced separately: a version 4 archive with longitude 0 and latitude 48
        // keeps the 48.
        if (p.lat == 0)
            p.lat = HVGeoZeroLatitude;
    }
    QString identifier;
    if (version >= 6)
        identifier = coder.decodeObjectForKey(IdentifierKey, stringClasses).toString();
    // Must stay ahead of the first write to the point, since this is what keeps a failed read from
    // leaving it half changed.
    if (coder.hasFailed())
        return false;
    MRTrackPoint::setGeoPosition(p);
    _fixedWGS84Position = fixed;
    // Before version 6 the point keeps the identifier it was made with.
    if (version >= 6)
        setIdentifier(identifier);
    return true;
}

// ---- Dictionary form ----

namespace {

using MRModelShared::SerializedIDKey;
// Names of the dictionary form, kept apart from the shorter archive keys above; serialize() and
// initWithDictionary() have to use the same ones.
const QString SerializedLatitudeKey = QStringLiteral("latitude");
const QString SerializedLongitudeKey = QStringLiteral("longitude");
const QString SerializedAltitudeKey = QStringLiteral("altitude");
const QString SerializedTimeKey = QStringLiteral("time");
const QString SerializedDistanceKey = QStringLiteral("distance");

} // namespace

QString MRTrackPoint::serializedObjectID() const
{
    const QString ownIdentifier = identifier();
    // Asking creates a missing identifier, so the generated id is used only when an empty one was
    // set explicitly.
    return ownIdentifier.isEmpty() ? generatedSerializedObjectID(this) : ownIdentifier;
}

QVariantMap MRTrackPoint::serialize() const
{
    const GeoPoint position = geoPosition();
    return QVariantMap{
        {SerializedIDKey, serializedObjectID()},
        {SerializedLatitudeKey, position.lat},
        {SerializedLongitudeKey, position.lon},
        {SerializedAltitudeKey, position.alt},
        {SerializedTimeKey, position.time},
        {SerializedDistanceKey, position.distance},
    };
}

bool MRTrackPoint::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping)
{
    // The mapping stores a shared pointer to this point, so without one there is nothing to enter
    // and the form is refused.
    const auto self = sharedElement(this);
    if (!self)
        return false;
    // Everything is read and checked before the point changes, so a refused form leaves the
    // point as it was and the mapping without it.
    const auto id = stringForKey(dictionary, SerializedIDKey);
    const auto lat = doubleForKey(dictionary, SerializedLatitudeKey, HVZeroGeoPoint.lat);
    const auto lon = doubleForKey(dictionary, SerializedLongitudeKey, HVZeroGeoPoint.lon);
    const auto alt = doubleForKey(dictionary, SerializedAltitudeKey, HVZeroGeoPoint.alt);
    const auto time = doubleForKey(dictionary, SerializedTimeKey, HVZeroGeoPoint.time);
    const auto distance = doubleForKey(dictionary, SerializedDistanceKey, HVZeroGeoPoint.distance);
    // This tests whether a value could be read, not whether it is nonzero: a latitude of 0 passes.
    if (!HVEnsure(id && lat && lon && alt && time && distance))
        return false;
    if (!HVEnsure(std::isfinite(*distance)))
        return false;

    // Unlike initWithCoder() this starts from HVZeroGeoPoint, so whatever the form does not carry
    // is reset.
    GeoPoint position = HVZeroGeoPoint;
    position.lat = *lat;
    position.lon = *lon;
    position.alt = *alt;
    position.time = *time;
    position.distance = *distance;
    // The plain track point's writer: a way point would announce a move to its model controller.
    MRTrackPoint::setGeoPosition(position);
    // Has to come before the mapping is touched, because the entry is made under the final
    // identifier. An empty id leaves the point's own in place.
    if (!id->isEmpty())
        setIdentifier(*id);
    // A point of a track may be an element read before it (a section's track can hold its very
    // way points): the element keeps its entry, so that references to the id still find it.
    if (!mapping.contains(identifier()))
        mapping.insert(identifier(), self);
    return true;
}
