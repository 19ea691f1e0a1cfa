#pragma once

#include "UXBaseView.h"

class QContextMenuEvent;
class QMenu;

// A transparent view that shows its superview's context menu when it is clicked with the menu
// gesture. Collection view cells lay one over their content, so that a right-click anywhere on a
// cell opens the collection view's menu.
class HVForwardingResponderView : public UXBaseView
{
    Q_OBJECT

public:
    explicit HVForwardingResponderView(QWidget *parent = nullptr);
    explicit HVForwardingResponderView(const QRectF &frame, QWidget *parent = nullptr);

    // The superview's menu, whatever the event; none when the superview has none.
    virtual QMenu *menuForEvent(QContextMenuEvent *event) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
