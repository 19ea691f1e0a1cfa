#pragma once

#include "MRModelItem.h"

#include "GeoViewPackage/MapMarkerDelegate.h"
#include "GeoViewPackage/MapViewInteractionDelegate.h"
#include "SidePanels/MapModelMergeEditorController.h"
#include "SidePanels/MRPanelEditorController.h"

#include "Platform/Foundation/Date.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QTableView>
#include <memory>
#include <optional>

class HVExtendedArrayController;
class HVKeyValueObserver;
class HVKeyValueObserverChange;
class MapMarker;
class MRModelMergeController;
class MRSection;
class MRWayPoint;
class QTableView;

namespace platform {
class ArrayControllerTableModel;
}

// The side panel in which the user inspects and repairs the network on the map after merges.
// Its table lists the sections changed since the panel opened, together with the selected and
// the flagged section; the map shows them as coloured bands and the selected way points with
// their perimeter circles. Its toolbar flags one section, replaces parallel sections by the
// flagged one or by an intermediate section, splits, merges the selection into the network and
// deletes it. On the map a drag selects by rectangle, and dragging a selected way point's circle
// changes its perimeter.
//
// The table's and the model's selections follow each other; a counter keeps a change that the
// panel makes itself from being written back. Main thread only.
class MapModelMergePanelController : public MRPanelEditorController,
                                     public MapModelMergeEditorController,
                                     public MapViewInteractionDelegate,
                                     public MapMarkerDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY hasSelectionChanged)

public:
    static inline const QString NibName = QStringLiteral("MapModelMergePanel");
    static inline const QString FlaggedColumnIdentifier = QStringLiteral("flaggedColumn");
    static inline const QString TableViewIdentifier = QStringLiteral("MapModelMergeSectionsTableView");
    // The contexts of the section markers.
    static inline const QString FlaggedSectionContext = QStringLiteral("flaggedSectionContext");
    static inline const QString SelectedSectionContext = QStringLiteral("selectedSectionContext");
    static inline const QString HiliteSectionContext = QStringLiteral("hiliteSectionContext");
    // A way point's circle is drawn only when wider than this, in view points.
    static constexpr double MinimumPerimeterMarkerWidth = 16.0;
    // How far from the drawn circle a click still hits it, in view points.
    static constexpr double PerimeterHitTolerance = 5.0;
    // The map view's track sketch as one wide band.
    static constexpr unsigned long HighlightBandSketchAttributes = 8;

    using SectionPtr = std::shared_ptr<MRSection>;
    using Sections = QList<SectionPtr>;
    using WayPointPtr = std::shared_ptr<MRWayPoint>;

    explicit MapModelMergePanelController(HVWindowControllerDelegate *delegate = nullptr);
    ~MapModelMergePanelController() override;

    QString windowNibName() const override { return NibName; }

    // ---- Opening and closing ----

    void open(QObject *sender) override;
    void startEditing() override;
    void finalizeEditing() override;
    void dispose() override;
    const std::optional<platform::Date> &startEditingDate() const { return _startEditingDate; }

    // ---- Selection queries (over the model's selection) ----

    bool hasSelectedSection() const;
    bool hasSelectedWayPoint() const;
    bool hasSelection() const;
    qsizetype countOfSelectedSections() const;
    qsizetype countOfSelectedWayPoints() const;
    bool hasSingleSelectedSection() const;
    SectionPtr singleSelectedSection() const;
    std::shared_ptr<MRSection> selectedSection() const override { return singleSelectedSection(); }
    bool isSelectedSection(const MRSection *section) const;
    // The first selected section that has a selected track point.
    SectionPtr sectionWithSelectedTrackPoint() const;
    // The section of the first flagged row.
    SectionPtr flaggedSection() const;
    // Whether every section is parallel to the last one; true for none.
    static bool allSectionsAreParallel(const Sections &sections);
    bool hasSelectedWayPointPerimeterRange() const;
    bool canModifyPerimeterRange() const;
    void resetFlaggedSection();

    // ---- Actions ----

    void flagSelection(QObject *sender);
    void deleteSelection(QObject *sender);
    void replaceByIntermediate(QObject *sender);
    void replaceByFlagged(QObject *sender);
    void splitAtSelectedTrackPoint(QObject *sender);
    void mergeSelectedElements(QObject *sender);
    bool validateAction(const QString &action) const;
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;
    bool validateMenuItem(QAction *item) override;
    void reloadActionToolbar(HVActionToolbar *toolbar) override;

    // ---- The table ----

    MRModelItem::ItemList modelItems() const;
    HVExtendedArrayController *mergeSectionsArrayController() const { return _ibMergeSectionsArrayController.get(); }
    QTableView *mergeSectionsTableView() const { return _ibMergeSectionsTableView; }
    QLabel *descriptionTextField() const { return _ibDescriptionTextField; }
    void updateModelItemsTableWithAdditionalSections(const Sections &sections);
    void setSelectedModelItemsWithSections(const Sections &sections);
    void updateForSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    void updateForModelObjectSelectionChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    void updateForModelObjectAttributeChange(const std::shared_ptr<MRModelItem> &item, const QString &keyPath);
    void updateForSectionStateChange();
    void updateForModelSectionsChange();
    void updateSelectionBindings();
    qint64 ignoresModelItemsSelectionChange() const { return _ignoresModelItemsSelectionChange; }

    // ---- Markers ----

    void updateSectionMarkersWithSections(const Sections &sections);
    void updateWayPointSelectionMarkers();
    std::shared_ptr<MapMarker> makeMapPinForWayPoint(const WayPointPtr &wayPoint);
    const QList<std::shared_ptr<MapMarker>> &selectedWayPointMarkers() const { return _selectedWayPointMarkers; }
    // The screen rectangle of the way point's perimeter circle; empty without a map view.
    CGRect rectForMapMarker(const MapMarker &marker) const;
    // The box of the way point's perimeter circle, as many metres east and west as north and south.
    static GeoRect geoRectAroundWayPointsPerimeter(const MRWayPoint &wayPoint);
    // The way-point marker whose drawn circle passes the point, else nullptr.
    std::shared_ptr<MapMarker> mapMarkerHitBy(const GeoPoint &geoPoint) const;
    void drawMapMarker(MapMarker &marker) override;
    double mapMarkerDistanceToHitPoint(MapMarker &marker, CGPoint point) override;
    // The poof at the middle of every section but the ignored one.
    void poofSections(const Sections &sections, const MRSection *ignoring);

    // ---- Map interaction ----

    void mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch) override;
    void mapViewWillDragFromLocation(MapView *mapView, const GeoPoint &location) override;
    void mapViewDuringDragFromLocation(MapView *mapView, const GeoPoint &from, const GeoPoint &to) override;
    void mapViewDidDragToLocation(MapView *mapView, const GeoPoint &location) override;
    bool deleteForMapView(MapView *mapView) override;
    // The sections crossing and the way points inside the rectangle the drag spans are selected.
    void selectByRectangle(const GeoPoint &from, const GeoPoint &to);

    // The panel's table first, then "MainMenu", then "MyDocument".
    QString localizedStringForKey(const QString &key) override;

signals:
    void hasSelectionChanged();

protected:
    // Shows the error of the two keys through the application.
    virtual void presentMergeError(const QString &description, const QString &suggestion);
    void loadWindow() override;
    void setupViews() override;
    void setupLocalisation() override;
    void teardownBindings() override;

private:
    std::shared_ptr<MRModelMergeController> makeMergeController() const;
    void registerObservers();
    void disposeObservers();
    // The queued table update after the model's sections changed.
    QString modelSectionsChangeSignature() const;
    void setMapInteractionDelegate(bool install);
    std::shared_ptr<MapMarkerDelegate> markerDelegate();
    void redrawMap();
    Sections sectionsOfItems(const MRModelItem::ItemList &items) const;

    QPointer<QLabel> _ibDescriptionTextField;
    QPointer<QWidget> _ibContainerView;
    std::shared_ptr<HVExtendedArrayController> _ibMergeSectionsArrayController;
    QPointer<QTableView> _ibMergeSectionsTableView;
    QPointer<platform::ArrayControllerTableModel> _tableModel;
    Sections _saveSelectedSections;
    QList<std::shared_ptr<MapMarker>> _selectedWayPointMarkers;
    WayPointPtr _saveSelectedWayPoint;
    qint64 _ignoresModelItemsSelectionChange = 0;
    // While the table takes new rows (their flags are first observed then).
    bool _fillingModelItems = false;
    // What the section markers on the map were last drawn from: one entry per marker.
    struct SectionMarkerPlanEntry
    {
        const MRSection *section = nullptr;
        const void *context = nullptr;
        double modificationDate = 0;
        friend bool operator==(const SectionMarkerPlanEntry &, const SectionMarkerPlanEntry &) = default;
    };
    QList<SectionMarkerPlanEntry> _sectionMarkerPlan;
    QList<std::shared_ptr<MapMarker>> _sectionMarkers;
    std::optional<platform::Date> _startEditingDate;
    std::shared_ptr<HVKeyValueObserver> _mergeSectionsArrayControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _wayPointsControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _sectionsControllerObserver;
    bool _observesRowsAndSections = false;
    // The map the panel drives, kept so that it can let go of it after the document has gone.
    QPointer<MapView> _drivenMapView;
};
