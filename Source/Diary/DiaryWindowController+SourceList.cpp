// The source list of the diary window: its groups of filters and what choosing one does to the
// entries list.

#include "DiaryWindowController.h"

#include "DiarySourceListModel.h"

#include "ASActivity.h"
#include "ASEquipment.h"
#include "ActivityStoreController.h"
#include "Date+MRKitAdditions.h"
#include "HVArrayController.h"
#include "HVConfigurableColumnTableView.h"
#include "HVDebug.h"
#include "Image+HVKitAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/Predicate.h"

#include <QAction>
#include <QTreeView>

namespace DiaryWindowControllerSourceListFile {

// The equipment group lists at most this many pieces, most recently used first.
constexpr std::uint64_t EquipmentLimit = 10;
const QString WorkoutTypeMarker = QStringLiteral("workoutType");

QIcon icon(const QString &name)
{
    return HVKitAdditions::imageNamedFromBundle(name, &platform::Bundle::named(QStringLiteral("Moravel")));
}

} // namespace DiaryWindowControllerSourceListFile

using namespace DiaryWindowControllerSourceListFile;

void DiaryWindowController::updateSourceList()
{
    const auto text = [this](const QString &key) { return localizedStringForKey(key); };
    const auto group = [&](const QString &key) { return SourceListItem::itemWithTitle(text(key).toUpper(), key); };
    if (_sourceListModel)
        _sourceListModel->beginReset();
    _sourceListItems.clear();

    auto activities = group(QStringLiteral("activities"));
    activities->children = {
        SourceListItem::itemWithTitle(text(QStringLiteral("displayAll")), QStringLiteral("displayAll"),
                                      icon(QStringLiteral("sourceListAlbum"))),
        SourceListItem::itemWithTitle(text(QStringLiteral("displayLastTenWeeks")), QStringLiteral("tenWeeksBack"),
                                      icon(QStringLiteral("sourceListCalendar"))),
        SourceListItem::itemWithTitle(text(QStringLiteral("displayLastSixMonth")), QStringLiteral("sixMonthsBack"),
                                      icon(QStringLiteral("sourceListCalendar"))),
        SourceListItem::itemWithTitle(text(QStringLiteral("displayLastYear")), QStringLiteral("oneYearBack"),
                                      icon(QStringLiteral("sourceListCalendar")))};
    _sourceListItems.append(activities);

    const auto store = storeController();
    auto profile = group(QStringLiteral("profile"));
    auto flagged = SourceListItem::itemWithTitle(text(QStringLiteral("flagged")), QStringLiteral("flagged"),
                                                 icon(QStringLiteral("sourceListFlag")));
    const auto flaggedEntries = store->flaggedActivitiesForActiveSportDiary();
    flagged->badgeValue = flaggedEntries ? flaggedEntries->size() : 0;
    profile->children = {flagged,
                         SourceListItem::itemWithTitle(text(QStringLiteral("displaySimilarDistance")),
                                                       QStringLiteral("similarDistance"),
                                                       icon(QStringLiteral("sourceListActivity"))),
                         SourceListItem::itemWithTitle(text(QStringLiteral("displaySimilarLocation")),
                                                       QStringLiteral("similarLocation"),
                                                       icon(QStringLiteral("sourceListPlaces")))};
    _sourceListItems.append(profile);

    if (const auto equipments = store->allEquipmentsForActiveSportDiaryOrderedByUsageDateDescendingLimitCount(EquipmentLimit);
        equipments && !equipments->isEmpty()) {
        auto equipmentGroup = group(QStringLiteral("equipment"));
        // The store may answer one more than asked for.
        for (qsizetype i = 0; i < equipments->size() && i < qsizetype(EquipmentLimit); ++i) {
            const auto &equipment = equipments->at(i);
            auto item = SourceListItem::itemWithTitle(equipment->valueForKey(QStringLiteral("title")).toString(),
                                                      equipment->valueForKey(QStringLiteral("identifier")).toString(),
                                                      platform::toVariant(equipment));
            item->icon = icon(QStringLiteral("sourceListNotes"));
            equipmentGroup->children.append(item);
        }
        _sourceListItems.append(equipmentGroup);
    }

    if (const auto types = store->allWorkoutTypesForActiveSportDiary(); types && !types->isEmpty()) {
        auto typesGroup = group(QStringLiteral("workoutTypes"));
        for (const QString &type : *types) {
            auto item = SourceListItem::itemWithTitle(type, type, QVariant(WorkoutTypeMarker));
            item->icon = icon(QStringLiteral("sourceListNotes"));
            typesGroup->children.append(item);
        }
        _sourceListItems.append(typesGroup);
    }

    if (_sourceListModel)
        _sourceListModel->endReset();
    if (_ibSourceList)
        _ibSourceList->expandAll();
}

std::shared_ptr<SourceListItem>
DiaryWindowController::sourceListItemWithIdentifier(const QString &identifier,
                                                    const std::shared_ptr<SourceListItem> &group) const
{
    const QList<std::shared_ptr<SourceListItem>> &items = group ? group->children : _sourceListItems;
    for (const auto &item : items) {
        if (item->identifier == identifier)
            return item;
        if (item->hasChildren())
            if (auto found = sourceListItemWithIdentifier(identifier, item))
                return found;
    }
    return nullptr;
}

qsizetype DiaryWindowController::sourceListNumberOfChildrenOfItem(const std::shared_ptr<SourceListItem> &item) const
{
    return item ? item->children.size() : _sourceListItems.size();
}

std::shared_ptr<SourceListItem> DiaryWindowController::sourceListChildOfItem(qsizetype index,
                                                                             const std::shared_ptr<SourceListItem> &item) const
{
    const QList<std::shared_ptr<SourceListItem>> &items = item ? item->children : _sourceListItems;
    return index >= 0 && index < items.size() ? items[index] : nullptr;
}

QString DiaryWindowController::sourceListObjectValueForItem(const std::shared_ptr<SourceListItem> &item) const
{
    return item ? item->title : QString();
}

void DiaryWindowController::sourceListSetObjectValue(const QVariant &value, const std::shared_ptr<SourceListItem> &item)
{
    if (!item || value.typeId() != QMetaType::QString) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid object of class %1").arg(QString::fromLatin1(value.typeName())));
        return;
    }
    if (const auto equipment = platform::objectFromVariant<ASEquipment>(item->representedObject)) {
        item->title = value.toString();
        equipment->setValueForKey(value.toString(), QStringLiteral("title"));
    }
}

bool DiaryWindowController::sourceListIsItemExpandable(const std::shared_ptr<SourceListItem> &item) const
{
    return item && item->hasChildren();
}

bool DiaryWindowController::sourceListItemHasBadge(const std::shared_ptr<SourceListItem> &item) const
{
    return item && item->hasBadge();
}

qint64 DiaryWindowController::sourceListBadgeValueForItem(const std::shared_ptr<SourceListItem> &item) const
{
    return item ? item->badgeValue : -1;
}

std::shared_ptr<SourceListItem> DiaryWindowController::sourceListItemAt(const QModelIndex &index) const
{
    return _sourceListModel ? _sourceListModel->itemAt(index) : nullptr;
}

QModelIndex DiaryWindowController::sourceListIndexOfItem(const std::shared_ptr<SourceListItem> &item) const
{
    return _sourceListModel ? _sourceListModel->indexOfItem(item) : QModelIndex();
}

void DiaryWindowController::sourceListSelectionDidChange()
{
    if (!_ibSourceList || !_ibSourceList->selectionModel())
        return;
    const QModelIndexList rows = _ibSourceList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const auto item = sourceListItemAt(rows.first());
    if (!item)
        return;
    ++_selectionChangeStack;
    filterWithRepresentedObject(item->representedObject.isValid() ? item->representedObject : QVariant(item->identifier),
                                item->identifier);
    --_selectionChangeStack;
}

void DiaryWindowController::filterWithRepresentedObject(const QVariant &representedObject, const QString &identifier)
{
    if (!representedObject.isValid()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for representedObject");
        return;
    }
    const auto &entries = _ibActivitiesArrayController;
    if (!entries)
        return;
    const auto store = storeController();
    _shownDiary = store->activeSportDiary();
    entries->setContent(objectsOf(allActivitiesForActiveSportDiary()));
    const auto weeksBack = [](std::uint64_t weeks) {
        return MRKitAdditions::earlierDateWithWeeks(platform::Date::now(), weeks);
    };
    const auto dateFilter = [&](std::uint64_t weeks) {
        entries->setFilterPredicate(
            platform::Predicate::withFormat(QStringLiteral("date >= %@"), {QVariant::fromValue(weeksBack(weeks))}));
    };
    const QString name = representedObject.typeId() == QMetaType::QString ? representedObject.toString() : QString();
    if (const auto equipment = platform::objectFromVariant<ASEquipment>(representedObject)) {
        entries->setFilterPredicate(
            platform::Predicate::withFormat(QStringLiteral("equipment == %@"), {platform::toVariant(equipment)}));
    } else if (name == WorkoutTypeMarker) {
        entries->setFilterPredicate(platform::Predicate::withFormat(QStringLiteral("workoutType == %@"), {identifier}));
    } else if (name == QLatin1String("displayAll")) {
        entries->setFilterPredicate(nullptr);
    } else if (name == QLatin1String("tenWeeksBack")) {
        dateFilter(10);
    } else if (name == QLatin1String("sixMonthsBack")) {
        dateFilter(26);
    } else if (name == QLatin1String("oneYearBack")) {
        dateFilter(52);
    } else if (name == QLatin1String("flagged")) {
        entries->setFilterPredicate(platform::Predicate::withFormat(QStringLiteral("flagged == %@"), {true}));
    } else if (name == QLatin1String("similarDistance") || name == QLatin1String("similarLocation")) {
        const auto reference = selectedActivity();
        std::optional<QList<std::shared_ptr<ASActivity>>> similar;
        if (reference)
            similar = name == QLatin1String("similarDistance") ? store->activitiesWithSimilarDistanceToActivity(reference)
                                                               : store->activitiesNearLocationToActivity(reference);
        entries->willChangeValueForKey(QStringLiteral("arrangedObjects"));
        entries->setContent(objectsOf(similar.value_or(QList<std::shared_ptr<ASActivity>>())));
        entries->didChangeValueForKey(QStringLiteral("arrangedObjects"));
    }
    if (_ibRunLogTableView && !entries->selectionIndexes().isEmpty() && _ibRunLogTableView->model())
        _ibRunLogTableView->scrollTo(_ibRunLogTableView->model()->index(int(entries->selectionIndexes().first()), 0));
}

void DiaryWindowController::showAllEntries()
{
    const QModelIndex all = sourceListIndexOfItem(sourceListItemWithIdentifier(QStringLiteral("displayAll"), nullptr));
    // Choosing the row applies its filter; a filter set from the filter menu leaves the row as it
    // was, so the filter is applied here as well.
    if (_ibSourceList && all.isValid() && _ibSourceList->currentIndex() != all)
        _ibSourceList->setCurrentIndex(all);
    filterWithRepresentedObject(QStringLiteral("displayAll"), QStringLiteral("displayAll"));
}

void DiaryWindowController::actionForFilterMenu(QAction *menuItem)
{
    if (menuItem)
        filterWithRepresentedObject(menuItem->data(), menuItem->text());
}
