/*
 * Dispatches menu commands by name: a walk of the main menu records an action for each item that
 * carries the generic action, and choosing such an item looks its entries up and performs them as
 * named operations. The class registration connects the generic action to the handler, so it has
 * to exist before a menu item can reach the controller. The table of entries links the two halves;
 * until the walk has created it, a chosen item is logged and nothing more happens.
 */
#include "HVAppController.h"

#include "HVTaskQueue.h"
#include "TBDispatchQueue.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Exception.h"

#include <QAction>
#include <QMenu>

namespace HVAppControllerRegistration {

// Gives null when the argument holds no QObject or one that is not a QAction; handleMenuItem logs
// that case and returns.
QAction *menuItemFromArgument(const QVariant &argument)
{
    return qobject_cast<QAction *>(argument.value<QObject *>());
}

} // namespace HVAppControllerRegistration

platform::ClassRegistration<HVAppController, platform::Object> &HVAppController::classRegistration()
{
    // A function-local static is built on the first call, so the start-up initialiser and every
    // constructor share one registration.
    static auto registration =
        platform::ClassRegistration<HVAppController, platform::Object>(QStringLiteral("HVAppController"))
            .operation(HandleMenuItemAction, [](HVAppController &self, const QVariant &sender) {
                self.handleMenuItem(HVAppControllerRegistration::menuItemFromArgument(sender));
            });
    return registration;
}

namespace HVAppControllerRegistration {
// The comma expression discards the returned reference and keeps true; its purpose is to run the
// registration during static initialisation.
const bool registered = (HVAppController::classRegistration(), true);
} // namespace HVAppControllerRegistration

HVAppController::HVAppController()
{
    classRegistration();
}

HVAppController::~HVAppController()
{
    HVTaskQueue::defaultMainQueue()->removeTarget(this);
    _menuItemActions.reset();
}

void HVAppController::awakeFromNib()
{
    setupMenuItemActions();
}

void HVAppController::setupMenuItemActions()
{
    _menuItemActions = MenuItemActionTable::initOnDispatchQueue(TBDispatchQueue::mainQueue());
    recursiveCollectMenuItemActions(platform::Application::mainMenu());
}

QString HVAppController::actionForMenuItemTitle(const QString &title)
{
    // Inner spaces survive: "Zoom In_" becomes "Zoom In", then "zoom In:".
    QString name = title;
    if (name.endsWith(QLatin1Char('_')))
        name.chop(1); // one only: "Save__" keeps the second
    if (name.isEmpty())
        return {};
    // The first UTF-16 unit only, as the title's first character; the rest stays as it is.
    name[0] = name.at(0).toLower();
    return QStringLiteral("%1:").arg(name);
}

void HVAppController::recursiveCollectMenuItemActions(QMenu *menu)
{
    if (!menu || !_menuItemActions)
        return;
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        if (platform::ResponderChain::itemAction(item) == HandleMenuItemAction) {
            const QString action = actionForMenuItemTitle(item->text());
            if (action.isEmpty()) {
                // An item titled "" or "_" names no action; it stays in the menu, dispatching nothing.
                platform::systemLog(QStringLiteral("# menu item without a title for an action skipped: \"%1\" in menu \"%2\"")
                                        .arg(item->text(), menu->title()));
            } else {
                auto element = std::make_shared<MenuItemElement>();
                element->setMenuItem(item);
                element->setAction(action);
                // The count serves as the next index: entries start at 0 in the new table and the
                // walk only appends.
                _menuItemActions->setObject(element, _menuItemActions->count());
            }
        }
        // Outside the action test, so submenus are reached whatever action their parent item has.
        if (QMenu *submenu = item->menu())
            recursiveCollectMenuItemActions(submenu);
    }
}

void HVAppController::handleMenuItem(QAction *item)
{
    platform::systemLog(QStringLiteral("menuItem: %1").arg(item ? item->text() : QStringLiteral("(null)")));
    if (!item || !_menuItemActions)
        return;
    // Every entry of the item runs: an item entered twice runs twice.
    const QList<std::shared_ptr<MenuItemElement>> elements = _menuItemActions->allValues();
    for (const std::shared_ptr<MenuItemElement> &element : elements) {
        // Matches by item pointer, not by title, so a title changed after the walk still finds its
        // action.
        if (!element || element->menuItem() != item)
            continue;
        if (respondsToOperation(element->action())) {
            platform::systemLog(QStringLiteral("# will perform menu item selector"));
            // Wrapped as a QObject pointer, the form menuItemFromArgument unpacks.
            performOperation(element->action(), {QVariant::fromValue<QObject *>(item)});
        } else {
            platform::systemLog(QStringLiteral("# appController does not respond to selector: \n- (IBAction)%1(id)sender")
                                    .arg(element->action()));
        }
    }
}

bool HVAppController::validateMenuItem(QAction *item)
{
    const QString action = platform::ResponderChain::itemAction(item);
    // True even when the derived action is not registered; choosing that item then only logs.
    if (action == HandleMenuItemAction)
        return true;
    return !action.isEmpty() && respondsToOperation(action);
}

QString HVAppController::localizedStringForKey(const QString &key)
{
    return key;
}

void HVAppController::applicationDidFinishLaunching(const platform::Notification &)
{
}
