#pragma once

#include "Platform/Net/NetServiceDiscovery.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace platform {

class NetService;
class NetServiceBrowser;

// What a browser tells its delegate, on the thread that started the search.
class NetServiceBrowserDelegate
{
public:
    virtual ~NetServiceBrowserDelegate() = default;
    virtual void netServiceBrowserDidFindService(NetServiceBrowser &browser, const std::shared_ptr<NetService> &service,
                                                 bool moreComing) = 0;
    virtual void netServiceBrowserDidRemoveService(NetServiceBrowser &, const std::shared_ptr<NetService> &, bool) {}
    // The search could not start or broke off (no discovery daemon, among others).
    virtual void netServiceBrowserDidNotSearch(NetServiceBrowser &browser, const QVariantMap &errorDictionary) = 0;
};

// Searches the local network for services of a type ("_http._tcp.") in a domain ("local") through
// the process's service discovery, and hands each one found to its delegate as a NetService to
// resolve. The search runs until stop() or until the browser goes.
class NetServiceBrowser : public std::enable_shared_from_this<NetServiceBrowser>
{
public:
    NetServiceBrowser();
    ~NetServiceBrowser();
    NetServiceBrowser(const NetServiceBrowser &) = delete;
    NetServiceBrowser &operator=(const NetServiceBrowser &) = delete;

    // Held weakly: the delegate usually owns the browser.
    void setDelegate(const std::shared_ptr<NetServiceBrowserDelegate> &delegate) { _delegate = delegate; }
    std::shared_ptr<NetServiceBrowserDelegate> delegate() const { return _delegate.lock(); }

    // A search already running is replaced.
    void searchForServicesOfType(const QString &type, const QString &domain);
    bool isSearching() const { return _operation != nullptr; }
    void stop();

private:
    std::weak_ptr<NetServiceBrowserDelegate> _delegate;
    NetServiceDiscovery::OperationPtr _operation;
};

} // namespace platform
