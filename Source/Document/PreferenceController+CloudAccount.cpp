/*
 * Builds the cloud account controls of the sync pane, moves their contents to and from the
 * settings and the password store, and runs the connection check. restoreCloudAccount fills the
 * fields and clears three edited flags, typing raises a flag, and takeCloudAccount writes back
 * what the flags mark and clears them again. A check takes the typed values first, then waits for
 * a callback whose result is turned into text by cloudConnectionDescription. Status texts go
 * through showCloudStatus, which joins them with a password notice that outlives the single step.
 */
#include "PreferenceController.h"

#include "MRCloudConnectionCheck.h"
#include "MRStringWithFormat.h"
#include "TNCloudKitConfiguration.h"
#include "TNCloudKitSyncCoordinator.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/SecureAddress.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The sign-in to the user's own cloud database, on the sync pane: its address and the user name
// are settings, the password goes to the system's secret store (or, where none runs, is kept
// until the program quits), and a button tries the connection as the sync will make it.

namespace PreferenceControllerCloudAccount {

// What the server or the network said, in its own words where it gave some.
QString reasonOfError(const platform::Error &error)
{
    // The texts are tried from the most specific to the most general. An empty server reason
    // counts as none, so that it does not hide the description of the underlying error or of the
    // error itself.
    const QString reason = error.userInfo().value(platform::CloudError::ServerReasonKey).toString();
    if (!reason.isEmpty())
        return reason;
    if (const platform::Error underlying = error.underlyingError(); underlying)
        return underlying.localizedDescription();
    return error.localizedDescription();
}

} // namespace PreferenceControllerCloudAccount

// This field and the four below are null until addCloudAccountSection has made them, so a caller
// has to load the window first.
QLineEdit *PreferenceController::cloudAddressField() const
{
    return _cloudAddressField;
}

QLineEdit *PreferenceController::cloudUserField() const
{
    return _cloudUserField;
}

QLineEdit *PreferenceController::cloudPasswordField() const
{
    return _cloudPasswordField;
}

QPushButton *PreferenceController::cloudCheckButton() const
{
    return _cloudCheckButton;
}

QLabel *PreferenceController::cloudStatusField() const
{
    return _cloudStatusField;
}

// The widgets are made without a parent and get one from the layout, so the layout passed in must
// already belong to a pane, as it does in makeSyncPane. The label texts are keys that
// setupLocalisation replaces later.
void PreferenceController::addCloudAccountSection(QVBoxLayout *layout)
{
    auto *title = new QLabel(QStringLiteral("prefsSectionCloudDatabase"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto *form = new QFormLayout;
    _cloudAddressField = new QLineEdit;
    _cloudAddressField->setObjectName(QStringLiteral("cloudDatabaseAddressField"));
    _cloudAddressField->setPlaceholderText(QStringLiteral("https://"));
    form->addRow(new QLabel(QStringLiteral("cloudDatabaseAddress")), _cloudAddressField);
    _cloudUserField = new QLineEdit;
    _cloudUserField->setObjectName(QStringLiteral("cloudDatabaseUserField"));
    form->addRow(new QLabel(QStringLiteral("cloudDatabaseUser")), _cloudUserField);
    _cloudPasswordField = new QLineEdit;
    _cloudPasswordField->setObjectName(QStringLiteral("cloudDatabasePasswordField"));
    _cloudPasswordField->setEchoMode(QLineEdit::Password);
    form->addRow(new QLabel(QStringLiteral("cloudDatabasePassword")), _cloudPasswordField);
    layout->addLayout(form);
    auto *checkRow = new QHBoxLayout;
    _cloudCheckButton = new QPushButton(QStringLiteral("checkCloudConnection"));
    _cloudCheckButton->setObjectName(QStringLiteral("checkCloudConnection"));
    checkRow->addWidget(_cloudCheckButton);
    checkRow->addStretch(1);
    layout->addLayout(checkRow);
    _cloudStatusField = new QLabel;
    _cloudStatusField->setObjectName(QStringLiteral("cloudConnectionStatusField"));
    _cloudStatusField->setWordWrap(true);
    _cloudStatusField->setMinimumWidth(380);
    _cloudStatusField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _cloudStatusField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for a result and the password notice, so that the pane keeps its size.
    _cloudStatusField->setMinimumHeight(_cloudStatusField->fontMetrics().lineSpacing() * 4);
    layout->addWidget(_cloudStatusField);
    // editingFinished comes on Return and also when the focus leaves the field, often with nothing
    // typed. The edited flags let takeCloudAccount return at once in that case.
    for (QLineEdit *field : {_cloudAddressField.data(), _cloudUserField.data(), _cloudPasswordField.data()})
        connect(field, &QLineEdit::editingFinished, this, [this] { takeCloudAccount(); });
    // Only typing marks a field: a field the window filled in writes nothing back, so a setting
    // changed elsewhere while the window is open stays as it was made.
    connect(_cloudAddressField, &QLineEdit::textEdited, this, [this] { _cloudAddressEdited = true; });
    connect(_cloudUserField, &QLineEdit::textEdited, this, [this] { _cloudUserEdited = true; });
    connect(_cloudPasswordField, &QLineEdit::textEdited, this, [this] { _cloudPasswordEdited = true; });
    connect(_cloudCheckButton, &QPushButton::clicked, this, [this] { checkCloudConnection(nullptr); });
}

// Runs when the window is first set up and again when a closed window is reopened, so the fields
// follow settings that changed in the meantime.
void PreferenceController::restoreCloudAccount()
{
    if (!_cloudAddressField)
        return;
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString user = defaults.stringForKey(platform::CloudContainer::UserDefaultsKey);
    _cloudAddressField->setText(defaults.stringForKey(platform::CloudContainer::AddressDefaultsKey));
    _cloudUserField->setText(user);
    // The stored password is read only for a user, so a window opened without an account never
    // wakes the secret store.
    const QString password = user.isEmpty() ? QString() : platform::CloudContainer::currentAccount().password;
    _cloudPasswordField->setText(password);
    // setText does not emit textEdited, so filling the fields raised no flag. Clearing them here
    // drops marks left by earlier typing, which no longer matches what the fields show.
    _cloudAddressEdited = _cloudUserEdited = _cloudPasswordEdited = false;
}

void PreferenceController::takeCloudAccount()
{
    if (!_cloudAddressField || !(_cloudAddressEdited || _cloudUserEdited || _cloudPasswordEdited))
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString address = _cloudAddressField->text().trimmed();
    // Read before the new name is stored, because the comparison further down needs the old one.
    // With "ann" stored and "bob" typed, an untouched password "x" is stored again under "bob"; if
    // the password field is empty and was not edited, nothing is stored.
    const QString previousUser = defaults.stringForKey(platform::CloudContainer::UserDefaultsKey);
    // A password typed alone belongs to the user name in the settings, not to whatever the name
    // field happens to show.
    const QString user = _cloudUserEdited ? _cloudUserField->text().trimmed() : previousUser;
    // Unlike the address and the name, the password is not trimmed: blanks at its ends may be part
    // of it.
    const QString password = _cloudPasswordField->text();
    // An empty value removes the key instead of storing an empty string, so clearing a field
    // brings back the state of a setting that was not made.
    const auto store = [&defaults](const QString &value, const QString &key) {
        if (value.isEmpty())
            defaults.removeObjectForKey(key);
        else
            defaults.setString(value, key);
    };
    if (_cloudAddressEdited)
        store(address, platform::CloudContainer::AddressDefaultsKey);
    if (_cloudUserEdited)
        store(user, platform::CloudContainer::UserDefaultsKey);
    // The password is kept under the user's name: a new name takes the typed password along. A
    // new name alone leaves the passwords the store holds as they are.
    if (!user.isEmpty() && (_cloudPasswordEdited || (user != previousUser && !password.isEmpty()))) {
        // The outcome decides the notice: success clears it, a missing secret store says the
        // password lasts for this session, and another failure says it was not stored.
        // showCloudStatus below puts the notice on the pane.
        platform::Error error;
        if (platform::CloudContainer::storePassword(user, password, &error))
            _cloudPasswordNotice.clear();
        else if (error.code() == platform::SecretStore::Unavailable)
            _cloudPasswordNotice = localizedStringForKey(QStringLiteral("cloudPasswordSessionOnly"));
        else
            _cloudPasswordNotice = localizedStringForKey(QStringLiteral("cloudPasswordNotStored"));
    }
    // Cleared whatever storing the password brought, so the same input is not taken a second time
    // when the next field is left or the window closes.
    _cloudAddressEdited = _cloudUserEdited = _cloudPasswordEdited = false;
    defaults.synchronize();
    // What an earlier check found no longer holds for the new account.
    const QString kept = defaults.stringForKey(platform::CloudContainer::AddressDefaultsKey);
    // Judged from the stored address, because this call may have been about the name or the
    // password alone. An empty address is not refused, so clearing the field leaves no warning
    // behind.
    const bool refused = !kept.isEmpty() && !platform::SecureAddress::carriesSecretsSafely(QUrl(kept));
    showCloudStatus(refused ? localizedStringForKey(QStringLiteral("cloudCheckInsecureAddress")) : QString());
}

void PreferenceController::checkCloudConnection(QObject *)
{
    // Comes first so that what was just typed is in the settings before the configuration is
    // fetched.
    takeCloudAccount();
    const auto configuration = TNCloudKitSyncCoordinator::sharedCoordinator()->cloudKitConfiguration();
    // Both conditions are tested before the button is disabled. The callback is what enables it
    // again, so a return after that point would leave it disabled.
    if (!configuration || !_cloudCheckButton)
        return;
    _cloudCheckButton->setEnabled(false);
    showCloudStatus(localizedStringForKey(QStringLiteral("cloudCheckRunning")));
    // A check the user started again answers only for the newest.
    const int generation = ++_cloudCheckGeneration;
    // The answer may arrive after the controller is gone. The callback therefore holds a QPointer,
    // which is null by then, and not a plain this.
    const QPointer<PreferenceController> self(this);
    MRCloudConnectionCheck::check(configuration->database(), configuration->zoneID(),
                                  [self, generation](const MRCloudConnectionCheck::Result &result) {
                                      // self is tested first because the generation is read
                                      // through it. If check 1 is still running when check 2
                                      // starts, the counter stands at 2, the answer for 1 is
                                      // dropped, and the button waits for the answer for 2.
                                      if (!self || generation != self->_cloudCheckGeneration)
                                          return;
                                      if (self->_cloudCheckButton)
                                          self->_cloudCheckButton->setEnabled(true);
                                      self->showCloudStatus(self->cloudConnectionDescription(result));
                                  });
}

QString PreferenceController::cloudConnectionDescription(const MRCloudConnectionCheck::Result &result)
{
    using Outcome = MRCloudConnectionCheck::Outcome;
    // Worked out once for the three outcomes that show it: Unreachable, Refused and Failed.
    const QString reason = PreferenceControllerCloudAccount::reasonOfError(result.error);
    // There is no default case, so a compiler can warn when an outcome is added without a text.
    // The host goes in first and the reason or user second, and the localised formats have to keep
    // to that order.
    switch (result.outcome) {
    case Outcome::NotConfigured:
        return localizedStringForKey(QStringLiteral("cloudCheckNotConfigured"));
    case Outcome::InsecureAddress:
        return localizedStringForKey(QStringLiteral("cloudCheckInsecureAddress"));
    case Outcome::PasswordMissing:
        return MRStringWithFormat(localizedStringForKey(QStringLiteral("cloudCheckPasswordMissing")), {result.host, result.user});
    case Outcome::Unreachable:
        return MRStringWithFormat(localizedStringForKey(QStringLiteral("cloudCheckUnreachable")), {result.host, reason});
    case Outcome::Refused:
        return MRStringWithFormat(localizedStringForKey(QStringLiteral("cloudCheckRefused")), {result.host, reason});
    case Outcome::NotSignedIn:
        return MRStringWithFormat(localizedStringForKey(QStringLiteral("cloudCheckNotSignedIn")), {result.host});
    case Outcome::Failed:
        return MRStringWithFormat(localizedStringForKey(QStringLiteral("cloudCheckFailed")), {result.host, reason});
    case Outcome::NoDatabase:
        return MRStringWithFormat(localizedStringForKey(QStringLiteral("cloudCheckNoDatabase")), {result.host, result.user});
    case Outcome::DatabasePresent:
        return MRStringWithFormat(localizedStringForKey(QStringLiteral("cloudCheckDatabasePresent")), {result.host, result.user});
    }
    return {};
}

// An empty text does not mean an empty label. With a notice pending, an empty text shows the
// notice alone, a text shows both on separate lines, and the label goes blank when both are empty.
void PreferenceController::showCloudStatus(const QString &text)
{
    if (!_cloudStatusField)
        return;
    QStringList lines;
    if (!text.isEmpty())
        lines.append(text);
    if (!_cloudPasswordNotice.isEmpty())
        lines.append(_cloudPasswordNotice);
    _cloudStatusField->setText(lines.join(QLatin1Char('\n')));
}
