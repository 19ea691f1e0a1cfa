/*
 * Resolves a service to a host and port, announces one, or makes streams to it. Resolving and
 * publishing share one operation slot, so starting either ends the other. The discovery's
 * callbacks hold the service weakly and pass the outcome to the delegate. A successful resolution
 * drops its operation, while a successful publication keeps it, since the announcement lives as
 * long as the operation.
 */
#include "Platform/Net/NetService.h"

#include "Platform/Net/SocketStreamPair.h"

#include <QTimer>

#include <chrono>

namespace platform {

NetService::NetService(QString domain, QString type, QString name)
    : _domain(std::move(domain)), _type(std::move(type)), _name(std::move(name))
{
}

NetService::NetService(QString domain, QString type, QString name, QString hostName, quint16 port)
    : _domain(std::move(domain)), _type(std::move(type)), _name(std::move(name)), _hostName(std::move(hostName)), _port(port)
{
}

NetService::~NetService() = default;

void NetService::finish()
{
    // Called from the operation's or the timer's own callbacks: both go later.
    if (_timer) {
        _timer->stop();
        // The timer may be the one calling, and its connection holds the running lambda, so it is
        // deleted from the event loop and not here.
        _timer.release()->deleteLater();
    }
    _operation.reset();
}

void NetService::resolveWithTimeout(double timeout)
{
    stop();
    // Needs a shared_ptr owner: without one this weak pointer is empty and no outcome reaches the
    // delegate.
    std::weak_ptr<NetService> weakSelf = weak_from_this();
    auto resolved = [weakSelf](const QString &hostName, quint16 port) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // Ends the operation and the timer before the delegate is called, so a new resolution that
        // the delegate starts from its callback is kept.
        self->finish();
        self->_hostName = hostName;
        self->_port = port;
        if (const auto delegate = self->delegate())
            delegate->netServiceDidResolveAddress(*self);
    };
    auto failed = [weakSelf](const QVariantMap &errorDictionary) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        self->finish();
        if (const auto delegate = self->delegate())
            delegate->netServiceDidNotResolve(*self, errorDictionary);
    };
    _operation = NetServiceDiscovery::current()->resolve(_name, _type, _domain, resolved, failed);
    if (timeout > 0) {
        _timer = std::make_unique<QTimer>();
        _timer->setSingleShot(true);
        QObject::connect(_timer.get(), &QTimer::timeout, _timer.get(),
                         [failed] { failed(NetServicesError::dictionary(NetServicesError::TimeoutError)); });
        // Cut down to whole milliseconds: 2.5 becomes 2500, 0.0004 becomes 0.
        _timer->start(std::chrono::milliseconds(qint64(timeout * 1000)));
    }
}

// Leaves the host name and port of an earlier resolution in place, so getStreams() still has an
// address afterwards.
void NetService::stop()
{
    if (_timer) {
        _timer->stop();
        _timer.release()->deleteLater();
    }
    _operation.reset();
    _published = false;
}

bool NetService::publish(QVariantMap *errorDictionary)
{
    stop();
    std::weak_ptr<NetService> weakSelf = weak_from_this();
    auto published = [weakSelf](const QString &name) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // The network may have chosen another name; a later publish() starts from this one.
        self->_name = name;
        self->_published = true;
        if (const auto delegate = self->delegate())
            delegate->netServiceDidPublish(*self);
    };
    auto failed = [weakSelf](const QVariantMap &errorDictionary) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        self->finish();
        self->_published = false;
        if (const auto delegate = self->delegate())
            delegate->netServiceDidNotPublish(*self, errorDictionary);
    };
    QVariantMap startError;
    _operation = NetServiceDiscovery::current()->publish(_name, _type, _domain, _port, published, failed, &startError);
    if (!_operation && errorDictionary)
        *errorDictionary = startError;
    return _operation != nullptr;
}

bool NetService::getStreams(std::shared_ptr<InputStream> *inputStream, std::shared_ptr<OutputStream> *outputStream) const
{
    if (_hostName.isEmpty() || _port == 0)
        return false;
    // "printer.local." is looked up as "printer.local"; the stored name keeps its dot.
    QString host = _hostName;
    // The network names hosts with a closing ".", which a host lookup does without.
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    const SocketStreamPair::Streams streams = SocketStreamPair::toHost(host, _port);
    if (inputStream)
        *inputStream = streams.input;
    if (outputStream)
        *outputStream = streams.output;
    return true;
}

} // namespace platform
