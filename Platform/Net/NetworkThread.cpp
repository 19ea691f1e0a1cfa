#include "Platform/Net/NetworkThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>

namespace platform {

NetworkThread &NetworkThread::shared()
{
    static NetworkThread *thread = [] {
        auto *made = new NetworkThread;
        // Qt's own network state (host cache, TLS backends) goes away with the application
        // object, so the managers must end before it; atexit covers processes without one.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { NetworkThread::shared().stop(); });
        std::atexit([] { NetworkThread::shared().stop(); });
        return made;
    }();
    return *thread;
}

NetworkThread::NetworkThread()
    : _context(new QObject)
{
    _thread.setObjectName(QStringLiteral("Moravel network"));
    _context->moveToThread(&_thread);
    // Runs on the network thread as its event loop ends: the managers and their replies are
    // children of the context and are deleted where they lived.
    QObject::connect(&_thread, &QThread::finished, [context = _context] { delete context; });
    _thread.start();
}

NetworkThread::~NetworkThread()
{
    stop();
}

bool NetworkThread::post(std::function<void()> work)
{
    std::lock_guard lock(_mutex);
    if (_stopped)
        return false;
    QMetaObject::invokeMethod(_context, std::move(work), Qt::QueuedConnection);
    return true;
}

void NetworkThread::stop()
{
    {
        std::lock_guard lock(_mutex);
        if (_stopped)
            return;
        _stopped = true;
    }
    _thread.quit();
    _thread.wait();
}

} // namespace platform
