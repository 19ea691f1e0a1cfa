#include "TBDebugSwitchOption.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QMenu>

namespace {
const auto tbDebugSwitchOptionRegistration =
    platform::ClassRegistration<TBDebugSwitchOption, TBDebugOption>(QStringLiteral("TBDebugSwitchOption"));
}

TBDebugSwitchOption::TBDebugSwitchOption(const QString &title, const QString &toolTip,
                                         std::atomic<bool> *booleanTarget, bool defaultValue,
                                         const QString &defaultsKeySuffix)
    : TBDebugOption(title, toolTip)
    , target_(booleanTarget)
    , defaultsKey_(defaultsKeyForSuffix(defaultsKeySuffix))
{
    setCurrentValue(defaultValue);
    if (!defaultsKey_.isNull()) {
        const QVariant saved = platform::UserDefaults::standard().objectForKey(defaultsKey_);
        if (saved.isValid())
            setCurrentValue(saved.toBool());
    }
}

bool TBDebugSwitchOption::currentValue() const
{
    return target_ && target_->load();
}

void TBDebugSwitchOption::setCurrentValue(bool value)
{
    if (target_)
        target_->exchange(value);
}

void TBDebugSwitchOption::saveState()
{
    if (defaultsKey_.isNull())
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setBool(currentValue(), defaultsKey_);
    defaults.synchronize();
}

void TBDebugSwitchOption::toggle(QAction *)
{
    setCurrentValue(!currentValue());
}

void TBDebugSwitchOption::toggleAndSaveState(QAction *sender)
{
    toggle(sender);
    saveState();
}

void TBDebugSwitchOption::addMenuItemToMenu(QMenu *menu)
{
    QAction *item = createMenuItemWithAction(menu, &TBDebugSwitchOption::toggle);
    item->setCheckable(true);
    validateBeforeShowing(menu, item);
    if (defaultsKey_.isNull())
        return;
    QAction *alternate = createMenuItemWithAction(menu, &TBDebugSwitchOption::toggleAndSaveState);
    alternate->setText(menuItemTitle() + QStringLiteral(" (save state)"));
    alternate->setCheckable(true);
    validateBeforeShowing(menu, alternate);
    makeAlternate(item, alternate);
}

bool TBDebugSwitchOption::validateMenuItem(QAction *item)
{
    item->setChecked(currentValue());
    return true;
}
