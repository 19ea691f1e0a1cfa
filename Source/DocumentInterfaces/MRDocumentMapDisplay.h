#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class MapView;
class MRRoute;
class MRRouteCheckPoint;
class MRTrackController;
class MRTrackPoint;
class MRWorkoutGraphViewControlling;
class QObject;
namespace platform {
class Object;
}

// What a side panel, an import or the diary asks of the route document's map: the map view,
// the route previewed on it, the track shown and highlighted, the map tools, and the commands on
// the highlighted track that the track editor and the workout graph offer, and the
// graph's questions about that track. The route document implements it.
class MRDocumentMapDisplay
{
public:
    virtual ~MRDocumentMapDisplay() = default;

    virtual MapView *mapView() const = 0;

    // ---- The previewed route ----
    virtual std::shared_ptr<MRRoute> previewRoute() const = 0;
    virtual void setPreviewRoute(const std::shared_ptr<MRRoute> &route) = 0;
    virtual void setPreviewRoute(const std::shared_ptr<MRRoute> &route, bool zoomToFit) = 0;
    virtual bool shouldZoomToFitRoute(const std::shared_ptr<MRRoute> &route) const = 0;
    // Moves the map along the route from the previous check point to this one.
    virtual void animateFromRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint) = 0;

    // ---- The shown track ----
    virtual void updateDisplayTrackFromActiveSource() = 0;
    // The same once the running event is done, so that a burst of changes draws once.
    virtual void delayedUpdateDisplayTrackFromActiveSource() = 0;
    virtual const std::shared_ptr<MRTrackController> &hiliteTrackController() const = 0;
    // Plays the highlighted course along the map.
    virtual void playbackCourse(QObject *sender) = 0;
    // The map tool of the interaction mode (0 selection, 1 hand ...).
    virtual void setModeForMapViewTools(unsigned long flag) = 0;

    // ---- Editing the highlighted track ----
    virtual std::shared_ptr<platform::Object> activeRoutePointsTrackContainer() const = 0;
    // The route the track editor shows; until it exists, the active selected route.
    virtual std::shared_ptr<MRRoute> activeRouteFromTrackContainer() = 0;
    virtual void selectTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint) = 0;
    virtual bool canRemoveFromActiveTrackController() const = 0;
    virtual void removeSelectionFromActiveTrackController(QObject *sender) = 0;
    virtual void splitAtSelectionFromActiveTrackController(QObject *sender) = 0;
    virtual void trimSelectionFromActiveTrackController(QObject *sender) = 0;
    virtual void updateSelectedRouteForElevationChange(QObject *sender) = 0;

    // ---- The workout graph below the map: its questions about the highlighted track ----
    virtual std::uint64_t sportActivityTypeForContentForWorkoutGraphViewController(MRWorkoutGraphViewControlling *controller) = 0;
    virtual QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *controller,
                                                               const QString &keyPath) = 0;
};
