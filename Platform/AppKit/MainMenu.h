#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace platform {

// The application's main menu: one tree of menus whose root items are the titles of the menu
// bar ("File", "Edit"...), each with its submenu. Every window that shows it gets a menu bar
// holding the same items, so a change to the tree (an item added, renamed, disabled) shows in
// every window at once.
//
// The items send their actions through the responder chain, and are validated through it each
// time their menu is about to show and, for an item with a shortcut, before the shortcut fires.
// Items added to the tree later are followed. Main thread only.
class MainMenu : public QObject
{
public:
    static MainMenu &shared();

    // The root menu, made empty on first use.
    QMenu *menu();
    // Replaces the tree; the main menu takes the menu over and releases the former one.
    void setMenu(QMenu *menu);

    // Gives the window a menu bar showing the main menu; a window that shows it already keeps
    // its bar. Answers the bar.
    QMenuBar *showInWindow(QMainWindow *window);

    // Validates the items of the tree whose shortcut is the key, as Qt is about to look the key
    // up. Answers how many items have the key.
    int validateItemsForKey(QKeyCombination key);

    // How far (manhattan, pixels) the pointer may move between the press on a menu title and its
    // release for the two to count as one click.
    static constexpr int TitleClickSlop = 3;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MainMenu() = default;
    void watchMenu(QMenu *menu);
    void watchItem(QAction *item);
    void mirrorIntoBars();
    void mirrorInto(QMenuBar *bar);

    QPointer<QMenu> _menu;
    QList<QPointer<QMenuBar>> _bars;
    bool _filteringKeys = false;
    // Where a press on a menu bar's title opened its menu, while the pointer has not moved away
    // from it: the release of that same click chooses nothing, even when the menu popped up
    // under the pointer.
    QPoint _titlePress;
    bool _titlePressArmed = false;
};

} // namespace platform
