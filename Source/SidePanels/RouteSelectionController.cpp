/*
 * Builds a one-row-at-a-time table of routes on top of an array controller, which holds both the
 * listed routes and the selection. setContentRoutes fills the controller, a click in the table
 * reaches it through the table model's selection binding, and the observer started in
 * setupBindings turns the change into a preview on the map. chooseSelection reads the same
 * controller, so the route it hands on is the one last selected there. The table, its model and
 * the buttons stay null until loadWindow has run.
 */
#include "RouteSelectionController.h"

#include "MRDistanceColumnDelegate.h"
#include "MREditorControllerCommitting.h"
#include "MREditorControllerRemoving.h"
#include "MREditorPaneHost.h"

#include "GeoViewPackage/MapView.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVWindowControllerDelegate.h"
#include "MRRoute.h"

#include "Platform/AppKit/ArrayControllerTableModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The array controller exists from construction on, so setContentRoutes can be called before the
// window is loaded; loadWindow later puts the table on top of it.
RouteSelectionController::RouteSelectionController(HVWindowControllerDelegate *delegate)
    : MRPanelEditorController(delegate)
    , ibRoutesArrayController(std::make_shared<HVExtendedArrayController>(platform::ObjectList()))
{
    registerAction(ChooseSelectionAction, [this](QObject *sender) { chooseSelection(sender); });
}

RouteSelectionController::~RouteSelectionController()
{
    // The table model is a child of this object, and Qt deletes children after the members here
    // are gone. Unbinding now detaches it from the array controller first. The pointer is null
    // when the window was never loaded.
    if (_routesTableModel)
        _routesTableModel->unbind();
    disposeObserver();
}

QString RouteSelectionController::windowNibName() const
{
    return NibName;
}

// ---- The layout ----

void RouteSelectionController::loadWindow()
{
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("routeSelectionView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 8);

    _routesTableView = new QTableView(root);
    _routesTableView->setObjectName(QStringLiteral("routesTable"));
    _routesTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _routesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    _routesTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _routesTableView->verticalHeader()->hide();
    _routesTableView->setShowGrid(false);
    _routesTableView->setAlternatingRowColors(true);
    _routesTableView->setWordWrap(false);
    using Column = platform::ArrayControllerTableModel::Column;
    _routesTableModel = new platform::ArrayControllerTableModel(
        ibRoutesArrayController,
        {Column{QStringLiteral("name"), localizedStringForKey(QStringLiteral("routeNameColumn")), QStringLiteral("name")},
         Column{QStringLiteral("distance"), localizedStringForKey(QStringLiteral("routeDistanceColumn")),
                QStringLiteral("distance")}},
        this);
    _routesTableView->setModel(_routesTableModel);
    // setModel gives the view a new selection model, so the binding has to come after it; bound
    // earlier, it would hold the selection model that was replaced.
    _routesTableModel->bindSelection(_routesTableView->selectionModel());
    _routesTableView->setItemDelegateForColumn(1, new MRDistanceColumnDelegate(_routesTableView));
    QHeaderView *header = _routesTableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    // The call above sets one mode for the whole header, so the exception for the distance column
    // must follow it. Column 1 exists by now because the model is already set.
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(_routesTableView, 1);

    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    _cancelButton = new QPushButton(QStringLiteral("cancel"), root);
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(_cancelButton, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(_cancelButton);
    _chooseButton = new QPushButton(QStringLiteral("chooseRoute"), root);
    _chooseButton->setObjectName(QStringLiteral("chooseButton"));
    _chooseButton->setDefault(true);
    connect(_chooseButton, &QPushButton::clicked, this, [this] { chooseSelection(_chooseButton); });
    buttons->addWidget(_chooseButton);
    layout->addLayout(buttons);

    setCentralWidget(root);
}

void RouteSelectionController::setupViews()
{
    MRPanelEditorController::setupViews();
    // The pane cannot show itself, leave, or hand its choice back without these.
    HVWindowControllerDelegate *delegate = this->delegate();
    // A dynamic_cast of a null pointer yields null, so a pane built with the default null delegate
    // fails this check and the two below.
    if (!dynamic_cast<MREditorPaneHost *>(delegate))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [self.delegate respondsToSelector:@selector(showEditorPane:)]");
    if (!dynamic_cast<MREditorControllerRemoving *>(delegate))
        hvdebug::fail(HV_CHECK_SITE(true),
                      "#ensure failed for [self.delegate respondsToSelector:@selector(removeEditorController:)]");
    if (!dynamic_cast<MREditorControllerCommitting *>(delegate))
        hvdebug::fail(HV_CHECK_SITE(true),
                      "#ensure failed for [self.delegate respondsToSelector:@selector(commitEditorController:context:)]");
}

// ---- Bindings ----

void RouteSelectionController::setupBindings()
{
    MRPanelEditorController::setupBindings();
    // Drops an observer left from an earlier setup, so that repeated calls do not leave two of
    // them previewing the same change.
    disposeObserver();
    const QPointer<RouteSelectionController> weakSelf(this);
    _routesControllerObserver = HVKeyValueObserver::observerOnObject(ibRoutesArrayController);
    _routesControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
            if (weakSelf)
                weakSelf->updateForRouteSelectionChange(change);
        });
}

void RouteSelectionController::teardownBindings()
{
    disposeObserver();
    MRPanelEditorController::teardownBindings();
}

// Can be called repeatedly: the pointer is null after the first call, so teardownBindings followed
// by the destructor disposes the observer once.
void RouteSelectionController::disposeObserver()
{
    if (_routesControllerObserver)
        _routesControllerObserver->dispose();
    _routesControllerObserver.reset();
}

// ---- Routes and the choice ----

void RouteSelectionController::setContentRoutes(const QList<std::shared_ptr<MRRoute>> &routes)
{
    // The typed list serves contentRoutes() and the controller's copy serves the table, so both
    // are replaced together here.
    _contentRoutes = routes;
    ibRoutesArrayController->setContent(platform::ObjectList(routes.begin(), routes.end()));
}

std::shared_ptr<MRRoute> RouteSelectionController::selectedRoute() const
{
    const platform::ObjectList selected = ibRoutesArrayController->selectedObjects();
    // Takes the last object if the controller holds several. The cast gives nullptr for an object
    // that is not an MRRoute, the same answer as for no selection.
    return selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRRoute>(selected.last());
}

void RouteSelectionController::updateForRouteSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    if (MapView *map = mapView())
        map->preview().setPreviewRoute(selectedRoute());
}

void RouteSelectionController::chooseSelection(QObject *)
{
    // The choice is handed over before close(), while the pane and its selection are still in
    // place. A delegate that cannot receive it gets no call, and the pane closes all the same.
    if (auto *receiver = dynamic_cast<MREditorControllerCommitting *>(delegate()))
        receiver->commitEditorController(this, selectedRoute());
    close();
}
