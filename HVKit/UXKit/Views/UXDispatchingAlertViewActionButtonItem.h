#pragma once

#include <QString>

#include <functional>
#include <memory>

// One answer button of a dispatching alert: its title and what choosing it does.
class UXDispatchingAlertViewActionButtonItem
{
public:
    using ActionBlock = std::function<void()>;

    static std::shared_ptr<UXDispatchingAlertViewActionButtonItem> actionButtonItem();

    const QString &title() const { return _title; }
    void setTitle(const QString &title) { _title = title; }
    const ActionBlock &actionBlock() const { return _actionBlock; }
    void setActionBlock(ActionBlock block) { _actionBlock = std::move(block); }

    // Drops the action block.
    void dispose() { _actionBlock = nullptr; }

private:
    QString _title;
    ActionBlock _actionBlock;
};
