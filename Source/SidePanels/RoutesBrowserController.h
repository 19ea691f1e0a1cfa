#pragma once

#include "MRPanelEditorController.h"

#include <QList>
#include <QPointer>
#include <QTableView>

#include <memory>

class HVExtendedArrayController;
class HVKeyValueObserver;
class HVKeyValueObserverChange;
class MRRoute;
class MRRouteCheckPoint;
class QObject;

namespace platform {
class ArrayControllerTableModel;
}

// The routes browser of the sources pane: the document's routes and, for the selected route,
// its check points. Selecting a route previews it on the map, remembers it in the document and
// mirrors the selection into the document's route array controller; selecting a check point
// animates the map along the stretch of the route that leads to it. The map is editable while
// the browser is open. Main thread only.
class RoutesBrowserController : public MRPanelEditorController
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("RoutesBrowser");

    explicit RoutesBrowserController(HVWindowControllerDelegate *delegate = nullptr);
    ~RoutesBrowserController() override;

    QString windowNibName() const override;

    // The routes selected in the table.
    virtual QList<std::shared_ptr<MRRoute>> selectedRoutes() const;
    // The selected route when exactly one is selected, otherwise nullptr.
    virtual std::shared_ptr<MRRoute> selectedRoute() const;
    // Selects that route alone and scrolls the table to it; nullptr clears the selection.
    void setSelectedRoute(const std::shared_ptr<MRRoute> &route);
    // The last selected check point, or nullptr.
    virtual std::shared_ptr<MRRouteCheckPoint> selectedRouteCheckPoint() const;
    // Whether the model has a selected section or way point.
    bool hasSelectedNetworkElement() const;

    // Restores the route the document remembers, then starts editing.
    void open(QObject *sender) override;
    void startEditing() override;
    void finalizeEditing() override;
    // Both array controllers are asked; true only when both succeed.
    bool commitEditing() override;
    void dispose() override;

    void reloadActionToolbar(HVActionToolbar *toolbar) override;
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;

    // ---- Actions ----

    virtual void deleteSelection(QObject *sender);
    void editSelection(QObject *sender);
    void openTrackInspector(QObject *sender);
    // Adds a diary entry for the selected route, dated now.
    void addActivityFromRoute(QObject *sender);
    // Opens the network-merge panel on the selected section or way point.
    void mergeSelectedNetworkElement(QObject *sender);
    void playbackCourse(QObject *sender);
    void sendCourseToGoogleEarth(QObject *sender);

    // ---- Observation ----

    void updateSelectionBindings();
    void updateForRouteSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    void deferredUpdateForSelectedRoute();
    void updateForRouteCheckPointSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    void updateForRouteGeoBoundsChange();
    void updateForTrackNetworkSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &change);

    HVExtendedArrayController *routesArrayController() const { return ibRoutesArrayController.get(); }
    HVExtendedArrayController *routeCheckPointsController() const { return ibRouteCheckPointsController.get(); }
    QTableView *routesTableView() const { return ibRoutesTableView; }
    QTableView *routeCheckPointsTableView() const { return _routeCheckPointsTableView; }

protected:
    void loadWindow() override;
    void setupViews() override;
    void setupBindings() override;
    void teardownBindings() override;

private:
    QString taskSignature(const QString &operation) const;
    // The document's routes as the table's content.
    void updateRoutesContent();
    void reloadRouteCheckPoints();

    std::shared_ptr<HVExtendedArrayController> ibRoutesArrayController;
    std::shared_ptr<HVExtendedArrayController> ibRouteCheckPointsController;
    QPointer<QTableView> ibRoutesTableView;
    QPointer<QTableView> _routeCheckPointsTableView;
    QPointer<platform::ArrayControllerTableModel> _routesTableModel;
    QPointer<platform::ArrayControllerTableModel> _routeCheckPointsTableModel;
    std::shared_ptr<HVKeyValueObserver> _sectionsControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _wayPointsControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _routesControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _routeCheckPointsControllerObserver;
    // Follows the document's routes, which the table lists.
    std::shared_ptr<HVKeyValueObserver> _documentRoutesObserver;
    bool _observesGeoBounds = false;
};
