#pragma once

#include "MRRouteItemBrowser.h"

#include <QList>
#include <QString>

#include <memory>

class MRWorkout;

namespace platform {
class Error;
}

// The workout import pane: workouts read from a file, to be merged into the diary.
class WorkoutImportController : public MRRouteItemBrowser
{
public:
    static inline const QString FileImportType = QStringLiteral("file");

    // The document the pane reports to; nullptr lets it go.
    virtual void setDelegate(MyDocument *delegate) = 0;
    virtual void setImportType(const QString &importType) = 0;
    // The file the pane reads its workouts from.
    virtual void setImportContext(const QString &path) = 0;
    // Reads another file into the open pane; false with the error when it cannot.
    virtual bool updateDataSourceWithFile(const QString &path, platform::Error *error) = 0;

    // Where the pane reads its workouts from, instead of a file.
    enum ImportSource : unsigned long {
        WorkoutLogStoreImportSource = 1,
        GarminDeviceFoldersImportSource = 2,
        SuuntoDeviceFoldersImportSource = 3,
    };
    virtual void setImportSource(unsigned long source) = 0;
    // Opens the pane for the document with workouts read elsewhere (a device), instead of a file.
    virtual void openWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) = 0;
};
