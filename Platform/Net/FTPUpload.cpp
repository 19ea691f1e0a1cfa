#include "Platform/Net/FTPUpload.h"

#include "Platform/Dispatch/DispatchWorkerPool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace platform {

namespace FTPUploadSupport {

// libcurl's global set-up is not safe against other threads doing the same; once per process.
void initializeCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The folders of a path, without empty and "." steps.
QStringList segmentsOf(const QString &path)
{
    QStringList segments;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment != QLatin1String("."))
            segments.append(segment);
    }
    return segments;
}

// Each step percent-encoded on its own, so that a "/", "?" or "#" in a name stays part of
// that name. libcurl reads the path relative to the log-in folder; "%2F" before the first
// step makes it absolute.
QByteArray encodedPath(bool absolute, const QStringList &segments)
{
    QByteArray path;
    for (const QString &segment : segments) {
        if (!path.isEmpty())
            path += '/';
        path += QUrl::toPercentEncoding(segment);
    }
    return absolute ? QByteArrayLiteral("%2F") + path : path;
}

// "ftp://host:port/", or empty when the host is no valid host name or address.
QByteArray serverURL(const QString &host, int port)
{
    if (host.trimmed().isEmpty() || port < 0 || port > 65535)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(host, QUrl::StrictMode);
    if (port > 0)
        url.setPort(port);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return QByteArrayLiteral("ftp://") + url.authority(QUrl::FullyEncoded).toUtf8() + '/';
}

struct Transfer
{
    const std::atomic<bool> *cancelled = nullptr;
    const std::function<void(const FTPUpload::Progress &)> *progressHandler = nullptr;
    FTPUpload::Progress progress;
    qint64 bytesBeforeFile = 0;
    QFile *file = nullptr;
    bool readFailed = false;
    QByteArray lastReply;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// The server's replies arrive here line by line; the last one tells why a step failed. Only
// reply lines ("226 Transfer complete.") count: libcurl also passes made-up header lines.
size_t onHeader(char *data, size_t size, size_t count, void *context)
{
    auto *transfer = static_cast<Transfer *>(context);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        transfer->lastReply = line;
    return size * count;
}

size_t onRead(char *buffer, size_t size, size_t count, void *context)
{
    auto *transfer = static_cast<Transfer *>(context);
    const qint64 read = transfer->file->read(buffer, qint64(size * count));
    if (read < 0) {
        transfer->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(read);
}

int onProgress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto *transfer = static_cast<Transfer *>(context);
    if (transfer->cancelled->load())
        return 1;
    FTPUpload::Progress &progress = transfer->progress;
    if (transfer->file && uploaded != progress.fileBytesSent) {
        progress.fileBytesSent = uploaded;
        progress.bytesSent = transfer->bytesBeforeFile + uploaded;
        if (*transfer->progressHandler)
            (*transfer->progressHandler)(progress);
    }
    return 0;
}

FTPUpload::Failure failureOf(CURLcode code, long replyCode, bool cancelled, bool readFailed)
{
    switch (code) {
    case CURLE_OK:
        return FTPUpload::Failure::None;
    case CURLE_ABORTED_BY_CALLBACK:
        return readFailed ? FTPUpload::Failure::LocalFile
               : cancelled ? FTPUpload::Failure::Cancelled
                           : FTPUpload::Failure::Transfer;
    case CURLE_READ_ERROR:
        return FTPUpload::Failure::LocalFile;
    case CURLE_LOGIN_DENIED:
        return FTPUpload::Failure::Login;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        return FTPUpload::Failure::Connection;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        // Before the server's first reply, nothing ever answered.
        return replyCode == 0 ? FTPUpload::Failure::Connection : FTPUpload::Failure::Transfer;
    case CURLE_USE_SSL_FAILED:
        // The server refused "AUTH TLS".
        return FTPUpload::Failure::NoEncryption;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return FTPUpload::Failure::Security;
    default:
        break;
    }
    if (replyCode == 530)
        return FTPUpload::Failure::Login;
    if (replyCode == 452 || replyCode == 552)
        return FTPUpload::Failure::StorageFull;
    if (code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_REMOTE_FILE_NOT_FOUND)
        return FTPUpload::Failure::MissingFolder;
    return FTPUpload::Failure::Transfer;
}

// Runs the easy handle's transfer as it is set up and records how it went.
void perform(CURL *easy, Transfer &transfer, FTPUpload::StepResult &step)
{
    transfer.lastReply.clear();
    transfer.errorBuffer[0] = '\0';
    transfer.readFailed = false;
    const CURLcode code = curl_easy_perform(easy);
    long replyCode = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &replyCode);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);

    step.attempted = true;
    step.curlCode = int(code);
    step.replyCode = replyCode;
    step.reply = QString::fromUtf8(transfer.lastReply);
    step.bytesSent = uploaded;
    step.failure = failureOf(code, replyCode, transfer.cancelled->load(), transfer.readFailed);
    if (code != CURLE_OK) {
        step.curlMessage = QString::fromUtf8(curl_easy_strerror(code));
        const QString detail = QString::fromUtf8(transfer.errorBuffer).trimmed();
        if (!detail.isEmpty() && detail != step.curlMessage)
            step.curlMessage += QStringLiteral(": ") + detail;
    }
}

void failLocally(FTPUpload::StepResult &step, const QString &message)
{
    step.attempted = true;
    step.failure = FTPUpload::Failure::LocalFile;
    step.curlCode = int(CURLE_READ_ERROR);
    step.curlMessage = message;
}

} // namespace FTPUploadSupport

bool FTPUpload::Result::succeeded() const
{
    return firstFailure() == nullptr && login.succeeded()
           && std::all_of(files.begin(), files.end(), [](const StepResult &file) { return file.succeeded(); });
}

const FTPUpload::StepResult *FTPUpload::Result::firstFailure() const
{
    if (login.attempted && login.failure != Failure::None)
        return &login;
    for (const StepResult &file : files) {
        if (file.attempted && file.failure != Failure::None)
            return &file;
    }
    return nullptr;
}

std::shared_ptr<FTPUpload> FTPUpload::create(Request request)
{
    return std::shared_ptr<FTPUpload>(new FTPUpload(std::move(request)));
}

FTPUpload::FTPUpload(Request request)
    : _request(std::move(request))
{
}

FTPUpload::~FTPUpload()
{
    // Best effort against the password lingering in freed memory: copies that Qt shares
    // elsewhere are not reached.
    _request.password.fill(QLatin1Char('\0'));
}

void FTPUpload::setProgressHandler(std::function<void(const Progress &)> handler)
{
    _progressHandler = std::move(handler);
}

void FTPUpload::cancel()
{
    _cancelled.store(true);
}

FTPUpload::Result FTPUpload::run()
{
    Result result;
    if (_started.exchange(true)) {
        result.login.attempted = true;
        result.login.failure = Failure::Transfer;
        result.login.curlMessage = QStringLiteral("The upload has run already.");
        return result;
    }

    // The files first: a folder that cannot be read is told before any connection is made.
    const QFileInfo folder(_request.localPath);
    if (_request.localPath.isEmpty() || !folder.isDir() || !folder.isReadable()) {
        FTPUploadSupport::failLocally(result.login,
                                      QStringLiteral("The folder \"%1\" cannot be read.").arg(_request.localPath));
        return result;
    }
    const QDir root(folder.absoluteFilePath());
    QStringList paths;
    QDirIterator files(root.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext())
        paths.append(root.relativeFilePath(files.next()));
    std::sort(paths.begin(), paths.end());
    qint64 totalBytes = 0;
    for (const QString &path : paths) {
        StepResult step;
        step.relativePath = path;
        result.files.append(step);
        totalBytes += QFileInfo(root.filePath(path)).size();
    }

    const QByteArray server = FTPUploadSupport::serverURL(_request.host, _request.port);
    const bool absolute = _request.basePath.startsWith(QLatin1Char('/'));
    const QStringList baseSegments = FTPUploadSupport::segmentsOf(_request.basePath);
    const QStringList targetSegments = baseSegments + FTPUploadSupport::segmentsOf(_request.remotePath);

    // A pool thread that waits on the network lets the pool start another for queued work.
    std::optional<DispatchWorkerPool::BlockingScope> blocking;
    if (DispatchWorkerPool::isWorkerThread())
        blocking.emplace();

    FTPUploadSupport::initializeCurl();
    std::unique_ptr<CURL, void (*)(CURL *)> handle(curl_easy_init(), curl_easy_cleanup);
    CURL *easy = handle.get();
    FTPUploadSupport::Transfer transfer;
    transfer.cancelled = &_cancelled;
    transfer.progressHandler = &_progressHandler;
    transfer.progress.fileCount = int(paths.size());
    transfer.progress.bytes = totalBytes;

    const QByteArray account = _request.account.toUtf8();
    QByteArray password = _request.password.toUtf8();
    const QByteArray certificates = QFile::encodeName(_request.trustedCertificatesPath);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_USERNAME, account.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(easy, CURLOPT_USE_SSL, long(_request.allowsPlainFTP ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // TLS 1.2 at most: under TLS 1.3 the server sends session tickets on the data connection
    // after the handshake. An upload never reads them, so closing that connection with them
    // unread resets it, and a server may then drop the file's last bytes yet answer 226.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    if (!certificates.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, certificates.constData());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(_request.connectTimeout));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(_request.stallTimeout));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(_request.stallTimeout));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, FTPUploadSupport::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, FTPUploadSupport::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, FTPUploadSupport::onRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);

    // Log in and change into the base folder, which must exist: it is the user's web space,
    // and making it would hide a mistyped setting behind files published where nobody looks.
    const QByteArray loginURL = server.isEmpty() ? QByteArray()
                                : baseSegments.isEmpty() && !absolute
                                    ? server
                                    : server + FTPUploadSupport::encodedPath(absolute, baseSegments) + '/';
    if (loginURL.isEmpty()) {
        result.login.attempted = true;
        result.login.failure = Failure::Connection;
        result.login.curlCode = int(CURLE_URL_MALFORMAT);
        result.login.curlMessage = QStringLiteral("\"%1\" is no server name or address.").arg(_request.host);
    } else {
        curl_easy_setopt(easy, CURLOPT_URL, loginURL.constData());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        FTPUploadSupport::perform(easy, transfer, result.login);
    }

    if (result.login.succeeded()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
        for (qsizetype index = 0; index < result.files.size(); ++index) {
            if (_cancelled.load())
                break;
            StepResult &step = result.files[index];
            QFile file(root.filePath(step.relativePath));
            if (!file.open(QIODevice::ReadOnly)) {
                FTPUploadSupport::failLocally(step, QStringLiteral("The file \"%1\" cannot be read: %2")
                                                        .arg(file.fileName(), file.errorString()));
                break;
            }
            const QStringList segments = targetSegments + step.relativePath.split(QLatin1Char('/'));
            const QByteArray url = server + FTPUploadSupport::encodedPath(absolute, segments);
            transfer.file = &file;
            transfer.progress.fileIndex = int(index);
            transfer.progress.relativePath = step.relativePath;
            transfer.progress.fileBytes = file.size();
            transfer.progress.fileBytesSent = -1;
            curl_easy_setopt(easy, CURLOPT_URL, url.constData());
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
            FTPUploadSupport::perform(easy, transfer, step);
            // The base folder was there at the log-in, and every folder below it is made on
            // the way: a folder that still cannot be entered was refused to us.
            if (step.failure == Failure::MissingFolder)
                step.failure = Failure::Transfer;
            transfer.file = nullptr;
            transfer.bytesBeforeFile += file.size();
            if (!step.succeeded())
                break;
        }
    }
    password.fill('\0');
    return result;
}

void FTPUpload::start(DispatchQueuePtr completionQueue, std::function<void(const Result &)> completion)
{
    if (!completionQueue)
        completionQueue = DispatchQueue::main();
    DispatchQueue::global(DispatchPriority::Low)
        ->async([self = shared_from_this(), completionQueue = std::move(completionQueue),
                 completion = std::move(completion)] {
            Result result = self->run();
            if (completion)
                completionQueue->async([completion, result = std::move(result)] { completion(result); });
        });
}

} // namespace platform
