#pragma once

#include <QObject>

class QSessionManager;
class QSocketNotifier;

namespace platform {

// Turns the ways a desktop asks a program to end into the application's normal quit
// (Application::terminate), so that documents are asked for, stores committed and settings
// written whichever way the request came:
// - SIGTERM and SIGINT (a logout, `kill`, Ctrl+C in a terminal): the signal handler only writes
//   the signal's number into a pipe; the main thread reads it through a socket notifier and quits
//   there, since nothing else is safe inside a signal handler;
// - the session manager's request to save before the session ends: the quit runs; while a
//   document still asks its question the session manager is told to wait (its end is cancelled,
//   the program quits once the user answered);
// - the last window closed, when the application's delegate wants that to quit;
// - the event loop ending any other way: the delegate still hears applicationWillTerminate.
//
// One per process, made on the main thread after the application object.
class TerminationRequests : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers once; later calls do nothing. Answers the instance.
    static TerminationRequests *install();
    // The signals turned into a quit.
    static QList<int> handledSignals();

    ~TerminationRequests() override;

private:
    TerminationRequests();
    void readSignal();
    void commitData(QSessionManager &manager);
    void lastWindowClosed();
    static void requestQuit();

    QSocketNotifier *_notifier = nullptr;
};

} // namespace platform
