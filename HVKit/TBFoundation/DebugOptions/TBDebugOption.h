#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

class QAction;
class QMenu;

// Keys of the debug menu in the standard user defaults.
extern const QString TBDebugMenuEnabledKey;
extern const QString TBDebugOptionsEnabledKey;

// A switch, choice, text or command for developers, shown in the debug menu. Switch, choice and
// text options steer a variable of the code they belong to and may keep its value in the
// standard user defaults under "DebugOption " followed by a suffix of their creator's choice.
class TBDebugOption : public platform::Object
{
public:
    TBDebugOption(const QString &title, const QString &toolTip);

    const QString &title() const { return title_; }
    const QString &toolTip() const { return toolTip_; }

    // ---- Menu ----

    // Where the option stands in its menu: ascending, then by menuItemTitle.
    virtual qint64 orderInMenu() const { return 0; }
    virtual QString menuItemTitle() const { return title_; }
    // A new item of the menu with menuItemTitle, no key equivalent, the tool tip when there is
    // one, and the action sent to this option with the item as sender. The item holds the
    // option weakly: once the option is gone the item does nothing. What the action raises goes
    // to the uncaught-exception handler, never through the event loop.
    template<typename T>
    QAction *createMenuItemWithAction(QMenu *menu, void (T::*action)(QAction *sender))
    {
        QAction *item = createMenuItemWithAction(menu, nullptr);
        std::weak_ptr<T> weak = std::static_pointer_cast<T>(shared_from_this());
        connectItem(item, [weak, action](QAction *sender) {
            if (const std::shared_ptr<T> self = weak.lock())
                ((*self).*action)(sender);
        });
        return item;
    }
    // The same item without an action.
    QAction *createMenuItemWithAction(QMenu *menu, std::nullptr_t);
    // Adds the option's items to the menu. Every option class has its own; the base raises the
    // platform's unrecognised-operation failure.
    virtual void addMenuItemToMenu(QMenu *menu);
    // Sets the item's state from the option's value; answers whether the item is enabled.
    virtual bool validateMenuItem(QAction *item);

protected:
    // The user-defaults key of a suffix: "DebugOption <suffix>", or a null string.
    static QString defaultsKeyForSuffix(const QString &suffix);
    // Makes the second item replace the first while the Alt key is held in the open menu.
    static void makeAlternate(QAction *primary, QAction *alternate);
    static void connectItem(QAction *item, std::function<void(QAction *sender)> action);
    // Calls validateMenuItem for the item each time its menu is about to show.
    void validateBeforeShowing(QMenu *menu, QAction *item);

private:
    QString title_;
    QString toolTip_;
};

using TBDebugOptionPtr = std::shared_ptr<TBDebugOption>;
