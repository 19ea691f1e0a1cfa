#include "Platform/Net/URLSessionTask.h"

#include "Platform/Foundation/Folders.h"
#include "Platform/Net/NetworkThread.h"
#include "Platform/Net/PlaceholderAddress.h"
#include "Platform/Net/URLErrorTable.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {
// What the network thread may hold of an answer that this thread has not taken yet.
constexpr qint64 ReadAheadBytes = 1024 * 1024;
} // namespace

URLSessionTask::URLSessionTask(std::shared_ptr<URLSession> session, const URLRequest &request, Kind kind,
                               const QString &targetPath, URLSession::DownloadCompletion downloadCompletion,
                               URLSession::DataCompletion dataCompletion)
    : _session(std::move(session))
    , _request(request)
    , _kind(kind)
    , _targetPath(targetPath)
    , _downloadCompletion(std::move(downloadCompletion))
    , _dataCompletion(std::move(dataCompletion))
{
}

URLSessionTask::~URLSessionTask() = default;

void URLSessionTask::setPriority(float priority)
{
    _priority.store(std::clamp(priority, 0.0f, 1.0f));
}

QNetworkRequest::Priority URLSessionTask::networkPriority(float priority)
{
    if (priority < 1.0f / 3.0f)
        return QNetworkRequest::LowPriority;
    if (priority > 2.0f / 3.0f)
        return QNetworkRequest::HighPriority;
    return QNetworkRequest::NormalPriority;
}

void URLSessionTask::resume()
{
    State expected = State::Suspended;
    if (!_state.compare_exchange_strong(expected, State::Running))
        return;
    auto self = shared_from_this();
    if (!NetworkThread::shared().post([self] { self->start(); }))
        complete({}, {}, nullptr,
                 URLErrorTable::makeError(URLError::Cancelled, _request.url, QStringLiteral("The network has ended.")));
}

void URLSessionTask::cancel()
{
    _cancelRequested.store(true);
    State state = _state.load();
    while ((state == State::Suspended || state == State::Running)
           && !_state.compare_exchange_weak(state, State::Canceling)) {
    }
    if (state == State::Completed || _completed.load())
        return;
    auto self = shared_from_this();
    if (!NetworkThread::shared().post([self] { self->abort(); }))
        complete({}, {}, nullptr, URLErrorTable::makeError(URLError::Cancelled, _request.url, QStringLiteral("cancelled")));
}

void URLSessionTask::abort()
{
    if (_completed.load())
        return;
    // Aborting a reply finishes it at once, through finish().
    if (_reply)
        _reply->abort();
    if (!_completed.load())
        finishWithError(URLErrorTable::makeError(URLError::Cancelled, _request.url, QStringLiteral("cancelled")));
}

void URLSessionTask::start()
{
    if (_completed.load())
        return;
    if (_cancelRequested.load()) {
        finishWithError(URLErrorTable::makeError(URLError::Cancelled, _request.url, QStringLiteral("cancelled")));
        return;
    }
    // Qt would also read local files and resources; a session loads only web addresses.
    const QString scheme = _request.url.scheme().toLower();
    if (!_request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        finishWithError(URLErrorTable::makeError(URLError::UnsupportedURL, _request.url,
                                                 QStringLiteral("unsupported URL")));
        return;
    }
    // A placeholder host exists nowhere: the request is not sent, not even to a resolver.
    if (PlaceholderAddress::refuse(_request.url)) {
        finishWithError(URLErrorTable::makeError(URLError::CannotFindHost, _request.url,
                                                 QStringLiteral("The address is not configured.")));
        return;
    }
    if (URLSession::reachesOnlyThisMachine() && !URLSession::staysOnThisMachine(_request.url)) {
        finishWithError(URLErrorTable::makeError(URLError::CannotFindHost, _request.url,
                                                 QStringLiteral("Only this machine is reached.")));
        return;
    }
    if (_kind == Kind::Download && !openBodyFile()) {
        finishWithError(URLErrorTable::makeError(URLError::CannotCreateFile, _request.url,
                                                 QStringLiteral("The download file could not be created.")));
        return;
    }

    QNetworkAccessManager *manager = _session->manager();
    const QNetworkRequest request = makeNetworkRequest();
    const QByteArray method = _request.HTTPMethod.isEmpty() ? QByteArrayLiteral("GET") : _request.HTTPMethod;
    if (method == "GET" && _request.HTTPBody.isEmpty())
        _reply = manager->get(request);
    else
        _reply = manager->sendCustomRequest(request, method, _request.HTTPBody);
    // Qt's network thread reads ahead into the reply without a limit: a server that sends faster
    // than this thread takes the bytes (a busy or slow machine) would fill the memory before the
    // size bound is ever checked. A full buffer makes Qt stop reading from the socket until the
    // bytes are taken.
    _reply->setReadBufferSize(ReadAheadBytes);

    // The connections hold the task until the reply is gone.
    auto self = shared_from_this();
    QObject::connect(_reply, &QNetworkReply::metaDataChanged, _reply, [self] { self->checkAnnouncedLength(); });
    QObject::connect(_reply, &QNetworkReply::readyRead, _reply, [self] { self->readBody(); });
    QObject::connect(_reply, &QNetworkReply::finished, _reply, [self] { self->finish(); });
    if (_request.deadlineInterval > 0) {
        // Parented to the reply: it runs on this thread and goes with the reply.
        auto *deadline = new QTimer(_reply);
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::CoarseTimer);
        QObject::connect(deadline, &QTimer::timeout, _reply, [self] { self->stopForDeadline(); });
        deadline->start(std::max(1, static_cast<int>(std::min(_request.deadlineInterval * 1000, 2.0e9))));
    }
}

bool URLSessionTask::openBodyFile()
{
    QString pattern;
    if (!_targetPath.isEmpty()) {
        // Beside the target, so that handing it over is a rename within one file system.
        pattern = _targetPath + QStringLiteral(".XXXXXX.part");
    } else {
        QString folder = _session->configuration().temporaryDirectory;
        if (folder.isEmpty())
            folder = Folders::temporary();
        if (folder.isEmpty())
            return false;
        pattern = QDir(folder).filePath(QStringLiteral("URLSessionDownload.XXXXXX.tmp"));
    }
    // Made with a unique name, exclusively and readable by the owner only.
    _bodyFile = std::make_unique<QTemporaryFile>(pattern);
    if (_bodyFile->open())
        return true;
    _bodyFile.reset();
    return false;
}

QNetworkRequest URLSessionTask::makeNetworkRequest()
{
    const URLSessionConfiguration &configuration = _session->configuration();
    QNetworkRequest request(_request.url);
    for (const auto &[name, value] : _request.headerFields)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt follows up to 50 by default: a server that redirects to itself would cost that many
    // requests per attempt.
    request.setMaximumRedirectsAllowed(URLSession::MaximumRedirects);
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute,
                         _request.HTTPShouldUsePipelining || configuration.HTTPShouldUsePipelining);
    if (!_request.HTTPShouldHandleCookies || !configuration.HTTPShouldSetCookies) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    const double timeout = _request.timeoutInterval > 0 ? _request.timeoutInterval
                                                        : configuration.timeoutIntervalForRequest;
    request.setTransferTimeout(timeout > 0 ? std::max(1, static_cast<int>(timeout * 1000)) : 0);
    request.setPriority(networkPriority(_priority.load()));
    if (_request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(_session->sslConfiguration());
    return request;
}

void URLSessionTask::checkAnnouncedLength()
{
    if (!_reply || !_reply->isOpen() || _request.maximumBodyLength <= 0)
        return;
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > _request.maximumBodyLength)
        stopForLength();
}

void URLSessionTask::stopForLength()
{
    if (!_writeError.isNull())
        return;
    _writeError = URLErrorTable::makeError(URLError::DataLengthExceedsMaximum, _request.url,
                                           QStringLiteral("The answer is larger than %1 bytes.")
                                               .arg(_request.maximumBodyLength));
    _reply->abort();
}

void URLSessionTask::stopForDeadline()
{
    if (!_reply || !_writeError.isNull())
        return;
    _writeError = URLErrorTable::makeError(URLError::TimedOut, _request.url,
                                           QStringLiteral("The whole request took longer than %1 seconds.")
                                               .arg(_request.deadlineInterval));
    _reply->abort();
}

void URLSessionTask::readBody()
{
    // An aborted reply is closed and has nothing more to read.
    if (!_reply || !_reply->isOpen() || !_writeError.isNull())
        return;
    const QByteArray chunk = _reply->readAll();
    _receivedLength += chunk.size();
    // An answer without a length, or with a false one, is stopped once it passes the bound.
    if (_request.maximumBodyLength > 0 && _receivedLength > _request.maximumBodyLength) {
        stopForLength();
        return;
    }
    if (_kind == Kind::Data) {
        _body += chunk;
        return;
    }
    if (_bodyFile && _writeError.isNull() && _bodyFile->write(chunk) != chunk.size()) {
        _writeError = URLErrorTable::makeError(URLError::CannotCreateFile, _request.url,
                                               QStringLiteral("The download file could not be written: %1")
                                                   .arg(_bodyFile->errorString()));
        _reply->abort();
    }
}

void URLSessionTask::finish()
{
    QNetworkReply *reply = _reply;
    if (!reply || _completed.load())
        return;
    readBody();
    _reply = nullptr;
    reply->deleteLater();

    std::shared_ptr<HTTPURLResponse> response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        response = std::make_shared<HTTPURLResponse>();
        response->url = reply->url();
        response->statusCode = status.toInt();
        response->reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response->headerFields.append({name, value});
    }

    const QNetworkReply::NetworkError networkError = reply->error();
    if (!_writeError.isNull()) {
        finishWithError(_writeError, response);
        return;
    }
    if (networkError != QNetworkReply::NoError && !(response && URLErrorTable::isHTTPStatusError(networkError, response->statusCode))) {
        const auto code = URLErrorTable::codeForNetworkError(networkError, _cancelRequested.load());
        finishWithError(URLErrorTable::makeError(code, _request.url, reply->errorString(), response.get()), response);
        return;
    }
    if (isCutShort(response.get())) {
        finishWithError(URLErrorTable::makeError(URLError::NetworkConnectionLost, _request.url,
                                                 QStringLiteral("The connection closed after %1 of %2 bytes.")
                                                     .arg(_receivedLength)
                                                     .arg(response->expectedContentLength()),
                                                 response.get()),
                        response);
        return;
    }
    if (_kind == Kind::Data) {
        complete({}, _body, response, {});
        return;
    }
    Error error;
    const QString location = handOverBodyFile(response.get(), &error);
    complete(location, {}, response, error);
}

bool URLSessionTask::isCutShort(const HTTPURLResponse *response) const
{
    // Depending on when a dying server's close arrives, Qt can end a reply without an error
    // although the body fell short of its announced length: that must not pass as a whole file.
    if (!response || _request.HTTPMethod == "HEAD" || response->statusCode < 200 || response->statusCode == 204
        || response->statusCode == 304)
        return false;
    // A coded body is counted after decoding, so its length says nothing about the header's.
    const QByteArray coding = response->valueForHTTPHeaderField("Content-Encoding").trimmed();
    if (!coding.isEmpty() && coding.compare("identity", Qt::CaseInsensitive) != 0)
        return false;
    const qint64 announced = response->expectedContentLength();
    return announced >= 0 && _receivedLength < announced;
}

QString URLSessionTask::handOverBodyFile(const HTTPURLResponse *response, Error *error)
{
    std::unique_ptr<QTemporaryFile> file = std::move(_bodyFile);
    if (!file->flush()) {
        *error = URLErrorTable::makeError(URLError::CannotCreateFile, _request.url, file->errorString());
        return {};
    }
    file->close();
    if (_targetPath.isEmpty()) {
        // complete() removes it once the completion has returned.
        file->setAutoRemove(false);
        return file->fileName();
    }
    // Only a whole body of a successful answer replaces the target; an error page must not.
    if (!response || response->statusCode < 200 || response->statusCode > 299)
        return {};
    std::error_code renameError;
    std::filesystem::rename(QFile::encodeName(file->fileName()).toStdString(),
                            QFile::encodeName(_targetPath).toStdString(), renameError);
    if (renameError) {
        *error = URLErrorTable::makeError(URLError::CannotCreateFile, _request.url,
                                          QString::fromStdString(renameError.message()));
        return {};
    }
    file->setAutoRemove(false);
    return _targetPath;
}

void URLSessionTask::finishWithError(const Error &error, std::shared_ptr<const HTTPURLResponse> response)
{
    // The partial body goes with its temporary file.
    _bodyFile.reset();
    _body.clear();
    complete({}, {}, std::move(response), error);
}

void URLSessionTask::complete(const QString &location, const QByteArray &data,
                              std::shared_ptr<const HTTPURLResponse> response, const Error &error)
{
    if (_completed.exchange(true))
        return;
    _state.store(State::Completed);
    auto download = std::move(_downloadCompletion);
    auto dataCompletion = std::move(_dataCompletion);
    const bool removeAfterwards = _kind == Kind::Download && _targetPath.isEmpty() && !location.isEmpty();
    _session->callbackQueue()->async([download = std::move(download), dataCompletion = std::move(dataCompletion),
                                      location, data, response = std::move(response), error, removeAfterwards] {
        if (download)
            download(location, response, error);
        else if (dataCompletion)
            dataCompletion(data, response, error);
        if (removeAfterwards)
            QFile::remove(location);
    });
}

} // namespace platform
