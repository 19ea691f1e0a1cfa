#include "Platform/AppKit/TerminationRequests.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Object.h"

#include <QApplication>
#include <QMetaObject>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TerminationRequestsPipe {

// Written by the signal handler, read on the main thread; -1 while not installed.
int writeEnd = -1;
int readEnd = -1;

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending request: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace TerminationRequestsPipe

namespace platform {

QList<int> TerminationRequests::handledSignals()
{
    return {SIGTERM, SIGINT};
}

TerminationRequests *TerminationRequests::install()
{
    static TerminationRequests *instance = nullptr;
    if (!instance)
        instance = new TerminationRequests();
    return instance;
}

TerminationRequests::TerminationRequests()
    : QObject(QCoreApplication::instance())
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) == 0) {
        TerminationRequestsPipe::writeEnd = ends[0];
        TerminationRequestsPipe::readEnd = ends[1];
        _notifier = new QSocketNotifier(ends[1], QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, &TerminationRequests::readSignal);
        struct sigaction action = {};
        action.sa_handler = TerminationRequestsPipe::writeSignalNumber;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : handledSignals())
            ::sigaction(signalNumber, &action, nullptr);
    } else {
        qWarning("TerminationRequests: no pipe for signals (errno %d); SIGTERM and SIGINT end the program at once", errno);
    }
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, &TerminationRequests::commitData,
                Qt::DirectConnection);
        connect(application, &QGuiApplication::lastWindowClosed, this, &TerminationRequests::lastWindowClosed);
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [] { Application::willTerminate(); });
}

TerminationRequests::~TerminationRequests()
{
    if (TerminationRequestsPipe::writeEnd < 0)
        return;
    for (const int signalNumber : handledSignals())
        ::signal(signalNumber, SIG_DFL);
    ::close(TerminationRequestsPipe::writeEnd);
    ::close(TerminationRequestsPipe::readEnd);
    TerminationRequestsPipe::writeEnd = TerminationRequestsPipe::readEnd = -1;
}

void TerminationRequests::readSignal()
{
    unsigned char bytes[64];
    bool received = false;
    while (::read(TerminationRequestsPipe::readEnd, bytes, sizeof bytes) > 0)
        received = true;
    if (received)
        requestQuit();
}

void TerminationRequests::commitData(QSessionManager &manager)
{
    if (Application::isTerminating())
        return;
    // The documents' questions are answered later, in the event loop: the session waits for
    // none of them, so its end is cancelled and the program quits itself after the answers.
    if (!Application::terminate() && manager.allowsInteraction())
        manager.cancel();
}

void TerminationRequests::lastWindowClosed()
{
    std::shared_ptr<Object> object = Application::delegate();
    auto *delegate = dynamic_cast<ApplicationDelegate *>(object.get());
    if (!delegate || !delegate->applicationShouldTerminateAfterLastWindowClosed())
        return;
    // Queued: the closing window finishes its own close before the quit closes the rest.
    QMetaObject::invokeMethod(this, [] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && !window->testAttribute(Qt::WA_DontShowOnScreen))
                return; // a window opened meanwhile: the application is still reachable
        requestQuit();
    }, Qt::QueuedConnection);
}

void TerminationRequests::requestQuit()
{
    if (!Application::isTerminating())
        Application::terminate();
}

} // namespace platform
