/*
 * Looks for one named service on the local network and hands it to the delegate once its address
 * is resolved. The browser reports services, the one whose name matches is resolved as
 * _currentNetService, and a removal reaches the delegate as a null service. If searching is
 * impossible, an address from the user defaults takes the place of discovery. A search needs an
 * object owned by a shared_ptr, since it registers sharedSelf as the browser's delegate.
 */
#include "NetBrowserController.h"

#include "HVTraceLog.h"

#include "Platform/Foundation/UserDefaults.h"

// Two entries a and b give "{a = 1; b = 2}", in key order because QVariantMap is sorted. A value
// that has no text form shows as empty.
QString NetBrowserController::describeErrorDictionary(const QVariantMap &dictionary)
{
    QStringList parts;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        parts << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    return QStringLiteral("{%1}").arg(parts.join(QStringLiteral("; ")));
}

std::shared_ptr<NetBrowserController> NetBrowserController::create(const std::shared_ptr<NetBrowserControllerDelegate> &delegate,
                                                                   const QString &lookupService)
{
    return std::make_shared<NetBrowserController>(delegate, lookupService);
}

NetBrowserController::NetBrowserController(std::shared_ptr<NetBrowserControllerDelegate> delegate, QString lookupService)
    : _delegate(std::move(delegate)), _lookupServiceIdentifier(std::move(lookupService))
{
}

NetBrowserController::~NetBrowserController()
{
    // dispose also runs from here, so neither it nor the stop functions it calls may use
    // sharedSelf, which fails during destruction.
    dispose();
}

std::shared_ptr<NetBrowserController> NetBrowserController::sharedSelf()
{
    return std::static_pointer_cast<NetBrowserController>(shared_from_this());
}

bool NetBrowserController::searchForServicesOfType(const QString &type, const QString &domain)
{
    HVTrace(QStringLiteral("type: %1").arg(type));
    if (_netServiceBrowser)
        _netServiceBrowser->stop();
    // Type and domain are stored before the search starts, because netServiceBrowserDidNotSearch
    // needs them to build a service by hand.
    _searchType = type;
    _searchDomain = domain;
    _netServiceBrowser = std::make_shared<platform::NetServiceBrowser>();
    _netServiceBrowser->setDelegate(sharedSelf());
    _netServiceBrowser->searchForServicesOfType(type, domain);
    return true;
}

void NetBrowserController::resolveNetService(const std::shared_ptr<platform::NetService> &service)
{
    HVTrace(QStringLiteral("service: %1").arg(service ? service->name() : QStringLiteral("(null)")));
    // One service is resolved at a time. The previous one is stopped even when the new one is
    // null.
    stopCurrentNetService();
    if (!service)
        return;
    _currentNetService = service;
    _currentNetService->setDelegate(sharedSelf());
    _currentNetService->resolveWithTimeout(0);
}

void NetBrowserController::stopCurrentNetService()
{
    if (!_currentNetService)
        return;
    _currentNetService->stop();
    _currentNetService.reset();
}

void NetBrowserController::stop()
{
    stopCurrentNetService();
    if (_netServiceBrowser)
        _netServiceBrowser->stop();
}

void NetBrowserController::dispose()
{
    stop();
    _delegate.reset();
    _netServiceBrowser.reset();
}

bool NetBrowserController::parseServiceAddress(const QString &text, QString *host, quint16 *port)
{
    const QString trimmed = text.trimmed();
    // The last colon separates the port, so "[fe80::1]:8080" gives the host "fe80::1", without its
    // brackets, and port 8080. "host", ":80", "host:0" and "host:70000" are refused, and then the
    // caller's variables stay untouched.
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString hostPart = trimmed.left(colon);
    if (hostPart.startsWith(QLatin1Char('[')) && hostPart.endsWith(QLatin1Char(']')))
        hostPart = hostPart.mid(1, hostPart.size() - 2);
    bool ok = false;
    const uint number = trimmed.mid(colon + 1).toUInt(&ok);
    if (!ok || number == 0 || number > 65535 || hostPart.isEmpty())
        return false;
    if (host)
        *host = hostPart;
    if (port)
        *port = quint16(number);
    return true;
}

void NetBrowserController::netServiceBrowserDidFindService(platform::NetServiceBrowser &,
                                                           const std::shared_ptr<platform::NetService> &service, bool)
{
    // The comparison is exact, case included, so other services of the same type are passed over.
    if (!service || service->name() != _lookupServiceIdentifier)
        return;
    resolveNetService(service);
}

void NetBrowserController::netServiceBrowserDidRemoveService(platform::NetServiceBrowser &,
                                                             const std::shared_ptr<platform::NetService> &, bool)
{
    stopCurrentNetService();
    // The delegate may dispose this finder from inside the call.
    const auto keepAlive = sharedSelf();
    if (const auto delegate = _delegate)
        delegate->netBrowserControllerDidResolveInstance(*this, nullptr);
}

void NetBrowserController::netServiceBrowserDidNotSearch(platform::NetServiceBrowser &, const QVariantMap &errorDictionary)
{
    HVTrace(QStringLiteral("error: %1").arg(describeErrorDictionary(errorDictionary)));
    // Without the local network's discovery the user names where the service answers.
    const QVariantMap addresses = platform::UserDefaults::standard().objectForKey(ServiceAddressesDefaultsKey).toMap();
    QString host;
    quint16 port = 0;
    // The map is keyed by the full service name, for example "Demo@iPhone" with the value
    // "myhost:5000". A missing entry reads as empty text, fails to parse and ends the attempt
    // without a word to the delegate.
    if (!parseServiceAddress(addresses.value(_lookupServiceIdentifier).toString(), &host, &port))
        return;
    // Host and port are already known, so this service goes to the delegate without being resolved
    // and does not become _currentNetService.
    const auto service =
        std::make_shared<platform::NetService>(_searchDomain, _searchType, _lookupServiceIdentifier, host, port);
    const auto keepAlive = sharedSelf();
    if (const auto delegate = _delegate)
        delegate->netBrowserControllerDidResolveInstance(*this, service);
}

void NetBrowserController::netServiceDidResolveAddress(platform::NetService &sender)
{
    const auto keepAlive = sharedSelf();
    // The copy keeps the service alive through the delegate call. An answer from a service that is
    // no longer the current one is ignored.
    const std::shared_ptr<platform::NetService> service = _currentNetService;
    if (!service || service.get() != &sender)
        return;
    if (const auto delegate = _delegate)
        delegate->netBrowserControllerDidResolveInstance(*this, service);
    // The delegate may have disposed this finder or caused another service to be resolved
    // meanwhile, so only the service just reported is stopped.
    if (_currentNetService == service)
        stopCurrentNetService();
}

void NetBrowserController::netServiceDidNotResolve(platform::NetService &, const QVariantMap &errorDictionary)
{
    HVTrace(QStringLiteral("error: %1").arg(describeErrorDictionary(errorDictionary)));
    // Only the failed service is let go. The browser keeps running, so the service can be resolved
    // again when it is next found.
    stopCurrentNetService();
}
