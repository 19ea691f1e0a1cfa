/*
 * Maps a two-level tree of groups and children onto Qt model indexes. The internal pointer tells
 * the levels apart: it is null in a group's index, and in a child's index it is the raw address of
 * the group that holds it. itemAt turns an index back into the controller's item, and data,
 * setData, flags and rowCount build on that; indexOfItem goes the other way. The pointer owns
 * nothing, so a change of the controller's groups belongs between beginReset and endReset, which
 * make views drop their old indexes.
 */
#include "DiarySourceListModel.h"

#include "DiaryWindowController.h"

#include <QFont>
#include <QSize>

namespace diarywindow {

SourceListModel::SourceListModel(DiaryWindowController *controller, QObject *parent)
    : QAbstractItemModel(parent)
    , _controller(controller)
{
}

// Searches by address through the groups' children; an item found in none of them gives nullptr,
// as a null item does.
std::shared_ptr<SourceListItem> SourceListModel::groupOf(const SourceListItem *item) const
{
    if (!_controller || !item)
        return nullptr;
    for (const auto &group : _controller->sourceListItems())
        for (const auto &child : group->children)
            if (child.get() == item)
                return group;
    return nullptr;
}

std::shared_ptr<SourceListItem> SourceListModel::itemAt(const QModelIndex &index) const
{
    if (!_controller || !index.isValid())
        return nullptr;
    // A child's row counts within its group, so the group is looked up first through the parent's
    // row; for a group index it stays null and the row counts at the top level.
    const auto group = index.internalPointer() ? _controller->sourceListChildOfItem(index.parent().row(), nullptr) : nullptr;
    return _controller->sourceListChildOfItem(index.row(), group);
}

QModelIndex SourceListModel::indexOfItem(const std::shared_ptr<SourceListItem> &item) const
{
    if (!_controller || !item)
        return {};
    const auto &groups = _controller->sourceListItems();
    // For the third child of the second group this yields row 2 with the address of groups[1]; the
    // second group itself yields row 1 with a null pointer.
    for (int g = 0; g < groups.size(); ++g) {
        if (groups[g] == item)
            return createIndex(g, 0, nullptr);
        for (int c = 0; c < groups[g]->children.size(); ++c)
            if (groups[g]->children[c] == item)
                return createIndex(c, 0, groups[g].get());
    }
    return {};
}

void SourceListModel::itemChanged(const std::shared_ptr<SourceListItem> &item)
{
    const QModelIndex index = indexOfItem(item);
    if (index.isValid())
        emit dataChanged(index, index);
}

QModelIndex SourceListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!_controller || column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < _controller->sourceListNumberOfChildrenOfItem(nullptr) ? createIndex(row, 0, nullptr) : QModelIndex();
    const auto group = itemAt(parent);
    // A parent with an internal pointer is itself a child, and children are leaves, so there is no
    // third level.
    if (!group || parent.internalPointer() || row >= _controller->sourceListNumberOfChildrenOfItem(group))
        return {};
    return createIndex(row, 0, group.get());
}

QModelIndex SourceListModel::parent(const QModelIndex &child) const
{
    if (!_controller || !child.isValid() || !child.internalPointer())
        return {};
    const auto &groups = _controller->sourceListItems();
    // The stored address is only compared here, not followed; if no current group matches, the
    // parent is invalid.
    for (int g = 0; g < groups.size(); ++g)
        if (groups[g].get() == child.internalPointer())
            return createIndex(g, 0, nullptr);
    return {};
}

int SourceListModel::rowCount(const QModelIndex &parent) const
{
    if (!_controller)
        return 0;
    if (!parent.isValid())
        return int(_controller->sourceListNumberOfChildrenOfItem(nullptr));
    if (parent.internalPointer())
        return 0;
    return int(_controller->sourceListNumberOfChildrenOfItem(itemAt(parent)));
}

int SourceListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    const auto item = itemAt(index);
    if (!item)
        return {};
    const bool isGroup = !index.internalPointer();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return _controller->sourceListObjectValueForItem(item);
    case Qt::DecorationRole:
        return item->hasIcon() ? QVariant(item->icon) : QVariant();
    case BadgeRole:
        return _controller->sourceListItemHasBadge(item) ? QVariant(_controller->sourceListBadgeValueForItem(item))
                                                         : QVariant();
    case GroupRole:
        return isGroup;
    case Qt::SizeHintRole:
        return QSize(0, int(_controller->sourceListHeightOfRowByItem(item)));
    case Qt::FontRole:
        if (isGroup) {
            QFont font;
            font.setBold(true);
            // A default font of 10 points gives headers of 8.5 points.
            font.setPointSizeF(font.pointSizeF() * 0.85);
            return font;
        }
        return {};
    default:
        return {};
    }
}

bool SourceListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const auto item = itemAt(index);
    if (!item || role != Qt::EditRole || !_controller)
        return false;
    _controller->sourceListSetObjectValue(value, item);
    // Views repaint the row only on this signal, so it comes after the controller has taken the
    // value.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags SourceListModel::flags(const QModelIndex &index) const
{
    const auto item = itemAt(index);
    if (!item)
        return Qt::NoItemFlags;
    // Group headers are enabled but cannot be selected or edited.
    if (!index.internalPointer())
        return Qt::ItemIsEnabled;
    // An item whose represented object is missing or a plain string can be selected but not
    // renamed.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only equipment carries a name the user may change here.
    if (item->representedObject.isValid() && item->representedObject.typeId() != QMetaType::QString)
        flags |= Qt::ItemIsEditable;
    return flags;
}

} // namespace diarywindow
