#pragma once

#include "MRRouteItemBrowser.h"

#include "Converter/MRImportResult.h"

#include <QString>

#include <functional>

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

    // Whether one of the pane's data sources can deliver GPS data: NO only when the helper
    // chosen to be launched is the Garmin device agent and none of the devices it finds holds
    // GPS data. The application installs how that is found out; without it, YES.
    using DataSourceGPSDataProbe = std::function<bool()>;
    static bool hasDataSourceGPSData()
    {
        const DataSourceGPSDataProbe &probe = dataSourceGPSDataProbe();
        return !probe || probe();
    }
    static void setDataSourceGPSDataProbe(DataSourceGPSDataProbe probe) { dataSourceGPSDataProbe() = std::move(probe); }

private:
    static DataSourceGPSDataProbe &dataSourceGPSDataProbe()
    {
        static DataSourceGPSDataProbe probe;
        return probe;
    }
};
