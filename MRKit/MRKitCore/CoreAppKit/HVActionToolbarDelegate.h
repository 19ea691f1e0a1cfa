#pragma once

class HVActionToolbar;
class HVActionToolbarItem;

// Fills an action toolbar and decides which of its items are enabled when no other target of
// an item's action answers.
class HVActionToolbarDelegate
{
public:
    virtual ~HVActionToolbarDelegate() = default;
    // Adds the items with addItem(); the toolbar has removed its old ones before.
    virtual void reloadActionToolbar(HVActionToolbar *toolbar) = 0;
    // Whether the item is enabled.
    virtual bool validateUserInterfaceItem(HVActionToolbarItem *item) = 0;
};
