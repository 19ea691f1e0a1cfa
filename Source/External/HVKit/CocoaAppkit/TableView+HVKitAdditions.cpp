/*
 * Applies column settings to a table, finding columns by identifier where one is given. Size and
 * formatter go to the per-column cells, while a header image goes into the model. A
 * configurable-column table brings its own methods for size and column lookup, and those take
 * precedence.
 */
#include "TableView+HVKitAdditions.h"

#include "HVConfigurableColumnTableView.h"

#include <QAbstractItemModel>
#include <QFontDatabase>
#include <QTableView>

namespace HVKitAdditions {

void setControlSize(QTableView *table, platform::ControlSize size)
{
    if (!table)
        return;
    if (auto *configurable = qobject_cast<HVConfigurableColumnTableView *>(table)) {
        configurable->setControlSize(size);
        return;
    }
    for (int column : platform::tableColumns(table)) {
        platform::TableColumnCell *cell = platform::TableColumnCell::dataCell(table, column);
        if (size == platform::ControlSize::Small) {
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            // The size is in pixels. For any other control size the cell's font is left as it is,
            // so a small font set earlier remains.
            font.setPixelSize(11);
            cell->setFont(font);
        }
        cell->setControlSize(size);
    }
    table->viewport()->update();
}

void setFormatter(QTableView *table, std::shared_ptr<platform::Formatter> formatter, const QString &identifier)
{
    const int column = platform::tableColumnWithIdentifier(table, identifier);
    if (column < 0)
        return;
    platform::TableColumnCell::dataCell(table, column)->setFormatter(std::move(formatter));
    // The model has not changed and so signals nothing; the repaint has to be asked for.
    table->viewport()->update();
}

void setImage(QTableView *table, const QIcon &image, const QString &identifier)
{
    if (!table || !table->model())
        return;
    const auto *configurable = qobject_cast<const HVConfigurableColumnTableView *>(table);
    // The table's own lookup also finds hidden columns.
    const int column = configurable ? configurable->tableColumnWithIdentifier(identifier)
                                    : platform::tableColumnWithIdentifier(table, identifier);
    if (column < 0)
        return;
    table->model()->setHeaderData(column, Qt::Horizontal, image, Qt::DecorationRole);
}

} // namespace HVKitAdditions
