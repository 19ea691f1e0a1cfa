#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

#include <QTcpSocket>

// An HTTP proxy on 127.0.0.1 in front of a cloud database server, for tests of what the cloud
// client does when the network misbehaves: a delay before each request goes on, the network
// switched off (connections refused), a chosen answer for the next request that matches, and a
// modify request that reaches the server while its answer is held back (released or dropped by
// the test). Each connection carries one request ("Connection: close" both ways).
//
// Runs on the thread that created it, inside that thread's event loop: a test waits with
// runMainLoopUntil.
class CloudFaultProxy : public QObject
{
public:
    explicit CloudFaultProxy(QUrl upstream);
    ~CloudFaultProxy() override;

    // "http://127.0.0.1:<port>/".
    QUrl address() const;

    void setLatency(int milliseconds) { _latencyMs = milliseconds; }
    // Off: the port refuses connections and open ones are cut; on: it listens again.
    void setNetworkOff(bool off);
    // The next request whose "METHOD /target" contains the text is answered with the status and
    // body and never reaches the server.
    void failNext(const QString &requestContains, int status, const QByteArray &body = {});
    // Every request whose "METHOD /target" contains the text is answered with the status and the
    // body the function gives for it (its index among these answers, from 0), until
    // stopAnswering; none reaches the server. A stand-in for a server that misbehaves the same
    // way each time it is asked. With cutAfterBodyBytes at or above 0 the head announces the
    // whole body but only that many of its bytes are sent before the connection breaks: a
    // server that fails in the middle of an answer.
    void answerAlways(const QString &requestContains, int status, std::function<QByteArray(int index)> body,
                      qint64 cutAfterBodyBytes = -1);
    void stopAnswering() { _standIns.clear(); }
    // The next "_bulk_docs" request reaches the server; its answer is held back.
    void holdNextModify() { _holdNextModify = true; }
    bool hasHeldAnswer() const { return _held.client != nullptr; }
    void releaseHeldAnswer();
    // Closes the held request's connection without answering.
    void dropHeldAnswer();

    // "METHOD /target" of every request received, in order.
    const QStringList &requests() const { return _requests; }
    int countRequests(const QString &contains) const;

private:
    struct Failure
    {
        QString contains;
        int status = 500;
        QByteArray body;
    };
    struct StandIn
    {
        QString contains;
        int status = 200;
        std::function<QByteArray(int index)> body;
        qint64 cutAfterBodyBytes = -1;
        int answered = 0;
    };
    struct Held
    {
        QPointer<QTcpSocket> client;
        QByteArray answer;
    };

    void listen();
    void accept(QTcpSocket *socket);
    void read(QTcpSocket *socket);
    static void answer(QTcpSocket *socket, int status, const QByteArray &body, qint64 cutAfterBodyBytes = -1);
    void forward(QTcpSocket *client, const QByteArray &request, bool hold);
    static QByteArray withConnectionClose(const QByteArray &message);

    QUrl _upstream;
    std::unique_ptr<QTcpServer> _server;
    quint16 _port = 0;
    int _latencyMs = 0;
    bool _networkOff = false;
    bool _holdNextModify = false;
    QList<Failure> _failures;
    QList<StandIn> _standIns;
    Held _held;
    QStringList _requests;
    QList<QPointer<QTcpSocket>> _open;
};
