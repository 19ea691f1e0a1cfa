#pragma once

#include "HVMapTable.h"
#include "HVObject.h"

#include "UXLocalizer.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class HVNotificationObserver;
class QAction;
class QMenu;

// The keeper of an application's main menu: the top-level items others may refer to by
// identifier, top-level menus inserted before or after them on behalf of an owner (a context),
// dynamic titles refreshed each time the user starts working in the menu bar, and localisation
// of the whole tree. Main thread only.
class HVApplicationMenuController : public HVObject
{
public:
    // The items kept for one context.
    using MenuItemCollection = QList<QPointer<QAction>>;
    using ContextTable = HVMapTable<const void *, std::shared_ptr<MenuItemCollection>>;

    // One per process, kept until exit.
    static HVApplicationMenuController &sharedInstance();

    HVApplicationMenuController();
    ~HVApplicationMenuController() override;
    void setup();

    // Keeps the menu (the caller keeps owning it) and refreshes its dynamic titles whenever its
    // tracking begins; a second menu replaces the first.
    void registerMainMenu(QMenu *mainMenu);
    QMenu *mainMenu() const { return _mainMenu.data(); }
    void updateDynamicTitlesOfMenuItems();

    // Replaces an item registered under the identifier before.
    void registerMenuItem(QAction *menuItem, const QString &identifier);
    QAction *menuItemWithIdentifier(const QString &identifier) const;

    // A new top-level item with an empty submenu titled `title`, placed before, after, or at
    // the offset from the registered item `otherIdentifier`; registered under the identifier and
    // added to the context. Null (and nothing changed) when an argument or the main menu is
    // missing, or when the other item is not a top-level item of the main menu.
    QAction *insertMenuItemWithIdentifierBefore(const QString &identifier, const QString &title,
                                                const QString &otherIdentifier, const void *context);
    QAction *insertMenuItemWithIdentifierAfter(const QString &identifier, const QString &title,
                                               const QString &otherIdentifier, const void *context);
    QAction *insertMenuItemWithIdentifier(const QString &identifier, const QString &title,
                                          const QString &otherIdentifier, int offset, const void *context);
    // Adds the item to the collection the context table holds for the context, if it has one.
    void addMenuItem(QAction *menuItem, const void *context);
    // The table from context to its collection of items; callers put the collections in.
    const std::shared_ptr<ContextTable> &contextToMenu() const { return _contextToMenu; }

    // Localises the main menu: its own title "AMainMenu" stays; every other key goes to the
    // block, and a key the block gives back unchanged to the kit's main-menu table.
    void localizeWithLocalizationBlock(const UXLocalizer::LocalizationBlock &block);

private:
    QPointer<QMenu> _mainMenu;
    QHash<QString, QPointer<QAction>> _identifierToMenuItem;
    std::shared_ptr<ContextTable> _contextToMenu;
    std::shared_ptr<HVNotificationObserver> _trackingObserver;
};
