/*
 * Ties a toolbar button's selected state to one pane of a split view; the controller calls the
 * update after a collapse or expansion.
 */
#include "HVSplitViewToggleItem.h"
#include "HVActionToolbar.h"

#include "HVDebug.h"
#include "HVSplitView.h"
#include "HVSplitViewController.h"

#include "Image+UXKit.h"

// The hexadecimal address tells apart panes alive at the same time; two items for one pane share
// an identifier.
HVSplitViewToggleItem::HVSplitViewToggleItem(QWidget *targetView, HVSplitView *splitView,
                                             HVSplitViewController *viewController)
    : HVActionToolbarItem(QStringLiteral("toggleView.0x%1").arg(quintptr(targetView), 0, 16))
    , _targetView(targetView)
    , _splitView(splitView)
    , _splitViewController(viewController)
{
}

HVSplitViewToggleItem::~HVSplitViewToggleItem() = default;

void HVSplitViewToggleItem::updateAfterSplitViewDidChange(HVSplitView *splitView)
{
    if (!hvdebug::checkNil(_splitViewController.data(), false, "_splitViewController", "", HV_CHECK_SITE(false)))
        return;
    if (!splitView || splitView != _splitView)
        return;
    // Collapsing the other pane leaves this button selected, since its own pane is still shown.
    setSelected(!splitView->isCollapsedView(_targetView));
}

QSizeF HVSplitViewToggleItem::intrinsicContentSize() const
{
    return UXKit::imageSize(image());
}

void HVSplitViewToggleItem::dispose()
{
    _disposed = true;
    HVActionToolbarItem::dispose();
}
