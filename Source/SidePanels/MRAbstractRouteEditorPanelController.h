#pragma once

#include "MRPanelEditorController.h"

#include <QImage>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>
#include <mutex>

class HVUndoManager;
class MapMarker;
class MRRoute;
class MRTrackPoint;
class QObject;

// The common base of the side panels with which the user lays out a route on the map (the
// routing-service panel and the layout route panel).
//
// The route being edited, the layout route, lives outside the document's model until the
// editor commits; the document shows it as its preview route. The user's clicks become transit
// locations, each shown by one map pin of the panel (a MapMarker whose context is the panel and
// whose represented object is the location). Every change of locations and pins is registered
// with the document's undo manager, and so is every refresh of the display, so that undo and
// redo bring the map, the preview and the status text back as well. Missing altitudes of the
// layout route are asked of the SRTM elevation service.
//
// The undo stack holds only the panel's steps: it is emptied when editing starts, on commit and
// on discard. Main thread only; the elevation answers arrive on the SRTM service's queue and are
// handed back to the main queue.
class MRAbstractRouteEditorPanelController : public MRPanelEditorController
{
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString actionDescription READ actionDescription NOTIFY actionDescriptionChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY isEditingChanged)

public:
    using TrackPointPtr = std::shared_ptr<MRTrackPoint>;
    using TrackPoints = QList<TrackPointPtr>;

    // The strings tables asked after the panel's own, in this order.
    static inline const QString RouteEditorStringsTable = QStringLiteral("MRRouteEditor");
    static inline const QString DocumentStringsTable = QStringLiteral("MyDocument");
    static inline const QString HelpStringsTable = QStringLiteral("HelpStrings");

    // The images of the panel's pins: normal, alternate (the layout route's start and last way
    // point), selected, and the shadow.
    static inline const QString PinImageName = QStringLiteral("map-pin-orange");
    static inline const QString AlternatePinImageName = QStringLiteral("map-pin-green");
    static inline const QString SelectedPinImageName = QStringLiteral("map-pin-blue");
    static inline const QString PinShadowImageName = QStringLiteral("map-pin-shadow");

    // An altitude of smaller magnitude (metres) counts as missing.
    static constexpr double MissingAltitudeTolerance = 1e-5;
    // One elevation sample per this many metres of the route, and at most so many samples.
    static constexpr double ElevationSampleSpacing = 100.0;
    static constexpr std::size_t MaximumElevationSamples = 500;
    // The marker property that holds the typed track point of a pin.
    static inline const QString TrackPointMarkerKey = QStringLiteral("MRAbstractRouteEditorPanelController trackPoint");

    explicit MRAbstractRouteEditorPanelController(HVWindowControllerDelegate *delegate = nullptr);
    ~MRAbstractRouteEditorPanelController() override;

    // The pin images by name, drawn from the application's resources.
    static QImage pinImageNamed(const QString &name);

    // ---- The layout route and the transit locations ----

    // The route under edit, or nullptr. May be read from any thread.
    std::shared_ptr<MRRoute> layoutRoute() const;
    void setLayoutRoute(const std::shared_ptr<MRRoute> &route);
    // The locations the user placed, oldest first.
    const TrackPoints &transitLocations() const { return _transitLocations; }
    // The pin the panel is dragging, or nullptr.
    const std::shared_ptr<MapMarker> &draggedMarker() const { return _draggedMarker; }
    void setDraggedMarker(const std::shared_ptr<MapMarker> &marker) { _draggedMarker = marker; }

    // ---- Busy counter: pending background operations ----

    std::size_t busyStack() const { return _busyStack; }
    bool isBusy() const { return _busyStack != 0; }
    void incBusy();
    // Nothing at 0.
    void decBusy();
    void resetIsBusy();

    // ---- Texts ----

    // The instruction text the panel shows; empty here, subclasses answer theirs.
    virtual QString actionDescription();
    // Announces "actionDescription", then "isEditing".
    void updateActionDescription();
    // The panel's own lookup, then the tables "MRRouteEditor", "MyDocument" and "HelpStrings",
    // each asked only while the answer is still the key.
    QString localizedStringForKey(const QString &key) override;

    // ---- Transit locations and pins (undoable) ----

    void undoableAppendTransitLocation(const TrackPointPtr &location);
    void undoableRemoveLastTransitLocation();
    // Every change of the locations ends here; subclasses extend it.
    virtual void didChangeTransitLocations();
    // A new pin of the panel for the point; not yet on the map.
    std::shared_ptr<MapMarker> makeMapPinForTrackPoint(const TrackPointPtr &trackPoint);
    // The first of the map view's pins of this panel that stands for that very point.
    std::shared_ptr<MapMarker> mapPinForTrackPoint(const MRTrackPoint *trackPoint) const;
    // Whether the marker is one of this panel's pins.
    bool isOwnMarker(const std::shared_ptr<MapMarker> &marker) const;
    // The track point one of the panel's pins stands for; nullptr for any other marker.
    TrackPointPtr trackPointForMarker(const std::shared_ptr<MapMarker> &marker) const;
    void undoableAddMarker(const std::shared_ptr<MapMarker> &marker);
    void undoableRemoveMarker(const std::shared_ptr<MapMarker> &marker);
    // Every marker of the map view whose context is the object.
    void undoableRemoveMarkersForContext(const void *context);
    // The marker's point becomes the last location, then the marker goes on the map.
    void undoableAppendLayoutRouteLocation(const std::shared_ptr<MapMarker> &marker);
    // The last location and its pin; nothing when there is no location or it has no pin.
    void undoableRemoveLastLayoutRouteLocation();
    // Removes the last location and its pin until none is left, or until a step removes nothing
    // (a last location without pin of the panel).
    void undoableRemoveAllLayoutRouteLocations();
    // Replaces the locations: each point in order that has no pin yet gets one, so a point
    // listed twice is placed once.
    void undoableSetLayoutRouteLocations(const TrackPoints &trackPoints);
    // The layout route's start way point and its last way point.
    void undoableResetLayoutRouteLocations();
    // The same as undoableRemoveLastLayoutRouteLocation, without undo registration.
    void removeLastLayoutRouteLocation();

    // ---- Undo stack ----

    // The document's undo manager; nullptr without a document. Another kind of manager is a
    // failed check.
    HVUndoManager *documentUndoManager() const;
    // Empties the document's undo stack at once.
    void removeAllUndoActions();

    // ---- Dependencies ----

    // Section states, pin images, preview route, status text, altitudes, map and toolbar.
    virtual void updateLayoutRoute();
    // Registers itself for undo, then updateLayoutRoute and updateActionDescription.
    void updateDependencies();
    // Asks the SRTM service for the missing altitudes of the route's points: the ends first,
    // then ever finer midpoints, about one per 100 m.
    void updateElevationForRoute(const std::shared_ptr<MRRoute> &route);
    // The number of points the elevation filling asks for a route of the distance (metres)
    // with that many points lacking an altitude.
    static std::size_t elevationRequestCountForDistance(double distance, std::size_t missingPoints);

    // ---- Editing life cycle ----

    // Shows the panel, installs the toolbar and starts editing.
    void open(QObject *sender) override;
    void startEditing() override;
    void discardEditing() override;
    bool commitEditing() override;
    // A location placed, or a layout route that is not empty.
    virtual bool isEditing();
    void close() override;
    void dispose() override;

signals:
    void isBusyChanged();
    void actionDescriptionChanged();
    void isEditingChanged();
    void layoutRouteWillChange();
    void layoutRouteChanged();

protected:
    // A pointer to the panel that the map's markers hold as their context: the markers do not
    // own the panel, which takes its markers off the map when it discards its edit.
    static std::shared_ptr<void> unownedContext(const void *panel);
    void setupLocalisation() override;

    // Adds an item of the panel's action toolbar: the panel performs its action and, as the
    // target, would enable every action it performs, so it decides the enabling itself.
    void addPanelToolbarItem(HVActionToolbar *toolbar, const QString &identifier, const QString &toolTip,
                             const QString &image, const QString &action);

    // The identity under which the panel's undo actions are registered (and removed when it is
    // disposed).
    const void *undoTarget() const { return static_cast<const HVWindowController *>(this); }
    // The document window's keyboard focus goes to the map view.
    void makeMapViewFirstResponder();
    // Announces a change of the layout route made in place.
    void willChangeLayoutRoute() { emit layoutRouteWillChange(); }
    void didChangeLayoutRoute() { emit layoutRouteChanged(); }

private:
    void setBusyStack(std::size_t busyStack);

    mutable std::mutex _layoutRouteMutex;
    std::shared_ptr<MRRoute> _layoutRoute;
    TrackPoints _transitLocations;
    std::size_t _busyStack = 0;
    std::shared_ptr<MapMarker> _draggedMarker;
};
