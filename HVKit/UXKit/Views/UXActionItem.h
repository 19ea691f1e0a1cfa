#pragma once

#include "HVDisposableObject.h"

#include <QString>

#include <functional>
#include <memory>

// One button of a dispatching action sheet: its title and what choosing it does.
class UXActionItem : public HVDisposableObject
{
public:
    using ActionBlock = std::function<void()>;

    static std::shared_ptr<UXActionItem> actionButtonItem();
    static std::shared_ptr<UXActionItem> actionWithTitle(const QString &title, ActionBlock handler);

    const QString &title() const { return _title; }
    void setTitle(const QString &title) { _title = title; }
    const ActionBlock &actionBlock() const { return _actionBlock; }
    void setActionBlock(ActionBlock block) { _actionBlock = std::move(block); }

    // Disposes the base, then drops the block.
    void dispose() override;
    QString description() const override;

private:
    QString _title;
    ActionBlock _actionBlock;
};
