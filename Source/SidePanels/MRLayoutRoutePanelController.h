#pragma once

#include "MRAbstractRouteEditorPanelController.h"
#include "MREditorControllerCommitting.h"
#include "MREditorControllerRemoving.h"
#include "MREditorPaneHost.h"

#include "GeoViewPackage/MapMarkerDelegate.h"
#include "GeoViewPackage/MapViewInteractionDelegate.h"
#include "HVWindowControllerDelegate.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

class MapMarker;
class MRLayoutElementController;
class MRRoute;
class MRRouteController;
class MRSection;
class MRSequence;
class MRWayPoint;
class RouteSelectionController;

// The side panel with which the user lays out a new route over the document's own network of
// sections (layout mode), or changes an existing route (modify mode). The route being edited is
// a private copy, the layout route: the network and the document's routes change only when the
// user finishes, as one undoable step.
//
// In layout mode the map view's layout element controller draws the route click by click and
// the panel follows its notifications; in modify mode the panel drives the map itself (the map's
// delegate mode) and extends the route to what the user clicks. In both modes a pin of the route
// can be dragged onto another way point or a section, which reroutes the route over it with a
// live preview; the detour sequence (mode 2) lets the user click a replacement stretch together;
// the calculate action stretches the route towards a target distance. All route finding is asked
// of a route controller over the document's model controller.
//
// Every step is registered with the document's undo manager. Failed checks raise (the
// application's assertion handler); the map view's event handlers catch what they raise. Main
// thread only; deferred work goes through the main task queue.
class MRLayoutRoutePanelController : public MRAbstractRouteEditorPanelController,
                                     public MapViewInteractionDelegate,
                                     public MapMarkerDelegate,
                                     public HVWindowControllerDelegate,
                                     public MREditorPaneHost,
                                     public MREditorControllerRemoving,
                                     public MREditorControllerCommitting
{
    Q_OBJECT
    Q_PROPERTY(QString layoutRouteMode READ layoutRouteMode NOTIFY layoutRouteModeChanged)
    Q_PROPERTY(double targetDistance READ targetDistance WRITE setTargetDistance NOTIFY targetDistanceChanged)
    Q_PROPERTY(QString targetName READ targetName WRITE setTargetName NOTIFY targetNameChanged)

public:
    // The panel's modes; apart from the map view's interaction modes and the element
    // controller's modes.
    enum Mode : unsigned long {
        LayoutRouteMode = 0,
        ModifyRouteMode = 1,
        DetourSequenceMode = 2,
    };
    // The stacked mode that stands for none (the largest signed 64-bit integer).
    static constexpr unsigned long NoStackedMode = static_cast<unsigned long>(std::numeric_limits<std::int64_t>::max());

    static inline const QString NibName = QStringLiteral("MRLayoutRoute");

    static inline const QString RemoveLastAction = QStringLiteral("removeLast:");
    static inline const QString ReverseRouteDirectionAction = QStringLiteral("reverseRouteDirection:");
    static inline const QString DetourRouteAction = QStringLiteral("detourRoute:");
    static inline const QString AppendRouteAction = QStringLiteral("appendRoute:");
    static inline const QString CalculateAction = QStringLiteral("calculate:");
    static inline const QString FinishAction = QStringLiteral("finish:");
    static inline const QString CancelAction = QStringLiteral("cancel:");

    // The feature-use categories counted.
    static inline const QString ModifyRouteUsageCategory = QStringLiteral("RM");
    static inline const QString LayoutRouteUsageCategory = QStringLiteral("RL");
    static inline const QString CalculateUsageCategory = QStringLiteral("RC");
    // The merge option of a new route: an identical existing route takes its place.
    static constexpr std::int64_t CommitMergeOptions = 4;

    // What the clicks and drops look for on the map, in view points.
    static constexpr double HitAccuracy = 20.0;
    // The wait before the map scrolls to the route's end after a click.
    static constexpr double ScrollRouteEndDelay = 1.0;

    // The detour hints of mode 2.
    static inline const QString StartSequenceHintKey = QStringLiteral("startSequenceAtWaypointOnRoute");
    static inline const QString ExtendSequenceHintKey = QStringLiteral("extendSequencePath");

    // Base initialisation, then no stacked mode.
    explicit MRLayoutRoutePanelController(HVWindowControllerDelegate *delegate = nullptr);
    ~MRLayoutRoutePanelController() override;

    QString windowNibName() const override;

    // ---- Set by the opener before open ----

    virtual void setDocument(platform::Document *document);
    unsigned long mode() const { return _mode; }
    virtual void setMode(unsigned long mode);
    std::shared_ptr<MRRoute> modifyRoute() const;
    virtual void setModifyRoute(const std::shared_ptr<MRRoute> &route);

    // ---- Fields ----

    // Metres wanted by the calculate action.
    double targetDistance() const { return _targetDistance; }
    void setTargetDistance(double distance);
    // The name a new route gets on commit when it has none.
    QString targetName() const;
    void setTargetName(const QString &name);
    // A cleared field: "targetDistance" stores 0. Other keys are not settable to nothing.
    void setNilValueForKey(const QString &key);
    unsigned long stackedMode() const { return _stackedMode; }
    const std::shared_ptr<MRSequence> &detourSequence() const { return _detourSequence; }
    const QString &detourActionDescription() const { return _detourActionDescription; }
    const std::shared_ptr<MapMarker> &detourHiliteMarker() const { return _detourHiliteMarker; }
    const std::shared_ptr<RouteSelectionController> &selectRouteController() const { return _selectRouteController; }

    // ---- Editing ----

    void open(QObject *sender) override;
    void close() override;
    bool canClose() override;
    void startEditing() override;
    void discardEditing() override;
    bool commitEditing() override;
    void dispose() override;

    // ---- Texts ----

    // The localised name of the mode: "modifyRoute" in every mode but layout, "layoutRoute" there.
    QString layoutRouteMode();
    QString actionDescription() override;

    // ---- Route helpers ----

    // Layout mode: the layout route follows the element controller's route with its open section.
    void syncLayoutRoute();
    // Replaces the layout route's content by the route's, undoably; in layout mode the element
    // controller's route follows.
    void undoableSetLayoutRoute(const std::shared_ptr<MRRoute> &route);
    std::shared_ptr<MapMarker> addRoutingMarkerAtLocation(const GeoPoint &location);
    void scrollRouteEndToVisible();
    void updateForRemoveLastTransitLocation();

    // ---- Actions (the sender is not looked at) ----

    void removeLast(QObject *sender);
    void reverseRouteDirection(QObject *sender);
    void detourRoute(QObject *sender);
    void appendRoute(QObject *sender);
    void calculate(QObject *sender);
    void finish(QObject *sender);
    void cancel(QObject *sender) override;

    // ---- Detours and target distance ----

    // Stretches the layout route towards the distance (metres); tells the user when no better
    // route exists.
    void detourLayoutRouteForDistance(double distance);
    // The layout route as it would be with the dragged pin's way point dropped onto the way point;
    // nullptr when no such route exists.
    std::shared_ptr<MRRoute> detourLayoutRouteOverWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void startDetourSequence();
    void appendWayPointToDetourSequence(const std::shared_ptr<MRWayPoint> &wayPoint);
    void appendSectionToDetourSequence(const std::shared_ptr<MRSection> &section);
    void closeDetourSequence();
    void setDetourSequence(const std::shared_ptr<MRSequence> &sequence);
    void undoableSetDetourSequence(const std::shared_ptr<MRSequence> &sequence);
    void updateDetourHiliteMarker();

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

    // ---- The highlight marker ----

    void drawMapMarker(MapMarker &marker) override;
    // The highlight marker lies over the whole route; it takes no part in picking, so that a
    // press finds the pin under it: every point is out of its reach.
    double mapMarkerDistanceToHitPoint(MapMarker &marker, CGPoint point) override;

    // ---- The layout element controller's notifications (layout mode) ----

    void controllerDidEndInteractiveLookupRoute(const platform::Notification &notification);
    void controllerDidChangeInteractiveLookupRoute(const platform::Notification &notification);

    // ---- The route selection pane ----

    void showEditorPane(QWidget *view) override;
    void removeEditorController(MRPanelEditorController *controller) override;
    void commitEditorController(MRPanelEditorController *controller, const platform::ObjectPtr &context) override;

    // ---- Action toolbar ----

    void reloadActionToolbar(HVActionToolbar *toolbar) override;
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;

    // Four trace lines: the document's selected route, the map's preview route, the layout route
    // and the modify route.
    void debug_routeStates();

    // ---- The layout's views ----

    QLabel *modeLabel() const { return _modeLabel; }
    QLabel *actionDescriptionLabel() const { return _actionDescriptionLabel; }
    QLineEdit *targetDistanceField() const { return _targetDistanceField; }
    QAbstractButton *calculateButton() const { return _calculateButton; }
    QAbstractButton *appendRouteButton() const { return _appendRouteButton; }
    QAbstractButton *finishButton() const { return _finishButton; }
    QAbstractButton *cancelButton() const { return _cancelButton; }

signals:
    void layoutRouteModeChanged();
    void targetDistanceChanged();
    void targetNameChanged();

protected:
    void loadWindow() override;
    void setupViews() override;

private:
    // The panel as the map view's delegates; the map view does not own it.
    std::shared_ptr<MapViewInteractionDelegate> interactionDelegate();
    std::shared_ptr<MapMarkerDelegate> markerDelegate();
    // The map view's layout element controller while the map lays out a route.
    std::shared_ptr<MRLayoutElementController> layoutElementController() const;
    bool elementControllerHasLayoutSection() const;
    // Makes the element controller keep its route and observes it; hands it the layout route when
    // it is a new one (the map left the layout mode and came back).
    void attachLayoutElementController();
    void stopObservingLayoutElementController();
    // Puts the map into the mode the panel edits in, with the panel as delegate.
    void driveMapView(MapView *map);
    std::shared_ptr<MRRouteController> makeRouteController() const;
    // The way point the dragged pin stands for.
    std::shared_ptr<MRWayPoint> draggedWayPoint() const;
    std::shared_ptr<MRWayPoint> wayPointAtLocation(const GeoPoint &location) const;
    std::shared_ptr<MRSection> sectionAtLocation(const GeoPoint &location) const;
    // The route of a drag over the section, when the layout route does not use it.
    std::shared_ptr<MRRoute> detourLayoutRouteOverSection(const std::shared_ptr<MRSection> &section);
    // The panel's pin of the point is selected on the map.
    void selectPinForTrackPoint(const MRTrackPoint *trackPoint);
    void selectMarkerForMouseDown(MapView *map, const GeoPoint &location);
    void extendRouteToLocation(const GeoPoint &location);
    void scheduleScrollRouteEndToVisible(double delay);
    QString taskSignature(const char *task) const;
    void setStatusText(const QString &key, unsigned long state);
    // Layout mode: the element controller's route takes the layout route's content, undoably.
    void followLayoutRouteInElementController();
    void updateTargetDistanceField();
    void removeDetourHiliteMarker();

    // From startEditing until the edit is committed or discarded.
    bool _editingStarted = false;
    unsigned long _mode = LayoutRouteMode;
    double _targetDistance = 0;
    mutable std::mutex _propertiesMutex;
    QString _targetName;
    std::shared_ptr<MRRoute> _modifyRoute;
    unsigned long _stackedMode = NoStackedMode;
    std::shared_ptr<MRSequence> _detourSequence;
    // The detour sequence as one section: what the highlight marker draws.
    std::shared_ptr<MRSection> _detourHiliteSection;
    QString _detourActionDescription;
    std::shared_ptr<MapMarker> _detourHiliteMarker;
    std::shared_ptr<RouteSelectionController> _selectRouteController;
    std::weak_ptr<MRLayoutElementController> _observedElementController;
    platform::NotificationCenter::Token _didCloseObservation = 0;
    platform::NotificationCenter::Token _didChangeObservation = 0;
    QPointer<MapView> _drivenMapView;

    QPointer<QLabel> _modeLabel;
    QPointer<QLabel> _actionDescriptionLabel;
    QPointer<QLineEdit> _targetDistanceField;
    QPointer<QAbstractButton> _calculateButton;
    QPointer<QAbstractButton> _appendRouteButton;
    QPointer<QAbstractButton> _finishButton;
    QPointer<QAbstractButton> _cancelButton;
};
