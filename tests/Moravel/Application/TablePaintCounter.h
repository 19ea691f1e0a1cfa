#pragma once

// Watches what a table puts on the screen. A table reads its model only when it paints, and it
// repaints a row only when the model announces that the row changed: a changed value is on the
// screen once the row was announced and a paint came after that. A test that changes an entry
// waits for rowShowsNow() and then reads the cell as the table draws it.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>

class TablePaintCounter : public QObject
{
public:
    explicit TablePaintCounter(QAbstractItemView *table)
        : _table(table)
    {
        table->viewport()->installEventFilter(this);
        connect(table->model(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    _announcedFirst = std::min(_announcedFirst, topLeft.row());
                    _announcedLast = std::max(_announcedLast, bottomRight.row());
                    _paintsAtAnnouncement = _paints;
                });
        connect(table->model(), &QAbstractItemModel::modelReset, this, [this] {
            _announcedFirst = 0;
            _announcedLast = INT_MAX;
            _paintsAtAnnouncement = _paints;
        });
    }

    int paints() const { return _paints; }

    // Whether the row was announced as changed since the watch began and painted after that.
    bool rowShowsNow(int row) const
    {
        return row >= _announcedFirst && row <= _announcedLast && _paints > _paintsAtAnnouncement;
    }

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
    int _announcedFirst = INT_MAX;
    int _announcedLast = -1;
    int _paintsAtAnnouncement = 0;
};
