#pragma once

#include "NSURLSession_env.h"

#include "Platform/Dispatch/OperationQueue.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace platform {
class URLSession;
}

// A download task of the fallback session. It sends its request as one in-memory transfer (a
// data task of a process-wide platform session, the role of the platform's older URL
// connection); the answer arrives on the class-wide operation queue, is written to a
// temporary file "HVNetworkDownload_<hash>.tmp", handed to the completion handler and removed
// afterwards.
//
// The temporary files lie in this process's private temporary folder (mode 0700) and are
// created exclusively: their names can be guessed, so in a shared folder another user could
// read a download or plant a link in its place.
//
// A cancelled task never calls its handler, whether its transfer succeeds or fails; the
// transfer itself goes on. A task has no priority.
class NSURLSessionTask_impl : public NSURLSessionTask_env, public std::enable_shared_from_this<NSURLSessionTask_impl>
{
public:
    // A suspended task holding both; both are required.
    static std::shared_ptr<NSURLSessionTask_impl> downloadTaskWithRequest(const platform::URLRequest &request,
                                                                          NSURLSession_env::CompletionHandler completionHandler);
    // The class-wide queue "NSURLSessionTask_impl Queue", running at most 12 answers at once.
    static const std::shared_ptr<platform::OperationQueue> &operationQueue();
    // Where the download files are written.
    static QString downloadFolder();

    // Expects a task not yet running; marks it running and starts loading.
    void resume() override;
    // Marks the task cancelled: no answer after this call reaches the handler.
    void cancel() override;

    void startLoading();
    // Writes the data to the download file and calls back with it, on the queue of that file's
    // folder; the file is removed after the handler has returned.
    void finalizeWithData(const QByteArray &data, const std::shared_ptr<const platform::HTTPURLResponse> &response);
    // Calls back with the error and no file.
    void finalizeWithError(const platform::Error &error, const std::shared_ptr<const platform::HTTPURLResponse> &response);
    // Unless cancelled: marks the task finished and calls the handler.
    void callbackWithLocation(const QUrl &location, const std::shared_ptr<const platform::HTTPURLResponse> &response,
                              const platform::Error &error);

    const platform::URLRequest &request() const { return _request; }
    bool isRunning() const { return _isRunning.load(); }
    bool isFinished() const { return _isFinished.load(); }
    bool isCanceled() const { return _isCanceled.load(); }

    NSURLSessionTask_impl(const platform::URLRequest &request, NSURLSession_env::CompletionHandler completionHandler);

private:
    // The one platform session that loads for every fallback task.
    static const std::shared_ptr<platform::URLSession> &connection();

    const platform::URLRequest _request;
    NSURLSession_env::CompletionHandler _completionHandler;
    std::atomic<bool> _isRunning{false};
    std::atomic<bool> _isFinished{false};
    std::atomic<bool> _isCanceled{false};
};
