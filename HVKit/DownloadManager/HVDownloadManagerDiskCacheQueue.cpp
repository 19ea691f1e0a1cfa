/*
 * Answers a request from the file at its download path instead of the network. canProvideRequest
 * decides by the file's age; processRequest reads the file on the file manager's queue, then
 * returns to the scheduler queue, where the request is changed and the completion runs. The two
 * calls are separate, so the file can vanish in between, and the read error then fails the
 * request.
 */
#include "HVDownloadManagerDiskCacheQueue.h"

#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadManagerCache.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FileData.h"

HVDownloadManagerDiskCacheQueue::HVDownloadManagerDiskCacheQueue()
{
    nameLists();
}

bool HVDownloadManagerDiskCacheQueue::canProvideRequest(const RequestPtr &request)
{
    if (!HVDownloadManagerCache::hasUsableDownloadPath(request))
        return false;
    const QString path = request->downloadPath();
    const std::optional<platform::Date> modified =
        HVDispatchFileManager::fileManagerForPath(path)->modificationDateForFileAtPath(path);
    if (!modified)
        return false;
    const double cacheDuration = request->configuration().cacheDuration();
    if (cacheDuration <= -1)
        return true;
    // With the default of 1209600 s, a file 13 days old is served; one 15 days old falls through
    // to the offline check.
    const double age = platform::Date::now().timeIntervalSinceDate(*modified);
    if (age <= cacheDuration)
        return true;
    return canProvideOnlyOfflineAccessForRequest(request);
}

void HVDownloadManagerDiskCacheQueue::processRequest(const RequestPtr &request, TBDispatchBlock completionBlock)
{
    if (!HVEnsureNotNil(request))
        return;
    if (request->isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.isDisposed)");
    if (request->url().isLocalFile())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.url.isFileURL)");
    const TBDispatchQueuePtr dispatchQueue = _dispatchQueue;
    if (!HVEnsureNotNil(dispatchQueue))
        return;
    // Captures the request and the queue, not this object. The state is set after data, error and
    // source, so they are in place when it changes.
    const auto finish = [request, dispatchQueue, completionBlock](const QByteArray &data, const platform::Error &error) {
        dispatchQueue->asynchronouslyDispatchBlock([request, completionBlock, data, error] {
            request->setError(error);
            request->setResultData(data);
            request->setResultSource(HVDownloadResultSourceDiskCache);
            request->setState(!error && !data.isNull() ? HVQueueItemStateFinished : HVQueueItemStateFailed);
            if (completionBlock)
                completionBlock();
        });
    };
    const platform::Error pathError = HVDownloadManagerCache::invalidDownloadPathErrorForRequest(request);
    // An empty path fails even when pathError is null, because finish takes null data for a
    // failure.
    if (pathError || request->downloadPath().isEmpty()) {
        finish(QByteArray(), pathError);
        return;
    }
    const QString path = request->downloadPath();
    HVDispatchFileManager::fileManagerForPath(path)->asynchronouslyAccessPath(path, [path, finish] {
        platform::Error error;
        const QByteArray data = platform::FileData::read(path, &error);
        finish(error ? QByteArray() : data, error);
    });
}
