#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// The error codes and keys of the net-services error domain, as browsers and services report
// them in their error dictionaries.
struct NetServicesError
{
    static inline const QString Domain = QStringLiteral("NSNetServicesErrorDomain");
    // The keys of an error dictionary: the code, and the domain the code belongs to.
    static inline const QString ErrorCodeKey = QStringLiteral("NSNetServicesErrorCode");
    static inline const QString ErrorDomainKey = QStringLiteral("NSNetServicesErrorDomain");
    // The code of the service-discovery library underneath, when it gave one.
    static inline const QString DNSServiceErrorKey = QStringLiteral("DNSServiceErrorType");

    static constexpr qint64 UnknownError = -72000;
    static constexpr qint64 CollisionError = -72001;
    static constexpr qint64 NotFoundError = -72002;
    static constexpr qint64 ActivityInProgress = -72003;
    static constexpr qint64 BadArgumentError = -72004;
    static constexpr qint64 CancelledError = -72005;
    static constexpr qint64 InvalidError = -72006;
    static constexpr qint64 TimeoutError = -72007;

    // An error dictionary of the code (and the library's own code, when not 0).
    static QVariantMap dictionary(qint64 code, qint64 dnsServiceError = 0);
};

// The machinery that finds services on the local network and resolves them to a host and a
// port, behind browsers and services. The process uses the DNS-SD one (Avahi's) unless another is
// set; tests set an in-process registry.
//
// Every operation starts on the calling thread and answers later, on that same thread (which
// must run an event loop), never before it returns. An operation runs until its handle goes.
class NetServiceDiscovery
{
public:
    // A running search or resolution; dropping it stops the work, and nothing is called after.
    class Operation
    {
    public:
        virtual ~Operation() = default;
    };
    using OperationPtr = std::unique_ptr<Operation>;

    // A service appeared (added) or went away; moreComing says that more news follows at once.
    using FoundHandler =
        std::function<void(const QString &name, const QString &type, const QString &domain, bool added, bool moreComing)>;
    // The host name (as the network gives it, perhaps ending in ".") and the port.
    using ResolvedHandler = std::function<void(const QString &hostName, quint16 port)>;
    // The operation failed for good, with an error dictionary of the net-services domain.
    using FailedHandler = std::function<void(const QVariantMap &errorDictionary)>;
    // A service is published under this name (the network may have renamed it to keep it unique).
    using PublishedHandler = std::function<void(const QString &name)>;

    virtual ~NetServiceDiscovery() = default;

    virtual OperationPtr browse(const QString &type, const QString &domain, FoundHandler found, FailedHandler failed) = 0;
    virtual OperationPtr resolve(const QString &name, const QString &type, const QString &domain, ResolvedHandler resolved,
                                 FailedHandler failed) = 0;
    // Announces a service of this machine at the port; it stays announced until the operation
    // goes. A publication that cannot even start answers null and fills startError (when given).
    virtual OperationPtr publish(const QString &name, const QString &type, const QString &domain, quint16 port,
                                 PublishedHandler published, FailedHandler failed, QVariantMap *startError) = 0;

    // The discovery new browsers and services use.
    static std::shared_ptr<NetServiceDiscovery> current();
    // Replaces it; null restores the DNS-SD one.
    static void setCurrent(const std::shared_ptr<NetServiceDiscovery> &discovery);
};

} // namespace platform
