/*
 * Implements a lap as a workout that leans on the workout owning it: scale and sport kind are
 * asked of the owner, and the points are handed to it. The owner is locked afresh on each call, so
 * every use also handles its absence.
 */
#include "MRWorkoutLap.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace {

const auto mrWorkoutLapRegistration = platform::ClassRegistration<MRWorkoutLap, MRWorkout>(QStringLiteral("MRWorkoutLap"))
                                          .property("round", &MRWorkoutLap::round, &MRWorkoutLap::setRound)
                                          .property("intensity", &MRWorkoutLap::intensity, &MRWorkoutLap::setIntensity);

} // namespace

MRWorkoutLap::MRWorkoutLap()
{
    // The workout's initialisation named the identifier after the workout class.
    setIdentifier(QString());
    // An identifier is generated only while there is none, hence the clearing first.
    updateIdentifier();
}

MRWorkoutLap::MRWorkoutLap(const std::shared_ptr<MRWorkout> &owner)
    : MRWorkoutLap()
{
    _owner = owner;
}

MRWorkoutLap::~MRWorkoutLap()
{
    MRWorkoutLap::dispose();
}

std::shared_ptr<MRWorkoutLap> MRWorkoutLap::workoutLapWithOwner(const std::shared_ptr<MRWorkout> &owner)
{
    return std::make_shared<MRWorkoutLap>(owner);
}

std::shared_ptr<MRWorkoutLap> MRWorkoutLap::workoutWithWorkoutPoints(const TrackPoints &points)
{
    auto lap = std::make_shared<MRWorkoutLap>();
    lap->initWithWorkoutPoints(
        !points.isEmpty() && points.last()->owner() ? workoutPointsClonedFromWorkoutPoints(points) : points);
    return lap;
}

double MRWorkoutLap::absoluteEndTime()
{
    const auto workout = owner();
    // A workout starting at 1000 with a lap starting at 1600 and lasting 300 gives 1600 − 1000 +
    // 300 = 900. Without an owner nothing is subtracted.
    return startTime() - (workout ? workout->startTime() : 0) + duration();
}

double MRWorkoutLap::absoluteEndDistance()
{
    return startDistance() + distance();
}

double MRWorkoutLap::scale() const
{
    const auto workout = owner();
    return workout ? workout->scale() : MRWorkout::scale();
}

void MRWorkoutLap::setScale(double scale)
{
    if (const auto workout = owner())
        workout->setScale(scale);
    // The lap keeps the value too, since scale() falls back to it once the owner is gone.
    MRWorkout::setScale(scale);
}

std::uint64_t MRWorkoutLap::sportActivity() const
{
    const auto workout = owner();
    return workout ? workout->sportActivity() : 0;
}

void MRWorkoutLap::updateOwner()
{
    setTrackPointsOwner(owner());
}

double MRWorkoutLap::movingDuration()
{
    if (_intensity == IntensityResting)
        return 0;
    return MRWorkout::movingDuration();
}

std::shared_ptr<MRTrack> MRWorkoutLap::copy() const
{
    auto copy = std::static_pointer_cast<MRWorkoutLap>(MRWorkout::copy());
    copy->_round = _round;
    copy->_owner = _owner;
    // Runs after the owner is set, because it passes owner() on to the copied points.
    copy->updateOwner();
    return copy;
}

void MRWorkoutLap::dispose()
{
    if (isDisposed())
        return;
    _owner.reset();
    MRWorkout::dispose();
}
