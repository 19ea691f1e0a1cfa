#pragma once

#include "HVDownloadManager3Request.h"
#include "HVMapTableIndexed.h"
#include "HVObject.h"
#include "TBDispatchQueue.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class HVDispatchTimer;
class HVDownloadManagerCache;
class HVDownloadManagerDiskCacheQueue;
class HVDownloadManagerHTTPQueue;
class HVDownloadManagerQueue;
class HVDownloadManagerRefetchQueue;
class HVDownloadManagerStats;
class HVNetworkMonitorObserver;

// The engine behind a download manager. For every scheduled request it decides, on one serial
// queue, whether memory can answer at once, whether an equal request already waiting or running
// can take it along, whether its file on disk is fresh enough, or which HTTP queue (one per
// priority) must fetch it. It starts work in the queues by priority after a short debounce,
// handles each result (memory cache, host statistics, negative caches, retries) and calls back.
//
// Every decision, queue operation, the cache and the statistics run on dispatchQueue; no locks.
// Callers on other threads post to it, or wait on it for count(), isNetworkNotReachable() and
// description(). Only lazyCount is read off the queue (atomically).
class HVDownloadManager3Scheduler : public HVObject
{
public:
    using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;

    static inline const QString DispatchQueueLabel = QStringLiteral("com.halvern.HVDownloadManager3Scheduler");
    // A burst of appends leads to one processing pass this long after its last append.
    static constexpr double DebounceDelay = 0.1;
    // The hop of a failed request into the refetch queue.
    static constexpr double RefetchHopDelay = 0.1;
    // A pass serves no further HTTP queue once more requests than this are in flight.
    static constexpr std::uint64_t MaximumRequestsInFlight = 48;

    // The serial queue, cache and statistics, registered with the shared network monitor.
    static std::shared_ptr<HVDownloadManager3Scheduler> create();
    HVDownloadManager3Scheduler();

    // ---- From any thread; the work is posted to dispatchQueue ----
    void appendRequest(const RequestPtr &request);
    // Applies a caller's rejection of a result (HVDownloadRewriteState).
    void rewriteRequest(const RequestPtr &request, std::uint64_t state);
    void cancel();
    void cancelGroup(const QString &group);
    void cancelDownloadPath(const QString &downloadPath);
    // Drops what is held in memory: data, negative records, host statistics.
    void drain();
    // Waiting plus running requests of every queue; waits for dispatchQueue.
    std::uint64_t count();
    // The count of the previous call (0 at first); starts a new count in the background.
    std::uint64_t count_lazy();
    bool isNetworkNotReachable();
    QString description() const override;
    // Ends the network observation.
    void dispose() override;

    // ---- On dispatchQueue only ----
    void appendDownloadRequest(const RequestPtr &request);
    bool provideFromCacheForRequest(const RequestPtr &request);
    bool appendAsDuplicateRequest(const RequestPtr &request);
    void scheduleDownloadRequest(const RequestPtr &request);
    void scheduleDelayedProcessQueues();
    void resumeQueues();
    void processQueues();
    void processDiskCacheQueue();
    void processHTTPQueues();
    void processRefetchQueue();
    void processQueueResultWithRequest(const RequestPtr &request);
    bool provideRefetchForRequest(const RequestPtr &request);
    void callbackWithRequest(const RequestPtr &request);
    std::shared_ptr<HVDownloadManagerHTTPQueue> downloadHTTPQueueForPriority(std::int64_t priority);
    const QList<std::shared_ptr<HVDownloadManagerHTTPQueue>> &sortedHTTPQueues();
    const std::shared_ptr<HVDownloadManagerDiskCacheQueue> &diskCacheQueue();
    const std::shared_ptr<HVDownloadManagerRefetchQueue> &refetchQueue();

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    const std::shared_ptr<HVDownloadManagerCache> &requestCache() const { return _requestCache; }
    const std::shared_ptr<HVDownloadManagerStats> &requestStats() const { return _requestStats; }

private:
    bool ensureOnDispatchQueue() const;
    void setupNetworkMonitor();
    void armDelayedProcessQueues(double delay);
    void delayedProcessQueuesFired();
    // A request that no queue could ever serve (file or unparsable URL, unsafe download path)
    // fails at once with the error instead of going unanswered.
    bool refuseUnservableRequest(const RequestPtr &request);
    void failAtOnce(const RequestPtr &request, const platform::Error &error);
    void rewriteRequestOnQueue(const RequestPtr &request, std::uint64_t state);
    void setNetworkNotReachable(bool notReachable);
    void addQueue(const std::shared_ptr<HVDownloadManagerQueue> &queue);
    std::uint64_t countOnQueue() const;
    // Hands each request a queue has finished with to result handling.
    std::function<void(const RequestPtr &)> resultBlock();

    TBDispatchQueuePtr _dispatchQueue;
    // The armed debounce timer, and when the pass is due (monotonic seconds of the clock).
    std::shared_ptr<HVDispatchTimer> _dispatchScheduledDelayedProcessQueues;
    double _debounceDeadline = 0;
    std::shared_ptr<HVNetworkMonitorObserver> _networkObserver;
    QList<std::shared_ptr<HVDownloadManagerQueue>> _allQueues;
    std::shared_ptr<HVMapTableIndexed<std::shared_ptr<HVDownloadManagerHTTPQueue>>> _priorityToHTTPQueue;
    QList<std::shared_ptr<HVDownloadManagerHTTPQueue>> _sortedHTTPQueues;
    std::shared_ptr<HVDownloadManagerCache> _requestCache;
    std::shared_ptr<HVDownloadManagerStats> _requestStats;
    bool _duringResumeQueues = false;
    bool _isNetworkNotReachable = false;
    std::shared_ptr<HVDownloadManagerDiskCacheQueue> _diskCacheQueue;
    std::shared_ptr<HVDownloadManagerRefetchQueue> _refetchQueue;
    std::atomic<std::uint64_t> _lazyCount{0};
};
