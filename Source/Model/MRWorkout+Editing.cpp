// Editing of workouts: new workouts cut, trimmed, split or joined from existing ones, removal
// of points, distance shifts, and tying a recording to a planned route, by moving its points
// onto the route (merge) or by replacing its course with the route's geometry.

#include "MRWorkout.h"
#include "MRModelShared.h"

#include "HVDebug.h"
#include "MRWorkoutLap.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <algorithm>
#include <cmath>

namespace {

using MRModelShared::Tolerance;
// How far the merged course may end from the route's end, and the replaced one from its length.
constexpr double MergeDistanceAccuracy = 10;
constexpr double ReplaceDistanceAccuracy = 0.1;

bool failCheck(const hvdebug::CheckSite &site, const char *expression)
{
    return hvdebug::fail(site, QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(expression)));
}

// The check of two lengths that must agree: "<expression> ?(<accuracy>) <expression> (a ?= b)".
bool checkEqualDistances(const hvdebug::CheckSite &site, double a, double b, double accuracy, const char *textA,
                         const char *textB)
{
    // A difference of exactly the accuracy passes, and a NaN in either length fails, because no
    // comparison with NaN holds.
    if (std::fabs(a - b) <= accuracy)
        return true;
    return hvdebug::fail(site, QString::asprintf("%s ?(%s) %s (%.3f ?= %.3f)", textA,
                                                 QByteArray::number(accuracy).constData(), textB, a, b));
}

// The distance at the last point of a list; 0 for none.
double lastDistance(const MRTrack::TrackPoints &points)
{
    return points.isEmpty() ? 0 : points.last()->distance();
}

// The length of the course the points cover, in the metres of their owner's scale: a lap's
// points carry the distances of the whole workout.
double courseLength(const MRTrack::TrackPoints &points)
{
    // Only the difference counts: a lap whose points run from 2000 to 5000 is 3000 long, where
    // lastDistance() would give 5000.
    return points.isEmpty() ? 0 : points.last()->distance() - points.first()->distance();
}

} // namespace

// ---- Route link ----

void MRWorkout::setRoute(const std::shared_ptr<MRWorkoutRoute> &route)
{
    const auto previous = _route;
    _route = route;
    // Setting the same route again leaves identifier, scale and cached values as they are. The
    // comparison is by pointer, so an equal route in another object counts as a new one.
    if (previous == route)
        return;
    _routeIdentifier = QString();
    // The old scale has to go before distance() is read below, or the new scale would be worked
    // out from a length already stretched to the previous route.
    setScale(1.0);
    flush();
    if (!route)
        return;
    // A recording without positions takes the route's length.
    const double length = distance();
    // A recording of 4900 m on a route of 5000 m gets the scale 5000 / 4900, about 1.02. One with
    // coordinates keeps scale 1, and the length test also keeps a zero out of the division.
    if (length > 0 && !hasCoordinates())
        setScale(route->distance() / length);
    _routeIdentifier = route->identifier();
}

// ---- New workouts from this one ----

std::shared_ptr<MRWorkout> MRWorkout::subWorkoutWithRange(NSRange range) const
{
    const TrackPoints points = workoutPoints();
    const std::size_t count = std::size_t(points.size());
    // Only a cut that keeps the beginning or the end is possible. The lap branches below rely on
    // it: at most one lap is cut into, either at its front or at its back.
    if (!(range.location == 0 || NSMaxRange(range) == count)) {
        failCheck(HV_CHECK_SITE(true), "range.location == 0 || NSMaxRange(range) == [[self workoutPoints] count]");
        return nullptr;
    }
    // An empty range, or one reaching past the last point, gives an empty workout and not null, so
    // callers must tell the two apart. Past this line there is at least one point, which
    // part.last() needs.
    if (range.length == 0 || NSMaxRange(range) > count)
        return workout();
    const std::size_t first = range.location;
    const std::size_t last = NSMaxRange(range) - 1;

    if (_laps.isEmpty()) {
        const TrackPoints part = points.mid(qsizetype(first), qsizetype(range.length));
        auto result = std::dynamic_pointer_cast<MRWorkout>(objectClass().createInstance());
        // The class factory is asked first so that cutting a lap yields a lap again. With this
        // plain fallback, the casts to MRWorkoutLap further down would give null.
        if (!result)
            result = std::make_shared<MRWorkout>();
        // The points belong to this workout: the new one works on clones.
        result->initWithWorkoutPoints(part.last()->owner() ? workoutPointsClonedFromWorkoutPoints(part) : part);
        result->copyPropertiesFromObject(this);
        // Set after the properties are copied, so that this value stands. A cut that drops the
        // beginning starts at its first remaining point; one that keeps the beginning keeps this
        // workout's own start time.
        result->setStartTime(first > 0 ? part.first()->time() : const_cast<MRWorkout *>(this)->startTime());
        return result;
    }

    Laps collected;
    std::size_t begin = 0;
    for (const auto &lap : _laps) {
        const std::size_t n = std::size_t(lap->primitiveTrackPoints().size());
        // The indexes first and last count through the points of all laps, and begin is the index
        // of this lap's first point. With two laps of 5 points, the range {0, 7} has last = 6: the
        // first lap is copied whole, and the second, with begin = 5, is cut to its first 2 points.
        if (n > 0 && begin >= first && begin + n - 1 <= last) {
            collected.append(std::static_pointer_cast<MRWorkoutLap>(lap->copy()));
        } else if (n > 0 && begin < last && last < begin + n - 1) {
            // The range ends inside this lap (and so began at 0).
            auto part = std::dynamic_pointer_cast<MRWorkoutLap>(lap->subWorkoutWithRange(NSMakeRange(0, last - begin + 1)));
            if (!HVAssert(part != nullptr))
                return nullptr;
            collected.append(part);
            break;
        } else if (n > 0 && begin < first && first < begin + n - 1) {
            // The range begins inside this lap (and so runs to the end).
            auto part =
                std::dynamic_pointer_cast<MRWorkoutLap>(lap->subWorkoutWithRange(NSMakeRange(first - begin, n - (first - begin))));
            if (!HVAssert(part != nullptr))
                return nullptr;
            collected.append(part);
        }
        begin += n;
    }
    auto result = workout();
    result->copyPropertiesFromObject(this);
    result->setLaps(collected);
    if (first > 0) {
        // The offset is the distance at the first kept point of this workout, so the remaining
        // course counts from 0 again. The points changed here are those of the copied laps, not
        // this workout's.
        const double offset = points.at(qsizetype(first))->distance();
        for (const auto &point : result->workoutPoints())
            point->setDistance(point->distance() - offset);
        result->flush();
    }
    return result;
}

// Both ends count: with points at 0, 100 and 200, a call with 100 and 200 takes the last two.
// Points are taken across laps into one flat list, and no distance is shifted here. The result is
// null when no point lies in the stretch or when end is before start.
std::shared_ptr<MRWorkout> MRWorkout::subWorkoutFromDistance(double start, double end) const
{
    if (!HVAssert(end - start >= 0))
        return nullptr;
    TrackPoints part;
    for (const auto &point : workoutPoints()) {
        const double d = point->distance();
        if (start <= d && d <= end)
            part.append(point);
    }
    if (part.isEmpty())
        return nullptr;
    return MRWorkout::workoutWithWorkoutPoints(part);
}

// The point at index itself goes in both cases. Of 10 points with index 3, edge 0 keeps 4 to 9 and
// every other edge value keeps 0 to 2. Both ranges touch an end of the workout, as
// subWorkoutWithRange() demands.
std::shared_ptr<MRWorkout> MRWorkout::trimmedWorkoutAtIndex(std::size_t index, int edge) const
{
    const std::size_t count = std::size_t(workoutPoints().size());
    if (!HVAssertLess(index, count))
        return nullptr;
    // Nothing is left after the last point or before the first: no workout.
    if (edge == 0) {
        if (index + 1 > count - 1)
            return nullptr;
        return subWorkoutWithRange(HVMakeRangeWithAbsolute(index + 1, count - 1));
    }
    // Also keeps index - 1 from wrapping round, as the index is unsigned.
    if (index == 0)
        return nullptr;
    return subWorkoutWithRange(HVMakeRangeWithAbsolute(0, index - 1));
}

// The laps passed in are themselves given points, start distance and round, and then go into the
// new workout; they are not copied. A null result can come after earlier laps were already filled.
std::shared_ptr<MRWorkout> MRWorkout::workoutSplittedForLaps(const Laps &laps)
{
    // No lap splits nothing; a recording held as values stays so.
    if (laps.isEmpty())
        return nullptr;
    Laps sorted = laps;
    // Laps must be handled in order of time, because each takes its points from where the one
    // before stopped. Only the copied list is sorted; laps with equal start times keep the order
    // they were passed in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::shared_ptr<MRWorkoutLap> &a, const std::shared_ptr<MRWorkoutLap> &b) {
                         return a->startTime() < b->startTime();
                     });
    const TrackPoints points = workoutPoints();
    const double start = startTime();
    const double end = start + duration();
    std::size_t next = 0;
    std::uint64_t number = 1;
    Laps result;
    for (const auto &lap : std::as_const(sorted)) {
        const double lapStart = lap->startTime();
        // Laps that start outside the recording are passed over without using up a number, so the
        // rounds of the result run 1, 2, 3 without gaps.
        if (lapStart < start || lapStart > end)
            continue;
        // The index next is that of the first point no lap has taken yet. Once a lap has taken the
        // last point, a further lap starting within the recording finds none here, and the whole
        // split is given up.
        const auto startTrackPoint = next < std::size_t(points.size()) ? points.at(qsizetype(next)) : nullptr;
        if (!hvdebug::checkNil(startTrackPoint, false, "startTrackPoint", "", HV_CHECK_SITE(true)))
            return nullptr;
        if (!HVAssert(startTrackPoint->time() >= start - Tolerance))
            return nullptr;
        lap->setStartDistance(_laps.isEmpty() ? distanceForTrackPointAtIndex(next) : startTrackPoint->distance());
        // A lap takes the points before its end; the one that ends where the recording ends also
        // takes the recording's last point, which no later lap could hold.
        const bool endsTheRecording = std::fabs(lapStart + lap->duration() - end) < 1;
        // Lap end and recording end may differ by less than a second. With 10 points, of which the
        // first lap took 0 to 4, a second lap that ends the recording gets last = 9 and so mid(5,
        // 5).
        const std::size_t last =
            endsTheRecording ? std::size_t(points.size()) - 1 : indexOfTrackPointBeforeTime(lapStart + lap->duration());
        if (last == NSNotFound || points.isEmpty())
            return nullptr;
        // A lap that ends before the next free point gets an empty list; the comparison also keeps
        // the unsigned length from wrapping round.
        lap->setWorkoutPoints(last >= next ? points.mid(qsizetype(next), qsizetype(last - next + 1)) : TrackPoints());
        lap->setRound(number);
        result.append(lap);
        ++number;
        next = last + 1;
    }
    if (result.isEmpty())
        return nullptr;
    auto workout = MRWorkout::workout();
    workout->setName(name());
    workout->setSportActivity(sportActivity());
    workout->setLaps(result);
    HVAssert(!workout->workoutPoints().isEmpty());
    return workout;
}

// The order in the result follows the start times, not which workout is asked; with equal times
// the other one comes first. Both must have points and times, or the result is null. Laps and
// points are cloned, so both sources keep their own.
std::shared_ptr<MRWorkout> MRWorkout::workoutByAppendingWorkout(const std::shared_ptr<MRWorkout> &other)
{
    if (!hvdebug::checkNil(other, false, "other", "", HV_CHECK_SITE(true)))
        return nullptr;
    if (other->workoutPoints().isEmpty())
    {
        failCheck(HV_CHECK_SITE(true), "[other isEmpty] == 0");
        return nullptr;
    }
    if (workoutPoints().isEmpty())
    {
        failCheck(HV_CHECK_SITE(true), "[self isEmpty] == 0");
        return nullptr;
    }
    if (!other->hasTime())
    {
        failCheck(HV_CHECK_SITE(true), "[other hasTime]");
        return nullptr;
    }
    if (!hasTime())
    {
        failCheck(HV_CHECK_SITE(true), "[self hasTime]");
        return nullptr;
    }

    const auto self = sharedWorkout();
    const bool selfFirst = other->startTime() > startTime();
    const auto &earlier = selfFirst ? self : other;
    const auto &later = selfFirst ? other : self;

    auto result = workout();
    const auto lastPoint = earlier->workoutPoints().last();
    const double offset = lastPoint->hasDistance() ? lastPoint->distance() : 0;

    const auto lapOfPoints = [&](const MRWorkout &source) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(result);
        lap->setPrimitiveWorkoutPoints(workoutPointsClonedFromWorkoutPoints(source.workoutPoints()));
        lap->updateOwner();
        return lap;
    };

    Laps laps;
    if (earlier->hasLaps())
        laps = earlier->lapsAsClone();
    else
        laps.append(lapOfPoints(*earlier));
    if (later->hasLaps()) {
        // Numbering goes on after the earlier workout's laps: when that has 3, the first lap of
        // the later one becomes round 4.
        std::uint64_t number = std::uint64_t(laps.size());
        for (const auto &lap : later->lapsAsClone()) {
            lap->updateDistanceWithOffset(offset);
            lap->setRound(++number);
            laps.append(lap);
        }
    } else {
        auto lap = lapOfPoints(*later);
        lap->updateDistanceWithOffset(offset);
        laps.append(lap);
    }
    if (!HVAssert(!laps.isEmpty()))
        return nullptr;
    result->setLaps(laps);
    result->updateDuration();
    return result;
}

// ---- Changes ----

bool MRWorkout::removeWorkoutPointsAtIndexes(const HVIndexSet &indexes)
{
    if (_laps.isEmpty()) {
        TrackPoints points = primitiveTrackPoints();
        // Removal runs from the highest index down, so that the lower ones still point at the
        // right points. Indexes past the end are ignored.
        for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
            if (*it < std::size_t(points.size()))
                points.removeAt(qsizetype(*it));
        }
        setPrimitiveWorkoutPoints(points);
        // Storing the list released the old one, kept points included: take them back.
        updateOwner();
        normalizeLaps();
        return true;
    }

    bool changed = false;
    Laps remaining;
    std::size_t begin = 0;
    for (const auto &lap : std::as_const(_laps)) {
        const std::size_t n = std::size_t(lap->primitiveTrackPoints().size());
        HVIndexSet inLap;
        // Indexes count through all laps, while each lap is asked with its own: with two laps of 5
        // points, index 7 becomes 2 in the second lap. The count n is read before the removal, so
        // begin stays right for the laps that follow.
        for (auto it = indexes.lower_bound(begin); it != indexes.end() && *it < begin + n; ++it)
            inLap.insert(*it - begin);
        // A lap that would lose all its points is dropped altogether. One that had none before
        // stays, because n > 0 is required.
        if (n > 0 && inLap.size() == n) {
            changed = true;
        } else {
            if (!inLap.empty() && lap->removeWorkoutPointsAtIndexes(inLap))
                changed = true;
            remaining.append(lap);
        }
        begin += n;
    }
    if (remaining.size() < _laps.size())
        setLaps(remaining);
    if (changed) {
        flush();
        // The call stands first in the condition so that it runs even when changed is already
        // true.
        changed = normalizeLaps() || changed;
    }
    return changed;
}

void MRWorkout::updateDistanceWithOffset(double offset)
{
    const TrackPoints points = workoutPoints();
    if (!HVAssert(!points.isEmpty()))
        return;
    // The shift is relative to the present start: from 1000 to an offset of 3000, a point stored
    // at 1500 moves to 3500. Repeating the call with the same offset moves nothing. The stored
    // distance is used so that the owner's scale does not get into the points.
    const double delta = offset - _startDistance;
    for (const auto &point : points) {
        // A point without a distance stays without one.
        if (point->hasDistance())
            point->setDistance(point->storedDistance() + delta);
    }
    _startDistance = offset;
    flush();
}

void MRWorkout::clearMergedWorkoutPoints()
{
    for (const auto &point : workoutPoints()) {
        auto *workoutPoint = dynamic_cast<MRWorkoutPoint *>(point.get());
        if (workoutPoint && workoutPoint->dataType() == MRWorkoutPointDataTypeMerged)
            workoutPoint->undoMerge();
    }
    flush();
}

void MRWorkout::mergeLapWithRoute(const std::shared_ptr<MRWorkoutRoute> &route)
{
    if (route == _route)
        return;
    // Both lengths are read before anything is reset, since undoing an earlier merge and changing
    // the route alter what distance() gives.
    const double workoutDistance = distance();
    const double routeDistance = route ? route->distance() : 0;
    _fixDistance = NoValue;
    // An earlier merge must be undone before setRoute(), which stretches the workout only while it
    // has no coordinates.
    clearMergedWorkoutPoints();
    updateOwner();
    setRoute(route);
    TrackPoints points = workoutPoints();
    if (points.isEmpty()) {
        // A workout without points has only values to adapt: it takes the length of the route, or
        // 0 when the route is taken away.
        _fixDistance = routeDistance;
        return;
    }
    // The link to the route is already set at this point. A workout with positions of its own
    // keeps them and is not moved onto the route.
    if (workoutDistance == 0 || !route || hasCoordinates())
        return;

    const auto track = route->track();
    if (!HVAssertNotNil(track))
        return;
    const auto logDistances = [&] {
        platform::systemLog(QString::asprintf("rd %f, wd %f", lastDistance(track->trackPoints()), lastDistance(points)));
    };
    logDistances();
    if (!checkEqualDistances(HV_CHECK_SITE(true), courseLength(points), routeDistance, MergeDistanceAccuracy,
                             "[self distance]", "rd"))
        return;
    // A lap's points count from the start of the whole workout, its route from 0. With a start at
    // 2000 and the scale 1.02 the offset is 2040, so a point stored at 2500 reads 2550 and is
    // looked up at 510 on the route.
    const double offset = _startDistance * scale();
    for (const auto &trackPoint : std::as_const(points)) {
        auto *point = dynamic_cast<MRWorkoutPoint *>(trackPoint.get());
        if (!HVAssert(point && point->dataType() == MRWorkoutPointDataTypeGenuine))
            return;
        const double scaledDistance = point->distance();
        const GeoPoint position = track->geoPointAtDistance(scaledDistance - offset);
        if (!HVAssert(HVIsValidGeoPoint(position)))
            return;
        point->mergeWithGeoPoint(position);
        // The stretch to the route's length now lives in the points.
        point->setDistance(scaledDistance);
    }
    // The points now hold stretched distances, so leaving the scale in place would stretch them a
    // second time.
    setScale(1.0);
    flush();
    points = workoutPoints();
    logDistances();
    if (!checkEqualDistances(HV_CHECK_SITE(true), courseLength(points), routeDistance, MergeDistanceAccuracy,
                             "[self distance]", "rd"))
        return;
    HVAssert(hasCoordinates());
}

void MRWorkout::mergeWithRoute(const std::shared_ptr<MRWorkoutRoute> &route)
{
    if (!hasDistance())
        return;
    willChangeValueForKey(QStringLiteral("distance"));
    if (_laps.isEmpty()) {
        mergeLapWithRoute(route);
    } else if (route) {
        // Converts recorded metres into route metres. For 10000 m recorded on a route of 10200 m
        // it is 1.02, and a lap running from 4000 to 10000 follows the route from 4080 to 10200.
        const double ratio = route->distance() / distance();
        double sum = 0;
        for (const auto &lap : std::as_const(_laps)) {
            // Read before the lap is merged, which changes its length: sum has to stay in recorded
            // metres, because the ratio is applied to it afterwards.
            const double lapDistance = lap->distance();
            // A lap without length has no part of the route to follow: it stays as recorded.
            if (!(lapDistance > 0)) {
                lap->setStartDistance(sum * ratio);
                continue;
            }
            const auto subRoute = route->makeRouteFromDistance(sum * ratio, (sum + lapDistance) * ratio);
            if (!hvdebug::checkNil(subRoute, false, "subRoute", "", HV_CHECK_SITE(true)))
                return;
            lap->mergeWithRoute(subRoute);
            lap->setStartDistance(sum * ratio);
            lap->setDistance((sum + lapDistance) * ratio - sum * ratio);
            sum += lapDistance;
        }
    } else {
        for (const auto &lap : std::as_const(_laps)) {
            lap->mergeWithRoute(nullptr);
            const TrackPoints points = lap->workoutPoints();
            lap->setStartDistance(points.isEmpty() ? 0 : points.first()->distance());
        }
    }
    flush();
    // The workout is linked after its laps, because setRoute() decides by hasCoordinates() whether
    // to stretch the workout to the route's length.
    setRoute(route);
    didChangeValueForKey(QStringLiteral("distance"));
}

void MRWorkout::replaceLapCourseWithRoute(const std::shared_ptr<MRWorkoutRoute> &route)
{
    if (!route)
        return;
    const auto routeTrack = route->track();
    if (!routeTrack || routeTrack->trackPoints().isEmpty())
        return;
    // Dropping a linked route puts the scale back to 1 before distance() and the points are read.
    setRoute(nullptr);
    // Recorded metres per route metre, the inverse of the ratio in mergeWithRoute(). For 5000 m
    // recorded on a route of 4000 m it is 1.25, and a point at 2500 takes its place from 2000 on
    // the route.
    const double ratio = distance() / route->distance();
    const TrackPoints points = workoutPoints();
    TrackPoints replaced;
    replaced.reserve(points.size());
    const MRTrackPoint *lastTaken = nullptr;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const auto *point = dynamic_cast<const MRWorkoutPoint *>(points.at(i).get());
        if (!HVAssert(point != nullptr))
            return;
        const double d = point->distance();
        // Standing still repeats a distance: one point per place is enough.
        if (lastTaken && std::fabs(d - lastTaken->distance()) < Tolerance)
            continue;
        if (i > 0 && !HVAssert(d > 0))
            return;
        const auto routePoint = route->routePointAtDistance(d / ratio);
        if (!routePoint)
            continue;
        auto copy = point->clone();
        const double time = copy->time();
        copy->setGeoPosition(routePoint->geoPosition());
        // The recorded time is put back after the position is set, and the distance becomes the
        // route's, so the new course is measured in route metres.
        copy->setTime(time);
        copy->setDistance(routePoint->distance());
        replaced.append(copy);
        lastTaken = point;
    }
    if (replaced.isEmpty())
        return;
    // Climb and descent belonged to the old course, so they are unset together with the points
    // that are replaced.
    _ascent = NoValue;
    _descent = NoValue;
    setPrimitiveWorkoutPoints(replaced);
    updateOwner();
}

void MRWorkout::replaceCourseWithRoute(const std::shared_ptr<MRWorkoutRoute> &route)
{
    if (!hvdebug::checkNil(route, false, "route", "", HV_CHECK_SITE(true)))
        return;
    if (!(route->distance() > 0)) {
        failCheck(HV_CHECK_SITE(true), "route.distance > 0");
        return;
    }
    if (_laps.isEmpty()) {
        replaceLapCourseWithRoute(route);
        return;
    }
    willChangeValueForKey(QStringLiteral("distance"));
    const double ratio = route->distance() / distance();
    double sum = 0;
    for (const auto &lap : std::as_const(_laps)) {
        const double lapDistance = lap->distance();
        // A lap without length has no part of the route: it keeps its course.
        if (!(lapDistance > 0)) {
            lap->setStartDistance(sum);
            continue;
        }
        lap->replaceLapCourseWithRoute(route->makeRouteFromDistance(ratio * sum, ratio * (sum + lapDistance)));
        lap->setStartDistance(sum);
        lap->setDistance(ratio * (sum + lapDistance) - ratio * sum);
        sum += lapDistance;
    }
    flush();
    setRoute(route);
    // A difference is only reported here; the new course stays in place either way.
    checkEqualDistances(HV_CHECK_SITE(true), distance(), route->distance(), ReplaceDistanceAccuracy, "[self distance]",
                        "route.distance");
    didChangeValueForKey(QStringLiteral("distance"));
}

// ---- Undoable changes ----

void MRWorkout::undoableSetWorkoutPoints(const TrackPoints &points, platform::UndoManager *undoManager)
{
    if (!HVAssertNotNil(undoManager))
        return;
    // Must come before the change, as it copies the present points. Undo runs this same method,
    // which registers the state it replaces and so provides the redo.
    registerUndoOfPoints(undoManager);
    setPrimitiveWorkoutPoints(points);
    // The restored points are copies without owner: the workout takes them.
    updateOwner();
}

// A workout with laps keeps its points in the laps and takes no flat point list: undoing an
// edit of it brings back copies of its laps, and redo the laps that undo replaced.
void MRWorkout::undoableSetLaps(const Laps &laps, platform::UndoManager *undoManager)
{
    registerUndoOfPoints(undoManager);
    setLaps(laps);
}

void MRWorkout::registerUndoOfPoints(platform::UndoManager *undoManager)
{
    // The undo record holds the workout weakly, so it does not keep it alive; once the workout is
    // gone, the undo does nothing.
    const std::weak_ptr<MRWorkout> weak = sharedWorkout();
    if (_laps.isEmpty()) {
        // Clones are needed because edits such as a merge change the points in place and would
        // alter a list that merely shared them.
        const TrackPoints previous = workoutPointsAsClone();
        undoManager->prepareWithInvocationTarget(this).record([weak, previous, undoManager] {
            if (const auto self = weak.lock())
                self->undoableSetWorkoutPoints(previous, undoManager);
        });
    } else {
        const Laps previous = lapsAsClone();
        undoManager->prepareWithInvocationTarget(this).record([weak, previous, undoManager] {
            if (const auto self = weak.lock())
                self->undoableSetLaps(previous, undoManager);
        });
    }
}

void MRWorkout::undoableMergeWithRoute(const std::shared_ptr<MRWorkoutRoute> &route,
                                       platform::UndoManager *undoManager)
{
    if (!HVAssertNotNil(undoManager))
        return;
    registerUndoOfPoints(undoManager);
    mergeWithRoute(route);
}

void MRWorkout::undoableReplaceCourseWithRoute(const std::shared_ptr<MRWorkoutRoute> &route,
                                               platform::UndoManager *undoManager)
{
    if (!HVAssertNotNil(undoManager))
        return;
    registerUndoOfPoints(undoManager);
    replaceCourseWithRoute(route);
}
