#pragma once

#include <QStyledItemDelegate>

namespace diarywindow {

// Draws the source list's rows: group headers in capitals without selection, items with their
// icon and, where they have one, a rounded badge with the number at the right.
class SourceListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace diarywindow
