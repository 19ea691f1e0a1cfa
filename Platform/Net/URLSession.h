#pragma once

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URLRequest.h"
#include "Platform/Net/URLSessionConfiguration.h"

#include <QByteArray>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace platform {

class URLSessionTask;

// Loads http and https URLs over QtNetwork, in the role of the platform's URL session.
//
// - Each session has its own QNetworkAccessManager (and so its own in-memory cookies and
//   connections) on the one network thread (NetworkThread); tasks may be made, resumed and
//   cancelled from any thread.
// - Every task calls its completion exactly once, asynchronously on the session's callback
//   queue: with the answer, or with an error of Error::UrlDomain (URLErrorTable says which).
//   An HTTP status such as 404 or 503 is an answer, never an error.
// - Redirects are followed, at most MaximumRedirects of them (one more is an error, -1007),
//   and never from https to http (an error, -1200); certificate errors are never ignored
//   (-1200); other schemes than http and https are refused (-1002).
// - A download task streams the body into a temporary file. Without a target the completion
//   gets that file's path and the file is removed when the completion returns, so the
//   completion moves or reads it. With a target the file lies beside the target and replaces
//   it only when the whole body of a 2xx answer has arrived; on any failure or other status
//   no file is left behind and the location is empty.
// - Running tasks keep their session alive.
class URLSession : public std::enable_shared_from_this<URLSession>
{
public:
    // The file's path (empty when there is none), the answer (null when none arrived) and the
    // error (null on success).
    using DownloadCompletion = std::function<void(const QString &location,
                                                  const std::shared_ptr<const HTTPURLResponse> &response,
                                                  const Error &error)>;
    using DataCompletion = std::function<void(const QByteArray &data,
                                              const std::shared_ptr<const HTTPURLResponse> &response,
                                              const Error &error)>;

    // The redirects one request follows: a chain (or a loop) that goes on costs at most one
    // request more than this.
    static constexpr int MaximumRedirects = 5;

    // A null callback queue gives the session a serial queue of its own.
    static std::shared_ptr<URLSession> create(const URLSessionConfiguration &configuration,
                                              DispatchQueuePtr callbackQueue = nullptr);
    ~URLSession();

    const URLSessionConfiguration &configuration() const { return _configuration; }
    const DispatchQueuePtr &callbackQueue() const { return _callbackQueue; }

    // Tasks start suspended; resume() starts them.
    std::shared_ptr<URLSessionTask> downloadTask(const URLRequest &request, DownloadCompletion completion);
    std::shared_ptr<URLSessionTask> downloadTask(const URLRequest &request, const QString &targetPath,
                                                 DownloadCompletion completion);
    // The body arrives in memory.
    std::shared_ptr<URLSessionTask> dataTask(const URLRequest &request, DataCompletion completion);

    // For the tests: while set, no session of the process sends a request beyond this machine.
    // A request for any other host fails at once, as a host that cannot be found (what a
    // computer without a network answers), instead of waiting on a resolver or a server that
    // a test machine may or may not reach.
    static void setReachesOnlyThisMachine(bool onlyThisMachine);
    static bool reachesOnlyThisMachine();
    // Whether the host names this machine: "localhost" or a loopback address.
    static bool isThisMachine(const QString &host);
    // Whether a request for the address stays on this machine: its host is this machine, or
    // the process sends every request through a proxy that is.
    static bool staysOnThisMachine(const QUrl &url);

private:
    friend class URLSessionTask;
    URLSession(const URLSessionConfiguration &configuration, DispatchQueuePtr callbackQueue);

    // Network thread only: the manager, made on first use, and the TLS settings with the
    // extra certificate authorities.
    QNetworkAccessManager *manager();
    const QSslConfiguration &sslConfiguration();

    URLSessionConfiguration _configuration;
    DispatchQueuePtr _callbackQueue;
    QPointer<QNetworkAccessManager> _manager;
    std::optional<QSslConfiguration> _sslConfiguration;
};

} // namespace platform
