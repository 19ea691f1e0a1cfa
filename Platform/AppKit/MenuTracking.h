#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;

namespace platform {

// Tells when the user starts and stops working in a menu tree: the tracking of a root menu
// begins when the root or one of its top-level submenus (the menus of a menu bar) opens while
// none of them is open, and ends when, a turn of the event loop after a menu closed, none of them
// is open any more (moving from one menu of a bar to the next is one tracking). The notifications
// are posted on the default centre with the root menu as object. Main thread only.
class MenuTracking : public QObject
{
public:
    static inline const QString DidBeginTrackingNotification = QStringLiteral("NSMenuDidBeginTrackingNotification");
    static inline const QString DidEndTrackingNotification = QStringLiteral("NSMenuDidEndTrackingNotification");

    // Starts watching the root menu (once; later calls change nothing). The watcher goes with
    // the menu.
    static void watch(QMenu *root);
    static bool isTracking(const QMenu *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MenuTracking(QMenu *root);
    void watchMenu(QMenu *menu);
    bool anyMenuShown() const;
    void checkEnd();

    QPointer<QMenu> _root;
    bool _tracking = false;
    bool _endCheckPending = false;
};

} // namespace platform
