#pragma once

#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/Foundation/Formatter.h"

#include <QHash>

#include <functional>
#include <memory>

// A table of the training plan window: the rows of an array controller whose text columns the
// user edits through their formatters, and whose rows the user reorders by dragging them (as
// "MovedRowsType" data, accepted only by the table they came from).
class TrainingPlanTableModel : public platform::ArrayControllerTableModel
{
    Q_OBJECT

public:
    using ArrayControllerTableModel::ArrayControllerTableModel;

    void setFormatter(const QString &identifier, const std::shared_ptr<platform::Formatter> &formatter)
    {
        _formatters.insert(identifier, formatter);
    }
    void setEditable(const QString &identifier) { _editable.insert(identifier, true); }
    // Reordering: what the drag carries, and the drop; without them the rows stay put.
    std::function<QMimeData *(const QList<int> &rows)> writeRows;
    std::function<bool(const QMimeData *data, int row)> acceptDrop;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // Every row again, after the objects changed where the table does not look.
    void reloadRows();

private:
    QHash<QString, std::shared_ptr<platform::Formatter>> _formatters;
    QHash<QString, bool> _editable;
};
