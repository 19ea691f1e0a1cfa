#pragma once

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class ASHistoryPeriod;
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

    // ---- Developer checks of the store and the diary test cases ----

    // The history periods the entry is counted in.
    virtual QList<std::shared_ptr<ASHistoryPeriod>> historyPeriods() const { return {}; }
    // The stored moving duration in seconds.
    virtual void setMovingDuration(double seconds) { (void)seconds; }

    // ---- Read by the developer's selection report (selectionInfo:) ----

    virtual QString identifier() const { return {}; }
    // Seconds in motion and metres per second as the store keeps them, or nothing.
    virtual QVariant movingDuration() const { return {}; }
    virtual QVariant avgSpeed() const { return {}; }
    // The identifier of the route the entry stored, and that route when the document has it.
    virtual QString storedRouteIdentifier() const { return {}; }
    virtual std::shared_ptr<MRRoute> route() const { return nullptr; }

    // ---- route document: refreshing a route's workout ----
    // Stores the workout into the entry and brings its summary up to date.
    virtual void updateWithWorkout(const std::shared_ptr<MRWorkout> &workout) { (void)workout; }
};
