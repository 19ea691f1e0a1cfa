#pragma once

#include "Platform/Net/URLSession.h"

#include <QNetworkRequest>

#include <atomic>
#include <memory>

class QNetworkReply;
class QTemporaryFile;

namespace platform {

// One transfer of a URL session. Made suspended by the session; resume() starts it once,
// cancel() ends it with -999 (also before it started). Either way the session's completion is
// called exactly once. Thread-safe; the transfer itself runs on the network thread.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask>
{
public:
    enum class State { Suspended, Running, Canceling, Completed };
    enum class Kind { Download, Data };

    ~URLSessionTask();

    const URLRequest &originalRequest() const { return _request; }
    State state() const { return _state.load(); }

    // 0.0 (least urgent) to 1.0, 0.5 by default; read when the task starts.
    float priority() const { return _priority.load(); }
    void setPriority(float priority);
    // Qt knows three levels: below 1/3 low, above 2/3 high, normal between.
    static QNetworkRequest::Priority networkPriority(float priority);

    void resume();
    void cancel();

private:
    friend class URLSession;
    URLSessionTask(std::shared_ptr<URLSession> session, const URLRequest &request, Kind kind,
                   const QString &targetPath, URLSession::DownloadCompletion downloadCompletion,
                   URLSession::DataCompletion dataCompletion);

    // Network thread.
    void start();
    void abort();
    bool openBodyFile();
    QNetworkRequest makeNetworkRequest();
    void readBody();
    // Stops a transfer whose body passes the request's bound.
    void checkAnnouncedLength();
    void stopForLength();
    // Stops a transfer that ran past the request's deadline.
    void stopForDeadline();
    void finish();
    void finishWithError(const Error &error, std::shared_ptr<const HTTPURLResponse> response = nullptr);
    // Whether a reply Qt ended without an error brought less than its announced body.
    bool isCutShort(const HTTPURLResponse *response) const;
    QString handOverBodyFile(const HTTPURLResponse *response, Error *error);

    // Any thread; only the first call delivers.
    void complete(const QString &location, const QByteArray &data,
                  std::shared_ptr<const HTTPURLResponse> response, const Error &error);

    std::shared_ptr<URLSession> _session;
    const URLRequest _request;
    const Kind _kind;
    const QString _targetPath;
    URLSession::DownloadCompletion _downloadCompletion;
    URLSession::DataCompletion _dataCompletion;
    std::atomic<State> _state{State::Suspended};
    std::atomic<float> _priority{0.5f};
    std::atomic<bool> _cancelRequested{false};
    std::atomic<bool> _completed{false};

    // Network thread only.
    QNetworkReply *_reply = nullptr;
    std::unique_ptr<QTemporaryFile> _bodyFile;
    QByteArray _body;
    qint64 _receivedLength = 0;
    // Why the task stopped the transfer itself (bound, deadline, file), null while it runs.
    Error _writeError;
};

} // namespace platform
