#include "MRTCXTrackPoints.h"

#include "MRWorkoutCollection.h"
#include "MRWorkoutPoint.h"

#include "GeoUtils.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

// Helpers under a name of their own: the sources of a target are compiled in batches.
namespace {
namespace tcxtrackpoints {

using Trackpoint = TCXTrackpoint;

// Values below this magnitude count as not given.
constexpr double PointPresence = 0.00001;
// Farther than once around the earth, faster than light: a device's garbage.
constexpr double PointMaximumDistance = 40076592;
constexpr double PointMaximumSpeed = 299792458;
// Steps shorter than these add only noise; jumps this long are gaps, not movement.
constexpr double PointMinimumStep = 0.01;
constexpr double PointMinimumInterval = 1.0;
constexpr double PointMaximumStep = 60000;
// How far a course point may lie from the course's first time, and the longest pause in it.
constexpr double CourseTimeReach = 43200;
constexpr double CourseMaximumPause = 10800;

std::uint64_t unsignedValue(std::int64_t value)
{
    return value > 0 ? std::uint64_t(value) : 0;
}

// Watts as a double cut to whole watts; a negative or absurd value is no power.
std::uint64_t wholeWatts(double watts)
{
    if (!(watts > 0) || watts >= double(std::numeric_limits<std::uint32_t>::max()))
        return 0;
    return std::uint64_t(watts);
}

std::uint64_t heartRateOf(const Trackpoint &point)
{
    return unsignedValue(point.heartRate != 0 ? point.heartRate : point.heartRateElement);
}

std::uint64_t cadenceOf(const Trackpoint &point)
{
    return unsignedValue(std::max(point.cadence, point.runCadence));
}

// A workout keeps altitudes in single precision, as the devices measure them.
double altitudeOf(const Trackpoint &point)
{
    return double(float(point.altitude.value_or(0)));
}

} // namespace tcxtrackpoints
} // namespace

MRTrack::TrackPoints MRTCXTrackPoints::activityLapPoints(const TCXLap &lap,
                                                         const std::shared_ptr<MRWorkoutPoint> &lastLapWorkoutPoint)
{
    using namespace tcxtrackpoints;
    const QString &lapStart = lap.startTimeText;
    if (lap.trackpoints.isEmpty()) {
        HVTrace(QStringLiteral("#filter empty lap %1").arg(lapStart));
        return {};
    }

    // Parse pass: every point that is not garbage, with the counts the verdicts need.
    QList<std::shared_ptr<MRWorkoutPoint>> parsed;
    parsed.reserve(lap.trackpoints.size());
    qsizetype positioned = 0, timed = 0, measured = 0;
    // The first point and the points without distance right after it.
    QList<std::shared_ptr<MRWorkoutPoint>> leadingRun;
    for (const Trackpoint &trackpoint : lap.trackpoints) {
        // What is absent or no number reads as 0, as nothing given.
        const double longitude = trackpoint.longitude.value_or(0), latitude = trackpoint.latitude.value_or(0);
        const double altitude = altitudeOf(trackpoint), time = trackpoint.time.value_or(0);
        const double speed = trackpoint.speed.value_or(0), distance = trackpoint.distance.value_or(0);
        GeoPoint position = HVZeroGeoPoint;
        if (std::abs(longitude) >= PointPresence)
            position.lon = longitude;
        if (std::abs(latitude) >= PointPresence)
            position.lat = latitude;
        if (position.lon != HVGeoZeroLongitude || position.lat != HVGeoZeroLatitude)
            ++positioned;
        if (std::abs(altitude) >= PointPresence)
            position.alt = altitude;
        if (std::abs(time) >= PointPresence)
            position.time = time;
        if (std::abs(speed) >= PointPresence)
            position.speed = speed;
        if (distance > PointMaximumDistance || speed > PointMaximumSpeed)
            continue;
        position.distance = !parsed.isEmpty() && distance == 0 ? MRTrackPoint::NoDistance : distance;

        auto point = MRWorkoutPoint::workoutPointWithGeoPoint(position);
        point->setHeartRate(heartRateOf(trackpoint));
        point->setCadence(cadenceOf(trackpoint));
        point->setPower(wholeWatts(trackpoint.watts.value_or(0)));

        if (parsed.isEmpty())
            leadingRun.append(point);
        else if (!point->hasDistance() && !leadingRun.isEmpty() && leadingRun.last() == parsed.last())
            leadingRun.append(point);
        parsed.append(point);
        timed += point->time() > 0;
        measured += point->distance() > 0;
    }
    if (parsed.isEmpty()) {
        HVTrace(QStringLiteral("#filter lap %1 empty %2").arg(lapStart, QStringLiteral("decodeWorkoutpoints")));
        return {};
    }

    // What the lap's majority says can be trusted.
    const qsizetype third = parsed.size() / 3;
    const bool positionsTrusted = positioned > third;
    const bool distancesTrusted = measured > third;
    const bool timesTrusted = timed > third;
    const bool timesAndDistancesTrusted = distancesTrusted && timesTrusted;
    if (positioned >= 3 && !positionsTrusted)
        HVTrace(QString::asprintf("#filter coordinates from lap %s (%d/%d)", qUtf8Printable(lapStart), int(positioned),
                                  int(parsed.size())));
    if (!positionsTrusted && !timesAndDistancesTrusted) {
        HVTrace(QString::asprintf("hasCoordinates %d (%ld/%ld)", int(positionsTrusted), long(positioned),
                                  long(parsed.size())));
        HVTrace(QString::asprintf("%s: %d", "hasCoordinates", int(positionsTrusted)));
        HVTrace(QString::asprintf("%s: %d", "hasTimeAndDistance", int(timesAndDistancesTrusted)));
        HVTrace(QStringLiteral("#filter lap %1").arg(lapStart));
        return {};
    }

    std::shared_ptr<MRWorkoutPoint> previous = lastLapWorkoutPoint;
    if (positionsTrusted && previous && !previous->hasCoordinates())
        previous = nullptr;
    // A device that starts recording before it has a fix writes the first points without
    // distance: the run collapses into its first point, placed where the run ends.
    QSet<const MRWorkoutPoint *> mergedAway;
    if (timesAndDistancesTrusted && leadingRun.size() > 1) {
        const auto &first = leadingRun.first();
        GeoPoint position = leadingRun.last()->geoPosition();
        position.time = first->time();
        position.distance = first->storedDistance();
        first->setGeoPosition(position);
        for (qsizetype i = 1; i < leadingRun.size(); ++i)
            mergedAway.insert(leadingRun[i].get());
    }

    // Keep pass.
    MRTrack::TrackPoints kept;
    kept.reserve(parsed.size());
    std::shared_ptr<MRWorkoutPoint> lastDropped;
    for (const auto &point : parsed) {
        if (mergedAway.contains(point.get()))
            continue;
        if (positionsTrusted && !point->hasCoordinates()) {
            lastDropped = point;
            continue;
        }
        if (!distancesTrusted && point->hasDistance())
            point->setDistance(MRTrackPoint::NoDistance);
        if (!timesTrusted && point->time() != 0)
            point->setTime(0);
        if (!positionsTrusted && point->hasCoordinates()) {
            GeoPoint position = point->geoPosition();
            position.lon = HVGeoZeroLongitude;
            position.lat = HVGeoZeroLatitude;
            point->setGeoPosition(position);
        }
        if (timesAndDistancesTrusted && previous && (!point->hasDistance() || !point->hasTime()))
            continue;
        if (previous && positionsTrusted && (!point->hasDistance() || !distancesTrusted))
            point->setDistance(previous->distance() + point->distanceToGeoPoint(previous->geoPosition()));
        if (!lastLapWorkoutPoint && !previous && positionsTrusted)
            point->setDistance(0);
        if (lastDropped) {
            if (point->heartRate() == 0 && lastDropped->heartRate() != 0)
                point->setHeartRate(lastDropped->heartRate());
            if (point->cadence() == 0 && lastDropped->cadence() != 0)
                point->setCadence(lastDropped->cadence());
            lastDropped = nullptr;
        }
        if (!previous) {
            kept.append(point);
            previous = point;
            continue;
        }

        const double timeStep = point->time() - previous->time();
        const double positionStep = positionsTrusted ? point->distanceToGeoPoint(previous->geoPosition()) : 0;
        const double distanceStep = point->distance() - previous->distance();
        const double step = positionsTrusted ? positionStep : distanceStep;
        if (timeStep < 0) {
            HVTrace(QString::asprintf("#filter workoutPoint %p", static_cast<const void *>(point.get())));
            HVTrace(QString::asprintf("%s %p %s", "previous", static_cast<const void *>(previous.get()),
                                      qUtf8Printable(QString::number(previous->time(), 'f', 3))));
            HVTrace(QString::asprintf("%s %p %s", "current", static_cast<const void *>(point.get()),
                                      qUtf8Printable(QString::number(point->time(), 'f', 3))));
            continue;
        }
        if (positionsTrusted && positionStep < PointMinimumStep)
            continue;
        if (std::abs(timeStep) < PointMinimumInterval)
            continue;
        if (timesAndDistancesTrusted && distanceStep < PointMinimumStep)
            continue;
        if (step >= PointMaximumStep)
            continue;
        // Distances along a workout only grow; a file can still say otherwise where its
        // distances are trusted but its times are not.
        if (!(point->distance() > previous->distance())) {
            HVTrace(QString::asprintf("#filter workoutPoint %p: distance %f after %f", static_cast<const void *>(point.get()),
                                      point->distance(), previous->distance()));
            continue;
        }
        if (timeStep > 0 && point->speed() <= 0)
            point->setSpeed(step / timeStep);
        if (positionsTrusted && point->course() < 0)
            previous->setCourse(GeoUtils::angleToNorthBetweenGeoPoint(previous->geoPosition(), point->geoPosition()));
        kept.append(point);
        previous = point;
    }
    if (kept.isEmpty()) {
        HVTrace(QStringLiteral("#filter empty lap %1 %2").arg(lapStart, QStringLiteral("resultWorkoutpoints")));
        return {};
    }
    return kept;
}

MRTrack::TrackPoints MRTCXTrackPoints::coursePoints(const TCXCourse &course,
                                                    const MRWorkoutCollection &collection)
{
    using namespace tcxtrackpoints;
    if (!HVAssert(collection.previousLapDate.has_value() && "collection.previousLapDate"))
        return {};
    const double referenceTime = collection.previousLapDate->timeIntervalSinceReferenceDate();
    const std::uint64_t lapNumber = collection.currentLapNumber();
    const auto &trackpoints = course.trackpoints;
    if (trackpoints.isEmpty())
        return {};

    // The middle point tells what the course carries. Its time is read as a number: a date's
    // leading number is its year, so any date counts.
    const Trackpoint &middle = trackpoints[trackpoints.size() / 2];
    bool hasPositions = std::abs(middle.longitude.value_or(0)) >= PointPresence;
    const bool hasTimesAndDistances =
        std::abs(middle.timeNumber) >= PointPresence && std::abs(middle.distance.value_or(0)) >= PointPresence;

    MRTrack::TrackPoints kept;
    std::shared_ptr<MRWorkoutPoint> previous;
    for (const Trackpoint &trackpoint : trackpoints) {
        GeoPoint position = HVZeroGeoPoint;
        position.lon = trackpoint.longitude.value_or(0);
        position.lat = trackpoint.latitude.value_or(0);
        if (position.lon != 0 || position.lat != 0) {
            // Measuring from a point on a zero coordinate or off the globe fails; such a
            // point is no position to follow.
            if (!HVIsValidGeoPoint(position) || !HVIsValidWGSGeoPoint(position)) {
                HVTrace(QString::asprintf("#filter course point at %f, %f", position.lat, position.lon));
                continue;
            }
            hasPositions = true;
        } else if (hasPositions) {
            continue;
        } else {
            position.lon = HVGeoZeroLongitude;
            position.lat = HVGeoZeroLatitude;
        }
        position.alt = altitudeOf(trackpoint);
        position.time = trackpoint.time.value_or(0);
        position.distance = trackpoint.distance.value_or(0);
        if (std::abs(position.time - referenceTime) >= CourseTimeReach)
            continue;
        if (previous) {
            // Without positions only the first point is kept; a course whose positions begin
            // after an unpositioned first point has nothing to measure from either.
            if (!hasPositions || !previous->hasCoordinates())
                continue;
            const double positionStep = previous->distanceToGeoPoint(position);
            const double timeStep = position.time - previous->time();
            const double distanceStep = position.distance - previous->distance();
            if (timeStep > 0 && timeStep < PointMinimumInterval)
                continue;
            if (positionStep < PointMinimumStep)
                continue;
            if (hasTimesAndDistances && distanceStep < PointMinimumStep)
                continue;
            if (positionStep >= PointMaximumStep || timeStep >= CourseMaximumPause)
                continue;
        }
        auto point = MRWorkoutPoint::workoutPointWithGeoPoint(position);
        if (hasPositions)
            point->setCumulativeDistanceWithAppendTo(previous.get());
        point->setLap(lapNumber);
        point->setHeartRate(heartRateOf(trackpoint));
        point->setCadence(cadenceOf(trackpoint));
        point->setPower(unsignedValue(trackpoint.wattsInteger));
        if (trackpoint.speed.value_or(0) > 0)
            point->setSpeed(*trackpoint.speed);
        kept.append(point);
        previous = point;
    }
    return kept;
}
