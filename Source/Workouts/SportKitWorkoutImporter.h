#pragma once

#include <QList>

#include <functional>
#include <memory>

class MRWorkout;

// Reads the workouts a connected Nike+iPod holds. The reader belongs to the workout import; the
// application installs a factory when it has one, and without it no device is ever available.
class SportKitWorkoutImporter
{
public:
    using Factory = std::function<std::shared_ptr<SportKitWorkoutImporter>()>;

    virtual ~SportKitWorkoutImporter() = default;

    // A new importer from the installed factory; nullptr without one.
    static std::shared_ptr<SportKitWorkoutImporter> importer();
    static void setFactory(Factory factory);

    virtual bool isDeviceAvailable() = 0;
    virtual QList<std::shared_ptr<MRWorkout>> workouts() = 0;

    // ---- Import test cases ----

    // The most recent workout of the player, or nullptr.
    virtual std::shared_ptr<MRWorkout> lastWorkout() { return nullptr; }
};
