#include "Platform/Net/NetService.h"

#include <QTimer>

#include <chrono>

namespace platform {

NetService::NetService(QString domain, QString type, QString name)
    : _domain(std::move(domain)), _type(std::move(type)), _name(std::move(name))
{
}

NetService::~NetService() = default;

void NetService::finish()
{
    // Called from the operation's or the timer's own callbacks: both go later.
    if (_timer) {
        _timer->stop();
        _timer.release()->deleteLater();
    }
    _operation.reset();
}

void NetService::resolveWithTimeout(double timeout)
{
    stop();
    std::weak_ptr<NetService> weakSelf = weak_from_this();
    auto resolved = [weakSelf](const QString &hostName, quint16 port) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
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
        _timer->start(std::chrono::milliseconds(qint64(timeout * 1000)));
    }
}

void NetService::stop()
{
    if (_timer) {
        _timer->stop();
        _timer.release()->deleteLater();
    }
    _operation.reset();
}

} // namespace platform
