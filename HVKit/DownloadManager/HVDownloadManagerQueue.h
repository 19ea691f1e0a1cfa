#pragma once

#include "HVDownloadManager3Request.h"
#include "HVObject.h"
#include "TBDispatchQueue.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class HVQueue;

// The base of the download scheduler's queues: requests waiting (newest first) and requests in
// flight, at most maxProcessingCount at a time, equal requests folded into one, and cancelling
// of all or of a group. Subclasses do the work in processRequest().
//
// Every operation runs on the scheduler's serial queue (dispatchQueue); the two lists have no
// lock of their own.
class HVDownloadManagerQueue : public HVObject
{
public:
    using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;
    using RequestBlock = std::function<void(const RequestPtr &request)>;

    HVDownloadManagerQueue();

    // Whether this queue can serve the request; every request here.
    virtual bool canProvideRequest(const RequestPtr &request);
    // Adds the request to the waiting list; its state becomes 1.
    virtual void appendRequest(const RequestPtr &request);
    void removeRequest(const RequestPtr &request);
    // Whether either list holds a request of the request's signature.
    bool containsRequest(const RequestPtr &request) const;
    // Waiting plus in flight; children are not counted.
    std::uint64_t count() const;
    // Cancels every waiting request (newest first), then every request in flight, and empties
    // both lists. Each request and its children hear the cancellation once.
    void cancel();
    // The same for the requests whose group equals the text; a null text or a request without
    // group never matches.
    void cancelGroup(const QString &group);
    // The same for the requests that write to the download path; an empty path never matches.
    void cancelDownloadPath(const QString &downloadPath);
    virtual void drain() {}
    // Starts waiting requests, newest first, while fewer than maxProcessingCount are in flight;
    // each finished request is handed to the block on the scheduler queue, unless it was
    // cancelled meanwhile.
    void processWithCompletionBlock(const RequestBlock &block);
    // The work of a subclass: when the request has its result (state 3 or 4, source set), it
    // calls the completion on the scheduler queue. Does nothing here.
    virtual void processRequest(const RequestPtr &request, TBDispatchBlock completionBlock);
    // Makes the request a child of a waiting (else an in-flight) request of its signature and
    // answers yes; no when there is none.
    bool appendAsDuplicateRequest(const RequestPtr &request);
    // The network is unreachable or the request asks for offline access only.
    bool canProvideOnlyOfflineAccessForRequest(const RequestPtr &request) const;

    QString description() const override;

    const std::shared_ptr<HVQueue> &scheduleQueue() const { return _scheduleQueue; }
    const std::shared_ptr<HVQueue> &processingQueue() const { return _processingQueue; }
    bool isNetworkNotReachable() const { return _isNetworkNotReachable; }
    virtual void setIsNetworkNotReachable(bool notReachable) { _isNetworkNotReachable = notReachable; }
    std::int64_t priority() const { return _priority; }
    void setPriority(std::int64_t priority) { _priority = priority; }
    std::uint64_t maxProcessingCount() const { return _maxProcessingCount; }
    void setMaxProcessingCount(std::uint64_t count) { _maxProcessingCount = count; }
    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    void setDispatchQueue(const TBDispatchQueuePtr &queue) { _dispatchQueue = queue; }

protected:
    // Whether the call runs on the scheduler queue; reported when not.
    bool ensureOnDispatchQueue() const;
    // The class name used in the lists' identifiers.
    virtual QString queueClassName() const { return QStringLiteral("HVDownloadManagerQueue"); }
    // Names the lists after the class; subclasses call it from their constructors.
    void nameLists();
    // Takes the matching requests out of both lists and cancels them.
    void cancelRequestsMatching(const std::function<bool(const RequestPtr &)> &matches);

    bool _isNetworkNotReachable = false;
    std::int64_t _priority = 0;
    std::uint64_t _maxProcessingCount = 24;
    TBDispatchQueuePtr _dispatchQueue;
    std::shared_ptr<HVQueue> _scheduleQueue;
    std::shared_ptr<HVQueue> _processingQueue;
};
