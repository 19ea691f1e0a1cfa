#include "TBHiddenStateWatcher.h"

#include "View+TBExtensions.h"

#include <QEvent>
#include <QWidget>

TBHiddenStateWatcher::TBHiddenStateWatcher(QWidget *view)
    : QObject(view)
{
    view->installEventFilter(this);
}

TBHiddenStateWatcher *TBHiddenStateWatcher::watch(QWidget *view)
{
    if (auto *watcher = view->findChild<TBHiddenStateWatcher *>(QString(), Qt::FindDirectChildrenOnly))
        return watcher;
    return new TBHiddenStateWatcher(view);
}

bool TBHiddenStateWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // These two arrive when the view itself is hidden or shown, not when a window around it is.
    if (watched == parent() && (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent))
        TBExtensions::TBFollowHiddenFlag(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}
