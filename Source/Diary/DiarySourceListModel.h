#pragma once

#include "SourceListItem.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <memory>

class DiaryWindowController;

namespace diarywindow {

// The diary window's source list as a tree model: every question goes to the window
// controller's source-list operations, so the outline shows exactly the controller's items.
class SourceListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The badge number of a row, or nothing.
    static constexpr int BadgeRole = Qt::UserRole + 1;
    // Whether the row is a group header.
    static constexpr int GroupRole = Qt::UserRole + 2;

    SourceListModel(DiaryWindowController *controller, QObject *parent);

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    std::shared_ptr<SourceListItem> itemAt(const QModelIndex &index) const;
    QModelIndex indexOfItem(const std::shared_ptr<SourceListItem> &item) const;
    // The row of the item shows its current title and badge.
    void itemChanged(const std::shared_ptr<SourceListItem> &item);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // The group that holds the item; nullptr for a group.
    std::shared_ptr<SourceListItem> groupOf(const SourceListItem *item) const;

    QPointer<DiaryWindowController> _controller;
};

} // namespace diarywindow
