/*
 * Merges, cleans and measures series of recorded points, cuts them into laps, and converts between
 * workouts and routes. Cleaning begins with a survey of the whole series, which decides whether
 * coordinates, times and distances are kept, rebuilt or cleared; the window filters then apply
 * that verdict to a time range. The lap code runs such a filter once per lap, passing along the
 * points already taken and the distance covered so far. It exists twice, for point objects and for
 * samples addressed by index, and both variants have to change together. Points are held by shared
 * pointers and several methods rewrite them in place, so callers see the changes in their own
 * lists.
 */
#include "MRGPXExchange.h"

#include "HVDebug.h"
#include "LocalizedDistanceFormatter.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "MRWorkoutSamples.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Which values a series carries too rarely to trust, judged from about ten evenly spaced
// samples so that the survey costs the same for any length.
struct Survey
{
    bool sparseCoordinates = false;
    bool sparseTimes = false;
    bool sparseDistances = false;
};

// A value is sparse when at most half of the samples carry it. With 25 points the step is 2, so 13
// are looked at and half rounds down to 6: six hits are sparse, seven are not. An empty series
// comes out sparse in all three.
Survey surveyOf(const MRTrack::TrackPoints &points)
{
    // Below ten points the division would give a step of zero and the loop would never advance.
    const qsizetype step = points.size() >= 10 ? points.size() / 10 : 1;
    qsizetype samples = 0, coordinates = 0, times = 0, distances = 0;
    for (qsizetype i = 0; i < points.size(); i += step) {
        ++samples;
        coordinates += points[i]->hasCoordinates();
        times += points[i]->hasTime();
        distances += points[i]->hasDistance();
    }
    const qsizetype half = qsizetype(double(samples) * 0.5);
    return {coordinates <= half, times <= half, distances <= half};
}

// The same survey of samples held as values.
Survey surveyOf(const MRWorkoutSamples &samples)
{
    const qsizetype count = samples.count();
    const qsizetype step = count >= 10 ? count / 10 : 1;
    qsizetype surveyed = 0, coordinates = 0, times = 0, distances = 0;
    for (qsizetype i = 0; i < count; i += step) {
        ++surveyed;
        coordinates += samples.hasCoordinatesAt(i);
        times += samples.hasTimeAt(i);
        distances += samples.hasDistanceAt(i);
    }
    const qsizetype half = qsizetype(double(surveyed) * 0.5);
    return {coordinates <= half, times <= half, distances <= half};
}

// The value by which two series are sorted and cut into windows. It also decides whether samples
// without a time may be dropped from the result.
enum class MergeKey { Time, Distance };

// Sorts both series together and folds each window of neighbouring samples into one. If either
// series is empty the other is returned as it is, with the same point objects and no folding
// within it.
MRTrack::TrackPoints merged(const MRTrack::TrackPoints &first, const MRTrack::TrackPoints &second, double interval,
                            MergeKey key)
{
    // These early returns also ensure that sorted.last() below has an element to refer to.
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    // Windows shorter than a second (a metre) merge nothing worth merging: a caller's slip.
    hvdebug::compareIntegers(long(interval), 1, std::greater_equal<long long>(),
                             key == MergeKey::Time ? "timeInterval" : "distanceInterval", ">=", "1.0",
                             HV_CHECK_SITE(false));
    MRTrack::TrackPoints sorted = first + second;
    // One point of another class in either series is enough to give up merging; the second series
    // is then left out altogether.
    for (const auto &point : sorted)
        if (!dynamic_cast<MRWorkoutPoint *>(point.get()))
            return first; // only samples of workouts merge
    // Remembers by address which samples came from the first series, since the sorted list no
    // longer shows it.
    const QSet<const MRTrackPoint *> ofFirst = [&] {
        QSet<const MRTrackPoint *> set;
        for (const auto &point : first)
            set.insert(point.get());
        return set;
    }();
    const auto valueOf = [key](const MRTrackPoint &point) { return key == MergeKey::Time ? point.time() : point.distance(); };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) {
        if (valueOf(*a) != valueOf(*b))
            return valueOf(*a) < valueOf(*b);
        // On equal values the sample of the first series comes first, so it is the one cloned to
        // open a window and the other merely supplements it.
        return ofFirst.contains(a.get()) && !ofFirst.contains(b.get());
    });

    MRTrack::TrackPoints result;
    bool firstAppend = true;
    const auto append = [&](const std::shared_ptr<MRWorkoutPoint> &point) {
        if (key == MergeKey::Time) {
            result.append(point);
            return;
        }
        // When merging by distance, samples without a positive time pass only until the first
        // timed one has been added. Times of 0, 0, 5, 0, 7 leave 0, 0, 5, 7.
        if (firstAppend || point->time() > 0)
            result.append(point);
        if (point->time() > 0)
            firstAppend = false;
    };
    std::shared_ptr<MRWorkoutPoint> current;
    double windowStart = 0;
    // A window is measured from the sample that opened it, not from the latest one, and its end is
    // inclusive. With an interval of 1, values 0, 0.6, 1.0 and 1.4 give one window of the first
    // three and a new one at 1.4.
    for (const auto &point : sorted) {
        const auto *sample = static_cast<const MRWorkoutPoint *>(point.get());
        if (!current) {
            // The window collects into a clone, because supplementWith() would otherwise alter a
            // sample that belongs to the caller.
            current = sample->clone();
            windowStart = valueOf(*sample);
        } else if (valueOf(*sample) > windowStart + interval) {
            append(current);
            current = sample->clone();
            windowStart = valueOf(*sample);
        } else {
            current->supplementWith(sample);
        }
        // No later sample comes to close the last window, so it is added here.
        if (point == sorted.last())
            append(current);
    }
    return result;
}

} // namespace

MRTrack::TrackPoints MRGPXExchange::mergedWorkoutPointsTimeInterval(const MRTrack::TrackPoints &first,
                                                                    const MRTrack::TrackPoints &second, double timeInterval)
{
    return merged(first, second, timeInterval, MergeKey::Time);
}

MRTrack::TrackPoints MRGPXExchange::mergedWorkoutPointsDistanceInterval(const MRTrack::TrackPoints &first,
                                                                        const MRTrack::TrackPoints &second,
                                                                        double distanceInterval)
{
    return merged(first, second, distanceInterval, MergeKey::Distance);
}

namespace {

using PointSet = QSet<const MRTrackPoint *>;

// The cleaning of the points from `first` to `last` that lie in the time window, judged by a
// survey of the whole series. Points in `taken` belong to another lap already and are left as
// they are.
MRTrack::TrackPoints filteredWindow(MRTrack::TrackPoints::const_iterator first, MRTrack::TrackPoints::const_iterator last,
                                    const Survey &survey, double startTime, double endTime,
                                    const PointSet *taken = nullptr)
{
    MRTrack::TrackPoints kept;
    // The last point kept, not the last one visited: distances are chained over it, so dropped
    // points leave no hole in the sum.
    MRTrackPoint *previous = nullptr;
    for (auto it = first; it != last; ++it) {
        const auto &point = *it;
        // The window is tested on the recorded time, and has to be before sparse times are set to
        // 0 below. Both ends are inclusive.
        if (point->time() < startTime || point->time() > endTime)
            continue;
        if (taken && taken->contains(point.get()))
            continue;
        if (!survey.sparseCoordinates && !point->hasCoordinates())
            continue;
        // Where few points carry a distance, the few are discarded too, so that one series does
        // not mix recorded distances with rebuilt ones.
        if (survey.sparseDistances && point->hasDistance())
            point->setDistance(MRTrackPoint::NoDistance);
        if (survey.sparseTimes && point->time() != 0)
            point->setTime(0);
        bool keep = false;
        if (!survey.sparseCoordinates) {
            // The first point kept may start at any recorded distance; 0 is filled in only where
            // it has none. The lap code shifts the whole series afterwards.
            if (!previous) {
                if (!point->hasDistance())
                    point->setDistance(0);
                keep = true;
            } else if (!point->hasDistance() || survey.sparseDistances) {
                // Rebuilds the distance from the positions: with the previous point at 120 and a
                // step of 8 this one gets 128.
                point->setDistance(previous->distance() + point->stepDistanceTo(previous));
            }
        } else {
            // In a series judged to be without positions, the stray ones are overwritten so that
            // they cannot pass for a track.
            if (point->hasCoordinates()) {
                GeoPoint position = point->geoPosition();
                position.lon = HVGeoZeroLongitude;
                position.lat = HVGeoZeroLatitude;
                point->setGeoPosition(position);
            }
            // The first point in the window is kept even without a time or distance, as the later
            // ones need a predecessor.
            keep = !previous;
        }
        // Time and distance are both demanded only if the survey found both common. Otherwise the
        // test would throw out nearly everything for lacking a value that the recording hardly
        // has.
        if (!keep)
            keep = survey.sparseTimes || survey.sparseDistances || (point->hasDistance() && point->hasTime());
        if (keep) {
            kept.append(point);
            previous = point.get();
        }
    }
    return kept;
}

} // namespace

// Cleans a single window, from startTime to startTime + duration. The list returned is new but its
// points are the caller's own, with distances, times and positions possibly rewritten.
MRTrack::TrackPoints MRGPXExchange::filterWorkoutPoints(const MRTrack::TrackPoints &points, double startTime,
                                                        double duration)
{
    if (points.isEmpty())
        return {};
    return filteredWindow(points.cbegin(), points.cend(), surveyOf(points), startTime, startTime + duration);
}

// Gives each usable lap its own points, a round number and a start distance. Laps that start
// outside the workout by more than the slack, or that keep fewer than two points, are left out;
// without a workout the result is empty. The lap objects are changed in place and have to come in
// running order, as the distance is summed over them.
QList<std::shared_ptr<MRWorkoutLap>> MRGPXExchange::filteredLaps(const QList<std::shared_ptr<MRWorkoutLap>> &laps,
                                                                 const MRTrack::TrackPoints &workoutPoints,
                                                                 const std::shared_ptr<MRWorkout> &workout)
{
    QList<std::shared_ptr<MRWorkoutLap>> accepted;
    if (!workout)
        return accepted;
    const double workoutStart = workout->startTime();
    const double workoutEnd = workoutStart + workout->duration();
    // Which values the recording carries is judged once, before any lap rewrites them: a lap's
    // points get distances when its window is cut, so a survey after the first lap would find
    // distances where the device recorded none and drop the later laps of an indoor recording.
    const Survey survey = surveyOf(workoutPoints);
    // A recording is in time order: each lap then needs only its own window, found by bisection,
    // instead of a walk over the whole series per lap. Times change only when the survey finds
    // them too rare (they are then cleared), so with times kept the order holds for every lap;
    // otherwise, or out of order, every lap walks the whole series.
    bool bisect = !survey.sparseTimes;
    for (qsizetype i = 1; bisect && i < workoutPoints.size(); ++i)
        bisect = workoutPoints[i - 1]->time() <= workoutPoints[i]->time(); // a NaN time counts as out of order
    // Both ends of a window belong to it, so a sample at the very end of one lap lies in the next
    // one's window too: it stays with the lap that took it first, and its distance is shifted once.
    PointSet taken;
    double runningDistance = 0;
    for (const auto &lap : laps) {
        const double lapStart = lap->startTime();
        if (lapStart < workoutStart - LapStartSlack || lapStart > workoutEnd + LapStartSlack)
            continue;
        const double lapEnd = lapStart + lap->duration();
        auto first = workoutPoints.cbegin();
        auto last = workoutPoints.cend();
        // Bisection needs the times in order; on an unordered series it could cut off points that
        // belong to the lap. The filter tests the times again, so the two ways keep the same
        // points.
        if (bisect) {
            // The same bounds as the walk's test: a NaN end keeps every point from the start on.
            first = std::partition_point(workoutPoints.cbegin(), workoutPoints.cend(),
                                         [&](const auto &point) { return point->time() < lapStart; });
            last = std::partition_point(first, workoutPoints.cend(),
                                        [&](const auto &point) { return !(point->time() > lapEnd); });
        }
        const MRTrack::TrackPoints points = filteredWindow(first, last, survey, lapStart, lapEnd, &taken);
        // A skipped lap marks no points as taken, so a later lap can still claim them. It uses up
        // no round number either: if the second of three laps is dropped, the others become rounds
        // 1 and 2.
        if (points.size() < 2)
            continue;
        for (const auto &point : points)
            taken.insert(point.get());
        lap->setRound(std::uint64_t(accepted.size() + 1));
        lap->setStartDistance(runningDistance);
        lap->setWorkoutPoints(points);
        // Lines the lap's first point up with its start distance, whatever distance the device had
        // reached by then.
        updateDistanceForWorkoutPoints(points, lap->startDistance());
        accepted.append(lap);
        // The next lap starts where this one ends: laps of 1000 and 950 put the third at 1950.
        // Skipped laps add nothing.
        runningDistance = lap->startDistance() + lap->distance();
    }
    return accepted;
}

namespace {

// filteredWindow() over samples held as values: the indexes of the samples kept, in order.
std::vector<qsizetype> filteredSampleWindow(MRWorkoutSamples &samples, qsizetype first, qsizetype last,
                                            const Survey &survey, double startTime, double endTime,
                                            const std::vector<bool> &taken)
{
    // Indexes are returned instead of samples, so that the caller can mark them as taken and sort
    // them before copying. The samples themselves are rewritten in place on the way.
    std::vector<qsizetype> kept;
    // An index below zero means that nothing has been kept yet, the part a null pointer plays in
    // filteredWindow().
    qsizetype previous = -1;
    for (qsizetype i = first; i < last; ++i) {
        const double time = samples.timeAt(i);
        if (time < startTime || time > endTime)
            continue;
        if (taken[std::size_t(i)])
            continue;
        if (!survey.sparseCoordinates && !samples.hasCoordinatesAt(i))
            continue;
        if (survey.sparseDistances && samples.hasDistanceAt(i))
            samples.setDistanceAt(i, MRTrackPoint::NoDistance);
        if (survey.sparseTimes && samples.timeAt(i) != 0)
            samples.setTimeAt(i, 0);
        bool keep = false;
        if (!survey.sparseCoordinates) {
            if (previous < 0) {
                if (!samples.hasDistanceAt(i))
                    samples.setDistanceAt(i, 0);
                keep = true;
            } else if (!samples.hasDistanceAt(i) || survey.sparseDistances) {
                // The previous index is always one already kept, so its distance has been settled
                // before this one builds on it.
                samples.setDistanceAt(i, samples.pointDistanceAt(previous) + samples.stepDistanceAt(i, previous));
            }
        } else {
            if (samples.hasCoordinatesAt(i))
                samples.setCoordinateAt(i, HVGeoZeroLongitude, HVGeoZeroLatitude);
            keep = previous < 0;
        }
        if (!keep)
            keep = survey.sparseTimes || survey.sparseDistances || (samples.hasDistanceAt(i) && samples.hasTimeAt(i));
        if (keep) {
            kept.push_back(i);
            previous = i;
        }
    }
    return kept;
}

} // namespace

// The kept samples are returned as a set of their own, but cleaning also rewrites the distances,
// times and coordinates of the set passed in.
std::shared_ptr<MRWorkoutSamples> MRGPXExchange::filterWorkoutSamples(MRWorkoutSamples &samples, double startTime,
                                                                       double duration)
{
    if (samples.isEmpty())
        return std::make_shared<MRWorkoutSamples>();
    // With a single window there is no other lap to share with, so no sample is marked.
    const std::vector<bool> taken(std::size_t(samples.count()), false);
    return samples.samplesAtIndexes(
        filteredSampleWindow(samples, 0, samples.count(), surveyOf(samples), startTime, startTime + duration, taken));
}

QList<std::shared_ptr<MRWorkoutLap>> MRGPXExchange::filteredLaps(const QList<std::shared_ptr<MRWorkoutLap>> &laps,
                                                                 MRWorkoutSamples &samples,
                                                                 const std::shared_ptr<MRWorkout> &workout)
{
    // The walk of the point objects' filteredLaps() above, step for step.
    QList<std::shared_ptr<MRWorkoutLap>> accepted;
    if (!workout)
        return accepted;
    const double workoutStart = workout->startTime();
    const double workoutEnd = workoutStart + workout->duration();
    // Has to come before the loop, because cutting a lap's window rewrites the values that the
    // survey counts.
    const Survey survey = surveyOf(samples);
    const qsizetype count = samples.count();
    bool bisect = !survey.sparseTimes;
    for (qsizetype i = 1; bisect && i < count; ++i)
        bisect = samples.timeAt(i - 1) <= samples.timeAt(i);
    // One flag per sample by its index, doing the work of the pointer set in the other variant.
    std::vector<bool> taken(std::size_t(count), false);
    // The first index from `from` on whose sample's time fails the test, the times being in order.
    const auto bisected = [&](qsizetype from, const auto &test) {
        // The range [from, to) always holds the answer. For times 0, 10, 20, 30 and a lap starting
        // at 15 it shrinks from [0, 4) to [0, 2) to [2, 2) and yields 2. If every sample passes
        // the test, the result is count.
        qsizetype to = count;
        while (from < to) {
            const qsizetype middle = from + (to - from) / 2;
            if (test(samples.timeAt(middle)))
                from = middle + 1;
            else
                to = middle;
        }
        return from;
    };
    double runningDistance = 0;
    for (const auto &lap : laps) {
        const double lapStart = lap->startTime();
        if (lapStart < workoutStart - LapStartSlack || lapStart > workoutEnd + LapStartSlack)
            continue;
        const double lapEnd = lapStart + lap->duration();
        qsizetype first = 0;
        qsizetype last = count;
        if (bisect) {
            first = bisected(0, [&](double time) { return time < lapStart; });
            // The end is searched from the start found above and lies one past the last sample in
            // the window. The negated comparison treats an end that is not a number as no limit.
            last = bisected(first, [&](double time) { return !(time > lapEnd); });
        }
        std::vector<qsizetype> kept = filteredSampleWindow(samples, first, last, survey, lapStart, lapEnd, taken);
        if (kept.size() < 2)
            continue;
        // Has to happen while kept still holds the indexes, as it may be moved from below.
        for (const qsizetype i : kept)
            taken[std::size_t(i)] = true;
        lap->setRound(std::uint64_t(accepted.size() + 1));
        lap->setStartDistance(runningDistance);
        // The lap takes them in time order; the shift below is measured at the first one kept.
        // A device's records mostly are in order already.
        std::vector<qsizetype> sorted;
        // The place in the sorted list of the sample that was kept first, which is 0 as long as
        // the order does not change.
        qsizetype firstKept = 0;
        if (std::is_sorted(kept.cbegin(), kept.cend(),
                           [&](qsizetype a, qsizetype b) { return samples.timeAt(a) < samples.timeAt(b); })) {
            sorted = std::move(kept);
        } else {
            // Positions within kept are sorted instead of the indexes themselves, so that the
            // first one kept can be found again. Times 30, 10, 20 give the order 1, 2, 0; position
            // 0 ends up last and firstKept becomes 2.
            std::vector<qsizetype> order(kept.size());
            for (std::size_t k = 0; k < kept.size(); ++k)
                order[k] = qsizetype(k);
            std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
                return samples.timeAt(kept[std::size_t(a)]) < samples.timeAt(kept[std::size_t(b)]);
            });
            sorted.resize(kept.size());
            for (std::size_t k = 0; k < order.size(); ++k) {
                sorted[k] = kept[std::size_t(order[k])];
                if (order[k] == 0)
                    firstKept = qsizetype(k);
            }
        }
        const auto lapSamples = samples.samplesAtIndexes(sorted);
        lap->setWorkoutSamples(lapSamples);
        if (const auto held = lap->workoutSamples()) {
            // The shift goes to the samples the lap holds, not to the full recording. A lap
            // starting at 1000 whose first kept sample stands at 400 has 600 added throughout.
            held->shiftDistances(lap->startDistance() - held->pointDistanceAt(firstKept));
        }
        accepted.append(lap);
        runningDistance = lap->startDistance() + lap->distance();
    }
    return accepted;
}

// Moves a series so that its first point lies at startDistance, keeping the gaps between points.
// With a start of 1000, distances 250 and 300 become 1000 and 1050.
void MRGPXExchange::updateDistanceForWorkoutPoints(const MRTrack::TrackPoints &points, double startDistance)
{
    if (points.isEmpty())
        return;
    // Taken before the loop, since the loop changes the first point's distance as well.
    const double offset = startDistance - points.first()->distance();
    for (const auto &point : points)
        point->setDistance(point->distance() + offset);
}

// Uses the route a workout already has and builds one only if that is missing or of another class.
// Workouts that yield no route are passed over, so positions in the result need not match those in
// the input.
QList<std::shared_ptr<MRRoute>> MRGPXExchange::routesForWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) const
{
    QList<std::shared_ptr<MRRoute>> routes;
    for (const auto &workout : workouts) {
        if (auto own = std::dynamic_pointer_cast<MRRoute>(workout->route())) {
            routes.append(own);
            continue;
        }
        if (auto route = MRRoute::routeWithWorkout(workout)) {
            // Only a newly built route is linked to its workout here; one that was already there
            // is returned unchanged.
            route->setWorkout(workout);
            routes.append(route);
        }
    }
    return routes;
}

// The way back from routesForWorkouts(): a workout already attached is preferred to a new one, and
// routes that yield none are passed over.
QList<std::shared_ptr<MRWorkout>> MRGPXExchange::workoutsForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) const
{
    QList<std::shared_ptr<MRWorkout>> workouts;
    for (const auto &route : routes) {
        if (route->workout())
            workouts.append(route->workout());
        else if (auto workout = MRWorkout::workoutWithRoute(route))
            workouts.append(workout);
    }
    return workouts;
}

MRTrack::TrackPoints MRGPXExchange::lapTrackPointsForWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) const
{
    MRTrack::TrackPoints points;
    for (const auto &workout : workouts)
        points.append(workout->lapTrackPoints());
    return points;
}

// Names the points by number and distance covered, starting with _0000 at zero. The distance is
// the sum of the steps from point to point, so the list has to be in running order.
void MRGPXExchange::setNamesForLapPoints(const QList<std::shared_ptr<MRWayPoint>> &lapPoints) const
{
    double covered = 0;
    int counter = 0;
    for (qsizetype i = 0; i < lapPoints.size(); ++i) {
        if (i > 0) {
            ++counter;
            covered += lapPoints[i]->stepDistanceTo(lapPoints[i - 1].get());
        }
        // Four digits is a minimum width: 12 becomes _0012, while 10000 keeps its five digits.
        lapPoints[i]->setName(QStringLiteral("_%1 (%2)")
                                  .arg(counter, 4, 10, QLatin1Char('0'))
                                  .arg(LocalizedDistanceFormatter::stringForDouble(covered)));
    }
}

// Rewrites the distances of the points as a running sum in time order, starting from 0. The
// caller's list keeps its own order; only the points it shares are changed. The class check looks
// at the first point alone.
void MRGPXExchange::updateAggregateValuesForRoutePoints(const MRTrack::TrackPoints &routePoints) const
{
    if (routePoints.isEmpty())
        return;
    if (!HVAssert(dynamic_cast<MRRoutePoint *>(routePoints.first().get()) && "invalid class for routePoint"))
        return;
    const auto byTime = [](const auto &a, const auto &b) { return a->time() < b->time(); };
    // Recordings arrive in time order: the check spares a sorted copy of a long list.
    MRTrack::TrackPoints reordered;
    // The stable sort leaves points of equal time in their given order, which matters as the steps
    // are measured between neighbours.
    if (!std::is_sorted(routePoints.cbegin(), routePoints.cend(), byTime)) {
        reordered = routePoints;
        std::stable_sort(reordered.begin(), reordered.end(), byTime);
    }
    // An empty copy means that no sorting was needed, as the input itself is known not to be empty
    // here.
    const MRTrack::TrackPoints &sorted = reordered.isEmpty() ? routePoints : reordered;
    sorted.first()->setDistance(0);
    for (qsizetype i = 1; i < sorted.size(); ++i)
        sorted[i]->setDistance(sorted[i - 1]->distance() + sorted[i]->stepDistanceTo(sorted[i - 1].get()));
}

// Finds the point nearest to a time among points in time order. The optional index is both the
// place to start from and, on success, the place reached, so that a caller asking for rising times
// need not search from the beginning again. Null is returned if no point is later than the time
// asked for, and the index then stays as it was.
std::shared_ptr<MRTrackPoint> MRGPXExchange::workoutPointFromArray(const MRTrack::TrackPoints &points, double time,
                                                                   std::size_t *index)
{
    // Without this the size less one would wrap round to a huge unsigned number.
    if (points.isEmpty())
        return nullptr;
    const std::size_t last = std::size_t(points.size() - 1);
    // The expectations name the values as the callers know them.
    if (index
        && !hvdebug::compareIntegers(*index, last, std::less_equal<long long>(), "*startIndexRef", "<=",
                                     "[workoutPoints count]-1", HV_CHECK_SITE(false)))
        return nullptr;
    // Times are compared in whole seconds, so a series from 10.2 to 10.9 is refused, and so is one
    // of a single point.
    if (!hvdebug::compareIntegers(int(points.last()->time()), int(points.first()->time()), std::greater<long long>(),
                                  "lastWorkoutPoint.time", ">", "firstWorkoutPoint.time", HV_CHECK_SITE(false)))
        return nullptr;
    const std::size_t from = index ? *index : 0;
    for (std::size_t i = from; i <= last; ++i) {
        const auto &later = points[qsizetype(i)];
        if (later->time() <= time)
            continue;
        // The index is set to the later point even when the earlier one is returned. For times 0,
        // 10, 20 and a request for 14 the answer is the point at 10, and the index becomes 2.
        if (index)
            *index = i;
        // Points before the starting index are not considered, which also keeps i - 1 from falling
        // below zero.
        if (i > from) {
            const auto &before = points[qsizetype(i - 1)];
            // On a tie the later point wins: 15 between 10 and 20 gives the point at 20.
            if (time - before->time() < later->time() - time)
                return before;
        }
        return later;
    }
    return nullptr;
}

// Returns the points that have a real position, leaving the list passed in as it is.
MRTrack::TrackPoints MRGPXExchange::filteredWorkoutPointsWithCoordinatesFrom(const MRTrack::TrackPoints &points) const
{
    MRTrack::TrackPoints kept;
    for (const auto &point : points) {
        const GeoPoint p = point->geoPosition();
        const bool zeroPoint = p.x == 0 && p.y == 0 && p.lon == HVGeoZeroLongitude && p.lat == HVGeoZeroLatitude;
        // Both values have to be near zero: a point on the equator at longitude 10 is kept.
        const bool nullIsland = std::abs(p.lon) < 0.00001 && std::abs(p.lat) < 0.00001;
        if (!zeroPoint && !nullIsland)
            kept.append(point);
    }
    return kept;
}

// The rectangle carries latitude on its first axis and longitude on its second, in the origin as
// in the size.
CGRect MRGPXExchange::getWGS84BoundsForTrackPoints(const MRTrack::TrackPoints &points) const
{
    // The limits start inside out so that the first value seen replaces both. If no point counts,
    // they stay that way and the size comes out as -360 on both axes.
    double minLat = 180, maxLat = -180, minLon = 180, maxLon = -180;
    for (const auto &point : points) {
        // Each axis is judged by itself: a point with latitude 0 and longitude 10 widens the
        // longitudes only.
        if (std::abs(point->latitude()) > 0.000001) {
            minLat = std::min(minLat, point->latitude());
            maxLat = std::max(maxLat, point->latitude());
        }
        if (std::abs(point->longitude()) > 0.000001) {
            minLon = std::min(minLon, point->longitude());
            maxLon = std::max(maxLon, point->longitude());
        }
    }
    return CGRect{{minLat, minLon}, {maxLat - minLat, maxLon - minLon}};
}

// Puts the name of the nearest named way point in front of each route's own name, with nothing
// added in between. Routes without a start, or with no such way point in reach, keep their name.
// Calling it twice would add the prefix twice.
void MRGPXExchange::setNamesForRoutes(const QList<std::shared_ptr<MRRoute>> &routes,
                                      const QList<std::shared_ptr<MRWayPoint>> &wayPoints) const
{
    // Farther than this a way point names another place than where the route starts.
    constexpr double NamingReach = 60000;
    for (const auto &route : routes) {
        const auto start = route->startWayPoint();
        if (!start)
            continue;
        std::shared_ptr<MRWayPoint> nearest;
        double nearestDistance = NamingReach;
        for (const auto &wayPoint : wayPoints) {
            if (wayPoint->name().isEmpty())
                continue;
            const double distance = start->distanceTo(wayPoint.get());
            // The comparison is strict, so a way point exactly at the limit does not count, and of
            // two equally near ones the first in the list wins.
            if (distance < nearestDistance) {
                nearest = wayPoint;
                nearestDistance = distance;
            }
        }
        if (nearest)
            route->setName(nearest->name() + route->name());
    }
}

// Replaces the whole position of each point in place, so other lists that share these points lose
// their coordinates too.
void MRGPXExchange::removeCoordinatesFromWorkoutPoints(const MRTrack::TrackPoints &points) const
{
    for (const auto &point : points)
        point->setGeoPosition(HVZeroGeoPoint);
}
