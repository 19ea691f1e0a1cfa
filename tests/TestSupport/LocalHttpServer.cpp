#include "LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>

#include <mutex>
#include <stdexcept>

namespace {

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made once per
// process with the openssl program: no private key is kept in the checkout.
struct TestCertificates
{
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;
};

void runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() + ": "
                                 + process.readAll().toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

const TestCertificates &testCertificates()
{
    static std::once_flag once;
    static TestCertificates certificates;
    std::call_once(once, [] {
        QTemporaryDir folder;
        const QString path = folder.path();
        const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        runOpenssl(path, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                             + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                           QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                           QStringLiteral("-subj"), QStringLiteral("/CN=Moravel Test Authority")});
        runOpenssl(path, QStringList{QStringLiteral("req")} + ecKey
                             + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                           QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                           QStringLiteral("/CN=127.0.0.1")});
        QFile extensions(QDir(path).filePath(QStringLiteral("server.ext")));
        if (!extensions.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write server.ext");
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                         "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
        extensions.close();
        runOpenssl(path, QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                                     QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                                     QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
        certificates.authority = QSslCertificate(readFile(QDir(path).filePath(QStringLiteral("ca.pem"))));
        certificates.server = QSslCertificate(readFile(QDir(path).filePath(QStringLiteral("server.pem"))));
        certificates.serverKey = QSslKey(readFile(QDir(path).filePath(QStringLiteral("server.key"))), QSsl::Ec);
        if (certificates.authority.isNull() || certificates.server.isNull() || certificates.serverKey.isNull())
            throw std::runtime_error("the test certificates could not be read");
    });
    return certificates;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeader(const LocalHttpServer::Route &route, const QByteArray &name)
{
    for (const auto &header : route.headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

qint64 contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

LocalHttpServer::LocalHttpServer(Security security, quint16 port)
    : _security(security)
{
    if (security == Security::Tls) {
        const TestCertificates &certificates = testCertificates();
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain({certificates.server, certificates.authority});
        configuration.setPrivateKey(certificates.serverKey);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        _server = std::move(server);
    } else {
        _server = std::make_unique<QTcpServer>();
    }
    if (!_server->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("the test server cannot listen: " + _server->errorString().toStdString());
    // Emitted for a TLS connection only once its handshake is done.
    QObject::connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = _server->nextPendingConnection())
            accept(socket);
    });
}

LocalHttpServer::~LocalHttpServer()
{
    // The sockets are children of the server and go with it; they must not report their end
    // to this half-destroyed object.
    for (QTcpSocket *socket : _connections.keys())
        QObject::disconnect(socket, nullptr, this, nullptr);
    _server.reset();
}

QString LocalHttpServer::address(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(_security == Security::Tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(_server->serverPort())
        .arg(path);
}

void LocalHttpServer::setRoute(const QString &path, const Route &route)
{
    _routes.insert(path, route);
}

void LocalHttpServer::setPage(const QString &path, const QByteArray &body)
{
    Route route;
    route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    route.body = body;
    setRoute(path, route);
}

void LocalHttpServer::setSilent(const QString &path)
{
    Route route;
    route.silent = true;
    setRoute(path, route);
}

QSslCertificate LocalHttpServer::caCertificate() const
{
    return _security == Security::Tls ? testCertificates().authority : QSslCertificate();
}

void LocalHttpServer::accept(QTcpSocket *socket)
{
    ++_connectionCount;
    _connections.insert(socket, Connection());
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        _connections.remove(socket);
        socket->deleteLater();
    });
    readRequests(socket);
}

// Takes whole requests off the connection's buffer one at a time: the next is read only once
// the one before has been answered, as an HTTP/1.1 server answers in order.
void LocalHttpServer::readRequests(QTcpSocket *socket)
{
    auto connection = _connections.find(socket);
    if (connection == _connections.end())
        return;
    connection->buffer += socket->readAll();
    if (connection->answering)
        return;
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = connection->buffer.left(headEnd);
    const qsizetype total = headEnd + 4 + contentLength(head);
    if (connection->buffer.size() < total)
        return;
    const QByteArray request = connection->buffer.left(total);
    connection->buffer.remove(0, total);
    connection->answering = true;
    _rawRequests.append(request);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    answer(socket, requestLine.size() > 1 ? requestLine.at(1) : QByteArray());
}

void LocalHttpServer::answer(QTcpSocket *socket, const QByteArray &target)
{
    const QString text = QString::fromUtf8(target);
    _requests.append(text);
    Route route;
    const auto found = _routes.constFind(QUrl(text).path());
    if (found != _routes.constEnd()) {
        route = *found;
    } else {
        route.status = 404;
    }
    if (route.silent)
        return;
    if (route.delayMs > 0)
        QTimer::singleShot(route.delayMs, socket, [this, socket, route] { send(socket, route); });
    else
        send(socket, route);
}

void LocalHttpServer::send(QTcpSocket *socket, const Route &route)
{
    int status = route.status;
    Route answer = route;
    if (!route.redirectTo.isEmpty()) {
        if (status == 200)
            status = 302;
        answer.headers.append({"Location", route.redirectTo.toUtf8()});
    }
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        bytes += name + ": " + value + "\r\n";
    if (!hasHeader(answer, "Content-Length") && !hasHeader(answer, "Transfer-Encoding") && status != 204
        && status != 304)
        bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    bytes += "\r\n";

    if (route.resetAfterBodyBytes >= 0) {
        bytes += answer.body.left(route.resetAfterBodyBytes);
        socket->write(bytes);
        // Breaks the connection once the bytes have left, so the client sees them first.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->abort();
        });
        return;
    }
    if (status != 204 && status != 304)
        bytes += answer.body;
    socket->write(bytes);
    auto connection = _connections.find(socket);
    if (connection == _connections.end())
        return;
    connection->answering = false;
    if (!connection->buffer.isEmpty())
        QTimer::singleShot(0, socket, [this, socket] { readRequests(socket); });
}
