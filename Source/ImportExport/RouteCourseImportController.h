#pragma once

#include "AbstractHistoryImportController.h"
#include "AbstractRouteWebImporterCallback.h"
#include "GeoViewPackage/MapMarkerDelegate.h"
#include "GeoViewPackage/MapViewInteractionDelegate.h"

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QToolButton>
#include <QVariantMap>

#include <memory>
#include <mutex>

class AbstractRouteWebImporter;
class HVCache;
class HVKeyValueObserver;
class HVKeyValueObserverChange;
class MapMarker;
class MRImportItem;
class RouteCourseImportListModel;
class QWidget;

// The side panel in which the user finds public routes of the route portals around the visible
// part of the map, sees them as a list and as pins and route sketches on the map, previews one
// and imports the checked ones into the network. In its second mode it lists the routes of a
// GPX, TCX or KML file for the same checking and import.
//
// Each search starts one importer per portal on the panel's operation queue; their answers come
// back on the main thread through the importer callback. A route is downloaded only when its item
// is selected or checked, and at most once per item in the panel's life. Main thread only.
class RouteCourseImportController : public AbstractHistoryImportController,
                                    public AbstractRouteWebImporterCallback,
                                    public MapViewInteractionDelegate,
                                    public MapMarkerDelegate,
                                    public std::enable_shared_from_this<RouteCourseImportController>
{
    Q_OBJECT

public:
    enum ImportMode : unsigned long {
        FileImportMode = 1,
        PortalImportMode = 2,
    };
    // Tags of the source menu; 2 (Wikiloc) has no entry, and tags of 11 or more search all.
    enum SourceTag : int {
        GPSiesSourceTag = 0,
        EveryTrailSourceTag = 1,
        WikiLocSourceTag = 2,
        MyTrailsSourceTag = 3,
        AllSourcesTag = 99,
    };
    static constexpr int FilterSegmentCount = 3;
    // What the route sketch marker answers when it has nothing to be hit on.
    static constexpr double NoHitDistance = 9999999.999999;

    static inline const QString NibName = QStringLiteral("RouteCourseImport");
    static inline const QString GPSiesImporterName = QStringLiteral("GPSiesImporter");
    static inline const QString EveryTrailImporterName = QStringLiteral("EveryTrailImporter");
    static inline const QString WikiLocImporterName = QStringLiteral("WikiLocImporter");
    static inline const QString MyTrailsImporterName = QStringLiteral("MyTrailsImporter");

    explicit RouteCourseImportController(HVWindowControllerDelegate *delegate = nullptr);
    ~RouteCourseImportController() override;

    unsigned long importMode() const { return _importMode; }
    void setImportMode(unsigned long mode) { _importMode = mode; }
    QVariantMap lookupSpecification() const;
    void setLookupSpecification(const QVariantMap &lookup);

    QString windowNibName() const override { return NibName; }

    // Takes the map's clicks, shows the pane of the mode with the action toolbar and searches.
    void open(QObject *sender) override;
    // Empties the list and searches again: the portals of the source menu, or the file.
    void lookup(QObject *sender);
    void dispose() override;
    QString localizedStringForKey(const QString &key) override;

    // ---- Searching and loading ----

    void lookupFromGPSies();
    void lookupFromEveryTrail();
    void lookupFromWikiLoc();
    void lookupFromMyTrails();
    // The distance limits of the selected filter segments.
    void setDefaultFilterForDistanceForContext(HVCache &context) const;
    void scheduleLoadRouteForElement(const std::shared_ptr<MRImportItem> &element);
    // Previews the selected item's route once it is there, and downloads it when it is not.
    void previewSelectedRoute() override;
    std::shared_ptr<MRImportItem> entryWithURLString(const QString &urlString) const;
    void updateDistancesToCenter();
    // Lists the routes of a GPX, TCX or KML file; a further file adds to the list.
    virtual void updateDataSourceWithFile(const QString &path);

    void import(QObject *sender) override;
    // Cancels the importers under the lock they post their results under, then closes.
    void close() override;
    void importCheckedItemsAsRoutes();

    // ---- Importer callbacks ----

    void addImportElements(const QList<std::shared_ptr<MRImportItem>> &elements) override;
    void updateRouteForElement(const std::shared_ptr<MRImportItem> &element) override;
    void finalizePerformOperation(const std::shared_ptr<AbstractRouteWebImporter> &importer) override;
    bool presentError(const platform::Error &error) override;

    // ---- List and map ----

    // The browser's operations with the item's markers on the map.
    void addRouteItem(const std::shared_ptr<MRImportItem> &item) override;
    void removeAllRouteItems() override;
    std::shared_ptr<MapMarker> makeMapPinForRouteItem(const std::shared_ptr<MRImportItem> &item);
    std::shared_ptr<MapMarker> makeMapCourseForRouteItem(const std::shared_ptr<MRImportItem> &item);
    void selectMarkerForRouteItem(const std::shared_ptr<MRImportItem> &item);
    void updateForImportRoutesSelectionIndexesChange(const std::shared_ptr<HVKeyValueObserverChange> &change) override;
    void updateForImportRouteCheckedStateChange(const std::shared_ptr<MRImportItem> &item) override;
    void updateForOriginChangeObservationContext();
    void delayedUpdateForOriginChangeObservationContext();

    void zoomToAll(QObject *sender);
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;
    void reloadActionToolbar(HVActionToolbar *toolbar) override;

    // ---- Map interaction ----

    void mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch) override;
    bool mapViewCanEndInteractionMode(MapView *mapView, unsigned long mode, unsigned long newMode) override;
    bool deleteForMapView(MapView *mapView) override;

    // ---- Route sketches ----

    void drawMapMarker(MapMarker &marker) override;
    double mapMarkerDistanceToHitPoint(MapMarker &marker, CGPoint point) override;

    // ---- Outlets of the layout ----

    QWidget *importPane() const { return ibImportPane; }
    QWidget *importFilePane() const { return ibImportFilePane; }
    QComboBox *importSourceMenu() const { return ibImportSourceMenu; }
    // The line under the portal choice that says why a search brings nothing.
    QLabel *searchStatusField() const { return ibSearchStatusField; }
    // The segments of the activity filter, any number of which may be selected.
    QToolButton *filterSegment(int segment) const;
    bool isSelectedForFilterSegment(int segment) const;
    void setSelectedForFilterSegment(bool selected, int segment);

protected:
    void loadWindow() override;
    void setupViews() override;
    void setupBindings() override;
    void teardownBindings() override;
    void setupLocalisation() override;
    void windowDidLoad() override;

    // The portal importer of the class name, with the panel as controller; nullptr for a name
    // that is none of the four.
    virtual std::shared_ptr<AbstractRouteWebImporter> importerWithName(const QString &name,
                                                                       const std::shared_ptr<HVCache> &context);

private:
    // A lookup context for a list request.
    std::shared_ptr<HVCache> listLookupContext() const;
    // Queues the importer; answers whether it has a portal to ask.
    bool queueImporter(const QString &name, const std::shared_ptr<HVCache> &context);
    // The visible rectangle as "west,south,east,north".
    QString boundingBoxForLookup() const;
    void rebuildSourceMenu();
    void showProgress();
    void hideProgress();
    // The panel's markers and the items they stand for.
    QList<std::shared_ptr<MapMarker>> markersForRouteItem(const MRImportItem *item) const;
    void removeRouteItemMarkers();

    unsigned long _importMode = PortalImportMode;
    QPointer<QWidget> ibFilterTypeSwitch;
    QList<QPointer<QToolButton>> ibFilterSegments;
    QPointer<QWidget> ibImportPane;
    QPointer<QWidget> ibImportFilePane;
    QPointer<QComboBox> ibImportSourceMenu;
    QPointer<QLabel> ibSearchStatusField;
    // The list requests of the current search that went to a portal this copy has an address of.
    int _portalRequests = 0;
    // The list with the import button and the progress indicator, shown in either pane.
    QPointer<QWidget> ibListView;
    QPointer<QTableView> ibTableView;
    RouteCourseImportListModel *_listModel = nullptr;
    mutable std::mutex _lookupSpecificationLock;
    std::optional<QVariantMap> _lookupSpecification;
    std::shared_ptr<HVKeyValueObserver> _modelControllerObserver;
    // The map that holds the panel's markers and sends it its clicks; guarded, as the document
    // may let its map go before the panel is disposed.
    QPointer<MapView> _markerMapView;
};
