#include "HVGridTableView.h"

#include <QStyleOptionViewItem>

HVGridTableView::HVGridTableView(QWidget *parent)
    : QTableView(parent)
{
}

QColor HVGridTableView::highlightColorForCell(const QModelIndex &) const
{
    return Qt::white;
}

void HVGridTableView::initViewItemOption(QStyleOptionViewItem *option) const
{
    QTableView::initViewItemOption(option);
    // Every cell of the view shares this option, so the colour is the one every cell answers.
    const QColor highlight = highlightColorForCell(QModelIndex());
    option->palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    option->palette.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
    // Text on the white highlight keeps the colour of unselected text, so it stays readable.
    option->palette.setColor(QPalette::HighlightedText, option->palette.color(QPalette::Text));
}
