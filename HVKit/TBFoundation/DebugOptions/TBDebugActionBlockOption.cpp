#include "TBDebugActionBlockOption.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace {
const auto tbDebugActionBlockOptionRegistration =
    platform::ClassRegistration<TBDebugActionBlockOption, TBDebugOption>(QStringLiteral("TBDebugActionBlockOption"));
}

TBDebugActionBlockOption::TBDebugActionBlockOption(const QString &title, const QString &toolTip,
                                                   std::function<void()> actionBlock)
    : TBDebugOption(title, toolTip)
    , block_(std::move(actionBlock))
{
}

void TBDebugActionBlockOption::execute(QAction *)
{
    if (block_)
        block_();
}

void TBDebugActionBlockOption::addMenuItemToMenu(QMenu *menu)
{
    createMenuItemWithAction(menu, &TBDebugActionBlockOption::execute);
}
