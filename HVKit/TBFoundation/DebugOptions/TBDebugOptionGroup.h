#pragma once

#include "TBDebugOption.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Object.h"

#include <QList>

#include <functional>
#include <memory>
#include <typeinfo>

namespace platform {
class ClassInfo;
}
class QMenu;

// An ordered list of debug options, shown as a menu. A group gathers its options by itself: on
// creation it calls every operation of its own class (not of its base classes) whose name
// begins with "createOption". Any module adds options, or whole sub-groups, to a group class by
// registering such an operation with the class's registration:
//
//   static const bool MyModuleOptions = (TBRootDebugOptionGroup::classRegistration().operation(
//       "createOptionMyModule", [](TBRootDebugOptionGroup &group) { group.addOption(...); }), true);
class TBDebugOptionGroup : public platform::Object
{
public:
    TBDebugOptionGroup() = default;

    static platform::ClassRegistration<TBDebugOptionGroup> &classRegistration();

    // A new group of the class (a group class registered with a factory), with its options gathered.
    static std::shared_ptr<TBDebugOptionGroup> createGroup(const platform::ClassInfo &groupClass);
    template<typename Group>
    static std::shared_ptr<Group> create()
    {
        Group::classRegistration();
        const platform::ClassInfo *groupClass = platform::ClassRegistry::classForType(typeid(Group));
        return groupClass ? std::static_pointer_cast<Group>(createGroup(*groupClass)) : nullptr;
    }

    QList<TBDebugOptionPtr> options() const { return options_; }
    void addOption(const TBDebugOptionPtr &option);
    // The first option with the title, or nullptr.
    TBDebugOptionPtr optionWithTitle(const QString &title) const;
    // Sorts the options in place; the comparator answers whether the first comes before the second.
    void sortOptionsUsingComparator(const std::function<bool(const TBDebugOptionPtr &, const TBDebugOptionPtr &)> &comparator);

    // A new menu titled "Debug" holding the options' items: sub-groups first, then by title.
    QMenu *createMenu(QWidget *parent = nullptr);

private:
    void gatherOptions(const platform::ClassInfo &groupClass);

    QList<TBDebugOptionPtr> options_;
};
