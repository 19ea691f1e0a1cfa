#pragma once

#include "HVActionToolbarItem.h"
#include "HVSplitView.h"
#include "HVSplitViewController.h"

#include <QPointer>

class HVSplitView;
class HVSplitViewController;

// A toolbar button that collapses and expands one pane of a split view; it is selected while
// its pane is shown. It holds pane, split view and controller weakly: once any of them is gone,
// a click does nothing.
class HVSplitViewToggleItem : public HVActionToolbarItem
{
    Q_OBJECT

public:
    // initWithTargetView:splitView:viewController: the identifier is "toggleView.<address of the
    // pane>".
    HVSplitViewToggleItem(QWidget *targetView, HVSplitView *splitView, HVSplitViewController *viewController);
    ~HVSplitViewToggleItem() override;

    QWidget *targetView() const { return _targetView; }
    HVSplitView *splitView() const { return _splitView; }
    HVSplitViewController *splitViewController() const { return _splitViewController; }
    bool isDisposed() const { return _disposed; }

    // Selected while the pane is not the collapsed one of the split view, when that is its own.
    void updateAfterSplitViewDidChange(HVSplitView *splitView);
    QSizeF intrinsicContentSize() const override;
    void dispose() override;

private:
    bool _disposed = false;
    QPointer<QWidget> _targetView;
    QPointer<HVSplitView> _splitView;
    QPointer<HVSplitViewController> _splitViewController;
};
