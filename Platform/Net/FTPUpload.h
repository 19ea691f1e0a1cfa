#pragma once

#include "Platform/Dispatch/DispatchQueue.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// Sends the files of a local folder, its subfolders included, into a folder of an FTP server,
// in process through libcurl (Qt has no FTP), one file after the other over one control
// connection. The control and data connections are encrypted with explicit TLS ("AUTH TLS");
// a server without TLS is used only when the request allows plain FTP, since the password
// would otherwise cross the network in clear. The password goes to libcurl alone: it is never
// part of a URL, an argument list or a text this class gives back.
//
// The transfer blocks the thread that runs it: run() serves callers that are on a queue of
// their own already, start() runs it on a worker thread and answers on a completion queue.
// Either way cancel() may be called from any thread.
class FTPUpload : public std::enable_shared_from_this<FTPUpload>
{
public:
    struct Request
    {
        // Name or address of the server, without scheme, user or path.
        QString host;
        // 0 stands for FTP's port 21.
        int port = 0;
        QString account;
        QString password;
        // A folder on the server that must exist already: relative to the account's home
        // folder, or absolute with a leading "/". Empty: the home folder.
        QString basePath;
        // The folder below basePath that receives the files; it and the local subfolders are
        // made on the server when missing. Empty: basePath itself.
        QString remotePath;
        // The local folder whose files are sent. Symbolic links are not followed, so a link
        // inside the folder cannot publish a file from elsewhere.
        QString localPath;
        bool allowsPlainFTP = false;
        // A file of PEM certificates trusted in place of the system's authorities; empty: the
        // system's.
        QString trustedCertificatesPath;
        // Seconds allowed for making the connection, and seconds without progress (no server
        // reply, no data moving) after which a transfer is given up.
        int connectTimeout = 30;
        int stallTimeout = 60;
    };

    // Why a step failed, in the terms callers tell their users.
    enum class Failure {
        None,
        // cancel() was called.
        Cancelled,
        // No FTP server answered: a bad or unknown host, a refused or timed-out connection,
        // something that is no FTP server.
        Connection,
        // The server refused the account or the password.
        Login,
        // The base folder is missing on the server (a folder below it that the server refuses
        // to make is a refused write: Transfer).
        MissingFolder,
        // The server's storage or the account's allocation is full (replies 452 and 552).
        StorageFull,
        // The server offers no TLS, and the request does not allow plain FTP.
        NoEncryption,
        // TLS could not be used: the handshake failed, or the server's certificate is not
        // trusted.
        Security,
        // A local file or folder could not be read.
        LocalFile,
        // Anything else the server or the transfer refused.
        Transfer,
    };

    // The outcome of one step: the log-in with the check of the base folder, or one file.
    struct StepResult
    {
        // The file's path below the local folder, with "/" between folders; empty for the
        // log-in step.
        QString relativePath;
        // Whether the step was tried; a failure before it leaves it untried.
        bool attempted = false;
        Failure failure = Failure::None;
        // libcurl's result code (0 for success) and its text, with libcurl's detail.
        int curlCode = 0;
        QString curlMessage;
        // The server's last reply: its code (0 when none came) and its last line.
        long replyCode = 0;
        QString reply;
        qint64 bytesSent = 0;

        bool succeeded() const { return attempted && failure == Failure::None; }
    };

    struct Result
    {
        StepResult login;
        // One per file of the local folder, in the order they were sent (by path).
        QList<StepResult> files;

        // Whether the log-in and every file succeeded.
        bool succeeded() const;
        // The first failed step, or null.
        const StepResult *firstFailure() const;
    };

    struct Progress
    {
        // The file being sent: its index among fileCount files, and its path below the folder.
        int fileIndex = 0;
        int fileCount = 0;
        QString relativePath;
        qint64 fileBytesSent = 0;
        qint64 fileBytes = 0;
        // All files together.
        qint64 bytesSent = 0;
        qint64 bytes = 0;
    };

    static std::shared_ptr<FTPUpload> create(Request request);
    ~FTPUpload();

    FTPUpload(const FTPUpload &) = delete;
    FTPUpload &operator=(const FTPUpload &) = delete;

    // Called on the thread that runs the transfer, as data moves; set it before the transfer.
    void setProgressHandler(std::function<void(const Progress &)> handler);

    // Runs the whole transfer on the calling thread and answers when it has ended. Stops at
    // the first failed step; the files after it stay untried. Runs once per object: a second
    // call answers a failed result at once.
    Result run();
    // Runs the transfer on a worker thread, then the completion on the completion queue.
    void start(DispatchQueuePtr completionQueue, std::function<void(const Result &)> completion);

    // Ends the transfer as soon as libcurl lets it, from any thread. The step in progress
    // and those after it report Cancelled or stay untried.
    void cancel();
    bool isCancelled() const { return _cancelled.load(); }

private:
    explicit FTPUpload(Request request);

    Request _request;
    std::function<void(const Progress &)> _progressHandler;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _started{false};
};

} // namespace platform
