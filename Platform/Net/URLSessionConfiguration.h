#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace platform {

// The settings of a URL session: a plain value, copied into the session when it is made.
// A session never uses Qt's network cache and always goes to the network; caching is the
// download service's own.
struct URLSessionConfiguration
{
    // Seconds without any bytes moving before a transfer ends with -1001 (0: no limit). A
    // request's own non-zero time-out wins.
    double timeoutIntervalForRequest = 60;
    bool HTTPShouldUsePipelining = false;
    // Whether the session keeps cookies (in memory, for its own life) and sends them.
    bool HTTPShouldSetCookies = true;
    // Certificate authorities trusted besides the system's, for servers with a private CA.
    // Certificate errors are never ignored.
    QList<QSslCertificate> additionalCACertificates;
    // The folder for the bodies of download tasks that have no target file; empty: the private
    // temporary folder of this process.
    QString temporaryDirectory;
};

} // namespace platform
