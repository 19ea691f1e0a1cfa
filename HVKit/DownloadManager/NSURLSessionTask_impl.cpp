/*
 * Runs a download as an in-memory transfer: resume() sends the request through a shared session,
 * the answer moves to the operation queue, and a successful body is written to a temporary file on
 * the file manager's queue. Both outcomes end in callbackWithLocation(), which decides whether the
 * handler is called. Three atomic flags carry the state between threads, and the queued blocks
 * hold the task, so it lives until its answer is dealt with.
 */
#include "NSURLSessionTask_impl.h"

#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "String+Crypto.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Net/URLSessionTask.h"

#include <QDir>
#include <QFile>

#include <cerrno>

std::shared_ptr<NSURLSessionTask_impl> NSURLSessionTask_impl::downloadTaskWithRequest(
    const platform::URLRequest &request, NSURLSession_env::CompletionHandler completionHandler)
{
    HVEnsure(!request.url.isEmpty());
    HVEnsureParameterNotNil(completionHandler);
    return std::make_shared<NSURLSessionTask_impl>(request, std::move(completionHandler));
}

NSURLSessionTask_impl::NSURLSessionTask_impl(const platform::URLRequest &request,
                                             NSURLSession_env::CompletionHandler completionHandler)
    : _request(request)
    , _completionHandler(std::move(completionHandler))
{
}

const std::shared_ptr<platform::OperationQueue> &NSURLSessionTask_impl::operationQueue()
{
    static const auto queue = platform::OperationQueue::create(QStringLiteral("NSURLSessionTask_impl Queue"), 12);
    return queue;
}

QString NSURLSessionTask_impl::downloadFolder()
{
    return platform::Folders::temporary();
}

const std::shared_ptr<platform::URLSession> &NSURLSessionTask_impl::connection()
{
    // Answers go on to the operation queue at once; the global queue only hands them over.
    static const auto session = platform::URLSession::create(platform::URLSessionConfiguration(),
                                                             platform::DispatchQueue::global());
    return session;
}

void NSURLSessionTask_impl::resume()
{
    // The exchange lets just one of several racing calls start the transfer. The flag is never
    // cleared, so a task loads once, even after it has finished.
    if (_isRunning.exchange(true)) {
        HVDebugBreak(QStringLiteral("NSURLSessionTask_impl resumed while running: %1").arg(_request.url.toString()));
        return;
    }
    startLoading();
}

void NSURLSessionTask_impl::cancel()
{
    _isCanceled.store(true);
}

void NSURLSessionTask_impl::startLoading()
{
    // Needs a task owned by a shared_ptr, as downloadTaskWithRequest() makes it; otherwise
    // shared_from_this() throws.
    auto self = shared_from_this();
    auto task = connection()->dataTask(_request, [self](const QByteArray &data,
                                                        const std::shared_ptr<const platform::HTTPURLResponse> &response,
                                                        const platform::Error &error) {
        operationQueue()->addOperation([self, data, response, error] {
            // Saves a cancelled task the file write; callbackWithLocation() tests again for a
            // cancel that comes later.
            if (self->isCanceled())
                return;
            if (!error.isNull())
                self->callbackWithLocation(QUrl(), response, error);
            else
                self->finalizeWithData(data, response);
        });
    });
    task->resume();
}

void NSURLSessionTask_impl::finalizeWithData(const QByteArray &data,
                                             const std::shared_ptr<const platform::HTTPURLResponse> &response)
{
    const QString folder = downloadFolder();
    if (folder.isEmpty()) {
        finalizeWithError(platform::Error::withDescription(platform::Error::PosixDomain, EACCES,
                                                           QStringLiteral("The temporary folder could not be made.")),
                          response);
        return;
    }
    // The name comes from the address of the response object, which the block below keeps alive
    // while it runs.
    const QString name = QStringLiteral("HVNetworkDownload_%1.tmp")
                             .arg(Crypto::stringForHash(QString::asprintf("%p", static_cast<const void *>(response.get()))));
    const QString path = QDir(folder).filePath(name);
    const HVDispatchFileManagerPtr fileManager = HVDispatchFileManager::fileManagerForPath(path);
    auto self = shared_from_this();
    fileManager->asynchronouslyAccessPath(path, [self, fileManager, path, data, response] {
        platform::Error writeError;
        QFile file(path);
        // Exclusively: a file already there is never written through, whatever it is.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() || !file.flush())
            writeError = platform::Error(platform::Error::CocoaDomain, 512,
                                         {{platform::Error::FilePathKey, path},
                                          {platform::Error::LocalizedDescriptionKey, file.errorString()}});
        // Read before close(), which resets it. When the exclusive open failed, a file at this
        // path is not this task's and must not be removed.
        const bool created = file.isOpen();
        file.close();
        // The handler runs inside this call, so it must move or read the file before it returns.
        // The location is passed even when writing failed, so the error has to be checked first.
        self->callbackWithLocation(QUrl::fromLocalFile(path), response, writeError);
        // Also reached when a cancel kept the handler from being called, so the file does not stay
        // behind.
        if (created)
            fileManager->asynchronouslyRemoveFileAtPath(path);
    });
}

void NSURLSessionTask_impl::finalizeWithError(const platform::Error &error,
                                              const std::shared_ptr<const platform::HTTPURLResponse> &response)
{
    callbackWithLocation(QUrl(), response, error);
}

void NSURLSessionTask_impl::callbackWithLocation(const QUrl &location,
                                                 const std::shared_ptr<const platform::HTTPURLResponse> &response,
                                                 const platform::Error &error)
{
    // The exchange lets only the first call through to the handler. A cancelled task returns
    // before it and is never marked finished here.
    if (_isCanceled.load() || _isFinished.exchange(true))
        return;
    if (_completionHandler)
        _completionHandler(location, response, error);
}
