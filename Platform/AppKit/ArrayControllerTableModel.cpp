#include "Platform/AppKit/ArrayControllerTableModel.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/TableColumnCell.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace platform {

namespace ArrayControllerTableModelFile {

const QString TableModelArrangedObjectsKey = QStringLiteral("arrangedObjects");
const QString TableModelSelectionIndexesKey = QStringLiteral("selectionIndexes");

} // namespace ArrayControllerTableModelFile

using namespace ArrayControllerTableModelFile;

ArrayControllerTableModel::ArrayControllerTableModel(const std::shared_ptr<ArrayController> &controller,
                                                     const QList<Column> &columns, QObject *parent)
    : QAbstractTableModel(parent), _controller(controller), _columns(columns)
{
    if (!_controller)
        return;
    _controller->addObserver(this, TableModelArrangedObjectsKey);
    _controller->addObserver(this, TableModelSelectionIndexesKey);
    _bound = true;
    _rows = _controller->arrangedObjects();
    observeObjects();
}

ArrayControllerTableModel::~ArrayControllerTableModel()
{
    unbind();
}

void ArrayControllerTableModel::unbind()
{
    if (!_bound)
        return;
    _bound = false;
    unobserveObjects();
    _controller->removeObserver(this, TableModelArrangedObjectsKey);
    _controller->removeObserver(this, TableModelSelectionIndexesKey);
    beginResetModel();
    _rows.clear();
    endResetModel();
}

int ArrayControllerTableModel::columnWithIdentifier(const QString &identifier) const
{
    for (int i = 0; i < _columns.size(); ++i)
        if (_columns.at(i).identifier == identifier)
            return i;
    return -1;
}

ObjectPtr ArrayControllerTableModel::objectAtRow(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows.at(row) : nullptr;
}

void ArrayControllerTableModel::observeObjects()
{
    for (const auto &column : _columns)
        if (column.checkBox)
            for (const auto &object : _rows)
                object->addObserver(this, column.keyPath);
}

void ArrayControllerTableModel::unobserveObjects()
{
    for (const auto &column : _columns)
        if (column.checkBox)
            for (const auto &object : _rows)
                object->removeObserver(this, column.keyPath);
}

int ArrayControllerTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

int ArrayControllerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_columns.size());
}

QVariant ArrayControllerTableModel::data(const QModelIndex &index, int role) const
{
    const ObjectPtr object = objectAtRow(index.row());
    if (!object || index.column() < 0 || index.column() >= _columns.size())
        return {};
    const Column &column = _columns.at(index.column());
    if (column.checkBox) {
        if (role == Qt::CheckStateRole)
            return object->valueForKeyPath(column.keyPath).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return object->valueForKeyPath(column.keyPath);
    return {};
}

bool ArrayControllerTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const ObjectPtr object = objectAtRow(index.row());
    if (!object || index.column() < 0 || index.column() >= _columns.size())
        return false;
    const Column &column = _columns.at(index.column());
    if (!column.checkBox || role != Qt::CheckStateRole)
        return false;
    // The object's change comes back through the observation and repaints the row.
    object->setValueForKeyPath(value.toInt() == Qt::Checked, column.keyPath);
    return true;
}

Qt::ItemFlags ArrayControllerTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < _columns.size() && _columns.at(index.column()).checkBox)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void ArrayControllerTableModel::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= _columns.size())
        return;
    _columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QVariant ArrayControllerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= _columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == TableColumnIdentifierRole)
        return _columns.at(section).identifier;
    if (role == Qt::DisplayRole)
        return _columns.at(section).title;
    return {};
}

void ArrayControllerTableModel::observeValueForKeyPath(const QString &keyPath, Object *object, const KeyValueChange &,
                                                       void *)
{
    if (!_bound)
        return;
    if (object == _controller.get()) {
        if (keyPath == TableModelArrangedObjectsKey) {
            beginResetModel();
            unobserveObjects();
            _rows = _controller->arrangedObjects();
            observeObjects();
            endResetModel();
            controllerSelectionChanged();
        } else if (keyPath == TableModelSelectionIndexesKey) {
            controllerSelectionChanged();
        }
        return;
    }
    const auto found = std::find_if(_rows.cbegin(), _rows.cend(), [object](const ObjectPtr &row) { return row.get() == object; });
    if (found == _rows.cend())
        return;
    const int row = int(found - _rows.cbegin());
    emit dataChanged(index(row, 0), index(row, int(_columns.size()) - 1));
}

void ArrayControllerTableModel::bindSelection(QItemSelectionModel *selectionModel)
{
    _selectionModel = selectionModel;
    if (!selectionModel)
        return;
    connect(selectionModel, &QItemSelectionModel::selectionChanged, this, [this] { selectionModelChanged(); });
    controllerSelectionChanged();
}

void ArrayControllerTableModel::selectionModelChanged()
{
    if (_syncingSelection || !_bound || !_selectionModel)
        return;
    IndexList indexes;
    for (const QModelIndex &index : _selectionModel->selectedRows())
        indexes.append(index.row());
    std::sort(indexes.begin(), indexes.end());
    _syncingSelection = true;
    _controller->setSelectionIndexes(indexes);
    _syncingSelection = false;
}

void ArrayControllerTableModel::controllerSelectionChanged()
{
    if (_syncingSelection || !_selectionModel)
        return;
    QItemSelection selection;
    for (const qsizetype row : _controller->selectionIndexes())
        if (row < _rows.size())
            selection.select(index(int(row), 0), index(int(row), int(_columns.size()) - 1));
    _syncingSelection = true;
    _selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    _syncingSelection = false;
}

} // namespace platform
