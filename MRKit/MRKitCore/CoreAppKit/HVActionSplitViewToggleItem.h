#pragma once

#include "HVActionToolbarItem.h"

#include "Platform/AppKit/SplitViewController.h"

#include <QPointer>

#include <memory>

class HVKeyValueObserver;

// A toolbar image item that collapses and expands one pane of a split-view controller and is
// selected while that pane is open, whoever collapses it. Pane and controller are held weakly.
class HVActionSplitViewToggleItem : public HVActionToolbarItem
{
    Q_OBJECT

public:
    // initWithSplitViewItem:viewController: the identifier is "toggleSplitViewItem.<address of the
    // split-view item>".
    HVActionSplitViewToggleItem(const std::shared_ptr<platform::SplitViewItem> &splitViewItem,
                                platform::SplitViewController *viewController);
    ~HVActionSplitViewToggleItem() override;

    std::shared_ptr<platform::SplitViewItem> splitViewItem() const { return _splitViewItem.lock(); }
    platform::SplitViewController *splitViewController() const { return _splitViewController; }
    bool isDisposed() const { return _disposed; }

    // Selected while the item's own pane is expanded; any other item is ignored.
    void updateAfterSplitViewItemDidChange(const std::shared_ptr<platform::SplitViewItem> &splitViewItem);
    QSizeF intrinsicContentSize() const override;
    // Ends the observation of the pane.
    void dispose() override;

private:
    std::weak_ptr<platform::SplitViewItem> _splitViewItem;
    QPointer<platform::SplitViewController> _splitViewController;
    std::shared_ptr<HVKeyValueObserver> _collapsedObserver;
    bool _disposed = false;
};
