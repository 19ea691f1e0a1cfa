/*
 * Gives a table column its own font, alignment and value formatter through an item delegate, and
 * finds columns by the identifier their model supplies. The setters store values that
 * displayText() and initStyleOption() read when the view measures or paints a cell. The lookup
 * functions work on logical column numbers, the ones dataCell() takes.
 */
#include "Platform/AppKit/TableColumnCell.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

namespace platform {

TableColumnCell::TableColumnCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

TableColumnCell *TableColumnCell::dataCell(QTableView *table, int column)
{
    if (!table || column < 0)
        return nullptr;
    if (auto *cell = qobject_cast<TableColumnCell *>(table->itemDelegateForColumn(column)))
        return cell;
    // The table is made the parent because setItemDelegateForColumn() does not take ownership. A
    // column delegate of another class is replaced, not deleted.
    auto *cell = new TableColumnCell(table);
    table->setItemDelegateForColumn(column, cell);
    return cell;
}

void TableColumnCell::setFont(const QFont &font)
{
    _font = font;
    // The invalid index names no single cell; the view lays out its items again.
    emit sizeHintChanged(QModelIndex());
}

void TableColumnCell::setControlSize(ControlSize size)
{
    _controlSize = size;
}

void TableColumnCell::setFormatter(std::shared_ptr<Formatter> formatter)
{
    _formatter = std::move(formatter);
}

QString TableColumnCell::displayText(const QVariant &value, const QLocale &locale) const
{
    if (_formatter)
        return _formatter->stringForObjectValue(value);
    return QStyledItemDelegate::displayText(value, locale);
}

void TableColumnCell::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class fills in the model's values first, so a font or alignment set here wins over
    // the model's.
    QStyledItemDelegate::initStyleOption(option, index);
    if (_font) {
        option->font = *_font;
        // Text is measured with these metrics, so they must follow the font.
        option->fontMetrics = QFontMetrics(*_font);
    }
    if (_alignment)
        option->displayAlignment = *_alignment;
}

QString tableColumnIdentifier(const QTableView *table, int column)
{
    if (!table || !table->model())
        return {};
    return table->model()->headerData(column, Qt::Horizontal, TableColumnIdentifierRole).toString();
}

QList<int> tableColumns(const QTableView *table)
{
    QList<int> columns;
    if (!table || !table->model())
        return columns;
    const QHeaderView *header = table->horizontalHeader();
    // Walks visual positions: with columns 0, 1, 2, when 2 is moved to the front and 1 is hidden,
    // the result is {2, 0}.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            columns.append(column);
    }
    return columns;
}

int tableColumnWithIdentifier(const QTableView *table, const QString &identifier)
{
    const QList<int> columns = tableColumns(table);
    for (auto it = columns.crbegin(); it != columns.crend(); ++it)
        if (tableColumnIdentifier(table, *it) == identifier)
            return *it;
    return -1;
}

} // namespace platform
