/*
 * Converts the workout to and from a variant and keeps it through key-value access, with no member
 * field of its own.
 */
#include "ASStoredWorkout.h"

#include "MRWorkout.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace {

// Stored data is found by this text, so changing it would leave existing workouts unread.
const QString StoredWorkoutKey = QStringLiteral("workout");

const auto aSStoredWorkoutRegistration =
    platform::ClassRegistration<ASStoredWorkout, ASWorkoutSummary>(QStringLiteral("ASStoredWorkout"));

} // namespace

std::shared_ptr<MRWorkout> ASStoredWorkout::workout() const
{
    return platform::objectFromVariant<MRWorkout>(valueForKey(StoredWorkoutKey));
}

void ASStoredWorkout::setWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    setValueForKey(platform::toVariant(workout), StoredWorkoutKey);
}
