#include "Platform/AppKit/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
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

} // namespace platform
