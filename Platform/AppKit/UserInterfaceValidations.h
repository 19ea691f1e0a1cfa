#pragma once

class QAction;
class QObject;

namespace platform {

// How the target of an item's action says whether the item is enabled. The responder chain asks
// the target it found for the item: a menu item through validateMenuItem, any other item
// (toolbar items) through validateToolbarItem, each falling back on validateUserInterfaceItem;
// a target with none of them enables the item.
class MenuItemValidation
{
public:
    virtual ~MenuItemValidation() = default;
    // May also set the item's state or title.
    virtual bool validateMenuItem(QAction *item) = 0;
};

class ToolbarItemValidation
{
public:
    virtual ~ToolbarItemValidation() = default;
    virtual bool validateToolbarItem(QObject *item) = 0;
};

class UserInterfaceValidations
{
public:
    virtual ~UserInterfaceValidations() = default;
    virtual bool validateUserInterfaceItem(QObject *item) = 0;
};

} // namespace platform
