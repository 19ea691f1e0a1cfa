#pragma once

#include "TBDebugOption.h"

#include <functional>

// A menu command that runs a block.
class TBDebugActionBlockOption : public TBDebugOption
{
public:
    TBDebugActionBlockOption(const QString &title, const QString &toolTip, std::function<void()> actionBlock);

    const std::function<void()> &block() const { return block_; }

    // Runs the block; what it raises goes to the caller (from the menu: to the uncaught-exception
    // handler).
    void execute(QAction *sender);

    void addMenuItemToMenu(QMenu *menu) override;

private:
    std::function<void()> block_;
};
