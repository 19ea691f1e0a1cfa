#pragma once

#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include <QList>

#include <memory>

namespace workouttest {

using TrackPoints = MRTrack::TrackPoints;

// 2020-01-01 00:00:00 UTC in seconds since 2001: a start on a whole second.
inline constexpr double T0 = 599616000.0;

// A sample without coordinates at T0 + seconds, with a distance (metres, unset when negative)
// and a heart rate.
inline std::shared_ptr<MRWorkoutPoint> sample(double seconds, double distance = -1, std::uint64_t heartRate = 0)
{
    auto point = MRWorkoutPoint::workoutPoint();
    point->setTime(T0 + seconds);
    if (distance >= 0)
        point->setDistance(distance);
    point->setHeartRate(heartRate);
    return point;
}

// n samples one second apart from T0 + start, at 3 m/s from the distance at start.
inline TrackPoints samples(int n, double start = 0)
{
    TrackPoints points;
    for (int i = 0; i < n; ++i)
        points.append(sample(start + i, 3 * (start + i)));
    return points;
}

// A workout with laps of the given point counts, its samples one second apart at 3 m/s.
inline std::shared_ptr<MRWorkout> workoutWithLaps(const QList<int> &counts)
{
    auto workout = MRWorkout::workout();
    MRWorkout::Laps laps;
    double start = 0;
    std::uint64_t round = 0;
    for (int n : counts) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        lap->setPrimitiveWorkoutPoints(samples(n, start));
        lap->setRound(++round);
        laps.append(lap);
        start += n;
    }
    workout->setLaps(laps);
    return workout;
}

inline QList<int> lapSizes(const MRWorkout &workout)
{
    QList<int> sizes;
    for (const auto &lap : workout.laps())
        sizes.append(int(lap->workoutPoints().size()));
    return sizes;
}

inline QList<double> times(const TrackPoints &points)
{
    QList<double> result;
    for (const auto &point : points)
        result.append(point->time() - T0);
    return result;
}

inline QList<double> distances(const TrackPoints &points)
{
    QList<double> result;
    for (const auto &point : points)
        result.append(point->distance());
    return result;
}

} // namespace workouttest
