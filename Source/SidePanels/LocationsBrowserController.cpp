/*
 * Runs a side panel that lists the route document's way points by their distance from an origin
 * held in the model. The panel keeps its own array controller, filled from the document's, and
 * observes both: document changes queue a reload, and a selection change sets the model's
 * selection, scrolls the map and moves the origin, which changes the order. reloadData switches
 * binding handling off while it sorts and restores the selection, so that its own changes are not
 * taken for the user's. The map refers to the panel without owning it, so teardownBindings and the
 * destructor both take that reference back.
 */
#include "LocationsBrowserController.h"

#include "Converter/MRGPXExchange.h"
#include "Workouts/MRImportResult.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "GeoFormatter.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTouch.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "Image+UXKit.h"
#include "LocalizedDistanceFormatter.h"
#include "MRModelController.h"
#include "MRWayPoint.h"
#include "MigrationUtilities.h"

#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ObservationInfo.h"
#include "Platform/Store/SortDescriptor.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace LocationsBrowserControllerFile {


// These strings tie registerAction, the toolbar items and validateAction together, so all three
// must use the same constants. ShowInfoPaneAction is not registered by this panel, because its
// toolbar item targets the document.
const QString AddWayPointAction = QStringLiteral("addWayPoint:");
const QString RemoveSelectedWayPointAction = QStringLiteral("removeSelectedWayPoint:");
const QString ImportWayPointsAction = QStringLiteral("importWayPoints:");
const QString ZoomToSelectionAction = QStringLiteral("zoomToSelection:");
const QString ZoomToAllAction = QStringLiteral("zoomToAll:");
const QString ShowInfoPaneAction = QStringLiteral("showInfoPane:");
// The merge option of way points imported here: they are added, not merged into the network.
constexpr unsigned long ImportMergeOptions = 4;

QImage pinImage(const QString &name)
{
    // The first size the icon reports is used. An icon that reports no sizes is asked for 20 by 32
    // instead, and one with no image at all yields a null image.
    const QIcon icon = UXKit::imageNamed(name, &platform::Bundle::named(QStringLiteral("Moravel")));
    const QList<QSize> sizes = icon.availableSizes();
    return icon.pixmap(sizes.isEmpty() ? QSize(20, 32) : sizes.constFirst()).toImage();
}

} // namespace LocationsBrowserControllerFile

using namespace LocationsBrowserControllerFile;

LocationsBrowserController::LocationsBrowserController(HVWindowControllerDelegate *delegate)
    : MRPanelEditorController(delegate)
    , _ibWayPointsArrayController(std::make_shared<HVExtendedArrayController>(platform::ObjectList()))
{
    // The list selects what the user or the model selects, nothing of its own accord.
    _ibWayPointsArrayController->setAvoidsEmptySelection(false);
    _ibWayPointsArrayController->setSelectsInsertedObjects(false);
    registerAction(AddWayPointAction, [this](QObject *sender) { addWayPoint(sender); });
    registerAction(RemoveSelectedWayPointAction, [this](QObject *sender) { removeSelectedWayPoint(sender); });
    registerAction(ImportWayPointsAction, [this](QObject *sender) { importWayPoints(sender); });
    registerAction(ZoomToSelectionAction, [this](QObject *sender) { zoomToSelection(sender); });
    registerAction(ZoomToAllAction, [this](QObject *sender) { zoomToAll(sender); });
}

LocationsBrowserController::~LocationsBrowserController()
{
    // The signature contains this object's address, which a later panel may be given again, so no
    // task may stay queued under it.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature(QStringLiteral("reloadData")));
    // The map holds this panel as its interaction delegate without owning it.
    if (_drivenMapView
        && _drivenMapView->modeState().interactionModeDelegate().get()
            == static_cast<MapViewInteractionDelegate *>(this))
        _drivenMapView->modeState().setInteractionModeDelegate(nullptr);
    // Markers are matched by the bare address of the panel. The cast must start from the same
    // class as in makeMapPinForWayPoint, since with several base classes the address of a base
    // part can differ.
    if (_drivenMapView)
        _drivenMapView->markers().removeMarkersWithContext(static_cast<const void *>(this));
    // teardownBindings resets both observers, so these two steps only act on a panel that goes
    // without a teardown.
    if (_documentWayPointObserver)
        _documentWayPointObserver->dispose();
    if (_wayPointsArrayControllerObserver)
        _wayPointsArrayControllerObserver->dispose();
}

std::shared_ptr<LocationsBrowserController> LocationsBrowserController::browserWithDelegate(
    HVWindowControllerDelegate *delegate)
{
    return std::make_shared<LocationsBrowserController>(delegate);
}

QString LocationsBrowserController::taskSignature(const QString &operation) const
{
    // The address makes the signature unique among living panels, so cancelling one panel's reload
    // leaves another's queued.
    return QString::asprintf("%p_", static_cast<const void *>(this)) + operation;
}

// ---- The panel's views ("LocationsBrowser") ----

void LocationsBrowserController::loadWindow()
{
    auto *content = new QWidget(this);
    content->setObjectName(NibName);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *table = new QTableView(content);
    // setupViews finds the table by this object name, so the two places must use the same
    // identifier.
    table->setObjectName(TableViewIdentifier);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    layout->addWidget(table, 1);
    setCentralWidget(content);
}

void LocationsBrowserController::setupViews()
{
    MRPanelEditorController::setupViews();
    _ibWayPointsTableView = contentView() ? contentView()->findChild<QTableView *>(TableViewIdentifier) : nullptr;
    if (!HVAssertNotNil(_ibWayPointsTableView.data()))
        return;
    // An aliasing pointer built on an empty one shares no ownership. The table model therefore
    // does not keep the array controller alive, which lives only as long as the panel's own member
    // holds it. teardownBindings unbinds the model to end this use.
    const std::shared_ptr<platform::ArrayController> rows(std::shared_ptr<platform::ArrayController>(),
                                                          _ibWayPointsArrayController.get());
    _tableModel = new platform::ArrayControllerTableModel(
        rows,
        // The distance, which orders the list, stands next to the name, where the narrow panel
        // still shows it.
        {{NameColumnIdentifier, localizedStringForKey(NameColumnIdentifier), QStringLiteral("name"), false},
         {DistanceColumnIdentifier, localizedStringForKey(DistanceColumnIdentifier), QStringLiteral("distanceToOrigin"),
          false},
         {LatitudeColumnIdentifier, localizedStringForKey(LatitudeColumnIdentifier), QStringLiteral("latitude"), false},
         {LongitudeColumnIdentifier, localizedStringForKey(LongitudeColumnIdentifier), QStringLiteral("longitude"), false}},
        _ibWayPointsTableView);
    _ibWayPointsTableView->setModel(_tableModel);
    // setModel gives the view a new selection model, so the binding must come after it. Bound
    // earlier, it would follow a selection model the table no longer uses.
    _tableModel->bindSelection(_ibWayPointsTableView->selectionModel());
    for (int column = 0; column < _tableModel->columnCount(); ++column)
        platform::TableColumnCell::dataCell(_ibWayPointsTableView, column)->setControlSize(platform::ControlSize::Small);
    // Columns are looked up by identifier, so the formatters stay with their values if the column
    // order above changes. Only the stretched column below is addressed by position.
    platform::TableColumnCell::dataCell(_ibWayPointsTableView, _tableModel->columnWithIdentifier(LatitudeColumnIdentifier))
        ->setFormatter(GeoFormatter::geoFormatterWithCardinalType(GeoFormatter::CardinalLatitude));
    platform::TableColumnCell::dataCell(_ibWayPointsTableView, _tableModel->columnWithIdentifier(LongitudeColumnIdentifier))
        ->setFormatter(GeoFormatter::geoFormatterWithCardinalType(GeoFormatter::CardinalLongitude));
    platform::TableColumnCell::dataCell(_ibWayPointsTableView, _tableModel->columnWithIdentifier(DistanceColumnIdentifier))
        ->setFormatter(LocalizedDistanceFormatter::localizedDistanceFormatter());
    QHeaderView *header = _ibWayPointsTableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 0 is the name and takes the width the other columns leave. This must follow the call
    // for all sections, which would otherwise reset it to fit its contents.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Columns fit the rows around the visible ones: measuring a thousand rows' texts on every
    // reload (each origin move) cost more than the sort.
    header->setResizeContentsPrecision(64);
}

void LocationsBrowserController::open(QObject *sender)
{
    MRPanelEditorController::open(sender);
    if (MapView *map = mapView()) {
        // The map is remembered because teardown and destruction must reach the one this panel
        // registered with, even when mapView() no longer returns it.
        _drivenMapView = map;
        // The pointer owns nothing, so the map does not keep the panel alive. The cast selects the
        // delegate base, and the later checks compare against that same address before clearing
        // it.
        map->modeState().setInteractionModeDelegate(std::shared_ptr<MapViewInteractionDelegate>(
            std::shared_ptr<void>(), static_cast<MapViewInteractionDelegate *>(this)));
        // The origin starts at the map's centre and has to be set before the reload below, which
        // sorts by the distance to it.
        if (const auto model = modelController())
            model->setOriginGeoPoint(map->centerGeoPoint());
    }
    if (const auto model = modelController())
        model->setSelectionToNone();
    // The order follows the new origin.
    reloadData();
    installActionToolbar();
}

void LocationsBrowserController::setupBindings()
{
    MRPanelEditorController::setupBindings();
    const MRRouteDocumentInterfaces document = routeDocument();
    if (!document) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.document != nil");
        return;
    }
    // The observer blocks hold a weak pointer, so a notice that arrives after the panel has gone
    // does nothing.
    const QPointer<LocationsBrowserController> weakSelf(this);
    const auto &documentWayPoints = document.model->wayPointsController();
    // The list is filled before the observers start. Their initial notice only queues a delayed
    // reload, so the rows would otherwise appear late.
    updateContentFromDocument();
    if (documentWayPoints) {
        _documentWayPointObserver = HVKeyValueObserver::observerOnObject(documentWayPoints);
        // The count reports way points that come and go. Renaming leaves it unchanged, which is
        // why the names are observed separately below.
        _documentWayPointObserver->observeKeyPath(QStringLiteral("arrangedObjects.@count"), HVKeyValueObserverTriggerInitialAndChange,
                                                  [weakSelf](const auto &...) {
                                                      if (weakSelf)
                                                          weakSelf->updateForWayPointsContentChange();
                                                  });
        documentWayPoints->addObserverContentObjectKeyPath(
            this, QStringLiteral("name"), HVKeyValueObserverTriggerInitialAndChange,
            [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
                if (weakSelf)
                    weakSelf->updateForWayPointsContentChange();
            });
        // Records that the name observer was added, so that teardownBindings removes it only when
        // there is one.
        _observesDocumentWayPointNames = true;
    }
    // Ascending order puts the way point nearest to the origin first. A selected way point becomes
    // the origin, gets distance 0 and so moves to the top.
    _ibWayPointsArrayController->setSortDescriptors({platform::SortDescriptor(QStringLiteral("distanceToOrigin"), true)});
    _ibWayPointsArrayController->rearrangeObjects();
    // Every way point is listed, named or not: an unnamed one hidden here could be neither found
    // nor removed. The kit's controller hides unnamed objects whenever a name filter is set, so
    // the list sets none.
    _wayPointsArrayControllerObserver = HVKeyValueObserver::observerOnObject(_ibWayPointsArrayController);
    _wayPointsArrayControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            if (weakSelf)
                weakSelf->updateForWayPointsSelectionChange(change);
        });
}

void LocationsBrowserController::teardownBindings()
{
    if (_documentWayPointObserver) {
        _documentWayPointObserver->dispose();
        _documentWayPointObserver.reset();
    }
    if (_observesDocumentWayPointNames) {
        // Cleared before the removal, so a second teardown does not try to remove the observer
        // again.
        _observesDocumentWayPointNames = false;
        if (const MRRouteDocumentInterfaces document = routeDocument()) {
            if (const auto &documentWayPoints = document.model->wayPointsController())
                documentWayPoints->removeObserverContentObjectKeyPath(this, QStringLiteral("name"));
        }
    }
    if (_wayPointsArrayControllerObserver) {
        _wayPointsArrayControllerObserver->dispose();
        _wayPointsArrayControllerObserver.reset();
    }
    MapView *map = mapView() ? mapView() : _drivenMapView.data();
    // The delegate is cleared only while it is still this panel. If another object has taken over
    // the map's interaction since, it must keep it.
    if (map && map->modeState().interactionModeDelegate().get() == static_cast<MapViewInteractionDelegate *>(this))
        map->modeState().setInteractionModeDelegate(nullptr);
    // A reload still queued would otherwise run against a table that has lost its model.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature(QStringLiteral("reloadData")));
    // The table lets go of the model before the model is unbound, so the view does not ask an
    // unbound model for rows.
    if (_ibWayPointsTableView)
        _ibWayPointsTableView->setModel(nullptr);
    if (_tableModel)
        _tableModel->unbind();
    MRPanelEditorController::teardownBindings();
}

void LocationsBrowserController::updateContentFromDocument()
{
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto &documentWayPoints = document ? document.model->wayPointsController() : nullptr;
    if (!documentWayPoints)
        return;
    const platform::ObjectList wanted = documentWayPoints->content().value_or(platform::ObjectList());
    // Missing content counts as an empty list on both sides. The content is replaced only when the
    // lists differ, so a reload caused by a moved origin just sorts again.
    if (_ibWayPointsArrayController->content().value_or(platform::ObjectList()) != wanted)
        _ibWayPointsArrayController->setContent(wanted);
}

// ---- The list ----

QList<LocationsBrowserController::WayPointPtr> LocationsBrowserController::selectedWayPoints() const
{
    QList<WayPointPtr> wayPoints;
    // The result keeps the controller's order, and objects that are not way points are left out.
    // Callers take the last element as the current way point, so this order matters to them.
    for (const auto &object : _ibWayPointsArrayController->selectedObjects()) {
        if (auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(object))
            wayPoints.append(wayPoint);
    }
    return wayPoints;
}

QList<LocationsBrowserController::WayPointPtr> LocationsBrowserController::arrangedWayPoints() const
{
    QList<WayPointPtr> wayPoints;
    for (const auto &object : _ibWayPointsArrayController->arrangedObjects()) {
        if (auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(object))
            wayPoints.append(wayPoint);
    }
    return wayPoints;
}

void LocationsBrowserController::scheduleReloadData(double delay)
{
    const QPointer<LocationsBrowserController> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("reloadData")), delay, [weakSelf] {
        // The panel may have been closed or deleted during the delay, so both are checked when the
        // task runs and not when it is queued.
        if (weakSelf && !weakSelf->isClosedOrCanceled())
            weakSelf->reloadData();
    });
}

void LocationsBrowserController::reloadData()
{
    // While this is off, the selection and content handlers return at once. Otherwise restoring
    // the selection below would select the way point again, move the origin and queue another
    // reload. An early return added before the last line would leave the handlers switched off.
    setShouldHandleBindingChange(false);
    updateContentFromDocument();
    // The selection is kept as objects because sorting moves the rows. If row 7 is selected and
    // becomes the origin, its way point moves to row 0, and restoring index 7 would select a
    // different one.
    const platform::ObjectList selected = _ibWayPointsArrayController->selectedObjects();
    _ibWayPointsArrayController->rearrangeObjects();
    _ibWayPointsArrayController->setSelectedObjects(selected);
    if (_ibWayPointsTableView) {
        _ibWayPointsTableView->viewport()->update();
        // With several rows selected, the table scrolls to the first index. Without a selection it
        // stays where it is.
        const auto &indexes = _ibWayPointsArrayController->selectionIndexes();
        if (!indexes.isEmpty() && _tableModel)
            _ibWayPointsTableView->scrollTo(_tableModel->index(int(indexes.constFirst()), 0));
    }
    setShouldHandleBindingChange(true);
}

// ---- Selection ----

void LocationsBrowserController::updateForWayPointsSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    if (!shouldHandleBindingChange(nullptr))
        return;
    // Of several selected way points the last one counts as current. It drives the model's
    // selection, the map and the origin.
    const auto selected = selectedWayPoints();
    const WayPointPtr wayPoint = selected.isEmpty() ? nullptr : selected.constLast();
    selectWayPoint(wayPoint);
    // Without a selection the origin is all zero, which makes every distance 0.
    updateOriginGeoPoint(wayPoint ? wayPoint->geoPosition() : GeoPoint{});
}

void LocationsBrowserController::selectWayPoint(const WayPointPtr &wayPoint)
{
    // A repeated notice for the same way point ends here, without scrolling the map or queuing a
    // reload. Two null pointers compare equal too, so clearing an empty selection does nothing.
    if (wayPoint == _lastWayPointSelection)
        return;
    if (const auto model = modelController()) {
        // The model's selection is emptied first, so whatever else was selected goes as well. A
        // null way point then leaves nothing selected, and the map does not move.
        model->setSelectionToNone();
        model->setSelectedWayPoint(wayPoint);
    }
    if (wayPoint) {
        if (MapView *map = mapView())
            map->scrollToCenterGeoPoint(wayPoint->geoPosition(), true);
    }
    // The reload is queued, not run at once, because updateForWayPointsSelectionChange moves the
    // origin only after this call. Sorting here would still use the old distances.
    scheduleReloadData(SelectionReloadDelay);
    _lastWayPointSelection = wayPoint;
}

void LocationsBrowserController::updateForLocationsSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    if (!shouldHandleBindingChange(nullptr))
        return;
    const auto selected = selectedWayPoints();
    const WayPointPtr wayPoint = selected.isEmpty() ? nullptr : selected.constLast();
    // Only a way point that differs from the last one touches the markers, the map and the origin.
    // The last selection is stored in either case, so choosing A, then nothing, then A again acts
    // on A twice.
    if (wayPoint && wayPoint != _lastWayPointSelection) {
        selectMarkerForWayPoint(wayPoint);
        if (MapView *map = mapView())
            map->scrollGeoPointToVisible(wayPoint->geoPosition(), true);
        updateOriginGeoPoint(wayPoint->geoPosition());
        scheduleReloadData(SelectionReloadDelay);
    }
    _lastWayPointSelection = wayPoint;
    validateActionToolbar();
}

void LocationsBrowserController::updateForWayPointsContentChange()
{
    if (!shouldHandleBindingChange(nullptr))
        return;
    // The reload is queued so that it runs after the notice now being delivered, and not while the
    // document's controller is still changing.
    scheduleReloadData(ContentReloadDelay);
}

void LocationsBrowserController::updateOriginGeoPoint(const GeoPoint &origin)
{
    if (!shouldHandleBindingChange(nullptr))
        return;
    if (const auto model = modelController())
        model->setOriginGeoPoint(origin);
    // The distances are computed: their column and the order learn of the move from this notice.
    const QString key = QStringLiteral("distanceToOrigin");
    // Ten thousand notices nobody would hear are skipped: the list's own reload re-sorts.
    if (platform::ObservationInfo::registrationCountOfKey(key).load(std::memory_order_relaxed) == 0)
        return;
    for (const auto &wayPoint : _ibWayPointsArrayController->arrangedObjects()) {
        wayPoint->willChangeValueForKey(key);
        wayPoint->didChangeValueForKey(key);
    }
}

// ---- Actions ----

void LocationsBrowserController::addWayPoint(QObject *)
{
    MapView *map = mapView();
    const auto model = modelController();
    if (!map || !model)
        return;
    // The map's last point is the default, and the position of the last selected way point takes
    // precedence over it. Whichever is used must pass the validity check before anything is added.
    GeoPoint position = map->lastGeoPoint();
    const auto selected = selectedWayPoints();
    if (!selected.isEmpty())
        position = selected.constLast()->geoPosition();
    if (!HVIsValidGeoPoint(position))
        return;
    WayPointPtr wayPoint = model->undoableAddWayPointAtGeoPoint(position, HVStringLocalizer::localize(QStringLiteral("noName"), this));
    // When the model adds nothing, the way point already at that position is looked up, so the
    // action selects the existing one. If that is missing too, the model's selection becomes
    // empty.
    if (!wayPoint)
        wayPoint = model->wayPointAtGeoPoint(position);
    model->setSelectedWayPoint(wayPoint);
    if (wayPoint)
        map->setNeedsDisplayWayPoint(wayPoint);
    map->updateBackgroundMap(true);
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->showInfoPane(nullptr);
}

void LocationsBrowserController::removeSelectedWayPoint(QObject *)
{
    const auto model = modelController();
    if (!model)
        return;
    // Removed from the network as one undoable step, as every deletion of the document is; the
    // list follows the document's way points.
    const auto selected = selectedWayPoints();
    // The model is asked about each way point separately. With three selected and one refused, the
    // other two are deleted and the third stays. If all are refused, the method returns before any
    // undoable step is made.
    platform::ObjectList removable;
    for (const auto &wayPoint : selected) {
        if (model->canRemoveWayPoint(wayPoint.get()))
            removable.append(wayPoint);
    }
    if (removable.isEmpty())
        return;
    model->undoableDeleteObjects(removable);
    // The rows go from the panel's own list at once, without waiting for the delayed reload that
    // follows the document's change.
    _ibWayPointsArrayController->removeObjects(removable);
}

void LocationsBrowserController::importWayPoints(QObject *)
{
    const MRRouteDocumentInterfaces document = routeDocument();
    auto *dialog = new QFileDialog(document ? document.window->documentWindow() : nullptr);
    // open() returns immediately, so the dialog has to outlive this method. It lives on the heap
    // and deletes itself when closed. Cancelling emits no fileSelected, so nothing is imported
    // then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("GPX (*.gpx)"));
    dialog->setWindowModality(Qt::WindowModal);
    const QPointer<LocationsBrowserController> weakSelf(this);
    QObject::connect(dialog, &QFileDialog::fileSelected, this, [weakSelf](const QString &path) {
        if (weakSelf)
            weakSelf->importWayPointsFromFile(path);
    });
    dialog->open();
}

bool LocationsBrowserController::importWayPointsFromFile(const QString &filename)
{
    // Only a null string is rejected here. An empty but non-null name goes on to the reader.
    if (filename.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for filename != nil");
        return false;
    }
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto model = modelController();
    const std::optional<MRImportResult> read = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithFile(filename);
    QList<WayPointPtr> wayPoints;
    if (read) {
        // Way points come first and lap points after them. A file with 3 way points and 2 lap
        // points gives 5 entries, and the last lap point is the one selected below.
        wayPoints = read->waypoints;
        if (!read->lappoints.isEmpty()) {
            QList<WayPointPtr> lapPoints;
            for (const auto &point : read->lappoints) {
                if (auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(point))
                    lapPoints.append(wayPoint);
            }
            // Names are set while the lap points are still in a list of their own, so the file's
            // ordinary way points keep theirs.
            MRGPXExchange::sharedInstance().setNamesForLapPoints(lapPoints);
            wayPoints += lapPoints;
        }
    }
    if (wayPoints.isEmpty() || !document || !model) {
        showImportFailure();
        return false;
    }
    // A fresh result that carries only the way points goes to the document, so whatever else was
    // read from the file is not merged.
    MRImportResult onlyWayPoints;
    onlyWayPoints.waypoints = wayPoints;
    if (!document.model->importAndMergeElementsWithDict(onlyWayPoints, ImportMergeOptions)) {
        showImportFailure();
        return false;
    }
    // Selecting scrolls the map to the last way point, and the zoom that follows then brings all
    // the imported ones into view. In the opposite order the scroll would move the map off the
    // zoomed area.
    selectWayPoint(wayPoints.constLast());
    // Lists of derived and base pointers are unrelated types, so the elements are converted one by
    // one for the bounds call.
    QList<std::shared_ptr<MRTrackPoint>> points(wayPoints.cbegin(), wayPoints.cend());
    if (MapView *map = mapView())
        map->zoomToGeoRect(model->geoBoundsForTrackPoints(points), true);
    reloadData();
    return true;
}

void LocationsBrowserController::showImportFailure()
{
    HVRunAlert(QStringLiteral("noImportElements"), QStringLiteral("MyDocument"), nullptr);
}

void LocationsBrowserController::zoomToWayPoints(const QList<WayPointPtr> &wayPoints)
{
    MapView *map = mapView();
    if (!map)
        return;
    GeoRect bounds = HVZeroGeoRect;
    for (const auto &wayPoint : wayPoints)
        bounds = HVUnionGeoRect(bounds, wayPoint->geoBounds());
    map->zoomToGeoRect(bounds, false);
}

void LocationsBrowserController::zoomToSelection(QObject *)
{
    zoomToWayPoints(selectedWayPoints());
}

void LocationsBrowserController::zoomToAll(QObject *)
{
    zoomToWayPoints(arrangedWayPoints());
}

// Each zoom is enabled only when it has something to show. With an empty list, zoomToWayPoints
// would hand the map the unchanged zero rectangle. An action not named here counts as disabled.
bool LocationsBrowserController::validateAction(const QString &action) const
{
    if (action == ZoomToSelectionAction)
        return !_ibWayPointsArrayController->selectionIndexes().isEmpty();
    if (action == ZoomToAllAction)
        return !_ibWayPointsArrayController->arrangedObjects().isEmpty();
    return action == AddWayPointAction || action == LocationsBrowserControllerFile::ShowInfoPaneAction;
}

bool LocationsBrowserController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    return item && validateAction(item->action());
}

void LocationsBrowserController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    if (!toolbar)
        return;
    const platform::ActionTarget panel(static_cast<QObject *>(this));
    const auto addItem = [this, toolbar](const QString &identifier, const QString &label, const QString &toolTip,
                                         const QString &image, const platform::ActionTarget &target,
                                         const QString &action) {
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(identifier);
        item->setLabel(HVStringLocalizer::localize(label, this));
        item->setToolTip(HVStringLocalizer::localize(toolTip, this));
        item->setImage(UXKit::imageNamed(image, &platform::Bundle::named(QStringLiteral("Moravel"))));
        // Without a document the details item gets an empty target, and the item's own default
        // target is then left as it is.
        if (target)
            item->setTarget(target);
        item->setAction(action);
        toolbar->addItem(item);
    };
    addItem(QStringLiteral("addWayPoint"), QStringLiteral("addWayPoint"), QStringLiteral("addWayPointToolTip"),
            QStringLiteral("actionToolsAddWayPoint"), panel, AddWayPointAction);
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("zoomToSelection"), QStringLiteral("zoomToSelection"), QStringLiteral("zoomToSelectionToolTip"),
            QStringLiteral("actionToolsZoomToSelectedPin"), panel, ZoomToSelectionAction);
    addItem(QStringLiteral("zoomToAll"), QStringLiteral("zoomToAllElements"), QStringLiteral("zoomToAllElementsToolTip"),
            QStringLiteral("actionToolsZoomToAllPins"), panel, ZoomToAllAction);
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    const MRRouteDocumentInterfaces document = routeDocument();
    addItem(QStringLiteral("details"), QStringLiteral("toolbarInfo"), QStringLiteral("toolbarInfoToolTip"),
            QStringLiteral("toolbarInfo"),
            document ? platform::ActionTarget(static_cast<platform::Object *>(document.document)) : platform::ActionTarget(),
            LocationsBrowserControllerFile::ShowInfoPaneAction);
    // The panel decides, not the document's toolbar rules, which know only the window's own items.
    const QPointer<LocationsBrowserController> weakSelf(this);
    // The details item is fetched as the last one in the toolbar, so this must run directly after
    // it is added and before the background map item. An item added in between would receive the
    // block instead.
    if (auto *details = toolbar->items().isEmpty() ? nullptr : toolbar->items().constLast())
        details->setIsEnabledBlock([weakSelf] { return weakSelf && weakSelf->validateAction(LocationsBrowserControllerFile::ShowInfoPaneAction); });
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}

// ---- Pins ----

std::shared_ptr<MapMarker> LocationsBrowserController::makeMapPinForWayPoint(const WayPointPtr &wayPoint)
{
    auto marker = std::make_shared<MapMarker>();
    marker->setRepresentedObject(wayPoint);
    // The context is a tag that holds the panel's address and owns nothing. It tells this panel's
    // pins from others on the same map.
    marker->setContext(std::shared_ptr<void>(std::shared_ptr<void>(), static_cast<void *>(this)));
    if (wayPoint)
        marker->setLocation(wayPoint->geoPosition());
    // The three images are loaded on the first call and shared by all later pins.
    static const QImage pin = pinImage(QStringLiteral("map-pin-orange"));
    static const QImage selectedPin = pinImage(QStringLiteral("map-pin-blue"));
    static const QImage shadow = pinImage(QStringLiteral("map-pin-shadow"));
    marker->setImage(pin);
    marker->setSelectedImage(selectedPin);
    marker->setShadowImage(shadow);
    // The image width is in pixels while the origin is in points. An image 40 pixels wide at a
    // ratio of 2 is 20 points wide, which puts the origin at x = 10, the middle of the pin.
    marker->setImageOrigin(CGPoint{pin.width() / pin.devicePixelRatio() / 2, 0});
    return marker;
}

void LocationsBrowserController::selectMarkerForWayPoint(const WayPointPtr &wayPoint)
{
    MapView *map = mapView();
    if (!map)
        return;
    for (const auto &marker : map->markers().allMarkers()) {
        // Each pin of this panel is either selected or deselected, so the previous one needs no
        // separate step. A null way point deselects them all, and pins with another context are
        // not touched.
        if (marker->context().get() == static_cast<const void *>(this))
            marker->setSelected(wayPoint && marker->representedObject().get() == wayPoint.get());
    }
}

void LocationsBrowserController::removeAllMarkers()
{
    MapView *map = mapView();
    if (!map)
        return;
    // The loop works on its own copy of the list, because removing markers changes the map's list
    // while it is being walked.
    const QList<std::shared_ptr<MapMarker>> markers = map->markers().allMarkers();
    for (const auto &marker : markers) {
        if (marker->context().get() == static_cast<const void *>(this))
            map->markers().removeMarker(marker);
    }
}

// ---- Map interaction ----

void LocationsBrowserController::mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch)
{
    if (!mapView || !touch)
        return;
    const auto marker = mapView->markers().markerNearLocation(touch->location());
    if (!marker)
        return;
    mapView->markers().selectMarker(marker, false);
    platform::ObjectList objects;
    // The marker found may belong to something other than this list. No row matches then, and
    // setting the empty result clears the list's selection.
    for (const auto &object : _ibWayPointsArrayController->arrangedObjects()) {
        if (object.get() == marker->representedObject().get())
            objects.append(object);
    }
    // This change reaches the selectionIndexes observer, so a click on a pin takes the same path
    // as a click on a row: model selection, map scroll, new origin and reload.
    _ibWayPointsArrayController->setSelectedObjects(objects);
    mapView->setNeedsDisplay();
}

void LocationsBrowserController::mapViewDuringDragFromLocation(MapView *, const GeoPoint &, const GeoPoint &to)
{
    // The origin goes straight to the model during a drag, without the notice per way point that
    // updateOriginGeoPoint sends and without queuing a reload.
    if (const auto model = modelController())
        model->setOriginGeoPoint(to);
}

void LocationsBrowserController::mapViewDidDragToLocation(MapView *, const GeoPoint &location)
{
    if (const auto model = modelController())
        model->setOriginGeoPoint(location);
}

bool LocationsBrowserController::deleteForMapView(MapView *)
{
    // The map's delete request removes nothing here. Way points are deleted through
    // removeSelectedWayPoint, which asks the model first.
    return false;
}
