#pragma once

#include "TBDebugOption.h"

namespace platform {
class ClassInfo;
}
class TBDebugOptionGroup;

// An option holding a nested group, shown as a submenu before the other options.
class TBDebugOptionSubGroup : public TBDebugOption
{
public:
    // Creates the nested group as a new instance of the group class, which gathers its options.
    TBDebugOptionSubGroup(const QString &title, const QString &toolTip, const platform::ClassInfo &subGroup);

    const std::shared_ptr<TBDebugOptionGroup> &subGroup() const { return subGroup_; }

    qint64 orderInMenu() const override { return -100; }
    void addMenuItemToMenu(QMenu *menu) override;

private:
    std::shared_ptr<TBDebugOptionGroup> subGroup_;
};
