#pragma once

#include "Platform/Foundation/Object.h"
#include "Platform/Net/NetService.h"
#include "Platform/Net/NetServiceBrowser.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class NetBrowserController;

class NetBrowserControllerDelegate
{
public:
    virtual ~NetBrowserControllerDelegate() = default;
    // The looked-for service with its address, or null when a service went away.
    virtual void netBrowserControllerDidResolveInstance(NetBrowserController &controller,
                                                        const std::shared_ptr<platform::NetService> &service) = 0;
};

// Finds one service of the local network by its exact name: browses a type in a domain,
// resolves the service of that name and hands it, with its address, to the delegate.
//
// Where the local network's service discovery cannot search (no daemon, or the library is
// missing), the finder hands over the address that the user default ServiceAddressesDefaultsKey
// names for the service: a dictionary from service names to "host:port" texts.
class NetBrowserController : public platform::Object,
                             public platform::NetServiceBrowserDelegate,
                             public platform::NetServiceDelegate
{
public:
    static inline const QString ServiceAddressesDefaultsKey = QStringLiteral("NetBrowserControllerServiceAddresses");

    // The delegate is held strongly until dispose().
    static std::shared_ptr<NetBrowserController> create(const std::shared_ptr<NetBrowserControllerDelegate> &delegate,
                                                        const QString &lookupService);
    NetBrowserController(std::shared_ptr<NetBrowserControllerDelegate> delegate, QString lookupService);
    ~NetBrowserController() override;

    const QString &lookupServiceIdentifier() const { return _lookupServiceIdentifier; }
    const std::shared_ptr<platform::NetService> &currentNetService() const { return _currentNetService; }
    const std::shared_ptr<platform::NetServiceBrowser> &netServiceBrowser() const { return _netServiceBrowser; }

    // Stops an earlier search and starts a new one; true when the browser could be made.
    bool searchForServicesOfType(const QString &type, const QString &domain);
    void resolveNetService(const std::shared_ptr<platform::NetService> &service);
    void stopCurrentNetService();
    void stop();
    void dispose();

    // The "host:port" text of a service address; false when it names none.
    static bool parseServiceAddress(const QString &text, QString *host, quint16 *port);
    // "{key = value; ...}" of an error dictionary, for trace lines.
    static QString describeErrorDictionary(const QVariantMap &dictionary);

    // ---- Browser and service callbacks ----
    void netServiceBrowserDidFindService(platform::NetServiceBrowser &browser,
                                         const std::shared_ptr<platform::NetService> &service, bool moreComing) override;
    void netServiceBrowserDidRemoveService(platform::NetServiceBrowser &browser,
                                           const std::shared_ptr<platform::NetService> &service, bool moreComing) override;
    void netServiceBrowserDidNotSearch(platform::NetServiceBrowser &browser, const QVariantMap &errorDictionary) override;
    void netServiceDidResolveAddress(platform::NetService &sender) override;
    void netServiceDidNotResolve(platform::NetService &sender, const QVariantMap &errorDictionary) override;

private:
    std::shared_ptr<NetBrowserController> sharedSelf();

    std::shared_ptr<NetBrowserControllerDelegate> _delegate;
    QString _lookupServiceIdentifier;
    std::shared_ptr<platform::NetService> _currentNetService;
    std::shared_ptr<platform::NetServiceBrowser> _netServiceBrowser;
    QString _searchType;
    QString _searchDomain;
};
