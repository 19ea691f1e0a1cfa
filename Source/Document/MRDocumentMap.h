#pragma once

#include "MRDocumentMapDisplay.h"
#include "MRDocumentServices.h"
#include "GeoUtils.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class ASActivity;
class HVButtonArray;
class HVKeyValueObserver;
class MyDocument;
class MRRoute;
class MRRouteCheckPoint;
class MRSection;
class MRWayPoint;
class MRWorkout;
class QObject;

namespace platform {
class Object;
}

// The route document's map display: the route previewed on the map and the track container
// whose points the document shows, the zoom commands and the scale slider, the current
// location, the route check points with their small map, the selection history's states, the
// animation from one check point to the next and the workout graph's questions.
//
// The document owns it (MyDocument::map()) and keeps the map view and the highlighted track's
// controller; this object reaches them through the document. Main thread only.
class MRDocumentMap : public MRDocumentMapDisplay, public MRSelectionHistoryControllerDelegate
{
public:
    // The map centres on the user's location.
    void resetMapDisplayLocation();
    // The background maps of every zoom level are fetched again.
    void reloadBackgroundMaps();
    // A zoom or a move of the map is a step of the selection history.
    void mapViewZoomOrCenterChanged();
    explicit MRDocumentMap(MyDocument &document);
    ~MRDocumentMap() override;

    MRDocumentMap(const MRDocumentMap &) = delete;
    MRDocumentMap &operator=(const MRDocumentMap &) = delete;

    // ---- Preview route and active track container (MRDocumentMap.cpp) ----

    // The key under which the points of the active track container are announced.
    static inline const QString ArrangedRoutePointsForActiveRouteKey =
        QStringLiteral("arrangedRoutePointsForActiveRoute");
    // A route narrower or lower than this on screen is zoomed to fit rather than scrolled to.
    static constexpr double ZoomToFitRouteScreenSize = 100.0;

    // The document's map view and highlighted track's controller, which the document keeps.
    MapView *mapView() const override;
    const std::shared_ptr<MRTrackController> &hiliteTrackController() const override;

    // The route the map draws highlighted; it is kept only through its observer.
    std::shared_ptr<MRRoute> previewRoute() const override;
    // Changes of the route's bounds come back as one update per burst, 0.1 s after the last.
    void setPreviewRoute(const std::shared_ptr<MRRoute> &route) override;
    // Sets it and, when it changed, zooms the map to fit it or scrolls it into view.
    void setPreviewRoute(const std::shared_ptr<MRRoute> &route, bool zoomToFit) override;
    bool shouldZoomToFitRoute(const std::shared_ptr<MRRoute> &route) const override;
    // The workout, route or section whose track the document shows; nullptr when none.
    std::shared_ptr<platform::Object> activeRoutePointsTrackContainer() const override;
    bool hasRoutePointsTrackContainer() const { return activeRoutePointsTrackContainer() != nullptr; }
    // The route the track editor shows; until it exists, the active selected route.
    std::shared_ptr<MRRoute> activeRouteFromTrackContainer() override;
    // The points of the active track container, read again on each call.
    const QList<std::shared_ptr<platform::Object>> &arrangedRoutePointsForActiveRoute();
    // Tells the document's observers of "arrangedRoutePointsForActiveRoute" that the points
    // changed, and gives them to the active track controller while the window's bindings stand,
    // keeping the track selection.
    void updateArrangedRoutePointsForActiveRoute();
    // The active track controller takes the points of the active track container (while the
    // window's bindings stand; a track of the same points keeps its content and selection).
    void updateActiveTrackControllerContent();
    // The window's bindings say whether they stand.
    void setActiveTrackContentBound(bool bound) { _activeTrackContentBound = bound; }
    // The same, deferred: a burst of requests gives one refresh.
    void delayedUpdateDisplayTrackFromActiveSource() override;
    // The active track container's route becomes the preview route.
    void updateDisplayTrackFromActiveSource() override;
    // A change of the preview route or of its bounds reaches the points, the status line and
    // the map view.
    void updateForSelectedDisplayRouteChange(bool force);
    // Ends the observation of the preview route, as the window's bindings go.
    void disposePreviewRouteObserver();
    // The diary browser's selected activity and its workout.
    std::shared_ptr<ASActivity> selectedActivity() const;
    std::shared_ptr<MRWorkout> selectedWorkout() const;
    void removeWorkoutForRoute(const std::shared_ptr<MRRoute> &route);
    // The map animates along the active route, or along the active track.
    void playbackRoute(QObject *sender);
    void playbackCourse(QObject *sender) override;
    // Joins sections at the way points of the active route (or selected section or way point)
    // where nothing else needs them.
    void removeRedundant(QObject *sender);

    // ---- Zoom commands and current location (MRDocumentMap+Zoom.cpp) ----
    //
    // The map counts zoom levels up from the most detailed (a smaller level shows more); the
    // scale slider runs the other way, so that moving it right zooms in.

    // slider value = SliderZoomBase − map zoom level
    static constexpr double SliderZoomBase = 18;
    static constexpr long HikingDetailZoomLevel = 1;
    // Also what zoom to fit falls back to.
    static constexpr long NaturalSizeZoomLevel = 3;
    static constexpr long OverviewZoomLevel = 10;
    // The tag of the current-location button in the zoom bar.
    static constexpr int CurrentLocationButtonTag = 6;
    // The label colour the current-location button is tinted with while locating.
    static constexpr unsigned LocationTintLabelColorIndex = 1;
    static constexpr double LocationAccuracy = 600;
    static constexpr double LocationTimeout = 60;

    // The zoom bar under the map; the window set-up makes it.
    // The map view owns it; this object only points to it.
    HVButtonArray *buttonArray() const;
    void setButtonArray(HVButtonArray *buttonArray);

    // SliderZoomBase − the map's zoom level (the level counts as 0 without a map).
    double sliderZoomLevel() const;
    // The map's zoom level becomes SliderZoomBase − value, truncated toward zero.
    void setSliderZoomLevel(double value);
    // The slider shows sliderZoomLevel; a document without its slider fails an assertion.
    void updateSliderZoomLevel();
    // By the tag: 0 zoom in, 1 zoom out, 2 zoom to fit, 3 hiking detail, 4 natural size,
    // 5 overview size, 6 current location; other tags do nothing.
    void takeMapZoomActionFrom(int tag);
    // The zoom commands of the document window; each takes the control that sent it.
    void zoomToMinimum(QObject *sender);
    void zoomToMaximum(QObject *sender);
    virtual void zoomIn(QObject *sender);
    virtual void zoomOut(QObject *sender);
    // The selected sections, else the active route, else the natural size.
    virtual void zoomToFit(QObject *sender);
    virtual void zoomToHikingDetail(QObject *sender);
    virtual void zoomToNaturalSize(QObject *sender);
    virtual void zoomToOverviewSize(QObject *sender);
    // Centres the map on each location the shared user location reports; the current-location
    // button is tinted until the request ends. Without a user location nothing happens.
    virtual void zoomToCurrentLocation(QObject *sender);
    // The map does not rotate.
    void rotate(QObject *sender);
    // The current-location button's image for the normal state as first found, kept for the
    // life of the process; null before the first request.
    static QIcon locationButtonImage();

    // ---- Route check points (MRDocumentMap+CheckPoints.cpp) ----
    //
    // A route's way points in route order with distance, time and turn, described in words for
    // the routes browser and the check-point list, and a small map of the selected one.

    // The key under which views observe the document's check-point image.
    static inline const QString CheckPointImageKey = QStringLiteral("checkPointImage");
    static constexpr double CheckPointImageWidth = 175;
    static constexpr double CheckPointImageHeight = 140;
    // Rendering a map is expensive: a burst of reads waits for one render.
    static constexpr double CheckPointImageDelay = 0.5;

    // The route's check points, each with its localized direction description; nil for no route.
    // A route without speed is given the preferences' default speed first.
    QList<std::shared_ptr<MRRouteCheckPoint>> localizedArrangedCheckPointsForRoute(const std::shared_ptr<MRRoute> &route,
                                                                                  bool compact);
    // The selected check point when it stands on the way point, else the active selected route's.
    std::shared_ptr<MRRouteCheckPoint> routeCheckPointForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    std::shared_ptr<MRSection> followingRouteSectionForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // The check point's way point and following section become the selection.
    void setSelectionsForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint);
    const std::shared_ptr<MRRouteCheckPoint> &lastSelectedRouteCheckPoint() const { return _lastSelectedRouteCheckPoint; }
    // A map of the selected check point, else the cover of the active route; null without one.
    virtual QImage routeCheckPointMapRepresentation(QSizeF size);
    // The cached image; when there is none, a render is queued and a null image answered.
    QImage checkPointImage();
    void deferredUpdateCheckPointImage();
    // Drops the cached image, so that its readers ask again.
    void updateCheckPointImage(QObject *sender);

    // ---- Selection history, check-point animation and the workout graph (MRDocumentMap+History.cpp) ----

    // Keys of a history state.
    static inline const QString HistoryDateKey = QStringLiteral("date");
    static inline const QString HistoryCenterGeoPointKey = QStringLiteral("centerGeoPoint");
    static inline const QString HistorySelectionPercentKey = QStringLiteral("selectionPercent");
    static inline const QString HistoryZoomLevelKey = QStringLiteral("zoomLevel");
    static inline const QString HistoryElevationSplitViewKey = QStringLiteral("elevationSplitView");
    static inline const QString HistorySelectedRouteIdentifierKey = QStringLiteral("selectedRouteIdentifier");
    // What a check-point animation carries to its end.
    static inline const QString RouteCheckPointAnimationDidEndSelector = QStringLiteral("routeCheckPointAnimationDidEnd:");
    static inline const QString AnimationContextTargetKey = QStringLiteral("target");
    static inline const QString AnimationContextSelectorKey = QStringLiteral("selector");
    static inline const QString AnimationContextCheckPointKey = QStringLiteral("MRRouteCheckPoint");

    const std::shared_ptr<MRSelectionHistoryControlling> &selectionHistoryController() const
    {
        return _selectionHistoryController;
    }
    void setSelectionHistoryController(const std::shared_ptr<MRSelectionHistoryControlling> &controller)
    {
        _selectionHistoryController = controller;
    }
    const std::shared_ptr<MRWorkoutGraphViewControlling> &workoutGraphViewController() const
    {
        return _workoutGraphViewController;
    }
    void setWorkoutGraphViewController(const std::shared_ptr<MRWorkoutGraphViewControlling> &controller)
    {
        _workoutGraphViewController = controller;
    }

    // The view as the selection history keeps it: map centre and zoom, the track selection, the
    // graph pane and the selected route.
    QVariantMap saveStateForHistoryController(MRSelectionHistoryControlling *controller) override;
    void restoreStateForHistoryController(MRSelectionHistoryControlling *controller, const QVariantMap &state) override;
    // Equal when centre, zoom, track selection and selected route are each in the first state
    // and the same in the other: states without a selected route never are.
    bool isStateEqualToState(const QVariantMap &state, const QVariantMap &otherState,
                             MRSelectionHistoryControlling *controller) override;
    // The map's request to split the sections under a placed way point.
    bool mapViewSplitSectionsAtLocation(MapView *mapView, const GeoPoint &location);
    // The workout graph's questions.
    std::uint64_t sportActivityTypeForContentForWorkoutGraphViewController(MRWorkoutGraphViewControlling *controller) override;
    QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *controller,
                                                       const QString &keyPath) override;
    // Moves the map along the route from the previous check point to this one, or jumps there
    // when the previous one is not the one selected last.
    void animateFromRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint) override;
    // The context holds the keys "route", "startDistance", "target", "selector" and
    // "MRRouteCheckPoint"; ignored once the document is closing.
    void routeCheckPointAnimationDidEnd(const QVariantMap &context);
    // The active selected route's workout follows the route, and so does its diary entry.
    void updateWorkoutForSelectedRoute();
    // Debug menu actions.
    void debugGenerateRoutes(QObject *sender);
    void debugTestProofOfConcept(QObject *sender);

    // ---- The map tools (the document's toolbar) and the commands on the highlighted track (the selection) ----

    void setModeForMapViewTools(unsigned long flag) override;
    void selectTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint) override;
    bool canRemoveFromActiveTrackController() const override;
    void removeSelectionFromActiveTrackController(QObject *sender) override;
    void splitAtSelectionFromActiveTrackController(QObject *sender) override;
    void trimSelectionFromActiveTrackController(QObject *sender) override;
    void updateSelectedRouteForElevationChange(QObject *sender) override;

private:
    MyDocument &_document;

    QList<std::shared_ptr<platform::Object>> _arrangedRoutePointsForActiveRoute;
    std::shared_ptr<MRRouteCheckPoint> _lastSelectedRouteCheckPoint;
    // While the window's bindings stand, the active track controller's content follows
    // "arrangedRoutePointsForActiveRoute".
    bool _activeTrackContentBound = false;
    std::shared_ptr<HVKeyValueObserver> _previewRouteObserver;
    QImage _cachedImageForRoutePoint;
    QPointer<HVButtonArray> _buttonArray;
    std::shared_ptr<MRSelectionHistoryControlling> _selectionHistoryController;
    std::shared_ptr<MRWorkoutGraphViewControlling> _workoutGraphViewController;
};
