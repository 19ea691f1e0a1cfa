/*
 * Keeps a list of MRImportItem rows in an array controller and drives the map's preview route, the
 * checked-state signal, toolbar validation and undoable edits from it. Adding or removing rows
 * queues a delayed reloadData, which arranges the list again and selects the first row if none is
 * selected. A change of selection queues a delayed previewSelectedRoute. setupBindings connects
 * the observers behind this and teardownBindings disconnects them. The queued tasks carry names
 * made from the browser's address, by which dispose and the destructor cancel them.
 */
#include "MRRouteItemBrowser.h"

#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVTaskQueue.h"
#include "HVUndoManager.h"
#include "MRImportItem.h"
#include "MRRoute.h"
#include "MRWorkout.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Null.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>

namespace {

bool isMainThread()
{
    return QThread::currentThread() == qApp->thread();
}

} // namespace

MRRouteItemBrowser::MRRouteItemBrowser(HVWindowControllerDelegate *delegate)
    : MRPanelEditorController(delegate)
    , _ibRouteItemsArrayController(std::make_shared<HVExtendedArrayController>())
{
}

MRRouteItemBrowser::~MRRouteItemBrowser()
{
    // The main queue is shared and outlives the browser, so its pending tasks are withdrawn here
    // by the same names they were queued under.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature(QStringLiteral("reloadData")));
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        taskSignature(QStringLiteral("previewSelectedRoute")));
    if (_arrayControllerObserver)
        _arrayControllerObserver->dispose();
    // teardownBindings clears _observesCheckedState, so after a regular teardown the observer is
    // not removed a second time.
    if (_ibRouteItemsArrayController && _observesCheckedState)
        _ibRouteItemsArrayController->removeObserverContentObjectKeyPath(this, QStringLiteral("checked"));
}

void MRRouteItemBrowser::setRouteItemsArrayController(const std::shared_ptr<HVExtendedArrayController> &controller)
{
    _ibRouteItemsArrayController = controller;
}

QString MRRouteItemBrowser::taskSignature(const QString &operation) const
{
    // The browser's address goes in front of the operation, so two open browsers have different
    // names for their reloads and cancelling one leaves the other's task queued.
    return QString::asprintf("%p_", static_cast<const void *>(this)) + operation;
}

bool MRRouteItemBrowser::isRouteItem(const platform::ObjectPtr &object, const char *argumentName) const
{
    // The cast of a null object is null as well, so this check also rejects missing items, and
    // callers need no null test of their own.
    if (std::dynamic_pointer_cast<MRImportItem>(object))
        return true;
    hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("%1 is not of class %2")
                                           .arg(QString::fromLatin1(argumentName), QStringLiteral("[MRImportItem class]")));
    return false;
}

// ---- The list ----

MRRouteItemBrowser::RouteItemList MRRouteItemBrowser::routeItems() const
{
    RouteItemList items;
    if (!_ibRouteItemsArrayController || !_ibRouteItemsArrayController->content())
        return items;
    for (const auto &object : *_ibRouteItemsArrayController->content()) {
        // Objects of other classes are skipped, so an index into this list need not be an index
        // into the controller's content.
        if (auto item = std::dynamic_pointer_cast<MRImportItem>(object))
            items.append(item);
    }
    return items;
}

MRRouteItemBrowser::RouteItemList MRRouteItemBrowser::checkedRouteItems() const
{
    RouteItemList checked;
    for (const auto &item : routeItems()) {
        if (item->checked())
            checked.append(item);
    }
    return checked;
}

bool MRRouteItemBrowser::hasCheckedRouteItems() const
{
    const RouteItemList items = routeItems();
    return std::any_of(items.cbegin(), items.cend(), [](const RouteItemPtr &item) { return item->checked(); });
}

MRRouteItemBrowser::RouteItemList MRRouteItemBrowser::selectedRouteItems() const
{
    RouteItemList selected;
    // A closed browser, or a controller whose canRemove() is false, counts as having no selection.
    // All the selection queries below go through here and so answer empty or nullptr then.
    if (isClosed() || !_ibRouteItemsArrayController || !_ibRouteItemsArrayController->canRemove())
        return selected;
    for (const auto &object : _ibRouteItemsArrayController->selectedObjects()) {
        if (auto item = std::dynamic_pointer_cast<MRImportItem>(object))
            selected.append(item);
    }
    return selected;
}

MRRouteItemBrowser::RouteItemPtr MRRouteItemBrowser::selectedRouteItem() const
{
    const RouteItemList selected = selectedRouteItems();
    // With several rows selected, the last one in the controller's order stands for the selection,
    // and its route is the one previewed.
    return selected.isEmpty() ? nullptr : selected.last();
}

bool MRRouteItemBrowser::hasSingleSelectedRouteItem() const
{
    return selectedRouteItems().size() == 1;
}

bool MRRouteItemBrowser::isSelectedRouteItem(const RouteItemPtr &item) const
{
    // Shared pointers compare by address, so an equal but separate item does not count as
    // selected.
    return item && selectedRouteItems().contains(item);
}

std::shared_ptr<MRRoute> MRRouteItemBrowser::selectedRoute() const
{
    const RouteItemPtr item = selectedRouteItem();
    return item ? item->route() : nullptr;
}

void MRRouteItemBrowser::addRouteItem(const RouteItemPtr &item)
{
    if (!HVAssert(isMainThread()) || !isRouteItem(item, "item"))
        return;
    _ibRouteItemsArrayController->addObject(item);
    delayedReloadData();
}

void MRRouteItemBrowser::addRouteItems(const RouteItemList &items)
{
    if (!HVAssert(isMainThread()) || isClosed())
        return;
    // Added in one step, so that the list's observation is updated once for all of them; an
    // item that is no route item ends the list there, as it always has.
    platform::ObjectList added;
    for (const auto &item : items) {
        if (!isRouteItem(item, "item"))
            break;
        added.append(item);
    }
    if (!added.isEmpty())
        _ibRouteItemsArrayController->addObjects(added);
    // With five items of which the third is no route item, the first two are added, the rest are
    // left out and no reload is queued from here. An empty list has equal sizes too and still
    // queues one.
    if (added.size() == items.size())
        delayedReloadData();
}

void MRRouteItemBrowser::removeRouteItem(const RouteItemPtr &item)
{
    if (!HVAssert(isMainThread()) || !isRouteItem(item, "item"))
        return;
    _ibRouteItemsArrayController->removeObject(item);
    delayedReloadData();
}

void MRRouteItemBrowser::removeAllRouteItems()
{
    // Forgotten so that previewSelectedRoute treats the next selection as new; it sets no preview
    // for an item it remembers as the last one.
    _lastSelectedRouteItem.reset();
    if (const auto &content = _ibRouteItemsArrayController->content())
        _ibRouteItemsArrayController->removeObjects(*content);
    delayedReloadData();
}

MRRouteItemBrowser::RouteItemPtr MRRouteItemBrowser::addRouteItemWithRoute(const std::shared_ptr<MRRoute> &route,
                                                                           bool selected)
{
    // nullptr means either that no route was given or that the list already has an item for the
    // route's identifier; nothing is added in both cases.
    if (!route || routeItemWithRouteIdentifier(route->identifier()))
        return nullptr;
    auto item = MRImportItem::importItem();
    // The item is filled in before it joins the list, so the observers of the list first see it
    // with its route and check mark in place.
    item->setChecked(selected);
    item->setRoute(route);
    item->setIsPublic(true);
    addRouteItem(item);
    return item;
}

void MRRouteItemBrowser::setContentForRoutes(const QList<std::shared_ptr<MRRoute>> &routes,
                                             const QList<std::shared_ptr<MRRoute>> &selectedRoutes)
{
    // An empty list of routes leaves the present rows alone; clearing the list is the job of
    // removeAllRouteItems.
    if (routes.isEmpty() || !HVAssert(isMainThread()))
        return;
    removeAllRouteItems();
    // The items go into the list in one addition: added one by one, each would have the list
    // arranged again and the table and every observer of the selection told again, which grows
    // with the square of the routes (seconds for a few thousand).
    const QSet<const MRRoute *> selected = [&selectedRoutes] {
        // A set of addresses makes the test for each route below a hash look-up, where searching
        // the selected routes would take a pass over them for every route.
        QSet<const MRRoute *> set;
        for (const auto &route : selectedRoutes)
            set.insert(route.get());
        return set;
    }();
    QSet<QString> identifiers;
    platform::ObjectList items;
    for (const auto &route : routes) {
        // As addRouteItemWithRoute: one item per route identifier.
        if (!route || identifiers.contains(route->identifier()))
            continue;
        identifiers.insert(route->identifier());
        auto item = MRImportItem::importItem();
        // A lone route is checked even if it is not among the selected ones. The size is that of
        // the list as given: two entries with the same identifier yield one item, which is checked
        // only if its route was selected.
        item->setChecked(routes.size() == 1 || selected.contains(route.get()));
        item->setRoute(route);
        item->setIsPublic(true);
        items.append(item);
    }
    {
        // The items' checked states are announced once for the whole list, below, not item by
        // item as each is first observed.
        const QScopedValueRollback<bool> bulk(_addingRouteItemsInBulk, true);
        _ibRouteItemsArrayController->addObjects(items);
    }
    // These two calls do once for the whole list what the muted observer would have done for each
    // item.
    announceCheckedRouteItemsChange();
    validateActionToolbar();
    updateSortOrderFor(_ibRouteItemsArrayController.get());
    delayedReloadData();
}

// ---- Look-ups ----

MRRouteItemBrowser::RouteItemPtr MRRouteItemBrowser::routeItemWithIdentifier(const QString &identifier) const
{
    for (const auto &item : routeItems()) {
        const QString own = item->identifier();
        // Items without an identifier are passed over, so asking for an empty one finds nothing
        // instead of the first unnamed item.
        if (!own.isEmpty() && own == identifier)
            return item;
    }
    return nullptr;
}

MRRouteItemBrowser::RouteItemPtr MRRouteItemBrowser::routeItemWithRouteIdentifier(const QString &identifier) const
{
    for (const auto &item : routeItems()) {
        if (const auto route = item->route(); route && route->identifier() == identifier)
            return item;
    }
    return nullptr;
}

MRRouteItemBrowser::RouteItemPtr MRRouteItemBrowser::routeItemWithDate(const std::optional<platform::Date> &date) const
{
    if (!date)
        return nullptr;
    for (const auto &item : routeItems()) {
        if (item->date() == date)
            return item;
    }
    return nullptr;
}

MRRouteItemBrowser::RouteItemPtr MRRouteItemBrowser::routeItemWithMatchingRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!route)
        return nullptr;
    for (const auto &item : routeItems()) {
        // The first route that matches within MatchingRouteAccuracy is taken; later ones are not
        // compared for a closer fit.
        if (const auto own = item->route(); own && own->matchesRoute(route.get(), MatchingRouteAccuracy))
            return item;
    }
    return nullptr;
}

// ---- Selection ----

void MRRouteItemBrowser::setSelectedRouteItem(const RouteItemPtr &item)
{
    // A null item leaves this list empty, which clears the selection.
    platform::ObjectList selection;
    if (item)
        selection.append(item);
    _ibRouteItemsArrayController->setSelectedObjects(selection);
}

void MRRouteItemBrowser::setSelectedRouteItemWithRoute(const std::shared_ptr<MRRoute> &route)
{
    RouteItemPtr found;
    for (const auto &item : routeItems()) {
        // Routes are compared by address here, unlike in routeItemWithRouteIdentifier. When no
        // item has this very route, or the route is null, found stays null and the selection is
        // cleared.
        if (route && item->route() == route) {
            found = item;
            break;
        }
    }
    setSelectedRouteItem(found);
}

// ---- Reloading and the preview ----

void MRRouteItemBrowser::reloadData()
{
    {
        // The arrangement is ours, not the user's: no binding change is handled meanwhile.
        setShouldHandleBindingChange(false);
        // Pending edits are committed first, so that the rows are arranged by their final values
        // and not by those from before the edit.
        commitEditing();
        _ibRouteItemsArrayController->rearrangeObjects();
        setShouldHandleBindingChange(true);
    }
    announceCheckedRouteItemsChange();
    // An existing selection is kept; only an empty one falls back to the first arranged row. This
    // comes after binding changes are handled again, because here the new selection should take
    // effect, preview included.
    if (_ibRouteItemsArrayController->selectionIndexes().isEmpty()) {
        const platform::ObjectList &arranged = _ibRouteItemsArrayController->arrangedObjects();
        if (!arranged.isEmpty())
            _ibRouteItemsArrayController->setSelectedObjects({arranged.first()});
    }
}

void MRRouteItemBrowser::delayedReloadData()
{
    if (isClosedOrCanceled() || _disposingState == HVDisposingStateDisposed)
        return;
    const QPointer<MRRouteItemBrowser> weakSelf(this);
    // The browser can close or be destroyed during the delay, so the task holds only a weak
    // pointer and repeats the closed check when it runs.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("reloadData")), DeferredUpdateDelay,
                                                      [weakSelf]() {
                                                          if (weakSelf && !weakSelf->isClosedOrCanceled())
                                                              weakSelf->reloadData();
                                                      });
}

void MRRouteItemBrowser::setPreviewRoute(const std::shared_ptr<MRRoute> &route)
{
    // Having no document is an ordinary state and passes silently, whereas a document that is no
    // route document trips the assertion below.
    if (!document())
        return;
    const MRRouteDocumentInterfaces document = routeDocument();
    if (!HVAssert(document.document != nullptr))
        return;
    // Setting the route already shown is skipped, so the map does not zoom again and undo the
    // user's own scrolling.
    if (route != document.map->previewRoute())
        document.map->setPreviewRoute(route, document.map->shouldZoomToFitRoute(route));
}

void MRRouteItemBrowser::previewSelectedRoute()
{
    const RouteItemPtr item = selectedRouteItem();
    if (item) {
        // Selecting the same item again leaves the map as it is. The null item is remembered too:
        // selecting A, then nothing, then A sets the preview, clears it and sets it again.
        if (item != _lastSelectedRouteItem)
            setPreviewRoute(item->route());
    } else {
        setPreviewRoute(nullptr);
    }
    _lastSelectedRouteItem = item;
}

void MRRouteItemBrowser::announceCheckedRouteItemsChange()
{
    emit hasCheckedRouteItemsChanged();
}

// ---- Undoable edits ----

void MRRouteItemBrowser::undoableAddRouteItem(const RouteItemPtr &item)
{
    const MRRouteDocumentInterfaces document = routeDocument();
    if (document && document.model->hvUndoManager()) {
        const QPointer<MRRouteItemBrowser> weakSelf(this);
        // The opposite edit is recorded before this one is made. When it runs,
        // undoableRemoveRouteItem records an addition in turn, so the two methods alternate. The
        // closure holds the item strongly, which keeps it alive while it is out of the list, but
        // the browser only weakly, as the undo manager belongs to the document's model.
        document.model->hvUndoManager()->prepareWithInvocationTarget(this).record([weakSelf, item] {
            if (weakSelf)
                weakSelf->undoableRemoveRouteItem(item);
        });
    }
    addRouteItem(item);
}

void MRRouteItemBrowser::undoableRemoveRouteItem(const RouteItemPtr &item)
{
    // The pool holds each removed item once, however often the removal is undone and repeated,
    // until dispose empties it.
    if (item && !_undoableRouteItemsPool.contains(item))
        _undoableRouteItemsPool.append(item);
    const MRRouteDocumentInterfaces document = routeDocument();
    if (document && document.model->hvUndoManager()) {
        const QPointer<MRRouteItemBrowser> weakSelf(this);
        document.model->hvUndoManager()->prepareWithInvocationTarget(this).record([weakSelf, item] {
            if (weakSelf)
                weakSelf->undoableAddRouteItem(item);
        });
    }
    removeRouteItem(item);
}

void MRRouteItemBrowser::undoableSetPropertiesForRouteItem(const QVariantMap &properties, const RouteItemPtr &item)
{
    if (!item)
        return;
    QVariantMap oldValues;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // The old value is read before the new one is written. Setting "checked" to true on an
        // unchecked item thus records "checked" as false, and the undo step calls this same method
        // with that map.
        const QVariant old = item->valueForKeyPath(it.key());
        if (!platform::isNil(old))
            oldValues.insert(it.key(), old);
        item->setValueForKeyPath(it.value(), it.key());
    }
    const MRRouteDocumentInterfaces document = routeDocument();
    if (document && document.model->hvUndoManager()) {
        const QPointer<MRRouteItemBrowser> weakSelf(this);
        document.model->hvUndoManager()->prepareWithInvocationTarget(this).record([weakSelf, oldValues, item] {
            if (weakSelf)
                weakSelf->undoableSetPropertiesForRouteItem(oldValues, item);
        });
    }
    setPreviewRoute(platform::objectFromVariant<MRRoute>(properties.value(QStringLiteral("route"))));
}

// ---- Subclasses ----

bool MRRouteItemBrowser::updateDataSourcesWithError(platform::Error *)
{
    // Subclasses must override this; a call that ends up here is reported and answers false
    // without filling in the error.
    hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("ABSTRACT"));
    return false;
}

void MRRouteItemBrowser::updateForImportRoutesContentChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
}

void MRRouteItemBrowser::updateForImportRoutesSelectionIndexesChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    if (isClosedOrCanceled())
        return;
    // Announced at once, while the preview waits for DeferredUpdateDelay, so setting a route on
    // the map does not hold up the selection change itself.
    announceCheckedRouteItemsChange();
    const QPointer<MRRouteItemBrowser> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("previewSelectedRoute")),
                                                      DeferredUpdateDelay, [weakSelf]() {
                                                          if (weakSelf && !weakSelf->isClosedOrCanceled())
                                                              weakSelf->previewSelectedRoute();
                                                      });
    validateActionToolbar();
}

void MRRouteItemBrowser::delayedUpdateForImportRoutesSelectionIndexesChange()
{
}

void MRRouteItemBrowser::updateForImportRouteCheckedStateChange(const RouteItemPtr &item)
{
    if (!item)
        return;
    const quint64 flags = currentModifierFlags();
    // Option with Shift still counts, as only Control and Command rule it out.
    const bool optionOnly = (flags & platform::ModifierFlagOption)
                            && !(flags & (platform::ModifierFlagControl | platform::ModifierFlagCommand));
    if (optionOnly) {
        // Option-clicking gives every row the clicked row's new state: checking one of ten
        // unchecked rows checks all ten. Binding changes are switched off around the loop because
        // each setChecked could otherwise lead back into this method while Option is still held.
        const bool checked = item->checked();
        setShouldHandleBindingChange(false);
        for (const auto &other : routeItems())
            other->setChecked(checked);
        setShouldHandleBindingChange(true);
    }
    announceCheckedRouteItemsChange();
    validateActionToolbar();
}

quint64 MRRouteItemBrowser::currentModifierFlags() const
{
    return platform::modifierFlagsFromQt(QGuiApplication::keyboardModifiers());
}

std::shared_ptr<MRWorkout> MRRouteItemBrowser::selectedWorkout() const
{
    const RouteItemPtr item = selectedRouteItem();
    return item ? item->workout() : nullptr;
}

void MRRouteItemBrowser::splitSelectedWorkoutAtIndexes(const HVIndexSet &)
{
}

std::shared_ptr<MRModelController> MRRouteItemBrowser::modelController() const
{
    const MRRouteDocumentInterfaces document = routeDocument();
    // Stricter than the base class, which quietly answers nullptr without a route document: here
    // that is asserted before nullptr is returned.
    if (!HVAssert(document.document != nullptr))
        return nullptr;
    return document.model->modelController();
}

// ---- Bindings and life ----

void MRRouteItemBrowser::setupBindings()
{
    // Everything below needs the array controller, so another one has to be put in place with
    // setRouteItemsArrayController before the bindings are set up.
    if (!HVAssert(delegate() != nullptr) || !HVAssert(_ibRouteItemsArrayController != nullptr))
        return;
    MRPanelEditorController::setupBindings();
    _ibRouteItemsArrayController->setObjectClass(platform::ClassRegistry::classNamed(QStringLiteral("MRImportItem")));

    const QPointer<MRRouteItemBrowser> weakSelf(this);
    _arrayControllerObserver = HVKeyValueObserver::observerOnObject(_ibRouteItemsArrayController);
    // The initial trigger also reports the present state when observation starts, so the preview
    // and the toolbar are brought up to date without waiting for a first change.
    constexpr quint64 trigger = HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange;
    _arrayControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("selectionIndexes"), trigger, [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            if (weakSelf)
                weakSelf->updateForImportRoutesSelectionIndexesChange(change);
        });
    _arrayControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("arrangedObjects.@count"), trigger,
        [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            if (weakSelf)
                weakSelf->updateForImportRoutesContentChange(change);
        });
    _ibRouteItemsArrayController->addObserverContentObjectKeyPath(
        this, QStringLiteral("checked"), trigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &, const QVariant &, const QVariant &) {
            // The weak pointer is tested first because the flag is read through it.
            if (!weakSelf || weakSelf->_addingRouteItemsInBulk)
                return;
            auto item = std::dynamic_pointer_cast<MRImportItem>(object);
            if (HVAssert(item != nullptr))
                weakSelf->updateForImportRouteCheckedStateChange(item);
        });
    // Remembers that there is an observer to remove; teardownBindings and the destructor both go
    // by this flag.
    _observesCheckedState = true;
}

void MRRouteItemBrowser::teardownBindings()
{
    if (_arrayControllerObserver) {
        _arrayControllerObserver->dispose();
        // Reset after disposal, so the destructor finds no observer left to dispose of.
        _arrayControllerObserver.reset();
    }
    if (_ibRouteItemsArrayController && _observesCheckedState)
        _ibRouteItemsArrayController->removeObserverContentObjectKeyPath(this, QStringLiteral("checked"));
    _observesCheckedState = false;
    MRPanelEditorController::teardownBindings();
}

void MRRouteItemBrowser::close()
{
    // Cleared before the base class closes, while the document can still be reached through the
    // panel.
    setPreviewRoute(nullptr);
    MRPanelEditorController::close();
}

void MRRouteItemBrowser::dispose()
{
    if (_disposingState == HVDisposingStateDisposed)
        return;
    // Pending tasks go first, so that neither a reload nor a preview can run against the emptied
    // list.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature(QStringLiteral("reloadData")));
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        taskSignature(QStringLiteral("previewSelectedRoute")));
    _undoableRouteItemsPool.clear();
    _lastSelectedRouteItem.reset();
    if (_ibRouteItemsArrayController) {
        _ibRouteItemsArrayController->dispose();
        // Replacing the content with an empty list drops the controller's hold on the items; the
        // pool and the last selected item have let go of theirs above.
        _ibRouteItemsArrayController->setContent(platform::ObjectList());
    }
    MRPanelEditorController::dispose();
}
