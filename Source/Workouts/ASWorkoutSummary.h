#pragma once

#include "ActivityStoreObject.h"

// The summary values that a diary entry and its stored workout both keep (title, date, laps,
// duration, distance, heart rate, speed, calories, climb, cadence, power). Abstract: only entries
// and stored workouts are inserted. A new summary starts at the time of insertion with one lap.
class ASWorkoutSummary : public ActivityStoreObject
{
public:
    void awakeFromInsert() override;
};
