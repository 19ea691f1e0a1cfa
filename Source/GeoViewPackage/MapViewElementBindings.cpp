/*
 * Connects the document's way point and section arrays to the map. Binding stores a container and
 * key path, keeps a snapshot of the array and registers the view as observer; the view passes the
 * reports back here, where the address of the context tells them apart and decides what is redrawn
 * and which references to old elements are dropped. While updating on observing is off, reports
 * become queue entries instead, and switching it on again catches up with a redraw and a fresh
 * snapshot of both arrays. Observers must be removed while the container and key path they were
 * added with are still stored.
 */
#include "MapViewElementBindings.h"

#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVKeyValueObserverHelper.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MapView.h"
#include "MapViewMode.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueChange.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <utility>

// The observation contexts are the addresses of these numbers, so that no other observer's
// context can be mistaken for one of the arrays'.
namespace MapViewElementBindingsFile {
// Only the addresses count in comparisons, not the numbers. Constants at namespace scope have
// internal linkage, so these addresses belong to this source file alone.
const int wayPointsContext = MapView::WayPointsContext;
const int wayPointSelectionContext = MapView::WayPointSelectionContext;
const int selectedWayPointPositionContext = MapView::SelectedWayPointPositionContext;
const int sectionsContext = MapView::SectionsContext;
const int sectionSelectionContext = MapView::SectionSelectionContext;
// "selection.name" is observed without context of its own.
const int selectionNameContext = 0;

// The argument has to be one of the constants above, not a copy of its value: a copy has another
// address and would match no branch of observeValueForKeyPath. The const is cast away only to fit
// the void pointer of the observer interface; nothing here writes through it.
void *elementContextPointer(const int &context)
{
    return const_cast<int *>(&context);
}

// The selected way point's keys that move it on the map, with the selection key paths they are
// reported under.
const QList<std::pair<QString, QString>> selectedWayPointPositionKeys = {
    {QStringLiteral("latitude"), QStringLiteral("selection.latitude")},
    {QStringLiteral("longitude"), QStringLiteral("selection.longitude")},
    {QStringLiteral("geoBounds"), QStringLiteral("selection.bounds")},
};
const QString selectionIndexesKey = QStringLiteral("selectionIndexes");
const QString selectionNameKeyPath = QStringLiteral("selection.name");
// The keys of a section that change its drawing: its label texts, its place, and the colours and
// frame width its sketch is drawn with (the map keeps the drawn network as one picture, so a
// change nobody announces would not show).
const QStringList sectionDisplayKeys = {
    QStringLiteral("comment"),
    QStringLiteral("rating"),
    QStringLiteral("geoBounds"),
    QStringLiteral("labelColor"),
    QStringLiteral("multiuse"),
};

platform::ObjectList objectsOfChangeValue(const QVariant &value)
{
    return platform::objectListFromVariant(value);
}
} // namespace MapViewElementBindingsFile

using namespace MapViewElementBindingsFile;

// Null is accepted and leaves nothing bound. An object of another class trips the assertion and
// leaves the stored container as it was.
void MapViewElementBindings::setWayPointsContainer(const platform::ObjectPtr &container)
{
    auto controller = std::dynamic_pointer_cast<platform::ArrayController>(container);
    if (container && !controller) {
        HVAssert(false && "invalid object of class");
        return;
    }
    _wayPointsContainer = controller;
}

// Follows the same rule as setWayPointsContainer but asks for the extended controller, through
// which addSectionsObservations watches keys of the single sections.
void MapViewElementBindings::setSectionsContainer(const platform::ObjectPtr &container)
{
    auto controller = std::dynamic_pointer_cast<HVExtendedArrayController>(container);
    if (container && !controller) {
        HVAssert(false && "invalid object of class");
        return;
    }
    _sectionsContainer = controller;
}

platform::ObjectList MapViewElementBindings::wayPoints() const
{
    if (!_wayPointsContainer)
        return {};
    return objectsOfChangeValue(_wayPointsContainer->valueForKeyPath(_wayPointsKeyPath));
}

platform::ObjectList MapViewElementBindings::sections() const
{
    if (!_sectionsContainer)
        return {};
    // A controller without content counts as an empty list.
    return _sectionsContainer->content().value_or(platform::ObjectList());
}

QString MapViewElementBindings::selectedWayPointName() const
{
    const auto wayPoint = _view.elementSelection().anySelectedWayPoint();
    // Without a selected way point the result is a null string, which a caller can tell from an
    // empty name by isNull().
    return wayPoint ? wayPoint->name() : QString();
}

void MapViewElementBindings::setSelectedWayPointName(const QString &name)
{
    if (const auto wayPoint = _view.elementSelection().anySelectedWayPoint())
        wayPoint->setName(name);
}

// ---- Binding ----

void MapViewElementBindings::bindWayPoints(const platform::ObjectPtr &object, const QString &keyPath)
{
    // The old container has to go first, while it and its key path are still stored: once the
    // setters below have replaced them, its observers could no longer be removed.
    if (_wayPointsContainer)
        _view.unbind(MapView::WayPointsBinding);
    setWayPointsContainer(object);
    setWayPointsKeyPath(keyPath);
    if (_wayPointsContainer) {
        // The snapshot needs both the container and the key path, because wayPoints() reads one
        // through the other.
        setOldWayPoints(wayPoints());
        addWayPointsObservations();
    }
}

void MapViewElementBindings::unbindWayPoints()
{
    if (_wayPointsContainer) {
        // The document's selection does not outlive the view's binding.
        _wayPointsContainer->setValueForKey(QVariant(), selectionIndexesKey);
        // The selection is cleared before this, so the observers are still registered when it
        // changes. The container and key path are reset only afterwards, because the removal uses
        // both.
        removeWayPointsObservations();
    }
    _wayPointsContainer.reset();
    _wayPointsKeyPath.clear();
}

void MapViewElementBindings::bindSections(const platform::ObjectPtr &object, const QString &keyPath)
{
    if (_sectionsContainer)
        _view.unbind(MapView::SectionsBinding);
    setSectionsContainer(object);
    setSectionsKeyPath(keyPath);
    if (_sectionsContainer) {
        // Read through the key path and not with sections(), so that the snapshot has the same
        // source as the reports later compared with it.
        setOldSections(objectsOfChangeValue(_sectionsContainer->valueForKeyPath(_sectionsKeyPath)));
        addSectionsObservations();
    }
}

void MapViewElementBindings::unbindSections()
{
    if (_sectionsContainer) {
        // Same order as in unbindWayPoints: clear the selection, remove the observers, then forget
        // the container and key path.
        _sectionsContainer->setValueForKey(QVariant(), selectionIndexesKey);
        removeSectionsObservations();
    }
    _sectionsContainer.reset();
    _sectionsKeyPath.clear();
}

// ---- Observation ----

void MapViewElementBindings::addWayPointsObservations()
{
    auto *container = _wayPointsContainer.get();
    // The handler takes the whole new array from the report, hence the option for new values. For
    // the selection it reads nothing from the change and asks for the current selection instead.
    container->addObserver(&_view, _wayPointsKeyPath,
                           platform::KeyValueObservingOptionOld | platform::KeyValueObservingOptionNew,
                           elementContextPointer(wayPointsContext));
    container->addObserver(&_view, selectionIndexesKey, platform::KeyValueObservingOptionNew,
                           elementContextPointer(wayPointSelectionContext));
    // The selection observer is registered without an initial report, so a way point selected
    // before the binding is picked up here.
    observeSelectedWayPoint();
}

// The array controllers here have no selection proxy: the selected way point's own keys are
// observed instead and reported under the proxy's key paths, re-registered with every change
// of the selection.
void MapViewElementBindings::observeSelectedWayPoint()
{
    // The old observer is disposed explicitly, since dropping this shared pointer ends it only if
    // nobody else holds it.
    if (_selectedWayPointObserver)
        _selectedWayPointObserver->dispose();
    _selectedWayPointObserver.reset();
    if (!_wayPointsContainer)
        return;
    const platform::ObjectList selected = _wayPointsContainer->selectedObjects();
    // Exactly one object must be selected. With none, or with three, no observer is installed and
    // neither name nor position changes are reported.
    if (selected.size() != 1)
        return;
    const auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(selected.first());
    if (!wayPoint)
        return;
    _selectedWayPointObserver = HVKeyValueObserver::observerOnObject(wayPoint);
    // The blocks hold the view weakly and reach this object through it, so they neither keep the
    // view alive nor use it once the pointer has been cleared.
    QPointer<MapView> weakView(&_view);
    _selectedWayPointObserver->observeKeyPath(
        QStringLiteral("name"), HVKeyValueObserverTriggerChange,
        [weakView](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
            if (weakView)
                weakView->bindings().selectedWayPointDidChange(selectionNameKeyPath,
                                                               elementContextPointer(selectionNameContext));
        });
    for (const auto &entry : selectedWayPointPositionKeys) {
        // The key observed and the key path reported can differ: a change of "geoBounds" is passed
        // on as "selection.bounds", one of "latitude" as "selection.latitude".
        const auto reported = entry.second;
        _selectedWayPointObserver->observeKeyPath(
            entry.first, HVKeyValueObserverTriggerChange,
            [weakView, reported](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
                if (weakView)
                    weakView->bindings().selectedWayPointDidChange(
                        reported, elementContextPointer(selectedWayPointPositionContext));
            });
    }
}

// Sends the change through the view as if the container had reported it, so it takes the same path
// as the other reports and is queued too while updating is off. The container must be passed as
// the object, because the branch for the name compares it. The change itself is empty, so the
// branches for these contexts must not read values from it.
void MapViewElementBindings::selectedWayPointDidChange(const QString &keyPath, void *context)
{
    if (!_wayPointsContainer)
        return;
    _view.observeValueForKeyPath(keyPath, _wayPointsContainer.get(), platform::KeyValueChange(), context);
}

// Mirrors addWayPointsObservations: each removal repeats the key path and context of its
// registration, so a change to one method needs the same change in the other.
void MapViewElementBindings::removeWayPointsObservations()
{
    if (!_wayPointsContainer)
        return;
    auto *container = _wayPointsContainer.get();
    container->removeObserver(&_view, _wayPointsKeyPath, elementContextPointer(wayPointsContext));
    container->removeObserver(&_view, selectionIndexesKey, elementContextPointer(wayPointSelectionContext));
    if (_selectedWayPointObserver)
        _selectedWayPointObserver->dispose();
    _selectedWayPointObserver.reset();
}

void MapViewElementBindings::addSectionsObservations()
{
    auto *container = _sectionsContainer.get();
    container->addObserver(&_view, _sectionsKeyPath,
                           platform::KeyValueObservingOptionOld | platform::KeyValueObservingOptionNew,
                           elementContextPointer(sectionsContext));
    container->addObserver(&_view, selectionIndexesKey, platform::KeyValueObservingOptionNew,
                           elementContextPointer(sectionSelectionContext));
    // The blocks reach the view through its life token: the container may report after the
    // view is gone when the document unbinds late.
    const std::weak_ptr<int> life = _view._mapLife;
    // A QPointer is cleared only when the QObject destructor runs, after the view's own members
    // are destroyed; the life token can expire before that, so both are checked.
    QPointer<MapView> weakView(&_view);
    // These blocks call updateForSectionDisplayChange directly and not through
    // observeValueForKeyPath. A changed section therefore asks for its redraw even while updating
    // on observing is off, and no queue entry is made for it.
    for (const QString &key : sectionDisplayKeys)
        container->addObserverContentObjectKeyPath(
            &_view, key, HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
            [life, weakView](const platform::ObjectPtr &object, const QString &, const QVariant &, const QVariant &) {
                if (life.expired() || !weakView)
                    return;
                if (auto section = std::dynamic_pointer_cast<MRSection>(object))
                    weakView->bindings().updateForSectionDisplayChange(section);
            });
}

void MapViewElementBindings::removeSectionsObservations()
{
    if (!_sectionsContainer)
        return;
    auto *container = _sectionsContainer.get();
    container->removeObserver(&_view, _sectionsKeyPath, elementContextPointer(sectionsContext));
    container->removeObserver(&_view, selectionIndexesKey, elementContextPointer(sectionSelectionContext));
    // Walks the same key list as the registration, so a key added to sectionDisplayKeys is covered
    // on both sides.
    for (const QString &key : sectionDisplayKeys)
        container->removeObserverContentObjectKeyPath(&_view, key);
}

// Records which key path of which object changed, but neither the change nor the context. Without
// a model controller the report is dropped.
void MapViewElementBindings::appendChangeEntry(const QString &keyPath, platform::Object *object)
{
    const auto &modelController = _view.modelController();
    if (!modelController)
        return;
    MRChangeNotificationEntry entry;
    entry.insert(MRChangeNotificationContextKey, keyPath);
    // An object not owned by a shared pointer, or no object, gives a null target; weak_from_this()
    // does not throw in that case.
    entry.insert(MRChangeNotificationTargetKey,
                 QVariant::fromValue(object ? object->weak_from_this().lock() : platform::ObjectPtr()));
    entry.insert(MRChangeNotificationCallerMethodKey,
                 QStringLiteral("observeValueForKeyPath:ofObject:change:context:"));
    modelController->appendToChangeNotificationQueue(entry);
}

bool MapViewElementBindings::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                                    const platform::KeyValueChange &change, void *context)
{
    // Which way point is selected is bookkeeping, kept also while changes are queued.
    if (context == elementContextPointer(wayPointSelectionContext))
        observeSelectedWayPoint();
    // The observer was renewed before this exit because switching updates on again does not do it:
    // it would stay on the way point selected earlier.
    if (!_updateOnObserve) {
        appendChangeEntry(keyPath, object);
        return true;
    }
    if (context == elementContextPointer(wayPointSelectionContext)) {
        _view.setNeedsDisplay();
    } else if (context == elementContextPointer(wayPointsContext)) {
        setOldWayPoints(objectsOfChangeValue(change.newValue));
        // The highlighted element and those the modes remember may have left the array, so they
        // are forgotten before the map draws again.
        _view.elementSelection().setHiliteWayPoint(nullptr);
        for (const auto &mode : _view.modeState().modes())
            mode->forgetNetworkElements();
        _view.trackAnimations().cancelTrackAnimation();
        _view.setNeedsDisplay();
        _view.visibleElements().scheduleDeferredUpdateVisibleElements();
    } else if (context == elementContextPointer(selectionNameContext) && _wayPointsContainer
               && object == _wayPointsContainer.get() && keyPath == selectionNameKeyPath) {
        // A new name concerns one way point only; a new position, below, redraws the whole map and
        // updates the screen coordinates.
        _view.setNeedsDisplayWayPoint(_view.elementSelection().anySelectedWayPoint());
    } else if (context == elementContextPointer(selectedWayPointPositionContext)) {
        _view.setNeedsDisplay();
        _view.updateScreenCoordinates();
    } else if (context == elementContextPointer(sectionsContext)) {
        const platform::ObjectList newSections = objectsOfChangeValue(change.newValue);
        // Finds the sections that were added or removed. With A, B, C before and B, C, D now, the
        // first loop appends D and the second A, while B and C are left out. Objects are compared
        // by identity, so a mere change of order yields nothing.
        const QSet<platform::ObjectPtr> before(_oldSections.cbegin(), _oldSections.cend());
        const QSet<platform::ObjectPtr> after(newSections.cbegin(), newSections.cend());
        QList<std::shared_ptr<MRSection>> changed;
        for (const auto &object : newSections)
            if (!before.contains(object))
                if (auto section = std::dynamic_pointer_cast<MRSection>(object))
                    changed.append(section);
        for (const auto &object : std::as_const(_oldSections))
            if (!after.contains(object))
                if (auto section = std::dynamic_pointer_cast<MRSection>(object))
                    changed.append(section);
        _view.setNeedsDisplaySections(changed);
        // Must come after the comparison, which needs the previous array, and makes this array the
        // basis for the next report.
        setOldSections(newSections);
        _view.elementSelection().setHiliteSection(nullptr);
        // The observed section may be among the removed ones. The next report of the section
        // selection installs an observer again.
        disposeSelectedSectionObserver();
        _view.trackAnimations().cancelTrackAnimation();
        _view.setNeedsDisplay();
        _view.visibleElements().scheduleDeferredUpdateVisibleElements();
    } else if (context == elementContextPointer(sectionSelectionContext)) {
        disposeSelectedSectionObserver();
        if (const auto section = _view.elementSelection().selectedSection()) {
            _selectedSectionObserver = HVKeyValueObserver::observerOnObject(section);
            QPointer<MapView> weakView(&_view);
            // The initial trigger makes the new selection ask for a redraw as well, not only later
            // changes of its bounds.
            _selectedSectionObserver->observeKeyPath(
                QStringLiteral("geoBounds"), HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
                [weakView](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
                    if (weakView)
                        weakView->setNeedsDisplay();
                });
        }
    } else {
        return false;
    }
    return true;
}

void MapViewElementBindings::disposeSelectedSectionObserver()
{
    if (_selectedSectionObserver)
        _selectedSectionObserver->dispose();
    _selectedSectionObserver.reset();
}

void MapViewElementBindings::setUpdateOnObserve(bool update)
{
    const bool wasOff = !_updateOnObserve;
    _updateOnObserve = update;
    // Only the step from off to on catches up; setting true twice, or turning updates off, just
    // stores the flag.
    if (update && wasOff) {
        _view.setNeedsDisplay();
        clearChangeReferences();
        _view.clearDirectionsMapImageCache();
    }
}

void MapViewElementBindings::clearChangeReferences()
{
    _view.elementSelection().setHiliteSection(nullptr);
    _view.elementSelection().setHiliteWayPoint(nullptr);
    for (const auto &mode : _view.modeState().modes())
        mode->forgetNetworkElements();
    // Reports queued meanwhile did not touch the snapshots. Without reading them again, the next
    // sections report would be compared with an outdated array.
    setOldWayPoints(wayPoints());
    setOldSections(_sectionsContainer ? objectsOfChangeValue(_sectionsContainer->valueForKeyPath(_sectionsKeyPath))
                                      : platform::ObjectList());
}

void MapViewElementBindings::updateForSectionDisplayChange(const std::shared_ptr<MRSection> &section)
{
    _view.setNeedsDisplaySection(section);
}

void MapViewElementBindings::removeAllObservations()
{
    if (_wayPointsContainer || _sectionsContainer) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(
            QStringLiteral("wayPointsContainer == nil && sectionsContainer == nil")));
        // The containers were given the view's address as observer and would go on reporting to it
        // after its destruction. Each call returns at once if its own container is not bound, so
        // both can be made when only one is left. Unlike unbinding, this leaves the document's
        // selection alone.
        removeWayPointsObservations();
        removeSectionsObservations();
    }
    disposeSelectedSectionObserver();
    if (_selectedWayPointObserver)
        _selectedWayPointObserver->dispose();
}
