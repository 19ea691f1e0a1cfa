#pragma once

#include "Platform/Foundation/Date.h"

#include <QString>
#include <QVariant>

#include <memory>

class ASSportDiary;
class MRRoute;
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
    // The title the diary shows; empty when the entry has none.
    virtual QString title() const { return {}; }
    // The distance in metres as the store keeps it (a number), or nothing.
    virtual QVariant distance() const { return {}; }
    // The duration in seconds, or nothing when none was recorded.
    virtual QVariant duration() const { return {}; }

    // ---- Developer test cases: route network editing ----

    // The route the entry was trained on, or nullptr when it has none.
    virtual std::shared_ptr<MRRoute> route() const { return nullptr; }
};
