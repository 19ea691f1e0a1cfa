/*
 * Looks up the parent's menu at each context menu event and pops it up at the event's global
 * position, so a menu replaced later needs no update here.
 */
#include "HVForwardingResponderView.h"

#include "Platform/AppKit/ViewMenu.h"

#include <QContextMenuEvent>
#include <QMenu>

HVForwardingResponderView::HVForwardingResponderView(QWidget *parent)
    : UXBaseView(parent)
{
}

HVForwardingResponderView::HVForwardingResponderView(const QRectF &frame, QWidget *parent)
    : UXBaseView(frame, parent)
{
}

QMenu *HVForwardingResponderView::menuForEvent(QContextMenuEvent *) const
{
    return platform::viewMenu(parentWidget());
}

void HVForwardingResponderView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuForEvent(event);
    if (!menu) {
        // Qt passes an ignored context menu event on to the parent widget.
        event->ignore();
        return;
    }
    menu->popup(event->globalPos());
    event->accept();
}
