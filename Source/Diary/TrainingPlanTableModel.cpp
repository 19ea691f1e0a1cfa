/*
 * Puts formatters, per-column edit permission and row dragging on top of an array controller's
 * table. Reading and editing look up the same formatter by column identifier, so the text shown is
 * the text parsed back. Dragging rests on two callbacks: writeRows packs the dragged rows, and
 * acceptDrop receives the data with a target row and does the move itself. While a callback is
 * unset, its half of the drag is disabled in the flags and refused in the handlers.
 */
#include "TrainingPlanTableModel.h"

#include <QMimeData>

#include <set>

QVariant TrainingPlanTableModel::data(const QModelIndex &index, int role) const
{
    const QVariant value = ArrayControllerTableModel::data(index, role);
    // The column is checked before columns().at(), which needs an index in range; the edit role is
    // formatted too, so an editor opens with the displayed text.
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || index.column() >= columns().size())
        return value;
    const auto formatter = _formatters.value(columns().at(index.column()).identifier);
    if (!formatter || !value.isValid() || platform::isNull(value))
        return value;
    return formatter->stringForObjectValue(value);
}

bool TrainingPlanTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() >= columns().size())
        return ArrayControllerTableModel::setData(index, value, role);
    const Column &column = columns().at(index.column());
    const platform::ObjectPtr object = objectAtRow(index.row());
    if (!object || !_editable.value(column.identifier))
        return false;
    // The formatter replaces the typed text with the parsed object. If parsing fails, the edit is
    // refused before the object is touched, and the error text is dropped.
    QVariant stored = value;
    if (const auto formatter = _formatters.value(column.identifier)) {
        QString error;
        if (!formatter->getObjectValue(&stored, value.toString(), &error))
            return false;
    }
    object->setValueForKeyPath(stored, column.keyPath);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TrainingPlanTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = ArrayControllerTableModel::flags(index);
    // An invalid index stands for the empty area outside the rows, which can take a drop but is
    // neither edited nor dragged.
    if (!index.isValid())
        return flags | (acceptDrop ? Qt::ItemIsDropEnabled : Qt::NoItemFlags);
    if (index.column() < columns().size() && _editable.value(columns().at(index.column()).identifier))
        flags |= Qt::ItemIsEditable;
    if (writeRows)
        flags |= Qt::ItemIsDragEnabled;
    if (acceptDrop)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QStringList TrainingPlanTableModel::mimeTypes() const
{
    return {QStringLiteral("MovedRowsType")};
}

QMimeData *TrainingPlanTableModel::mimeData(const QModelIndexList &indexes) const
{
    if (!writeRows)
        return nullptr;
    // The view passes one index per selected cell, so the set reduces them to ascending unique
    // rows: cells in rows 4, 4 and 2 give 2, 4.
    std::set<int> rows;
    for (const QModelIndex &index : indexes)
        rows.insert(index.row());
    return writeRows(QList<int>(rows.begin(), rows.end()));
}

bool TrainingPlanTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    return acceptDrop && data && data->hasFormat(mimeTypes().first());
}

bool TrainingPlanTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent)
{
    if (!acceptDrop || action != Qt::MoveAction)
        return false;
    // Dropped onto a row: the drop goes above it.
    const int target = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
    acceptDrop(data, target);
    // The controller moved the object itself: the view must not remove the dragged row.
    return false;
}

void TrainingPlanTableModel::reloadRows()
{
    // Without rows the last index would be built from row -1. Announcing changed data instead of
    // resetting the model lets views keep their selection.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
