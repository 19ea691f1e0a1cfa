/*
 * Feeds a Qt table from an array controller and carries the selection both ways. Changes enter
 * through observeValueForKeyPath(): new arranged objects reset the rows, a new controller
 * selection is copied to the view, and a changed row object joins a set that a queued flush turns
 * into one dataChanged. The row list, the object-to-row map and the observer registrations
 * describe one snapshot, so they are replaced together, and the old registrations go before the
 * list is overwritten. A flag raised during either selection copy keeps the two directions from
 * answering each other.
 */
#include "Platform/AppKit/ArrayControllerTableModel.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/TableColumnCell.h"

#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <utility>

namespace platform {

namespace ArrayControllerTableModelFile {

const QString TableModelArrangedObjectsKey = QStringLiteral("arrangedObjects");
const QString TableModelSelectionIndexesKey = QStringLiteral("selectionIndexes");

// A column showing the object itself shows nothing that could change.
const QString TableModelSelfKey = QStringLiteral("self");

Q_LOGGING_CATEGORY(tableModelLog, "moravel.platform.tablemodel")

} // namespace ArrayControllerTableModelFile

using namespace ArrayControllerTableModelFile;

ArrayControllerTableModel::ArrayControllerTableModel(const std::shared_ptr<ArrayController> &controller,
                                                     const QList<Column> &columns, QObject *parent)
    : QAbstractTableModel(parent), _controller(controller), _columns(columns)
{
    // Two columns on the same key path share one entry here, so an object gets one registration
    // per path and one removal later.
    for (const Column &column : _columns)
        if (column.keyPath != TableModelSelfKey && !_observedKeyPaths.contains(column.keyPath))
            _observedKeyPaths.append(column.keyPath);
    // Without a controller the model stays unbound with no rows, and unbind() returns at its first
    // test.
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
    // The registrations name this model as observer, so they have to go before its members do.
    unbind();
}

void ArrayControllerTableModel::unbind()
{
    if (!_bound)
        return;
    // Lowered first: a notification that arrives while the registrations are being removed is then
    // ignored, and a second call, such as the destructor's after an explicit unbind(), does
    // nothing.
    _bound = false;
    // Needs _rows as it was when the objects were registered, so it runs before the list is
    // cleared below.
    unobserveObjects();
    _controller->removeObserver(this, TableModelArrangedObjectsKey);
    _controller->removeObserver(this, TableModelSelectionIndexesKey);
    beginResetModel();
    _rows.clear();
    _rowOfObject.clear();
    _changedObjects.clear();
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
    _rowOfObject.clear();
    _rowOfObject.reserve(_rows.size());
    for (int row = 0; row < _rows.size(); ++row) {
        const ObjectPtr &object = _rows.at(row);
        _rowOfObject.insert(object.get(), row);
        for (const QString &keyPath : _observedKeyPaths) {
            try {
                object->addObserver(this, keyPath);
            } catch (const std::exception &error) {
                // A key path the object cannot follow shows what it shows, without updates.
                _unfollowed.append({object.get(), keyPath});
                qCWarning(tableModelLog) << "cannot follow" << keyPath << "of" << object->className() << error.what();
            }
        }
    }
}

void ArrayControllerTableModel::unobserveObjects()
{
    // Walks the same rows and key paths as observeObjects() and skips the pairs that addObserver
    // refused, so a removal is asked only where a registration was made. The isEmpty() test spares
    // the list search when nothing was refused.
    for (const auto &object : _rows)
        for (const QString &keyPath : _observedKeyPaths)
            if (_unfollowed.isEmpty() || !_unfollowed.contains(std::pair<const Object *, QString>(object.get(), keyPath)))
                object->removeObserver(this, keyPath);
    _unfollowed.clear();
    _rowOfObject.clear();
}

int ArrayControllerTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

int ArrayControllerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_columns.size());
}

QVariant ArrayControllerTableModel::data(const QModelIndex &index, int role) const
{
    const ObjectPtr object = objectAtRow(index.row());
    // An invalid index has row -1, for which objectAtRow() gives nullptr, so it ends here as well.
    if (!object || index.column() < 0 || index.column() >= _columns.size())
        return {};
    const Column &column = _columns.at(index.column());
    if (column.checkBox) {
        // A check box column answers this role alone; giving the display role too would print the
        // flag's text beside the box.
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
    // Text columns are read-only here, although data() also answers their edit role.
    if (!column.checkBox || role != Qt::CheckStateRole)
        return false;
    // The object's change comes back through the observation and repaints the row.
    object->setValueForKeyPath(value.toInt() == Qt::Checked, column.keyPath);
    return true;
}

Qt::ItemFlags ArrayControllerTableModel::flags(const QModelIndex &index) const
{
    // The base class makes the cell enabled and selectable. The item delegate toggles a box only
    // when the checkable flag is added, and then calls setData() with the check state role.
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
            // The removal walks _rows, so it has to precede the assignment; observing the new
            // objects has to follow it.
            unobserveObjects();
            _rows = _controller->arrangedObjects();
            // The reset shows every row anew.
            _changedObjects.clear();
            observeObjects();
            endResetModel();
            // The reset makes the selection model drop its selection. Copying the controller's
            // selection before endResetModel() would therefore lose it.
            controllerSelectionChanged();
        } else if (keyPath == TableModelSelectionIndexesKey) {
            controllerSelectionChanged();
        }
        return;
    }
    rowObjectChanged(object);
}

void ArrayControllerTableModel::rowObjectChanged(const Object *object)
{
    if (thread() != QThread::currentThread()) {
        // The pointer is only compared with the rows', never followed. A worker that changes
        // thousands of rows posts one call.
        {
            const std::lock_guard lock(_otherThreadsMutex);
            _changedOnOtherThreads.insert(object);
            if (std::exchange(_otherThreadsPosted, true))
                return;
        }
        QMetaObject::invokeMethod(this, [this] { takeChangesOfOtherThreads(); }, Qt::QueuedConnection);
        return;
    }
    // A pointer taken over from another thread may belong to an object that has left the rows
    // meanwhile. The map then has no entry for it, and it is dropped without being followed.
    if (!_bound || !_rowOfObject.contains(object))
        return;
    _changedObjects.insert(object);
    // Until the queued flush runs, further changes only join the set.
    if (_flushScheduled)
        return;
    _flushScheduled = true;
    // The call is queued with the model as its context, so Qt discards it if the model is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] { flushChangedRows(); }, Qt::QueuedConnection);
}

void ArrayControllerTableModel::takeChangesOfOtherThreads()
{
    QSet<const Object *> changed;
    {
        const std::lock_guard lock(_otherThreadsMutex);
        // Swapping the set out keeps the lock short and frees it before rowObjectChanged() runs.
        // The posted flag falls under the same lock, so a change heard just afterwards posts a new
        // call and is not stranded in the set.
        changed.swap(_changedOnOtherThreads);
        _otherThreadsPosted = false;
    }
    for (const Object *object : std::as_const(changed))
        rowObjectChanged(object);
}

void ArrayControllerTableModel::flushChangedRows()
{
    _flushScheduled = false;
    if (_changedObjects.isEmpty() || _columns.isEmpty())
        return;
    // The range starts inverted, so if none of the objects is in the map any more, last stays
    // below first and nothing is announced. With changes in rows 3, 7 and 40 the range becomes 3
    // to 40, and one signal covers those 38 rows, unchanged ones included.
    int first = int(_rows.size());
    int last = -1;
    for (const Object *object : std::as_const(_changedObjects)) {
        const auto found = _rowOfObject.constFind(object);
        if (found == _rowOfObject.cend())
            continue;
        first = std::min(first, found.value());
        last = std::max(last, found.value());
    }
    // Emptied before the signal, so that changes made by slots reacting to it are kept for the
    // next flush.
    _changedObjects.clear();
    if (last >= first)
        emit dataChanged(index(first, 0), index(last, int(_columns.size()) - 1));
}

void ArrayControllerTableModel::bindSelection(QItemSelectionModel *selectionModel)
{
    _selectionModel = selectionModel;
    if (!selectionModel)
        return;
    connect(selectionModel, &QItemSelectionModel::selectionChanged, this, [this] { selectionModelChanged(); });
    // At the start the controller wins: its selection replaces what the selection model held.
    controllerSelectionChanged();
}

void ArrayControllerTableModel::selectionModelChanged()
{
    if (_syncingSelection || !_bound || !_selectionModel)
        return;
    IndexList indexes;
    // selectedRows() counts a row only when all its columns are selected, so a single selected
    // cell in a wider table does not reach the controller.
    for (const QModelIndex &index : _selectionModel->selectedRows())
        indexes.append(index.row());
    // The selection model lists rows in no promised order; 7, 2, 5 is handed on as 2, 5, 7.
    std::sort(indexes.begin(), indexes.end());
    // If the controller reports the new selection during this call, controllerSelectionChanged()
    // sees the flag and leaves the view alone.
    _syncingSelection = true;
    _controller->setSelectionIndexes(indexes);
    _syncingSelection = false;
}

void ArrayControllerTableModel::controllerSelectionChanged()
{
    if (_syncingSelection || !_selectionModel)
        return;
    QItemSelection selection;
    // Indexes past the current rows are left out. Each range spans all columns, which is what
    // selectedRows() needs to count the row on the way back.
    for (const qsizetype row : _controller->selectionIndexes())
        if (row < _rows.size())
            selection.select(index(int(row), 0), index(int(row), int(_columns.size()) - 1));
    _syncingSelection = true;
    // Replaces the old selection, so an empty controller selection also clears the table's.
    _selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    _syncingSelection = false;
}

} // namespace platform
