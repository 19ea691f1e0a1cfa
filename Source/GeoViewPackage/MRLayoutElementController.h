#pragma once

#include "GeoUtils.h"
#include "HVDisposing.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class HVUndoManager;
class MapView;
class MRModelController;
class MRRoute;
class MRRouteController;
class MRSection;
class MRTrackPoint;
class MRWayPoint;
class QInputEvent;
class QObject;

// Turns clicks on the map into new way points, sections and routes. The map view makes one when
// it enters its section layout mode (controller mode 1) or its route layout mode (mode 2), keeps
// it while the mode lasts and forwards mouse-downs, mouse moves, Delete (removeLast) and Escape
// (cancel); leaving the mode sends cancel and closeView and drops it. In the detour mode (3) the
// creator forwards drags, and a drag from a way point of the selected route onto another way
// point reroutes the route over it.
//
// The section being drawn (the layout section) stays outside the document's model until it is
// closed at a way point: its track is its start way point (in the model), the fixed points the
// user added and a last, moving point that follows the pointer; its end way point is a fresh way
// point at that mouse point. A route laid out in mode 2 is held by a route finder
// (MRRouteController) until it is closed. Every step is registered with the document's undo
// manager; no action names are set.
//
// Broken expectations (no map view, a mode set twice, an operation that needs an open section
// without one) raise through the application's assertion handler; the map view's event handlers
// catch what they raise. Main thread only.
//
// Not a widget: its view is the document's map view, which it must never take into a layout of
// its own, so it keeps the view by reference and follows the view controller's life cycle
// (open on creation, closeView tears down and disposes) itself.
class MRLayoutElementController : public HVDisposing, public std::enable_shared_from_this<MRLayoutElementController>
{
public:
    // The controller's modes; apart from the map view's interaction modes and the panels' modes.
    enum Mode : std::int32_t {
        MRLayoutUndefinedMode = 0,
        MRLayoutSectionMode = 1,
        MRLayoutRouteMode = 2,
        MRDetourRouteMode = 3,
    };

    // Object: the controller; no user information.
    static inline const QString DidChangeLayoutRouteNotification =
        QStringLiteral("MRLayoutElementControllerDidChangeLayoutRoute");
    static inline const QString DidCloseLayoutRouteNotification =
        QStringLiteral("MRLayoutElementControllerDidCloseLayoutRoute");

    // The states of the debug checkpoints of section drawing.
    enum UndoState : int {
        BeforeOpenState = 0,
        AfterOpenState = 1,
        BeforeLineState = 2,
        AfterLineState = 3,
        AfterCloseState = 4,
    };

    // What a click hits, with the accuracy of the click rules.
    static constexpr double ClickAccuracy = 20.0;
    // Latitude and longitude within this many degrees count as the same place.
    static constexpr double SamePlaceTolerance = 1e-5;

    // Creates the controller over the map view (required), sets the mode, loads the view and
    // wakes it. The map view's layout modes create theirs here.
    static std::shared_ptr<MRLayoutElementController> layoutElementControllerWithMapView(MapView *mapView,
                                                                                        std::int32_t mode);

    // initWithView: mode 0, the map view's undo manager, no layout section, no route finder,
    // shouldCloseLayoutRoute YES.
    explicit MRLayoutElementController(MapView *mapView);
    ~MRLayoutElementController() override;
    MRLayoutElementController(const MRLayoutElementController &) = delete;
    MRLayoutElementController &operator=(const MRLayoutElementController &) = delete;

    // ---- Life cycle ----

    // Localises the view; the map view has no texts of the controller's, so nothing changes.
    void viewDidLoad();
    // In modes 1 and 2 the undo stack is emptied: what was done before the layout is not undone
    // into the middle of it.
    void awake() override;
    // Tears down and disposes; unless the mode is 3 also empties the undo stack.
    void closeView(QObject *sender);
    bool isClosed() const { return _isClosed; }
    void dispose() override;
    // Escape: mode 2 cancels the layout route, mode 1 the layout section, other modes nothing.
    void cancel();
    // Delete: the last element drawn.
    void removeLast();

    // ---- Accessors ----

    MapView *mapView() const;
    std::int32_t mode() const { return _mode; }
    // Only while the mode is still 0.
    void setMode(std::int32_t mode);
    const std::shared_ptr<HVUndoManager> &undo() const { return _undo; }
    const std::shared_ptr<MRSection> &layoutSection() const { return _layoutSection; }
    bool hasLayoutSection() const { return _layoutSection != nullptr; }
    // In mode 2 the route finder's layout route; nil in every other mode.
    std::shared_ptr<MRRoute> layoutRoute() const;
    // Only in modes 2 and 3: hands the route to the route finder, when there is one.
    void setLayoutRoute(const std::shared_ptr<MRRoute> &route);
    bool hasLayoutRoute() const { return layoutRoute() != nullptr; }
    const std::shared_ptr<MRRouteController> &routeController() const { return _routeController; }
    // The layout route as it looks with the open layout section appended (a copy); the layout
    // route itself without one.
    std::shared_ptr<MRRoute> layoutRouteWithLayoutSection() const;
    bool shouldCloseLayoutRoute() const { return _shouldCloseLayoutRoute; }
    void setShouldCloseLayoutRoute(bool shouldClose) { _shouldCloseLayoutRoute = shouldClose; }

    // ---- Mouse entry points ----

    // Mode 1: the section rules; every other mode: the route rules. Without an event the click
    // counts as a single click without modifiers.
    void mouseDown(QInputEvent *event, const GeoPoint &location);
    // Moves the open layout section's mouse point to the location.
    void mouseMoved(QInputEvent *event, const GeoPoint &location);
    // Mode 3 only: the drag previews a detour, the release applies it.
    void mouseDragged(QInputEvent *event);
    void mouseUp(QInputEvent *event);
    void mouseDownForSectionMode(QInputEvent *event, const GeoPoint &location);
    void mouseDownForRouteMode(QInputEvent *event, const GeoPoint &location);

    // ---- Section operations ----

    void openLayoutSectionWith(const std::shared_ptr<MRWayPoint> &startWayPoint);
    void appendTrackPointToLayoutSection(const std::shared_ptr<MRTrackPoint> &trackPoint);
    void removeLastTrackPointFromLayoutSection();
    void lineLayoutSectionTo(const GeoPoint &geoPoint);
    bool closeLayoutSectionWith(const std::shared_ptr<MRWayPoint> &endWayPoint);
    // Reopens the closed section for drawing, with the mouse point the close dropped (when it lay
    // on the last fixed point) back at its end.
    void undoCloseLayoutSection(const std::shared_ptr<MRSection> &section, bool droppedMousePoint);
    // Closes the section at a way point on itself and splits there.
    void splitCloseLayoutSectionAt(CGPoint screenPoint);
    // Drops the layout section without undo registration.
    void cancelLayoutSection();
    void undoableSetLayoutSection(const std::shared_ptr<MRSection> &section);
    void undoableCancelLayoutSection(const std::shared_ptr<MRSection> &section);
    void undoableReopenLayoutSection(const std::shared_ptr<MRSection> &section);
    // Drops the mouse point where it lies on the last fixed point (a double click there), but never
    // below the start and one more point; answers whether it did.
    bool cleanLayoutSectionForDuplicateLastTrackPoint();
    // The debug checkpoint: only with the application's debug flag; runs again at every undo and
    // redo of the step that registered it.
    void undoableValidateUndoSate(int state);

    // ---- Helpers (screen points in the map view's y-up coordinates) ----

    // A new way point of the model at the point, else the model's way point there; nil when
    // neither.
    std::shared_ptr<MRWayPoint> makeWayPointAt(CGPoint screenPoint);
    // Splits the model's sections at the point; the split way point, or nil.
    std::shared_ptr<MRWayPoint> splitAt(CGPoint screenPoint);

    // ---- Layout route (mode 2) ----

    void installRouteControllerWithRoute(const std::shared_ptr<MRRoute> &route);
    void routeControllerDidChangeInteractiveLookupRoute(const platform::Notification &notification);
    void openLayoutRouteWith(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Starts the route and its first section at the new way point; warns when none was placed.
    void openLayoutRouteDrawingFrom(const std::shared_ptr<MRWayPoint> &wayPoint);
    void reopenLayoutRouteWith(const std::shared_ptr<MRRoute> &route);
    bool appendSectionToLayoutRoute(const std::shared_ptr<MRSection> &section);
    bool appendPathToWayPointToLayoutRoute(const std::shared_ptr<MRWayPoint> &wayPoint);
    void focusDelegateOnLayoutRoute();
    bool canCloseLayoutRoute() const;
    bool tryCloseLayoutRoute();
    void closeLayoutRoute();
    void finalizeLayoutRoute(const std::shared_ptr<MRRoute> &route);
    void cancelLayoutRoute();
    void undoCloseLayoutRoute(const std::shared_ptr<MRRoute> &route);

    // ---- Detours (mode 3) ----

    void openDetourRoute(QObject *sender);
    void mouseDraggedForDetourRoute(QInputEvent *event, bool didEnd);
    std::shared_ptr<MRRoute> detourLayoutRoute(const std::shared_ptr<MRRoute> &route,
                                               const std::shared_ptr<MRWayPoint> &from,
                                               const std::shared_ptr<MRWayPoint> &to);
    // 1 go on and detach the workout, 0 cancel, -1 go on and let the workout follow the route.
    int confirmConnectedWorkoutForRoute(const std::shared_ptr<MRRoute> &route);

    // The texts of the workout question's three buttons, in the order of their answers 1, 0, -1.
    static QString disconnectButtonTitle();
    static QString cancelButtonTitle();
    static QString replaceButtonTitle();

private:
    // What a mouse-down hits: double click, Command key, on the layout section, the way point and
    // the section under the mouse, and where it lies on the screen.
    struct Click
    {
        bool doubleClick = false;
        bool command = false;
        bool onLayoutSection = false;
        std::shared_ptr<MRWayPoint> wayPoint;
        std::shared_ptr<MRSection> section;
        CGPoint screenPoint{0, 0};
        GeoPoint location{};
    };
    Click classifyClick(QInputEvent *event, const GeoPoint &location);
    // Whether the screen point lies on the layout section's fixed part: its track up to the
    // last fixed point, without the line to the mouse point.
    bool isOnDrawnPartOfLayoutSection(CGPoint screenPoint) const;
    std::shared_ptr<MRModelController> modelController() const;
    // Each registration names the calling operation and a context for the undo diagnostics; the
    // action holds the controller weakly, since the undo stack must not keep it alive.
    void registerUndo(const char *caller, const QVariant &context, std::function<void(MRLayoutElementController &)> action);
    // Empties the undo stack at once: the steps registered right after (a closed route's
    // addition) must survive, which a deferred emptying would take with it.
    void emptyUndo();
    void redraw();
    void warn(const QString &key);
    void postDidChangeLayoutRoute();
    void postDidCloseLayoutRoute();
    // The model selects the route's last way point and no section (both undoable).
    void selectEndOfLayoutRoute();
    void validateUndoState(int state);

    QPointer<MapView> _mapView;
    std::shared_ptr<HVUndoManager> _undo;
    std::int32_t _mode = MRLayoutUndefinedMode;
    std::shared_ptr<MRSection> _layoutSection;
    std::shared_ptr<MRRouteController> _routeController;
    platform::NotificationCenter::Token _routeControllerObservation{};
    bool _shouldCloseLayoutRoute = true;
    bool _isClosed = true;
};
