/*
 * Turns the totals gathered for a run of laps into one workout with its route, and opens the
 * collection for the laps that follow. workoutForWorkoutCollection() first writes the averages
 * into the collection it is given, then builds the workout from the points or, without points,
 * from the totals. splitWorkoutCollection() carries over just the name and the lap numbering.
 */
#include "MRGPXExchange.h"

#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutCollection.h"

#include "HVObservableObject.h"

#include <cmath>

// Helpers under a name of their own: the sources of a target are compiled in batches.
namespace {
namespace workoutcollection {

// Shorter recordings are no workout.
constexpr double CollectionMinimumDistance = 100;

} // namespace workoutcollection
} // namespace

std::shared_ptr<MRWorkout> MRGPXExchange::workoutForWorkoutCollection(MRWorkoutCollection &collection) const
{
    using namespace workoutcollection;
    if (collection.numLaps == 0)
        return nullptr;
    // The averages are plain means per lap, not weighted by length: laps at 140 and 160 bpm give
    // 150 however long each one was.
    const double laps = double(collection.numLaps);
    collection.avgHeartRateBpm = collection.sumAvgHeartRateBpm / laps;
    collection.avgCadence = collection.sumCadence / laps;
    collection.avgSpeed = collection.sumAvgSpeed / laps;

    std::shared_ptr<MRWorkout> workout;
    if (!collection.workoutPoints.isEmpty()) {
        workout = MRWorkout::workoutWithWorkoutPoints(collection.workoutPoints);
    } else {
        workout = MRWorkout::workout();
        workout->setDistance(collection.distanceMeters);
        workout->setStartTime(collection.date ? collection.date->timeIntervalSinceReferenceDate() : 0);
        workout->setDuration(collection.totalTimeSeconds);
    }
    // A distance that is not a number passes no comparison, so it is refused by name.
    const double distance = workout->distance();
    if (!std::isfinite(distance) || distance < CollectionMinimumDistance)
        return nullptr;
    workout->setIdentifier(HVObservableObject::generatedIdentifierForObject(workout.get()));

    // Only positive totals replace what the workout already holds, so a zero leaves values that
    // came from its points alone.
    if (collection.totalCalories > 0)
        workout->setCalories(collection.totalCalories);
    if (collection.maxSpeed > 0)
        workout->setMaxSpeed(collection.maxSpeed);
    if (collection.avgSpeed > 0)
        workout->setAvgSpeed(collection.avgSpeed);
    if (collection.avgHeartRateBpm > 0)
        workout->setAvgHeartRate(collection.avgHeartRateBpm);
    if (collection.maxHeartRateBpm > 0)
        workout->setMaxHeartRate(collection.maxHeartRateBpm);
    if (collection.ascent > 0)
        workout->setAscent(collection.ascent);
    if (collection.descent > 0)
        workout->setDescent(collection.descent);

    // The test is for null, not for empty: a name that is empty but set is still taken over.
    if (!collection.name.isNull())
        workout->setName(collection.name);
    else
        workout->setDefaultNameWithPrefix(QString());

    if (auto route = MRRoute::routeWithWorkout(workout)) {
        route->setIdentifier(HVObservableObject::generatedIdentifierForObject(route.get()));
        route->setWorkout(workout);
    }
    return workout;
}

MRWorkoutCollection MRGPXExchange::splitWorkoutCollection(const MRWorkoutCollection &collection) const
{
    using namespace workoutcollection;
    MRWorkoutCollection next;
    next.name = collection.name;
    // Numbering goes on without a gap: a first lap of 1 with 3 laps gives 4.
    next.firstLap = collection.firstLap + collection.numLaps;
    // Counting from one also gives the averaging above a divisor other than zero.
    next.numLaps = 1;
    return next;
}
