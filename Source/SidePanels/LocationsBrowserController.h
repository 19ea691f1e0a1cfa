#pragma once

#include "MRPanelEditorController.h"

#include "GeoViewPackage/MapViewInteractionDelegate.h"

#include <QPointer>
#include <QString>

#include <QTableView>
#include <memory>

class HVExtendedArrayController;
class HVKeyValueObserver;
class HVKeyValueObserverChange;
class MapMarker;
class MRWayPoint;
class QTableView;

namespace platform {
class ArrayControllerTableModel;
}

// The way-point browser: the document's way points in a table ordered by their distance from
// the model's origin point, with the table's selection, the model's way-point selection and the
// map kept in step. From its toolbar the user adds a way point, imports way points from a GPX
// file and zooms to the selected or all way points. While it is open it drives the map: a click
// near a pin selects that pin's way point, a drag moves the origin point.
//
// Main thread only; reloads are deferred through the main task queue, which coalesces them.
class LocationsBrowserController : public MRPanelEditorController, public MapViewInteractionDelegate
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("LocationsBrowser");
    static inline const QString TableViewIdentifier = QStringLiteral("WayPointsBrowserTableView");
    static inline const QString NameColumnIdentifier = QStringLiteral("WayPointsBrowserName");
    static inline const QString LatitudeColumnIdentifier = QStringLiteral("WayPointsBrowserLat");
    static inline const QString LongitudeColumnIdentifier = QStringLiteral("WayPointsBrowserLon");
    static inline const QString DistanceColumnIdentifier = QStringLiteral("WayPointsBrowserDistance");
    // The wait before the list is sorted again after a selection, in seconds.
    static constexpr double SelectionReloadDelay = 2.0;
    // The wait of a reload after a content change: the task queue's standard one.
    static constexpr double ContentReloadDelay = 0.1;

    using WayPointPtr = std::shared_ptr<MRWayPoint>;

    explicit LocationsBrowserController(HVWindowControllerDelegate *delegate = nullptr);
    ~LocationsBrowserController() override;

    static std::shared_ptr<LocationsBrowserController> browserWithDelegate(HVWindowControllerDelegate *delegate);

    QString windowNibName() const override { return NibName; }
    void open(QObject *sender) override;

    HVExtendedArrayController *wayPointsArrayController() const { return _ibWayPointsArrayController.get(); }
    QTableView *wayPointsTableView() const { return _ibWayPointsTableView; }
    const WayPointPtr &lastWayPointSelection() const { return _lastWayPointSelection; }

    // ---- Actions ----

    void addWayPoint(QObject *sender);
    void removeSelectedWayPoint(QObject *sender);
    // Asks for a GPX file in a sheet on the document window.
    void importWayPoints(QObject *sender);
    // Imports the way points and lap points of the GPX file; false (after the alert) when nothing
    // was imported.
    bool importWayPointsFromFile(const QString &filename);
    void zoomToSelection(QObject *sender);
    void zoomToAll(QObject *sender);
    bool validateAction(const QString &action) const;
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;
    void reloadActionToolbar(HVActionToolbar *toolbar) override;

    // ---- Selection and order ----

    void selectWayPoint(const WayPointPtr &wayPoint);
    void reloadData();
    void updateOriginGeoPoint(const GeoPoint &origin);
    void updateForWayPointsSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    void updateForLocationsSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    void updateForWayPointsContentChange();

    // ---- Pins ----

    std::shared_ptr<MapMarker> makeMapPinForWayPoint(const WayPointPtr &wayPoint);
    void selectMarkerForWayPoint(const WayPointPtr &wayPoint);
    void removeAllMarkers();

    // ---- Map interaction ----

    void mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch) override;
    void mapViewDuringDragFromLocation(MapView *mapView, const GeoPoint &from, const GeoPoint &to) override;
    void mapViewDidDragToLocation(MapView *mapView, const GeoPoint &location) override;
    bool deleteForMapView(MapView *mapView) override;

protected:
    void loadWindow() override;
    void setupViews() override;
    void setupBindings() override;
    void teardownBindings() override;
    // Tells the user that the file held nothing to import.
    virtual void showImportFailure();

private:
    QString taskSignature(const QString &operation) const;
    void scheduleReloadData(double delay);
    QList<WayPointPtr> selectedWayPoints() const;
    QList<WayPointPtr> arrangedWayPoints() const;
    // The panel's list follows the document's way points.
    void updateContentFromDocument();
    void zoomToWayPoints(const QList<WayPointPtr> &wayPoints);

    std::shared_ptr<HVExtendedArrayController> _ibWayPointsArrayController;
    QPointer<QTableView> _ibWayPointsTableView;
    QPointer<platform::ArrayControllerTableModel> _tableModel;
    WayPointPtr _lastWayPointSelection;
    std::shared_ptr<HVKeyValueObserver> _documentWayPointObserver;
    std::shared_ptr<HVKeyValueObserver> _wayPointsArrayControllerObserver;
    bool _observesDocumentWayPointNames = false;
    QPointer<MapView> _drivenMapView;
};
