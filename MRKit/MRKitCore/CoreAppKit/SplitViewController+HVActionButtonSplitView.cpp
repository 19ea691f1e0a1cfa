/*
 * Builds toolbar items that collapse and expand split-view panes. The pane's position picks the
 * icon, and the click block calls the toggle function, which flips the pane's current state.
 */
#include "SplitViewController+HVActionButtonSplitView.h"
#include "HVActionToolbar.h"

#include "HVActionSplitViewToggleItem.h"
#include "HVDebug.h"
#include "HVSplitViewController.h"

#include "Image+UXKit.h"
#include "Platform/Foundation/Bundle.h"

#include <QPointer>

namespace HVActionButtonSplitView {

HVActionSplitViewToggleItem *toolbarItemForToggleCollapseSplitViewItem(
    platform::SplitViewController *controller, const std::shared_ptr<platform::SplitViewItem> &splitViewItem)
{
    if (!hvdebug::checkNil(controller, false, "controller", "", HV_CHECK_SITE(false)))
        return nullptr;
    auto *item = new HVActionSplitViewToggleItem(splitViewItem, controller);
    const auto &items = controller->splitViewItems();
    const qsizetype index = items.indexOf(splitViewItem);
    const bool vertical = controller->isVertical();
    QString imageName;
    // The last place is tested before the first, so a single pane side by side gets the right-hand
    // icon. With three such panes, index 0 is left, 2 is right and 1 is reported, as is a pane the
    // controller does not hold (index -1).
    if (index >= 0 && vertical && index == items.size() - 1)
        imageName = HVSplitViewController::ToggleRightPaneImageName;
    else if (index == 0 && vertical)
        imageName = HVSplitViewController::ToggleLeftPaneImageName;
    else if (index == 0 && !vertical)
        imageName = HVSplitViewController::ToggleTopPaneImageName;
    else
        hvdebug::fail(HV_CHECK_SITE(false), "not yet implemented");
    if (!imageName.isEmpty()) {
        QIcon image = UXKit::imageNamed(imageName, &platform::Bundle::named(QStringLiteral("MRKit")), QSizeF(18, 16));
        image.setIsMask(true);
        item->setImage(image);
    }
    // Held weakly, so the block does not keep the controller or the pane alive; a click after
    // either is gone does nothing.
    QPointer<platform::SplitViewController> weakController(controller);
    std::weak_ptr<platform::SplitViewItem> weakItem(splitViewItem);
    item->setActionBlock([weakController, weakItem] {
        if (weakController)
            toggleCollapseOfSplitViewItem(weakController, weakItem.lock(), true);
    });
    return item;
}

void toggleCollapseOfSplitViewItem(platform::SplitViewController *, const std::shared_ptr<platform::SplitViewItem> &splitViewItem,
                                   bool animated)
{
    // Also catches the null pointer that lock() gives for a deleted pane.
    if (!splitViewItem)
        return;
    splitViewItem->setCollapsed(!splitViewItem->isCollapsed(), animated);
}

} // namespace HVActionButtonSplitView
