#pragma once

#include "Platform/Net/NetServiceDiscovery.h"

namespace platform {

// Service discovery over the DNS-SD library (Avahi's Bonjour compatibility layer), which asks the
// Avahi daemon. The library's socket is watched on the calling thread's event loop. Without a
// daemon (a build machine, a container) every operation fails at once with UnknownError and the
// library's code under DNSServiceErrorKey: the search cannot start.
class DNSServiceDiscovery : public NetServiceDiscovery
{
public:
    DNSServiceDiscovery();
    ~DNSServiceDiscovery() override;

    OperationPtr browse(const QString &type, const QString &domain, FoundHandler found, FailedHandler failed) override;
    OperationPtr resolve(const QString &name, const QString &type, const QString &domain, ResolvedHandler resolved,
                         FailedHandler failed) override;
    OperationPtr publish(const QString &name, const QString &type, const QString &domain, quint16 port,
                         PublishedHandler published, FailedHandler failed, QVariantMap *startError) override;
};

} // namespace platform
