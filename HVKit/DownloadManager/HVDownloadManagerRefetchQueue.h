#pragma once

#include "HVDownloadManagerQueue.h"

#include <optional>

// Failed requests waiting for their next attempt, oldest first, each until its retry time.
// Only the oldest is looked at: a request that is due waits behind an older one that is not.
class HVDownloadManagerRefetchQueue : public HVDownloadManagerQueue
{
public:
    HVDownloadManagerRefetchQueue();

    // The longest wait a server may ask for (Retry-After) and still get another attempt.
    static constexpr double MaximumRetryAfter = 60;

    // Failed requests from the network, except resource unavailable (-1008), not connected
    // (-1009), too large (-1103), an unusable download path (-3000), a redirect chain too long
    // (-1007), a failed secure connection (-1200), and an answer that asked to wait longer than
    // MaximumRetryAfter or than the request's time-out leaves.
    bool canProvideRequest(const RequestPtr &request) override;
    // Resets the request (state 0, no error, no source) and holds it until now + its retry
    // delay, or + the wait its answer asked for. A request of a signature already held becomes
    // that request's child and gets its result; one still in another queue is left alone.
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
    // The seconds the request's failed answer asked to wait, when it asked.
    static std::optional<double> retryAfterForRequest(const RequestPtr &request);
    QString queueClassName() const override { return QStringLiteral("HVDownloadManagerRefetchQueue"); }
};
