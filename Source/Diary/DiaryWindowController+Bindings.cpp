// How the diary window keeps in step with the store: what it observes, which update each change
// starts, and how bursts of changes fold into one update on the main task queue.

#include "DiaryWindowController.h"
#include "DiaryHistoryGraphController.h"
#include "DiaryHistoryGraphDataSource.h"

#include "DiarySourceListModel.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "HVArrayController.h"
#include "HVConfigurableColumnTableView.h"
#include "HVKeyValueObserver.h"
#include "HVLabelGridView.h"
#include "HVPopupButton.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedTemperatureFormatter.h"
#include "GeoViewPackage/MapView.h"

#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Exception.h"

#include <QHeaderView>
#include <QLabel>

namespace DiaryWindowControllerBindingsFile {

// Observation contexts: the diaries' content, and the unit settings.
int DiariesContentContextTag = 1200;
int UnitsContextTag = 1099;
// The address of a tag identifies the observation; the number stored in it is not read. The same
// pointer must be given when the observer is removed.
void *const DiariesContentContext = &DiariesContentContextTag;
void *const UnitsContext = &UnitsContextTag;

const QString MeasurementUnitsKey = QStringLiteral("MRMeasurementUnits");
const QString SpeedUnitsKey = QStringLiteral("MRSpeedUnits");

} // namespace DiaryWindowControllerBindingsFile

using namespace DiaryWindowControllerBindingsFile;

// Both setupBindings and teardownBindings walk this list, so a key path added here is registered
// and removed alike.
QStringList DiaryWindowController::keyPathsForDiaryEntriesAffectingAggregateChanges()
{
    return {QStringLiteral("duration"), QStringLiteral("distance"), QStringLiteral("avgSpeed"), QStringLiteral("date"),
            QStringLiteral("temperature")};
}

// Registers three kinds of observation, which teardownBindings ends in different ways: observer
// objects that are disposed, plain observers told apart by context in observeValueForKeyPath, and
// key paths watched on the entries of the activities list. A new registration needs its
// counterpart there.
void DiaryWindowController::setupBindings()
{
    HVWindowController::setupBindings();
    const QPointer<DiaryWindowController> weakSelf(this);
    // Wraps a parameterless handler as a callback that accepts whatever arguments the observer
    // passes. The weak pointer makes a callback that arrives after the window controller is
    // destroyed do nothing.
    const auto guarded = [weakSelf](void (DiaryWindowController::*handler)()) {
        return [weakSelf, handler](const auto &...) {
            if (weakSelf)
                (weakSelf.data()->*handler)();
        };
    };

    _activitiesArrayControllerObserver = HVKeyValueObserver::observerOnObject(_ibActivitiesArrayController);
    // A new filter predicate shows as a change of the arranged objects: the list's controller
    // does not announce the predicate itself.
    _activitiesArrayControllerObserver->observeKeyPaths(
        {QStringLiteral("selectionIndexes"), QStringLiteral("arrangedObjects"), QStringLiteral("content")},
        HVKeyValueObserverTriggerInitialAndChange,
        guarded(&DiaryWindowController::coalescingUpdateForActiviySelectionChange));
    // These three paths report when the selection's combined value changes, for instance because
    // other entries are selected. Edits inside the selected entries are caught by the per-entry
    // observers further down.
    _activitiesArrayControllerObserver->observeKeyPath(QStringLiteral("selection.equipment"),
                                                       HVKeyValueObserverTriggerInitialAndChange,
                                                       guarded(&DiaryWindowController::updateForActiviyEquipmentChange));
    _activitiesArrayControllerObserver->observeKeyPath(QStringLiteral("selection.workoutType"),
                                                       HVKeyValueObserverTriggerInitialAndChange,
                                                       guarded(&DiaryWindowController::updateForActiviyWorkoutTypeChange));
    _activitiesArrayControllerObserver->observeKeyPath(QStringLiteral("selection.flagged"),
                                                       HVKeyValueObserverTriggerInitialAndChange,
                                                       guarded(&DiaryWindowController::updateForActiviyFlaggedChange));

    _ibSportDiariesArrayController->addObserver(this, QStringLiteral("content"), platform::KeyValueObservingOptionNew,
                                                DiariesContentContext);
    // This observer holds the controller strongly until it is disposed: the diary choice must
    // reach the entries list for as long as the bindings exist.
    _sportDiariesArrayControllerObserver = HVKeyValueObserver::observerOnObject(_ibSportDiariesArrayController);
    // This handler uses the controller without a weak pointer, so the observer has to be disposed
    // while the controller is still alive; teardownBindings does that.
    _sportDiariesArrayControllerObserver->observeKeyPath(QStringLiteral("selectionIndexes"),
                                                         HVKeyValueObserverTriggerInitialAndChange,
                                                         [this](const auto &...) { updateForSportDiarySelectionChange(); });

    // Both unit settings share one context, as either of them leads to the same refresh.
    HVUserDefaults::standardUserDefaults()->addObserver(this, MeasurementUnitsKey, platform::KeyValueObservingOptionNew,
                                                        UnitsContext);
    HVUserDefaults::standardUserDefaults()->addObserver(this, SpeedUnitsKey, platform::KeyValueObservingOptionNew,
                                                        UnitsContext);

    // These values feed the charts and totals, so a change counts whether or not the entry is
    // selected.
    for (const QString &keyPath : keyPathsForDiaryEntriesAffectingAggregateChanges())
        _ibActivitiesArrayController->addObserverContentObjectKeyPath(
            this, keyPath, HVKeyValueObserverTriggerChange, guarded(&DiaryWindowController::updateForRunAggregateChange));
    // The list's selection proxy does not pass on changes of the selected entries' own values:
    // the entries are watched one by one, and a change of a selected one is a change of the
    // selection's value.
    const auto whenSelected = [weakSelf](void (DiaryWindowController::*handler)()) {
        // The callback gets the changed entry and checks it against the selection at that moment.
        // Flagging an entry that is not selected therefore starts nothing here.
        return [weakSelf, handler](const platform::ObjectPtr &object, const auto &...) {
            if (!weakSelf || !weakSelf->_ibActivitiesArrayController)
                return;
            if (weakSelf->_ibActivitiesArrayController->selectedObjects().contains(object))
                (weakSelf.data()->*handler)();
        };
    };
    // teardownBindings repeats these three key paths in its own list; the two must stay the same.
    for (const auto &[keyPath, handler] :
         {std::pair{QStringLiteral("flagged"), &DiaryWindowController::updateForActiviyFlaggedChange},
          std::pair{QStringLiteral("equipment"), &DiaryWindowController::updateForActiviyEquipmentChange},
          std::pair{QStringLiteral("workoutType"), &DiaryWindowController::updateForActiviyWorkoutTypeChange}})
        _ibActivitiesArrayController->addObserverContentObjectKeyPath(this, keyPath, HVKeyValueObserverTriggerChange,
                                                                      whenSelected(handler));
    // Set last, once the plain and per-entry observers are in place, because teardownBindings
    // removes them only when this is true.
    _observingStore = true;
}

// Can run without a preceding setupBindings, or twice: observers that are null are skipped, and
// the flag lets the removals happen once per setup.
void DiaryWindowController::teardownBindings()
{
    platform::systemLog(QString::asprintf("teardownBindings for %p with window %p", static_cast<const void *>(this),
                                          static_cast<const void *>(this)));
    // The observer of the selected entry is included although setupBindings does not create it;
    // _updateForActiviySelectionChange does, whenever an entry is selected.
    for (auto *observer : {&_selectedActivityObserver, &_activitiesArrayControllerObserver,
                           &_sportDiariesArrayControllerObserver}) {
        if (*observer) {
            (*observer)->dispose();
            observer->reset();
        }
    }
    if (_observingStore) {
        _ibSportDiariesArrayController->removeObserver(this, QStringLiteral("content"), DiariesContentContext);
        HVUserDefaults::standardUserDefaults()->removeObserver(this, MeasurementUnitsKey, UnitsContext);
        HVUserDefaults::standardUserDefaults()->removeObserver(this, SpeedUnitsKey, UnitsContext);
        for (const QString &keyPath : keyPathsForDiaryEntriesAffectingAggregateChanges())
            _ibActivitiesArrayController->removeObserverContentObjectKeyPath(this, keyPath);
        for (const QString &keyPath : {QStringLiteral("flagged"), QStringLiteral("equipment"), QStringLiteral("workoutType")})
            _ibActivitiesArrayController->removeObserverContentObjectKeyPath(this, keyPath);
        _observingStore = false;
    }
    // Comes after the observers are gone, since a late notification could otherwise queue a task
    // again after the cancelling.
    cancelScheduledTasks();
    HVWindowController::teardownBindings();
}

// ---- Selection ----

void DiaryWindowController::coalescingUpdateForActiviySelectionChange()
{
    // The task's name is what bursts fold on. Selecting an entry, refiltering the list, replacing
    // its content and a new workout on the selected entry all ask under this name, so several of
    // them together cost one update.
    schedule(QStringLiteral("coalescingUpdateForActiviySelectionChange"), 0.1,
             [this] { updateForActiviySelectionChange(); });
}

void DiaryWindowController::updateForActiviySelectionChange()
{
    _updateForActiviySelectionChange();
    updateSelectionInfo();
}

// Brings the route preview, the history week, the workout graph and the statistics in line with
// the selected entry, and moves the workout observer over to it.
void DiaryWindowController::_updateForActiviySelectionChange()
{
    previewSelectedEntryRoute();
    selectHistoryWeekForSelectedEntry();
    const auto entry = selectedActivity();
    // Without a selected entry the graph is handed a null workout, so it does not keep the
    // previous entry's.
    if (workoutGraphSetContent)
        workoutGraphSetContent(entry ? entry->workout() : nullptr);
    // The old observer has to go first, or a new workout on the entry selected before would still
    // start updates. With nothing selected, no observer remains.
    if (_selectedActivityObserver) {
        _selectedActivityObserver->dispose();
        _selectedActivityObserver.reset();
    }
    if (entry) {
        const QPointer<DiaryWindowController> weakSelf(this);
        _selectedActivityObserver = HVKeyValueObserver::observerOnObject(entry);
        // The entry keeps its workout in the stored workout it points to: a new workout is a
        // change of that relationship.
        _selectedActivityObserver->observeKeyPath(QStringLiteral("storedWorkout"), HVKeyValueObserverTriggerChange,
                                                  [weakSelf](const auto &...) {
                                                      if (weakSelf)
                                                          weakSelf->updateForActivityWorkoutChange();
                                                  });
    }
    // The details follow the selection through their bindings; the figures of the workout and
    // weeks views are computed from the listed and selected entries and need a reload.
    if (selectedDataViewIndex() == WorkoutView || selectedDataViewIndex() == WeeksView)
        reloadStatisticsGrid();
}

void DiaryWindowController::updateForActivityWorkoutChange()
{
    // Goes through the queue instead of updating directly: this is called from the selected
    // entry's observer, and the update disposes that very observer.
    coalescingUpdateForActiviySelectionChange();
}

void DiaryWindowController::updateSelectionInfo()
{
    if (!_ibSelectionStatusField || !_ibActivitiesArrayController)
        return;
    // The field tells two cases apart. An empty list shows the text for no selection, while a
    // filled list with nothing selected still shows figures, with 0 as the selected count.
    const QList<std::shared_ptr<ASActivity>> arranged = filteredDiaryEntries();
    if (arranged.isEmpty()) {
        _ibSelectionStatusField->setText(localizedStringForKey(QStringLiteral("noSelection")));
        return;
    }
    const QList<std::shared_ptr<ASActivity>> selected = selectedActivities();
    // Adds the raw distances and leaves formatting to the end, so rounding happens once on the
    // total and not per entry.
    const auto sum = [](const QList<std::shared_ptr<ASActivity>> &entries) {
        double total = 0;
        for (const auto &entry : entries)
            total += numberForKey(entry, QStringLiteral("distance"));
        return total;
    };
    const QString format = localizedStringForKey(QStringLiteral("selectionOfCount"));
    auto &distance = *LocalizedDistanceFormatter::sharedFormatter();
    // One localized format serves both pairs. If it read "%1 of %2", 2 selected entries out of 40
    // would give "2 of 40" here, and the next line would put the two summed distances into the
    // same pattern.
    const QString counts = format.arg(selected.size()).arg(arranged.size());
    const QString distances = format.arg(distance.stringForObjectValue(sum(selected)), distance.stringForObjectValue(sum(arranged)));
    _ibSelectionStatusField->setText(QStringLiteral("%1: %2 (%3)")
                                         .arg(localizedStringForKey(QStringLiteral("selection")), counts, distances));
}

// The graph hooks and the map may be unset, and then only the statistics grid is reloaded. The map
// is merely repainted; its route is set by the selection update.
void DiaryWindowController::updateCharts()
{
    if (historyGraphReload)
        historyGraphReload();
    if (workoutGraphReload)
        workoutGraphReload();
    reloadStatisticsGrid();
    if (_ibMapView)
        _ibMapView->update();
}

// ---- Changes of the selected entries ----

void DiaryWindowController::updateForActiviyEquipmentChange()
{
    // A change that arrives while this counter is above zero is dropped, not put off until later.
    if (_selectionChangeStack > 0)
        return;
    schedule(QStringLiteral("updateSourceList"), 0.1, [this] { updateSourceList(); });
}

void DiaryWindowController::updateForActiviyWorkoutTypeChange()
{
    // Shares the equipment handler and so its task name: changing both values of an entry in quick
    // succession rebuilds the source list once.
    updateForActiviyEquipmentChange();
}

void DiaryWindowController::updateForActiviyFlaggedChange()
{
    if (_selectionChangeStack > 0)
        return;
    // Only the count on one row depends on the flag, so that row is refreshed at once instead of
    // scheduling a rebuild of the source list.
    if (const auto item = sourceListItemWithIdentifier(QStringLiteral("flagged"), nullptr)) {
        const auto flagged = storeController()->flaggedActivitiesForActiveSportDiary();
        // The count is read afresh from the store, not stepped up or down, so repeated
        // notifications cannot make it drift. No result counts as 0.
        item->badgeValue = flagged ? flagged->size() : 0;
        if (_sourceListModel)
            _sourceListModel->itemChanged(item);
    }
}

void DiaryWindowController::updateForRunAggregateChange()
{
    if (_selectionChangeStack > 0)
        return;
    // One edit can touch several watched values, such as distance, duration and avgSpeed; the
    // shared name folds those notifications into one recalculation.
    schedule(QStringLiteral("delayedUpdateForRunAggregateChange"), 0.1, [this] { delayedUpdateForRunAggregateChange(); });
}

void DiaryWindowController::delayedUpdateForRunAggregateChange()
{
    updateCharts();
    // Called directly, as this method already runs from a delayed task.
    updateSourceList();
}

// ---- Diaries ----

void DiaryWindowController::updateForSportDiarySelectionChange()
{
    if (!_ibSportDiariesArrayController)
        return;
    const platform::ObjectList selected = _ibSportDiariesArrayController->selectedObjects();
    // An empty selection leaves the active diary and the listed entries as they are. This matters
    // because observeValueForKeyPath clears the selection for a moment when the diaries' content
    // changes.
    if (selected.isEmpty())
        return;
    // With several diaries selected, the last one counts.
    const auto diary = std::dynamic_pointer_cast<ASSportDiary>(selected.last());
    if (!diary)
        return;
    // Must come before the entries are fetched below, because that fetch asks for the activities
    // of the active diary.
    storeController()->setActiveSportDiary(diary);
    _shownDiary = diary;
    if (_historyGraphController)
        _historyGraphController->setSportActivity(diary);
    // Replacing the content also notifies the observer of the activities list, which schedules the
    // selection update; no separate call is needed here.
    _ibActivitiesArrayController->setContent(objectsOf(allActivitiesForActiveSportDiary()));
    // The pop-up lists the arranged diaries in order: the chosen one is the item at its index.
    if (_activeDiaryPopupButton) {
        const qsizetype index = _ibSportDiariesArrayController->arrangedObjects().indexOf(selected.last());
        // The index is -1 when the diary is not among the arranged ones, and the pop-up then keeps
        // its item. An index that is already current is not set again.
        if (index >= 0 && _activeDiaryPopupButton->currentIndex() != int(index))
            _activeDiaryPopupButton->setCurrentIndex(int(index));
    }
}

void DiaryWindowController::fitTableColumnsToEntries()
{
    if (!_ibRunLogTableView)
        return;
    // The columns were sized to their titles before any entry was listed: they widen to the
    // entries' texts, and keep a width the user gave that is wider still.
    QHeaderView *header = _ibRunLogTableView->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        // A column 80 wide whose texts need 120 ends at 120; if they need only 60, it is put back
        // to 80. Columns therefore grow here but do not shrink.
        const int given = header->sectionSize(column);
        _ibRunLogTableView->resizeColumnToContents(column);
        if (header->sectionSize(column) < given)
            header->resizeSection(column, given);
    }
}

// Second half of the reaction to changed diaries: selects the active diary again, which leads
// through updateForSportDiarySelectionChange to a fresh list of entries. Without an active diary
// the selection stays empty.
void DiaryWindowController::updateForSportDiariesContentChange()
{
    const auto diary = activeSportDiary();
    if (diary)
        _ibSportDiariesArrayController->setSelectedObjects({diary});
    else
        _ibSportDiariesArrayController->setSelectionIndexes({});
}

void DiaryWindowController::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                                   const platform::KeyValueChange &change, void *context)
{
    // Observations registered under other contexts belong to the base class and are passed on
    // unchanged.
    if (context != DiariesContentContext && context != UnitsContext) {
        HVWindowController::observeValueForKeyPath(keyPath, object, change, context);
        return;
    }
    // Changes that arrive while the window is hidden are ignored and not remembered.
    if (!shouldHandleBindingChange(context) || !isVisible())
        return;
    if (context == DiariesContentContext) {
        // Clearing the selection first makes the later choice a change even when it is the same
        // diary, so its entries are listed anew. The half second lets a run of content changes
        // settle before that.
        _ibSportDiariesArrayController->setSelectionIndexes({});
        schedule(QStringLiteral("updateForSportDiariesContentChange"), 0.5, [this] { updateForSportDiariesContentChange(); });
    } else {
        // Header and cells switch at once, as they only need a repaint. The charts wait under a
        // shared name, so changing both unit settings together redraws them once.
        updateLocalizedUnits();
        if (_ibRunLogTableView)
            _ibRunLogTableView->viewport()->update();
        schedule(QStringLiteral("updateCharts"), 0.1, [this] { updateCharts(); });
    }
}

void DiaryWindowController::updateLocalizedUnits()
{
    if (!_tableModel || !_ibRunLogTableView)
        return;
    const int column = _tableModel->columnWithIdentifier(QStringLiteral("MRRunLogTempColumn"));
    // A negative index means the table has no such column, and there is nothing to adapt.
    if (column < 0)
        return;
    auto formatter = LocalizedTemperatureFormatter::localizedTemperatureFormatter();
    // The title's unit and the cells' formatter have to change together, or the header would name
    // one unit while the cells show another. The repaint is left to the caller.
    _tableModel->setColumnTitle(column, LocalizedTemperatureFormatter::localizedValueUnit());
    platform::TableColumnCell::dataCell(_ibRunLogTableView, column)->setFormatter(formatter);
}
