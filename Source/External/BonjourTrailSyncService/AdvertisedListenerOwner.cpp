/*
 * Keeps at most one listener in _server, null while there is none. Starting replaces the held
 * listener, opens the new one and only then asks for its Bonjour announcement; the two delegate
 * callbacks just trace.
 */
#include "AdvertisedListenerOwner.h"

#include "NetBrowserController.h"

#include "HVTraceLog.h"

#include "Platform/Foundation/Exception.h"

AdvertisedListenerOwner::ListenerStart
AdvertisedListenerOwner::startAdvertisedListener(const std::shared_ptr<platform::TCPListenerDelegate> &delegate,
                                                 const QString &domain, const QString &type, const QString &name)
{
    stopListener();
    _server = std::make_shared<platform::TCPListener>();
    _server->setDelegate(delegate);
    QString error;
    if (!_server->start(&error)) {
        platform::systemLog(QStringLiteral("Failed creating server: %1").arg(error));
        // Leaves server() null after a failure, the same state as after stopListener.
        _server.reset();
        return ListenerStart::Failed;
    }
    // A refused announcement doesn't undo the start: the listener stays held and running until
    // stopListener.
    return _server->enableBonjour(domain, type, name) ? ListenerStart::Advertised : ListenerStart::NotAdvertised;
}

void AdvertisedListenerOwner::stopListener()
{
    // Lets startAdvertisedListener call this unconditionally, even on the first start.
    if (!_server)
        return;
    _server->stop();
    _server.reset();
}

void AdvertisedListenerOwner::tcpListenerDidAdvertise(platform::TCPListener &, const QString &name)
{
    HVTrace(QStringLiteral("name: %1").arg(name));
}

void AdvertisedListenerOwner::tcpListenerDidNotAdvertise(platform::TCPListener &, const QVariantMap &errorDictionary)
{
    HVTrace(QStringLiteral("error: %1").arg(NetBrowserController::describeErrorDictionary(errorDictionary)));
}
