#pragma once

#include "Platform/Foundation/Object.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

// What the older per-track-point interface of the altitude service hands along with a download:
// the objects whose "altitude" is set from the answer, the service whose answer format applies
// and, when the answer cannot be read, the reason. Read and written from any thread.
class HVDownloadContext : public platform::Object
{
public:
    using ObjectList = QList<std::shared_ptr<platform::Object>>;

    HVDownloadContext() = default;

    // Each object once, in the order first given.
    ObjectList elevationForTrackPointSet() const;
    void setElevationForTrackPointSet(const ObjectList &objects);
    std::uint64_t elevationService() const;
    void setElevationService(std::uint64_t service);
    QString errorString() const;
    void setErrorString(const QString &errorString);

private:
    mutable std::mutex _mutex;
    ObjectList _elevationForTrackPointSet;
    std::uint64_t _elevationService = 0;
    QString _errorString;
};
