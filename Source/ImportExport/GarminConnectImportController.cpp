#include "GarminConnectImportController.h"

#include "HVStringLocalizer.h"
#include "HVDispatchStackSemaphore.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"
#include "UXDispatchingAlertView.h"
#include "WorkoutCourseImportController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

GarminConnectImportController::GarminConnectImportController()
    : HVViewControllerMRV(NibName, nullptr)
{
    _disposingAllocationThread = QThread::currentThread();
}

GarminConnectImportController::~GarminConnectImportController()
{
    if (_disposingState != HVDisposingStateDisposed)
        dispose();
}

std::shared_ptr<GarminConnectImportController> GarminConnectImportController::create()
{
    auto *controller = new GarminConnectImportController;
    const QPointer<GarminConnectImportController> guard(controller);
    return std::shared_ptr<GarminConnectImportController>(controller, [guard](GarminConnectImportController *) {
        // The window's widgets may have deleted the pane already.
        delete guard.data();
    });
}

void GarminConnectImportController::setParentImportController(
    const std::shared_ptr<WorkoutCourseImportController> &controller)
{
    _parentImportController = controller;
}

// ---- Layout ----

void GarminConnectImportController::loadView()
{
    HVViewControllerMRV::loadView();
    setObjectName(NibName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    _descriptionField = new QLabel(localizedStringForKey(DescriptionKey), this);
    _descriptionField->setObjectName(QStringLiteral("descriptionTextField"));
    _descriptionField->setWordWrap(true);
    column->addWidget(_descriptionField);

    auto *form = new QFormLayout;
    _usernameField = new QLineEdit(this);
    _usernameField->setObjectName(QStringLiteral("usernameField"));
    _usernameField->setAccessibleName(localizedStringForKey(QStringLiteral("import.workout.onlineService.username")));
    form->addRow(localizedStringForKey(QStringLiteral("import.workout.onlineService.username")), _usernameField);
    _passwordField = new QLineEdit(this);
    _passwordField->setObjectName(QStringLiteral("passwordField"));
    _passwordField->setEchoMode(QLineEdit::Password);
    _passwordField->setAccessibleName(localizedStringForKey(QStringLiteral("import.workout.onlineService.password")));
    form->addRow(localizedStringForKey(QStringLiteral("import.workout.onlineService.password")), _passwordField);
    column->addLayout(form);

    _progressIndicator = new QProgressBar(this);
    _progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    _progressIndicator->setTextVisible(false);
    _progressIndicator->hide();
    column->addWidget(_progressIndicator);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancelButton = new QPushButton(localizedStringForKey(QStringLiteral("import.workout.onlineService.cancel")), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(cancelButton, &QPushButton::clicked, this, [this, cancelButton] { cancel(cancelButton); });
    buttons->addWidget(cancelButton);
    _connectButton = new QPushButton(localizedStringForKey(QStringLiteral("import.workout.onlineService.connect")), this);
    _connectButton->setObjectName(QStringLiteral("connectButton"));
    _connectButton->setDefault(true);
    QObject::connect(_connectButton.data(), &QPushButton::clicked, this, [this] { connect(_connectButton); });
    QObject::connect(_passwordField.data(), &QLineEdit::returnPressed, this, [this] { connect(_passwordField); });
    buttons->addWidget(_connectButton);
    column->addLayout(buttons);

    restoreLogin();
}

// ---- Stored login ----

void GarminConnectImportController::restoreLogin()
{
    const QString account = platform::UserDefaults::standard().stringForKey(UsernameDefaultsKey);
    if (_usernameField)
        _usernameField->setText(account);
    if (account.isEmpty() || !_passwordField)
        return;
    platform::Error error;
    const auto password = platform::SecretStore::shared().readPassword(SecretService, account, &error);
    // Without a secret service (or nothing stored) the user types the password again.
    _passwordField->setText(password.value_or(QString()));
    if (!password && error.code() != platform::SecretStore::NotFound)
        HVTrace(QStringLiteral("no stored password (%1 %2)").arg(error.domain()).arg(error.code()));
}

void GarminConnectImportController::storeLogin(const QString &username, const QString &password)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setString(username, UsernameDefaultsKey);
    if (username.isEmpty() || password.isEmpty())
        return;
    platform::Error error;
    if (!platform::SecretStore::shared().writePassword(SecretService, username, password, &error))
        HVTrace(QStringLiteral("the password is kept for this run only (%1 %2)").arg(error.domain()).arg(error.code()));
}

// ---- Texts ----

QString GarminConnectImportController::localizedStringForKey(const QString &key)
{
    QString text = HVStringLocalizer::localize(key, GarminConnectImporter::StringsTable,
                                               &platform::Bundle::named(QStringLiteral("Moravel")));
    if (text == key) {
        if (const auto parent = parentImportController())
            text = parent->localizedStringForKey(key);
    }
    if (key == DescriptionKey)
        text.replace(GarminConnectImporter::ServiceToken, GarminConnectImporter::ServiceName);
    return text;
}

// ---- Actions ----

void GarminConnectImportController::connect(QObject *)
{
    if (_isBusy)
        return;
    startProgress();
    _isBusy = true;
    ++_attempt;
    if (_importer)
        _importer->dispose();
    _importer = std::make_shared<GarminConnectImporter>();
    _importer->setDownloadManager(_downloadManager);
    const QString username = _usernameField ? _usernameField->text() : QString();
    const QString password = _passwordField ? _passwordField->text() : QString();
    _importer->setUsername(username);
    _importer->setPassword(password);
    synchronize();
}

void GarminConnectImportController::cancel(QObject *)
{
    if (const auto parent = parentImportController())
        parent->cancel(nullptr);
}

// ---- An attempt ----

void GarminConnectImportController::synchronize()
{
    const int attempt = _attempt;
    const QPointer<GarminConnectImportController> guard(this);
    _importer->loginWithBlock([guard, attempt](const platform::Error &error) {
        if (!guard || guard->_attempt != attempt || guard->isDisposed())
            return;
        if (!error.isNull()) {
            guard->failWithError(error);
            return;
        }
        // Only a login the service accepted is kept.
        guard->storeLogin(guard->_importer->username(), guard->_importer->password());
        guard->fetchActivityIDs();
    });
}

void GarminConnectImportController::fetchActivityIDs()
{
    const int attempt = _attempt;
    const QPointer<GarminConnectImportController> guard(this);
    _importer->fetchActivityIDsWithCompletionHandler(
        [guard, attempt](const std::optional<GarminConnectImporter::HeaderList> &headers, const platform::Error &error) {
            if (!guard || guard->_attempt != attempt || guard->isDisposed())
                return;
            if (!error.isNull() || !headers) {
                guard->failWithError(error);
                return;
            }
            guard->fetchActivites(*headers);
        });
}

void GarminConnectImportController::advanceProgress()
{
    if (_progressIndicator)
        _progressIndicator->setValue(_progressIndicator->value() + 1);
}

void GarminConnectImportController::fetchActivites(const GarminConnectImporter::HeaderList &headers)
{
    if (_progressIndicator) {
        // A bar from 0 to the number of activities in place of the spinner.
        _progressIndicator->setRange(0, int(headers.size()));
        _progressIndicator->setValue(0);
    }
    const auto semaphore = HVDispatchStackSemaphore::semaphoreWithLabel(SemaphoreLabel);
    const QPointer<GarminConnectImportController> guard(this);
    const int attempt = _attempt;
    for (const auto &header : headers) {
        semaphore->push();
        _importer->downloadActivityWithHeader(header, [guard, semaphore](const QByteArray &, const platform::Error &error) {
            if (!error.isNull())
                HVTrace(QStringLiteral("an activity was not downloaded: %1").arg(error.localizedDescription()));
            HVDispatchMain([guard] {
                if (guard)
                    guard->advanceProgress();
            });
            semaphore->pop();
        });
    }
    semaphore->commitWithTimeout(DownloadTimeout, TBDispatchQueue::mainQueue(), [guard, attempt](bool) {
        if (!guard || guard->_attempt != attempt || guard->isDisposed())
            return;
        guard->stopProgress();
        guard->_isBusy = false;
        guard->advanceImport();
    });
}

void GarminConnectImportController::advanceImport()
{
    if (const auto parent = parentImportController())
        parent->advance(nullptr);
}

void GarminConnectImportController::failWithError(const platform::Error &error)
{
    presentError(error);
    stopProgress();
    _isBusy = false;
}

bool GarminConnectImportController::presentError(const platform::Error &error)
{
    UXDispatchingAlertView::alertViewWithError(error)->showModalForWindow(window());
    return true;
}

void GarminConnectImportController::startProgress()
{
    if (!_progressIndicator)
        return;
    // Indeterminate while signing in and searching.
    _progressIndicator->setRange(0, 0);
    _progressIndicator->show();
    if (_connectButton)
        _connectButton->setEnabled(false);
}

void GarminConnectImportController::stopProgress()
{
    if (_progressIndicator)
        _progressIndicator->hide();
    if (_connectButton)
        _connectButton->setEnabled(true);
}

void GarminConnectImportController::dispose()
{
    if (_importer) {
        _importer->dispose();
        _importer.reset();
    }
    ++_attempt;
    HVViewControllerMRV::dispose();
}
