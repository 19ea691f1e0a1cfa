/*
 * Shows the import items held by an array controller as a flat table with a check box, a title and
 * a distance, and keeps the row selection the same in the controller and the view. Changes in the
 * controller arrive through a key-value observer, and changes in the view through its selection
 * model. Both directions share _syncingSelection, which stops one update from echoing back as
 * another. Nothing is shown until attach has been given a controller and a table, and detach
 * empties the model again.
 */
#include "RouteCourseImportListModel.h"

#include "Workouts/MRImportItem.h"

#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "LocalizedDistanceFormatter.h"
#include "MRRoute.h"

#include <QItemSelectionModel>
#include <QTableView>

RouteCourseImportListModel::RouteCourseImportListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

RouteCourseImportListModel::~RouteCourseImportListModel()
{
    detach();
}

// Any earlier pairing is undone first, so a null controller or table leaves the model detached and
// empty. The controller must already be owned by a shared_ptr, because the observer is made from
// shared_from_this.
void RouteCourseImportListModel::attach(HVExtendedArrayController *controller, QTableView *table)
{
    detach();
    if (!controller || !table)
        return;
    beginResetModel();
    _controller = controller;
    _table = table;
    _rowCount = int(controller->arrangedObjects().size());
    endResetModel();
    table->setModel(this);
    // Has to follow setModel, which gives the view the selection model that belongs to this model.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RouteCourseImportListModel::viewSelectionDidChange);
    _observer = HVKeyValueObserver::observerOnObject(controller->shared_from_this());
    // The callbacks hold a guarded pointer, so a notification that outlives the model does
    // nothing.
    QPointer<RouteCourseImportListModel> guard(this);
    _observer->observeKeyPath(QStringLiteral("arrangedObjects"), HVKeyValueObserverTriggerChange, [guard](auto &&...) {
        if (guard)
            guard->arrangedObjectsDidChange();
    });
    _observer->observeKeyPath(QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerChange, [guard](auto &&...) {
        if (guard)
            guard->controllerSelectionDidChange();
    });
    controllerSelectionDidChange();
}

void RouteCourseImportListModel::detach()
{
    if (_observer) {
        _observer->dispose();
        _observer.reset();
    }
    if (_table && _table->selectionModel())
        disconnect(_table->selectionModel(), nullptr, this, nullptr);
    beginResetModel();
    _controller = nullptr;
    _rowCount = 0;
    endResetModel();
    _table = nullptr;
}

std::shared_ptr<MRImportItem> RouteCourseImportListModel::itemAtRow(int row) const
{
    // Checks both the cached count and the live array, since the array can shrink before the model
    // has been reset.
    if (!_controller || row < 0 || row >= _rowCount || row >= _controller->arrangedObjects().size())
        return nullptr;
    return std::dynamic_pointer_cast<MRImportItem>(_controller->arrangedObjects().at(row));
}

// A portal gives its routes a title and a length before their tracks are downloaded; a file's
// routes come with their track alone, so the route itself names and measures them.
QString RouteCourseImportListModel::title(const MRImportItem &item)
{
    const QString title = item.title();
    if (!title.isEmpty())
        return title;
    const auto route = item.route();
    return route ? route->name() : QString();
}

double RouteCourseImportListModel::distance(const MRImportItem &item)
{
    // Zero or less counts as unknown: an item with 0 and a route of 5200 yields 5200, and without
    // a route 0, which data shows as an empty cell.
    if (item.distance() > 0)
        return item.distance();
    const auto route = item.route();
    return route ? route->distance() : 0;
}

int RouteCourseImportListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _rowCount;
}

int RouteCourseImportListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RouteCourseImportListModel::data(const QModelIndex &index, int role) const
{
    const auto item = itemAtRow(index.row());
    if (!item)
        return QVariant();
    switch (index.column()) {
    case CheckedColumn:
        if (role == Qt::CheckStateRole)
            return item->checked() ? Qt::Checked : Qt::Unchecked;
        break;
    case TitleColumn:
        if (role == Qt::DisplayRole)
            return title(*item);
        if (role == Qt::ToolTipRole)
            return item->comment();
        break;
    case DistanceColumn:
        if (role == Qt::DisplayRole) {
            const double length = distance(*item);
            return length > 0 ? LocalizedDistanceFormatter::stringForDouble(length) : QString();
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return QVariant();
}

bool RouteCourseImportListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const auto item = itemAtRow(index.row());
    if (!item || index.column() != CheckedColumn || role != Qt::CheckStateRole)
        return false;
    // Only the full Checked state checks the item; a partial state unchecks it.
    item->setChecked(value.toInt() == Qt::Checked);
    refreshRows();
    return true;
}

Qt::ItemFlags RouteCourseImportListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == CheckedColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant RouteCourseImportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < _headerTitles.size())
        return _headerTitles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void RouteCourseImportListModel::setHeaderTitles(const QStringList &titles)
{
    _headerTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void RouteCourseImportListModel::refreshRows()
{
    // An empty table has no valid corner indexes to report, so nothing is emitted.
    if (_rowCount > 0)
        emit dataChanged(index(0, 0), index(_rowCount - 1, ColumnCount - 1));
}

void RouteCourseImportListModel::arrangedObjectsDidChange()
{
    if (!_controller)
        return;
    // Selection syncing is held off during the reset, which drops the view's selection. The flag
    // must be cleared before the call below, or that call would return without restoring the
    // selection.
    _syncingSelection = true;
    beginResetModel();
    _rowCount = int(_controller->arrangedObjects().size());
    endResetModel();
    _syncingSelection = false;
    controllerSelectionDidChange();
}

void RouteCourseImportListModel::controllerSelectionDidChange()
{
    if (!_controller || !_table || !_table->selectionModel() || _syncingSelection)
        return;
    _syncingSelection = true;
    QItemSelection selection;
    // Indexes beyond the cached count are skipped: with 3 rows, a controller selection of 1 and 4
    // selects row 1 only.
    for (const qsizetype row : _controller->selectionIndexes())
        if (row < _rowCount)
            selection.select(index(int(row), 0), index(int(row), ColumnCount - 1));
    _table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    _syncingSelection = false;
}

void RouteCourseImportListModel::viewSelectionDidChange()
{
    if (!_controller || !_table || _syncingSelection)
        return;
    _syncingSelection = true;
    platform::IndexList rows;
    for (const QModelIndex &selected : _table->selectionModel()->selectedRows())
        rows.append(selected.row());
    // The view may report rows in another order, such as 5 then 2; the controller gets them
    // ascending, as 2, 5.
    std::sort(rows.begin(), rows.end());
    _controller->setSelectionIndexes(rows);
    _syncingSelection = false;
}
