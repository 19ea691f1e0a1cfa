#pragma once

#include "Platform/Foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>

class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

class Object;

// What the application object offers its controllers.
class Application
{
public:
    Application() = delete;

    // Shows the error to the user: its description, with its recovery suggestion as the
    // informative text, in a message box over the window (or on its own without a window).
    // The box does not block; it closes itself when the user dismisses it. Answers whether the
    // error was recovered from, which a plain presentation never does.
    static bool presentError(const Error &error, QWidget *window = nullptr);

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

    // The normal quit: every window is asked to close, so each window of a changed document
    // asks whether to save it and may keep the application running; then the application's
    // handler is asked; then the main event loop ends with status 0 and the program shuts down
    // in order. Answers whether the quit goes on (false when a window or the handler refused).
    // Main thread only.
    static bool terminate();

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
};

} // namespace platform
