/*
 * Holds a track as a list of points and derives distances, durations, speeds, altitudes and bounds
 * from it, caching whole-track results until flush(). The points take one of four forms: plain
 * objects, columns of values, values behind functions, or a view of a shared coordinate block.
 * Methods that can work from values ask deferredPoints() or viewedCoordinates() first, and
 * otherwise read objects, which are made when needed. Once a deferred or shared form has been made
 * into objects, a flag sends readers to them, and a later change drops the old form through
 * settleMadePoints(). Points refer back to their track as owner through updateOwner(), which needs
 * the track to be held by a shared_ptr.
 */
#include "MRTrack.h"

#include "MRModelShared.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <optional>
#include <typeinfo>
#include <vector>
#include <cmath>

namespace {

const QString TrackVersionKey = QStringLiteral("MRTrack_version");
using MRModelShared::TrackPointsKey;
using MRModelShared::ScaleKey;

using MRModelShared::MovingSpeedThreshold;
using MRModelShared::Tolerance;
// Segment speeds above this count for the speed extremes.
constexpr double MinimumSpeedThreshold = 1.1;

// The version given here is the number encodeWithCoder() writes into an archive, read back through
// the class registry. The const_cast below is needed because geoBounds() fills its cache and so is
// not const.
const auto mrTrackRegistration = platform::ClassRegistration<MRTrack, HVObservableObject>(QStringLiteral("MRTrack"))
                                     .version(1)
                                     .property("name", &MRTrack::name, &MRTrack::setName)
                                     .property("scale", &MRTrack::scale, &MRTrack::setScale)
                                     // The bounds are computed and cached on first read.
                                     .property("geoBounds", [](const MRTrack &track) {
                                         return const_cast<MRTrack &>(track).geoBounds();
                                     });

// The noise filter switch and its companion, which is on exactly when the switch is.
bool sTrackUsesAscentNoiseFilter = false;
bool sTrackAscentNoiseFilterThreshold = false;

using MRModelShared::isUnset;

// The zero rect doubles as the "not computed" mark of _cachedGeoBounds, so the test is exact,
// without a tolerance. Just x, y, lon and lat of the two corners are compared.
bool isExactlyZeroGeoRect(const GeoRect &r)
{
    const auto same = [](const GeoPoint &a, const GeoPoint &b) {
        return a.x == b.x && a.y == b.y && a.lon == b.lon && a.lat == b.lat;
    };
    return same(r.botLeft, HVZeroGeoRect.botLeft) && same(r.topRight, HVZeroGeoRect.topRight);
}

// What the union of the points' bounds (over the points with coordinates) comes to, found from
// the extreme positions without making a box per point; nothing when a point has a screen
// position or a box reaches beyond the world (it is then held within it corner by corner, which
// does not keep the order of the corners). Otherwise each box is its position widened by the
// margin, and widening keeps the order of numbers (rounding included): the least corner of all
// boxes is the least position widened, and so on. The fields besides the corners are those of
// the zero rect, as in a point's own box.
template<typename PositionAt>
std::optional<GeoRect> unionOfPlainTrackPointBounds(std::size_t count, PositionAt positionAt)
{
    // The extremes start at the infinities, so the first point with coordinates replaces all four,
    // and no real position can lose against a starting value.
    double west = std::numeric_limits<double>::infinity();
    double south = west;
    double east = -west;
    double north = -west;
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        const GeoPoint p = positionAt(i);
        // MRTrackPoint::hasCoordinates() of the point.
        if (!(HVIsValidWGSGeoPoint(p) && p.lon != 0 && p.lat != 0))
            continue;
        if (p.x != 0 && p.y != 0)
            return std::nullopt;
        west = std::min(west, p.lon);
        south = std::min(south, p.lat);
        east = std::max(east, p.lon);
        north = std::max(north, p.lat);
        any = true;
    }
    // The zero rect is an answer here: no point has coordinates. An empty optional means something
    // else, that the caller must join the points' own boxes one by one.
    if (!any)
        return HVZeroGeoRect;
    GeoRect bounds = HVZeroGeoRect;
    bounds.botLeft.x = bounds.botLeft.y = bounds.topRight.x = bounds.topRight.y = 0;
    // With a single point at lon 10, lat 50 the box runs from 10 - margin to 10 + margin and from
    // 50 - margin to 50 + margin, so even one point gets a box with an extent.
    bounds.botLeft.lon = west - MRTrackPoint::BoundsDegreeMargin;
    bounds.botLeft.lat = south - MRTrackPoint::BoundsDegreeMargin;
    bounds.topRight.lon = east + MRTrackPoint::BoundsDegreeMargin;
    bounds.topRight.lat = north + MRTrackPoint::BoundsDegreeMargin;
    if (!HVIsValidWGSGeoPoint(bounds.botLeft) || !HVIsValidWGSGeoPoint(bounds.topRight))
        return std::nullopt;
    return bounds;
}

// The distance or duration over a range of points when no point need be read: 0 for an empty
// track, no range or a bad one (reported in the given words), the cached value for the whole
// track; nothing otherwise.
std::optional<double> rangeValueWithoutReading(std::size_t start, std::size_t end, std::size_t count,
                                               double cachedValue, const char *badRangeFormat)
{
    // NSNotFound is tested before the range check because duration() passes it as the end of an
    // empty track; it is an expected input and must not be reported as a bad range.
    if (count == 0 || end == NSNotFound)
        return 0.0;
    // With 5 points, 2 to 4 passes, while 2 to 5 or 3 to 1 is reported and answered with 0. After
    // this check the callers may read start, end and any index between them.
    if (!(start <= end && end < count)) {
        hvdebug::fail(HV_CHECK_SITE(true), QString::asprintf(badRangeFormat, int(start), int(end), int(count)));
        return 0.0;
    }
    // The cache belongs to the whole track, so with 5 points it answers 0 to 4 and no other range.
    // The count is not 0 here, so count - 1 cannot wrap around.
    if (start == 0 && end == count - 1 && !isUnset(cachedValue))
        return cachedValue;
    return std::nullopt;
}

std::optional<double> distanceWithoutSumming(std::size_t start, std::size_t end, std::size_t count,
                                             double cachedDistance)
{
    return rangeValueWithoutReading(start, end, count, cachedDistance, "invalid index range s:%d, e:%d, c:%d");
}

std::optional<double> durationWithoutReading(std::size_t start, std::size_t end, std::size_t count,
                                             double cachedDuration)
{
    return rangeValueWithoutReading(start, end, count, cachedDuration, "invalid index range: s:%d e:%d c:%d");
}

// The sum of the step distances from start to end, each sum so far handed to record (when given)
// at its point's index; steps without a distance count for nothing.
template<typename Record>
double sumStepDistances(const MRTrack &track, std::size_t start, std::size_t end, const Record &record)
{
    double sum = 0;
    // With start equal to end the loop does not run and the result is 0. Otherwise each step is
    // measured backwards, from point i to point i - 1, the direction for which a shared block
    // keeps measured lengths.
    for (std::size_t i = start + 1; i <= end; ++i) {
        const double d = track.distanceBetweenTrackPointsAtIndex(i, i - 1);
        if (d == MRTrackPoint::NoDistance || std::isnan(d))
            continue;
        sum += d;
        // The point at start is never recorded, nor is a point whose step was skipped. For steps
        // 3, none, 4 from index 0, record gets (1, 3) and (3, 7), and the sum is 7.
        record(i, sum);
    }
    return sum;
}

[[noreturn]] void raiseRange(std::size_t index, std::size_t count)
{
    // The signed conversion matters for an empty track: the text then ends in "[0 .. -1]", where
    // an unsigned count - 1 would wrap to a huge number.
    throw platform::Exception(QStringLiteral("NSRangeException"),
                              QStringLiteral("index %1 beyond bounds [0 .. %2]").arg(index).arg(qint64(count) - 1));
}

} // namespace

// The points of setDeferredTrackPoints() until they are made.
struct MRTrack::DeferredTrackPoints
{
    // Known before any point exists, so that the track can answer its count without calling make.
    // The list that make returns must have this length.
    std::size_t count = 0;
    std::function<TrackPoints()> make;
    // The functions in here are optional. Without positionAt just the count is usable, and without
    // setDistanceAt distances are taken from the point objects; deferredPositions() and
    // deferredDistances() do these checks.
    DeferredValues values;
    // The owner given to the points meanwhile; none: they keep the owner they are made with.
    std::optional<std::weak_ptr<platform::Object>> owner;
    // The point objects are made once, by whichever reader comes first; the others wait for
    // them. Set once they are in the track's points.
    std::once_flag making;
    // Stored with release order after the points are in place and loaded with acquire order, so a
    // thread that sees true also sees the finished list.
    std::atomic<bool> made{false};

    // Calls positionAt without a check, so it may be used only on what deferredPositions() or
    // deferredDistances() returned.
    GeoPoint at(std::size_t index) const { return values.positionAt(index); }
};

MRTrack::MRTrack()
{
    // Puts every cached value into its unset state. The call is qualified because a constructor
    // never reaches an override in a derived class.
    MRTrack::flush();
}

MRTrack::~MRTrack()
{
    // Does nothing more if dispose() was already called, thanks to the isDisposed() test there.
    // Parts of a derived class are gone by now, so only this class's version can run.
    MRTrack::dispose();
}

void MRTrack::dispose()
{
    if (isDisposed())
        return;
    // Points held as values or in a shared block go without being made objects first.
    _compactTrackPoints.reset();
    _sharedCoordinates.reset();
    _deferredTrackPoints.reset();
    // With the other forms gone this takes the path for plain objects, which clears the owner of
    // points that name this track and then lets go of the list.
    setTrackPoints({});
    // setTrackPoints() flushes only when the list changes, so the two encoded forms are released
    // here whatever it did.
    _cachedEncoding = QByteArray();
    _cachedCompressedTrack.reset();
    HVObservableObject::dispose();
}

// ---- Points and ownership ----

void MRTrack::setTrackPoints(const TrackPoints &trackPoints)
{
    // A deferred or shared form whose objects already exist is dropped first. Those objects are in
    // use and must lose their owner on the last path below, not be treated as never made.
    settleMadePoints();
    if (_deferredTrackPoints) {
        // Points never made need not hear that they left; a list that was not empty changes.
        const bool wereAny = _deferredTrackPoints->count > 0;
        // Nothing tells a maker function's future points apart from the new ones without making
        // them, so no comparison is tried: the caches survive only when an empty list replaces an
        // empty one.
        _deferredTrackPoints.reset();
        if (wereAny || !trackPoints.isEmpty())
            flush();
        _trackPoints = trackPoints;
        _trackPointRunBoxes.clear();
        return;
    }
    if (_sharedCoordinates) {
        // The copies were never made, so no point needs to hear that it left.
        if (!isEqualToTrackPoints(trackPoints))
            flush();
        // The form is released after the comparison above, which reads the coordinates straight
        // from the block.
        _sharedCoordinates.reset();
        _trackPoints = trackPoints;
        _trackPointRunBoxes.clear();
        return;
    }
    restoreCompactTrackPoints();
    // Setting the very list the track already holds must stop here. Going on would reach
    // removeIfOwner(), which would strip the owner from points that stay in the track.
    if (trackPoints.isSharedWith(_trackPoints) && trackPoints.size() == _trackPoints.size())
        return;
    if (!isEqualToTrackPoints(trackPoints))
        flush();
    // Must run before the assignment, since it looks for the owner in the list that is leaving.
    // The new points get no owner here; a caller that wants this track as their owner calls
    // updateOwner() afterwards, as trackWithCopiedTrackPoints() does.
    removeIfOwner();
    _trackPoints = trackPoints;
    // Points equal within the coordinate tolerance keep the other derived values; the run boxes
    // must be exact.
    _trackPointRunBoxes.clear();
}

void MRTrack::setTrack(const MRTrack &track)
{
    // Only the list is handed over, so both tracks then hold the same point objects, with whatever
    // owner they had. copy() is the way to get separate points.
    setTrackPoints(track.primitiveTrackPoints());
    setScale(track.scale());
}

std::shared_ptr<MRTrackPoint> MRTrack::trackPointAtIndex(std::size_t index) const
{
    // One reading of the points: each reading copies the list (a workout may assemble it).
    const TrackPoints points = trackPoints();
    // NSNotFound means "no point" and gives null, while any other index past the end throws. With
    // 3 points, index 2 is the last valid one and index 3 raises the range exception.
    if (index == NSNotFound)
        return nullptr;
    const std::size_t count = std::size_t(points.size());
    if (index >= count)
        raiseRange(index, count);
    return points.at(qsizetype(index));
}

std::size_t MRTrack::indexOfTrackPoint(const MRTrackPoint *point, unsigned options, NSRange range) const
{
    const TrackPoints points = trackPoints();
    if (!point || range.length == 0 || range.location >= count())
        return NSNotFound;
    // With the option a match means the very same object; without it, isEqualToTrackPoint()
    // decides, so another object can match. Either way the first match in the range wins.
    const bool identity = options & IdentityOption;
    // The length is compared with i - location rather than adding location and length, since that
    // sum could overflow for a very long range. The list's end cuts the range short.
    for (std::size_t i = range.location; i - range.location < range.length && i < count(); ++i) {
        const MRTrackPoint *candidate = points.at(qsizetype(i)).get();
        if (identity ? candidate == point : (candidate && candidate->isEqualToTrackPoint(point)))
            return i;
    }
    return NSNotFound;
}

std::size_t MRTrack::indexOfTrackPoint(const MRTrackPoint *point) const
{
    // By identity over the whole track: a copy of one of its points with equal coordinates is not
    // found.
    return indexOfTrackPoint(point, IdentityOption, NSMakeRange(0, count()));
}

std::shared_ptr<platform::Object> MRTrack::trackPointsOwner() const
{
    // An owner set while the points are deferred can be answered without making them. If none was
    // set, the points decide for themselves, so the code goes on to read them.
    if (const DeferredTrackPoints *deferred = deferredPoints(); deferred && deferred->owner) {
        if (deferred->count == 0)
            return nullptr;
        return deferred->owner->lock();
    }
    const TrackPoints points = trackPoints();
    // The last point speaks for the whole list, on the rule that the points of a track share one
    // owner. validateTrackPointsOwner() checks that rule.
    if (points.isEmpty() || !points.last())
        return nullptr;
    return points.last()->owner();
}

void MRTrack::setTrackPointsOwner(const std::shared_ptr<platform::Object> &owner)
{
    if (DeferredTrackPoints *deferred = deferredPoints()) {
        // Kept until restoreDeferredTrackPoints() makes the points and passes it on to each. A
        // null owner is remembered too, and then takes away the owner the points are made with.
        deferred->owner = owner;
        return;
    }
    // Copies in the shared block become this track's own when they are made.
    if (viewedCoordinates() && owner && owner.get() == static_cast<const platform::Object *>(this))
        return;
    // Any other owner, or none, cannot be noted in a shared block, so its copies have to become
    // objects here before they can be told.
    const TrackPoints points = trackPoints();
    for (const auto &point : std::as_const(points)) {
        if (point)
            point->setOwner(owner);
    }
}

void MRTrack::updateOwner()
{
    // The points name their owner through a weak reference, which needs the track's shared owner.
    const auto self = weak_from_this().lock();
    // A track on the stack, or one still in its constructor, has no shared owner: the check then
    // fails and the points keep the owner they had.
    if (!HVEnsureNotNil(self))
        return;
    setTrackPointsOwner(self);
}

void MRTrack::removeOwner()
{
    setTrackPointsOwner(nullptr);
}

void MRTrack::removeIfOwner()
{
    if (DeferredTrackPoints *deferred = deferredPoints(); deferred && deferred->owner) {
        // An empty weak pointer is stored rather than clearing the optional. The empty pointer
        // means that the points shall have no owner; a cleared optional would let them keep the
        // one they are made with.
        if (deferred->owner->lock().get() == static_cast<const platform::Object *>(this))
            deferred->owner = std::weak_ptr<platform::Object>();
        return;
    }
    const TrackPoints points = trackPoints();
    if (points.isEmpty())
        return;
    // One point is sampled instead of asking all of them. The index is half the count rounded
    // down: 5 points give 2, and a single point gives 0.
    const auto &middle = points.at(qsizetype(double(points.size()) * 0.5));
    if (middle && middle->owner().get() == static_cast<const platform::Object *>(this))
        removeOwner();
}

void MRTrack::validateTrackPointsOwner() const
{
    const TrackPoints points = trackPoints();
    if (points.isEmpty())
        return;
    // The middle point is the reference because removeIfOwner() judges by the same one. The walk
    // below ends at the first point that disagrees, so one mixed list gives one report.
    const auto &middle = points.at(qsizetype(double(points.size()) * 0.5));
    const auto checkOwner = middle ? middle->owner() : nullptr;
    for (const auto &point : points) {
        const auto testOwner = point ? point->owner() : nullptr;
        if (!HVAssert(testOwner == checkOwner))
            return;
    }
}

// Stricter than validateTrackPointsOwner(): a common owner is not enough, it must be this track,
// and a null entry fails as well. Only the first failure is reported.
void MRTrack::validateIsOwnerOfAllTrackPoints() const
{
    const TrackPoints points = trackPoints();
    for (const auto &point : points) {
        if (!point || point->owner().get() != static_cast<const platform::Object *>(this)) {
            hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("%1 == %2").arg(QStringLiteral("trackPoint.owner"),
                                                                               QStringLiteral("self")));
            return;
        }
    }
}

// ---- Compact points ----

// The fields of every point as columns; a column of one value holds it for every point. Values
// are compared bit for bit, so that restoring gives back exactly what was there (-0 and NaN
// included).
struct MRTrack::CompactTrackPoints
{
    // The value type must be 64 bits wide, because add() compares through a bit_cast to
    // std::uint64_t, which does not compile for any other size.
    template<typename T>
    struct Column
    {
        std::vector<T> values;

        // Takes the values in point order. A column stays one value until a point differs from
        // the first, so the fields that are the same everywhere (the times and speeds of copied
        // points) never take memory per point.
        void add(qsizetype index, T value, qsizetype count)
        {
            if (index == 0) {
                values.assign(1, value);
                return;
            }
            // For the values 5, 5, 7 the column is still just [5] after index 1. At index 2 it
            // grows to [5, 5] and then takes 7. It works only if add() is called for index 0, 1, 2
            // and so on without a gap.
            if (values.size() == 1) {
                if (std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(values.front()))
                    return;
                values.reserve(std::size_t(count));
                values.resize(std::size_t(index), values.front());
            }
            values.push_back(value);
        }
        // A single value answers for any index, which is also right for a track of one point. Once
        // a second value is stored there is one per point, so the index can be used directly.
        T at(qsizetype index) const { return values.size() == 1 ? values.front() : values[std::size_t(index)]; }
    };

    qsizetype count = 0;
    Column<double> x, y, lon, lat, alt, time, distance, course, speed;
    Column<std::uint64_t> weightCount;
    // The identifiers made or set so far; the others are made on first use, as they would have been.
    QHash<qsizetype, QString> identifiers;
    // This set and the next hold just the indices of the points with the exceptional flag, so a
    // track without such points spends nothing on them.
    QSet<qsizetype> immutable;
    QSet<qsizetype> withoutFixedPosition;
};

// Exchanges plain point objects for columns of values and lets the objects go;
// restoreTrackPointObjects() turns them back. On false the track keeps its objects, because the
// columns are built in a local that an early return throws away. No flush is needed, since the
// values stay the same.
bool MRTrack::compactTrackPoints()
{
    settleMadePoints();
    // Workouts keep their points elsewhere; a shared array would keep the objects alive anyway.
    if (_compactTrackPoints || _trackPoints.isEmpty() || typeid(*this) != typeid(MRTrack) || !_trackPoints.isDetached())
        return false;
    // Restoring gives the points this track as owner again, so a track without a shared owner
    // cannot take part.
    const auto self = weak_from_this().lock();
    if (!self)
        return false;
    // One walk over the points both checks them and reads them: a long track's points are spread
    // over the heap, and reading each once is most of the work.
    auto compact = std::make_unique<CompactTrackPoints>();
    const TrackPoints &points = _trackPoints;
    const qsizetype count = points.size();
    compact->count = count;
    for (qsizetype i = 0; i < count; ++i) {
        const auto &point = points.at(i);
        // Only this track may hold the point, and nothing may watch it: it is made anew later.
        const MRTrackPoint *held = point.get();
        if (!held || typeid(*held) != typeid(MRTrackPoint) || point.use_count() != 1 || point->isDisposed()
            || point->observationInfoIfAny() || !point->observerInfo().isEmpty() || point->owner() != self)
            return false;
        // The position is read once, under the point's lock.
        const GeoPoint p = point->geoPosition();
        compact->x.add(i, p.x, count);
        compact->y.add(i, p.y, count);
        compact->lon.add(i, p.lon, count);
        compact->lat.add(i, p.lat, count);
        compact->alt.add(i, p.alt, count);
        compact->weightCount.add(i, p.weightCount, count);
        compact->time.add(i, p.time, count);
        compact->distance.add(i, p.distance, count);
        compact->course.add(i, p.course, count);
        compact->speed.add(i, p.speed, count);
        if (point->hasIdentifier())
            compact->identifiers.insert(i, point->identifier());
        if (point->isImmutable())
            compact->immutable.insert(i);
        if (!point->fixedWGS84Position())
            compact->withoutFixedPosition.insert(i);
    }
    // Each object was held by this list alone, so emptying it destroys them and frees their
    // memory. This happens only after the last point has passed the checks.
    _trackPoints = TrackPoints();
    _compactTrackPoints = std::move(compact);
    return true;
}

void MRTrack::restoreTrackPointObjects() const
{
    // The columns must exist when this is called. They are moved out of the member first, which
    // leaves the track in its plain form from here on, and they are freed when the method ends.
    const std::unique_ptr<CompactTrackPoints> compact = std::move(_compactTrackPoints);
    TrackPoints points;
    points.reserve(compact->count);
    for (qsizetype i = 0; i < compact->count; ++i) {
        GeoPoint position;
        position.x = compact->x.at(i);
        position.y = compact->y.at(i);
        position.lon = compact->lon.at(i);
        position.lat = compact->lat.at(i);
        position.alt = compact->alt.at(i);
        position.weightCount = compact->weightCount.at(i);
        position.time = compact->time.at(i);
        position.distance = compact->distance.at(i);
        position.course = compact->course.at(i);
        position.speed = compact->speed.at(i);
        auto point = MRTrackPoint::trackPointWithGeoPosition(position);
        if (const auto identifier = compact->identifiers.constFind(i); identifier != compact->identifiers.cend())
            point->setIdentifier(*identifier);
        point->setImmutable(compact->immutable.contains(i));
        point->setFixedWGS84Position(!compact->withoutFixedPosition.contains(i));
        points.append(std::move(point));
    }
    _trackPoints = points;
    // The points were this track's own when they became values.
    const auto self = std::const_pointer_cast<platform::Object>(weak_from_this().lock());
    for (const auto &point : std::as_const(_trackPoints))
        point->setOwner(self);
}

// ---- Points made on first use ----

void MRTrack::setDeferredTrackPoints(std::size_t count, std::function<TrackPoints()> make, DeferredValues values)
{
    // What setTrackPoints() does with the present points.
    const bool wereAny = !isEmpty();
    // The question whether there were points has to be asked before this, while the present form
    // can still answer it.
    settleMadePoints();
    // Points that were never made, and copies still in a shared block, simply go. Only real
    // objects may name this track as owner and need to be told that they leave.
    if (_deferredTrackPoints) {
        _deferredTrackPoints.reset();
    } else {
        if (_sharedCoordinates)
            _sharedCoordinates.reset();
        else
            removeIfOwner();
        restoreCompactTrackPoints();
        _compactTrackPoints.reset();
    }
    // Unlike setTrackPoints(), the new points cannot be compared with the old, so the caches are
    // dropped unless an empty list follows an empty one.
    if (wereAny || count > 0)
        flush();
    _trackPoints = TrackPoints();
    _trackPointRunBoxes.clear();
    auto deferred = std::make_unique<DeferredTrackPoints>();
    deferred->count = count;
    deferred->make = std::move(make);
    deferred->values = std::move(values);
    _deferredTrackPoints = std::move(deferred);
}

MRTrack::DeferredTrackPoints *MRTrack::deferredPoints() const
{
    DeferredTrackPoints *deferred = _deferredTrackPoints.get();
    // Null once the objects exist, which is how readers change over from the values to the real
    // points. From then on changes are made to the objects and the values may be out of date.
    return deferred && !deferred->made.load(std::memory_order_acquire) ? deferred : nullptr;
}

const MRTrack::DeferredTrackPoints *MRTrack::deferredPositions() const
{
    const DeferredTrackPoints *deferred = deferredPoints();
    // A deferred form that knows just its count gives null here, so the callers fall through to
    // the point objects and have them made.
    return deferred && deferred->values.positionAt ? deferred : nullptr;
}

MRTrack::DeferredTrackPoints *MRTrack::deferredDistances() const
{
    DeferredTrackPoints *deferred = deferredPoints();
    // Writing is required as well as reading because summing from the first point stores the
    // cumulative distances in the values.
    return deferred && deferred->values.positionAt && deferred->values.setDistanceAt ? deferred : nullptr;
}

double MRTrack::deferredDistanceFromIndex(DeferredTrackPoints &deferred, std::size_t start, std::size_t end)
{
    // distanceFromTrackPointAtIndex() step by step, over points that will all have one owner.
    const std::size_t n = deferred.count;
    // Also the guard for the reads below: when no answer comes back, start <= end < n holds.
    if (const auto answer = distanceWithoutSumming(start, end, n, _cachedDistance))
        return *answer;

    const GeoPoint first = deferred.at(start);
    // Written as start plus half the difference so that adding two large indices cannot overflow.
    // From 2 to 7 the middle is 4.
    const GeoPoint middle = deferred.at(start + (end - start) / 2);
    const GeoPoint last = deferred.at(end);
    // Three stored samples are taken as a sign that the whole range has cumulative distances: 100
    // at the start and 350 at the end give 250 without a walk. A last value of 0 does not count,
    // so a track with zeros throughout is still summed.
    if (MRTrackPoint::isStoredDistance(first.distance) && MRTrackPoint::isStoredDistance(middle.distance) && MRTrackPoint::isStoredDistance(last.distance)
        && last.distance > 0)
        return start == end ? 0 : std::fabs(last.distance - first.distance);

    // A running sum is a point's cumulative distance only if it starts at point 0; one started at
    // point 3 would store values with the wrong origin. With another scale nothing is stored
    // either, as the sum here is still unscaled.
    const bool writeBack = start == 0 && _scale == 1.0;
    if (writeBack)
        deferred.values.setDistanceAt(0, 0);
    const double sum = sumStepDistances(*this, start, end, [&](std::size_t i, double sumSoFar) {
        if (writeBack)
            deferred.values.setDistanceAt(i, sumSoFar);
    });
    return sum * _scale;
}

MRTrack::CoursePoints MRTrack::coursePoints()
{
    CoursePoints course;
    // The functions returned from this branch keep a plain pointer to the deferred form and the
    // scale as it is now. They may be used only until the track's points are replaced or settled.
    if (DeferredTrackPoints *deferred = deferredDistances()) {
        // A point's distance is its stored one (or 0) times the scale of the track that owns it.
        double scale = 1;
        if (deferred->owner)
            if (const auto owner = deferred->owner->lock())
                if (const auto *track = dynamic_cast<const MRTrackPointOwner *>(owner.get()))
                    scale = track->scale();
        course.count = deferred->count;
        course.positionAt = [deferred](std::size_t i) { return deferred->at(i); };
        course.distanceAt = [deferred, scale](std::size_t i) {
            const double stored = deferred->at(i).distance;
            return (MRTrackPoint::isStoredDistance(stored) ? stored : 0) * scale;
        };
        return course;
    }
    const TrackPoints points = trackPoints();
    course.count = std::size_t(points.size());
    // Here the functions carry their own copy of the list, which keeps the point objects alive
    // even if the track changes.
    course.positionAt = [points](std::size_t i) { return points.at(qsizetype(i))->geoPosition(); };
    course.distanceAt = [points](std::size_t i) { return points.at(qsizetype(i))->distance(); };
    return course;
}

void MRTrack::restoreDeferredTrackPoints() const
{
    DeferredTrackPoints &deferred = *_deferredTrackPoints;
    // Readers may arrive from several threads. One runs the maker, the others wait here and then
    // find the finished list. If the maker throws, the next caller tries again.
    std::call_once(deferred.making, [this, &deferred] {
        TrackPoints points = deferred.make();
        HVAssert(std::size_t(points.size()) == deferred.count);
        if (deferred.owner) {
            const auto owner = deferred.owner->lock();
            for (const auto &point : std::as_const(points))
                point->setOwner(owner);
        }
        _trackPoints = std::move(points);
        // The form itself is left in place, since another reader may still be using its values.
        // settleMadePoints() removes it at the next change.
        deferred.made.store(true, std::memory_order_release);
    });
}

std::size_t MRTrack::trackPointCount() const
{
    // A promised or shared list is counted without making a single point object.
    if (const DeferredTrackPoints *deferred = deferredPoints())
        return deferred->count;
    return viewedCoordinates() ? sharedCoordinateCount() : std::size_t(trackPoints().size());
}

// ---- Coordinate copies sharing one block ----

// The positions of the copies: the block's, with the distances that distance() wrote. Those stay
// empty until it writes any; a copy without one holds the no-value mark, as a new point does.
struct MRTrack::SharedCoordinates
{
    CoordinateBlock block;
    // Either empty or exactly as long as count(), since sharedDistanceFromIndex() fills it in one
    // go.
    std::vector<double> distances;
    // The point objects are made once, by whichever reader comes first; the others wait for
    // them. Set once they are in the track's points.
    std::once_flag making;
    std::atomic<bool> made{false};

    std::size_t count() const { return block.size(); }
    GeoPoint at(std::size_t index) const
    {
        GeoPoint position = block.at(index);
        // The block may be shared with other tracks, so this track's distances are laid over a
        // copy of the position and never written into the block.
        if (!distances.empty())
            position.distance = distances[index];
        return position;
    }
};

MRTrack::CoordinateBlock MRTrack::CoordinateBlock::subBlock(NSRange range) const
{
    HVAssert(NSMaxRange(range) <= size());
    CoordinateBlock sub;
    // The new block points to the same array, so cutting a piece copies no coordinates apart from
    // the leading or trailing position.
    sub.positions = positions;
    sub.offset = offset;
    // Needed before the test for the leading position: an empty range at 0 would otherwise pick
    // that position up and come out with a size of 1.
    if (range.length == 0)
        return sub;
    const std::size_t lead = leading ? 1 : 0;
    const std::size_t start = range.location;
    const std::size_t end = NSMaxRange(range);
    if (leading && start == 0)
        sub.leading = leading;
    // The shared positions in the range: those at lead .. lead + count of this block.
    const std::size_t sharedStart = std::max(start, lead);
    const std::size_t sharedEnd = std::min(end, lead + count);
    // Take a leading position, 4 shared ones and a trailing one, and the range 2 to 4. Then lead
    // is 1, sharedStart 2 and sharedEnd 5, so the offset moves on by 1 and the count is 3. A range
    // over just the leading or trailing position skips this step.
    if (sharedEnd > sharedStart) {
        sub.offset = offset + sharedStart - lead;
        sub.count = sharedEnd - sharedStart;
    }
    // The trailing position is the last of the block, so a range that stops even one short of the
    // end leaves it out.
    if (trailing && end == size())
        sub.trailing = trailing;
    return sub;
}

std::size_t MRTrack::sharedCoordinateCount() const
{
    return _sharedCoordinates->count();
}

MRTrack::SharedCoordinates *MRTrack::viewedCoordinates() const
{
    SharedCoordinates *shared = _sharedCoordinates.get();
    // Null as soon as the copies exist as objects, just as deferredPoints() does for its form, so
    // that later readers see what was changed in the objects.
    return shared && !shared->made.load(std::memory_order_acquire) ? shared : nullptr;
}

// Drops a form that has already been turned into objects. Methods that change the track call it;
// readers do not, because another reader may still be looking at the old form.
void MRTrack::settleMadePoints()
{
    if (_sharedCoordinates && _sharedCoordinates->made.load(std::memory_order_acquire))
        _sharedCoordinates.reset();
    if (_deferredTrackPoints && _deferredTrackPoints->made.load(std::memory_order_acquire))
        _deferredTrackPoints.reset();
}

// Reads one position in whatever form the points are, without making objects from deferred
// positions or a shared block. The index is not checked and must be below the number of points.
GeoPoint MRTrack::geoPositionAtIndex(std::size_t index) const
{
    if (const DeferredTrackPoints *deferred = deferredPositions())
        return deferred->at(index);
    if (const SharedCoordinates *shared = viewedCoordinates())
        return shared->at(index);
    return primitiveTrackPoints().at(qsizetype(index))->geoPosition();
}

double MRTrack::distanceBetweenTrackPointsAtIndex(std::size_t from, std::size_t to) const
{
    if (const DeferredTrackPoints *deferred = deferredDistances()) {
        // MRTrackPoint::stepDistanceTo() between two points of one owner.
        if (from == to)
            return 0;
        const GeoPoint own = deferred->at(from);
        const GeoPoint other = deferred->at(to);
        // Two stored distances win over coordinates: 120 and 150 give a step of 30 without any
        // geometry. If either is missing, the step is measured between the positions, and if that
        // is impossible the no-value mark comes back.
        if (MRTrackPoint::isStoredDistance(own.distance) && MRTrackPoint::isStoredDistance(other.distance))
            return std::fabs(own.distance - other.distance);
        const auto hasCoordinates = [](const GeoPoint &p) { return HVIsValidWGSGeoPoint(p) && p.lon != 0 && p.lat != 0; };
        if (hasCoordinates(own) && hasCoordinates(other))
            return GeoUtils::stepDistanceBetweenGeoPoint(own, other);
        return MRTrackPoint::NoDistance;
    }
    const SharedCoordinates *shared = viewedCoordinates();
    // In every other form the objects measure the step themselves.
    if (!shared) {
        const TrackPoints &points = primitiveTrackPoints();
        return points.at(qsizetype(from))->stepDistanceTo(points.at(qsizetype(to)).get());
    }
    // The copies are distinct objects owned by this track.
    if (from == to)
        return 0;
    const GeoPoint own = shared->at(from);
    const GeoPoint other = shared->at(to);
    if (MRTrackPoint::isStoredDistance(own.distance) && MRTrackPoint::isStoredDistance(other.distance))
        return std::fabs(own.distance - other.distance);
    // A step back between two shared positions was measured with the array.
    const CoordinateBlock &block = shared->block;
    const std::size_t lead = block.leading ? 1 : 0;
    // The array keeps at index i the step from i - 1 to i. With a leading position, offset 10 and
    // a step from 3 to 2, the index is 10 + 3 - 1 = 12. The leading and trailing positions are not
    // in the array, so steps that touch them are measured below.
    if (to + 1 == from && to >= lead && from < lead + block.count)
        return block.positions->segmentLength(block.offset + from - lead);
    const auto hasCoordinates = [](const GeoPoint &p) { return HVIsValidWGSGeoPoint(p) && p.lon != 0 && p.lat != 0; };
    if (hasCoordinates(own) && hasCoordinates(other))
        return GeoUtils::stepDistanceBetweenGeoPoint(own, other);
    return MRTrackPoint::NoDistance;
}

std::shared_ptr<MRTrack::CoordinateArray> MRTrack::CoordinateArray::ofColumns(Degrees longitudes, Degrees latitudes,
                                                                             Altitudes altitudes, std::size_t count)
{
    auto array = std::make_shared<CoordinateArray>();
    // The columns are moved in, not copied. Each must hold count values, as reads go by that count
    // alone.
    array->_lon = std::move(longitudes);
    array->_lat = std::move(latitudes);
    array->_alt = std::move(altitudes);
    array->_count = qsizetype(count);
    array->_reserved = array->_count;
    return array;
}

void MRTrack::CoordinateArray::append(const GeoPoint &position)
{
    _lon.append(position.lon, _count, _reserved);
    _lat.append(position.lat, _count, _reserved);
    _alt.append(position.alt, _count, _reserved);
    // Raised only after the three columns have taken their value, because each of them uses the
    // old count as the place to write.
    ++_count;
}

double MRTrack::CoordinateArray::segmentLength(std::size_t index) const
{
    // Once for all readers: pieces of one array may be measured on several threads.
    std::call_once(_measured, [this] {
        // Everything starts as the no-value mark. Index 0 keeps it, having no step before it, and
        // so does a step with an end that lacks coordinates. For positions A, B, C index 1 holds A
        // to B and index 2 holds B to C. The array must be complete before the first call, as it
        // is measured just once.
        _segmentLengths.assign(size(), MRTrackPoint::NoDistance);
        const auto hasCoordinates = [](const GeoPoint &q) { return HVIsValidWGSGeoPoint(q) && q.lon != 0 && q.lat != 0; };
        GeoPoint before = size() == 0 ? HVZeroGeoPoint : at(0);
        for (std::size_t i = 1; i < size(); ++i) {
            const GeoPoint here = at(i);
            if (hasCoordinates(here) && hasCoordinates(before))
                _segmentLengths[i] = GeoUtils::stepDistanceBetweenGeoPoint(here, before);
            before = here;
        }
    });
    return _segmentLengths[index];
}

MRTrack::CoordinateBlock MRTrack::coordinateBlock() const
{
    if (const SharedCoordinates *shared = viewedCoordinates()) {
        // Pieces cut from this track take coordinate-only copies, its own last position too.
        CoordinateBlock block = shared->block;
        // The trailing position keeps all its fields in the track it was added to, such as time
        // and speed. Starting from the zero point and taking over three values leaves these
        // behind.
        if (block.trailing) {
            GeoPoint position = HVZeroGeoPoint;
            position.lon = block.trailing->lon;
            position.lat = block.trailing->lat;
            position.alt = block.trailing->alt;
            block.trailing = position;
        }
        return block;
    }
    const TrackPoints &points = primitiveTrackPoints();
    auto positions = std::make_shared<CoordinateArray>();
    positions->reserve(std::size_t(points.size()));
    for (const auto &point : points)
        positions->append(MRTrackPoint::coordinateOnlyGeoPoint(point.get()));
    CoordinateBlock block;
    // The count has to be taken before the next line, which moves the array away and leaves the
    // local pointer null.
    block.count = positions->size();
    block.positions = std::move(positions);
    return block;
}

void MRTrack::setCoordinateCopies(const std::optional<GeoPoint> &leading, const CoordinateBlock &block, NSRange range)
{
    settleMadePoints();
    auto shared = std::make_unique<SharedCoordinates>();
    // Only the requested piece is viewed, and it shares the coordinates with the block it was cut
    // from.
    shared->block = block.subBlock(range);
    if (leading) {
        // A block holds one position of its own: one that has it already becomes a block of its own.
        // Its trailing position keeps every field, so it stays apart.
        if (shared->block.leading) {
            const CoordinateBlock &old = shared->block;
            // For a leading position, 4 shared ones and a trailing one the size is 5: those five
            // go into a new array, whose block has its leading place free again, and the trailing
            // one is carried over.
            const std::size_t size = old.size() - (old.trailing ? 1 : 0);
            auto positions = std::make_shared<CoordinateArray>();
            positions->reserve(size);
            for (std::size_t i = 0; i < size; ++i)
                positions->append(old.at(i));
            shared->block = CoordinateBlock{std::nullopt, std::move(positions), 0, size, old.trailing};
        }
        GeoPoint position = HVZeroGeoPoint;
        position.lon = leading->lon;
        position.lat = leading->lat;
        position.alt = leading->alt;
        shared->block.leading = position;
    }
    // A view is possible only for a plain MRTrack held by a shared_ptr, since the copies made
    // later name it as their owner. Any other track gets its point objects at once, through
    // setTrackPoints().
    const bool viewed = typeid(*this) == typeid(MRTrack) && !weak_from_this().expired();
    if (!viewed) {
        TrackPoints points;
        points.reserve(qsizetype(shared->count()));
        for (std::size_t i = 0; i < shared->count(); ++i)
            points.append(MRTrackPoint::trackPointWithGeoPosition(shared->at(i)));
        setTrackPoints(points);
        return;
    }
    // What setTrackPoints() does with point objects.
    restoreCompactTrackPoints();
    // The deferred values the points were just made of are read no more.
    settleMadePoints();
    // Compares with the present points by latitude and longitude, so setting the same route again
    // keeps the cached values. A null point or a different count makes the lists unequal.
    bool equal = std::size_t(_trackPoints.size()) == shared->count();
    for (std::size_t i = 0; equal && i < shared->count(); ++i) {
        const GeoPoint position = shared->at(i);
        const MRTrackPoint *point = _trackPoints.at(qsizetype(i)).get();
        equal = point && std::fabs(point->latitude() - position.lat) < HVGeoCoordinateTolerance
                && std::fabs(point->longitude() - position.lon) < HVGeoCoordinateTolerance;
    }
    if (!equal)
        flush();
    // Has to look at the old objects, so it comes before the list is emptied. The new view is
    // stored last, when nothing of the former points is left.
    removeIfOwner();
    _trackPoints = TrackPoints();
    _trackPointRunBoxes.clear();
    _sharedCoordinates = std::move(shared);
}

bool MRTrack::canEndSharedCoordinates() const
{
    const SharedCoordinates *shared = viewedCoordinates();
    // A block has room for one trailing position, so a second end is refused. So is an end after
    // the copies have become objects.
    return shared && !shared->block.trailing;
}

void MRTrack::endSharedCoordinates(const std::optional<GeoPoint> &last)
{
    HVAssert(canEndSharedCoordinates());
    // The copies would have held these distances; none of them is fixed.
    _sharedCoordinates->distances.clear();
    if (!last)
        return;
    GeoPoint position = *last;
    // The other fields of the last position are kept, unlike in the leading one. Its distance is
    // cleared because it may have been counted along a different track.
    position.distance = MRTrackPoint::NoDistance;
    _sharedCoordinates->block.trailing = position;
    // A list one point longer is never equal to the one before.
    flush();
    _trackPointRunBoxes.clear();
}

void MRTrack::restoreSharedCoordinates() const
{
    SharedCoordinates &shared = *_sharedCoordinates;
    // Works like restoreDeferredTrackPoints(): one thread makes the copies, the others wait, and
    // the flag is raised once the list is in place.
    std::call_once(shared.making, [this, &shared] {
        TrackPoints points;
        points.reserve(qsizetype(shared.count()));
        for (std::size_t i = 0; i < shared.count(); ++i)
            points.append(MRTrackPoint::trackPointWithGeoPosition(shared.at(i)));
        const auto self = std::const_pointer_cast<platform::Object>(weak_from_this().lock());
        for (const auto &point : std::as_const(points))
            point->setOwner(self);
        _trackPoints = std::move(points);
        shared.made.store(true, std::memory_order_release);
    });
}

double MRTrack::sharedDistanceFromIndex(std::size_t start, std::size_t end)
{
    // distanceFromTrackPointAtIndex() step by step, over copies that are all this track's own.
    SharedCoordinates &shared = *_sharedCoordinates;
    const std::size_t n = shared.count();
    if (const auto answer = distanceWithoutSumming(start, end, n, _cachedDistance))
        return *answer;

    // The stored values are tried first, by the same three samples as for deferred points.
    const double first = shared.at(start).distance;
    const double middle = shared.at(start + (end - start) / 2).distance;
    const double last = shared.at(end).distance;
    if (MRTrackPoint::isStoredDistance(first) && MRTrackPoint::isStoredDistance(middle) && MRTrackPoint::isStoredDistance(last) && last > 0)
        return start == end ? 0 : std::fabs(last - first);

    const bool writeBack = start == 0 && _scale == 1.0;
    // All entries start as the no-value mark, and the first is then set to 0. With steps of 3 and
    // 4 the array ends as 0, 3, 7, so the next question about the whole range is answered as 7 - 0
    // from three reads.
    if (writeBack && shared.distances.empty())
        shared.distances.assign(n, HVZeroGeoPoint.distance);
    if (writeBack)
        shared.distances[0] = 0;
    const double sum = sumStepDistances(*this, start, end, [&](std::size_t i, double sumSoFar) {
        if (writeBack)
            shared.distances[i] = sumSoFar;
    });
    return sum * _scale;
}

// ---- Runs of points for searches ----

std::size_t MRTrack::prepareTrackPointBoxes() const
{
    const std::size_t count = viewedCoordinates() ? sharedCoordinateCount() : std::size_t(primitiveTrackPoints().size());
    // Division rounded up, so that a last, partly filled run gets a box too: if a run held 10
    // points, 25 points would need (25 + 9) / 10 = 3 runs.
    const std::size_t runCount = (count + TrackPointRunLength - 1) / TrackPointRunLength;
    // With 3 runs and 1 group the list has 5 boxes: 0 to 2 for the runs, 3 for the group and 4 for
    // the track. Just the length of the list is checked below, so a change of positions must clear
    // it, as flush() does.
    const std::size_t groupCount = (count + TrackPointGroupLength - 1) / TrackPointGroupLength;
    // The runs, then the groups, then the whole track.
    if (_trackPointRunBoxes.size() != runCount + groupCount + 1)
        _trackPointRunBoxes.assign(runCount + groupCount + 1, TrackPointRunBox());
    return count;
}

namespace {

// The box of the boxes, usable when every one of them is and there is one at least.
template<typename BoxAt>
MRTrack::TrackPointRunBox unionOfBoxes(std::size_t first, std::size_t end, BoxAt boxAt)
{
    MRTrack::TrackPointRunBox box;
    box.west = box.south = std::numeric_limits<double>::infinity();
    box.east = box.north = -std::numeric_limits<double>::infinity();
    box.usable = first < end;
    // Stops at the first box that is not usable. The sides are then incomplete and mean nothing,
    // so a caller has to look at usable before reading them.
    for (std::size_t i = first; i < end && box.usable; ++i) {
        const MRTrack::TrackPointRunBox part = boxAt(i);
        box.usable = part.usable;
        box.west = std::min(box.west, part.west);
        box.east = std::max(box.east, part.east);
        box.south = std::min(box.south, part.south);
        box.north = std::max(box.north, part.north);
    }
    // Set even for an unusable result, so that the failure is remembered and not worked out again.
    box.measured = true;
    return box;
}

} // namespace

const MRTrack::TrackPointRunBox &MRTrack::trackPointRunBox(std::size_t index) const
{
    const std::size_t count = prepareTrackPointBoxes();
    // The index is that of a point, not of a run, and must lie within the track. The returned
    // reference points into the list of boxes and ends with it when the boxes are cleared or laid
    // out anew.
    TrackPointRunBox &box = _trackPointRunBoxes.at(index / TrackPointRunLength);
    if (box.measured)
        return box;
    box.west = box.south = std::numeric_limits<double>::infinity();
    box.east = box.north = -std::numeric_limits<double>::infinity();
    box.usable = true;
    // Dividing and multiplying again rounds down to the first point of the run: with runs of 10,
    // index 27 gives 20. The last run ends with the track.
    const std::size_t start = index / TrackPointRunLength * TrackPointRunLength;
    const std::size_t end = std::min(count, start + TrackPointRunLength);
    for (std::size_t i = start; i < end; ++i) {
        const GeoPoint position = geoPositionAtIndex(i);
        // NaN fails these comparisons too.
        if (!(position.lon >= -180 && position.lon <= 180 && position.lat >= -90 && position.lat <= 90))
            box.usable = false;
        box.west = std::min(box.west, position.lon);
        box.east = std::max(box.east, position.lon);
        box.south = std::min(box.south, position.lat);
        box.north = std::max(box.north, position.lat);
    }
    box.measured = true;
    return box;
}

MRTrack::TrackPointRunBox MRTrack::trackPointGroupBox(std::size_t index) const
{
    const std::size_t count = prepareTrackPointBoxes();
    const std::size_t runCount = (count + TrackPointRunLength - 1) / TrackPointRunLength;
    const std::size_t group = index / TrackPointGroupLength;
    if (_trackPointRunBoxes.at(runCount + group).measured)
        return _trackPointRunBoxes.at(runCount + group);
    constexpr std::size_t runsPerGroup = TrackPointGroupLength / TrackPointRunLength;
    // Group g covers the runs from g * runsPerGroup up to the next group's first, cut off at
    // runCount for the last group. The group length must be a multiple of the run length for this
    // to fit. Runs not measured yet are measured on the way.
    const TrackPointRunBox box = unionOfBoxes(group * runsPerGroup, std::min(runCount, (group + 1) * runsPerGroup),
                                              [this](std::size_t run) { return trackPointRunBox(run * TrackPointRunLength); });
    _trackPointRunBoxes.at(runCount + group) = box;
    return box;
}

MRTrack::TrackPointRunBox MRTrack::trackPointsBox() const
{
    const std::size_t count = prepareTrackPointBoxes();
    // The box of the whole track is the last in the list. An empty track has this one box alone,
    // and the union of no groups leaves it unusable.
    if (_trackPointRunBoxes.back().measured)
        return _trackPointRunBoxes.back();
    const std::size_t groupCount = (count + TrackPointGroupLength - 1) / TrackPointGroupLength;
    const TrackPointRunBox box =
        unionOfBoxes(0, groupCount, [this](std::size_t group) { return trackPointGroupBox(group * TrackPointGroupLength); });
    _trackPointRunBoxes.back() = box;
    return box;
}

// ---- Making tracks and point copies ----

std::shared_ptr<MRTrack> MRTrack::trackWithTrackPoints(const TrackPoints &trackPoints)
{
    TrackPoints kept;
    kept.reserve(trackPoints.size());
    // Only the points that are kept count here. If even one of them has an owner, the new track
    // leaves the ownership of all of them alone.
    bool hasOwner = false;
    for (const auto &point : trackPoints) {
        if (!point || !point->hasCoordinates())
            continue;
        kept.append(point);
        hasOwner = hasOwner || point->owner() != nullptr;
    }
    if (kept.isEmpty())
        return nullptr;
    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints(kept);
    if (!hasOwner)
        track->updateOwner();
    return track;
}

std::shared_ptr<MRTrack> MRTrack::trackWithCopiedTrackPoints(const TrackPoints &trackPoints)
{
    const TrackPoints newTrackPoints = clonedTrackPoints(trackPoints);
    if (newTrackPoints.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("newTrackPoints")));
        return nullptr;
    }
    auto track = trackWithTrackPoints(newTrackPoints);
    // The track is null when none of the copies has coordinates, hence the test.
    if (track)
        track->updateOwner();
    return track;
}

MRTrack::TrackPoints MRTrack::clonedTrackPoints(const TrackPoints &trackPoints)
{
    TrackPoints clones;
    clones.reserve(trackPoints.size());
    for (const auto &point : trackPoints)
        clones.append(MRTrackPoint::trackPointWithCoordinateFromTrackPoint(point.get()));
    return clones;
}

// ---- Distances and durations ----

double MRTrack::distanceFromTrackPointAtIndex(std::size_t start, std::size_t end)
{
    // Picks the cheapest source that can answer: the deferred values, then the shared block, then
    // the point objects. The three follow the same rules, so a change to one has to be made in the
    // others.
    if (DeferredTrackPoints *deferred = deferredDistances())
        return deferredDistanceFromIndex(*deferred, start, end);
    if (viewedCoordinates())
        return sharedDistanceFromIndex(start, end);
    return distanceFromTrackPointAtIndex(trackPoints(), start, end);
}

double MRTrack::distanceFromTrackPointAtIndex(const TrackPoints &points, std::size_t start, std::size_t end)
{
    const std::size_t n = std::size_t(points.size());
    if (const auto answer = distanceWithoutSumming(start, end, n, _cachedDistance))
        return *answer;

    const MRTrackPoint *first = points.at(qsizetype(start)).get();
    const MRTrackPoint *middle = points.at(qsizetype(start + (end - start) / 2)).get();
    const MRTrackPoint *last = points.at(qsizetype(end)).get();
    // The same three samples as for the other forms; here the points work out the difference
    // themselves.
    if (first->hasDistance() && middle->hasDistance() && last->hasDistance() && last->storedDistance() > 0)
        return last->distanceTo(first);

    // Summing from the first point of a track in metres leaves the cumulative distances in the
    // points, so that the next full computation reads three points instead of every segment.
    const bool writeBack = start == 0 && _scale == 1.0;
    if (writeBack)
        points.at(0)->setDistance(0);
    double sum = 0;
    for (std::size_t i = start + 1; i <= end; ++i) {
        MRTrackPoint *point = points.at(qsizetype(i)).get();
        const double d = point->stepDistanceTo(points.at(qsizetype(i - 1)).get());
        // A segment to or from a point without coordinates cannot be measured; its no-value
        // mark must not enter the sum, nor a sum containing it the points.
        if (d == MRTrackPoint::NoDistance || std::isnan(d))
            continue;
        sum += d;
        if (writeBack)
            point->setDistance(sum);
    }
    return sum * _scale;
}

double MRTrack::distanceForTrackPointAtIndex(std::size_t index)
{
    return distanceFromTrackPointAtIndex(0, index);
}

double MRTrack::distance()
{
    if (!isUnset(_cachedDistance))
        return _cachedDistance;
    // Answered without caching. Without this test, count() - 1 would wrap around for an empty
    // track.
    if (isEmpty())
        return 0;
    _cachedDistance = distanceForTrackPointAtIndex(count() - 1);
    return _cachedDistance;
}

double MRTrack::durationFromTrackPointAtIndex(std::size_t start, std::size_t end)
{
    if (const DeferredTrackPoints *deferred = deferredPositions()) {
        // durationFromTrackPointAtIndex() of the points below, from their times.
        if (const auto answer = durationWithoutReading(start, end, deferred->count, _cachedDuration))
            return *answer;
        // Just the two end points are read, so the length of the range does not matter. The result
        // is negative if the end has the earlier time.
        return deferred->at(end).time - deferred->at(start).time;
    }
    return durationFromTrackPointAtIndex(trackPoints(), start, end);
}

double MRTrack::durationFromTrackPointAtIndex(const TrackPoints &points, std::size_t start, std::size_t end) const
{
    if (const auto answer = durationWithoutReading(start, end, std::size_t(points.size()), _cachedDuration))
        return *answer;
    const MRTrackPoint *first = points.at(qsizetype(start)).get();
    if (!first) {
        hvdebug::fail(HV_CHECK_SITE(true), "invalid class, expected MRTrackPoint");
        return 0;
    }
    return points.at(qsizetype(end))->time() - first->time();
}

double MRTrack::duration()
{
    if (!isUnset(_cachedDuration))
        return _cachedDuration;
    // NSNotFound is how an empty track asks, and 0 is what comes back and is cached.
    _cachedDuration = durationFromTrackPointAtIndex(0, isEmpty() ? NSNotFound : count() - 1);
    return _cachedDuration;
}

// ---- Speeds ----

void MRTrack::updateAggregateValues()
{
    // Everything cached is dropped first, so that the pass is not fed by results computed from
    // older points.
    flush();
    if (DeferredTrackPoints *deferred = deferredDistances()) {
        // Distances and times come from the values the points will be made of.
        updateDeferredAggregateValues(*deferred);
    } else if (viewedCoordinates()) {
        // Distances come from the shared block until the first duration makes the points.
        for (std::size_t i = 0; i < count(); ++i)
            updateAggregateValuesAtIndex(i);
    } else {
        // One reading of the points for the whole pass: each reading copies the list, and a
        // workout may assemble it from its laps.
        const TrackPoints points = trackPoints();
        // The same list is handed to each call, so distances and durations come from one state of
        // the points. Index 0 has no segment and only resets the extremes.
        for (std::size_t i = 0; i < std::size_t(points.size()); ++i) {
            if (i == 0)
                resetSegmentAggregates();
            else
                addSegmentToAggregates(distanceFromTrackPointAtIndex(points, i - 1, i),
                                       durationFromTrackPointAtIndex(points, i - 1, i));
        }
    }
    // If no segment was fast enough to count as moving, the sum is still 0 and the full duration
    // takes its place.
    if (std::fabs(_cachedMovingDuration) < Tolerance)
        _cachedMovingDuration = duration();
}

// Must be called for index 0, 1, 2 and so on, each once: index 0 starts afresh, and each later one
// adds its segment to the moving duration.
void MRTrack::updateAggregateValuesAtIndex(std::size_t index)
{
    if (index == 0) {
        resetSegmentAggregates();
        return;
    }
    const double d = distanceFromTrackPointAtIndex(index - 1, index);
    const double t = durationFromTrackPointAtIndex(index - 1, index);
    addSegmentToAggregates(d, t);
}

void MRTrack::updateDeferredAggregateValues(DeferredTrackPoints &deferred)
{
    // updateAggregateValuesAtIndex() at every index, each point's values read once rather than
    // once for every question asked of a step: a recording has a million of them.
    const std::size_t n = count();
    if (n == 0)
        return;
    resetSegmentAggregates();
    // With two points the only step covers the whole track, the one range a cached distance or
    // duration answers. The calls for single steps follow the same rule.
    const bool wholeTrackIsOneStep = deferred.count == 2;
    GeoPoint previous = deferred.at(0);
    for (std::size_t i = 1; i < n; ++i) {
        GeoPoint current = deferred.at(i);
        double d;
        if (wholeTrackIsOneStep && !isUnset(_cachedDistance)) {
            d = _cachedDistance;
        } else if (MRTrackPoint::isStoredDistance(previous.distance) && MRTrackPoint::isStoredDistance(current.distance)
                   && current.distance > 0) {
            d = std::fabs(current.distance - previous.distance);
        } else {
            // Summed step by step, which may leave the distance in the values.
            d = deferredDistanceFromIndex(deferred, i - 1, i);
            // Read again because the sum may have just written this point's distance, as it does
            // for the step from point 0 at scale 1. The fresh value then serves as the previous
            // one in the next round.
            current = deferred.at(i);
        }
        const double t =
            wholeTrackIsOneStep && !isUnset(_cachedDuration) ? _cachedDuration : current.time - previous.time;
        addSegmentToAggregates(d, t);
        previous = current;
    }
}

void MRTrack::resetSegmentAggregates()
{
    // The minima start at NoMinimum and the maxima at NoValue, so that the first speed that counts
    // replaces them.
    _cachedMinSpeed = NoMinimum;
    _cachedMaxSpeed = NoValue;
    _cachedMovingDuration = 0;
    _cachedMovingMinSpeed = NoMinimum;
    _cachedMovingMaxSpeed = NoValue;
}

void MRTrack::addSegmentToAggregates(double d, double t)
{
    // A segment with next to no duration counts as standing still instead of dividing by almost
    // zero.
    const double v = std::fabs(t) < Tolerance ? 0 : d / t;
    // 30 metres in 10 seconds give 3, which counts for the extremes; 5 metres in 10 seconds give
    // 0.5, which does not. The moving values below use their own threshold and also add up the
    // time.
    if (v > MinimumSpeedThreshold) {
        _cachedMinSpeed = std::min(_cachedMinSpeed, v);
        _cachedMaxSpeed = std::max(_cachedMaxSpeed, v);
    }
    if (v > MovingSpeedThreshold) {
        _cachedMovingDuration += t;
        _cachedMovingMinSpeed = std::min(_cachedMovingMinSpeed, v);
        _cachedMovingMaxSpeed = std::max(_cachedMovingMaxSpeed, v);
    }
}

double MRTrack::maxSpeed()
{
    if (!isUnset(_cachedMaxSpeed))
        return _cachedMaxSpeed;
    if (isEmpty())
        return NoValue;
    updateAggregateValues();
    return _cachedMaxSpeed;
}

double MRTrack::minSpeed()
{
    // Compared with NoValue alone: a track where no segment was fast enough keeps NoMinimum, and
    // that counts as a finished answer.
    if (_cachedMinSpeed != NoValue)
        return _cachedMinSpeed;
    if (isEmpty())
        return NoValue;
    updateAggregateValues();
    return _cachedMinSpeed;
}

double MRTrack::movingDuration()
{
    if (!isUnset(_cachedMovingDuration))
        return _cachedMovingDuration;
    updateAggregateValues();
    // Without a moving duration even after the update, the whole duration stands in.
    return isUnset(_cachedMovingDuration) ? duration() : _cachedMovingDuration;
}

double MRTrack::avgSpeed()
{
    if (!isUnset(_cachedSpeed))
        return _cachedSpeed;
    const double t = duration();
    _cachedSpeed = std::fabs(t) < Tolerance ? 0 : distance() / t;
    return _cachedSpeed;
}

double MRTrack::movingSpeed()
{
    if (_cachedMovingAvgSpeed != NoValue)
        return _cachedMovingAvgSpeed;
    // Comes before the result is stored, because it flushes and would wipe the average speed
    // again.
    updateAggregateValues();
    const double m = movingDuration();
    if (isUnset(m))
        return speed();
    _cachedMovingAvgSpeed = std::fabs(m) < Tolerance ? NoValue : distance() / m;
    return _cachedMovingAvgSpeed;
}

// ---- Altitudes ----

bool MRTrack::usesAltitudeNoiseFilter()
{
    return sTrackUsesAscentNoiseFilter;
}

void MRTrack::setUsesAltitudeNoiseFilter(bool uses)
{
    sTrackUsesAscentNoiseFilter = uses;
    sTrackAscentNoiseFilterThreshold = uses;
}

double MRTrack::altitudeStep()
{
    // The step both rounds single altitudes and sets how large a climb must be to count in
    // ascentWithReverse().
    return sTrackAscentNoiseFilterThreshold ? 12.0 : 2.0;
}

void MRTrack::updateForAltitude()
{
    const TrackPoints points = trackPoints();
    double minimum = NoMinimum;
    double maximum = NoValue;
    std::size_t n = 0;
    for (const auto &point : std::as_const(points)) {
        const double a = point->altitude();
        // An altitude of exactly 0 stands for "no altitude", so it enters neither the extremes nor
        // the count.
        if (a == 0)
            continue;
        minimum = std::min(minimum, a);
        maximum = std::max(maximum, a);
        ++n;
    }
    if (n > 0) {
        _cachedAltitudeDifference = std::fabs(maximum - minimum);
        // The share of points that have an altitude: 8 of 10 give 0.8.
        _cachedAltitudeQuality = double(n) / double(count());
        _cachedAltitudeMinValue = minimum;
        _cachedAltitudeMaxValue = maximum;
    } else {
        _cachedAltitudeDifference = 0;
        _cachedAltitudeQuality = 0;
        _cachedAltitudeMinValue = NoValue;
        _cachedAltitudeMaxValue = NoValue;
    }
    // A flag is used because a track without altitudes is a finished answer too and should not be
    // walked again for each getter.
    _cachedAltitudeIsUpdated = true;
}

double MRTrack::altitudeDifference()
{
    if (!_cachedAltitudeIsUpdated)
        updateForAltitude();
    return _cachedAltitudeDifference;
}

double MRTrack::altitudeMinValue()
{
    if (!_cachedAltitudeIsUpdated)
        updateForAltitude();
    return _cachedAltitudeMinValue;
}

double MRTrack::altitudeMaxValue()
{
    if (!_cachedAltitudeIsUpdated)
        updateForAltitude();
    return _cachedAltitudeMaxValue;
}

double MRTrack::altitudeQuality()
{
    if (!_cachedAltitudeIsUpdated)
        updateForAltitude();
    return _cachedAltitudeQuality;
}

bool MRTrack::hasElevation()
{
    // Altitudes that are all alike count as no elevation, the same as having none.
    return std::fabs(altitudeDifference()) >= Tolerance;
}

double MRTrack::altitudeForTrackPointAtIndex(std::size_t index) const
{
    const double a = trackPointAtIndex(index)->altitude();
    if (a == 0)
        return 0;
    const double step = altitudeStep();
    // Rounds to the nearest multiple of the step. With a step of 12, 17 becomes 12 and 19 becomes
    // 24; with a step of 2, 17 becomes 18, as std::round takes halves away from zero.
    return std::round(a / step) * step;
}

double MRTrack::ascentWithReverse(bool reverse) const
{
    const DeferredTrackPoints *deferred = deferredPositions();
    const TrackPoints points = deferred ? TrackPoints() : trackPoints();
    const std::size_t n = deferred ? deferred->count : std::size_t(points.size());
    if (n == 0)
        return 0;
    const double step = altitudeStep();
    double reference = 0;
    double sum = 0;
    const auto visit = [&](std::size_t index) {
        const double a = deferred ? deferred->at(index).alt : points.at(qsizetype(index))->altitude();
        if (a == 0)
            return;
        if (reference == 0) {
            reference = a;
            return;
        }
        // With a step of 2 the altitudes 100, 101, 103, 102, 99, 104 give 8: 101 is too close to
        // 100, 103 adds 3, 102 is too close, 99 only lowers the reference, and 104 adds 5. Small
        // wobbles never move the reference, but a slow climb is counted once it adds up to a step.
        const double d = a - reference;
        if (std::fabs(d) < step)
            return;
        if (d < 0) {
            reference = a;
        } else if (d >= step) {
            sum += d;
            reference = a;
        }
    };
    // Walking back turns each descent into a climb, so descent() needs no logic of its own. The
    // condition lowers i before the body runs, which lets the unsigned index reach 0 and stop.
    if (reverse) {
        for (std::size_t i = n; i-- > 0;)
            visit(i);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            visit(i);
    }
    if (sum < 0)
        hvdebug::fail(HV_CHECK_SITE(true), "invalid result for track ascent");
    return sum;
}

double MRTrack::ascent()
{
    if (_cachedAscent == NoValue)
        _cachedAscent = ascentWithReverse(false);
    return _cachedAscent;
}

double MRTrack::descent()
{
    if (_cachedDescent == NoValue)
        _cachedDescent = ascentWithReverse(true);
    return _cachedDescent;
}

double MRTrack::slope()
{
    if (isEmpty())
        return 0;
    const double length = distance();
    // Points that all lie at one place have no slope.
    if (std::fabs(length) < Tolerance)
        return 0;
    // In percent: 50 metres between the lowest and the highest point over 1000 metres give 5. The
    // sign is negative when the track goes down more than it goes up.
    const double value = altitudeDifference() / length * 100;
    return ascent() < descent() ? -value : value;
}

// ---- Bounds and flags ----

GeoRect MRTrack::geoBounds()
{
    if (!isExactlyZeroGeoRect(_cachedGeoBounds))
        return _cachedGeoBounds;
    if (const DeferredTrackPoints *deferred = deferredPositions()) {
        const auto plain = unionOfPlainTrackPointBounds(deferred->count, [&](std::size_t i) { return deferred->at(i); });
        // Without a plain result the code goes on to the point objects, whose own boxes handle
        // screen positions and the edges of the world.
        if (plain) {
            if (isExactlyZeroGeoRect(*plain))
                return HVZeroGeoRect;
            _cachedGeoBounds = *plain;
            return *plain;
        }
    }
    if (const SharedCoordinates *viewed = viewedCoordinates()) {
        const SharedCoordinates &shared = *viewed;
        const auto plain = unionOfPlainTrackPointBounds(shared.count(), [&](std::size_t i) { return shared.at(i); });
        if (plain) {
            if (isExactlyZeroGeoRect(*plain))
                return HVZeroGeoRect;
            _cachedGeoBounds = *plain;
            return *plain;
        }
    }
    const TrackPoints points = trackPoints();
    GeoRect bounds = HVZeroGeoRect;
    const auto plain = unionOfPlainTrackPointBounds(std::size_t(points.size()),
                                                    [&](std::size_t i) { return points.at(qsizetype(i))->geoPosition(); });
    if (plain)
        bounds = *plain;
    else {
        // The slow way, one box per point with coordinates, taken only when the extremes alone
        // cannot tell the result.
        for (const auto &point : std::as_const(points)) {
            if (point->hasCoordinates())
                bounds = HVUnionGeoRect(bounds, point->geoBounds());
        }
    }
    if (isExactlyZeroGeoRect(bounds))
        return HVZeroGeoRect;
    _cachedGeoBounds = bounds;
    return bounds;
}

bool MRTrack::hasCoordinates()
{
    const GeoRect bounds = geoBounds();
    return HVIsValidWGSGeoPoint(bounds.botLeft) && HVIsValidWGSGeoPoint(bounds.topRight);
}

bool MRTrack::hasDistance() const
{
    if (_hasDistance)
        return true;
    if (const SharedCoordinates *viewed = viewedCoordinates()) {
        const SharedCoordinates &shared = *viewed;
        if (shared.count() == 0)
            return false;
        const double last = shared.at(shared.count() - 1).distance;
        return (MRTrackPoint::isStoredDistance(last) ? last : 0) > 1;
    }
    const TrackPoints points = trackPoints();
    if (points.isEmpty())
        return false;
    // Distances are cumulative, so the last point tells whether the track has any.
    return points.last()->distance() > 1;
}

bool MRTrack::isValid()
{
    // Both calls compute and cache their value if needed, so a check also prepares the track for
    // later questions.
    return std::isfinite(duration()) && std::isfinite(distance());
}

void MRTrack::setScale(double scale)
{
    if (std::fabs(_scale - scale) < Tolerance)
        return;
    // NaN gets past the comparison above, since any comparison with it is false, and is refused
    // here together with the infinities.
    if (!HVAssert(std::isfinite(scale)))
        return;
    _scale = scale;
    flush();
}

// ---- Cache control ----

void MRTrack::flush()
{
    // A block whose copies were made is read no more, and a change is never made beside a reader.
    settleMadePoints();
    // From here each cached value returns to its unset mark, which makes its getter compute it
    // anew. A new cached value has to be added to this list, or it will outlive the points it came
    // from.
    _needsToUpdateAggregateValues = true;
    _cachedGeoBounds = HVZeroGeoRect;
    _trackPointRunBoxes.clear();
    _cachedAscent = NoValue;
    _cachedDescent = NoValue;
    _cachedDistance = NoValue;
    _cachedDuration = NoValue;
    _cachedAltitudeDifference = NoValue;
    _cachedAltitudeQuality = NoValue;
    _cachedAltitudeMinValue = NoValue;
    _cachedAltitudeMaxValue = NoValue;
    _cachedAltitudeIsUpdated = false;
    _cachedSpeed = NoValue;
    _cachedMinSpeed = NoValue;
    _cachedMaxSpeed = NoValue;
    _cachedMovingDuration = NoValue;
    _cachedMovingAvgSpeed = NoValue;
    _cachedMovingMinSpeed = NoValue;
    _cachedMovingMaxSpeed = NoValue;
    // A default QByteArray is null, which is what encode() takes as "nothing cached".
    setCachedEncoding(QByteArray());
    _cachedCompressedTrack.reset();
    HVObservableObject::flush();
}

void MRTrack::mayUpdateAggregateValues()
{
    if (_needsToUpdateAggregateValues)
        updateAggregateValues();
    // Cleared last, because updateAggregateValues() flushes and thereby sets the flag again.
    _needsToUpdateAggregateValues = false;
}

void MRTrack::setNeedsUpdateAggregateValues(bool update)
{
    // The bounds are dropped on both paths, so observers of the key are told around the change.
    // The notification follows when the new state is in place.
    willChangeValueForKey(QStringLiteral("geoBounds"));
    if (update)
        updateAggregateValues();
    else
        flush();
    didChangeValueForKey(QStringLiteral("geoBounds"));
    platform::NotificationCenter::defaultCenter().post(AggregateValuesChangedNotification,
                                                       static_cast<const void *>(this));
}

// ---- Values written into the points ----

void MRTrack::updateTrackPointTimingWithStartTime(double startTime, double metersPerSecond)
{
    // Written as a negated comparison so that NaN is refused as well; the speed below is tested
    // the same way.
    if (!(startTime > platform::Date::fromTimeIntervalSince1970(0).timeIntervalSinceReferenceDate())) {
        static const char *const message =
            "#ensure failed for startTime > [[NSDate dateWithTimeIntervalSince1970:0] timeIntervalSinceReferenceDate]";
        hvdebug::fail(HV_CHECK_SITE(true), message);
        return;
    }
    if (!(metersPerSecond > .0)) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for metersPerSecond > .0");
        return;
    }
    double t = startTime;
    const MRTrackPoint *previous = nullptr;
    const TrackPoints points = trackPoints();
    for (const auto &point : std::as_const(points)) {
        // Each time is the one before plus the step at constant speed. Steps of 10 and 20 metres
        // at 5 metres per second give the start, start + 2 and start + 6.
        if (previous && std::fabs(metersPerSecond) >= Tolerance)
            t += previous->stepDistanceTo(point.get()) / metersPerSecond;
        point->setTime(t);
        point->setSpeed(metersPerSecond);
        previous = point.get();
    }
    // The times and speeds now in the points make the cached values wrong, so they are dropped
    // after the last write.
    flush();
}

void MRTrack::updateTrackPointCourse()
{
    const TrackPoints points = trackPoints();
    double sum = 0;
    for (std::size_t i = 0; i < std::size_t(points.size()); ++i) {
        MRTrackPoint *point = points.at(qsizetype(i)).get();
        MRTrackPoint *previous = i > 0 ? points.at(qsizetype(i - 1)).get() : nullptr;
        if (i == 0) {
            point->setDistance(0);
            point->setSpeed(0);
            point->setCourse(HVZeroGeoPoint.course);
        } else {
            // Measured from the coordinates and not from stored distances, which are just being
            // rewritten in this loop.
            sum += GeoUtils::stepDistanceBetweenGeoPoint(previous->geoPosition(), point->geoPosition());
            point->setDistance(sum);
            point->setSpeed(previous->speedTo(point));
            // A course points to the next point, so it is known one round later. For A, B, C,
            // point A gets the direction to B and B the direction to C; C has no next point and
            // takes over B's.
            previous->setCourse(GeoUtils::angleToNorthBetweenGeoPoint(previous->geoPosition(), point->geoPosition()));
            // The first point has no step leading to it, so it takes the speed of the second in
            // place of the 0 set before.
            if (i == 1)
                previous->setSpeed(point->speed());
        }
        // For a track of one point there is no previous one, and the course is 0.
        if (i == std::size_t(points.size()) - 1)
            point->setCourse(previous ? previous->course() : 0);
    }
    flush();
}

void MRTrack::removeTrackPointsOrderedAggregates()
{
    const TrackPoints points = trackPoints();
    for (const auto &point : std::as_const(points)) {
        point->setTime(0);
        // The no-value mark, not 0, because 0 is the proper distance of a first point. With the
        // mark, later sums measure the segments again from the coordinates.
        point->setDistance(MRTrackPoint::NoDistance);
    }
}

void MRTrack::removeTrackPointTime()
{
    const TrackPoints points = trackPoints();
    for (const auto &point : std::as_const(points))
        point->setTime(0);
}

void MRTrack::removeTrackPointDistance()
{
    const TrackPoints points = trackPoints();
    for (const auto &point : std::as_const(points))
        point->setDistance(MRTrackPoint::NoDistance);
}

// ---- Equality and text ----

bool MRTrack::isEqualToTrackPoints(const TrackPoints &otherPoints) const
{
    if (const SharedCoordinates *viewed = viewedCoordinates()) {
        // As MRTrackPoint::isEqualToTrackPoint(): the copies are no object of the other list.
        const SharedCoordinates &shared = *viewed;
        // The block is compared directly, so the question does not make the copies.
        if (std::size_t(otherPoints.size()) != shared.count())
            return false;
        for (std::size_t i = 0; i < shared.count(); ++i) {
            const MRTrackPoint *other = otherPoints.at(qsizetype(i)).get();
            const GeoPoint own = shared.at(i);
            if (!other || !(std::fabs(own.lat - other->latitude()) < HVGeoCoordinateTolerance
                            && std::fabs(own.lon - other->longitude()) < HVGeoCoordinateTolerance))
                return false;
        }
        return true;
    }
    const TrackPoints points = trackPoints();
    if (points.isEmpty())
        return otherPoints.isEmpty();
    if (otherPoints.isEmpty() || otherPoints.size() != points.size())
        return false;
    // Lists of equal length often differ at their end, so the last point is tried first and the
    // loop below stops one short of it.
    if (!points.last()->isEqualToTrackPoint(otherPoints.last().get()))
        return false;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if (!points.at(i)->isEqualToTrackPoint(otherPoints.at(i).get()))
            return false;
    }
    return true;
}

bool MRTrack::isEqualToTrack(const MRTrack *track) const
{
    if (track == this)
        return true;
    // Null counts as a track without points, so it equals an empty track. The scale plays no part.
    return isEqualToTrackPoints(track ? track->trackPoints() : TrackPoints());
}

QString MRTrack::description() const
{
    QString text = QString::asprintf("<MRTrack %p>\n", static_cast<const void *>(this));
    text += QString::asprintf(" scale = %f;\n", _scale);
    // Prints what is cached without computing it; a value not asked for yet shows as its unset
    // mark.
    text += QString::asprintf(" distance = %f;\n", _cachedDistance);
    text += QString::asprintf(" duration = %.2f;\n", _cachedDuration);
    const TrackPoints &points = primitiveTrackPoints();
    text += QString::asprintf(" <trackPoints %p> count = %ld;", static_cast<const void *>(points.constData()),
                              long(points.size()));
    return text;
}

// ---- Archive and copying ----

void MRTrack::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    // Comes from the registration at the top and is looked up once per process.
    static const int version = platform::ClassRegistry::classForType(typeid(MRTrack))->version();
    coder.encodeIntegerForKey(version, TrackVersionKey);
    // An empty track stores a null value under the key instead of an empty list.
    if (primitiveTrackPoints().isEmpty())
        coder.encodeObjectForKey(QVariant(), TrackPointsKey);
    else
        coder.encodeObjectForKey(primitiveTrackPoints(), TrackPointsKey);
    coder.encodeDoubleForKey(_scale, ScaleKey);
}

bool MRTrack::initWithCoder(platform::KeyedUnarchiver &coder)
{
    // Version 1 is the only layout so far; an archive without the key (version 0) reads the
    // same keys.
    const int version = coder.containsValueForKey(TrackVersionKey) ? coder.decodeInt32ForKey(TrackVersionKey) : 0;
    Q_UNUSED(version);
    const TrackPoints points = coder.decodeArrayOfObjectsOfClass<MRTrackPoint>(TrackPointsKey);
    const double scale = coder.decodeDoubleForKey(ScaleKey);
    // Checked before any member is touched, so a failed archive leaves the track as it was.
    if (coder.hasFailed())
        return false;
    if (!std::isfinite(scale)) {
        coder.failWithError(platform::Error(platform::Error::CocoaDomain, platform::KeyedUnarchiver::ReadCorruptError,
                                            {{platform::Error::LocalizedDescriptionKey,
                                              QStringLiteral("The scale of a track is not a finite number.")}}));
        return false;
    }
    // The other forms have to go before the list is set directly, or readers would go on asking
    // them instead of the new points.
    _compactTrackPoints.reset();
    _sharedCoordinates.reset();
    _deferredTrackPoints.reset();
    _trackPoints = points;
    _trackPointRunBoxes.clear();
    updateOwner();
    setScale(scale);
    return true;
}

QByteArray MRTrack::encode()
{
    if (isEmpty())
        return {};
    if (!_cachedEncoding.isNull())
        return _cachedEncoding;
    // The archiver works on a shared pointer, so a track not held by one cannot be encoded and
    // gives an empty result.
    const auto self = std::static_pointer_cast<MRTrack>(weak_from_this().lock());
    if (!HVEnsureNotNil(self))
        return {};
    const QByteArray data = platform::KeyedArchiver::archivedData(self);
    // An empty archive is not cached, so the next call tries again.
    if (!data.isEmpty())
        setCachedEncoding(data);
    return data;
}

std::shared_ptr<MRTrack> MRTrack::decode(const QByteArray &data, platform::Error *error)
{
    if (data.isEmpty())
        return nullptr;
    auto track = platform::KeyedUnarchiver::unarchivedObjectOfClass<MRTrack>(data, error);
    // Unarchived numbers may be infinite or NaN; a track with such a distance or duration is
    // refused.
    if (!track || !track->isValid())
        return nullptr;
    track->updateAggregateValues();
    // After the update, whose flush would drop it: an unchanged track saves the same bytes.
    track->setCachedEncoding(data);
    track->updateOwner();
    return track;
}

std::shared_ptr<MRTrack> MRTrack::copy() const
{
    // Goes through the object's own class, so a derived track is copied into its own type. A plain
    // track is the fallback if the result is no track.
    auto track = std::dynamic_pointer_cast<MRTrack>(objectClass().createInstance());
    if (!track)
        track = std::make_shared<MRTrack>();
    track->setTrackPointsDeepCopy(trackPoints());
    track->setScale(_scale);
    return track;
}

void MRTrack::setTrackPointsDeepCopy(const TrackPoints &trackPoints)
{
    // setTrackPoints() keeps the caches when the coordinates match within the tolerance, but the
    // copies may differ in time or altitude. Flushing here rules that out.
    flush();
    if (trackPoints.isEmpty()) {
        setTrackPoints({});
        return;
    }
    TrackPoints copies;
    copies.reserve(trackPoints.size());
    for (const auto &point : trackPoints) {
        // Null entries and points that could not be copied are left out, so the new list can be
        // shorter.
        if (auto copy = point ? point->copy() : nullptr)
            copies.append(std::move(copy));
    }
    setTrackPoints(copies);
}

// ---- Dictionary form ----

namespace {

using MRModelShared::SerializedIDKey;

} // namespace

QString MRTrack::serializedObjectID() const
{
    return generatedSerializedObjectID(this);
}

QVariantMap MRTrack::serialize() const
{
    // Through trackPoints(): a workout with laps answers its points from its laps.
    QVariantMap form{{SerializedIDKey, serializedObjectID()}};
    const TrackPoints trackPoints = this->trackPoints();
    // A track without points has no entry for them at all, rather than an empty list.
    if (!trackPoints.isEmpty()) {
        QVariantList points;
        points.reserve(trackPoints.size());
        for (const auto &point : trackPoints)
            points.append(point->serialize());
        form.insert(SerializedTrackPointsKey, points);
    }
    return form;
}

bool MRTrack::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping)
{
    // Needed for the mapping, which refers to the track by shared pointer; a track held in another
    // way is refused at once.
    const auto self = sharedElement(this);
    if (!self)
        return false;
    // The id is the track's only key in the mapping; without it the track could never be found
    // again, so the form is refused before any of its points enters the mapping.
    const auto id = stringForKey(dictionary, SerializedIDKey);
    if (!HVEnsure(id && !id->isEmpty()))
        return false;
    const auto points = trackPointsFromSerializedForm<MRTrackPoint>(dictionary, mapping);
    if (!HVEnsure(points))
        return false;
    // The track enters the mapping last, when it has its points and owns them, so a form that
    // fails leaves no half-filled track there.
    setTrackPoints(*points);
    updateOwner();
    mapping.insert(*id, self);
    return true;
}
