/*
 * Serves canned pages over plain TCP: the event loop delivers new connections and their bytes, and
 * the answering code collects the bytes per socket until the request head is complete. It then
 * looks up the path among the pages and silent paths, so a test sets these before it loads the
 * address.
 */
#include "LocalHttpServer.h"

#include <QTcpSocket>

LocalHttpServer::LocalHttpServer()
{
    // Port 0 lets the system pick a free port, which address() reads back.
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString LocalHttpServer::address(const QString &path) const
{
    // The path goes in last, so a percent escape in it such as "%20" is not taken for a place
    // marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
}

void LocalHttpServer::setPage(const QString &path, const QByteArray &body)
{
    _pages.insert(path, body);
}

void LocalHttpServer::setSilent(const QString &path)
{
    _silentPaths.append(path);
}

void LocalHttpServer::answer(QTcpSocket *socket)
{
    // Waits for the whole request head; a GET has no body.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    // The head may arrive in several reads, so the part received so far is kept on the socket
    // itself.
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString target = requestLine.size() > 1 ? QString::fromUtf8(requestLine.at(1)) : QString();
    _requests.append(target);
    const QString path = QUrl(target).path();
    // The request has been recorded by now, so a silent path also shows up in requests().
    if (_silentPaths.contains(path))
        return;
    QByteArray response;
    if (_pages.contains(path)) {
        const QByteArray body = _pages.value(path);
        response = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    } else {
        response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    }
    socket->write(response);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}
