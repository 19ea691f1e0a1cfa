/*
 * Scrolls on wheel events or hands them to the parent, by scroll bar policy.
 */
#include "NSTextViewScrollView.h"

#include <QWheelEvent>

NSTextViewScrollView::NSTextViewScrollView(QWidget *parent)
    : QScrollArea(parent)
{
}

// Goes by policy, not visibility: an as-needed bar counts even while hidden.
bool NSTextViewScrollView::hasScroller() const
{
    return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
        || verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void NSTextViewScrollView::wheelEvent(QWheelEvent *event)
{
    if (hasScroller()) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // Ignored, the event goes on to the parent widget.
    event->ignore();
}
