/*
 * Keeps the main menu, a map from identifier to menu item, and a table from context to the items
 * inserted for it. An insertion looks up its neighbour by identifier, places a new submenu next to
 * it in the main menu, then registers the new item and files it under its context. Menus and items
 * are held by guarded pointers, so one destroyed elsewhere reads as null here. The main menu has
 * to be registered before anything is inserted or localized, while single items may be registered
 * earlier.
 */
#include "HVApplicationMenuController.h"

#include "HVDebug.h"
#include "HVMainMenuLocalizer.h"
#include "HVNotificationObserver.h"
#include "Menu+HVKitAdditions.h"
#include "Menu+Localization.h"
#include "MenuItem+HVKitAdditions.h"

#include "Platform/AppKit/MenuTracking.h"

#include <QAction>
#include <QMenu>

namespace HVApplicationMenuControllerDetail {

// The title a main menu carries in layout files; never a text to show.
const QString kMainMenuTitle = QStringLiteral("AMainMenu");

} // namespace HVApplicationMenuControllerDetail

HVApplicationMenuController &HVApplicationMenuController::sharedInstance()
{
    // Never destroyed: it refers to menus, which must not outlive the application object.
    static auto *instance = new std::shared_ptr<HVApplicationMenuController>(std::make_shared<HVApplicationMenuController>());
    return **instance;
}

HVApplicationMenuController::HVApplicationMenuController()
{
    setup();
}

// The observer's block captures a bare this, so it has to be disposed before the controller goes.
HVApplicationMenuController::~HVApplicationMenuController()
{
    if (_trackingObserver)
        _trackingObserver->dispose();
    if (_contextToMenu)
        _contextToMenu->dispose();
}

// Forgets the registered items and replaces the context table; the main menu and its observer
// stay. Called again, it leaves callers that kept the old table with a disposed one.
void HVApplicationMenuController::setup()
{
    _identifierToMenuItem.clear();
    if (_contextToMenu)
        _contextToMenu->dispose();
    _contextToMenu = ContextTable::mapTable();
}

// Ends the watch on the previous menu first, so a null menu simply leaves the controller without
// menu and observer.
void HVApplicationMenuController::registerMainMenu(QMenu *mainMenu)
{
    _mainMenu = mainMenu;
    if (_trackingObserver)
        _trackingObserver->dispose();
    _trackingObserver.reset();
    if (!mainMenu)
        return;
    platform::MenuTracking::watch(mainMenu);
    _trackingObserver = HVNotificationObserver::observerWithObject(static_cast<const void *>(mainMenu));
    // The controller lives until exit; the observer goes with it or with the next registration.
    _trackingObserver->observeName(platform::MenuTracking::DidBeginTrackingNotification,
                                   [this](const platform::Notification &) { updateDynamicTitlesOfMenuItems(); });
}

void HVApplicationMenuController::updateDynamicTitlesOfMenuItems()
{
    if (_mainMenu)
        HVKitAdditions::updateDynamicTitles(_mainMenu);
}

// The checks are stored before they are combined, so a missing item does not keep the identifier
// from being checked too. A missing main menu does not stop the registration.
void HVApplicationMenuController::registerMenuItem(QAction *menuItem, const QString &identifier)
{
    const bool hasItem = HVEnsureNotNil(menuItem);
    const bool hasIdentifier = HVEnsureNotNil(identifier);
    // Items may be registered before the main menu is.
    const QMenu *_mainMenu = this->_mainMenu.data();
    HVEnsureNotNil(_mainMenu);
    if (!hasItem || !hasIdentifier)
        return;
    _identifierToMenuItem.insert(identifier, menuItem);
}

// Null both for an unknown identifier and for an item that has been destroyed since it was
// registered.
QAction *HVApplicationMenuController::menuItemWithIdentifier(const QString &identifier) const
{
    if (!HVEnsureNotNil(identifier))
        return nullptr;
    return _identifierToMenuItem.value(identifier).data();
}

// Offset 0 takes the neighbour's own index, which pushes the neighbour one place on.
QAction *HVApplicationMenuController::insertMenuItemWithIdentifierBefore(const QString &identifier,
                                                                         const QString &title,
                                                                         const QString &otherIdentifier,
                                                                         const void *context)
{
    return insertMenuItemWithIdentifier(identifier, title, otherIdentifier, 0, context);
}

// Offset 1 takes the index just past the neighbour.
QAction *HVApplicationMenuController::insertMenuItemWithIdentifierAfter(const QString &identifier,
                                                                        const QString &title,
                                                                        const QString &otherIdentifier,
                                                                        const void *context)
{
    return insertMenuItemWithIdentifier(identifier, title, otherIdentifier, 1, context);
}

// Works out the index first and creates the submenu only when a place is certain. With items A, B,
// C and B as neighbour (index 1), offset 0 gives 1 and offset 1 gives 2; after C the index is 3,
// equal to the item count, which is still allowed and means the end.
QAction *HVApplicationMenuController::insertMenuItemWithIdentifier(const QString &identifier, const QString &title,
                                                                   const QString &otherIdentifier, int offset,
                                                                   const void *context)
{
    if (!HVEnsureNotNil(identifier) || !HVEnsureNotNil(title) || !HVEnsureNotNil(otherIdentifier)
        || !HVEnsureNotNil(context))
        return nullptr;
    QMenu *_mainMenu = this->_mainMenu.data();
    if (!HVEnsureNotNil(_mainMenu))
        return nullptr;
    QAction *other = menuItemWithIdentifier(otherIdentifier);
    const QList<QAction *> items = _mainMenu->actions();
    const int otherIndex = other ? int(items.indexOf(other)) : -1;
    // An unknown item, or one that is not (any longer) in the menu bar, gives no place to insert.
    if (!HVEnsure(otherIndex >= 0))
        return nullptr;
    const int index = otherIndex + offset;
    // Reached by offsets other than 0 and 1: -2 from an item at index 1 gives -1, and nothing is
    // inserted.
    if (index < 0 || index > items.size())
        return nullptr;

    // The main menu is the submenu's parent and so owns it; the item is the submenu's own action
    // and lives as long as the submenu does.
    auto *submenu = new QMenu(title, _mainMenu);
    auto *item = submenu->menuAction();
    item->setText(title);
    HVKitAdditions::setIdentifier(item, identifier);
    if (!HVKitAdditions::hv_insertItem(_mainMenu, item, index)) {
        // Takes the item with it, since the action belongs to the submenu.
        delete submenu;
        return nullptr;
    }
    registerMenuItem(item, identifier);
    addMenuItem(item, context);
    return item;
}

// A context without a collection is passed over silently, so an inserted item can be in the menu
// without being filed anywhere. The same item added twice is listed twice.
void HVApplicationMenuController::addMenuItem(QAction *menuItem, const void *context)
{
    if (!HVEnsureNotNil(menuItem))
        return;
    if (const std::shared_ptr<MenuItemCollection> collection = _contextToMenu->objectForKeyedSubscript(context))
        collection->append(menuItem);
}

void HVApplicationMenuController::localizeWithLocalizationBlock(const UXLocalizer::LocalizationBlock &block)
{
    QMenu *_mainMenu = this->_mainMenu.data();
    const bool hasMenu = HVEnsureNotNil(_mainMenu);
    const bool hasBlock = HVEnsureNotNil(block);
    if (!hasMenu || !hasBlock)
        return;
    using HVApplicationMenuControllerDetail::kMainMenuTitle;
    Localization::localizeWithLocalizationBlock(_mainMenu, [block](const QString &key) {
        if (key == kMainMenuTitle)
            return key;
        const QString answer = block(key);
        // An unchanged key counts as untranslated. If the block returns "File" for "File", the
        // kit's table is asked, even when the block meant that very word.
        if (answer == key)
            return HVMainMenuLocalizer::localizationForKey(key);
        return answer;
    });
}
