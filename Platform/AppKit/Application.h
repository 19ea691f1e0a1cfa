#pragma once

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/Foundation/Error.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class QLocalServer;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

class Object;

// What the application's delegate (the application controller) is told and asked. Every
// member has a default, so a delegate implements only what it needs.
class ApplicationDelegate
{
public:
    enum class TerminateReply { TerminateCancel = 0, TerminateNow = 1 };

    virtual ~ApplicationDelegate() = default;

    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    // Files handed to the application: on the command line, or by a later launch that handed
    // them over to this instance.
    virtual void openFiles(const QStringList &paths) { Q_UNUSED(paths) }
    // A link of one of the application's schemes, as its text.
    virtual void openURLText(const QString &text) { Q_UNUSED(text) }
    // A further launch without files or links: the user wants the application. Answers whether
    // the application should show its windows itself (it brings every window of the application
    // to front); a delegate that opens a document answers false.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows)
    {
        Q_UNUSED(hasVisibleWindows)
        return true;
    }
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::TerminateNow; }
    virtual void applicationWillTerminate() {}
    // Whether closing the last window of the running application asks it to quit.
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
};

// The application object: Qt's application with the platform's additions. It keeps the
// delegate, the main window and the main menu (shown in every main window as it first shows),
// sends actions along the responder chain, ends the program in order, and is the exception
// boundary of the event loop: an exception that an event handler, slot, timer or dispatched
// block lets out is handed to handleException instead of unwinding through Qt.
//
// One instance per process makes the program's application object; the static members also
// work under a plain QApplication (tests), without the instance's exception boundary and
// action refinements.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    // The instance, or nullptr when the process runs a plain QApplication.
    static Application *sharedApplication();

    // Qt's delivery of every event, inside the exception boundary.
    bool notify(QObject *receiver, QEvent *event) override;
    // What happens to an exception that reached the event loop or the end of a dispatched block
    // (on any thread: it is handled on the main thread). The base writes it to the system log.
    virtual void handleException(std::exception_ptr exception);

    // Sends the action: the base hands it to the responder chain (ResponderChain::deliverAction).
    // Subclasses refine the sending of every item and control.
    virtual bool sendAction(const QString &action, const ActionTarget &target, QObject *sender);
    virtual ActionTarget targetForAction(const QString &action, const ActionTarget &target, QObject *sender);

    // Tells the delegate that launching is about to finish, hands it the files and links of the
    // command line (the arguments after the program's path: "<scheme>:" texts are links, other
    // texts files, made absolute), then that launching finished. Call once, before exec().
    static void finishLaunching();
    // The same with the arguments given (as after the program's path).
    static void finishLaunching(const QStringList &arguments);

    // ---- One instance per user ----

    // The links of these schemes ("moravix") are handed to the delegate as links, not files.
    static void setURLSchemes(const QStringList &schemes);
    static QStringList urlSchemes();
    // The server name for the instance of this user: a socket in the user's runtime folder
    // named after the bundle identifier.
    static QString defaultInstanceServerName(const QString &bundleIdentifier);
    // When an instance is running under the name, hands it the arguments (files made absolute,
    // links as they are; none for a bare launch) and answers true: this process should end.
    // Otherwise starts listening under the name (a stale socket of a crashed instance is
    // replaced) so that later launches hand their files over, and answers false.
    static bool handOverToRunningInstance(const QString &serverName, const QStringList &arguments,
                                          int timeoutMilliseconds = 5000);
    // Stops listening for later launches.
    static void stopListeningForLaunches();
    // Sends the arguments to the instance listening under the name; answers whether it took them.
    static bool sendToRunningInstance(const QString &serverName, const QStringList &arguments,
                                      int timeoutMilliseconds = 5000);
    // What a later launch handed over (also called for the command line by finishLaunching):
    // files to the delegate's openFiles, links to its openURLText, nothing at all as a reopen.
    static void handleLaunchArguments(const QStringList &arguments);

    // ---- Static services ----

    // Shows the error to the user: its description, with its recovery suggestion as the
    // informative text, in a message box over the window (or on its own without a window).
    // An error with recovery options and a recovery attempter gets one button per option, in
    // order, the first the default; the option the user clicks goes to the attempter. The box
    // does not block; it closes itself when the user dismisses it. Answers whether the error was
    // recovered from, which is not known yet when the call returns: always false.
    static bool presentError(const Error &error, QWidget *window = nullptr);
    // The alert's text under the error's description: the file's name, the failure's reason and
    // the recovery suggestion, each once and only when the description does not say it already.
    static QString informativeTextForError(const Error &error);
    // The object name of a box that offers recovery options, and the property of its buttons
    // that holds the option's index.
    static inline const QString RecoveryAlertObjectName = QStringLiteral("recoveryAlert");
    static constexpr const char *RecoveryOptionIndexProperty = "recoveryOptionIndex";

    // Sounds the system beep: a key that nothing takes, a refused command.
    static void beep();
    // Replaces what beep does (tests count beeps); an empty handler restores the system beep.
    // Answers the handler replaced.
    static std::function<void()> setBeepHandler(std::function<void()> handler);

    // The application's say on a quit request, asked after the windows agreed to close: the
    // application controller answers false while something it owns cannot be given up yet
    // (a store that failed to save). Not set, quitting goes on.
    using ShouldTerminateHandler = std::function<bool()>;
    static void setShouldTerminateHandler(ShouldTerminateHandler handler);

    // The normal quit: every edited document is reviewed first (each asks whether to save it;
    // that question is answered later, and answering Cancel keeps the application running),
    // then every window is asked to close, then the delegate and the application's handler are
    // asked; then the delegate hears applicationWillTerminate and the main event loop ends with
    // status 0. Answers whether the quit went on at once (false when something refused or a
    // question is pending). Main thread only.
    static bool terminate();
    // Whether a quit went through: the delegate heard applicationWillTerminate and the loop is
    // about to end. Further quit requests are then ignored.
    static bool isTerminating();
    // The last step of every ending: tells the delegate applicationWillTerminate, once per
    // process, also when the event loop ends some other way (the session manager ending it).
    static void willTerminate();

    // ---- Delegate, main window and main menu ----

    // The application's delegate (the application controller): the last responder of the
    // responder chain. Held weakly.
    static std::shared_ptr<Object> delegate();
    static void setDelegate(const std::shared_ptr<Object> &delegate);

    // The window whose document the user works on: the last document window that became active.
    // It stays main while a panel or dialog is active. nullptr for none.
    static QWidget *mainWindow();
    // Makes the window the main window: the former main window posts
    // "NSWindowDidResignMainNotification", the new one "NSWindowDidBecomeMainNotification" (the
    // window is the notifications' object) to the default centre. nullptr leaves no main window.
    static void setMainWindow(QWidget *window);
    // Whether the window can be the main window: a plain window, not a dialog, tool window or popup.
    static bool canBecomeMainWindow(const QWidget *window);

    // The main menu (see MainMenu.h), made empty on first use; setMainMenu takes the menu over.
    static QMenu *mainMenu();
    static void setMainMenu(QMenu *menu);
    // Gives the window a menu bar that shows the main menu; answers the bar.
    static QMenuBar *showMainMenuInWindow(QMainWindow *window);

private:
    // Quitting once the documents were reviewed.
    static bool terminateAfterReview();
    static void receiveHandOver(QLocalServer *server);
};

} // namespace platform
