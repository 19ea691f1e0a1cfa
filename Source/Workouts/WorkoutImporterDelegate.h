#pragma once

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>

#include <memory>

class AbstractWorkoutImporter;
class MRWorkout;
class QWidget;

// What an importer of the service import window (the online workout service, the iPod) asks of
// the window that it drives step by step. The window lives above the importers, so they know it
// only through this.
class WorkoutImporterDelegate
{
public:
    virtual ~WorkoutImporterDelegate() = default;

    // The window's text for a key of its strings table.
    virtual QString localizedStringForKey(const QString &key) = 0;
    virtual QWidget *contentView() = 0;
    virtual QString windowNibName() const = 0;
    // Shows (start) or hides the progress of the importer's step.
    virtual void synchronizeProgressForImporter(AbstractWorkoutImporter *importer, bool start) = 0;
    virtual bool updateDataSourcesWithError(platform::Error *error) = 0;
    virtual void openWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) = 0;
    virtual bool presentError(const platform::Error &error) = 0;
};
