#include "TBDebugOptionSubGroup.h"

#include "TBDebugOptionGroup.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QAction>
#include <QMenu>

namespace {
const auto tbDebugOptionSubGroupRegistration =
    platform::ClassRegistration<TBDebugOptionSubGroup, TBDebugOption>(QStringLiteral("TBDebugOptionSubGroup"));
}

TBDebugOptionSubGroup::TBDebugOptionSubGroup(const QString &title, const QString &toolTip,
                                             const platform::ClassInfo &subGroup)
    : TBDebugOption(title, toolTip)
    , subGroup_(TBDebugOptionGroup::createGroup(subGroup))
{
}

void TBDebugOptionSubGroup::addMenuItemToMenu(QMenu *menu)
{
    QMenu *submenu = subGroup_ ? subGroup_->createMenu(menu) : new QMenu(menu);
    submenu->setTitle(menuItemTitle());
    QAction *item = menu->addMenu(submenu);
    if (!toolTip().isEmpty())
        item->setToolTip(toolTip());
}
