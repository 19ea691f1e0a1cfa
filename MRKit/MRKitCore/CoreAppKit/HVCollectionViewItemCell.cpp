/*
 * Keeps a cell's selection and focus flags, hands mouse presses to the nearest enclosing
 * collection view, and borrows the superview's context menu. The work tied to the parent runs from
 * event(): ParentAboutToChange drops the menu while the old parent is still set, ParentChange runs
 * viewDidMoveToSuperview() against the new one, and Resize fits the overlay to the cell again.
 */
#include "HVCollectionViewItemCell.h"

#include "HVCollectionView.h"
#include "HVDebug.h"
#include "HVForwardingResponderView.h"
#include "View+HVKitViewCommon.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/ViewMenu.h"

#include <QEvent>
#include <QMouseEvent>

platform::ViewController *HVCollectionViewItemCell::viewController() const
{
    return _viewController;
}

void HVCollectionViewItemCell::setViewController(platform::ViewController *controller)
{
    _viewController = controller;
}

HVCollectionViewItemCell::HVCollectionViewItemCell(QWidget *parent)
    : UXBaseView(parent)
{
    // Keyboard focus stays with the collection view, which moves the selection.
    setFocusPolicy(Qt::NoFocus);
}

void HVCollectionViewItemCell::setSelected(bool selected)
{
    // A new cell starts unselected, so setSelected(false) on it returns here and updateView() is
    // not called.
    if (_selected == selected)
        return;
    _selected = selected;
    updateView();
}

void HVCollectionViewItemCell::setFirstResponder(bool firstResponder)
{
    if (_firstResponder == firstResponder)
        return;
    _firstResponder = firstResponder;
    updateView();
}

HVCollectionView *HVCollectionViewItemCell::enclosingCollectionView() const
{
    // The climb starts at the parent and stops at the innermost match, so widgets between the cell
    // and the collection view do not matter.
    for (QWidget *view = parentWidget(); view; view = view->parentWidget()) {
        if (auto *collectionView = qobject_cast<HVCollectionView *>(view))
            return collectionView;
    }
    return nullptr;
}

void HVCollectionViewItemCell::viewDidMoveToSuperview()
{
    QWidget *superview = parentWidget();
    QMenu *menu = superview ? platform::viewMenu(superview) : nullptr;
    if (!menu)
        return;
    platform::setViewMenu(this, menu);
    // Listed before the overlay exists, so index 1 below is the second content view: A, B, C
    // becomes A, overlay, B, C. With a single subview the new child is on top already.
    const QList<QWidget *> subviews = HVKitViewCommon::subviews(this);
    if (subviews.isEmpty())
        return;
    // Right above the first subview, so that the menu gesture anywhere over the content opens
    // the collection view's menu; plain clicks pass through to the cell.
    auto *forwarding = new HVForwardingResponderView(this);
    forwarding->setGeometry(rect());
    if (subviews.size() > 1)
        forwarding->stackUnder(subviews.at(1));
    // Qt keeps a child added to an already visible parent hidden until it is shown.
    forwarding->show();
}

void HVCollectionViewItemCell::removeFromSuperview()
{
    platform::setViewMenu(this, nullptr);
    // From here no Qt parent deletes the cell, so whoever removed it has to own it.
    setParent(nullptr);
}

bool HVCollectionViewItemCell::event(QEvent *event)
{
    // However the cell leaves, the menu it took from the superview stays behind.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        platform::setViewMenu(this, nullptr);
    const bool handled = UXBaseView::event(event);
    if (event->type() == QEvent::ParentChange) {
        viewDidMoveToSuperview();
    } else if (event->type() == QEvent::Resize) {
        // The forwarding view covers the whole cell.
        for (auto *forwarding : findChildren<HVForwardingResponderView *>(Qt::FindDirectChildrenOnly))
            forwarding->setGeometry(rect());
    }
    return handled;
}

void HVCollectionViewItemCell::mousePressEvent(QMouseEvent *event)
{
    if (HVCollectionView *collectionView = enclosingCollectionView()) {
        collectionView->cellWasClicked(this, event);
        // An accepted press does not travel on to the parent widgets.
        event->accept();
        return;
    }
    UXBaseView::mousePressEvent(event);
}

void HVCollectionViewItemCell::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a quick pair as a double-click event, so cellWasClicked() runs
    // for both presses; the event's type still tells them apart.
    mousePressEvent(event);
}
