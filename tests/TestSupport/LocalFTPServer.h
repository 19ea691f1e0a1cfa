#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An FTP server on 127.0.0.1 for tests of uploads: pyftpdlib, run by Debian's Python from
// ftp_test_server.py next to this file, on a port the system picks. It serves a fresh folder
// to the one account below; that folder holds "site" (writable), "readonly/weblog" (stores
// refused with reply 550) and "full" (stores answered with reply 552).
//
// With Tls it requires explicit TLS on control and data connections, with a self-signed
// certificate for 127.0.0.1 that a client trusts only through certificatePath().
class LocalFTPServer
{
public:
    enum class Security { Plain, Tls };

    static inline const QString account = QStringLiteral("walker");
    static inline const QString password = QStringLiteral("trail-secret");

    explicit LocalFTPServer(Security security = Security::Tls);
    ~LocalFTPServer();

    LocalFTPServer(const LocalFTPServer &) = delete;
    LocalFTPServer &operator=(const LocalFTPServer &) = delete;

    // Whether the server listens; when not, error() says why.
    bool isRunning() const { return _port > 0; }
    QString error() const { return _error; }
    int port() const { return _port; }
    // "127.0.0.1:<port>".
    QString hostAndPort() const;
    // The folder the account sees as "/".
    QString root() const;
    // The server's certificate (PEM), empty without Tls.
    QString certificatePath() const;

private:
    QTemporaryDir _folder;
    QProcess _process;
    Security _security;
    int _port = 0;
    QString _error;
};
