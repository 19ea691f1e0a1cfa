#pragma once

#include "HVDownloadManagerQueue.h"

// The queue that answers requests from the file already at their download path.
class HVDownloadManagerDiskCacheQueue : public HVDownloadManagerQueue
{
public:
    HVDownloadManagerDiskCacheQueue();

    // A file exists at the (safe) download path and is fresh: younger than the request's
    // cacheDuration, or any age for a cacheDuration of -1 or less, or any age while only
    // offline access is possible.
    bool canProvideRequest(const RequestPtr &request) override;
    // Reads the file on its folder's file-manager queue; the request becomes finished (3) with
    // the data or failed (4) with the read error, source disk cache, and the completion runs on
    // the scheduler queue.
    void processRequest(const RequestPtr &request, TBDispatchBlock completionBlock) override;

protected:
    QString queueClassName() const override { return QStringLiteral("HVDownloadManagerDiskCacheQueue"); }
};
