#pragma once

#include "MRWorkout.h"

#include <cstdint>
#include <memory>

// A lap: a workout holding the points of one part of a recording, with its number and
// intensity, in the laps of the workout that owns it. The owning workout owns the points of all
// its laps, so a lap's points are scaled by the workout's scale; the lap also answers the
// workout's scale and sport kind.
//
// The lap refers to its workout weakly: the workout keeps its laps, and a lap whose workout
// went away answers sport kind 0 and its own scale.
class MRWorkoutLap : public MRWorkout
{
public:
    // Intensities set by the importers.
    static constexpr std::int32_t IntensityActive = 0;
    static constexpr std::int32_t IntensityResting = 1;

    MRWorkoutLap();
    explicit MRWorkoutLap(const std::shared_ptr<MRWorkout> &owner);
    ~MRWorkoutLap() override;

    static std::shared_ptr<MRWorkoutLap> workoutLapWithOwner(const std::shared_ptr<MRWorkout> &owner);
    // A lap of the points (cloned when the last one has an owner).
    static std::shared_ptr<MRWorkoutLap> workoutWithWorkoutPoints(const TrackPoints &points);

    std::shared_ptr<MRWorkout> owner() const { return _owner.lock(); }
    void setOwner(const std::shared_ptr<MRWorkout> &owner) { _owner = owner; }
    std::uint64_t round() const { return _round; }
    void setRound(std::uint64_t round) { _round = round; }
    std::int32_t intensity() const { return _intensity; }
    void setIntensity(std::int32_t intensity) { _intensity = intensity; }

    // Seconds after the workout's start at which the lap ends.
    double absoluteEndTime();
    // Metres: start distance plus distance.
    double absoluteEndDistance();

    double scale() const override;
    void setScale(double scale) override;
    std::uint64_t sportActivity() const override;
    // Makes the owning workout the owner of the lap's points.
    void updateOwner() override;
    // 0 for a resting lap.
    double movingDuration() override;

    // The workout's copy, with the lap's number and owner; the intensity is not carried over.
    std::shared_ptr<MRTrack> copy() const override;
    void dispose() override;

    // ---- Archive ----

    // The workout's keys, then "round"; the intensity and the owner are not archived.
    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

private:
    std::uint64_t _round = 0;
    std::int32_t _intensity = IntensityActive;
    std::weak_ptr<MRWorkout> _owner;
};
