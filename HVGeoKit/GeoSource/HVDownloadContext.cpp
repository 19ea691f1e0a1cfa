/*
 * One mutex guards three values that threads exchange around a download. Getters return copies
 * taken under the lock, so a later setter does not alter a list already handed out. Each call
 * locks on its own, so two getters in a row may see different updates.
 */
#include "HVDownloadContext.h"

HVDownloadContext::ObjectList HVDownloadContext::elevationForTrackPointSet() const
{
    std::lock_guard lock(_mutex);
    return _elevationForTrackPointSet;
}

void HVDownloadContext::setElevationForTrackPointSet(const ObjectList &objects)
{
    // A set: an object given twice is kept once.
    ObjectList unique;
    unique.reserve(objects.size());
    for (const std::shared_ptr<platform::Object> &object : objects)
        if (object && !unique.contains(object))
            unique.append(object);
    std::lock_guard lock(_mutex);
    _elevationForTrackPointSet = std::move(unique);
}

std::uint64_t HVDownloadContext::elevationService() const
{
    std::lock_guard lock(_mutex);
    return _elevationService;
}

void HVDownloadContext::setElevationService(std::uint64_t service)
{
    std::lock_guard lock(_mutex);
    _elevationService = service;
}

QString HVDownloadContext::errorString() const
{
    std::lock_guard lock(_mutex);
    return _errorString;
}

void HVDownloadContext::setErrorString(const QString &errorString)
{
    std::lock_guard lock(_mutex);
    _errorString = errorString;
}
