#include "Platform/AppKit/MainMenu.h"

#include "Platform/AppKit/ResponderChain.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <functional>

namespace MainMenuTree {

const char *const WatchedProperty = "platformMainMenuWatched";

// Every item of the tree, depth first.
void forEachItem(QMenu *menu, const std::function<void(QAction *)> &block, int depth = 0)
{
    // A menu that contains itself somewhere below would never end.
    if (!menu || depth > 32)
        return;
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        block(item);
        if (QMenu *submenu = item->menu())
            forEachItem(submenu, block, depth + 1);
    }
}

} // namespace MainMenuTree

using namespace MainMenuTree;

namespace platform {

MainMenu &MainMenu::shared()
{
    // Never destroyed: its menus are widgets, which must not outlive the application object.
    static auto *instance = new MainMenu;
    return *instance;
}

QMenu *MainMenu::menu()
{
    if (!_menu)
        setMenu(new QMenu);
    return _menu;
}

void MainMenu::setMenu(QMenu *menu)
{
    if (menu == _menu)
        return;
    QPointer<QMenu> former = _menu;
    _menu = menu;
    if (_menu) {
        watchMenu(_menu);
        forEachItem(_menu, [this](QAction *item) { watchItem(item); });
    }
    if (!_filteringKeys && qApp) {
        qApp->installEventFilter(this);
        _filteringKeys = true;
    }
    mirrorIntoBars();
    if (former)
        former->deleteLater(); // its own item may be running the replacement
}

QMenuBar *MainMenu::showInWindow(QMainWindow *window)
{
    if (!window)
        return nullptr;
    menu();
    for (const QPointer<QMenuBar> &bar : std::as_const(_bars)) {
        if (bar && bar->window() == window && window->menuBar() == bar)
            return bar;
    }
    auto *bar = new QMenuBar(window);
    window->setMenuBar(bar);
    _bars.removeAll(nullptr);
    _bars.append(bar);
    mirrorInto(bar);
    return bar;
}

int MainMenu::validateItemsForKey(QKeyCombination key)
{
    if (!_menu)
        return 0;
    const QKeySequence sequence(key);
    int count = 0;
    forEachItem(_menu, [&](QAction *item) {
        if (!item->shortcuts().contains(sequence))
            return;
        ++count;
        ResponderChain::validateMenuItem(item);
    });
    return count;
}

void MainMenu::watchMenu(QMenu *menu)
{
    if (!menu || menu->property(WatchedProperty).toBool())
        return;
    menu->setProperty(WatchedProperty, true);
    menu->installEventFilter(this);
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Submenus given to items after they were added are found here at the latest.
        const QList<QAction *> items = menu->actions();
        for (QAction *item : items)
            watchItem(item);
        ResponderChain::validateMenu(menu);
    });
}

void MainMenu::watchItem(QAction *item)
{
    ResponderChain::connectItem(item);
    if (QMenu *submenu = item->menu()) {
        watchMenu(submenu);
        forEachItem(submenu, [this](QAction *child) {
            ResponderChain::connectItem(child);
            if (child->menu())
                watchMenu(child->menu());
        });
    }
}

void MainMenu::mirrorIntoBars()
{
    _bars.removeAll(nullptr);
    for (const QPointer<QMenuBar> &bar : std::as_const(_bars))
        mirrorInto(bar);
}

void MainMenu::mirrorInto(QMenuBar *bar)
{
    if (!bar)
        return;
    const QList<QAction *> shown = bar->actions();
    const QList<QAction *> items = _menu ? _menu->actions() : QList<QAction *>();
    if (shown == items)
        return;
    for (QAction *item : shown)
        bar->removeAction(item);
    bar->addActions(items);
}

bool MainMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The receiver is tested before the event: as an application filter this sees the events
    // other threads post to the main queue before their receiver does, and only widgets (the
    // focus widget, the menus) matter here.
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Qt asks the focus widget (and its parents) before it looks the key up among the
        // shortcuts; a disabled item's shortcut would not fire, so the items are validated now.
        if (_menu)
            validateItemsForKey(static_cast<QKeyEvent *>(event)->keyCombination());
        break;
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
        if (qobject_cast<QMenu *>(watched) && watched->property(WatchedProperty).toBool()) {
            watchItem(static_cast<QActionEvent *>(event)->action());
            if (watched == _menu && event->type() == QEvent::ActionAdded)
                mirrorIntoBars();
        }
        break;
    case QEvent::ActionRemoved:
        if (watched == _menu)
            mirrorIntoBars();
        break;
    case QEvent::MouseButtonPress:
        _titlePressArmed = false;
        if (auto *bar = qobject_cast<QMenuBar *>(watched); bar && _bars.contains(bar)) {
            _titlePress = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            _titlePressArmed = true;
        }
        break;
    case QEvent::MouseMove:
        if (_titlePressArmed
            && (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - _titlePress).manhattanLength()
                   > TitleClickSlop)
            _titlePressArmed = false;
        break;
    case QEvent::MouseButtonRelease:
        if (_titlePressArmed) {
            _titlePressArmed = false;
            // The click that opened the menu ends where it began: a menu that popped up under
            // the pointer (placed over its bar when it did not fit below) would otherwise take
            // the release as the choice of its item there, such as New. The menu stays open.
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (qobject_cast<QMenu *>(watched) && (at - _titlePress).manhattanLength() <= TitleClickSlop)
                return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
