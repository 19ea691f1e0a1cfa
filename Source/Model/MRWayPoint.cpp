/*
 * Carries the way point's moves, matching, undo and storage on top of the track point's own
 * position handling. The position setters except the altitude's share one sequence: refuse or
 * skip, open the change notices, warn the model controller, let the base class write, then close
 * everything in reverse order. Altitude changes warn the controller but send no key notices here.
 * The controller is held weakly and locked afresh for each use, so every path also has to work
 * without one. The undo calls reach the undo manager through that same controller, and decoding
 * clears it first, so that restoring a position announces no move.
 */
#include "MRWayPoint.h"

#include "MRModelShared.h"

#include "HVDebug.h"
#include "MRModelControlling.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/Foundation/UndoManager.h"

#include <cmath>

namespace {

// Written by encodeWithCoder and read first on decoding, since it decides which of the other keys
// are looked up.
const QString WayPointVersionKey = QStringLiteral("MRWayPoint_version");
using MRModelShared::NameKey;
using MRModelShared::CommentKey;
const QString UrlStringKey = QStringLiteral("urlString");
const QString CreatorKey = QStringLiteral("creator");
const QString PerimeterKey = QStringLiteral("perimeter");
// This key and the height key are read only from archives with a version below 1; encodeWithCoder
// does not write them.
const QString WGS84LocationKey = QStringLiteral("WGS84Location");
const QString HeightKey = QStringLiteral("height");
// Latitude and longitude name properties in change notices here; they are not archive keys of this
// class.
const QString LatitudeKey = QStringLiteral("latitude");
const QString LongitudeKey = QStringLiteral("longitude");

// The version given here is the one encodeWithCoder stores, so raising it changes new archives.
// The decoder branches at 1 and 2, which means version 3 is read just like 2. Observers of
// "bounds" depend on the perimeter as well as on the keys behind "geoBounds".
const auto mrWayPointRegistration =
    platform::ClassRegistration<MRWayPoint, MRTrackPoint>(QStringLiteral("MRWayPoint"))
        .version(3)
        .property("name", &MRWayPoint::name, &MRWayPoint::setName)
        .property("comment", &MRWayPoint::comment, &MRWayPoint::setComment)
        .property("urlString", &MRWayPoint::urlString, &MRWayPoint::setUrlString)
        .property("creator", &MRWayPoint::creator, &MRWayPoint::setCreator)
        .property("type", &MRWayPoint::type, &MRWayPoint::setType)
        .property("state", &MRWayPoint::state, &MRWayPoint::setState)
        .property("labelColor", &MRWayPoint::labelColor, &MRWayPoint::setLabelColor)
        .property("perimeter", &MRWayPoint::perimeter, &MRWayPoint::setPerimeter)
        .property("lockedForWGS84Position", &MRWayPoint::lockedForWGS84Position,
                  &MRWayPoint::setLockedForWGS84Position)
        .property("date", &MRWayPoint::date, &MRWayPoint::setDate)
        .property("distanceToOrigin", &MRWayPoint::distanceToOrigin)
        .dependentKeys("geoBounds", {QStringLiteral("latitude"), QStringLiteral("longitude"), QStringLiteral("altitude"),
                                     QStringLiteral("geoPosition"), QStringLiteral("name")})
        .dependentKeys("bounds", {QStringLiteral("latitude"), QStringLiteral("longitude"), QStringLiteral("altitude"),
                                  QStringLiteral("geoPosition"), QStringLiteral("name"), QStringLiteral("perimeter")});

// The platform's single-precision reading of a text: leading blanks skipped, no number gives 0.
double floatValue(const QString &text)
{
    // Narrowing to float and widening again is deliberate in its effect: "8.1" comes out as about
    // 8.10000038, not as the nearest double to 8.1.
    return double(float(platform::Scanner::doubleValueOfString(text)));
}

} // namespace

MRWayPoint::MRWayPoint()
{
    // Qualified because a virtual call made during construction would not reach a subclass's
    // override anyway. The perimeter has to be set separately below, as initValues leaves it
    // alone.
    MRWayPoint::initValues();
    _state = MRWayPointStateNone;
    setTime(0);
    _perimeter = DefaultPerimeter;
}

MRWayPoint::~MRWayPoint()
{
    dispose();
}

// Also used while decoding, on an object that is already constructed. Perimeter, position lock and
// the texts are not touched, so whoever calls this must set them if they matter.
void MRWayPoint::initValues()
{
    _modelController.reset();
    _state = MRWayPointStateNone;
    _labelColor = DefaultLabelColor;
    _type = MRWayPointTypeOrdinary;
    _undoSnapshot.clear();
}

// ---- Creation ----

std::shared_ptr<MRWayPoint> MRWayPoint::wayPointWithGeoPoint(const GeoPoint &geoPoint)
{
    if (!HVIsValidGeoPoint(geoPoint))
        return hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for HVIsValidGeoPoint(geoPoint)"), nullptr;
    // Shared ownership is needed from the start: the undo actions take a weak pointer to the way
    // point, which would be empty for an object not held by a shared_ptr.
    auto wayPoint = std::make_shared<MRWayPoint>();
    wayPoint->setGeoPosition(geoPoint);
    return wayPoint;
}

std::shared_ptr<MRWayPoint> MRWayPoint::wayPointWithTrackPoint(const MRTrackPoint *trackPoint)
{
    if (!HVAssertNotNil(trackPoint))
        return nullptr;
    // Only the position is carried over; the track point's time is not copied.
    return wayPointWithGeoPoint(trackPoint->geoPosition());
}

std::shared_ptr<MRWayPoint> MRWayPoint::wayPointWithString(const QString &string)
{
    // "8.5,47.25,400,Hut" gives longitude 8.5, latitude 47.25, altitude 400 and the name "Hut".
    // Longitude comes first. Parts after the fourth are ignored, so a name ends at its first
    // comma, and blanks around it are kept.
    const QStringList parts = string.split(QLatin1Char(','));
    // A text of fewer than four parts is the caller's error: raised as the platform's range
    // failure rather than read past the end of the list.
    if (parts.size() < 4) {
        // For "8.5,47.25" the list has two parts and the message reads "index 3 beyond bounds [0
        // .. 1]". An empty text still splits into one part, so the upper bound does not drop below
        // 0.
        throw platform::Exception(QStringLiteral("NSRangeException"),
                                  QStringLiteral("index 3 beyond bounds [0 .. %1]").arg(parts.size() - 1));
    }
    GeoPoint position = HVZeroGeoPoint;
    position.lon = floatValue(parts.at(0));
    position.lat = floatValue(parts.at(1));
    position.alt = floatValue(parts.at(2));
    auto wayPoint = wayPointWithGeoPoint(position);
    if (wayPoint)
        wayPoint->setName(parts.at(3));
    return wayPoint;
}

// ---- Position ----

void MRWayPoint::announceLocationChange(bool did)
{
    // The locked pointer keeps the controller alive until the call into it returns, even if its
    // last other owner lets go meanwhile.
    const auto controller = _modelController.lock();
    if (!controller)
        return;
    if (did)
        controller->didChange(MRModelWayPointLocationChange, this, QVariant());
    else
        controller->willChange(MRModelWayPointLocationChange, this, QVariant());
}

void MRWayPoint::setGeoPosition(const GeoPoint &geoPosition)
{
    // Tested before the tolerance, so a locked way point reports a failure even when it is handed
    // the position it already has.
    if (_lockedForWGS84Position) {
        platform::AssertionHandler::current().handleFailure(
            QStringLiteral("-[MRWayPoint setGeoPosition:]"), description(), QStringLiteral(__FILE__), __LINE__,
            QStringLiteral("cannot set geoLocation for waypoint with lockedForWGS84Position"));
    }
    // Altitude is not compared: a position that differs in altitude alone is dropped here, and
    // setAltitude is the way to change that.
    if (std::fabs(geoPosition.lat - latitude()) < HVGeoCoordinateTolerance
        && std::fabs(geoPosition.lon - longitude()) < HVGeoCoordinateTolerance)
        return;
    willChangeValueForKey(LatitudeKey);
    willChangeValueForKey(LongitudeKey);
    // Must come before the base class writes, so that the controller can still read the old
    // position from this way point; the second call follows the write and shows it the new one.
    announceLocationChange(false);
    MRTrackPoint::setGeoPosition(geoPosition);
    announceLocationChange(true);
    didChangeValueForKey(LongitudeKey);
    didChangeValueForKey(LatitudeKey);
    flushCaches();
}

void MRWayPoint::setWgs84Position(CGPoint wgs84Position)
{
    // Silent, unlike setGeoPosition, which treats a locked position as a failure.
    if (_lockedForWGS84Position)
        return;
    const CGPoint current = MRTrackPoint::wgs84Position();
    if (std::fabs(wgs84Position.x - current.x) < HVGeoCoordinateTolerance
        && std::fabs(wgs84Position.y - current.y) < HVGeoCoordinateTolerance)
        return;
    willChangeValueForKey(LatitudeKey);
    willChangeValueForKey(LongitudeKey);
    announceLocationChange(false);
    MRTrackPoint::setWgs84Position(wgs84Position);
    announceLocationChange(true);
    didChangeValueForKey(LongitudeKey);
    didChangeValueForKey(LatitudeKey);
    flushCaches();
}

void MRWayPoint::setLatitude(double latitude)
{
    if (latitude == this->latitude())
        return;
    // The other coordinate is passed on as it stands. Going through setWgs84Position keeps the
    // lock test and both kinds of notice in one place.
    setWgs84Position(CGPoint{longitude(), latitude});
    setFixedWGS84Position(true);
}

void MRWayPoint::setLongitude(double longitude)
{
    if (longitude == this->longitude())
        return;
    setWgs84Position(CGPoint{longitude, latitude()});
    setFixedWGS84Position(true);
}

// Compares exactly, without a tolerance, and does not consult the position lock, so a locked way
// point can still receive an altitude.
void MRWayPoint::setAltitude(double altitude)
{
    if (altitude == this->altitude())
        return;
    announceLocationChange(false);
    MRTrackPoint::setAltitude(altitude);
    announceLocationChange(true);
    flushCaches();
}

void MRWayPoint::mergeAltitude(double altitude)
{
    // Zero stands for "no altitude" on both sides: 0 merged with 412 becomes 412, 405 merged with
    // 412 stays 405, and an incoming 0 changes nothing.
    if (altitude != 0 && this->altitude() == 0)
        setAltitude(altitude);
}

void MRWayPoint::mergeWithWayPoint(const MRWayPoint *wayPoint)
{
    if (!wayPoint)
        return;
    mergeAltitude(wayPoint->altitude());
    if (isUnnamed())
        setName(wayPoint->name());
}

QDateTime MRWayPoint::date() const
{
    return platform::Date(time()).toDateTime();
}

void MRWayPoint::setDate(const QDateTime &date)
{
    // Zero is the platform's reference date, so after an invalid date has been set, date() returns
    // that reference date rather than an invalid one.
    setTime(date.isValid() ? platform::Date::fromDateTime(date).timeIntervalSinceReferenceDate() : 0);
}

// ---- Comparison and queries ----

bool MRWayPoint::matchesGeoPoint(const GeoPoint &geoPoint) const
{
    return GeoUtils::unsharpEqualGeoPoint(geoPosition(), geoPoint);
}

bool MRWayPoint::matchesWayPoint(const MRWayPoint *wayPoint, double accuracy) const
{
    if (!wayPoint)
        return false;
    // Comes before the zero test, so a way point without a position still matches itself.
    if (wayPoint == this)
        return true;
    const GeoPoint other = wayPoint->geoPosition();
    // A zero position counts as not set, and two way points that both lack one must not be taken
    // for the same place.
    if (HVIsZeroGeoPoint(other))
        return false;

    // A cheap box test before the great-circle distance; its longitude span follows the
    // latitude, so that the box reaches the accuracy east and west up north as well.
    const GeoPoint centre = geoPosition();
    GeoRect box = HVZeroGeoRect;
    // With an accuracy of 10 metres this is about 0.00009 degrees. At latitude 60 a degree of
    // longitude is about half as long, so the longitude span is about twice that, 0.00018.
    const double latitudeSpan = accuracy * HVGeoLatitudeDegreesPerMeter;
    const double longitudeSpan = accuracy * HVGeoLongitudeDegreesPerMeterAtLatitude(centre.lat);
    const double west = centre.lon - longitudeSpan, east = centre.lon + longitudeSpan;
    const double south = centre.lat - latitudeSpan, north = centre.lat + latitudeSpan;
    if (!std::isnan(centre.lon) && !std::isnan(centre.lat) && west >= -180 && east <= 180 && south >= -90
        && north <= 90) {
        box.botLeft = HVMakeGeoPoint(0, 0, west, south);
        box.topRight = HVMakeGeoPoint(0, 0, east, north);
    }
    if (!HVIsGeoPointContainedInGeoRect(other, box))
        return false;
    // The box's corners lie farther away than the accuracy, so the distance has the last word. A
    // way point exactly at the accuracy does not match.
    return distanceToGeoPoint(other) < accuracy;
}

bool MRWayPoint::hasPriority() const
{
    return _lockedForWGS84Position || !isUnnamed();
}

void MRWayPoint::resetState()
{
    if (_state == MRWayPointStateTurnRight || _state == MRWayPointStateTurnLeft)
        setState(MRWayPointStateNone);
}

double MRWayPoint::distanceToOrigin() const
{
    const auto controller = _modelController.lock();
    return controller ? controller->distanceToOriginForWayPoint(this) : 0;
}

bool MRWayPoint::validateForConsistency() const
{
    hvdebug::checkNil(_modelController, false, "self.modelController", "", HV_CHECK_SITE(true));
    const GeoPoint position = geoPosition();
    if (HVIsZeroGeoPoint(position))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for HVIsZeroGeoPoint(self.geoPosition) == 0");
    if (!HVIsValidGeoPoint(position))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for HVIsValidGeoPoint(self.geoPosition)");
    return true;
}

QString MRWayPoint::description() const
{
    // The three texts are filled in by a single arg call, so a name that itself contains "%3" is
    // shown as it is. A null name prints "(null)", an empty one prints nothing.
    return QStringLiteral("%1\n name:%2\n date:%3")
        .arg(MRTrackPoint::description(), _name.isNull() ? QStringLiteral("(null)") : _name,
             date().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")));
}

// ---- Undo of single key paths ----

QStringList MRWayPoint::undoableKeysOfClass()
{
    static const QStringList keys{QStringLiteral("altitude"), QStringLiteral("name")};
    return keys;
}

void MRWayPoint::setValueForUndoableKeyPath(const QVariant &value, const QString &keyPath)
{
    // Registers nothing with the undo manager; undoableSetValue is the variant that does.
    setValueForKeyPath(value, keyPath);
}

void MRWayPoint::undoableSetValue(const QVariant &value, const QString &keyPath)
{
    // Has to be read before the value is set at the end, as it is what the undo goes back to.
    const QVariant old = valueForKeyPath(keyPath);
    const auto controller = _modelController.lock();
    platform::UndoManager *undoManager = controller ? controller->undoManager() : nullptr;
    if (undoManager && undoManager->isUndoRegistrationEnabled()) {
        // The action holds the way point weakly: a way point gone by the time of the undo has
        // nothing left to restore.
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        // The action calls undoableSetValue again, which records the value it replaces. Changing
        // an altitude from 400 to 450 records 400; undoing sets 400 and records 450, and that
        // makes redo work.
        undoManager->prepareWithInvocationTarget(this).record([weakSelf, old, keyPath] {
            if (auto self = std::static_pointer_cast<MRWayPoint>(weakSelf.lock()))
                self->undoableSetValue(old, keyPath);
        });
    }
    setValueForKeyPath(value, keyPath);
}

void MRWayPoint::undoableSnapshotValueForKeyPath(const QString &keyPath)
{
    // A second snapshot of the same key path replaces the first, so take it once, before the drag
    // starts.
    const QVariant value = valueForKeyPath(keyPath);
    if (value.isValid())
        _undoSnapshot.insert(keyPath, value);
}

void MRWayPoint::undoableCommitValueForKeyPath(const QString &keyPath)
{
    // The value itself is not changed here, as the drag has already done that. With a snapshot at
    // 400 and a drag over 420 to 450, one action that returns to 400 is recorded, and the steps
    // between leave no trace.
    const QVariant value = _undoSnapshot.value(keyPath);
    const auto controller = _modelController.lock();
    platform::UndoManager *undoManager = controller ? controller->undoManager() : nullptr;
    if (undoManager && undoManager->isUndoRegistrationEnabled()) {
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        undoManager->prepareWithInvocationTarget(this).record([weakSelf, value, keyPath] {
            if (auto self = std::static_pointer_cast<MRWayPoint>(weakSelf.lock()))
                self->undoableSetValue(value, keyPath);
        });
    }
    // Removed even when nothing could be registered, so that an old start value does not linger
    // into the next drag.
    _undoSnapshot.remove(keyPath);
}

// ---- Observation ----

void MRWayPoint::addObserver(platform::KeyValueObserver *observer, const QString &keyPath, unsigned options,
                             void *context)
{
    // The results of these checks are not used: the call goes on to the base class whatever they
    // find.
    HVAssertNotNil(observer);
    HVAssertNotNil(keyPath);
    MRTrackPoint::addObserver(observer, keyPath, options, context);
}

bool MRWayPoint::removeObserver(platform::KeyValueObserver *observer, const QString &keyPath)
{
    HVAssertNotNil(observer);
    HVAssertNotNil(keyPath);
    return MRTrackPoint::removeObserver(observer, keyPath);
}

bool MRWayPoint::removeObserver(platform::KeyValueObserver *observer, const QString &keyPath, void *context)
{
    HVAssertNotNil(observer);
    HVAssertNotNil(keyPath);
    return MRTrackPoint::removeObserver(observer, keyPath, context);
}

// ---- Archive ----

void MRWayPoint::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    // Looked up once, on the first encoding, from the registration above. Type, state, label
    // colour and lock are not written here; decoding puts the first three back to their defaults
    // through initValues.
    static const int version = platform::ClassRegistry::classForType(typeid(MRWayPoint))->version();
    coder.encodeIntegerForKey(version, WayPointVersionKey);
    MRTrackPoint::encodeWithCoder(coder);
    coder.encodeObjectForKey(_name, NameKey);
    coder.encodeObjectForKey(_comment, CommentKey);
    coder.encodeObjectForKey(_urlString, UrlStringKey);
    coder.encodeObjectForKey(_creator, CreatorKey);
    coder.encodeDoubleForKey(_perimeter, PerimeterKey);
}

bool MRWayPoint::initWithCoder(platform::KeyedUnarchiver &coder)
{
    static const QStringList stringClasses{QStringLiteral("NSString")};
    const int version = archivedVersion(coder, WayPointVersionKey);
    if (version >= 1) {
        if (!MRTrackPoint::initWithCoder(coder))
            return false;
        // Version 1 has no perimeter to read. Since initValues does not set it, a newly
        // constructed way point keeps the default of 20 in that case.
        initValues();
        if (version >= 2) {
            const double perimeter = coder.decodeDoubleForKey(PerimeterKey);
            if (coder.hasFailed())
                return false;
            _perimeter = perimeter;
        }
    } else {
        // Drops the controller before the setters below run, so they have nobody to tell of a
        // move.
        initValues();
        const QPointF location = coder.decodePointForKey(WGS84LocationKey);
        const double height = coder.decodeDoubleForKey(HeightKey);
        if (coder.hasFailed())
            return false;
        // Position before altitude: moving the way point puts its altitude back to 0, so the
        // reverse order would lose the height just read.
        setWgs84Position(CGPoint{location.x(), location.y()});
        setAltitude(height);
    }
    const QString name = coder.decodeObjectForKey(NameKey, stringClasses).toString();
    const QString creator = coder.decodeObjectForKey(CreatorKey, stringClasses).toString();
    const QString comment = coder.decodeObjectForKey(CommentKey, stringClasses).toString();
    const QString urlString = coder.decodeObjectForKey(UrlStringKey, stringClasses).toString();
    if (coder.hasFailed())
        return false;
    // Assigned only after all four texts were read without failure, and straight to the fields, so
    // no change notices go out.
    _name = name;
    _creator = creator;
    _comment = comment;
    _urlString = urlString;
    return true;
}

// ---- Dictionary form ----

namespace {

using MRModelShared::SerializedNameKey;

} // namespace

QVariantMap MRWayPoint::serialize() const
{
    QVariantMap form = MRTrackPoint::serialize();
    // Null and empty names both become the empty text, so the difference between them does not
    // survive a round trip.
    form.insert(SerializedNameKey, _name.isNull() ? QStringLiteral("") : _name);
    return form;
}

bool MRWayPoint::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping)
{
    // Checked first: the track point's reading enters the way point in the mapping.
    const auto name = stringForKey(dictionary, SerializedNameKey);
    if (!HVEnsure(name))
        return false;
    if (!MRTrackPoint::initWithDictionary(dictionary, mapping))
        return false;
    // Uses the setter, so unlike decoding from an archive this goes through the change notice for
    // "name".
    if (!name->isNull())
        setName(*name);
    return true;
}
