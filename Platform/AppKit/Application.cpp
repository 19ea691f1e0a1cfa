#include "Platform/AppKit/Application.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace platform {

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

} // namespace platform
