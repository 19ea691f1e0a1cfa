#pragma once

#include <QStyledItemDelegate>

// The distance column of the side panels' route tables: metres in the user's units, right
// aligned; no text for a route without length.
class MRDistanceColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
