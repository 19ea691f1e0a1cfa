#pragma once

#include "ASWorkoutSummary.h"

#include <memory>

class MRWorkout;

// The recorded workout of one diary entry, kept as its keyed archive, with its own copy of the
// summary values.
class ASStoredWorkout : public ASWorkoutSummary
{
public:
    // The workout, decoded from the store on first read; nullptr when none is stored or the
    // stored data does not decode.
    std::shared_ptr<MRWorkout> workout() const;
    void setWorkout(const std::shared_ptr<MRWorkout> &workout);
};
