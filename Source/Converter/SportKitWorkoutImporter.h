#pragma once

#include "AbstractWorkoutImporter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MRWorkout;

// Reads the running workouts that a running sensor recorded on an iPod: finds the mounted iPod,
// copies the device's workout files into the application's "iPod Workouts" folder (so they stay
// after the iPod is gone) and reads every copied file through the exchange converter. Used
// synchronously on the main thread by one document command; a new importer each time.
class SportKitWorkoutImporter : public AbstractWorkoutImporter
{
public:
    using Factory = std::function<std::shared_ptr<SportKitWorkoutImporter>()>;
    // The root paths of the mounted removable volumes, in the system's order.
    using VolumesSource = std::function<QStringList()>;

    static inline const QString LocalFolderName = QStringLiteral("iPod Workouts");
    static inline const QString LastWorkoutFileName = QStringLiteral("lastWorkout.xml");

    SportKitWorkoutImporter();
    ~SportKitWorkoutImporter() override;

    // A new importer: the installed factory's, else a real one.
    static std::shared_ptr<SportKitWorkoutImporter> importer();
    static void setFactory(Factory factory);
    // Tests put their folder trees in place of the mounted volumes; nullptr restores them.
    static void setVolumesSource(VolumesSource source);
    static QStringList mountedRemovableVolumes();

    bool isDeviceAvailable() override;
    std::optional<QList<std::shared_ptr<MRWorkout>>> workouts() override;
    virtual std::shared_ptr<MRWorkout> lastWorkout();
    void synchronize();
    bool isiPodMountedWithMessage(bool message);
    QString pathToiPodHomeDirectory();
    QString empedsPath();
    QStringList pathesToiPodTrainigLogs();
    QString localWorkoutsPath() override;
    QString localWorkoutsPathForDevice(const QString &device);
    QString pathToTest() const { return {}; }

    bool isSynchronized() const { return _isSynchronized; }

protected:
    QString className() const override { return QStringLiteral("SportKitWorkoutImporter"); }

private:
    QList<std::shared_ptr<MRWorkout>> readLocalWorkouts();

    QString _pathToiPodHomeDirectory;
    bool _isSynchronized = false;
    std::optional<QList<std::shared_ptr<MRWorkout>>> _workouts;
    std::optional<std::shared_ptr<MRWorkout>> _lastWorkout;
};
