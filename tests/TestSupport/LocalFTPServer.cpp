#include "LocalFTPServer.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

LocalFTPServer::LocalFTPServer(Security security)
    : _security(security)
{
    QDir(_folder.path()).mkdir(QStringLiteral("root"));
    QStringList arguments{moraveltest::sourcePath(QStringLiteral("tests/TestSupport/ftp_test_server.py")), root(),
                          QStringLiteral("--user"), account, QStringLiteral("--password"), password};
    if (security == Security::Tls)
        arguments << QStringLiteral("--tls") << _folder.path();
    // Into a file, not a pipe: the server logs every command, and a test that blocks its main
    // thread in a transfer would leave a pipe unread until the server stalls writing to it.
    _process.setStandardErrorFile(_folder.filePath(QStringLiteral("server.log")));
    _process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!_process.waitForStarted(10000)) {
        _error = _process.errorString();
        return;
    }
    // The server prints its port once it listens; making the certificate comes first.
    QDeadlineTimer deadline(20000);
    QByteArray output;
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (!_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        output += _process.readAllStandardOutput();
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (line.startsWith("PORT "))
        _port = line.mid(5).toInt();
    if (_port <= 0) {
        QFile log(_folder.filePath(QStringLiteral("server.log")));
        log.open(QIODevice::ReadOnly);
        _error = QString::fromUtf8(output + log.readAll());
    }
}

LocalFTPServer::~LocalFTPServer()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    // The server ends when its input closes.
    _process.closeWriteChannel();
    if (!_process.waitForFinished(3000)) {
        _process.kill();
        _process.waitForFinished(3000);
    }
}

QString LocalFTPServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(_port);
}

QString LocalFTPServer::root() const
{
    return _folder.filePath(QStringLiteral("root"));
}

QString LocalFTPServer::certificatePath() const
{
    return _security == Security::Tls ? _folder.filePath(QStringLiteral("cert.pem")) : QString();
}
