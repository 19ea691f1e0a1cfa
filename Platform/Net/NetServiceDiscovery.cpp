/*
 * Holds the process's one discovery in a mutex-guarded slot, filled with the DNS-SD one on first
 * use, and builds the error dictionaries.
 */
#include "Platform/Net/NetServiceDiscovery.h"

#include "Platform/Net/DNSServiceDiscovery.h"

#include <mutex>

namespace platform {

namespace {

std::mutex &discoveryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<NetServiceDiscovery> &discoverySlot()
{
    static std::shared_ptr<NetServiceDiscovery> discovery;
    return discovery;
}

} // namespace

QVariantMap NetServicesError::dictionary(qint64 code, qint64 dnsServiceError)
{
    // dictionary(-72007) has two entries; a second argument other than 0 adds the third.
    QVariantMap dictionary{{ErrorCodeKey, code}, {ErrorDomainKey, qint64(10)}};
    if (dnsServiceError != 0)
        dictionary.insert(DNSServiceErrorKey, dnsServiceError);
    return dictionary;
}

std::shared_ptr<NetServiceDiscovery> NetServiceDiscovery::current()
{
    std::lock_guard lock(discoveryMutex());
    if (!discoverySlot())
        discoverySlot() = std::make_shared<DNSServiceDiscovery>();
    // Copied under the lock, so the caller's discovery outlives a later setCurrent().
    return discoverySlot();
}

void NetServiceDiscovery::setCurrent(const std::shared_ptr<NetServiceDiscovery> &discovery)
{
    std::lock_guard lock(discoveryMutex());
    discoverySlot() = discovery;
}

} // namespace platform
