#pragma once

#include <QWidget>

#include <functional>

// Blocks that wait for a window's next layout pass. Nothing here asks for a pass: the blocks
// run when Qt next lays the window out (a layout request) or, at the latest, when it next
// paints it (an update request), or when layoutIfNeeded() is called. The before-layout blocks
// run before the window's layouts are activated, the before-display blocks right after.
namespace HVKitDelayedPerforming {

using Block = std::function<void()>;

inline constexpr const char *BeforeLayoutBlocksKey = "BeforeLayoutBlocks";
inline constexpr const char *BeforeDisplayBlocksKey = "BeforeDisplayBlocks";

// Appends the block to the window's list; a null block is reported and dropped.
void performBeforeLayoutUsingBlock(QWidget *window, Block block);
void performBeforeDisplayUsingBlock(QWidget *window, Block block);
// Take the list away and run its blocks in order. A non-empty layout list is traced first.
void performPendingBlocksBeforeLayout(QWidget *window);
void performPendingBlocksBeforeDisplay(QWidget *window);
// The window's layout pass now: the before-layout blocks, the activation of the layouts of the
// window and its descendants, then the before-display blocks.
void layoutIfNeeded(QWidget *window);

} // namespace HVKitDelayedPerforming
