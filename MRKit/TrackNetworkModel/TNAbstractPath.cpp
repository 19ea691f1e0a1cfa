/*
 * Keeps a course, its bounding box and the values worked out from them in step. setCourseLocations
 * is the centre: it drops the cached track and outlines, writes the course object, stores the box
 * and then announces the change. The dependencies set up here mark distance and ascent when the
 * course changes, and their updates go through track(), which builds the track from the stored
 * locations. Distance, ascent and descent are written with undo registration disabled, while
 * creating or deleting the course object expects it enabled. After dispose() no track is built and
 * no derived value is written, so the stored data stays as it was.
 */
#include "TNAbstractPath.h"

#include "GeoLocationTrack.h"
#include "HVBoolValueType.h"
#include "HVColorValueType.h"
#include "HVDebug.h"
#include "HVDistanceValueType.h"
#include "HVKeyValueObserver.h"
#include "HVLengthValueType.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "MKMapPointPath.h"
#include "MKMapRegionPath.h"
#include "TBDispatchMainQueue.h"
#include "TBDispatchQueue.h"
#include "TNAscentThresholdListeners.h"
#include "TNLocation.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QStringList>

#include <cmath>

namespace TNAbstractPathFile {

const QString CourseKey = QStringLiteral("course");
const QString CourseLocationsKey = QStringLiteral("courseLocations");
const QString CourseChangeCountKey = QStringLiteral("courseChangeCount");
const QString LocationsKey = QStringLiteral("locations");
const QString RegionKey = QStringLiteral("region");
const QString FlaggedKey = QStringLiteral("flagged");
const QString DistanceKey = QStringLiteral("distance");
const QString AscentKey = QStringLiteral("ascent");
const QString DescentKey = QStringLiteral("descent");
const QString MinLatitudeKey = QStringLiteral("regionMinLatitude_i");
const QString MinLongitudeKey = QStringLiteral("regionMinLongitude_i");
const QString MaxLatitudeKey = QStringLiteral("regionMaxLatitude_i");
const QString MaxLongitudeKey = QStringLiteral("regionMaxLongitude_i");

// In squared degrees, so it can be compared without a square root: it stands for a difference of
// 0.00001 degrees, about one metre of latitude.
constexpr double SquaredTolerance = 1.0000000000000002e-10;
// Stands for "no value" where a plain double is needed. It must not reach the store: isUnknown()
// filters it out and an empty value is written instead.
constexpr double UnknownValue = -9999999.999999;
constexpr double ValueTolerance = 0.00001;

// Registers the class while the program's static objects are set up. The key constants must stay
// above it, because objects of one source file are initialised in the order of their definition
// and this one reads them. The keys under manualNotification are announced by explicit willChange
// and didChange calls in the setters.
const auto registration =
    platform::ClassRegistration<TNAbstractPath, HVAbstractManagedObject>(QStringLiteral("TNAbstractPath"))
        .property(CourseChangeCountKey, &TNAbstractPath::courseChangeCount)
        .property(CourseLocationsKey, &TNAbstractPath::courseLocations, &TNAbstractPath::setCourseLocations)
        .property(RegionKey, &TNAbstractPath::region, &TNAbstractPath::setRegion)
        .operation(QStringLiteral("updateDistance"), &TNAbstractPath::updateDistance)
        .operation(QStringLiteral("updateAscent"), &TNAbstractPath::updateAscent)
        .operation(QStringLiteral("updateTrackDependencies"), &TNAbstractPath::updateTrackDependencies)
        // The descent comes with the ascent, and the box is written with the course: both
        // keys are only ever cleared, and their update is the one that already ran.
        .operation(QStringLiteral("updateDescent"), &TNAbstractPath::updateTrackDependencies)
        .operation(QStringLiteral("updateCoordinateRegion"), [](TNAbstractPath &) {})
        .operation(QStringLiteral("regionIsAdditionalProperty"), [](TNAbstractPath &) { return true; })
        .manualNotification({CourseChangeCountKey, CourseLocationsKey, RegionKey});

// Compares within a tolerance, so a sentinel that went through arithmetic or storage with a tiny
// rounding error is still recognised.
bool isUnknown(double value)
{
    return std::abs(value - UnknownValue) < ValueTolerance;
}

// Works on plain degrees, without shortening longitude towards the poles. It suits tests for "the
// same point", not lengths on the ground.
double squaredDistance(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    const double dLat = a.latitude - b.latitude;
    const double dLon = a.longitude - b.longitude;
    return dLat * dLat + dLon * dLon;
}

// Both the centre and the span must be near zero. A box centred on (0, 0) with a span of 1 degree
// is therefore not the zero region.
bool isZeroRegion(const GeoLocationRegion &region)
{
    const GeoLocationRegion zero = GeoLocationRegionZero;
    const double dLat = region.span.latitudeDelta - zero.span.latitudeDelta;
    const double dLon = region.span.longitudeDelta - zero.span.longitudeDelta;
    return squaredDistance(region.center, zero.center) < SquaredTolerance && dLat * dLat + dLon * dLon < SquaredTolerance;
}

// Clamps before converting, so a box that reaches past the latitude limit ends at that limit.
qint64 latitudeIndex(double degrees)
{
    return TNLocation::tranformLocationDegreesToLocationIndex(
        std::clamp(degrees, -GeoLocationLatitudeLimit, GeoLocationLatitudeLimit));
}

qint64 longitudeIndex(double degrees)
{
    return TNLocation::tranformLocationDegreesToLocationIndex(std::clamp(degrees, -180.0, 180.0));
}

// A path without a context counts as not being on the main queue, so it is not listed for
// threshold changes.
bool isInMainQueueContext(const TNAbstractPath &path)
{
    const auto *context = path.managedObjectContext();
    return context && context->concurrencyType() == platform::ManagedObjectContext::ConcurrencyType::MainQueue;
}

} // namespace TNAbstractPathFile

using namespace TNAbstractPathFile;

TNAbstractPath::TNAbstractPath() = default;

TNAbstractPath::~TNAbstractPath()
{
    // A path let go of without being disposed must not stay listed under its address.
    if (_hearsAscentThreshold)
        TNAscentThresholdListeners::shared().removePath(this);
    // Disposes the observer along with the track, so that no callback stays registered for a path
    // that is gone.
    setTrack(nullptr);
}

// ---- Relationship naming ----

QString TNAbstractPath::entityNameForRelation(const QString &) const
{
    // Concrete entities must override the three naming methods. With the empty property names
    // answered here, setLocations() returns before it touches any object.
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    return {};
}

QString TNAbstractPath::propertyNameForRelation(const QString &) const
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    return {};
}

QString TNAbstractPath::propertyNameForInverseRelation(const QString &) const
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    return {};
}

// ---- Course ----

QList<platform::Location> TNAbstractPath::courseLocations() const
{
    willAccessValueForKey(CourseKey);
    const auto course = platform::objectFromVariant<platform::ManagedObject>(platform::ManagedObject::valueForKey(CourseKey));
    QList<platform::Location> locations;
    // The relationship can still point to a course that is already marked deleted. It is treated
    // like a missing one, so callers get an empty list.
    if (course && !course->isDeleted())
        locations = course->valueForKey(LocationsKey).value<QList<platform::Location>>();
    return locations;
}

void TNAbstractPath::setLocations(const QList<platform::Location> &locations, const QString &relation)
{
    if (!locations.isEmpty() && locations.size() < 2)
        HVDebugBreak(QStringLiteral("%1 >= %2 (%3 >= %4)").arg(QStringLiteral("locations.count"), QStringLiteral("2")).arg(locations.size()).arg(2));
    const QString property = propertyNameForRelation(relation);
    const QString inverse = propertyNameForInverseRelation(relation);
    // Both sides of the relationship must be known before anything is changed, otherwise a course
    // could be linked from one side only.
    if (property.isEmpty() || inverse.isEmpty())
        return;
    auto *context = managedObjectContext();
    const auto existing = platform::objectFromVariant<platform::ManagedObject>(platform::ManagedObject::valueForKey(property));
    // Creating or deleting the course object belongs in the undo history, so it is reported when
    // registration is switched off at that moment. A context without an undo manager passes, and
    // refilling an existing course is not checked.
    auto checkUndoRegistration = [context] {
        if (context && context->undoManager() && !context->undoManager()->isUndoRegistrationEnabled())
            HVDebugBreak(QStringLiteral("#ensure failed for %1")
                             .arg(QStringLiteral("[self.managedObjectContext.undoManager isUndoRegistrationEnabled]")));
    };
    const QVariant value = QVariant::fromValue(locations);
    // Both ends of the relationship are cleared before the object is deleted, so neither side is
    // left pointing to a deleted object.
    if (existing && locations.isEmpty()) {
        existing->setValueForKey(QVariant(), inverse);
        setValueForKey(QVariant(), property);
        if (context)
            context->deleteObject(existing);
        checkUndoRegistration();
    } else if (existing) {
        // The course object stays the same and only its locations are replaced, so the
        // relationship itself sees no new value. setCourseLocations() makes up for that with
        // setPreviousValueForKey().
        existing->setValueForKey(value, LocationsKey);
    } else if (!locations.isEmpty() && context) {
        // Reached only with locations to store and a context to insert into. Without a context no
        // course is created and the call leaves the path as it is.
        auto course = context->insertNewObjectForEntityForName(entityNameForRelation(relation));
        course->setValueForKey(value, LocationsKey);
        course->setValueForKey(platform::toVariant(std::static_pointer_cast<platform::ManagedObject>(shared_from_this())), inverse);
        setValueForKey(platform::toVariant(course), property);
        checkUndoRegistration();
    }
}

void TNAbstractPath::setCourseLocations(const QList<platform::Location> &newLocations)
{
    QList<platform::Location> locations = newLocations;
    if (locations.size() == 1 && platform::debugEnabled())
        HVDebugBreak(QStringLiteral("%1 >= %2 (%3 >= %4)").arg(QStringLiteral("locations.count"), QStringLiteral("2")).arg(1).arg(2));
    // A single point is no course. On a path that has a course it leads to the course being
    // deleted; on a path without one both lists are empty and the next test returns.
    if (locations.size() < 2)
        locations.clear();
    // Returning here keeps the cached track, the outlines, the box and the change count, and
    // spares the dependent updates.
    if (isEqualCourseLocations(courseLocations(), locations))
        return;

    // The three keys are opened here and closed in reverse order at the end. Everything between
    // must be finished before the first didChange call, so that observers who read the path find
    // course, box and count agreeing with each other.
    willChangeValueForKey(CourseChangeCountKey);
    willChangeValueForKey(CourseLocationsKey);
    willChangeValueForKey(CourseKey);
    // The track and the outlines were built from the old locations. track() reuses a cached track
    // without comparing it with the course, so a track left here would go on being handed out.
    resetCachesAfterCourseDidChange();
    // The relation handed on is the entity name. setLocations() passes it to all three naming
    // methods, so overrides are asked with that name and not with "course".
    setLocations(locations, entityNameForRelation(CourseKey));
    // A course refilled in place is the same object: without this the dependent updates of the
    // distance and the ascent would not see a change.
    setPreviousValueForKey(platform::null(), CourseKey);
    // The box is stored before the hook below runs, so an override of courseLocationsDidChange()
    // can already rely on the new region.
    setCoordinateRegion(locations.isEmpty() ? GeoLocationRegionZero : GeoLocationRegionMakeWithLocations(locations));
    courseLocationsDidChange(locations);
    // Raised before the didChange calls, so an observer of the count reads the new number.
    ++_courseChangeCount;
    didChangeValueForKey(CourseKey);
    didChangeValueForKey(CourseLocationsKey);
    didChangeValueForKey(CourseChangeCountKey);
}

bool TNAbstractPath::isEqualCourseLocations(const QList<platform::Location> &locations, const QList<platform::Location> &other)
{
    if (locations.size() != other.size())
        return false;
    for (qsizetype i = 0; i < locations.size(); ++i) {
        const auto &a = locations[i];
        const auto &b = other[i];
        // For example, a latitude moved by 0.000005 degrees gives 2.5e-11 and counts as equal,
        // while 0.00002 degrees gives 4e-10 and makes the courses differ.
        if (squaredDistance(a.coordinate(), b.coordinate()) >= SquaredTolerance)
            return false;
        if (std::abs(a.altitude() - b.altitude()) >= 1.0)
            return false;
        // A missing timestamp is compared as 0 seconds, so two locations without times are equal
        // in time, and one without a time differs from one with an ordinary date.
        const double timeA = a.timestamp() ? a.timestamp()->timeIntervalSinceReferenceDate() : 0;
        const double timeB = b.timestamp() ? b.timestamp()->timeIntervalSinceReferenceDate() : 0;
        if (std::abs(timeA - timeB) >= 1.0)
            return false;
    }
    return true;
}

void TNAbstractPath::resetCachesAfterCourseDidChange()
{
    resetConvexRegionPathCache();
    setTrack(nullptr);
}

// ---- Bounding box ----

GeoLocationRegion TNAbstractPath::coordinateRegion() const
{
    if (platform::debugEnabled() && !isFault()
        && (_cachedCoordinateRegion.center.latitude == 0 || _cachedCoordinateRegion.center.longitude == 0))
        HVDebugBreak(QStringLiteral("#ensure failed for %1")
                         .arg(QStringLiteral(
                             "self.isFault || _cachedCoordinateRegion.center.latitude != 0 && _cachedCoordinateRegion.center.longitude != 0")));
    // A path whose data is not loaded answers the zero region before any key is read here, so
    // asking for the box does not load it.
    if (isFault())
        return exit_coordinateRegion_1();
    const auto course = platform::objectFromVariant<platform::ManagedObject>(platform::ManagedObject::valueForKey(CourseKey));
    if (!course || course->isDeleted())
        return exit_coordinateRegion_2();
    // The zero region doubles as the mark for "not cached yet"; anything else is returned without
    // reading the store.
    if (!isZeroRegion(_cachedCoordinateRegion))
        return _cachedCoordinateRegion;

    willAccessValueForKey(MinLatitudeKey);
    const double minLat = TNLocation::tranformLocationIndexToLocationDegrees(primitiveValueForKey(MinLatitudeKey).toLongLong());
    const double minLon = TNLocation::tranformLocationIndexToLocationDegrees(primitiveValueForKey(MinLongitudeKey).toLongLong());
    const double maxLat = TNLocation::tranformLocationIndexToLocationDegrees(primitiveValueForKey(MaxLatitudeKey).toLongLong());
    const double maxLon = TNLocation::tranformLocationIndexToLocationDegrees(primitiveValueForKey(MaxLongitudeKey).toLongLong());
    // Taking absolute differences and the smaller value makes the result independent of which
    // corner was stored as the minimum. With latitudes 47.0 and 47.2 the span is 0.2 and the
    // centre 47.0 + 0.1 = 47.1.
    const GeoLocationSpan span{std::abs(minLat - maxLat), std::abs(minLon - maxLon)};
    const CLLocationCoordinate2D center{std::min(minLat, maxLat) + span.latitudeDelta / 2,
                                        std::min(minLon, maxLon) + span.longitudeDelta / 2};
    // A course along a parallel or a meridian has a box without height or width: it is still the
    // path's box, and a map view across it must find the path. Only a box at (0, 0) stands for none.
    const bool usable = squaredDistance(center, GeoLocationCoordinate2DZero) >= SquaredTolerance
                        && CLLocationCoordinate2DIsValid(center) && !std::isnan(center.latitude)
                        && !std::isnan(center.longitude);
    if (!usable)
        return GeoLocationRegionZero;
    // Filling the cache does not change what the path stores, so it is done from this const method
    // and announces nothing.
    auto *self = const_cast<TNAbstractPath *>(this);
    self->_cachedCoordinateRegion = {center, span};
    return _cachedCoordinateRegion;
}

void TNAbstractPath::setCoordinateRegion(const GeoLocationRegion &region)
{
    const double lat = region.center.latitude;
    const double lon = region.center.longitude;
    const double halfLat = region.span.latitudeDelta / 2;
    const double halfLon = region.span.longitudeDelta / 2;
    // Corners are clamped one by one and not wrapped around. A centre at longitude 179.9 with a
    // span of 0.4 gives 179.7 and 180.1, and the second is stored as 180.
    const qint64 minLat = latitudeIndex(lat - halfLat);
    const qint64 minLon = longitudeIndex(lon - halfLon);
    const qint64 maxLat = latitudeIndex(lat + halfLat);
    const qint64 maxLon = longitudeIndex(lon + halfLon);

    willChangeValueForKey(RegionKey);
    setPrimitiveValueForKey(int(minLat), MinLatitudeKey);
    setPrimitiveValueForKey(int(minLon), MinLongitudeKey);
    setPrimitiveValueForKey(int(maxLat), MaxLatitudeKey);
    setPrimitiveValueForKey(int(maxLon), MaxLongitudeKey);
    // The text puts the two latitudes first and then the two longitudes, unlike the order of the
    // four writes above. Readers of the text depend on this order.
    setAdditionalProperty(QStringLiteral("%1,%2,%3,%4").arg(minLat).arg(maxLat).arg(minLon).arg(maxLon), RegionKey);
    didChangeValueForKey(RegionKey);

    // The cache holds the box as given. After the cache is dropped, coordinateRegion() rebuilds it
    // from the integers, so it can then differ by the clamping and by the rounding to index units.
    _cachedCoordinateRegion = region;
    if (lat == 0 || lon == 0)
        HVDebugBreak(QStringLiteral("#ensure failed for %1")
                         .arg(QStringLiteral("_cachedCoordinateRegion.center.latitude != 0 && _cachedCoordinateRegion.center.longitude != 0")));
}

QString TNAbstractPath::region() const
{
    return additionalPropertyForKey(RegionKey).toString();
}

void TNAbstractPath::setRegion(const QString &region)
{
    // Sets the text alone. The four integers and the cached box, which coordinateRegion() uses,
    // are left as they are.
    setAdditionalProperty(region, RegionKey);
}

double TNAbstractPath::distanceToCoordinate(CLLocationCoordinate2D coordinate) const
{
    // Measures to the bounding box, not to the line of the course, so it suits a quick
    // preselection rather than an exact distance.
    return GeoLocationCoordinate2DDistanceToRegion(coordinate, coordinateRegion());
}

std::shared_ptr<MKMapRegionPath> TNAbstractPath::convexRegionPathForZoomScale(double zoomScale)
{
    // A scale of 1 gives level 20, 0.25 gives 18 and 2 gives 21, the last slot. Very small scales
    // are raised to level 0 before the conversion to an unsigned number, which could not hold a
    // negative level.
    const auto zoomLevel = std::size_t(std::max(0.0, std::round(std::log2(zoomScale)) + 20));
    if (zoomLevel >= kZoomLevelCount) {
        HVDebugBreak(QStringLiteral("%1 < %2 (%3 < %4)")
                         .arg(QStringLiteral("zoomLevel"), QStringLiteral("kZoomLevelCount"))
                         .arg(zoomLevel)
                         .arg(kZoomLevelCount));
        return nullptr;
    }
    // Scales that round to the same level share a slot, and the outline is built with the scale
    // that asked first: 1.0 and 1.3 both use level 20. A slot stays empty when nothing could be
    // built, so the next call tries again.
    auto &slot = _convexRegionPaths[zoomLevel];
    if (!slot) {
        const auto locations = courseLocations();
        if (locations.isEmpty())
            return nullptr;
        if (auto pointPath = MKMapPointPath::initWithWithLocations(locations, zoomScale))
            slot = MKMapRegionPath::initWithConvexHullForMapPointPath(*pointPath);
    }
    return slot;
}

void TNAbstractPath::resetConvexRegionPathCache()
{
    _convexRegionPaths.fill(nullptr);
}

// ---- Track ----

std::shared_ptr<GeoLocationTrack> TNAbstractPath::track()
{
    // Keeps a late caller from building a new track, and with it a new observer, after dispose()
    // has let go of the old one.
    if (isDisposed() || _pathDisposed)
        return nullptr;
    const auto locations = courseLocations();
    if (locations.isEmpty())
        return nullptr;
    // The title is taken when the track is built, so a later title does not reach a cached track.
    // Colour and identifier are set again on each call below.
    if (!_cachedTrack)
        setTrack(GeoLocationTrack::trackWithLocations(locations, title()));
    if (_cachedTrack) {
        const QVariant color = valueForKey(QStringLiteral("color"));
        _cachedTrack->setProperty(color, QStringLiteral("color"));
        _cachedTrack->setProperty(identifier(), QStringLiteral("identifier"));
    }
    return _cachedTrack;
}

void TNAbstractPath::setTrack(const std::shared_ptr<GeoLocationTrack> &track)
{
    // Setting the same track again must not renew the observer, since observing reports at once
    // and would mark the ascent for another update.
    if (track == _cachedTrack)
        return;
    // The old observer goes before the track is replaced, so changes of the former track can no
    // longer mark this path.
    if (_cachedTrackObserver) {
        _cachedTrackObserver->dispose();
        _cachedTrackObserver.reset();
    }
    _cachedTrack = track;
    if (!track)
        return;
    _cachedTrackObserver = HVKeyValueObserver::observerOnObject(track);
    // The path owns the observer and the observer owns the callback. A strong reference in the
    // callback would close that circle and keep the path alive for good.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // At once and on every change of the points: a new track means a new ascent.
    _cachedTrackObserver->observeKeyPath(QStringLiteral("trackPoints"), 3, [weakSelf](auto &&...) {
        if (auto self = std::static_pointer_cast<TNAbstractPath>(weakSelf.lock()))
            self->updateForChangedTrackPoints();
    });
}

void TNAbstractPath::updateForChangedTrackPoints()
{
    setRequiresUpdateForAscent();
}

// ---- Derived values ----

std::optional<double> TNAbstractPath::optionalDouble(const QString &key) const
{
    const QVariant value = valueForKey(key);
    // Keeps "not known" apart from a real 0, such as the ascent of a flat path.
    if (platform::isNilOrNull(value))
        return std::nullopt;
    return value.toDouble();
}

void TNAbstractPath::setOptionalDouble(std::optional<double> value, const QString &key)
{
    setValueForKey(value ? QVariant(*value) : QVariant(), key);
}

std::optional<double> TNAbstractPath::distance() const
{
    return optionalDouble(DistanceKey);
}

std::optional<double> TNAbstractPath::ascent() const
{
    return optionalDouble(AscentKey);
}

std::optional<double> TNAbstractPath::descent() const
{
    return optionalDouble(DescentKey);
}

void TNAbstractPath::setupDependencies()
{
    HVAbstractManagedObject::setupDependencies();
    setValueShouldUpdateForKey(DistanceKey, CourseKey);
    // Descent needs no dependency of its own, because the update for the ascent writes it as well.
    setValueShouldUpdateForKey(AscentKey, CourseKey);
}

void TNAbstractPath::updateDistance()
{
    undoRegistrationDisabled([this] {
        const auto track = this->track();
        std::optional<double> value;
        // An unknown length leaves the value empty, so the sentinel is not stored as a distance.
        if (track && !isUnknown(track->distance()))
            value = track->distance();
        const QVariant stored = primitiveValueForKey(DistanceKey);
        const bool storedNil = platform::isNilOrNull(stored);
        // Writes when one side is empty and the other is not, or when both hold different numbers.
        // An unchanged distance therefore does not mark the object as modified.
        if (storedNil != !value || (value && stored.toDouble() != *value))
            setOptionalDouble(value, DistanceKey);
    });
}

void TNAbstractPath::updateAscent()
{
    updateTrackDependencies();
}

void TNAbstractPath::updateTrackDependencies()
{
    // This return protects the stored data: track() also answers null for a disposed path, and the
    // branch for a missing track would then erase the distance, the ascent, the descent and the
    // box.
    if (isDisposed() || _pathDisposed)
        return;
    const auto track = this->track();
    if (track) {
        willUpdateValueForKey(DistanceKey);
        willUpdateValueForKey(AscentKey);
        willUpdateValueForKey(DescentKey);
        // Absent values become the sentinel so that they can be compared as numbers. Absent before
        // and unknown now differ by 0 and nothing is written; absent before and 120 now differ
        // widely and 120 is stored.
        const double oldAscent = ascent().value_or(UnknownValue);
        const double oldDescent = descent().value_or(UnknownValue);
        const double oldDistance = distance().value_or(UnknownValue);
        const double threshold = HVUserDefaults::standardUserDefaults()->doubleForKey(ascentThresholdDefaultsKey());

        // The address makes the signature distinct for each living path, and the text tells this
        // kind of task from others. Repeated requests of one path thus share a signature.
        const QString signature = QStringLiteral("%1_%2_%1").arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16),
                                                                 QStringLiteral("updateTrackDependencies"));
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
            signature, shared_from_this(), 0.0, [track, threshold, weakSelf, oldAscent, oldDescent, oldDistance] {
                // The calculation uses the captured track, threshold and old values and leaves the
                // path alone. Results are written only in the block sent to the main queue.
                const double distance = track->distance();
                const double newAscent = track->ascentFromDistance(0, distance, threshold);
                // The descent is the ascent of the same track walked from its end back to its
                // start, with the same threshold.
                const double newDescent = track->ascentFromDistance(distance, 0, threshold);
                TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([=] {
                    auto self = std::static_pointer_cast<TNAbstractPath>(weakSelf.lock());
                    // The path may have been released or disposed while the task waited, so this
                    // is tested again before anything is written.
                    if (!self || self->isDisposed() || self->_pathDisposed)
                        return;
                    self->undoRegistrationDisabled([&] {
                        const std::array<std::tuple<QString, double, double>, 3> values{
                            {{AscentKey, oldAscent, newAscent}, {DescentKey, oldDescent, newDescent},
                             {DistanceKey, oldDistance, distance}}};
                        for (const auto &[key, oldValue, newValue] : values) {
                            if (std::abs(oldValue - newValue) < ValueTolerance)
                                continue;
                            // An unknown result clears a value that was known before.
                            self->setOptionalDouble(isUnknown(newValue) ? std::nullopt : std::optional<double>(newValue), key);
                        }
                    });
                    // Closes the updates opened before the task was queued. It comes after the
                    // writes, so the update counts as running until the values are in place.
                    self->didUpdateValueForKey(DistanceKey);
                    self->didUpdateValueForKey(AscentKey);
                    self->didUpdateValueForKey(DescentKey);
                });
            });
    } else {
        // Without a track there is nothing to derive from, so values left from an earlier course
        // are cleared at once, together with the box.
        undoRegistrationDisabled([this] {
            setOptionalDouble(std::nullopt, AscentKey);
            setOptionalDouble(std::nullopt, DescentKey);
            setOptionalDouble(std::nullopt, DistanceKey);
            setCoordinateRegion(GeoLocationRegionZero);
        });
    }
    // One run serves all these keys, so their marks are removed together, even when the task that
    // delivers the values is still waiting. Otherwise each key would start the same work again.
    for (const QString &key : {AscentKey, DescentKey, DistanceKey, QStringLiteral("coordinateRegion")})
        removeRequiresUpdateForKey(key);
}

void TNAbstractPath::setRequiresUpdateForAscent()
{
    // Changed track points and a changed threshold both arrive here. It only marks the ascent;
    // updateTrackDependencies() later works out ascent, descent and distance together.
    setRequiresUpdateForKey(AscentKey);
}

void TNAbstractPath::willAccessValueForKey(const QString &key) const
{
    // The test for a running update below keeps an update that reads the distance from starting
    // itself again.
    HVAbstractManagedObject::willAccessValueForKey(key);
    // A distance asked for while its update waits is brought up to date first.
    if (key == DistanceKey && requiresUpdateForKey(DistanceKey) && !isDuringUpdateValueForKey(DistanceKey))
        const_cast<TNAbstractPath *>(this)->immediateUpdateForKey(DistanceKey);
}

// ---- Other fields ----

bool TNAbstractPath::isFlagged() const
{
    return valueForKey(FlaggedKey).toBool();
}

void TNAbstractPath::setFlagged(const QVariant &flagged)
{
    // Compared as booleans, so an absent flag and false are the same: setting false on a path
    // without a flag writes nothing. Clearing a flag that is true stores an empty value rather
    // than false.
    if (primitiveValueForKey(FlaggedKey).toBool() == flagged.toBool())
        return;
    willChangeValueForKey(FlaggedKey);
    setPrimitiveValueForKey(platform::isNilOrNull(flagged) ? QVariant() : QVariant(flagged.toBool()), FlaggedKey);
    didChangeValueForKey(FlaggedKey);
}

bool TNAbstractPath::isSingleDirection() const
{
    return valueForKey(QStringLiteral("singleDirection")).toBool();
}

void TNAbstractPath::setSingleDirection(bool singleDirection)
{
    setValueForKey(singleDirection, QStringLiteral("singleDirection"));
}

QVariant TNAbstractPath::flaggedValueType()
{
    return platform::toVariant(HVBoolValueType::valueType());
}

QVariant TNAbstractPath::colorValueType()
{
    return platform::toVariant(HVColorValueType::valueType());
}

QVariant TNAbstractPath::distanceValueType()
{
    return platform::toVariant(HVDistanceValueType::valueType());
}

QVariant TNAbstractPath::ascentValueType()
{
    return platform::toVariant(HVLengthValueType::valueType());
}

QVariant TNAbstractPath::descentValueType()
{
    return platform::toVariant(HVLengthValueType::valueType());
}

// ---- Lifecycle ----

void TNAbstractPath::updateAfterAwake()
{
    HVAbstractManagedObject::updateAfterAwake();
    // The count starts again whenever the object awakes, so it can reveal changes within one such
    // period but is no lasting version number.
    _courseChangeCount = 0;
    resetConvexRegionPathCache();
    _cachedCoordinateRegion = GeoLocationRegionZero;
    // Only a main-queue context's paths hear the threshold: the change is delivered on the main
    // queue and the new ascent is set there. A private queue's paths (the road network's store, a
    // search beside the main thread) are read and saved on that queue meanwhile; they take the
    // threshold as it is when their ascent is next worked out.
    if (!_hearsAscentThreshold && !_pathDisposed && isInMainQueueContext(*this)) {
        // The listeners hold only a weak reference, so being listed does not keep the path alive.
        // The raw address is the key under which it is removed again.
        if (auto self = std::static_pointer_cast<TNAbstractPath>(weak_from_this().lock())) {
            TNAscentThresholdListeners::shared().addPath(this, self);
            _hearsAscentThreshold = true;
        }
    }
    // Older stores kept the flag among the additional properties.
    const QVariant olderFlag = primitiveAdditionalPropertyForKey(FlaggedKey);
    if (olderFlag.isValid()) {
        // The old entry is removed after its value has been taken over, so this move happens once
        // per object. It is a conversion and not an edit by the user, hence no undo step.
        undoRegistrationDisabled([this, olderFlag] {
            setFlagged(olderFlag);
            removePrimitiveAdditionalPropertyForKey(FlaggedKey);
        });
    }
}

void TNAbstractPath::updateBeforeDelete()
{
    HVAbstractManagedObject::updateBeforeDelete();
    setValueForKey(platform::toVariant(platform::ManagedObjectList{}), QStringLiteral("regions"));
    setTrack(nullptr);
    // Takes the ordinary route for an empty course, which deletes the course object and clears the
    // box. On a path without a course it returns early.
    setCourseLocations({});
    setFlagged(QVariant());
}

void TNAbstractPath::dispose()
{
    // Makes a second call harmless, for instance when the context and another owner both dispose
    // the path.
    if (_pathDisposed)
        return;
    // Only what this object holds goes: disposing (closing a document, dropping a context)
    // must never delete the stored course. A deleted path has lost it in updateBeforeDelete.
    setTrack(nullptr);
    // Set before the base class is disposed, so a call to track() or a waiting ascent task from
    // here on finds the path closed.
    _pathDisposed = true;
    if (_hearsAscentThreshold) {
        TNAscentThresholdListeners::shared().removePath(this);
        _hearsAscentThreshold = false;
    }
    HVAbstractManagedObject::dispose();
}

void TNAbstractPath::copyAdditionalProperties(const HVAbstractManagedObject &object)
{
    HVAbstractManagedObject::copyAdditionalProperties(object);
    // An object of another kind gets only what the base class copies.
    const auto *other = dynamic_cast<const TNAbstractPath *>(&object);
    if (!other)
        return;
    setIdentifier(other->identifier());
    setIdentifierHash(other->identifierHash());
    setRevision(other->revision());
    setModificationDate(other->modificationDate());
    setCreationDate(other->creationDate());
    // The region text is one of the additional properties and travels with them. Course, distance,
    // ascent and descent are not copied by this method.
    setAdditionalProperties(other->additionalProperties());
    setTitle(other->title());
    setComment(other->comment());
    setValueForKey(other->valueForKey(QStringLiteral("color")), QStringLiteral("color"));
    setSingleDirection(other->isSingleDirection());
    // The cached box is dropped so that the next request reads this path's own stored integers.
    _cachedCoordinateRegion = GeoLocationRegionZero;
}
