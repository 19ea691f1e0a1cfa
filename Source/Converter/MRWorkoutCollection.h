#pragma once

#include "MRTrack.h"

#include "Platform/Foundation/Date.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class MRWorkoutPoint;

// The laps of one recorded workout as a reader gathers them, before it knows whether the laps
// belong together. The converter turns a collection into a workout
// (MRGPXExchange::workoutForWorkoutCollection) and goes on with a split-off one
// (MRGPXExchange::splitWorkoutCollection). A collection belongs to the one reading call that
// made it.
struct MRWorkoutCollection
{
    QString name; // null for none
    // The number, from 0 within the file, of the collection's first lap.
    std::uint64_t firstLap = 0;
    std::uint64_t numLaps = 0;
    // The start of a workout made without points.
    std::optional<platform::Date> date;
    // The time anchor set by the readers: the start of the first lap or point.
    std::optional<platform::Date> previousLapDate;
    // In time order.
    MRTrack::TrackPoints workoutPoints;
    std::shared_ptr<MRWorkoutPoint> previousWorkoutPoint;
    double totalTimeSeconds = 0;
    double distanceMeters = 0;
    double totalCalories = 0;
    double sumAvgSpeed = 0;
    double avgSpeed = 0;
    double maxSpeed = 0;
    double sumAvgHeartRateBpm = 0;
    double avgHeartRateBpm = 0;
    double maxHeartRateBpm = 0;
    double sumCadence = 0;
    double avgCadence = 0;
    double maxCadence = 0;
    double ascent = 0;
    double descent = 0;

    // The lap number that the points of the lap at hand get.
    std::uint64_t currentLapNumber() const { return firstLap + numLaps - 1; }
};
