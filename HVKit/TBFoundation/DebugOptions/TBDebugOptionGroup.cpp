#include "TBDebugOptionGroup.h"

#include "Platform/Foundation/ClassInfo.h"

#include <QMenu>

#include <algorithm>

platform::ClassRegistration<TBDebugOptionGroup> &TBDebugOptionGroup::classRegistration()
{
    // Made on first use, so that registrations in other files can add operations whatever the
    // order in which static objects are made.
    static auto *registration =
        new platform::ClassRegistration<TBDebugOptionGroup>(QStringLiteral("TBDebugOptionGroup"));
    return *registration;
}

namespace {
const auto &tbDebugOptionGroupRegistration = TBDebugOptionGroup::classRegistration();
}

std::shared_ptr<TBDebugOptionGroup> TBDebugOptionGroup::createGroup(const platform::ClassInfo &groupClass)
{
    auto group = std::dynamic_pointer_cast<TBDebugOptionGroup>(groupClass.createInstance());
    if (group)
        group->gatherOptions(groupClass);
    return group;
}

void TBDebugOptionGroup::gatherOptions(const platform::ClassInfo &groupClass)
{
    QStringList inherited;
    if (const platform::ClassInfo *superclass = groupClass.superclass())
        inherited = superclass->operationNames();
    for (const QString &name : groupClass.operationNames()) {
        if (!name.startsWith(QLatin1String("createOption")) || inherited.contains(name))
            continue;
        if (const platform::ClassOperation *operation = groupClass.operation(name))
            (*operation)(*this, {});
    }
}

void TBDebugOptionGroup::addOption(const TBDebugOptionPtr &option)
{
    if (option)
        options_.append(option);
}

TBDebugOptionPtr TBDebugOptionGroup::optionWithTitle(const QString &title) const
{
    const auto found = std::find_if(options_.begin(), options_.end(),
                                    [&](const TBDebugOptionPtr &option) { return option->title() == title; });
    return found == options_.end() ? nullptr : *found;
}

void TBDebugOptionGroup::sortOptionsUsingComparator(
    const std::function<bool(const TBDebugOptionPtr &, const TBDebugOptionPtr &)> &comparator)
{
    std::stable_sort(options_.begin(), options_.end(), comparator);
}

QMenu *TBDebugOptionGroup::createMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Debug"), parent);
    menu->setToolTipsVisible(true);
    sortOptionsUsingComparator([](const TBDebugOptionPtr &a, const TBDebugOptionPtr &b) {
        if (a->orderInMenu() != b->orderInMenu())
            return a->orderInMenu() < b->orderInMenu();
        return a->menuItemTitle().compare(b->menuItemTitle()) < 0;
    });
    for (const TBDebugOptionPtr &option : options_)
        option->addMenuItemToMenu(menu);
    return menu;
}
