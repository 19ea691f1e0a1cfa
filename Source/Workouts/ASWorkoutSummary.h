#pragma once

#include "ActivityStoreObject.h"

#include "GeoUtils.h"

#include <memory>

class MRTrack;
class MRWorkout;

// The summary values that a diary entry and its stored workout both keep (title, date, laps,
// duration, distance, heart rate, speed, calories, climb, cadence, power) and the geographic
// bounds, kept in the additional property "geoBounds" as "minLon,minLat,maxLon,maxLat" with six
// decimals. Abstract: only entries and stored workouts are inserted. A new summary starts at the
// time of insertion with one lap.
class ASWorkoutSummary : public ActivityStoreObject
{
public:
    // HVZeroGeoRect when none is kept; only longitudes and latitudes come back.
    GeoRect geoBounds() const;
    // Kept with the smaller longitude and latitude first.
    void setGeoBounds(const GeoRect &bounds);
    // Whether the bounds describe a real area.
    bool hasCoordinates() const;

    // Distance, ascent, descent and bounds of the track.
    virtual void updateFromTrack(const std::shared_ptr<MRTrack> &track);
    // The workout's summary: title, date, duration (only when it changed), moving duration, laps,
    // the track values, heart rate, speed, cadence, power and calories (those the workout lacks
    // become no value).
    virtual void updateFromWorkout(const std::shared_ptr<MRWorkout> &workout);

    void awakeFromInsert() override;
};
