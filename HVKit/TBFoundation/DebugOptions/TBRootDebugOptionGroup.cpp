#include "TBRootDebugOptionGroup.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

platform::ClassRegistration<TBRootDebugOptionGroup, TBDebugOptionGroup> &TBRootDebugOptionGroup::classRegistration()
{
    TBDebugOptionGroup::classRegistration();
    static auto *registration = new platform::ClassRegistration<TBRootDebugOptionGroup, TBDebugOptionGroup>(
        QStringLiteral("TBRootDebugOptionGroup"));
    return *registration;
}

namespace {
const auto &tbRootDebugOptionGroupRegistration = TBRootDebugOptionGroup::classRegistration();
}

std::shared_ptr<TBRootDebugOptionGroup> TBRootDebugOptionGroup::createRootGroup()
{
    return create<TBRootDebugOptionGroup>();
}

bool TBRootDebugOptionGroup::isDebugMenuEnabled()
{
    return true;
}

void TBRootDebugOptionGroup::setIsDebugMenuEnabled(bool enabled)
{
    platform::UserDefaults::standard().setBool(enabled, TBDebugMenuEnabledKey);
}

void TBRootDebugOptionGroup::insertDebugMenuInMainMenu(QWidget *mainMenu, QAction *beforeItem)
{
    auto *item = new QAction(QStringLiteral("Debug"), mainMenu);
    if (beforeItem && mainMenu->actions().contains(beforeItem))
        mainMenu->insertAction(beforeItem, item);
    else
        mainMenu->addAction(item);
    createDebugMenuInMenuItem(item);
    setIsDebugMenuEnabled(true);
}

void TBRootDebugOptionGroup::insertDebugMenuInMainMenu(QWidget *mainMenu, qint64 beforeItemWithTag)
{
    QAction *before = nullptr;
    for (QAction *action : mainMenu->actions()) {
        if (action->data().isValid() && action->data().toLongLong() == beforeItemWithTag) {
            before = action;
            break;
        }
    }
    insertDebugMenuInMainMenu(mainMenu, before);
}

void TBRootDebugOptionGroup::createDebugMenuInMenuItem(QAction *item)
{
    QMenu *menu = createMenu(qobject_cast<QWidget *>(item->parent()));
    menu->setTitle(item->text());
    item->setMenu(menu);
}
