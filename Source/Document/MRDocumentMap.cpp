/*
 * Decides which workout, route or section supplies the document's track points, and passes them to
 * the track controller, the graph and the map. activeRoutePointsTrackContainer makes the choice;
 * the point list is rebuilt from it on demand, so a change is announced rather than stored. The
 * preview route is held by its key-value observer, whose bounds changes return through a delayed
 * task to updateForSelectedDisplayRouteChange. Deferred work checks again whether the document has
 * closed, because it can run after the window is gone.
 */
#include "MRDocumentMap.h"

#include "MRDocumentSelection.h"
#include "MyDocument.h"

#include "HVKeyValueObserver.h"
#include "HVTaskQueue.h"
#include "MapView.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MapModelMergeEditorController.h"
#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/Foundation/UserDefaults.h"

// The preview route and the track container whose points the document shows.

namespace MRDocumentMapFile {

const QString GeoBoundsKey = QStringLiteral("geoBounds");
// Shape changes arrive once per edited point during drags; the keyed wait turns a burst into one
// update.
constexpr double PreviewRouteUpdateDelay = 0.1;

} // namespace MRDocumentMapFile

using namespace MRDocumentMapFile;

MRDocumentMap::MRDocumentMap(MyDocument &document)
    : _document(document)
{
}

MRDocumentMap::~MRDocumentMap() = default;

MapView *MRDocumentMap::mapView() const
{
    return _document.mapView();
}

const std::shared_ptr<MRTrackController> &MRDocumentMap::hiliteTrackController() const
{
    return _document.hiliteTrackController();
}

// ---- Preview route ----

std::shared_ptr<MRRoute> MRDocumentMap::previewRoute() const
{
    // The observer is the only place the route is stored, so dropping the observer also clears the
    // preview route.
    return _previewRouteObserver ? std::dynamic_pointer_cast<MRRoute>(_previewRouteObserver->observedObject()) : nullptr;
}

void MRDocumentMap::setPreviewRoute(const std::shared_ptr<MRRoute> &route)
{
    // Setting the same route again keeps the running observation, and nullptr while there is no
    // preview does nothing, not even an update.
    if (_document.isClosedOrCanceled() || route == previewRoute())
        return;
    // A preview takes the place of the selected route; clearing the preview with nullptr leaves
    // the selection alone.
    if (route)
        _document.selection().setSelectedRoute(nullptr);
    // The old observation ends before a new one starts, so the former route's bounds no longer
    // trigger updates.
    if (_previewRouteObserver) {
        _previewRouteObserver->dispose();
        _previewRouteObserver.reset();
    }
    // With no route there is nothing to observe, so the update that returns the display to the
    // selection runs at once.
    if (!route) {
        updateForSelectedDisplayRouteChange(false);
        return;
    }
    // The document owns this object, which owns the observer and its handler; a strong pointer
    // captured there would close the circle and keep the document alive.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    _previewRouteObserver = HVKeyValueObserver::observerOnObject(route);
    _previewRouteObserver->setTarget(weakSelf);
    // The main queue is shared, so the key contains the document's address; otherwise requests
    // from two open documents would be merged into one.
    const QString signature =
        QString::asprintf("%p_", static_cast<const void *>(&_document)) + QStringLiteral("_previewRouteObserver_geoBounds");
    _previewRouteObserver->observeKeyPath(GeoBoundsKey, 3, [weakSelf, signature](auto &&...) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, self, PreviewRouteUpdateDelay, [weakSelf]() {
            // Checked a second time because the document may close during the wait.
            if (const auto document = weakSelf.lock(); document && !document->isClosedOrCanceled())
                document->map().updateForSelectedDisplayRouteChange(false);
        });
    });
}

void MRDocumentMap::setPreviewRoute(const std::shared_ptr<MRRoute> &route, bool zoomToFit)
{
    // Comparing before and after shows whether the setter really changed anything: a closed
    // document or the same route leaves both equal, and then the map does not move and no history
    // step is saved.
    const auto oldRoute = previewRoute();
    setPreviewRoute(route);
    const auto newRoute = previewRoute();
    if (newRoute == oldRoute)
        return;
    if (_document.mapView() && newRoute) {
        if (zoomToFit)
            _document.mapView()->zoomToFitRoute(newRoute, false);
        else
            _document.mapView()->scrollRouteToVisible(newRoute, false);
    }
    // Saved after the map has been told to move, so that the step describes the new view. Clearing
    // the preview is a step as well, and so is a change made without a map view.
    if (_selectionHistoryController)
        _selectionHistoryController->saveState();
}

bool MRDocumentMap::shouldZoomToFitRoute(const std::shared_ptr<MRRoute> &route) const
{
    // The user's preference decides first, even for a null route or without a map view.
    if (platform::UserDefaults::standard().boolForKey(MyDocument::MapScaleToFitSelectedRouteDefault))
        return true;
    if (!route || !_document.mapView())
        return false;
    const CGRect rect = _document.mapView()->screenRectForGeoRect(route->geoBounds());
    // One short side is enough: 400 by 60 is zoomed to fit, while exactly 100 by 100 is not.
    return rect.size.width < ZoomToFitRouteScreenSize || rect.size.height < ZoomToFitRouteScreenSize;
}

void MRDocumentMap::updateForSelectedDisplayRouteChange(bool)
{
    if (_document.isClosedOrCanceled())
        return;
    const auto route = previewRoute();
    // A preview route supplies the points and status text itself; without one the selection does
    // the updating.
    if (route) {
        updateArrangedRoutePointsForActiveRoute();
        _document.messages().setStatusTextForRoute(route);
    } else {
        _document.selection().updateForSelectedRoute();
    }
    if (!_document.mapView())
        return;
    // A route that cannot be drawn leaves the map's preview null, so this test succeeds again on
    // the next call and the route is taken up once it has coordinates.
    if (_document.mapView()->preview().previewRoute() != route) {
        // The map draws only a route it can place.
        const bool drawable = route && !route->isEmpty() && route->hasCoordinates();
        _document.mapView()->preview().setPreviewRoute(drawable ? route : nullptr);
    }
    // Needed even when the route is the same object: an edit changes its shape but not the pointer
    // compared above.
    _document.mapView()->update();
}

// ---- Active track container ----

std::shared_ptr<platform::Object> MRDocumentMap::activeRoutePointsTrackContainer() const
{
    // The sources are tried in a fixed order and the first that applies wins. An open importer
    // with no selected workout does not apply, and the search goes on.
    if (const auto importer = _document.activeWorkoutImportController(); importer && !importer->isClosed()) {
        if (auto workout = importer->selectedWorkout())
            return workout;
    }
    // A visible diary settles the matter by itself: with no workout selected there the answer is
    // nullptr, even if a route is selected in the document.
    if (_document.panelHost().sourceController()) {
        if (const auto diary = _document.panelHost().sourceController()->diaryBrowser(); diary && diary->isVisible())
            return selectedWorkout();
    }
    // An empty selected route also ends the search with nullptr instead of passing on to the merge
    // editor's section.
    if (const auto route = _document.selection().activeSelectedRoute())
        return route->isEmpty() ? nullptr : route;
    if (_document.panelHost().sourceController()) {
        if (const auto editor = _document.panelHost().sourceController()->mapModelMergeEditor())
            return editor->selectedSection();
    }
    return nullptr;
}

std::shared_ptr<MRRoute> MRDocumentMap::activeRouteFromTrackContainer()
{
    const auto container = activeRoutePointsTrackContainer();
    if (const auto workout = std::dynamic_pointer_cast<MRWorkout>(container))
        return MRRoute::routeWithWorkout(workout);
    // A section fails this cast, so callers get nullptr although a container exists.
    return std::dynamic_pointer_cast<MRRoute>(container);
}

const QList<std::shared_ptr<platform::Object>> &MRDocumentMap::arrangedRoutePointsForActiveRoute()
{
    // The member is refilled on each call and returned by reference, so a caller that needs the
    // points beyond the next call must copy them. A section, or no container, leaves the list
    // empty.
    _arrangedRoutePointsForActiveRoute.clear();
    const auto container = activeRoutePointsTrackContainer();
    if (const auto workout = std::dynamic_pointer_cast<MRWorkout>(container)) {
        for (const auto &point : workout->workoutPoints())
            _arrangedRoutePointsForActiveRoute.append(point);
    } else if (const auto route = std::dynamic_pointer_cast<MRRoute>(container)) {
        if (const auto track = route->routePointProxiesTrack()) {
            for (const auto &point : track->trackPoints())
                _arrangedRoutePointsForActiveRoute.append(point);
        }
    }
    return _arrangedRoutePointsForActiveRoute;
}

void MRDocumentMap::updateArrangedRoutePointsForActiveRoute()
{
    if (_document.isClosedOrCanceled())
        return;
    // Read before the content is replaced, because they are put back further down.
    platform::IndexList selectionIndexes;
    double selectionPercent = 0;
    if (_document.hiliteTrackController()) {
        selectionIndexes = _document.hiliteTrackController()->selectionIndexes();
        selectionPercent = _document.hiliteTrackController()->selectionPercent();
    }
    // The graph and the map's scrolling stay locked while content and selection are in flux. Both
    // locks are released by hand below, so an early return added in between would leave them on.
    if (_workoutGraphViewController)
        _workoutGraphViewController->setLockViewUpdate(true);
    if (_document.mapView())
        _document.mapView()->scrollLock().setLockScroll(true);
    // Nothing is assigned between the two calls: the list is computed when read, and the pair only
    // tells observers to read it again.
    _document.willChangeValueForKey(ArrangedRoutePointsForActiveRouteKey);
    _document.didChangeValueForKey(ArrangedRoutePointsForActiveRouteKey);
    updateActiveTrackControllerContent();
    if (_workoutGraphViewController)
        _workoutGraphViewController->setLockViewUpdate(false);
    // New points reset the track's selection; the user's selection stays where it was.
    if (_document.hiliteTrackController()) {
        // Restored while the map's scroll lock is still on, so that putting the selection back
        // does not move the map.
        _document.hiliteTrackController()->setSelectionIndexes(selectionIndexes);
        _document.hiliteTrackController()->setSelectionPercent(selectionPercent);
    }
    if (_document.mapView())
        _document.mapView()->scrollLock().setLockScroll(false);
    if (_workoutGraphViewController) {
        _workoutGraphViewController->reloadData();
        _workoutGraphViewController->setRepresentedObject(activeRoutePointsTrackContainer());
        _workoutGraphViewController->conditionallyShowSplitView();
    }
}

void MRDocumentMap::updateActiveTrackControllerContent()
{
    // The flag starts false, so the controller receives no points until
    // setActiveTrackContentBound(true) has been called.
    if (!_activeTrackContentBound || !_document.hiliteTrackController() || _document.hiliteTrackController()->isDisposed())
        return;
    const auto &points = arrangedRoutePointsForActiveRoute();
    // The points are copied into a list of their own, since the member behind the reference is
    // cleared on the next read.
    _document.hiliteTrackController()->setContent(platform::ObjectList(points.begin(), points.end()));
}

void MRDocumentMap::delayedUpdateDisplayTrackFromActiveSource()
{
    if (_document.isClosedOrCanceled())
        return;
    _document.queueOnMainTaskQueue(QStringLiteral("updateArrangedRoutePointsForActiveRoute"), [](MyDocument &document) {
        // The document may have closed between the request and this run.
        if (!document.isClosedOrCanceled())
            document.map().updateArrangedRoutePointsForActiveRoute();
    });
}

void MRDocumentMap::disposePreviewRouteObserver()
{
    // Unlike setPreviewRoute(nullptr), this runs no update: previewRoute() is null afterwards, but
    // the map view, points and status text are not touched here.
    if (_previewRouteObserver)
        _previewRouteObserver->dispose();
    _previewRouteObserver.reset();
}

void MRDocumentMap::updateDisplayTrackFromActiveSource()
{
    // The one-argument form neither zooms nor scrolls the map and saves no history step. A
    // section, or no container, clears the preview.
    setPreviewRoute(activeRouteFromTrackContainer());
}

// ---- Diary selections ----

std::shared_ptr<ASActivity> MRDocumentMap::selectedActivity() const
{
    if (_document.panelHost().sourceController()) {
        if (const auto browser = _document.panelHost().sourceController()->diaryBrowser())
            return browser->selectedActivity();
    }
    return nullptr;
}

std::shared_ptr<MRWorkout> MRDocumentMap::selectedWorkout() const
{
    // The browser's visibility is not considered here, so a hidden diary still answers;
    // activeRoutePointsTrackContainer checks for it before calling.
    if (_document.panelHost().sourceController()) {
        if (const auto browser = _document.panelHost().sourceController()->diaryBrowser())
            return browser->selectedWorkout();
    }
    return nullptr;
}

void MRDocumentMap::removeWorkoutForRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    route->detachWorkout();
    // The points are read again only after the workout is detached, so the refresh sees the route
    // without it.
    updateArrangedRoutePointsForActiveRoute();
}

// ---- Playback and redundant way points ----

void MRDocumentMap::playbackRoute(QObject *)
{
    auto route = activeRouteFromTrackContainer();
    if (!route) {
        // Reached when there is no container or it is a section. The diary's selected workout then
        // serves even if the browser is hidden, with its own route preferred over one made from
        // the workout.
        if (const auto workout = selectedWorkout()) {
            route = std::dynamic_pointer_cast<MRRoute>(workout->route());
            if (!route)
                route = MRRoute::routeWithWorkout(workout);
        }
    }
    if (route && _document.mapView())
        _document.mapView()->trackAnimations().animateAlongRoute(route);
}

void MRDocumentMap::playbackCourse(QObject *)
{
    if (!_document.hiliteTrackController() || !_document.mapView())
        return;
    MapView::AnimationContext context;
    context.routeSliderProgress = true;
    context.progress = 0.0f;
    _document.mapView()->trackAnimations().animateAlongTrack(_document.hiliteTrackController()->contentTrack(), context);
}

void MRDocumentMap::removeRedundant(QObject *)
{
    if (!_document.modelController())
        return;
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    // The first selection found decides, even if it has nothing to offer: an active route without
    // way points ends the command and does not fall back to the selected section.
    if (const auto route = _document.selection().activeSelectedRoute())
        wayPoints = route->arrangedWayPoints();
    else if (const auto section = _document.selection().selectedSection())
        wayPoints = section->arrangedWayPoints();
    else if (const auto wayPoint = _document.selection().selectedWayPoint())
        wayPoints.append(wayPoint);
    if (wayPoints.isEmpty())
        return;
    const auto merger = std::make_shared<MRModelMergeController>(_document.modelController());
    merger->joinSectionsAtWayPoints(wayPoints);
}

void MRDocumentMap::resetMapDisplayLocation()
{
    if (_document.mapView())
        _document.mapView()->setCenterOnUserLocation();
}

void MRDocumentMap::reloadBackgroundMaps()
{
    // Caches and old maps go before the reload, so that it does not start from what is being
    // replaced.
    if (_document.modelController())
        _document.modelController()->flushCaches();
    if (_document.mapView()) {
        _document.mapView()->deleteBackgoundMapsForAllZoomLevels();
        _document.mapView()->reloadBackgoundMapsForAllZoomLevels();
    }
}

void MRDocumentMap::mapViewZoomOrCenterChanged()
{
    // The controller is set from outside and may be absent, in which case zooms and moves are not
    // recorded.
    if (const auto &history = _selectionHistoryController)
        history->saveState();
}

