#pragma once

// Counts the paints of a table's rows. A table reads its model only when it paints, so a value
// the model holds is on the screen once a paint came after it: a test that changes an entry
// waits for the next paint and then reads the cell as the table draws it.

#include <QAbstractItemView>
#include <QEvent>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

class TablePaintCounter : public QObject
{
public:
    explicit TablePaintCounter(QAbstractItemView *table)
        : _table(table)
    {
        table->viewport()->installEventFilter(this);
    }

    int paints() const { return _paints; }

    // The text the table draws in the cell: the model's value through the column's delegate.
    QString cellText(int row, int column) const
    {
        if (!_table)
            return {};
        const QModelIndex index = _table->model()->index(row, column);
        const auto *delegate = qobject_cast<const QStyledItemDelegate *>(_table->itemDelegateForIndex(index));
        const QVariant value = index.data(Qt::DisplayRole);
        return delegate ? delegate->displayText(value, _table->locale()) : value.toString();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && _table && watched == _table->viewport())
            ++_paints;
        return false;
    }

private:
    QPointer<QAbstractItemView> _table;
    int _paints = 0;
};
