/*
 * Shows the login panel of the online workout service and keeps what the user types there.
 * loadView builds the fields and buttons, and the buttons only pass their clicks on to the main
 * controller, which decides what happens next. commitCredentials is a separate step: Continue does
 * not save anything by itself. The main controller is a plain pointer that is null before
 * setMainController and after dispose, so the methods test it before use.
 */
#include "NikePlusLoginViewController.h"

#include "NikePlusWorkoutImporter.h"
#include "WorkoutImportController.h"

#include "HVStringLocalizer.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

NikePlusLoginViewController::NikePlusLoginViewController()
    : HVViewControllerMRV(NibName, nullptr)
{
}

NikePlusLoginViewController::~NikePlusLoginViewController() = default;

void NikePlusLoginViewController::loadView()
{
    HVViewControllerMRV::loadView();
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(localizedStringForKey(QStringLiteral("import.workout.onlineService.loginTitle")), this);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setWordWrap(true);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto *description = new QLabel(localizedStringForKey(QStringLiteral("import.workout.onlineService.loginDescription")), this);
    description->setObjectName(QStringLiteral("loginDescription"));
    description->setWordWrap(true);
    column->addWidget(description);

    auto *form = new QFormLayout();
    ibLoginField = new QLineEdit(this);
    ibLoginField->setObjectName(QStringLiteral("loginField"));
    // The last login is filled in from where commitCredentials put it; the password field starts
    // empty, so an empty field later means that no new password was typed.
    ibLoginField->setText(NikePlusWorkoutImporter::storedLogin());
    form->addRow(localizedStringForKey(QStringLiteral("import.workout.onlineService.login")), ibLoginField);
    ibPasswordField = new QLineEdit(this);
    ibPasswordField->setObjectName(QStringLiteral("passwordField"));
    ibPasswordField->setEchoMode(QLineEdit::Password);
    form->addRow(localizedStringForKey(QStringLiteral("import.workout.onlineService.password")), ibPasswordField);
    column->addLayout(form);

    auto *buttons = new QHBoxLayout();
    ibSynchronizeProgressIndicator = new QProgressBar(this);
    ibSynchronizeProgressIndicator->setObjectName(QStringLiteral("synchronizeProgressIndicator"));
    // A range from 0 to 0 makes Qt show a busy bar without a percentage, as the length of the work
    // is not known.
    ibSynchronizeProgressIndicator->setRange(0, 0);
    ibSynchronizeProgressIndicator->setTextVisible(false);
    ibSynchronizeProgressIndicator->setMaximumWidth(80);
    ibSynchronizeProgressIndicator->hide();
    buttons->addWidget(ibSynchronizeProgressIndicator);
    buttons->addStretch(1);
    ibLoginCancelButton = new QPushButton(localizedStringForKey(QStringLiteral("cancel")), this);
    ibLoginCancelButton->setObjectName(QStringLiteral("loginCancelButton"));
    connect(ibLoginCancelButton, &QPushButton::clicked, this, [this] { cancel(nullptr); });
    buttons->addWidget(ibLoginCancelButton);
    ibLoginContinueButton = new QPushButton(localizedStringForKey(QStringLiteral("continueButton")), this);
    ibLoginContinueButton->setObjectName(QStringLiteral("loginContinueButton"));
    ibLoginContinueButton->setDefault(true);
    connect(ibLoginContinueButton, &QPushButton::clicked, this, [this] { advance(nullptr); });
    buttons->addWidget(ibLoginContinueButton);
    column->addLayout(buttons);
    column->addStretch(1);
}

void NikePlusLoginViewController::startProgressForSync(bool start)
{
    // The result is dropped on purpose: the call is there so that loadView has run and the widgets
    // used below exist.
    view();
    if (start) {
        ibSynchronizeProgressIndicator->show();
        ibSynchronizeProgressIndicator->setRange(0, 0);
        ibLoginContinueButton->setEnabled(false);
        ibLoginCancelButton->setEnabled(false);
    } else {
        ibLoginContinueButton->setEnabled(true);
        ibLoginCancelButton->setEnabled(true);
        // A range other than 0 to 0 ends the busy animation before the bar is hidden; the start
        // branch sets it back.
        ibSynchronizeProgressIndicator->setRange(0, 1);
        ibSynchronizeProgressIndicator->hide();
    }
}

void NikePlusLoginViewController::commitCredentials()
{
    // Before loadView has run there are no fields, and returning here keeps the stored login from
    // being overwritten with nothing.
    if (!ibLoginField || !ibPasswordField)
        return;
    const QString login = ibLoginField->text().trimmed();
    // The login is stored before the password is looked at, so a changed login is kept even when
    // no password was typed.
    platform::UserDefaults::standard().setObject(login, NikePlusWorkoutImporter::LoginDefaultsKey);
    const QString password = ibPasswordField->text();
    // Clearing comes before the first return below, so the typed text leaves the field on the
    // paths that store it and on those that do not.
    ibPasswordField->clear();
    if (password.isEmpty())
        return;
    auto importer = _mainController ? std::dynamic_pointer_cast<NikePlusWorkoutImporter>(_mainController->importer()) : nullptr;
    platform::Error error;
    // An empty login skips the secret store, since the password is filed under the login; it then
    // goes to the importer for this run.
    if (!login.isEmpty()
        && platform::SecretStore::shared().writePassword(NikePlusWorkoutImporter::SecretService, login, password, &error)) {
        // Drops a password held from an earlier attempt, so that the importer does not keep an old
        // one beside the newly stored one.
        if (importer)
            importer->setSessionPassword(QString());
        return;
    }
    // Without a secret service the password lives only as long as this run; the panel asks again
    // next time.
    HVTrace(QStringLiteral("password kept for this run only (%1)").arg(error.code()));
    if (importer)
        importer->setSessionPassword(password);
}

void NikePlusLoginViewController::advance(QObject *sender)
{
    if (_mainController)
        _mainController->advance(sender);
}

void NikePlusLoginViewController::cancel(QObject *sender)
{
    if (_mainController)
        _mainController->cancel(sender);
}

// A key that comes back unchanged counts as not found and is tried with the main controller. The
// token is replaced last, so it works for texts from both places: "Log in to <service>" becomes
// "Log in to NikePlus".
QString NikePlusLoginViewController::localizedStringForKey(const QString &key)
{
    QString text = HVViewControllerMRV::localizedStringForKey(key);
    if (text == key && _mainController)
        text = _mainController->localizedStringForKey(key);
    return text.replace(ServiceToken, ServiceName);
}

void NikePlusLoginViewController::dispose()
{
    // Cleared before the base class disposes, so a late click or text lookup finds no controller
    // and does nothing with it.
    _mainController = nullptr;
    HVViewControllerMRV::dispose();
}
