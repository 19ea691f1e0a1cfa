#include "Platform/AppKit/Application.h"

#include <QMessageBox>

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

} // namespace platform
