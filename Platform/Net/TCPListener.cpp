/*
 * Listens with a QTcpServer, hands accepted connections to the delegate as stream pairs, and can
 * advertise the port through a NetService. The listener must be held by a shared_ptr: the accept
 * slot reaches it through a weak reference, and enableBonjour registers it as the service's
 * delegate. enableBonjour needs a successful start before it.
 */
#include "Platform/Net/TCPListener.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Net/SocketStreamPair.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace platform {

TCPListener::TCPListener(QHostAddress address, quint16 port) : _address(std::move(address)), _requestedPort(port) {}

TCPListener::~TCPListener()
{
    stop();
}

bool TCPListener::start(QString *error)
{
    // A restart drops the old server and its advertisement first, even if listening then fails.
    stop();
    _server = std::make_unique<QTcpServer>();
    if (!_server->listen(_address, _requestedPort)) {
        if (error)
            *error = _server->errorString();
        _server.reset();
        return false;
    }
    std::weak_ptr<TCPListener> weakSelf = weak_from_this();
    QObject::connect(_server.get(), &QTcpServer::newConnection, _server.get(), [weakSelf] {
        if (const auto self = weakSelf.lock())
            runGuarded([&] { self->accept(); });
    });
    return true;
}

void TCPListener::stop()
{
    // The advertisement goes before the server, so the port is not announced after it has closed.
    disableBonjour();
    if (!_server)
        return;
    _server->close();
    _server->disconnect();
    // Perhaps inside the server's own signal.
    _server.release()->deleteLater();
}

bool TCPListener::isListening() const
{
    return _server && _server->isListening();
}

quint16 TCPListener::port() const
{
    // The port actually bound: with a requested port of 0 the system chooses one, and this value
    // is what gets advertised.
    return _server ? _server->serverPort() : 0;
}

bool TCPListener::enableBonjour(const QString &domain, const QString &type, const QString &name, QVariantMap *errorDictionary)
{
    disableBonjour();
    if (!isListening()) {
        if (errorDictionary)
            *errorDictionary = NetServicesError::dictionary(NetServicesError::InvalidError);
        return false;
    }
    _netService = std::make_shared<NetService>(domain, type, name, QString(), port());
    _netService->setDelegate(shared_from_this());
    if (!_netService->publish(errorDictionary)) {
        _netService.reset();
        return false;
    }
    return true;
}

void TCPListener::disableBonjour()
{
    if (!_netService)
        return;
    _netService->stop();
    _netService.reset();
}

void TCPListener::netServiceDidPublish(NetService &sender)
{
    if (const auto delegate = this->delegate())
        delegate->tcpListenerDidAdvertise(*this, sender.name());
}

void TCPListener::netServiceDidNotPublish(NetService &, const QVariantMap &errorDictionary)
{
    if (const auto delegate = this->delegate())
        delegate->tcpListenerDidNotAdvertise(*this, errorDictionary);
}

void TCPListener::accept()
{
    // One signal may stand for several waiting connections. _server is tested every round because
    // the delegate may call stop from its handler.
    while (_server && _server->hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(_server->nextPendingConnection());
        if (!socket)
            break;
        const SocketStreamPair::Streams streams = SocketStreamPair::withSocket(std::move(socket));
        // Without a delegate the streams die at the end of the round, which closes the connection.
        if (const auto delegate = this->delegate())
            delegate->tcpListenerDidAcceptConnection(*this, streams.input, streams.output);
    }
}

} // namespace platform
