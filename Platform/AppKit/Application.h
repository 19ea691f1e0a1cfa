#pragma once

#include "Platform/Foundation/Error.h"

#include <functional>

class QWidget;

namespace platform {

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
};

} // namespace platform
