#include "TBDebugEnumOption.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QMenu>

namespace {
const auto tbDebugEnumOptionRegistration =
    platform::ClassRegistration<TBDebugEnumOption, TBDebugOption>(QStringLiteral("TBDebugEnumOption"));
}

TBDebugEnumOption::TBDebugEnumOption(const QString &title, const QString &toolTip, bool asSubMenu,
                                     std::atomic<std::int64_t> *target, std::int64_t defaultValue,
                                     const QString &defaultsKeySuffix,
                                     const QList<std::pair<QString, int>> &titlesAndValues)
    : TBDebugOption(title, toolTip)
    , target_(target)
    , defaultsKey_(defaultsKeyForSuffix(defaultsKeySuffix))
    , asSubMenu_(asSubMenu)
{
    setCurrentValue(defaultValue);
    for (const auto &[valueTitle, value] : titlesAndValues) {
        titles_.append(valueTitle);
        values_.append(value);
    }
    if (!defaultsKey_.isNull()) {
        const QVariant saved = platform::UserDefaults::standard().objectForKey(defaultsKey_);
        if (saved.isValid())
            setCurrentValue(saved.toLongLong());
    }
}

std::int64_t TBDebugEnumOption::currentValue() const
{
    return target_ ? target_->load() : 0;
}

void TBDebugEnumOption::setCurrentValue(std::int64_t value)
{
    if (target_)
        target_->exchange(value);
}

void TBDebugEnumOption::saveState()
{
    if (defaultsKey_.isNull())
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(currentValue(), defaultsKey_);
    defaults.synchronize();
}

void TBDebugEnumOption::select(QAction *sender)
{
    setCurrentValue(sender->data().toLongLong());
}

void TBDebugEnumOption::selectAndSaveState(QAction *sender)
{
    select(sender);
    saveState();
}

void TBDebugEnumOption::addMenuItemToMenu(QMenu *menu)
{
    QMenu *target = menu;
    if (asSubMenu_) {
        target = new QMenu(menuItemTitle(), menu);
        menu->addMenu(target);
    }
    for (qsizetype i = 0; i < values_.size(); ++i) {
        auto addItem = [&](auto action, const QString &title) {
            QAction *item = createMenuItemWithAction(target, action);
            item->setText(title);
            item->setData(values_[i]);
            item->setCheckable(true);
            if (asSubMenu_)
                item->setToolTip(QString());
            validateBeforeShowing(target, item);
            return item;
        };
        QAction *item = addItem(&TBDebugEnumOption::select, titles_[i]);
        if (!defaultsKey_.isNull())
            makeAlternate(item, addItem(&TBDebugEnumOption::selectAndSaveState, titles_[i] + QStringLiteral(" (save state)")));
    }
}

bool TBDebugEnumOption::validateMenuItem(QAction *item)
{
    item->setChecked(item->data().toLongLong() == currentValue());
    return true;
}
