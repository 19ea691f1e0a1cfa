/*
 * Builds, searches and walks menus, makes them validate themselves, and lets key equivalents that
 * a menu may hide still answer the keyboard. The tree-wide operations go through enumerateItems,
 * which descends into submenus until its block stops it. A configured menu runs its items' blocks
 * from its own signals, before it shows and while the pointer moves. The window handler turns the
 * items' key references into shortcuts; an activated shortcut becomes a key event that is offered
 * to the tree, through a validation target if one is found, and beeps if nothing takes it. Changes
 * to the watched menus rebuild the shortcuts on a later pass of the event loop.
 */
#include "Menu+HVKitAdditions.h"

#include "HVDebug.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Exception.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QMenu>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <exception>

namespace MenuHVKitAdditions {

const char *const NeedsValidateKey = "needsValidateMenuItemsOnKeyEvent";
const char *const ValidationConfiguredKey = "HVValidationBlocksConfigured";
const QString HandlerName = QStringLiteral("HVMenuKeyEquivalentHandler");

QString describeItem(const QAction *item)
{
    if (!item)
        return QStringLiteral("(null)");
    return QStringLiteral("<QAction: 0x%1 %2>").arg(quintptr(item), 0, 16).arg(item->text());
}

QString describeMenu(const QMenu *menu)
{
    return QStringLiteral("<QMenu: 0x%1 %2 (%3 items)>")
        .arg(quintptr(menu), 0, 16)
        .arg(menu->title())
        .arg(menu->actions().size());
}

// Copies of one icon share a cache key, while two icons loaded separately differ even if they look
// alike; that costs no more than a needless setIcon.
bool sameIcon(const QIcon &a, const QIcon &b)
{
    return a.cacheKey() == b.cacheKey();
}

QIcon actionTemplateImage()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("preferences-system"));
    if (!themed.isNull())
        return themed;
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
}

} // namespace MenuHVKitAdditions

using namespace MenuHVKitAdditions;

namespace HVKitAdditions {

QMenu *menuWithItems(const QList<QAction *> &items)
{
    auto *menu = new QMenu;
    // Adding actions does not transfer ownership, so deleting the menu leaves the items alive.
    menu->addActions(items);
    return menu;
}

QMenu *actionMenu()
{
    auto *menu = new QMenu;
    QAction *item = addItemWithTitle(menu, QString());
    item->setIcon(actionTemplateImage());
    return menu;
}

QAction *addItemWithTitle(QMenu *menu, const QString &title)
{
    QAction *item = menuItemWithTitle(title);
    // The parent makes the item die with the menu. removeItemWithAction and addItemsFromMenu also
    // read it to tell owned items from borrowed ones.
    item->setParent(menu);
    menu->addAction(item);
    return item;
}

void addItems(QMenu *menu, const QList<QAction *> &items)
{
    // Covers this list only, not what the menu already ends with. A, separator, separator, B is
    // added as A, separator, B; a null item between two separators does not keep them apart.
    bool previousWasSeparator = false;
    try {
        for (QAction *item : items) {
            if (!item)
                continue;
            const bool separator = item->isSeparator();
            if (!(separator && previousWasSeparator))
                menu->addAction(item);
            previousWasSeparator = separator;
        }
    } catch (const std::exception &exception) {
        // What was added stays; the rest of the list is dropped.
        platform::systemLog(QString::fromUtf8(exception.what()));
    }
}

void addItemsFromMenu(QMenu *menu, QMenu *other)
{
    if (!other || other == menu)
        return;
    // A copy of the list, since removeAction changes the other menu's own list during the loop. A
    // doubled separator that addItems then leaves out has already changed its parent, so it is
    // still freed with this menu.
    const QList<QAction *> items = other->actions();
    for (QAction *item : items) {
        other->removeAction(item);
        // Items the other menu owned now belong to this one, so they live as long as it does.
        if (item->parent() == other)
            item->setParent(menu);
    }
    addItems(menu, items);
}

void addSeparatorItem(QMenu *menu)
{
    const QList<QAction *> items = menu->actions();
    // The empty test comes first because last() needs at least one item.
    if (items.isEmpty() || items.last()->isSeparator())
        return;
    menu->addSeparator();
}

void setSelectedItemWithTag(QMenu *menu, int tag)
{
    // An item without a tag reads as tag 0, so selecting tag 0 also checks the untagged items.
    // Items of submenus are not touched.
    for (QAction *item : menu->actions())
        setState(item, HVKitAdditions::tag(item) == tag ? 1 : 0);
}

QAction *itemRepresentingObject(QMenu *menu, const QVariant &object)
{
    // Items without data hold an invalid variant, which an invalid search value would otherwise
    // match.
    if (!object.isValid())
        return nullptr;
    for (QAction *item : menu->actions())
        if (item->data() == object)
            return item;
    return nullptr;
}

int indexOfItemWithAction(QMenu *menu, const QString &action)
{
    const QList<QAction *> items = menu->actions();
    // Items without an action compare as the empty text, so an empty search finds the first of
    // them.
    for (int index = 0; index < items.size(); ++index)
        if (HVKitAdditions::action(items.at(index)) == action)
            return index;
    return NotFound;
}

void removeItemWithAction(QMenu *menu, const QString &action)
{
    const int index = indexOfItemWithAction(menu, action);
    if (index == NotFound)
        return;
    QAction *item = menu->actions().at(index);
    // Only the first match is removed. It is deleted later and not at once, because the call may
    // come from the item's own triggered signal; an item with another parent stays with its owner.
    menu->removeAction(item);
    if (item->parent() == menu)
        item->deleteLater();
}

bool enumerateItems(const QList<QAction *> &items,
                    const std::function<void(QAction *item, bool &descend, bool &stop)> &block)
{
    // An item comes before the contents of its submenu: with A holding B and C, followed by D, the
    // order is A, B, C, D. Stopping at B makes the inner call answer true, which ends the outer
    // one too, so C and D are not visited. The list is fixed when a level begins, so the block
    // must not delete items still to come.
    for (QAction *item : items) {
        bool descend = true;
        bool stop = false;
        block(item, descend, stop);
        if (stop)
            return true;
        if (descend) {
            if (QMenu *submenu = item->menu(); submenu && enumerateItems(submenu->actions(), block))
                return true;
        }
    }
    return false;
}

bool enumerateItems(QMenu *menu, const std::function<void(QAction *item, bool &descend, bool &stop)> &block)
{
    return menu && enumerateItems(menu->actions(), block);
}

void updateDynamicTitles(QMenu *menu)
{
    enumerateItems(menu, [](QAction *item, bool &, bool &) { updateTitle(item); });
}

void updateForHiliteWithItem(QMenu *menu, QAction *hilited)
{
    for (QAction *item : menu->actions()) {
        const QIcon hilite = hiliteImage(item);
        // A highlighted item without a highlight image falls through and shows its normal image
        // like the others. Icons are set only when they differ, since each setIcon counts as a
        // change of the item and would make a watching key handler rebuild its shortcuts.
        if (item == hilited && !hilite.isNull()) {
            if (!sameIcon(item->icon(), hilite))
                item->setIcon(hilite);
            continue;
        }
        const QIcon normal = normalImage(item);
        if (!normal.isNull() && !sameIcon(item->icon(), normal))
            item->setIcon(normal);
    }
}

void resetHighlights(QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        const QIcon normal = normalImage(item);
        if (!normal.isNull() && !sameIcon(item->icon(), normal))
            item->setIcon(normal);
    }
}

void configureUsingValidationBlocks(QMenu *menu)
{
    // A second call would connect the signals again and run each block twice per showing.
    if (menu->property(ValidationConfiguredKey).toBool())
        return;
    menu->setProperty(ValidationConfiguredKey, true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        menuNeedsUpdate(menu);
        menuWillOpen(menu);
    });
    QObject::connect(menu, &QMenu::hovered, menu, [menu](QAction *item) { menuWillHighlightItem(menu, item); });
}

bool validateMenuItem(QMenu *, QAction *)
{
    return true;
}

bool needsValidateMenuItemsOnKeyEvent(QWidget *menuOrBar)
{
    if (!menuOrBar)
        return false;
    // Only a positive answer is kept, as a block may be added later; until then each call walks
    // the tree again. The kept answer stays even if the blocks are removed.
    if (menuOrBar->property(NeedsValidateKey).toBool())
        return true;
    const bool needs = enumerateItems(menuOrBar->actions(), [](QAction *item, bool &, bool &stop) {
        stop = bool(dynamicKeyEquivalentBlock(item));
    });
    if (needs)
        menuOrBar->setProperty(NeedsValidateKey, true);
    return needs;
}

bool needsValidateMenuItemsOnKeyEvent(QMenu *menu)
{
    // The cast picks the widget overload; without it this function would call itself without end.
    return needsValidateMenuItemsOnKeyEvent(static_cast<QWidget *>(menu));
}

void menuNeedsUpdate(QMenu *menu)
{
    // Only this menu's own items are handled. A submenu runs its items' blocks when it shows,
    // provided it was configured as well. Titles and key equivalents are not recomputed here.
    for (QAction *item : menu->actions()) {
        performValidationBlock(item);
        performHiddenBlock(item);
        const QIcon normal = normalImage(item);
        if (!hiliteImage(item).isNull() && !normal.isNull())
            item->setIcon(normal);
    }
    resetHighlights(menu);
}

void menuWillOpen(QMenu *menu)
{
    resetHighlights(menu);
}

void menuWillHighlightItem(QMenu *menu, QAction *item)
{
    updateForHiliteWithItem(menu, item);
}

bool hv_insertItem(QMenu *menu, QAction *item, int index)
{
    const QList<QAction *> items = menu->actions();
    const bool valid = item && index >= 0 && index <= items.size();
    if (!item || index > items.size() || index < 0) {
        platform::systemLog(QStringLiteral("newItem: %1").arg(describeItem(item)));
        platform::systemLog(QStringLiteral("index: %1 (%2)").arg(index).arg(items.size()));
        platform::systemLog(QStringLiteral("self: %1").arg(describeMenu(menu)));
    }
    if (!valid)
        return false;
    // Inserting before a null action appends. In a menu of three items, index 3 therefore adds at
    // the end, while 4 has been refused above.
    menu->insertAction(index < items.size() ? items.at(index) : nullptr, item);
    return true;
}

namespace MenuHVKitAdditions {

// What the menus do with a key when nobody validates: a shown, enabled item whose key equivalent
// and modifiers match exactly sends its action.
bool performPlainKeyEquivalent(QWidget *menuOrBar, const KeyEquivalentEvent &event)
{
    bool performed = false;
    enumerateItems(menuOrBar->actions(), [&](QAction *item, bool &, bool &stop) {
        // Compares the current key equivalent and not the reference, so an item whose key is
        // hidden at the moment does not match. Flags outside AllModifierKeysMask are ignored.
        if (item->isEnabled() && item->isVisible() && keyEquivalent(item) == event.charactersIgnoringModifiers
            && keyEquivalentModifierMask(item) == (event.modifierFlags & AllModifierKeysMask)) {
            item->trigger();
            performed = stop = true;
        }
    });
    return performed;
}

} // namespace MenuHVKitAdditions

bool hv_performKeyEquivalent(QWidget *menuOrBar, const KeyEquivalentEvent &event,
                             HVMenuItemValidating *validationTarget)
{
    if (!menuOrBar || event.type != KeyDownEventType || !needsValidateMenuItemsOnKeyEvent(menuOrBar))
        return false;
    if (!validationTarget)
        return false;
    return enumerateItems(menuOrBar->actions(), [&](QAction *item, bool &, bool &stop) {
        // True also when the item only beeped because it is disabled or its key is hidden; the
        // walk ends there, and handleKeyEquivalent does not beep a second time.
        stop = performGlobalMenuKeyEquivalent(item, event, validationTarget);
    });
}

// ---- Window shortcuts ----

HVMenuKeyEquivalentHandler::HVMenuKeyEquivalentHandler(QWidget *window, QWidget *menuOrBar)
    : QObject(window)
    , _window(window)
    , _root(menuOrBar)
{
    setObjectName(HandlerName);
}

HVMenuKeyEquivalentHandler *HVMenuKeyEquivalentHandler::install(QWidget *window, QWidget *menuOrBar,
                                                                HVMenuItemValidating *fallbackValidationTarget)
{
    if (!HVEnsureNotNil(window) || !HVEnsureNotNil(menuOrBar))
        return nullptr;
    // A window has one handler. Installing again points the existing one at the new menu and
    // fallback and rebuilds its shortcuts. The fallback is a plain pointer, so it must outlive the
    // handler or be replaced in time.
    HVMenuKeyEquivalentHandler *handler = handlerForWindow(window);
    if (!handler)
        handler = new HVMenuKeyEquivalentHandler(window, menuOrBar);
    handler->_root = menuOrBar;
    handler->_fallbackTarget = fallbackValidationTarget;
    handler->refresh();
    return handler;
}

HVMenuKeyEquivalentHandler *HVMenuKeyEquivalentHandler::handlerForWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    // The class has no Q_OBJECT macro, so the handler is recognised by its object name; the cast
    // relies on no other child of the window using that name.
    for (QObject *child : window->children())
        if (child->objectName() == HandlerName)
            return static_cast<HVMenuKeyEquivalentHandler *>(child);
    return nullptr;
}

void HVMenuKeyEquivalentHandler::refresh()
{
    // Also cancels a refresh that is still queued, since the timer checks this flag before it
    // acts.
    _refreshPending = false;
    // A refresh may come from within one of these shortcuts' own activation.
    for (QShortcut *shortcut : _shortcuts) {
        // Deletion waits for the event loop, so the old shortcut is disabled now; otherwise it
        // would clash with its successor for the same key.
        shortcut->setEnabled(false);
        shortcut->deleteLater();
    }
    _shortcuts.clear();
    for (const QPointer<QWidget> &menu : std::as_const(_watchedMenus))
        if (menu)
            menu->removeEventFilter(this);
    _watchedMenus.clear();
    if (!_window || !_root)
        return;

    QList<QKeySequence> sequences;
    _root->installEventFilter(this);
    _watchedMenus.append(_root);
    enumerateItems(_root->actions(), [&](QAction *item, bool &, bool &) {
        if (QMenu *submenu = item->menu(); submenu && !_watchedMenus.contains(submenu)) {
            submenu->installEventFilter(this);
            _watchedMenus.append(submenu);
        }
        // The reference is read and not the current key equivalent, which is empty while the key
        // is hidden; the window must keep the shortcut so that a hidden key can beep.
        const QString reference = dynamicKeyEquivalentReference(item);
        if (reference.isEmpty())
            return;
        const QKeySequence sequence = keySequenceForKeyEquivalent(reference, keyEquivalentModifierMask(item));
        // Two shortcuts for one key in the same window would be ambiguous. One is enough, as the
        // walk over the tree decides which item takes the key.
        if (!sequence.isEmpty() && !sequences.contains(sequence))
            sequences.append(sequence);
    });
    for (const QKeySequence &sequence : sequences) {
        auto *shortcut = new QShortcut(sequence, _window);
        shortcut->setContext(Qt::WindowShortcut);
        // The sequence is turned back into the event a key press would give: "p" with Command
        // became the key P with that modifier, and here it becomes "p" and Command again.
        const QKeyCombination combination = sequence[0];
        KeyEquivalentEvent event;
        event.modifierFlags = flagsFromQtModifiers(combination.keyboardModifiers());
        event.charactersIgnoringModifiers = keyEquivalentForQtKey(combination.key(), combination.keyboardModifiers());
        const auto handle = [this, event] { handleKeyEquivalent(event); };
        connect(shortcut, &QShortcut::activated, this, handle);
        // Qt emits this signal in place of activated when another shortcut claims the same key, so
        // the key is answered in that case too.
        connect(shortcut, &QShortcut::activatedAmbiguously, this, handle);
        _shortcuts.push_back(shortcut);
    }
}

QList<QKeySequence> HVMenuKeyEquivalentHandler::keySequences() const
{
    QList<QKeySequence> sequences;
    for (const QShortcut *shortcut : _shortcuts)
        sequences.append(shortcut->key());
    return sequences;
}

HVMenuItemValidating *HVMenuKeyEquivalentHandler::validationTarget() const
{
    // The nearest widget that can validate wins, going up from the focus to the window. The test
    // after the loop covers a focus that is missing or lies elsewhere, and the fallback comes
    // last.
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (auto *target = dynamic_cast<HVMenuItemValidating *>(widget))
            return target;
        if (widget == _window)
            break;
    }
    if (auto *target = dynamic_cast<HVMenuItemValidating *>(_window.data()))
        return target;
    return _fallbackTarget;
}

bool HVMenuKeyEquivalentHandler::handleKeyEquivalent(const KeyEquivalentEvent &event)
{
    if (!_root)
        return false;
    bool consumed = false;
    // With a target only items with a key reference take part, and each is validated before it is
    // compared. Without one, the current key equivalents of all shown and enabled items are
    // matched directly.
    if (HVMenuItemValidating *target = validationTarget())
        consumed = hv_performKeyEquivalent(_root, event, target);
    else
        consumed = MenuHVKitAdditions::performPlainKeyEquivalent(_root, event);
    // The window took the key from the keyboard: one that nothing takes is refused audibly.
    if (!consumed)
        platform::Application::beep();
    return consumed;
}

bool HVMenuKeyEquivalentHandler::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        // The filter only listens: the event goes on to the menu, which still has to update
        // itself.
        scheduleRefresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void HVMenuKeyEquivalentHandler::scheduleRefresh()
{
    // Many changes in one pass, such as a menu updating all its items, lead to a single rebuild.
    if (_refreshPending)
        return;
    _refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (_refreshPending)
            refresh();
    });
}

} // namespace HVKitAdditions
