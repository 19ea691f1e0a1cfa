/*
 * Creates action items and manages the block each one holds. The factories build an item through
 * its setters, and dispose() empties the block, which also releases whatever it captured; callers
 * must then expect an empty block.
 */
#include "UXActionItem.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace UXActionItemDetail {

const auto registration = platform::ClassRegistration<UXActionItem>(QStringLiteral("UXActionItem"));

} // namespace UXActionItemDetail

std::shared_ptr<UXActionItem> UXActionItem::actionButtonItem()
{
    return std::make_shared<UXActionItem>();
}

std::shared_ptr<UXActionItem> UXActionItem::actionWithTitle(const QString &title, ActionBlock handler)
{
    auto item = actionButtonItem();
    item->setTitle(title);
    item->setActionBlock(std::move(handler));
    return item;
}

void UXActionItem::dispose()
{
    HVDisposableObject::dispose();
    _actionBlock = nullptr;
}

QString UXActionItem::description() const
{
    // The address is that of the member holding the block, so it tells items apart, not the
    // functions they hold.
    const QString block = _actionBlock ? QStringLiteral("<block %1>").arg(quintptr(&_actionBlock), 0, 16)
                                       : QStringLiteral("(null)");
    return HVDisposableObject::description() + QStringLiteral(", title: %1").arg(_title.isNull() ? QStringLiteral("(null)") : _title)
           + QStringLiteral(", actionBlock: %1").arg(block);
}
