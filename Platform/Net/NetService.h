#pragma once

#include "Platform/Net/NetServiceDiscovery.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class QTimer;

namespace platform {

class InputStream;
class NetService;
class OutputStream;

// What a service tells the object that waits for its resolution, on the thread that asked.
class NetServiceDelegate
{
public:
    virtual ~NetServiceDelegate() = default;
    virtual void netServiceDidResolveAddress(NetService &sender) = 0;
    // The error dictionary holds NetServicesError::ErrorCodeKey (TimeoutError when the time ran
    // out) and ErrorDomainKey.
    virtual void netServiceDidNotResolve(NetService &sender, const QVariantMap &errorDictionary) = 0;
    // The service is announced on the network under sender.name().
    virtual void netServiceDidPublish(NetService &) {}
    // The announcement failed; the dictionary is as for a resolution.
    virtual void netServiceDidNotPublish(NetService &, const QVariantMap &) {}
};

// A service of the local network found by a browser (name, type, domain), and what resolving it
// found: the host name and port at which it answers. Lives on the thread that made it, whose
// event loop delivers the delegate's calls.
class NetService : public std::enable_shared_from_this<NetService>
{
public:
    NetService(QString domain, QString type, QString name);
    // A service whose address is known already (it need not be resolved); also a service of
    // this machine to publish at the port, with an empty host.
    NetService(QString domain, QString type, QString name, QString hostName, quint16 port);
    ~NetService();
    NetService(const NetService &) = delete;
    NetService &operator=(const NetService &) = delete;

    const QString &name() const { return _name; }
    const QString &type() const { return _type; }
    const QString &domain() const { return _domain; }
    // Empty until resolved; as the network gives it (often with a closing ".").
    const QString &hostName() const { return _hostName; }
    // 0 until resolved.
    quint16 port() const { return _port; }

    // Held weakly: the delegate usually owns the service.
    void setDelegate(const std::shared_ptr<NetServiceDelegate> &delegate) { _delegate = delegate; }
    std::shared_ptr<NetServiceDelegate> delegate() const { return _delegate.lock(); }

    // Asks for host and port; the delegate hears of the outcome once. Without an answer within
    // the time-out (seconds; not above 0: no limit) the resolution stops and fails with
    // TimeoutError. A resolution already running is replaced.
    void resolveWithTimeout(double timeout);
    // Stops a running resolution or publication; the delegate hears nothing of it.
    void stop();

    // Announces this machine's service (name, type, domain) at port(); the delegate hears of
    // the outcome. Answers false, with the error dictionary, when the announcement cannot even
    // start (no discovery daemon); the delegate is then not told. Stays announced until stop().
    bool publish(QVariantMap *errorDictionary = nullptr);
    bool isPublished() const { return _published; }

    // A pair of streams of a TCP connection to the resolved host and port, made when the streams
    // are opened. False while the service has no address.
    bool getStreams(std::shared_ptr<InputStream> *inputStream, std::shared_ptr<OutputStream> *outputStream) const;

private:
    void finish();

    QString _domain;
    QString _type;
    QString _name;
    QString _hostName;
    quint16 _port = 0;
    bool _published = false;
    std::weak_ptr<NetServiceDelegate> _delegate;
    NetServiceDiscovery::OperationPtr _operation;
    std::unique_ptr<QTimer> _timer;
};

} // namespace platform
