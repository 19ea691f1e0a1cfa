#pragma once

#include "TBViewHidingSlave.h"

#include <QList>
#include <QObject>

// The slaves of one hiding master: kept on the master, for as long as the master lives, and
// hiding or showing them whenever the master itself is hidden or shown.
class TBHidingSlaveSet : public QObject
{
    Q_OBJECT

public:
    explicit TBHidingSlaveSet(QWidget *master);

    // Those still alive, in the order they registered.
    QList<TBViewHidingSlave> slaves() const;
    bool isEmpty() const { return slaves().isEmpty(); }
    // An object already held is not added again.
    void addSlave(const TBViewHidingSlave &slave);
    void removeSlave(const TBViewHidingSlave &slave);

private:
    QList<TBViewHidingSlave> _slaves;
};
