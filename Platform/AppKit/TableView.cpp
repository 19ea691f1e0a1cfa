/*
 * Fills a QTableView's cells with widgets supplied by a delegate object and rebuilds them whenever
 * the model's rows change. setModel() and setTableDelegate() both end in reloadData(), which
 * clears the old spans and widgets and then asks the delegate row by row. Cells without a widget
 * are painted from the model by TableViewCellDelegate. Mouse and selection handling consult the
 * same delegate and record the clicked row around Qt's own processing.
 */
#include "Platform/AppKit/TableView.h"

#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Exception.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform {

// Paints a cell's background and selection; a cell that shows a view leaves its text to the
// view, so the model's text does not show through beneath it.
class TableViewCellDelegate : public QStyledItemDelegate
{
public:
    explicit TableViewCellDelegate(TableView *table)
        : QStyledItemDelegate(table)
        , _table(table)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (_table && _table->indexWidget(index)) {
            option->text.clear();
            option->icon = QIcon();
            // The feature flags go as well as the contents, so that the style sets aside no room
            // for text or icon.
            option->features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        }
    }

private:
    QPointer<TableView> _table;
};

TableView::TableView(QWidget *parent)
    : QTableView(parent)
{
    // This serves the whole view; a delegate set for a single column, such as a TableColumnCell,
    // takes precedence there.
    setItemDelegate(new TableViewCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
}

TableView::~TableView() = default;

void TableView::setTableDelegate(TableViewDelegate *delegate)
{
    _tableDelegate = delegate;
    reloadData();
}

void TableView::registerViewFactory(const QString &identifier, ViewFactory factory)
{
    _viewFactories.insert(identifier, std::move(factory));
}

QWidget *TableView::makeViewWithIdentifier(const QString &identifier) const
{
    const auto factory = _viewFactories.constFind(identifier);
    // An empty function counts as unknown, since calling it would throw.
    if (factory == _viewFactories.constEnd() || !*factory)
        return nullptr;
    return (*factory)();
}

void TableView::setModel(QAbstractItemModel *newModel)
{
    // Just the connections made below are cut, leaving QTableView to manage its own. Without this
    // the former model would go on causing reloads, and setting the same model twice would reload
    // twice per change.
    for (const QMetaObject::Connection &connection : std::as_const(_modelConnections))
        disconnect(connection);
    _modelConnections.clear();
    QTableView::setModel(newModel);
    if (newModel) {
        // Views stand in the cells of the rows as they are now: any change of the rows asks
        // for them again.
        const auto reload = [this] { reloadData(); };
        // Connected after QTableView::setModel(), so on each signal Qt's own slots run first and
        // the headers already match the new rows when reloadData() resizes them. A mere
        // dataChanged keeps the present views.
        _modelConnections << connect(newModel, &QAbstractItemModel::modelReset, this, reload)
                          << connect(newModel, &QAbstractItemModel::rowsInserted, this, reload)
                          << connect(newModel, &QAbstractItemModel::rowsRemoved, this, reload)
                          << connect(newModel, &QAbstractItemModel::rowsMoved, this, reload)
                          << connect(newModel, &QAbstractItemModel::layoutChanged, this, reload);
    }
    reloadData();
}

void TableView::reloadData()
{
    QAbstractItemModel *rows = model();
    clearSpans();
    if (!rows)
        return;
    const int rowCount = rows->rowCount();
    const int columnCount = rows->columnCount();
    // All cells are emptied first: a row that has become a group row gets a view in column 0 alone
    // and must not keep old ones beside it. Without a delegate this leaves the model's text
    // showing.
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnCount; ++column)
            setIndexWidget(rows->index(row, column), nullptr);
    }
    if (!_tableDelegate)
        return;
    // An exception from the delegate ends the whole pass: rows already done keep their views, and
    // the rest show the model's text.
    runGuarded([&] {
        for (int row = 0; row < rowCount; ++row) {
            const bool group = _tableDelegate->isGroupRow(this, row);
            // A group row is one view across the whole row, asked for with the first column.
            const int columns = group ? std::min(columnCount, 1) : columnCount;
            if (group && columnCount > 1)
                setSpan(row, 0, 1, columnCount);
            int height = 0;
            for (int column = 0; column < columns; ++column) {
                QWidget *view = _tableDelegate->viewForTableColumn(this, tableColumnIdentifier(this, column), row);
                if (!view)
                    continue;
                setIndexWidget(rows->index(row, column), view);
                height = std::max(height, view->sizeHint().height());
            }
            // The tallest view decides: hints of 18 and 30 make the row 30 high. A row without
            // views keeps its height rather than shrinking to 0.
            if (height > 0)
                verticalHeader()->resizeSection(row, height);
        }
    });
}

void TableView::scrollRowToVisible(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    scrollTo(model()->index(row, 0));
}

QWidget *TableView::viewAtColumnRow(int column, int row) const
{
    if (!model())
        return nullptr;
    return indexWidget(model()->index(row, column));
}

QItemSelectionModel::SelectionFlags TableView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    if (index.isValid() && _tableDelegate) {
        // Starts as false, so a delegate that throws does not block the selection.
        bool refused = false;
        runGuarded([&] { refused = !_tableDelegate->shouldSelectRow(const_cast<TableView *>(this), index.row()); });
        if (refused)
            return QItemSelectionModel::NoUpdate;
    }
    return QTableView::selectionCommand(index, event);
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    // Set before the base class runs, because that sends signals such as pressed, whose receivers
    // may ask for clickedRow(). rowAt() gives -1 below the last row.
    _clickedRow = rowAt(event->position().toPoint().y());
    QTableView::mousePressEvent(event);
}

void TableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click here and not to mousePressEvent(), so the row
    // is recorded again.
    _clickedRow = rowAt(event->position().toPoint().y());
    QTableView::mouseDoubleClickEvent(event);
    if (_clickedRow >= 0 && _doubleAction) {
        // Runs from a copy, so an action that calls setDoubleAction() does not destroy the
        // function being executed.
        const Action action = _doubleAction;
        runGuarded(action);
    }
}

} // namespace platform
