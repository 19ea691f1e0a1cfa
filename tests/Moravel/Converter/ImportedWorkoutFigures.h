#pragma once

#include "MRWorkout.h"
#include "MRWorkoutLap.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>

// What a device recorded, as its file states it (lap and session totals) or as the file was
// written (plain arithmetic), against the workout an importer made of it.
namespace importedworkoutfigures {

struct Lap
{
    double distance = 0; // metres
    double duration = 0; // seconds
};

struct Figures
{
    double start = 0; // seconds since the reference date
    double duration = 0;
    double movingDuration = 0;
    double distance = 0;
    QList<Lap> laps;
    qsizetype samples = 0;
    double avgHeartRate = 0;
    double maxHeartRate = 0;
};

// Seconds since the reference date of a date-time with its zone.
inline double referenceSeconds(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

inline double distanceTolerance(double metres)
{
    return std::max(10.0, 0.01 * metres);
}

inline void expectFigures(MRWorkout &workout, const Figures &expected)
{
    EXPECT_NEAR(workout.startTime(), expected.start, 1);
    EXPECT_NEAR(workout.duration(), expected.duration, 1);
    EXPECT_NEAR(workout.movingDuration(), expected.movingDuration, 1);
    EXPECT_NEAR(workout.distance(), expected.distance, distanceTolerance(expected.distance));
    EXPECT_EQ(workout.laps().size(), expected.laps.size());
    for (qsizetype i = 0; i < std::min(workout.laps().size(), expected.laps.size()); ++i) {
        const auto &lap = workout.laps().at(i);
        EXPECT_EQ(lap->round(), std::uint64_t(i + 1)) << "lap " << i + 1;
        EXPECT_NEAR(lap->distance(), expected.laps.at(i).distance, distanceTolerance(expected.laps.at(i).distance))
            << "lap " << i + 1;
        EXPECT_NEAR(lap->duration(), expected.laps.at(i).duration, 1) << "lap " << i + 1;
    }
    const MRTrack::TrackPoints points = workout.workoutPoints();
    EXPECT_EQ(points.size(), expected.samples);
    // A sample sits in one lap only: the workout's points follow each other in time.
    for (qsizetype i = 1; i < points.size(); ++i)
        if (!(points.at(i)->time() > points.at(i - 1)->time())) {
            ADD_FAILURE() << "sample " << i << " does not follow sample " << i - 1 << " in time";
            break;
        }
    EXPECT_NEAR(workout.avgHeartRate(), expected.avgHeartRate, 1);
    EXPECT_NEAR(workout.maxHeartRate(), expected.maxHeartRate, 1);
}

} // namespace importedworkoutfigures
