#pragma once

#include "WorkoutCourseImportController.h"
#include "Workouts/WorkoutImporterDelegate.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class AbstractWorkoutImporter;
class MRWorkout;
#include "NikePlusLoginViewController.h"

namespace platform {
class Error;
}

// The workout import window of every source that is not a single dropped file: the store of the
// workout-log application, the helper applications of devices and watches, workouts a document
// command has already read (the iPod, single workout documents), and importers that talk to a
// web service, for which it shows a login panel and lets the importer drive it.
class WorkoutImportController : public WorkoutCourseImportController, public WorkoutImporterDelegate
{
    Q_OBJECT

public:
    static inline const QString StringsTable = QStringLiteral("WorkoutImport");
    // The workout-log application's folder; the program cannot be found by name on this system.
    static inline const QString PaceLedgerApplicationDefaultsKey = QStringLiteral("PaceLedgerApplicationPath");

    // What updateDataSourcesWithError reads.
    enum ImportSource : qint32 {
        NoImportSource = 0,
        WorkoutLogStoreImportSource = 1,
        GarminDeviceFoldersImportSource = 2,
        SuuntoDeviceFoldersImportSource = 3,
        GarminDeviceHistoryImportSource = 4,
    };
    // The import type that source 4 reads with.
    static inline const QString GarminDeviceHistoryImportType = QStringLiteral("GarminDeviceHistoryImporter");

    static std::shared_ptr<WorkoutImportController> workoutImportControllerWithDelegate(platform::Document *delegate);

    explicit WorkoutImportController(HVWindowControllerDelegate *delegate = nullptr);
    ~WorkoutImportController() override;

    qint32 importSource() const { return _importSource; }
    virtual void setImportSource(qint32 source) { _importSource = source; }

    const std::shared_ptr<AbstractWorkoutImporter> &importer() const { return _importer; }
    void setImporter(const std::shared_ptr<AbstractWorkoutImporter> &importer);
    // Lets the importer drive the window; only the online service's importer is known.
    void openWithImporter(const std::shared_ptr<AbstractWorkoutImporter> &importer);
    void installNikePlusLoginController();
    NikePlusLoginViewController *nikePlusLoginViewController() const { return _nikePlusLoginViewController; }

    // ---- Calls of the importer that drives the window ----

    void synchronizeProgressForImporter(AbstractWorkoutImporter *importer, bool start) override;
    void openWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) override;
    void setImportWorkoutsContentWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts);

    bool updateDataSourcesWithError(platform::Error *error) override;
    QList<std::shared_ptr<MRWorkout>> readWorkoutsFromPaceLedgerStore();
    // The compiled models the application may carry, in the order they are tried.
    static QString paceLedgerModelPath(const QString &applicationPath);

    void advance(QObject *sender) override;
    void cancel(QObject *sender) override;
    void removeAllWorkoutMergesWithRoutes();
    void close() override;
    void dispose() override;

    QString localizedStringForKey(const QString &key) override;
    QWidget *contentView() override { return WorkoutCourseImportController::contentView(); }
    QString windowNibName() const override { return WorkoutCourseImportController::windowNibName(); }
    bool presentError(const platform::Error &error) override { return WorkoutCourseImportController::presentError(error); }

private:
    qint32 _importSource = NoImportSource;
    std::shared_ptr<AbstractWorkoutImporter> _importer;
    QPointer<NikePlusLoginViewController> _nikePlusLoginViewController;
};
