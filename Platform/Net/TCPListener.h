#pragma once

#include "Platform/Net/NetService.h"

#include <QHostAddress>
#include <QString>
#include <QVariantMap>

#include <memory>

class QTcpServer;

namespace platform {

class InputStream;
class OutputStream;
class TCPListener;

// What a listener tells its delegate, on the thread that started it.
class TCPListenerDelegate
{
public:
    virtual ~TCPListenerDelegate() = default;
    // A peer connected: the streams of the connection, neither scheduled nor opened yet.
    virtual void tcpListenerDidAcceptConnection(TCPListener &listener, const std::shared_ptr<InputStream> &inputStream,
                                                const std::shared_ptr<OutputStream> &outputStream) = 0;
    // The listener is announced on the local network under the name.
    virtual void tcpListenerDidAdvertise(TCPListener &, const QString &) {}
    virtual void tcpListenerDidNotAdvertise(TCPListener &, const QVariantMap &) {}
};

// A TCP listener that can be announced through the local network's service discovery: it
// accepts connections on its port and hands each one to its delegate as a pair of streams.
// Listens on every address of the machine unless told otherwise (a phone reaches it over the
// local network); a port of 0 lets the system choose.
class TCPListener : public NetServiceDelegate, public std::enable_shared_from_this<TCPListener>
{
public:
    explicit TCPListener(QHostAddress address = QHostAddress::Any, quint16 port = 0);
    ~TCPListener() override;
    TCPListener(const TCPListener &) = delete;
    TCPListener &operator=(const TCPListener &) = delete;

    // Held weakly: the delegate usually owns the listener.
    void setDelegate(const std::shared_ptr<TCPListenerDelegate> &delegate) { _delegate = delegate; }
    std::shared_ptr<TCPListenerDelegate> delegate() const { return _delegate.lock(); }

    // Starts listening; false with the reason when the port cannot be had.
    bool start(QString *error = nullptr);
    // Stops listening and announcing; connections accepted before stay.
    void stop();
    bool isListening() const;
    // The port listened on; 0 before start().
    quint16 port() const;

    // Announces the listening port under the name and type in the domain. False, with the error
    // dictionary, when the announcement cannot start (not listening, no discovery daemon).
    bool enableBonjour(const QString &domain, const QString &type, const QString &name,
                       QVariantMap *errorDictionary = nullptr);
    void disableBonjour();

    void netServiceDidResolveAddress(NetService &) override {}
    void netServiceDidNotResolve(NetService &, const QVariantMap &) override {}
    void netServiceDidPublish(NetService &sender) override;
    void netServiceDidNotPublish(NetService &sender, const QVariantMap &errorDictionary) override;

private:
    void accept();

    QHostAddress _address;
    quint16 _requestedPort = 0;
    std::unique_ptr<QTcpServer> _server;
    std::shared_ptr<NetService> _netService;
    std::weak_ptr<TCPListenerDelegate> _delegate;
};

} // namespace platform
