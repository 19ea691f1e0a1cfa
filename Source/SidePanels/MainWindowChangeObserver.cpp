/*
 * Registers one callback for two main-window notifications and keeps both tokens, where 0 means
 * not registered, so that stop can be called repeatedly.
 */
#include "MainWindowChangeObserver.h"

#include "Platform/AppKit/WindowController.h"

void MainWindowChangeObserver::start(std::function<void()> changed)
{
    // Without this the tokens of an earlier start would be overwritten and its observers could no
    // longer be removed.
    stop();
    auto &center = platform::NotificationCenter::defaultCenter();
    // The platform tells the main window's changes by these two notifications.
    const auto notified = [changed = std::move(changed)](const platform::Notification &) { changed(); };
    _becameMain = center.addObserver(platform::WindowController::WindowDidBecomeMainNotification, nullptr, notified);
    _resignedMain = center.addObserver(platform::WindowController::WindowDidResignMainNotification, nullptr, notified);
}

void MainWindowChangeObserver::stop()
{
    auto &center = platform::NotificationCenter::defaultCenter();
    for (auto *token : {&_becameMain, &_resignedMain}) {
        if (*token)
            center.removeObserver(*token);
        *token = 0;
    }
}
