#include "HVApplicationLaunchPathController.h"

#include "HVMainMenuLocalizer.h"
#include "TBDispatchFileObserver.h"
#include "TBDispatchMainQueue.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Dispatch/DispatchSource.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

std::shared_ptr<HVApplicationLaunchPathController> HVApplicationLaunchPathController::sharedController()
{
    static const auto shared = initWithApplicationPath(QCoreApplication::applicationFilePath());
    return shared;
}

HVApplicationLaunchPathController::HVApplicationLaunchPathController(const QString &path)
{
    if (!path.isEmpty())
        _applicationFileReference = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    prefetchResources();
}

std::shared_ptr<HVApplicationLaunchPathController> HVApplicationLaunchPathController::initWithApplicationPath(
    const QString &path)
{
    return std::make_shared<HVApplicationLaunchPathController>(path);
}

HVApplicationLaunchPathController::~HVApplicationLaunchPathController()
{
    if (_appPathObserver)
        _appPathObserver->cancel();
    if (_applicationFileReference >= 0)
        ::close(_applicationFileReference);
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
    if (_applicationFileReference < 0)
        return {};
    // The kernel names the file an open descriptor refers to wherever it has gone since.
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(_applicationFileReference)).symLinkTarget();
}

void HVApplicationLaunchPathController::start()
{
    createMoveDetectionObserver();
}

void HVApplicationLaunchPathController::createMoveDetectionObserver()
{
    if (_appPathObserver) {
        _appPathObserver->cancel();
        _appPathObserver.reset();
    }
    const QString path = applicationPath();
    if (path.isEmpty())
        return;
    _appPathObserver = TBDispatchFileObserver::initWithFileURL(
        QUrl::fromLocalFile(path), platform::DispatchSource::VnodeRename, TBDispatchQueue::mainQueue());
    if (!_appPathObserver)
        return;
    const std::weak_ptr<HVApplicationLaunchPathController> weakSelf =
        std::static_pointer_cast<HVApplicationLaunchPathController>(shared_from_this());
    _appPathObserver->setEventBlock([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->performAfterMoveDetection();
    });
    _appPathObserver->enable();
}

void HVApplicationLaunchPathController::performAfterMoveDetection()
{
    if (_alert)
        return; // a second move while the user reads the first alert
    auto *alert = new QMessageBox();
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setText(_movedWhileAppIsRunningMessageString);
    alert->setInformativeText(_movedWhileAppIsRunningInfoString);
    if (!_applicationIcon.isNull())
        alert->setIconPixmap(_applicationIcon.pixmap(64, 64));
    else
        alert->setIcon(QMessageBox::Warning);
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
