#pragma once

#include "HVDownloadManagerQueue.h"

// Failed requests waiting for their next attempt, oldest first, each until its retry time.
// Only the oldest is looked at: a request that is due waits behind an older one that is not.
class HVDownloadManagerRefetchQueue : public HVDownloadManagerQueue
{
public:
    HVDownloadManagerRefetchQueue();

    // Failed requests from the network, except resource unavailable (-1008) and not connected
    // (-1009).
    bool canProvideRequest(const RequestPtr &request) override;
    // Resets the request (state 0, no error, no source) and holds it until now + its retry
    // delay. A request of a signature already held becomes that request's child and gets its
    // result; one still in another queue is left alone.
    void appendRequest(const RequestPtr &request) override;
    // The oldest waiting request, or nothing.
    RequestPtr topRequest() const;
    // The oldest waiting request, taken out, when its retry time has come.
    RequestPtr popRequest();
    // Raises the request's retries by one.
    void incRetriesForRequest(const RequestPtr &request);

    // The waiting list, first in, first out.
    const std::shared_ptr<HVQueue> &queue() const { return _scheduleQueue; }

protected:
    QString queueClassName() const override { return QStringLiteral("HVDownloadManagerRefetchQueue"); }
};
