#pragma once

#include <QColor>
#include <QModelIndex>
#include <QTableView>

// A table that highlights selected cells in white.
class HVGridTableView : public QTableView
{
    Q_OBJECT

public:
    explicit HVGridTableView(QWidget *parent = nullptr);

    // The highlight colour of a selected cell: white for every cell.
    QColor highlightColorForCell(const QModelIndex &index) const;

protected:
    void initViewItemOption(QStyleOptionViewItem *option) const override;
};
