#include "CouchDBTestServer.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <stdexcept>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    return probe.serverPort();
}

} // namespace

CouchDBTestServer::CouchDBTestServer()
{
    const QByteArray external = qgetenv("MORAVEL_COUCHDB_URL");
    if (!external.isEmpty()) {
        QUrl url(QString::fromUtf8(external));
        _user = url.userName();
        _password = url.password();
        url.setUserInfo(QString());
        url.setPath(QStringLiteral("/"));
        _address = url;
        return;
    }

    const QString program = moraveltest::sourcePath(QStringLiteral("tests/oracles/couchdb/node_modules/.bin/pouchdb-server"));
    if (!QFileInfo::exists(program))
        throw std::runtime_error("pouchdb-server is not installed: run scripts/setup");

    _user = QStringLiteral("moravel");
    _password = QStringLiteral("moravel-test-login");
    _folder = std::make_unique<QTemporaryDir>();
    QFile config(QDir(_folder->path()).filePath(QStringLiteral("config.json")));
    if (!config.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the server's configuration");
    config.write(QJsonDocument(QJsonObject{{QStringLiteral("admins"), QJsonObject{{_user, _password}}}}).toJson());
    config.close();

    // A port found free may be taken before the server binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freePort();
        _process = std::make_unique<QProcess>();
        _process->setWorkingDirectory(_folder->path());
        _process->setProcessChannelMode(QProcess::MergedChannels);
        _process->start(program, {QStringLiteral("--in-memory"), QStringLiteral("--no-stdout-logs"),
                                  QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                  QString::number(port), QStringLiteral("--config"), config.fileName()});
        if (!_process->waitForStarted(10000))
            throw std::runtime_error("pouchdb-server does not start");
        _address = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && _process->state() == QProcess::Running) {
            if (request("GET", QStringLiteral("/_session")).status == 200)
                return;
            QThread::msleep(100);
        }
        _process->kill();
        _process->waitForFinished(5000);
    }
    const QByteArray output = _process ? _process->readAll() : QByteArray();
    _process.reset();
    throw std::runtime_error("pouchdb-server does not answer: " + output.toStdString());
}

CouchDBTestServer::~CouchDBTestServer()
{
    if (_process) {
        _process->terminate();
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
}

void CouchDBTestServer::deleteMoravelDatabases()
{
    const Answer list = request("GET", QStringLiteral("/_all_dbs"));
    const QJsonArray names = QJsonDocument::fromJson(list.body).array();
    for (const QJsonValue &name : names) {
        if (name.toString().startsWith(QLatin1String("moravel-")))
            request("DELETE", QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name.toString())));
    }
}

CouchDBTestServer::Answer CouchDBTestServer::request(const QByteArray &method, const QString &target,
                                                     const QByteArray &body) const
{
    const QByteArray authorization = "Basic " + (_user + QLatin1Char(':') + _password).toUtf8().toBase64();
    return exchange(_address, method, target, authorization, body);
}

CouchDBTestServer::Answer CouchDBTestServer::exchange(const QUrl &server, const QByteArray &method, const QString &target,
                                                      const QByteArray &authorization, const QByteArray &body,
                                                      int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(server.host(), quint16(server.port(80)));
    if (!socket.waitForConnected(timeoutMs))
        return {};
    QByteArray head = method + ' ' + target.toUtf8() + " HTTP/1.0\r\nHost: " + server.host().toUtf8() + "\r\n";
    if (!authorization.isEmpty())
        head += "Authorization: " + authorization + "\r\n";
    head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket.write(head + body);
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        received += socket.readAll();
    }
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return {};
    const QList<QByteArray> status = received.left(received.indexOf("\r\n")).split(' ');
    Answer answer;
    answer.status = status.size() > 1 ? status[1].toInt() : 0;
    answer.body = received.mid(end + 4);
    return answer;
}
