#pragma once

#include "MRAbstractRouteEditorPanelController.h"

#include "GeoViewPackage/MapViewInteractionDelegate.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>

#include <cstdint>
#include <memory>

class GeoFindRouteRequest;

// The route editor that lays out a route with the web routing service instead of the
// document's own network. Each click on the map places a transit location with a pin; after
// every change the panel asks the geo kit's route finder for a route through all locations in
// order and shows the answer as the layout route and preview. A change while an answer is
// awaited cancels that request, so only the newest answer reaches the route. Importing adds the
// route to the document and merges it into the network.
//
// While it edits, the map view is in its delegate mode with the panel as delegate. The route
// editor pane creates it with itself as delegate and sets its document. Main thread only; the
// route finder calls back on the main queue.
class MRRoutingServiceController : public MRAbstractRouteEditorPanelController, public MapViewInteractionDelegate
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("MRRoutingService");
    // The routing profile, an integer: 0 foot (and any unknown value), 1 bike, 2 car.
    static inline const QString ProfileTypeDefaultsKey = QStringLiteral("MRRoutingServiceProfileType");
    enum ProfileType : long { FootProfile = 0, BikeProfile = 1, CarProfile = 2 };

    static inline const QString RemoveLastAction = QStringLiteral("removeLast:");
    static inline const QString ReturnToStartAction = QStringLiteral("returnToStart:");
    static inline const QString LookupAction = QStringLiteral("lookup:");
    static inline const QString ImportAction = QStringLiteral("import:");
    static inline const QString CancelAction = QStringLiteral("cancel:");

    // The feature-use categories counted on import.
    static inline const QString RoutingServiceUsageCategory = QStringLiteral("RO");
    static inline const QString MergeRouteUsageCategory = QStringLiteral("MR");
    static inline const QString MergePathUsageCategory = QStringLiteral("MP");
    // The merge options of an import: all merge steps, or the route's edges only.
    static constexpr std::int64_t FullMergeOptions = 15;
    static constexpr std::int64_t EdgesOnlyMergeOptions = 1;

    explicit MRRoutingServiceController(HVWindowControllerDelegate *delegate = nullptr);
    ~MRRoutingServiceController() override;

    QString windowNibName() const override;
    // Writes profile 0 when the default has no value.
    void initUserDefaults();
    // The network type the route finder is asked for with the profile.
    static std::uint64_t networkTypeForProfile(long profile);
    // The stored profile.
    static long profileType();
    static void setProfileType(long profile);

    const std::shared_ptr<GeoFindRouteRequest> &routingRequest() const { return _routingRequest; }
    unsigned long importOptions() const { return _importOptions; }
    void setImportOptions(unsigned long options);

    // ---- Life cycle ----

    void dispose() override;
    void close() override;
    void cancel(QObject *sender) override;
    void startEditing() override;
    void discardEditing() override;
    bool canClose() override;

    // ---- Route requests ----

    // Asks for a route through all transit locations; with fewer than two only the preview goes.
    void syncLayoutRoute();
    virtual void decodeRoutingrequestResult(const std::shared_ptr<GeoFindRouteRequest> &request);

    // ---- Texts ----

    QString actionDescription() override;
    void didChangeTransitLocations() override;

    // ---- Actions (the sender is not looked at) ----

    void removeLast(QObject *sender);
    // Adds the layout route's start as the last location, so the next answer is a round trip.
    // Nothing while the route has no start, or ends at its start already.
    void returnToStart(QObject *sender);
    void lookup(QObject *sender);
    void import(QObject *sender);

    void reloadActionToolbar(HVActionToolbar *toolbar) override;
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;

    // ---- Map interaction ----

    void mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch) override;
    void mapViewDidMouseUp(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch) override;
    void mapViewWillDragFromLocation(MapView *mapView, const GeoPoint &location) override;
    void mapViewDuringDragFromLocation(MapView *mapView, const GeoPoint &from, const GeoPoint &to) override;
    void mapViewDidDragToLocation(MapView *mapView, const GeoPoint &location) override;
    bool mapViewCanEndInteractionMode(MapView *mapView, unsigned long mode, unsigned long newMode) override;
    void mapViewDidStartInteractionMode(MapView *mapView, unsigned long mode) override;
    void mapViewDidEndInteractionMode(MapView *mapView, unsigned long mode) override;
    bool deleteForMapView(MapView *mapView) override;

    // ---- The layout's views ----

    QButtonGroup *profileTypeSwitch() const { return ibProfileTypeSwitch; }
    QCheckBox *mergeCheckBox() const { return _mergeCheckBox; }
    QLabel *actionDescriptionLabel() const { return _actionDescriptionLabel; }
    QProgressBar *busyIndicator() const { return _busyIndicator; }
    QAbstractButton *importButton() const { return _importButton; }
    QAbstractButton *cancelButton() const { return _cancelButton; }

protected:
    void loadWindow() override;
    void setupViews() override;

private:
    // The panel as the map view's interaction delegate; the map view does not own it.
    std::shared_ptr<MapViewInteractionDelegate> interactionDelegate();
    // A request on its way is cancelled and, when the route finder still works on it, taken
    // from the route finder, then disposed.
    void disposeRoutingRequest();
    // Places a transit location with its pin at the track point, both undoable, and selects
    // the pin.
    void appendTransitLocationWithPin(const TrackPointPtr &trackPoint);
    void updateProfileTypeSwitch();
    void updateBusyIndicator();

    std::shared_ptr<GeoFindRouteRequest> _routingRequest;
    // The failure last shown ("domain:code"), until a route comes: every click asks again, and
    // a cause the user has been told once is not repeated with each of them.
    QString _presentedFailure;
    unsigned long _importOptions = 0;
    QPointer<QButtonGroup> ibProfileTypeSwitch;
    QPointer<QCheckBox> _mergeCheckBox;
    QPointer<QLabel> _actionDescriptionLabel;
    QPointer<QProgressBar> _busyIndicator;
    QPointer<QAbstractButton> _importButton;
    QPointer<QAbstractButton> _cancelButton;
    QPointer<MapView> _drivenMapView;
};
