#include "Platform/AppKit/Application.h"

#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace platform {

namespace ApplicationTermination {
Application::ShouldTerminateHandler &shouldTerminateHandler()
{
    static Application::ShouldTerminateHandler handler;
    return handler;
}
} // namespace ApplicationTermination

bool Application::presentError(const Error &error, QWidget *window)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), error.localizedDescription(), QMessageBox::Ok, window);
    box->setInformativeText(error.localizedRecoverySuggestion());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
    return false;
}

namespace ApplicationBeep {

std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace ApplicationBeep

using ApplicationBeep::beepHandler;

void Application::beep()
{
    if (const std::function<void()> &handler = beepHandler())
        handler();
    else
        QApplication::beep();
}

std::function<void()> Application::setBeepHandler(std::function<void()> handler)
{
    return std::exchange(beepHandler(), std::move(handler));
}

void Application::setShouldTerminateHandler(ShouldTerminateHandler handler)
{
    ApplicationTermination::shouldTerminateHandler() = std::move(handler);
}

bool Application::terminate()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return false;
    // Closing the last window must not end the loop on its own before the handler had its say.
    const bool quitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QApplication::closeAllWindows();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow() && !window->testAttribute(Qt::WA_DontShowOnScreen))
            return false; // it refused to close: its document stays open
    }
    const ShouldTerminateHandler handler = ApplicationTermination::shouldTerminateHandler();
    if (handler && !handler())
        return false;
    // Queued, so that the caller's own work finishes before the loop returns.
    QMetaObject::invokeMethod(application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return true;
}

namespace ApplicationWindows {

std::weak_ptr<Object> &delegateReference()
{
    static std::weak_ptr<Object> delegate;
    return delegate;
}

QPointer<QWidget> &mainWindowReference()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace ApplicationWindows

std::shared_ptr<Object> Application::delegate()
{
    return ApplicationWindows::delegateReference().lock();
}

void Application::setDelegate(const std::shared_ptr<Object> &delegate)
{
    ApplicationWindows::delegateReference() = delegate;
}

QWidget *Application::mainWindow()
{
    return ApplicationWindows::mainWindowReference().data();
}

bool Application::canBecomeMainWindow(const QWidget *window)
{
    if (!window || !window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window;
}

void Application::setMainWindow(QWidget *window)
{
    QPointer<QWidget> &current = ApplicationWindows::mainWindowReference();
    if (current == window)
        return;
    const QPointer<QWidget> former = current;
    current = window;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (former)
        center.post(WindowController::WindowDidResignMainNotification, former.data());
    if (window)
        center.post(WindowController::WindowDidBecomeMainNotification, window);
}

QMenu *Application::mainMenu()
{
    return MainMenu::shared().menu();
}

void Application::setMainMenu(QMenu *menu)
{
    MainMenu::shared().setMenu(menu);
}

QMenuBar *Application::showMainMenuInWindow(QMainWindow *window)
{
    return MainMenu::shared().showInWindow(window);
}

} // namespace platform
