#pragma once

#include "Platform/Net/TCPListener.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// Holds the TCP listener that a local-network receiver announces for its phone, and answers the
// listener's reports about that announcement, which every receiver only traces. The receiver
// itself answers the connections the listener accepts.
class AdvertisedListenerOwner : public platform::TCPListenerDelegate
{
public:
    enum class ListenerStart
    {
        // The listener could not start; there is none.
        Failed,
        // Listening, but the announcement could not be asked for.
        NotAdvertised,
        Advertised,
    };

    const std::shared_ptr<platform::TCPListener> &server() const { return _server; }

    void tcpListenerDidAdvertise(platform::TCPListener &listener, const QString &name) override;
    void tcpListenerDidNotAdvertise(platform::TCPListener &listener, const QVariantMap &errorDictionary) override;

protected:
    // Stops a listener already held, then starts a new one reporting to the delegate (the
    // receiver itself, held weakly by the listener) and announces it under the name. A listener
    // that cannot start is logged as "Failed creating server: <reason>" and not kept.
    ListenerStart startAdvertisedListener(const std::shared_ptr<platform::TCPListenerDelegate> &delegate,
                                          const QString &domain, const QString &type, const QString &name);
    // Stops and releases the listener; the connections it handed out stay with their owner.
    void stopListener();

    std::shared_ptr<platform::TCPListener> _server;
};
