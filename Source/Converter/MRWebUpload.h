#pragma once

#include "Platform/Net/FTPUpload.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class Error;
}
class TBSerialDispatchQueue;

// Publishes the training diary's web log: sends the folder the diary exported into the user's
// web space by FTP and tells the public address of a published file. It keeps the FTP settings
// of the current publication; the diary sets them up before each one.
//
// The transfer runs in process (platform::FTPUpload): the password reaches no other program,
// no log and no URL, and the connection is encrypted with TLS unless the user default
// "MRWebUpload allowsPlainFTP" permits a server without it. A publication succeeds only when
// every file arrived; otherwise it answers a result key that the diary looks up in its strings
// table.
class MRWebUpload
{
public:
    static inline const QString ErrorDomain = QStringLiteral("MRWebUpload");
    static inline const QString AllowsPlainFTPDefaultsKey = QStringLiteral("MRWebUpload allowsPlainFTP");

    // Result keys of a failed publication.
    static inline const QString InvalidLoginResult = QStringLiteral("invalidLogin");
    static inline const QString MissingFolderResult = QStringLiteral("No such file or directory");
    static inline const QString DiskQuotaExceededResult = QStringLiteral("Disk quota exceeded");
    static inline const QString InvalidServerResult = QStringLiteral("invalidServer");
    // The server offers no encrypted connection, and plain FTP is not allowed: retrying does
    // not help, only a server with TLS or the user's leave for plain FTP.
    static inline const QString NoEncryptedConnectionResult = QStringLiteral("noEncryptedConnection");
    static inline const QString UploadFailedResult = QStringLiteral("uploadFailed");
    static inline const QString CancelledResult = QStringLiteral("uploadCancelled");

    // The shared publisher, made on first use and kept until the process ends.
    static const std::shared_ptr<MRWebUpload> &sharedInstance();
    static void registerDefaults();

    MRWebUpload();
    ~MRWebUpload();

    // Takes the settings of a publication: the server's host (with ":port" when not 21, without
    // scheme), account, password, the folder on the server below which the web log goes
    // (may be absent) and the public web address of that folder (host and path, no scheme).
    // Nil or the null object stand for an absent value. Given an error out-parameter, settings
    // without server, account or password, or with a server that begins with "ftp://", are
    // refused: NO, the error set and the previous settings kept. Without one every value is
    // taken as it is, and the upload tells what is missing.
    bool setupForFTP(const QVariant &server, const QVariant &account, const QVariant &password, const QVariant &subPath,
                     const QVariant &siteURL, platform::Error *error = nullptr);

    // The public address of a path below the published folder ("http://" + site address + "/"
    // + path), of the folder itself without a path; invalid when no site address is set or the
    // text makes no URL.
    QUrl remoteURIForFTPPath(const QString &path = QString()) const;

    // Sends the files of the local folder into the remote path below the sub-path and answers
    // when all have arrived (a null text) or the first failed (its result key). Blocks the
    // calling thread for the whole transfer: for callers on a queue of their own.
    QString uploadPath(const QString &localPath, const QString &remotePath);
    // The same on the publisher's own queue, with the current settings; the completion gets
    // the result on the main queue.
    void uploadPath(const QString &localPath, const QString &remotePath,
                    std::function<void(const QString &result)> completion);

    // The same without blocking anyone, with the current settings: the transfer runs on a worker
    // thread; its progress (coalesced, the latest state only) and then its result come on the
    // main queue. The answer cancels it from the main thread (the result is then
    // CancelledResult); nullptr when the settings cannot make a transfer, whose result key has
    // then already been given to the completion, also on the main queue.
    std::shared_ptr<platform::FTPUpload> startUpload(const QString &localPath, const QString &remotePath,
                                                     std::function<void(const platform::FTPUpload::Progress &)> progress,
                                                     std::function<void(const QString &result)> completion);

    QString ftpServer() const;
    QString ftpAccount() const;
    QString ftpPassword() const;
    QString ftpSubPath() const;
    QString ftpSiteURL() const;

    // Certificates (a PEM file) trusted for the server in place of the system's authorities,
    // for a server whose certificate no public authority signed; empty: the system's.
    void setTrustedCertificatesPath(const QString &path);

private:
    struct Settings
    {
        QString server;
        QString account;
        QString password;
        QString subPath;
        QString siteURL;
        QString trustedCertificatesPath;
        bool allowsPlainFTP = false;
    };

    Settings currentSettings() const;
    static QString upload(const Settings &settings, const QString &localPath, const QString &remotePath);
    // The transfer of the settings, or nullptr with the result key of settings that make none.
    static std::shared_ptr<platform::FTPUpload> makeUpload(const Settings &settings, const QString &localPath,
                                                           const QString &remotePath, QString *result);
    // The result key of a finished transfer (a null text for success).
    static QString resultOf(const Settings &settings, const QString &localPath, const platform::FTPUpload::Result &result);
    static QUrl remoteURI(const QString &siteURL, const QString &path);

    mutable std::mutex _mutex;
    Settings _settings;
    std::shared_ptr<TBSerialDispatchQueue> _queue;
};
