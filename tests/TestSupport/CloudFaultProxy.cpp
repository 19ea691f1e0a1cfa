#include "CloudFaultProxy.h"

#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

CloudFaultProxy::CloudFaultProxy(QUrl upstream) : _upstream(std::move(upstream))
{
    listen();
}

CloudFaultProxy::~CloudFaultProxy()
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(_open)) {
        if (socket)
            socket->abort();
    }
}

QUrl CloudFaultProxy::address() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_port));
}

void CloudFaultProxy::listen()
{
    _server = std::make_unique<QTcpServer>();
    if (!_server->listen(QHostAddress::LocalHost, _port))
        throw std::runtime_error("the fault proxy cannot listen");
    _port = _server->serverPort();
    connect(_server.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server->nextPendingConnection())
            accept(socket);
    });
}

void CloudFaultProxy::setNetworkOff(bool off)
{
    if (off == _networkOff)
        return;
    _networkOff = off;
    if (off) {
        _server.reset();
        for (const QPointer<QTcpSocket> &socket : std::as_const(_open)) {
            if (socket)
                socket->abort();
        }
        _open.clear();
    } else {
        listen();
    }
}

void CloudFaultProxy::failNext(const QString &requestContains, int status, const QByteArray &body)
{
    _failures.append(Failure{requestContains, status, body});
}

void CloudFaultProxy::answerAlways(const QString &requestContains, int status, std::function<QByteArray(int index)> body,
                                   qint64 cutAfterBodyBytes)
{
    _standIns.append(StandIn{requestContains, status, std::move(body), cutAfterBodyBytes});
}

void CloudFaultProxy::answer(QTcpSocket *socket, int status, const QByteArray &body, qint64 cutAfterBodyBytes)
{
    const bool cut = cutAfterBodyBytes >= 0 && cutAfterBodyBytes < body.size();
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Failure\r\nContent-Type: application/json\r\n"
                  "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
                  + (cut ? body.left(cutAfterBodyBytes) : body));
    if (!cut) {
        socket->disconnectFromHost();
        return;
    }
    // Breaks the connection once the part has left, so the client sees it first.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            socket->abort();
    });
}

int CloudFaultProxy::countRequests(const QString &contains) const
{
    int count = 0;
    for (const QString &request : _requests)
        count += request.contains(contains) ? 1 : 0;
    return count;
}

void CloudFaultProxy::accept(QTcpSocket *socket)
{
    socket->setParent(this);
    _open.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void CloudFaultProxy::read(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0 || socket->property("taken").toBool())
        return;
    qint64 length = 0;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length)
        return;
    socket->setProperty("taken", true);
    const QByteArray request = buffer.left(headEnd + 4 + length);
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QString summary = QString::fromUtf8(requestLine.value(0) + ' ' + requestLine.value(1));
    _requests.append(summary);

    for (qsizetype index = 0; index < _failures.size(); ++index) {
        if (!summary.contains(_failures[index].contains))
            continue;
        const Failure failure = _failures.takeAt(index);
        answer(socket, failure.status, failure.body);
        return;
    }
    for (StandIn &standIn : _standIns) {
        if (!summary.contains(standIn.contains))
            continue;
        answer(socket, standIn.status, standIn.body(standIn.answered++), standIn.cutAfterBodyBytes);
        return;
    }
    const bool hold = _holdNextModify && summary.contains(QLatin1String("_bulk_docs"));
    if (hold)
        _holdNextModify = false;
    QPointer<QTcpSocket> client(socket);
    QTimer::singleShot(_latencyMs, this, [this, client, request, hold] {
        if (client)
            forward(client, request, hold);
    });
}

QByteArray CloudFaultProxy::withConnectionClose(const QByteArray &message)
{
    const qsizetype headEnd = message.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return message;
    QList<QByteArray> lines = message.left(headEnd).split('\n');
    QByteArray head;
    for (const QByteArray &line : lines) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        if (name == "connection" || name == "keep-alive")
            continue;
        head += line.trimmed() + "\r\n";
    }
    return head + "Connection: close\r\n\r\n" + message.mid(headEnd + 4);
}

void CloudFaultProxy::forward(QTcpSocket *client, const QByteArray &request, bool hold)
{
    auto *upstream = new QTcpSocket(this);
    auto *answer = new QByteArray;
    QPointer<QTcpSocket> clientPointer(client);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] {
        upstream->write(withConnectionClose(request));
    });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, answer] { *answer += upstream->readAll(); });
    auto finish = [this, upstream, answer, clientPointer, hold] {
        *answer += upstream->readAll();
        const QByteArray message = withConnectionClose(*answer);
        delete answer;
        upstream->deleteLater();
        if (!clientPointer)
            return;
        if (hold) {
            _held = Held{clientPointer, message};
            return;
        }
        clientPointer->write(message);
        clientPointer->disconnectFromHost();
    };
    connect(upstream, &QTcpSocket::disconnected, this, finish, Qt::SingleShotConnection);
    connect(upstream, &QTcpSocket::errorOccurred, this, [upstream](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            upstream->disconnectFromHost();
    });
    upstream->connectToHost(_upstream.host(), quint16(_upstream.port(80)));
}

void CloudFaultProxy::releaseHeldAnswer()
{
    if (_held.client) {
        _held.client->write(_held.answer);
        _held.client->disconnectFromHost();
    }
    _held = Held{};
}

void CloudFaultProxy::dropHeldAnswer()
{
    if (_held.client)
        _held.client->abort();
    _held = Held{};
}
