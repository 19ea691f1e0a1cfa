#pragma once

#include <QList>
#include <QObject>

#include <functional>

// A list of blocks kept on a QObject under a property name, as the kit keeps the state it adds
// to widgets: the property holds the list's holder, a child of the owner, so the blocks go
// with the owner. The list is made on first use; taking it removes the property before the
// caller runs the blocks, so a block that registers again starts a new list.
class HVAssociatedBlocks : public QObject
{
    Q_OBJECT

public:
    using Block = std::function<void()>;

    // Appends the block to the owner's list under the key, making the list when missing.
    static void append(QObject *owner, const char *key, Block block);
    // Whether the owner has a list under the key (with at least one block).
    static bool hasBlocks(const QObject *owner, const char *key);
    // Removes the list from the owner and answers its blocks in the order they were added.
    static QList<Block> take(QObject *owner, const char *key);
    // Takes the list and runs its blocks in order; answers how many ran.
    static int run(QObject *owner, const char *key);

private:
    explicit HVAssociatedBlocks(QObject *owner);
    static HVAssociatedBlocks *holder(const QObject *owner, const char *key);

    QList<Block> _blocks;
};
