#pragma once

#include "MRRouteItemBrowser.h"

#include "Converter/MRImportResult.h"

#include <QString>

namespace platform {
class Error;
}

// The workout course import pane: workouts and their courses read from a file, a device or an
// import dictionary, to be entered into the diary or the network.
class WorkoutCourseImportController : public MRRouteItemBrowser
{
public:
    virtual void setDelegate(MyDocument *delegate) = 0;
    virtual void setImportType(const QString &importType) = 0;
    virtual void setImportContext(const QString &path) = 0;
    virtual bool updateDataSourceWithFile(const QString &path, platform::Error *error) = 0;
    // Adds an import item for each workout of the dictionary to the open pane.
    virtual void addRouteItemsWithImportDict(const MRImportResult &importDict) = 0;
};
