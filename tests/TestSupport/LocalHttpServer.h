#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>
#include <utility>

class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 for tests of code that loads web pages. Each path answers
// what the test set for it (a Route: status, headers, body, a delay, a redirect, a broken
// connection); other paths answer 404. Connections stay open between requests, as HTTP/1.1
// clients expect. Every request is logged twice: its target ("/path?query") and its bytes as
// received (head and body), for tests that check exactly what a client sent.
//
// With Tls the server speaks https with a certificate made at run time by the openssl program
// and signed by a certificate authority that is made along with it; a client trusts the server
// only when it trusts caCertificate().
//
// Runs on the thread that created it, inside that thread's event loop: a test waits for
// answers with runMainLoopUntil.
class LocalHttpServer : public QObject
{
public:
    enum class Security { Plain, Tls };

    // What a path answers: a plain value.
    struct Route
    {
        int status = 200;
        // Sent as they stand; "Content-Length" is added unless given here or the answer is
        // "Transfer-Encoding" (the body is then sent as the test encoded it).
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Waits this long after the request before answering.
        int delayMs = 0;
        // Answers with status 302 (unless another is set) and this Location.
        QString redirectTo;
        // Takes the request and never answers.
        bool silent = false;
        // At or above 0: sends the head announcing the whole body, then this many body bytes,
        // then breaks the connection.
        qint64 resetAfterBodyBytes = -1;
    };

    // Listens on the port when given (throws when it is taken), else on a free one.
    explicit LocalHttpServer(Security security = Security::Plain, quint16 port = 0);
    ~LocalHttpServer() override;

    quint16 port() const { return _server->serverPort(); }
    // The address of a path on this server ("http://127.0.0.1:<port>/path", https with Tls).
    QString address(const QString &path) const;

    void setRoute(const QString &path, const Route &route);
    // Answers 200 with the body as "text/html; charset=utf-8".
    void setPage(const QString &path, const QByteArray &body);
    // Requests for the path are taken and never answered.
    void setSilent(const QString &path);

    // The request targets received so far ("/path?query").
    const QList<QString> &requests() const { return _requests; }
    // The bytes of each request, head and body, in the order received.
    const QList<QByteArray> &rawRequests() const { return _rawRequests; }
    // Connections accepted so far (with Tls: those that finished the handshake).
    int connectionCount() const { return _connectionCount; }

    // The authority that signed the server's certificate (Tls only).
    QSslCertificate caCertificate() const;

private:
    struct Connection
    {
        QByteArray buffer;
        bool answering = false;
    };

    void accept(QTcpSocket *socket);
    void readRequests(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &target);
    void send(QTcpSocket *socket, const Route &route);

    Security _security;
    std::unique_ptr<QTcpServer> _server;
    QHash<QString, Route> _routes;
    QHash<QTcpSocket *, Connection> _connections;
    QList<QString> _requests;
    QList<QByteArray> _rawRequests;
    int _connectionCount = 0;
};
