#pragma once

#include "HVDownloadManagerConfiguration.h"
#include "HVDownloadResultStats.h"
#include "HVQueueItemProtocol.h"
#include "HVURLRequest.h"
#include "TBDispatchQueue.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class HVQueue;
class NSURLSessionTask_env;

// The download manager's own copy of a caller's request while it travels through the scheduler
// and its queues: configuration, result, callback queue and block, the running transfer, a
// time-out, and the equal requests folded into it (its children), which receive its result.
//
// Its queue-item signature, by which queues fold and caches remember, is the download path when
// one is set, else the whole request (requestKey()): two different requests never share it. The
// short djb2 signature of the caller's request stays available as urlSignature() for logs.
//
// Everything but the posted completion block runs on the scheduler's serial queue.
class HVDownloadManager3Request : public HVURLRequest, public HVQueueItemProtocol
{
public:
    // Data (null on failure), error (null on success), the rewrite out-value (0 on entry) and the
    // facts of the result.
    using CallbackBlock = std::function<void(const QByteArray &data, const platform::Error &error,
                                             std::uint64_t *rewriteState, HVDownloadResultStats stats)>;

    static constexpr std::uint64_t DisposedState = 9999;

    HVDownloadManager3Request() = default;

    // A GET request for the URL with the default configuration, created now, state 0; its
    // queue-item signature is the whole request, as a copied request of that URL has it.
    static std::shared_ptr<HVDownloadManager3Request> requestWithURL(const QUrl &url);
    // The scheduled copy of a caller's request: URL text, method, referrer, download path, group
    // and every parameter in order (not the response type). Its queue-item signature is the
    // download path when set, else the caller's whole request.
    static std::shared_ptr<HVDownloadManager3Request> requestWithURLRequest(const std::shared_ptr<HVURLRequest> &urlRequest);
    // The folding and caching key of a caller's request, as requestWithURLRequest() sets it.
    static QString signatureForURLRequest(const HVURLRequest &urlRequest);

    // ---- Children ----
    void appendChildRequest(const std::shared_ptr<HVDownloadManager3Request> &request);
    // Empty when there is none.
    const QList<std::shared_ptr<HVDownloadManager3Request>> &childRequests() const { return _childRequests; }
    // Lets the children go without telling them anything: they have had their answer.
    void removeAllChildRequests() { _childRequests.clear(); }
    // State, error, data and retries into the child; the child's source becomes 4.
    void cloneResultStateIntoChildRequest(const std::shared_ptr<HVDownloadManager3Request> &request) const;

    // Stops the transfer under way, cancels the children, then becomes canceled (-999) and calls
    // back. A request is told of its cancellation once: a second cancel, a parent's later
    // cancelled result and a late answer of the stopped transfer are not delivered.
    void cancel();
    // The completion goes to the children first (each cloned from this request), then this
    // request's block is posted to its callback queue.
    void callback();
    HVDownloadResultStats resultStats() const;
    void dispose() override;
    bool isDisposed() const override { return state() == DisposedState; }
    bool isCancelled() const { return state() == HVQueueItemStateCanceled; }
    // Set by cancel() and kept: this request's story has ended.
    bool wasCancelled() const { return _wasCancelled.load(); }

    // ---- Time-out ----
    // More than the configured time-out has passed since creation (never for 0 or less).
    bool isTimedOut() const;
    // After the configured time-out (from now), unless cancelTimeout() or a newer arming came
    // first: cancels and clears the task and runs the block on the queue.
    void scheduleTimeoutOnQueue(const TBDispatchQueuePtr &dispatchQueue, TBDispatchBlock block);
    void cancelTimeout() { _timeoutWasCancelled = true; }
    bool timeoutWasCancelled() const { return _timeoutWasCancelled.load(); }

    // ---- Queue item ----
    QString signature() const override;
    void setSignature(const QString &signature) { _queueSignature = signature; }
    // The caller's djb2 signature, for logs and file names.
    const QString &urlSignature() const { return _urlSignature; }
    std::uint64_t state() const override { return _state.load(); }
    void setState(std::uint64_t state);
    std::int32_t policy() const override { return _policy; }
    void setPolicy(std::int32_t policy) { _policy = policy; }
    platform::Error error() const override { return _error; }
    void setError(const platform::Error &error) { _error = error; }
    std::shared_ptr<HVQueue> queue() const override { return _queue.lock(); }
    void setQueue(const std::shared_ptr<HVQueue> &queue) override { _queue = queue; }

    // ---- Settings and result ----
    const HVDownloadManagerConfiguration &configuration() const { return _configuration; }
    HVDownloadManagerConfiguration &configuration() { return _configuration; }
    void setConfiguration(const HVDownloadManagerConfiguration &configuration) { _configuration = configuration; }
    double rescheduleTime() const { return _rescheduleTime; }
    void setRescheduleTime(double time) { _rescheduleTime = time; }
    // Seconds since the reference date; kept through all refetches.
    double creationTime() const { return _creationTime; }
    void setCreationTime(double time) { _creationTime = time; }
    const QByteArray &resultData() const { return _resultData; }
    void setResultData(const QByteArray &data) { _resultData = data; }
    const QString &resultContentType() const { return _resultContentType; }
    void setResultContentType(const QString &type) { _resultContentType = type; }
    std::int64_t resultRetries() const { return _resultRetries; }
    void setResultRetries(std::int64_t retries) { _resultRetries = retries; }
    std::uint64_t resultSource() const { return _resultSource; }
    void setResultSource(std::uint64_t source) { _resultSource = source; }

    TBDispatchQueuePtr callbackDistatchQueue() const { return _callbackDistatchQueue.lock(); }
    void setCallbackDistatchQueue(const TBDispatchQueuePtr &queue) { _callbackDistatchQueue = queue; }
    const CallbackBlock &callbackDistatchBlock() const { return _callbackDistatchBlock; }
    void setCallbackDistatchBlock(CallbackBlock block) { _callbackDistatchBlock = std::move(block); }

    // The running transfer; the request only keeps it, cancels it on time-out and clears it.
    const std::shared_ptr<NSURLSessionTask_env> &task() const { return _task; }
    template<typename Task>
    void setTask(const std::shared_ptr<Task> &task)
    {
        _task = task;
        _cancelTask = task ? std::function<void()>([task] { task->cancel(); }) : std::function<void()>();
    }
    void clearTask()
    {
        _task.reset();
        _cancelTask = nullptr;
    }

    // ---- Debugging aids of the hop into the refetch queue ----
    bool protectDispose() const { return _protectDispose.load(); }
    bool lockScheduleState() const { return _lockScheduleState.load(); }
    void setLockScheduleState(bool locked) { _lockScheduleState = locked; }
    std::int64_t lockStateStack() const { return _lockStateStack.load(); }
    void setLockStateStack(std::int64_t value) { _lockStateStack = value; }

    QString description() const override;

    // Seconds since the reference date on the current clock.
    static double now();

private:
    std::shared_ptr<HVDownloadManager3Request> sharedRequest();

    QList<std::shared_ptr<HVDownloadManager3Request>> _childRequests;
    std::atomic<bool> _protectDispose{false};
    std::atomic<bool> _timeoutWasCancelled{false};
    std::atomic<std::uint64_t> _timeoutGeneration{0};
    std::atomic<bool> _lockScheduleState{false};
    std::atomic<bool> _wasCancelled{false};
    std::int32_t _policy = 0;
    QString _queueSignature;
    QString _urlSignature;
    std::weak_ptr<HVQueue> _queue;
    HVDownloadManagerConfiguration _configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    std::atomic<std::int64_t> _lockStateStack{0};
    std::atomic<std::uint64_t> _state{HVQueueItemStateInitialized};
    double _rescheduleTime = 0;
    double _creationTime = 0;
    platform::Error _error;
    QByteArray _resultData;
    QString _resultContentType;
    std::int64_t _resultRetries = 0;
    std::uint64_t _resultSource = HVDownloadResultSourceNone;
    std::weak_ptr<TBDispatchQueue> _callbackDistatchQueue;
    CallbackBlock _callbackDistatchBlock;
    std::shared_ptr<NSURLSessionTask_env> _task;
    std::function<void()> _cancelTask;
};
