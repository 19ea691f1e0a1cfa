#pragma once

#include "Platform/Foundation/NotificationCenter.h"

#include <functional>

// Calls back whenever a window becomes or stops being the main window, for the tool windows that
// show the main document's content. Stops on `stop` or when it goes.
class MainWindowChangeObserver
{
public:
    MainWindowChangeObserver() = default;
    MainWindowChangeObserver(const MainWindowChangeObserver &) = delete;
    MainWindowChangeObserver &operator=(const MainWindowChangeObserver &) = delete;
    ~MainWindowChangeObserver() { stop(); }

    // Replaces an earlier callback.
    void start(std::function<void()> changed);
    void stop();

private:
    platform::NotificationCenter::Token _becameMain = 0;
    platform::NotificationCenter::Token _resignedMain = 0;
};
