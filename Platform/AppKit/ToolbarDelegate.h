#pragma once

#include <QString>
#include <QStringList>

namespace platform {

class Toolbar;
class ToolbarItem;
struct Notification;

// What a window toolbar asks of the object that fills it (usually its window's document): the
// items by identifier, the identifiers it shows by default, those the user may put in it and
// those shown as the selected one. It also hears about items coming and going, with the item
// under "item" in the notification's user information.
class ToolbarDelegate
{
public:
    virtual ~ToolbarDelegate() = default;

    // A new item for the identifier, or nullptr for an identifier the delegate does not know.
    // willBeInserted is false when the item only shows in the customisation dialog.
    virtual ToolbarItem *toolbarItemForItemIdentifier(Toolbar *toolbar, const QString &identifier,
                                                      bool willBeInserted) = 0;
    virtual QStringList toolbarDefaultItemIdentifiers(Toolbar *toolbar) = 0;
    virtual QStringList toolbarAllowedItemIdentifiers(Toolbar *toolbar) = 0;
    virtual QStringList toolbarSelectableItemIdentifiers(Toolbar *toolbar)
    {
        (void)toolbar;
        return {};
    }

    virtual void toolbarWillAddItem(const Notification &notification) { (void)notification; }
    virtual void toolbarDidRemoveItem(const Notification &notification) { (void)notification; }
};

} // namespace platform
