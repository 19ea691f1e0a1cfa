#pragma once

#include "Platform/AppKit/SplitViewController.h"

#include <memory>

class HVActionSplitViewToggleItem;

// Toolbar toggles for the panes of a platform split-view controller.
namespace HVActionButtonSplitView {

// A toggle item for one of the controller's panes, with the pane icon of its place (the last
// pane side by side: right, the first side by side: left, the first stacked: top); another pane
// is reported and its item has no image. Clicking the item toggles the pane, animated.
HVActionSplitViewToggleItem *toolbarItemForToggleCollapseSplitViewItem(
    platform::SplitViewController *controller, const std::shared_ptr<platform::SplitViewItem> &splitViewItem);
// Collapses an expanded pane and expands a collapsed one.
void toggleCollapseOfSplitViewItem(platform::SplitViewController *controller,
                                   const std::shared_ptr<platform::SplitViewItem> &splitViewItem, bool animated);

} // namespace HVActionButtonSplitView
