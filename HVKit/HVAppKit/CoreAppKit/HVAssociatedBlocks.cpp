/*
 * Ties lists of callbacks to a QObject through one holder object per key. Appending finds or
 * creates the holder, and running first detaches the list, so each block runs at most once per
 * registration.
 */
#include "HVAssociatedBlocks.h"

#include <QVariant>

HVAssociatedBlocks::HVAssociatedBlocks(QObject *owner)
    : QObject(owner)
{
}

HVAssociatedBlocks *HVAssociatedBlocks::holder(const QObject *owner, const char *key)
{
    if (!owner)
        return nullptr;
    // A property that is missing or holds something else gives null, which callers treat as no
    // list.
    return qobject_cast<HVAssociatedBlocks *>(owner->property(key).value<QObject *>());
}

void HVAssociatedBlocks::append(QObject *owner, const char *key, Block block)
{
    if (!owner)
        return;
    HVAssociatedBlocks *list = holder(owner, key);
    if (!list) {
        list = new HVAssociatedBlocks(owner);
        owner->setProperty(key, QVariant::fromValue<QObject *>(list));
    }
    list->_blocks.append(std::move(block));
}

bool HVAssociatedBlocks::hasBlocks(const QObject *owner, const char *key)
{
    const HVAssociatedBlocks *list = holder(owner, key);
    return list && !list->_blocks.isEmpty();
}

QList<HVAssociatedBlocks::Block> HVAssociatedBlocks::take(QObject *owner, const char *key)
{
    HVAssociatedBlocks *list = holder(owner, key);
    if (!list)
        return {};
    owner->setProperty(key, QVariant());
    // The blocks are moved out before their holder is deleted.
    QList<Block> blocks = std::move(list->_blocks);
    delete list;
    return blocks;
}

int HVAssociatedBlocks::run(QObject *owner, const char *key)
{
    const QList<Block> blocks = take(owner, key);
    // The list is local and the owner is no longer used, so a block may even delete the owner.
    for (const Block &block : blocks)
        block();
    return int(blocks.size());
}
