#include "MRDistanceColumnDelegate.h"

#include "LocalizedDistanceFormatter.h"

QString MRDistanceColumnDelegate::displayText(const QVariant &value, const QLocale &) const
{
    const double metres = value.toDouble();
    return metres > 0 ? LocalizedDistanceFormatter::stringForDouble(metres) : QString();
}

void MRDistanceColumnDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}
