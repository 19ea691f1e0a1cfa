/*
 * Watches the running executable for a rename and answers one with a modal alert that leads to the
 * application's quit. The constructor stores a file reference and loads texts and icon; start()
 * resolves the reference to the current path and puts an observer on it. The observer reports on
 * the main queue, where performAfterMoveDetection() builds the alert. Closing the alert queues the
 * call that asks the application to terminate.
 */
#include "HVApplicationLaunchPathController.h"

#include "HVMainMenuLocalizer.h"
#include "TBDispatchFileObserver.h"
#include "TBDispatchMainQueue.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Dispatch/DispatchSource.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

// The path is read once, at the first call, so the application object must exist by then.
std::shared_ptr<HVApplicationLaunchPathController> HVApplicationLaunchPathController::sharedController()
{
    static const auto shared = initWithApplicationPath(QCoreApplication::applicationFilePath());
    return shared;
}

HVApplicationLaunchPathController::HVApplicationLaunchPathController(const QString &path)
    : _applicationBundleReferenceURL(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path))
{
    prefetchResources();
}

std::shared_ptr<HVApplicationLaunchPathController> HVApplicationLaunchPathController::initWithApplicationPath(
    const QString &path)
{
    return std::make_shared<HVApplicationLaunchPathController>(path);
}

// The alert has no parent widget, so it is deleted here if still open; once closed, the guarded
// pointer is null and the delete does nothing.
HVApplicationLaunchPathController::~HVApplicationLaunchPathController()
{
    if (_appPathObserver)
        _appPathObserver->cancel();
    delete _alert.data();
}

void HVApplicationLaunchPathController::prefetchResources()
{
    _movedWhileAppIsRunningMessageString =
        HVMainMenuLocalizer::localizationForKey(QStringLiteral("alert.movedWhileAppIsRunning.message"));
    _movedWhileAppIsRunningInfoString =
        HVMainMenuLocalizer::localizationForKey(QStringLiteral("alert.movedWhileAppIsRunning.info"));
    _quitString = HVMainMenuLocalizer::localizationForKey(QStringLiteral("quitApplication"));
    _applicationIcon = QApplication::windowIcon();
}

QString HVApplicationLaunchPathController::applicationPath() const
{
    return _applicationBundleReferenceURL.resolvedURL().toLocalFile();
}

void HVApplicationLaunchPathController::start()
{
    createMoveDetectionObserver();
}

// Drops the old observer before looking up the path, so when the path is empty or no observer can
// be made, nothing is watched any more.
void HVApplicationLaunchPathController::createMoveDetectionObserver()
{
    if (_appPathObserver) {
        _appPathObserver->cancel();
        _appPathObserver.reset();
    }
    const QString path = applicationPath();
    if (path.isEmpty())
        return;
    // Delivery on the main queue matters because the handler creates widgets.
    _appPathObserver = TBDispatchFileObserver::initWithFileURL(
        QUrl::fromLocalFile(path), platform::DispatchSource::VnodeRename, TBDispatchQueue::mainQueue());
    if (!_appPathObserver)
        return;
    // The controller owns the observer and the observer holds the block, so a strong pointer here
    // would keep both alive for good. shared_from_this() also means that start() needs a
    // controller already held by a shared pointer.
    const std::weak_ptr<HVApplicationLaunchPathController> weakSelf =
        std::static_pointer_cast<HVApplicationLaunchPathController>(shared_from_this());
    _appPathObserver->setEventBlock([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->performAfterMoveDetection();
    });
    // Enabled last, when the handler is in place, so that no event arrives without one.
    _appPathObserver->enable();
}

void HVApplicationLaunchPathController::performAfterMoveDetection()
{
    if (_alert)
        return; // a second move while the user reads the first alert
    auto *alert = new QMessageBox();
    // Deletion on close also clears _alert, which lets a later move show a new alert.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setText(_movedWhileAppIsRunningMessageString);
    alert->setInformativeText(_movedWhileAppIsRunningInfoString);
    if (!_applicationIcon.isNull())
        alert->setIconPixmap(_applicationIcon.pixmap(64, 64));
    else
        alert->setIcon(QMessageBox::Warning);
    // The single button is both the default and the escape button, so Return, Escape and a click
    // all end in the finished signal that asks for the quit.
    QPushButton *quit = alert->addButton(_quitString, QMessageBox::AcceptRole);
    alert->setDefaultButton(quit);
    alert->setEscapeButton(quit);
    alert->setWindowModality(Qt::ApplicationModal);
    // Once dismissed, the normal quit: documents are saved or the user keeps the program running.
    QObject::connect(alert, &QDialog::finished, QCoreApplication::instance(), [] { platform::Application::terminate(); },
                     Qt::QueuedConnection);
    _alert = alert;
    // Shown, not run in a loop of its own: the answer arrives through the event loop. The
    // program comes to the front, whatever the user is doing elsewhere.
    alert->show();
    alert->raise();
    alert->activateWindow();
}
