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
};

} // namespace platform
