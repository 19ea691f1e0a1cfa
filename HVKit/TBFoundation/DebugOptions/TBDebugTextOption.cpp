#include "TBDebugTextOption.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>

namespace {
const auto tbDebugTextOptionRegistration =
    platform::ClassRegistration<TBDebugTextOption, TBDebugOption>(QStringLiteral("TBDebugTextOption"));
}

TBDebugTextOption::TBDebugTextOption(const QString &title, const QString &toolTip, QString *stringTarget,
                                     const QString &defaultsKeySuffix)
    : TBDebugOption(title, toolTip)
    , target_(stringTarget)
    , defaultsKey_(defaultsKeyForSuffix(defaultsKeySuffix))
{
    setCurrentValue(QString());
    if (!defaultsKey_.isNull()) {
        const QVariant saved = platform::UserDefaults::standard().objectForKey(defaultsKey_);
        if (saved.metaType().id() == QMetaType::QString)
            setCurrentValue(saved.toString());
    }
}

QString TBDebugTextOption::currentValue() const
{
    return target_ ? *target_ : QString();
}

void TBDebugTextOption::setCurrentValue(const QString &value)
{
    if (target_)
        *target_ = value;
}

void TBDebugTextOption::saveState()
{
    if (defaultsKey_.isNull())
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString value = currentValue();
    if (value.isNull())
        defaults.removeObjectForKey(defaultsKey_);
    else
        defaults.setString(value, defaultsKey_);
    defaults.synchronize();
}

void TBDebugTextOption::requestText(QAction *)
{
    QInputDialog dialog;
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title());
    dialog.setLabelText(title());
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    dialog.setTextValue(currentValue());
    if (auto *field = dialog.findChild<QLineEdit *>())
        field->setMinimumSize(200, 20);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString text = dialog.textValue();
    setCurrentValue(text.isEmpty() ? QString() : text);
}

void TBDebugTextOption::requestTextAndSaveState(QAction *sender)
{
    requestText(sender);
    saveState();
}

void TBDebugTextOption::addMenuItemToMenu(QMenu *menu)
{
    QAction *item = createMenuItemWithAction(menu, &TBDebugTextOption::requestText);
    if (defaultsKey_.isNull())
        return;
    QAction *alternate = createMenuItemWithAction(menu, &TBDebugTextOption::requestTextAndSaveState);
    alternate->setText(menuItemTitle() + QStringLiteral(" (save state)"));
    makeAlternate(item, alternate);
}
