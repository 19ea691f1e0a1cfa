/*
 * Runs one search at a time and turns each report of the discovery into a NetService for the
 * delegate. The callbacks hold the browser weakly and look up the delegate at each report, so one
 * that has gone hears nothing.
 */
#include "Platform/Net/NetServiceBrowser.h"

#include "Platform/Net/NetService.h"

namespace platform {

NetServiceBrowser::NetServiceBrowser() = default;

NetServiceBrowser::~NetServiceBrowser() = default;

void NetServiceBrowser::searchForServicesOfType(const QString &type, const QString &domain)
{
    stop();
    std::weak_ptr<NetServiceBrowser> weakSelf = weak_from_this();
    auto found = [weakSelf](const QString &name, const QString &serviceType, const QString &serviceDomain, bool added,
                            bool moreComing) {
        const auto self = weakSelf.lock();
        const auto delegate = self ? self->delegate() : nullptr;
        if (!delegate)
            return;
        // A new object for each report: the service in a removal is not the one handed out when it
        // was found, so match them by name, type and domain.
        const auto service = std::make_shared<NetService>(serviceDomain, serviceType, name);
        if (added)
            delegate->netServiceBrowserDidFindService(*self, service, moreComing);
        else
            delegate->netServiceBrowserDidRemoveService(*self, service, moreComing);
    };
    auto failed = [weakSelf](const QVariantMap &errorDictionary) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // The operation calling may go now: it touches nothing of its own after the call.
        self->_operation.reset();
        // isSearching() is false by now, and a search the delegate starts here is kept.
        if (const auto delegate = self->delegate())
            delegate->netServiceBrowserDidNotSearch(*self, errorDictionary);
    };
    _operation = NetServiceDiscovery::current()->browse(type, domain, found, failed);
}

void NetServiceBrowser::stop()
{
    _operation.reset();
}

} // namespace platform
