/*
 * Holds weak handles to one master's slaves and sifts out dead ones on reading and on adding, as
 * nothing reports a slave's death to the set.
 */
#include "TBHidingSlaveSet.h"

#include <QWidget>

TBHidingSlaveSet::TBHidingSlaveSet(QWidget *master)
    : QObject(master)
{
}

QList<TBViewHidingSlave> TBHidingSlaveSet::slaves() const
{
    QList<TBViewHidingSlave> alive;
    for (const TBViewHidingSlave &slave : _slaves) {
        if (!slave.isGone())
            alive.append(slave);
    }
    return alive;
}

void TBHidingSlaveSet::addSlave(const TBViewHidingSlave &slave)
{
    // slaves() skips dead entries without erasing them, so this is where they leave the list.
    _slaves.removeIf([](const TBViewHidingSlave &held) { return held.isGone(); });
    if (!_slaves.contains(slave))
        _slaves.append(slave);
}

void TBHidingSlaveSet::removeSlave(const TBViewHidingSlave &slave)
{
    _slaves.removeAll(slave);
}
