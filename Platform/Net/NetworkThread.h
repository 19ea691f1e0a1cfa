#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <mutex>

namespace platform {

// The one thread on which every QNetworkAccessManager of the URL sessions lives. Qt's network
// classes need an event loop of their own; the pool threads of the dispatch queues have none,
// and the main thread is the user's. The thread is started on first use and ended when the
// application object goes (or, without one, when the process exits); whatever still lives on it
// then is deleted on the thread itself before it ends.
class NetworkThread
{
public:
    static NetworkThread &shared();

    // Runs the work on the network thread, after the work posted before it. Answers false, and
    // drops the work, once the thread has ended.
    bool post(std::function<void()> work);

    // The object that lives on the thread: network objects made there take it as their parent,
    // so they go with the thread.
    QObject *context() const { return _context; }

    bool isCurrent() const { return QThread::currentThread() == &_thread; }

    // Ends the event loop and waits for the thread. Later posts are dropped.
    void stop();

private:
    NetworkThread();
    ~NetworkThread();

    std::mutex _mutex;
    bool _stopped = false;
    QThread _thread;
    QObject *_context;
};

} // namespace platform
