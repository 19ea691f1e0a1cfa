#pragma once

#include "HVDownloadManager3Request.h"
#include "HVDownloadManagerConfiguration.h"
#include "HVDownloadResultStats.h"
#include "HVObject.h"
#include "HVURLRequest.h"
#include "TBDispatchQueue.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class HVDownloadManager3Scheduler;

// The download service every web request of the system goes through. A caller hands it a
// request or a URL, a configuration and a completion block, and gets the result later on the
// manager's callback queue. Behind it one scheduler per manager serves memory hits at once,
// folds equal requests into one transfer, reads fresh files from disk, downloads over HTTP by
// priority and retries failed transfers.
//
// The completion block gets the data (null on failure), the error (null on success), a rewrite
// out-value (0 on entry) through which it may reject the result (HVDownloadRewriteState), and the
// facts of the result. It is called once per result; a rejection with "refetch" may bring more.
// A caller that finds the result is not what it asked for rejects it with "discard": the result
// leaves memory and disk, and the next equal request goes to the server.
//
// Every operation may be called from any thread.
class HVDownloadManager3 : public HVObject
{
public:
    using CompletionBlock = HVDownloadManager3Request::CallbackBlock;

    // The process-wide manager; its callbacks run on the main queue.
    static const std::shared_ptr<HVDownloadManager3> &mainManager();
    // A manager with its own scheduler whose callbacks run on the queue.
    static std::shared_ptr<HVDownloadManager3> create(const TBDispatchQueuePtr &underlyingQueue);
    explicit HVDownloadManager3(TBDispatchQueuePtr underlyingQueue);
    ~HVDownloadManager3() override;

    // The main operation; returns at once.
    void downloadURLRequest(const std::shared_ptr<HVURLRequest> &urlRequest,
                            const HVDownloadManagerConfiguration &configuration, CompletionBlock block);
    // The URL without download path, not kept on disk or in memory.
    void fetchURL(const QUrl &url, CompletionBlock block);
    void fetchURLRequest(const std::shared_ptr<HVURLRequest> &urlRequest, CompletionBlock block);
    // With the default configuration.
    void downloadURLRequest(const std::shared_ptr<HVURLRequest> &urlRequest, CompletionBlock block);
    void downloadURL(const QUrl &url, const QString &downloadPath, CompletionBlock block);
    void downloadURL(const QUrl &url, const QString &downloadPath, double cacheDuration, CompletionBlock block);
    void downloadURL(const QUrl &url, const QString &downloadPath, const HVDownloadManagerConfiguration &configuration,
                     CompletionBlock block);

    // Cancels every waiting and running request (asynchronously).
    void cancel();
    // Cancels the waiting and running requests of the group (asynchronously).
    void cancelGroup(const QString &group);
    // Cancels the waiting and running requests that write to the download path, together with
    // the equal requests folded into them (asynchronously): a caller that no longer needs a file
    // frees the transfer for others.
    void cancelDownloadPath(const QString &downloadPath);
    // Waiting and running requests; waits for the scheduler.
    std::uint64_t count();
    // The count of the previous call (0 at first), without waiting; meant for polling timers.
    std::uint64_t count_lazy();
    // Drops what the scheduler holds in memory; requests are untouched.
    void drain();
    // The network monitor last reported no connection.
    bool isNetworkNotReachable();
    QString description() const override;

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    // Made on first use.
    const std::shared_ptr<HVDownloadManager3Scheduler> &scheduler() const;
    // Whether the scheduler was made, that is whether anything was ever asked of the manager;
    // asking makes nothing.
    bool hasScheduler() const { return _schedulerMade.load(std::memory_order_acquire); }

private:
    TBDispatchQueuePtr _dispatchQueue;
    mutable std::once_flag _schedulerOnce;
    mutable std::shared_ptr<HVDownloadManager3Scheduler> _scheduler;
    mutable std::atomic<bool> _schedulerMade{false};
};
