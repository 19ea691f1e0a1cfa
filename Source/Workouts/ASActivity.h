#pragma once

#include "Platform/Foundation/Date.h"

#include <memory>

class ASSportDiary;
class MRWorkout;

// One entry of the training diary's activity store: a training with its recorded workout.
// Only what the exchange converter reads of it is declared here; the store's entity class
// provides it.
class ASActivity
{
public:
    virtual ~ASActivity() = default;

    // The recorded workout, or nullptr when the entry has none.
    virtual std::shared_ptr<MRWorkout> workout() const = 0;
    // The diary the entry belongs to, or nullptr.
    virtual std::shared_ptr<ASSportDiary> belongsToSportDiary() const = 0;
    // When the training took place.
    virtual platform::Date date() const = 0;
};
