/*
 * Fills an unsaved diary entry with the summary of a workout. setWorkout keeps the workout and
 * calls updateFromWorkout, which copies the values and leaves distance and climb to
 * updateFromTrack. The copies are not refreshed when the workout changes later; another update is
 * needed, and it overwrites edits to the copied fields, such as the title. Comment, equipment,
 * weather, identifier, route and the checked flag are not touched by an update.
 */
#include "ASImportActivity.h"

#include "HVDebug.h"
#include "MRRoute.h"
#include "MRWorkout.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>

namespace {

// Gives access by key to the plain fields, with getter and setter. setMovingDuration has two
// overloads, so the QVariant one is picked explicitly; it can also take an invalid variant,
// meaning no value, which the double overload cannot.
const auto aSImportActivityRegistration =
    platform::ClassRegistration<ASImportActivity, ASActivity>(QStringLiteral("ASImportActivity"))
        .property(QStringLiteral("checked"), &ASImportActivity::checked, &ASImportActivity::setChecked)
        .property(QStringLiteral("identifier"), &ASImportActivity::identifier, &ASImportActivity::setIdentifier)
        .property(QStringLiteral("title"), &ASImportActivity::title, &ASImportActivity::setTitle)
        .property(QStringLiteral("comment"), &ASImportActivity::comment, &ASImportActivity::setComment)
        .property(QStringLiteral("equipmentTitle"), &ASImportActivity::equipmentTitle, &ASImportActivity::setEquipmentTitle)
        .property(QStringLiteral("duration"), &ASImportActivity::duration, &ASImportActivity::setDuration)
        .property(QStringLiteral("movingDuration"), &ASImportActivity::movingDuration,
                  qOverload<const QVariant &>(&ASImportActivity::setMovingDuration))
        .property(QStringLiteral("distance"), &ASImportActivity::distance, &ASImportActivity::setDistance)
        .property(QStringLiteral("ascent"), &ASImportActivity::ascent, &ASImportActivity::setAscent)
        .property(QStringLiteral("descent"), &ASImportActivity::descent, &ASImportActivity::setDescent)
        .property(QStringLiteral("calories"), &ASImportActivity::calories, &ASImportActivity::setCalories)
        .property(QStringLiteral("avgHeartRate"), &ASImportActivity::avgHeartRate, &ASImportActivity::setAvgHeartRate)
        .property(QStringLiteral("maxHeartRate"), &ASImportActivity::maxHeartRate, &ASImportActivity::setMaxHeartRate)
        .property(QStringLiteral("avgSpeed"), &ASImportActivity::avgSpeed, &ASImportActivity::setAvgSpeed)
        .property(QStringLiteral("maxSpeed"), &ASImportActivity::maxSpeed, &ASImportActivity::setMaxSpeed)
        .property(QStringLiteral("avgCadence"), &ASImportActivity::avgCadence, &ASImportActivity::setAvgCadence)
        .property(QStringLiteral("maxCadence"), &ASImportActivity::maxCadence, &ASImportActivity::setMaxCadence)
        .property(QStringLiteral("avgPower"), &ASImportActivity::avgPower, &ASImportActivity::setAvgPower)
        .property(QStringLiteral("maxPower"), &ASImportActivity::maxPower, &ASImportActivity::setMaxPower)
        .property(QStringLiteral("numLaps"), &ASImportActivity::numLaps, &ASImportActivity::setNumLaps)
        .property(QStringLiteral("weight"), &ASImportActivity::weight, &ASImportActivity::setWeight)
        .property(QStringLiteral("weather"), &ASImportActivity::weather, &ASImportActivity::setWeather)
        .property(QStringLiteral("additionalProperties"), &ASImportActivity::additionalProperties,
                  &ASImportActivity::setAdditionalProperties);

// Keeps "not recorded" apart from a recorded 0: (false, 0) gives an invalid variant, (true, 0)
// gives 0. The caller's getter has already run by then, so the flag decides only whether its
// result is kept.
QVariant importedValueOrNothing(bool present, double value)
{
    return present ? QVariant(value) : QVariant();
}

} // namespace

ASImportActivity::ASImportActivity() = default;

void ASImportActivity::setWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    // Passing null drops the held workout but leaves the values copied from it in place.
    _workout = workout;
    if (workout)
        updateFromWorkout(workout);
}

void ASImportActivity::updateFromTrack(const std::shared_ptr<MRTrack> &track)
{
    // Without a track the earlier distance and climb stay as they are.
    if (!HVAssertNotNil(track))
        return;
    // These three are stored without a presence flag, so after the call they hold a number, even
    // if it is 0.
    _distance = track->distance();
    _ascent = track->ascent();
    _descent = track->descent();
}

void ASImportActivity::updateFromWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    if (!HVAssertNotNil(workout))
        return;
    _title = workout->name();
    _date = workout->date();
    // A duration without a value is compared as 0.
    const double current = _duration.isValid() ? _duration.toDouble() : 0.0;
    // Replaces the duration only on a real difference: a held 3600 stays for 3600.000001 and gives
    // way to 3605. An empty duration stays empty when the workout's is 0, as the difference is
    // then 0.
    if (std::fabs(workout->duration() - current) >= 1e-5)
        _duration = workout->duration();
    // Unlike the duration, this is copied without comparing.
    _movingDuration = workout->movingDuration();
    // The workout's lap count: a workout without laps is one lap.
    _numLaps = qint64(workout->numLaps());
    // A workout is passed on as a track here. The call is virtual, so a subclass that overrides
    // updateFromTrack also changes what a workout import stores.
    updateFromTrack(workout);
    // One flag covers both average and maximum, so the pair is filled or emptied together; values
    // of an earlier workout do not linger. Cadence and power below follow the same pattern.
    const bool heartRate = workout->hasHeartRate();
    _avgHeartRate = importedValueOrNothing(heartRate, workout->avgHeartRate());
    _maxHeartRate = importedValueOrNothing(heartRate, workout->maxHeartRate());
    // Speeds have no presence flag: a speed of 0 is stored as 0, not as no value.
    _avgSpeed = workout->avgSpeed();
    _maxSpeed = workout->maxSpeed();
    const bool cadence = workout->hasCadence();
    _avgCadence = importedValueOrNothing(cadence, workout->avgCadence());
    _maxCadence = importedValueOrNothing(cadence, workout->maxCadence());
    const bool power = workout->hasPower();
    _avgPower = importedValueOrNothing(power, workout->avgPower());
    _maxPower = importedValueOrNothing(power, workout->maxPower());
    _calories = importedValueOrNothing(workout->hasCalories(), workout->calories());
    // Without a diary there is no athlete to take a weight from.
    const double weight = workout->weigth();
    // A weight of 72.5 is kept; 0, a negative number, NaN and infinity all become no value. NaN
    // already fails the comparison with 0, so isfinite is there for infinity. An earlier weight is
    // cleared too.
    _weight = weight > 0 && std::isfinite(weight) ? QVariant(weight) : QVariant();
}
