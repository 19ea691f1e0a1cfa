/*
 * Runs a panel with two tables, routes above and the check points of the selected route below, and
 * keeps it in step with the route document and the map. Routes flow from the document's controller
 * into the panel's own one through updateRoutesContent, while the selection flows back in
 * updateForRouteSelectionChange, which also reloads the check points, sets the previews and queues
 * the map's move to the route. Observers set up in setupBindings drive this and must be disposed
 * before the controllers they watch. Toolbar items reach the methods here by action name, so the
 * names in the constructor, reloadActionToolbar and validateUserInterfaceItem have to agree.
 */
#include "RoutesBrowserController.h"

#include "MRDistanceColumnDelegate.h"
#include "MRRouteActivityAdding.h"

#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "Platform/AppKit/Application.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "Image+UXKit.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QApplication>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace RoutesBrowserControllerFile {

// Gives both tables the same look and row-wise, read-only behaviour; they differ in name and in
// how many rows can be selected.
QTableView *makeTable(QWidget *parent, const QString &name, QAbstractItemView::SelectionMode mode)
{
    auto *table = new QTableView(parent);
    table->setObjectName(name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(mode);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    return table;
}

// Ends an edit in the table's cells by taking the focus from its editor; true when nothing is
// being edited afterwards.
bool commitTableEditing(QTableView *table)
{
    // A table that was never built has nothing to commit, so commitEditing succeeds before the
    // window is loaded.
    if (!table)
        return true;
    QWidget *editor = QApplication::focusWidget();
    // Focus on the table itself is plain row navigation, not an edit, and is left alone. Focus
    // elsewhere in the application, for example in the other table, is no concern of this one
    // either.
    if (!editor || editor == table || !table->isAncestorOf(editor))
        return true;
    // Qt's item delegates write an editor's value back when it loses focus. An editor that still
    // has the focus after this call refused to let go, and the edit counts as uncommitted.
    editor->clearFocus();
    return QApplication::focusWidget() != editor;
}

// Keeps the objects that really are of type T, in their original order. Objects of another type
// and null entries are left out, so the size of the result counts usable objects, not selected
// rows.
template<typename T>
QList<std::shared_ptr<T>> objectsOfType(const platform::ObjectList &objects)
{
    QList<std::shared_ptr<T>> found;
    for (const auto &object : objects) {
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            found.append(typed);
    }
    return found;
}

} // namespace RoutesBrowserControllerFile

using namespace RoutesBrowserControllerFile;

RoutesBrowserController::RoutesBrowserController(HVWindowControllerDelegate *delegate)
    : MRPanelEditorController(delegate)
    , ibRoutesArrayController(std::make_shared<HVExtendedArrayController>(platform::ObjectList()))
    , ibRouteCheckPointsController(std::make_shared<HVExtendedArrayController>(platform::ObjectList()))
{
    // Each name here is the string a toolbar item carries as its action. Renaming one means
    // renaming it in reloadActionToolbar and validateUserInterfaceItem too, or the item no longer
    // finds its method.
    registerAction(QStringLiteral("deleteSelection:"), [this](QObject *sender) { deleteSelection(sender); });
    registerAction(QStringLiteral("editSelection:"), [this](QObject *sender) { editSelection(sender); });
    registerAction(QStringLiteral("openTrackInspector:"), [this](QObject *sender) { openTrackInspector(sender); });
    registerAction(QStringLiteral("addActivityFromRoute:"), [this](QObject *sender) { addActivityFromRoute(sender); });
    registerAction(QStringLiteral("mergeSelectedNetworkElement:"),
                   [this](QObject *sender) { mergeSelectedNetworkElement(sender); });
    registerAction(QStringLiteral("playbackCourse:"), [this](QObject *sender) { playbackCourse(sender); });
    registerAction(QStringLiteral("sendCourseToGoogleEarth:"),
                   [this](QObject *sender) { sendCourseToGoogleEarth(sender); });
}

RoutesBrowserController::~RoutesBrowserController()
{
    // The queue belongs to the application and outlives this panel, so a pending map update is
    // withdrawn by the same signature it was queued with.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        taskSignature(QStringLiteral("deferredUpdateForSelectedRoute")));
    // The table models are children of this object and are deleted after its members. Unbinding
    // detaches them while the two array controllers still exist.
    if (_routesTableModel)
        _routesTableModel->unbind();
    if (_routeCheckPointsTableModel)
        _routeCheckPointsTableModel->unbind();
    // Covers a panel destroyed without teardownBindings. After a teardown these pointers are null
    // and the loop does nothing; observers that were never created, for example without a
    // document, are null as well.
    for (const auto &observer : {_sectionsControllerObserver, _wayPointsControllerObserver, _routesControllerObserver,
                                 _routeCheckPointsControllerObserver, _documentRoutesObserver}) {
        if (observer)
            observer->dispose();
    }
    // The flag keeps the removal matched to one registration: teardownBindings clears it, so the
    // observer is not removed a second time here.
    if (_observesGeoBounds)
        ibRoutesArrayController->removeObserverContentObjectKeyPath(this, QStringLiteral("geoBounds"));
}

QString RoutesBrowserController::windowNibName() const
{
    return NibName;
}

// Puts the object's address in front of the operation name, giving for instance
// "0x1234_deferredUpdateForSelectedRoute". Two browsers open at once thus have different
// signatures, and closing one does not cancel the other's task. Queuing and cancelling must both
// build the string here.
QString RoutesBrowserController::taskSignature(const QString &operation) const
{
    return QString::asprintf("%p_", static_cast<const void *>(this)) + operation;
}

// ---- The layout ----

void RoutesBrowserController::loadWindow()
{
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("routesBrowserView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Vertical, root);
    // Dragging the divider cannot shrink either table to nothing.
    split->setChildrenCollapsible(false);
    ibRoutesTableView = makeTable(split, QStringLiteral("routesTable"), QAbstractItemView::ExtendedSelection);
    _routeCheckPointsTableView = makeTable(split, QStringLiteral("routeCheckPointsTable"),
                                           QAbstractItemView::SingleSelection);
    split->addWidget(ibRoutesTableView);
    split->addWidget(_routeCheckPointsTableView);
    // Extra height is shared 3 to 2 in favour of the routes: for tables that start at equal
    // heights, 100 more pixels give about 60 to the routes and 40 to the check points.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split);

    using Column = platform::ArrayControllerTableModel::Column;
    _routesTableModel = new platform::ArrayControllerTableModel(
        ibRoutesArrayController,
        {Column{QStringLiteral("name"), localizedStringForKey(QStringLiteral("routeNameColumn")), QStringLiteral("name")},
         Column{QStringLiteral("distance"), localizedStringForKey(QStringLiteral("routeDistanceColumn")), QStringLiteral("distance")}},
        this);
    _routeCheckPointsTableModel = new platform::ArrayControllerTableModel(
        ibRouteCheckPointsController,
        {Column{QStringLiteral("name"), localizedStringForKey(QStringLiteral("checkPointNameColumn")), QStringLiteral("name")},
         Column{QStringLiteral("directionDescription"), localizedStringForKey(QStringLiteral("checkPointDirectionColumn")),
                QStringLiteral("directionDescription")},
         Column{QStringLiteral("distance"), localizedStringForKey(QStringLiteral("checkPointDistanceColumn")), QStringLiteral("distance")}},
        this);
    // The order inside matters. setModel creates the view's selection model, which bindSelection
    // then needs, and it also creates the header sections, without which a resize mode for a
    // single column would have nothing to apply to. The general Stretch mode comes before the
    // exception for the distance column because it overwrites the mode of each section.
    const auto attach = [](QTableView *table, platform::ArrayControllerTableModel *model, int distanceColumn) {
        table->setModel(model);
        model->bindSelection(table->selectionModel());
        table->setItemDelegateForColumn(distanceColumn, new MRDistanceColumnDelegate(table));
        QHeaderView *header = table->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setSectionResizeMode(distanceColumn, QHeaderView::ResizeToContents);
    };
    // The number is the position of "distance" in the column lists above: 1 for routes (name,
    // distance) and 2 for check points (name, direction, distance). Inserting a column before it
    // means changing the number.
    attach(ibRoutesTableView, _routesTableModel, 1);
    attach(_routeCheckPointsTableView, _routeCheckPointsTableModel, 2);
    setCentralWidget(root);
}

void RoutesBrowserController::setupViews()
{
    MRPanelEditorController::setupViews();
    installActionToolbar();
}

// ---- Selection ----

QList<std::shared_ptr<MRRoute>> RoutesBrowserController::selectedRoutes() const
{
    return objectsOfType<MRRoute>(ibRoutesArrayController->selectedObjects());
}

// Answers with a route when exactly one is selected. With none or with several, say three, the
// result is nullptr, and the callers treat both cases as nothing to show, edit or play.
std::shared_ptr<MRRoute> RoutesBrowserController::selectedRoute() const
{
    const auto routes = selectedRoutes();
    return routes.size() == 1 ? routes.first() : nullptr;
}

void RoutesBrowserController::setSelectedRoute(const std::shared_ptr<MRRoute> &route)
{
    // The selection is set even when there is no table yet; the view is needed just for the
    // scrolling below. A null route clears the selection.
    ibRoutesArrayController->setSelectedObjects(route ? platform::ObjectList{route} : platform::ObjectList());
    if (!route || !ibRoutesTableView || !_routesTableModel)
        return;
    // The row is looked up in the arranged list, which is the order the table shows. A route that
    // is not in it gives -1, and the table stays where it is.
    const qsizetype row = ibRoutesArrayController->arrangedObjects().indexOf(route);
    if (row >= 0)
        ibRoutesTableView->scrollTo(_routesTableModel->index(int(row), 0));
}

std::shared_ptr<MRRouteCheckPoint> RoutesBrowserController::selectedRouteCheckPoint() const
{
    const auto checkPoints = objectsOfType<MRRouteCheckPoint>(ibRouteCheckPointsController->selectedObjects());
    return checkPoints.isEmpty() ? nullptr : checkPoints.last();
}

// True for a section or a way point selected in the track network, not in this panel's tables. It
// both enables the merge item and guards the merge itself.
bool RoutesBrowserController::hasSelectedNetworkElement() const
{
    const auto model = modelController();
    return model && (model->selectedSection() || model->selectedWayPoint());
}

// ---- Life cycle ----

void RoutesBrowserController::open(QObject *sender)
{
    // Read before the list loads: the list's first selection (its first route) is remembered
    // in the document at once and would replace the route to come back to.
    const MRRouteDocumentInterfaces document = routeDocument();
    const QString remembered = document ? document.model->lastSelectedRouteIdentifier() : QString();
    MRPanelEditorController::open(sender);
    const auto model = modelController();
    if (model) {
        // Looks the route up again by identifier, since it may have been deleted since it was
        // remembered. If it is not found, the selection made while the list loaded stays.
        if (const auto route = model->routeWithIdentifier(remembered))
            setSelectedRoute(route);
    }
    startEditing();
}

// Makes the map editable and switches its tools to mode 1; finalizeEditing undoes both. A change
// to one of the two methods needs its counterpart in the other, or the map keeps its editing state
// after the panel is done.
void RoutesBrowserController::startEditing()
{
    MRPanelEditorController::startEditing();
    if (MapView *map = mapView())
        map->setEditable(true);
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setModeForMapViewTools(1);
}

void RoutesBrowserController::finalizeEditing()
{
    MRPanelEditorController::finalizeEditing();
    if (MapView *map = mapView())
        map->setEditable(false);
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setModeForMapViewTools(0);
}

bool RoutesBrowserController::commitEditing()
{
    // Both are asked, whatever the first answers.
    const bool routes = commitTableEditing(ibRoutesTableView);
    const bool checkPoints = commitTableEditing(_routeCheckPointsTableView);
    return routes && checkPoints;
}

// Withdraws the queued map update before the base class disposes of the panel. The task also
// checks for a closed or deleted panel itself, so one that is already on its way does nothing.
void RoutesBrowserController::dispose()
{
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        taskSignature(QStringLiteral("deferredUpdateForSelectedRoute")));
    MRPanelEditorController::dispose();
}

// ---- Observation ----

void RoutesBrowserController::setupBindings()
{
    MRPanelEditorController::setupBindings();
    // The callbacks hold a QPointer instead of this, which turns null when the panel is deleted,
    // so a late notification is ignored.
    const QPointer<RoutesBrowserController> weakSelf(this);
    const MRRouteDocumentInterfaces document = routeDocument();
    // This observer comes before those on the panel's own controllers. Its initial report lets the
    // list take over the document's routes, so that the selection observers below start from a
    // filled list.
    if (document && document.model->routesController()) {
        _documentRoutesObserver = HVKeyValueObserver::observerOnObject(document.model->routesController());
        _documentRoutesObserver->observeKeyPath(
            QStringLiteral("arrangedObjects"), HVKeyValueObserverTriggerInitialAndChange,
            [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
            if (weakSelf)
                weakSelf->updateRoutesContent();
        });
    }
    const auto model = modelController();
    // One callback serves sections and way points alike, because a change in either has the same
    // effect here: the merge item has to be validated again.
    const auto networkSelection = [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
        if (weakSelf)
            weakSelf->updateForTrackNetworkSelectionChange(change);
    };
    if (model && model->sectionsController()) {
        _sectionsControllerObserver = HVKeyValueObserver::observerOnObject(model->sectionsController());
        _sectionsControllerObserver->observeKeyPathChangeBlock(QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
                                                               networkSelection);
    }
    if (model && model->wayPointsController()) {
        _wayPointsControllerObserver = HVKeyValueObserver::observerOnObject(model->wayPointsController());
        _wayPointsControllerObserver->observeKeyPathChangeBlock(QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
                                                                networkSelection);
    }
    _routesControllerObserver = HVKeyValueObserver::observerOnObject(ibRoutesArrayController);
    _routesControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            if (weakSelf)
                weakSelf->updateForRouteSelectionChange(change);
        });
    _routeCheckPointsControllerObserver = HVKeyValueObserver::observerOnObject(ibRouteCheckPointsController);
    _routeCheckPointsControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            if (weakSelf)
                weakSelf->updateForRouteCheckPointSelectionChange(change);
        });
    // Watches the bounds of the routes in the list, not the list itself. Changed bounds mean a
    // changed course, and the check points shown for it are then read anew.
    ibRoutesArrayController->addObserverContentObjectKeyPath(
        this, QStringLiteral("geoBounds"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
            if (weakSelf)
                weakSelf->updateForRouteGeoBoundsChange();
        });
    _observesGeoBounds = true;
}

void RoutesBrowserController::teardownBindings()
{
    // Goes over the addresses of the members, so that reset() empties the members themselves and
    // not copies. The destructor relies on finding them null.
    for (auto *observer : {&_sectionsControllerObserver, &_wayPointsControllerObserver, &_routesControllerObserver,
                           &_routeCheckPointsControllerObserver, &_documentRoutesObserver}) {
        if (*observer) {
            (*observer)->dispose();
            observer->reset();
        }
    }
    if (_observesGeoBounds)
        ibRoutesArrayController->removeObserverContentObjectKeyPath(this, QStringLiteral("geoBounds"));
    _observesGeoBounds = false;
    if (_routesTableModel)
        _routesTableModel->unbind();
    if (_routeCheckPointsTableModel)
        _routeCheckPointsTableModel->unbind();
    // Comes after the observers and the table models have been detached, so that disposing the
    // controller does not call back into a panel that is being taken down.
    ibRoutesArrayController->dispose();
    MRPanelEditorController::teardownBindings();
}

// Copies the document's routes, in the document's order, into the panel's own controller. The
// panel keeps a separate controller so that its table can hold its own selection, which is passed
// back in updateForRouteSelectionChange.
void RoutesBrowserController::updateRoutesContent()
{
    const MRRouteDocumentInterfaces document = routeDocument();
    if (!document || !document.model->routesController())
        return;
    ibRoutesArrayController->setContent(document.model->routesController()->arrangedObjects());
}

// The toolbar asks validateUserInterfaceItem for the state of its items. Nothing happens while
// there is no toolbar yet.
void RoutesBrowserController::updateSelectionBindings()
{
    if (HVActionToolbar *toolbar = toolbarView())
        toolbar->validateToolbarItems();
}

void RoutesBrowserController::reloadRouteCheckPoints()
{
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto route = selectedRoute();
    // Stays empty without a document or without exactly one selected route, and is set all the
    // same, so that check points of the previous route do not remain in the table.
    platform::ObjectList checkPoints;
    if (document && route) {
        for (const auto &checkPoint : document.model->localizedArrangedCheckPointsForRoute(route, false))
            checkPoints.append(checkPoint);
    }
    ibRouteCheckPointsController->setContent(checkPoints);
}

// The central reaction to a new selection. With one consistent route it is remembered and
// previewed; otherwise both previews are cleared, while the remembered identifier keeps its last
// value, so reopening the browser can still return to that route.
void RoutesBrowserController::updateForRouteSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    reloadRouteCheckPoints();
    const QPointer<RoutesBrowserController> weakSelf(this);
    // Moving the map is left to a later turn of the main queue, after the previews below have been
    // set. The task reads the selection when it runs, so it follows the selection of that moment
    // and not the one that queued it.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("deferredUpdateForSelectedRoute")),
                                                      0.0, [weakSelf] {
                                                          if (weakSelf && !weakSelf->isClosed())
                                                              weakSelf->deferredUpdateForSelectedRoute();
                                                      });
    updateSelectionBindings();

    const MRRouteDocumentInterfaces document = routeDocument();
    MapView *map = mapView();
    std::shared_ptr<MRRoute> route = selectedRoute();
    // A route that is not consistent is no route to show or remember.
    if (route && !route->validateForConsistency())
        route.reset();
    if (route) {
        if (document)
            document.model->setLastSelectedRouteIdentifier(route->identifier());
        // The map's own preview gets a route just when there is something to draw: an empty route
        // or one without coordinates clears it instead. The document is given the route in either
        // case.
        if (map)
            map->preview().setPreviewRoute(!route->isEmpty() && route->hasCoordinates() ? route : nullptr);
        if (document)
            document.map->setPreviewRoute(route);
    } else {
        if (document)
            document.map->setPreviewRoute(nullptr);
        if (map)
            map->preview().setPreviewRoute(nullptr);
    }
    // Mirrors the whole selection, not just the single route: with two rows selected the previews
    // are empty, yet the document's controller receives both routes. Document commands that take
    // no route argument can then act on the same choice.
    if (document && document.model->routesController())
        document.model->routesController()->setSelectedObjects(ibRoutesArrayController->selectedObjects());
}

void RoutesBrowserController::deferredUpdateForSelectedRoute()
{
    MapView *map = mapView();
    if (!map)
        return;
    map->routeFollower().updateForSelectedRoute(true);
    // selectedRoute() may be nullptr here, when none or several routes are selected at the time
    // the task runs.
    map->routeFollower().focusOnRoute(selectedRoute());
}

void RoutesBrowserController::updateForRouteCheckPointSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    const auto checkPoint = selectedRouteCheckPoint();
    const MRRouteDocumentInterfaces document = routeDocument();
    // Losing the selection, as when the check points are reloaded, starts no animation; a selected
    // check point is required.
    if (document && checkPoint)
        document.map->animateFromRouteCheckPoint(checkPoint);
}

void RoutesBrowserController::updateForRouteGeoBoundsChange()
{
    reloadRouteCheckPoints();
}

void RoutesBrowserController::updateForTrackNetworkSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    updateSelectionBindings();
}

// ---- Action toolbar ----

void RoutesBrowserController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    if (!toolbar)
        return;
    const MRRouteDocumentInterfaces document = routeDocument();
    platform::Bundle *bundle = &platform::Bundle::named(QStringLiteral("Moravel"));
    // Label, tool tip and image are passed as keys and resolved here, so the calls below stay a
    // plain table. The order of the calls is the order of the items in the toolbar.
    const auto addItem = [this, toolbar, bundle](const QString &identifier, const QString &label,
                                                 const QString &toolTip, const QString &image,
                                                 const platform::ActionTarget &target, const QString &action) {
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(identifier);
        item->setLabel(HVStringLocalizer::localize(label, this));
        item->setToolTip(HVStringLocalizer::localize(toolTip, this));
        item->setImage(UXKit::imageNamed(image, bundle));
        item->setTarget(target);
        item->setAction(action);
        toolbar->addItem(item);
    };
    // Items for creating a route and showing details are aimed at the document, the others added
    // through addItem at this panel. Without a document the target is left empty. The casts settle
    // which base class the target is built from.
    const platform::ActionTarget documentTarget =
        document ? platform::ActionTarget(static_cast<platform::Object *>(document.document)) : platform::ActionTarget();
    const platform::ActionTarget panel(static_cast<QObject *>(this));
    addItem(QStringLiteral("newRoute"), QStringLiteral("newRoute"), QStringLiteral("newRouteToolTip"),
            QStringLiteral("toolbarNewRoute"), documentTarget, QStringLiteral("showRouteEditorDefaultPane:"));
    addItem(QStringLiteral("modifyRoute"), QStringLiteral("modifyRoute"), QStringLiteral("modifyRouteToolTip"),
            QStringLiteral("actionToolsEdit"), panel, QStringLiteral("editSelection:"));
    addItem(QStringLiteral("delete"), QStringLiteral("delete"), QStringLiteral("deleteToolTip"),
            QStringLiteral("actionToolsDelete"), panel, QStringLiteral("deleteSelection:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemSpace());
    addItem(QStringLiteral("addActivity"), QStringLiteral("addActivity"), QStringLiteral("addActivityToolTip"),
            QStringLiteral("actionToolsAddActivity"), panel, QStringLiteral("addActivityFromRoute:"));
    addItem(QStringLiteral("mergeTrack"), QStringLiteral("mergeSelection"), QStringLiteral("mergeSelectionToolTip"),
            QStringLiteral("actionToolsMerge"), panel, QStringLiteral("mergeSelectedNetworkElement:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("playbackCourse"), QStringLiteral("playbackCourse"), QStringLiteral("playbackCourseToolTip"),
            QStringLiteral("actionToolsPlayback"), panel, QStringLiteral("playbackCourse:"));
    addItem(QStringLiteral("exportToGoogleEarth"), QStringLiteral("toolBarExportToGoogleEarthLabel"),
            QStringLiteral("toolBarExportToGoogleEarthToolTip"), QStringLiteral("toolBarExportToGoogleEarth"), panel,
            QStringLiteral("sendCourseToGoogleEarth:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("details"), QStringLiteral("toolbarInfo"), QStringLiteral("toolbarInfoToolTip"),
            QStringLiteral("toolbarInfo"), documentTarget, QStringLiteral("showInfoPane:"));
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}

// Decides per action name whether an item is enabled. Deleting works on several routes and asks
// the controller; the actions on a single route need exactly one, so selecting two disables them.
// An action not named here is reported as disabled, so a new panel action needs an entry.
bool RoutesBrowserController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    if (!item)
        return false;
    const QString &action = item->action();
    if (action == QLatin1String("deleteSelection:"))
        return ibRoutesArrayController->canRemove();
    if (action == QLatin1String("playbackCourse:") || action == QLatin1String("sendCourseToGoogleEarth:")
        || action == QLatin1String("editSelection:") || action == QLatin1String("openTrackInspector:")
        || action == QLatin1String("addActivityFromRoute:"))
        return selectedRoutes().size() == 1;
    if (action == QLatin1String("mergeSelectedNetworkElement:"))
        return hasSelectedNetworkElement();
    return false;
}

// ---- Actions ----

void RoutesBrowserController::deleteSelection(QObject *)
{
    // Takes the whole selection, which may be several routes, and deletes it through the model so
    // that it can be undone. The table is not changed here; it follows when the document's list
    // changes.
    const platform::ObjectList routes = ibRoutesArrayController->selectedObjects();
    const auto model = modelController();
    if (model && !routes.isEmpty())
        model->undoableDeleteObjects(routes);
}

void RoutesBrowserController::editSelection(QObject *sender)
{
    const MRRouteDocumentInterfaces document = routeDocument();
    // Just the sender is passed on, not the route. The selection was already mirrored into the
    // document's controller by updateForRouteSelectionChange.
    if (document && selectedRoute())
        document.window->editRoute(sender);
}

void RoutesBrowserController::openTrackInspector(QObject *sender)
{
    const platform::ActionTarget delegate(platform::Application::delegate());
    // The application's delegate is asked first whether it knows the action, so without a delegate
    // or without support for it nothing happens.
    if (delegate && delegate.respondsToAction(QStringLiteral("showTrackEditorPanel:")))
        delegate.performAction(QStringLiteral("showTrackEditorPanel:"), sender);
}

void RoutesBrowserController::addActivityFromRoute(QObject *sender)
{
    const auto route = selectedRoute();
    const auto diaryWindow = MRRouteActivityAdding::shared();
    // No single selected route or no diary window means there is nothing to do, and no error is
    // shown. An error is presented just when the diary window was asked and reported failure.
    if (!route || !diaryWindow)
        return;
    platform::Error error;
    if (!diaryWindow->addActivityFromRoute(route, sender, &error))
        presentError(error);
}

void RoutesBrowserController::mergeSelectedNetworkElement(QObject *sender)
{
    const auto model = modelController();
    // Checked again although the toolbar item is validated, because the action can also be reached
    // by name. Here the user gets an error message instead of silence.
    if (!model || !hasSelectedNetworkElement()) {
        presentError(errorWithDescription(QStringLiteral("cannotMergeTrack"), QStringLiteral("requiresValidElement")));
        return;
    }
    // Both are read into locals before the merge panel opens, since the selection is set again
    // from them afterwards. One of the two may be null, and setting it then leaves that kind
    // unselected.
    const auto section = model->selectedSection();
    const auto wayPoint = model->selectedWayPoint();
    if (section)
        section->touchModificationDate();
    // Showing the merge panel closes this browser: nothing of it is used afterwards.
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->showMapModelMergePanelController(sender);
    model->setSelectedSection(section);
    model->setSelectedWayPoint(wayPoint);
}

void RoutesBrowserController::playbackCourse(QObject *)
{
    const auto route = selectedRoute();
    // Needs both a map and exactly one selected route; otherwise the call has no effect.
    if (MapView *map = mapView(); map && route)
        map->trackAnimations().animateAlongRoute(route);
}

void RoutesBrowserController::sendCourseToGoogleEarth(QObject *)
{
    const auto route = selectedRoute();
    // The export itself is done by the document's window. Unlike editRoute, it receives the route
    // directly, so it does not depend on the mirrored selection.
    if (const MRRouteDocumentInterfaces document = routeDocument(); document && route)
        document.window->sendRouteToGoogleEarth(route);
}
