#pragma once

#include "MenuItem+HVKitAdditions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QShortcut;
class QWidget;

// Operations that menus lack: constructors, look-ups, adding without doubled separators, a walk
// over the item tree, dynamic titles, highlight images, menus that validate themselves through
// their items' blocks before they show, and key equivalents that answer the keyboard although
// the menu hides them. Main thread only.
namespace HVKitAdditions {

constexpr int NotFound = -1;

// A menu holding the items in order; the caller owns it.
QMenu *menuWithItems(const QList<QAction *> &items);
// A menu whose first item has an empty title and the action image (a gear).
QMenu *actionMenu();
// A new item with the title, no action and no key equivalent, appended and answered.
QAction *addItemWithTitle(QMenu *menu, const QString &title);
// Appends the items, leaving out a separator that follows a separator of the same list.
void addItems(QMenu *menu, const QList<QAction *> &items);
// Takes every item out of the other menu and appends it with addItems.
void addItemsFromMenu(QMenu *menu, QMenu *other);
// Appends a separator unless the menu is empty or already ends with one.
void addSeparatorItem(QMenu *menu);
// Every item's state becomes on when its tag equals the tag, off otherwise.
void setSelectedItemWithTag(QMenu *menu, int tag);
QAction *itemRepresentingObject(QMenu *menu, const QVariant &object);
int indexOfItemWithAction(QMenu *menu, const QString &action);
void removeItemWithAction(QMenu *menu, const QString &action);
// Walks the item tree in order: the block may clear descend to skip the item's submenu, or set
// stop to end the whole walk. Answers whether the walk was stopped.
bool enumerateItems(QMenu *menu, const std::function<void(QAction *item, bool &descend, bool &stop)> &block);
bool enumerateItems(const QList<QAction *> &items,
                    const std::function<void(QAction *item, bool &descend, bool &stop)> &block);
void updateDynamicTitles(QMenu *menu);
void updateForHiliteWithItem(QMenu *menu, QAction *item);
void resetHighlights(QMenu *menu);
// The menu applies its items' validation and hiding blocks each time before it shows and swaps
// highlight images while the pointer moves over its items.
void configureUsingValidationBlocks(QMenu *menu);
bool validateMenuItem(QMenu *menu, QAction *item);
// Whether the tree holds an item with a dynamic key-equivalent block; a YES is kept.
bool needsValidateMenuItemsOnKeyEvent(QMenu *menu);
bool needsValidateMenuItemsOnKeyEvent(QWidget *menuOrBar);
// The steps of a self-validating menu.
void menuNeedsUpdate(QMenu *menu);
void menuWillOpen(QMenu *menu);
void menuWillHighlightItem(QMenu *menu, QAction *item);

// Inserts the item at the index; a missing item or an index past the end is written to the log
// and refused. Answers whether the item was inserted.
bool hv_insertItem(QMenu *menu, QAction *item, int index);
// The key-equivalent step of a menu (or menu bar) for a key event: in a tree with dynamic key
// equivalents, the first item that takes the key consumes it. Answers whether it was consumed.
bool hv_performKeyEquivalent(QWidget *menuOrBar, const KeyEquivalentEvent &event,
                             HVMenuItemValidating *validationTarget);

// Lets the hideable key equivalents of a menu bar's (or context menu's) items answer the keyboard
// in a window: a shortcut of the window for each of them sends the item's action when it is
// shown and enabled, and beeps otherwise. The validation target is looked for first in the focus
// widget and its parents, then taken from the fallback. Follows items added, removed or changed.
class HVMenuKeyEquivalentHandler : public QObject
{
public:
    static HVMenuKeyEquivalentHandler *install(QWidget *window, QWidget *menuOrBar,
                                               HVMenuItemValidating *fallbackValidationTarget = nullptr);
    static HVMenuKeyEquivalentHandler *handlerForWindow(QWidget *window);

    void setFallbackValidationTarget(HVMenuItemValidating *target) { _fallbackTarget = target; }
    // Rebuilds the window's shortcuts from the tree at once (otherwise done on the next pass of
    // the event loop after a change).
    void refresh();
    // The key sequences the window answers.
    QList<QKeySequence> keySequences() const;
    // What the window does with one key.
    bool handleKeyEquivalent(const KeyEquivalentEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HVMenuKeyEquivalentHandler(QWidget *window, QWidget *menuOrBar);
    void scheduleRefresh();
    HVMenuItemValidating *validationTarget() const;

    QPointer<QWidget> _window;
    QPointer<QWidget> _root;
    HVMenuItemValidating *_fallbackTarget = nullptr;
    std::vector<QShortcut *> _shortcuts;
    QList<QPointer<QWidget>> _watchedMenus;
    bool _refreshPending = false;
};

} // namespace HVKitAdditions
