/*
 * Turns the opening and closing of single menus into one begin and one end notification for a root
 * menu. aboutToShow starts the tracking at once, while aboutToHide only queues checkEnd(), which
 * ends it if no watched menu is visible by then. The watcher is a child of the root and is found
 * again through a property on it.
 */
#include "Platform/AppKit/MenuTracking.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QAction>
#include <QActionEvent>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>

namespace platform {

namespace MenuTrackingDetail {
const char *const TrackingProperty = "platformMenuTracking";
} // namespace MenuTrackingDetail

MenuTracking::MenuTracking(QMenu *root)
    : QObject(root)
    , _root(root)
{
    watchMenu(root);
    root->installEventFilter(this);
    for (QAction *item : root->actions())
        if (item->menu())
            watchMenu(item->menu());
}

void MenuTracking::watch(QMenu *root)
{
    // The property holds the watcher, so a second call for the same root finds it and makes no
    // other.
    if (!root || root->property(MenuTrackingDetail::TrackingProperty).value<QObject *>())
        return;
    auto *tracking = new MenuTracking(root);
    root->setProperty(MenuTrackingDetail::TrackingProperty, QVariant::fromValue<QObject *>(tracking));
}

bool MenuTracking::isTracking(const QMenu *root)
{
    // The class has no meta-object of its own to cast by, so the property is read as a QObject;
    // the static_cast relies on watch() storing nothing but a MenuTracking there.
    auto *tracking = root ? qobject_cast<QObject *>(root->property(MenuTrackingDetail::TrackingProperty).value<QObject *>()) : nullptr;
    return tracking && static_cast<MenuTracking *>(tracking)->_tracking;
}

// The mark on the menu keeps repeated calls, such as those for each ActionChanged, from connecting
// it again.
void MenuTracking::watchMenu(QMenu *menu)
{
    if (!menu || menu->property("platformMenuTrackingWatched").toBool())
        return;
    menu->setProperty("platformMenuTrackingWatched", true);
    QObject::connect(menu, &QMenu::aboutToShow, this, [this] {
        if (_tracking || !_root)
            return;
        // Set before posting, so an observer that asks isTracking() already gets true.
        _tracking = true;
        NotificationCenter::defaultCenter().post(DidBeginTrackingNotification, static_cast<const void *>(_root.data()));
    });
    QObject::connect(menu, &QMenu::aboutToHide, this, [this] {
        // Several menus closing together share one queued check.
        if (_endCheckPending)
            return;
        _endCheckPending = true;
        // aboutToHide is sent while the menu is still visible, and the next menu of a bar may be
        // about to open, so the answer has to wait for the event loop.
        QMetaObject::invokeMethod(this, [this] { checkEnd(); }, Qt::QueuedConnection);
    });
}

// Looks at the root and its direct submenus only, the same menus that are watched.
bool MenuTracking::anyMenuShown() const
{
    if (!_root)
        return false;
    if (_root->isVisible())
        return true;
    for (QAction *item : _root->actions())
        if (item->menu() && item->menu()->isVisible())
            return true;
    return false;
}

void MenuTracking::checkEnd()
{
    // Cleared before the early return; otherwise later closings would queue no check and the
    // tracking would never end.
    _endCheckPending = false;
    if (!_tracking || anyMenuShown())
        return;
    _tracking = false;
    if (_root)
        NotificationCenter::defaultCenter().post(DidEndTrackingNotification, static_cast<const void *>(_root.data()));
}

// ActionChanged matters as well as ActionAdded, because an item can be given its submenu after it
// was added.
bool MenuTracking::eventFilter(QObject *watched, QEvent *event)
{
    // Top-level menus added later are followed.
    if (watched == _root && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged))
        if (QMenu *submenu = static_cast<QActionEvent *>(event)->action()->menu())
            watchMenu(submenu);
    return QObject::eventFilter(watched, event);
}

} // namespace platform
