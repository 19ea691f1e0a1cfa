/*
 * Keeps the track controller, the graph and the map in step with the route or workout being shown.
 * activeRoutePointsTrackContainer() picks the source of the points, and
 * updateArrangedRoutePointsForActiveRoute() carries them to the track controller and the graph.
 * Clearing the preview route, or a change of its bounds, runs
 * updateForSelectedDisplayRouteChange(), which refreshes points, status text and map. Playback
 * starts from the same source of points, while joining way points starts from the selection.
 */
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
#include "SidePanels/DocumentSourceController.h"
#include "SidePanels/MapModelMergeEditorController.h"
#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/Foundation/UserDefaults.h"

// The preview route and the track container whose points the document shows.

namespace MyDocumentPreviewRouteFile {

const QString GeoBoundsKey = QStringLiteral("geoBounds");
// Shape changes arrive once per edited point during drags; the keyed wait turns a burst into one
// update.
constexpr double PreviewRouteUpdateDelay = 0.1;

} // namespace MyDocumentPreviewRouteFile

using namespace MyDocumentPreviewRouteFile;

// ---- Preview route ----

std::shared_ptr<MRRoute> MyDocument::previewRoute() const
{
    // The observer is the only place where the document keeps the preview route, so dropping the
    // observer also ends the preview.
    return _previewRouteObserver ? std::dynamic_pointer_cast<MRRoute>(_previewRouteObserver->observedObject()) : nullptr;
}

void MyDocument::setPreviewRoute(const std::shared_ptr<MRRoute> &route)
{
    // Null over null counts as the same route too, so clearing twice does no work.
    if (isClosedOrCanceled() || route == previewRoute())
        return;
    // A preview replaces the selected route. Clearing the preview leaves the selection untouched,
    // and the update below then goes by it.
    if (route)
        setSelectedRoute(nullptr);
    if (_previewRouteObserver) {
        _previewRouteObserver->dispose();
        _previewRouteObserver.reset();
    }
    if (!route) {
        updateForSelectedDisplayRouteChange(false);
        return;
    }
    // The document owns the observer, so a strong reference in its callback would keep the
    // document alive through a cycle.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    _previewRouteObserver = HVKeyValueObserver::observerOnObject(route);
    _previewRouteObserver->setTarget(weakSelf);
    // The queue is shared, so the document's address goes into the key: the bursts of two open
    // documents must not be merged into one update.
    const QString signature =
        QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("_previewRouteObserver_geoBounds");
    _previewRouteObserver->observeKeyPath(GeoBoundsKey, 3, [weakSelf, signature](auto &&...) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, self, PreviewRouteUpdateDelay, [weakSelf]() {
            // Checked again because the document can close or go away during the 0.1 second wait.
            if (const auto document = weakSelf.lock(); document && !document->isClosedOrCanceled())
                document->updateForSelectedDisplayRouteChange(false);
        });
    });
}

void MyDocument::setPreviewRoute(const std::shared_ptr<MRRoute> &route, bool zoomToFit)
{
    // The setter may turn the route down, as it does for a closed document. Comparing before and
    // after makes sure that the map moves and the history is saved only on a real change.
    const auto oldRoute = previewRoute();
    setPreviewRoute(route);
    const auto newRoute = previewRoute();
    if (newRoute == oldRoute)
        return;
    // Clearing the preview does not move the map, but the new state is still saved below.
    if (_ibMapView && newRoute) {
        if (zoomToFit)
            _ibMapView->zoomToFitRoute(newRoute, false);
        else
            _ibMapView->scrollRouteToVisible(newRoute, false);
    }
    if (panelHost().selectionHistoryController())
        panelHost().selectionHistoryController()->saveState();
}

bool MyDocument::shouldZoomToFitRoute(const std::shared_ptr<MRRoute> &route) const
{
    // The user's setting decides first, even for a null route or without a map.
    if (platform::UserDefaults::standard().boolForKey(MapScaleToFitSelectedRouteDefault))
        return true;
    if (!route || !_ibMapView)
        return false;
    const CGRect rect = _ibMapView->screenRectForGeoRect(route->geoBounds());
    // One short side is enough: a route running straight east to west has almost no height on
    // screen, so it asks for a zoom however wide it is.
    return rect.size.width < ZoomToFitRouteScreenSize || rect.size.height < ZoomToFitRouteScreenSize;
}

void MyDocument::updateForSelectedDisplayRouteChange(bool)
{
    if (isClosedOrCanceled())
        return;
    // The preview route goes before the selected one, which is used only when there is no preview.
    const auto route = previewRoute();
    if (route) {
        updateArrangedRoutePointsForActiveRoute();
        setStatusTextForRoute(route);
    } else {
        updateForSelectedRoute();
    }
    if (!_ibMapView)
        return;
    // For a route that cannot be drawn the map holds null, so this differs on each update and null
    // is simply set again.
    if (_ibMapView->previewRoute() != route) {
        // The map draws only a route it can place.
        const bool drawable = route && !route->isEmpty() && route->hasCoordinates();
        _ibMapView->setPreviewRoute(drawable ? route : nullptr);
    }
    _ibMapView->update();
}

// ---- Active track container ----

std::shared_ptr<platform::Object> MyDocument::activeRoutePointsTrackContainer() const
{
    // The order of these checks is the priority of the sources. An open import without a selected
    // workout falls through to the next one.
    if (const auto importer = activeWorkoutImportController(); importer && !importer->isClosed()) {
        if (auto workout = importer->selectedWorkout())
            return workout;
    }
    if (panelHost().sourceController()) {
        // A visible diary has the last word: with no workout selected there the result is null,
        // even if a route is selected in the document.
        if (const auto diary = panelHost().sourceController()->diaryBrowser(); diary && diary->isVisible())
            return selectedWorkout();
    }
    // An empty selected route also ends the search, so the merge editor's section is not used in
    // its place.
    if (const auto route = activeSelectedRoute())
        return route->isEmpty() ? nullptr : route;
    if (panelHost().sourceController()) {
        if (const auto editor = panelHost().sourceController()->mapModelMergeEditor())
            return editor->selectedSection();
    }
    return nullptr;
}

std::shared_ptr<MRRoute> MyDocument::activeRouteFromTrackContainer()
{
    const auto container = activeRoutePointsTrackContainer();
    if (const auto workout = std::dynamic_pointer_cast<MRWorkout>(container))
        return MRRoute::routeWithWorkout(workout);
    return std::dynamic_pointer_cast<MRRoute>(container);
}

const QList<std::shared_ptr<platform::Object>> &MyDocument::arrangedRoutePointsForActiveRoute()
{
    // The list is rebuilt in the member on each call, so a reference from an earlier call shows
    // the new points. Copy the list to keep it.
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

void MyDocument::updateArrangedRoutePointsForActiveRoute()
{
    if (isClosedOrCanceled())
        return;
    platform::IndexList selectionIndexes;
    double selectionPercent = 0;
    // Read before the content changes, since the new points reset both values.
    if (_ibActiveTrackController) {
        selectionIndexes = _ibActiveTrackController->selectionIndexes();
        selectionPercent = _ibActiveTrackController->selectionPercent();
    }
    // The graph and the map stay locked while the points are replaced. A return added before the
    // matching unlocks would leave them locked.
    if (panelHost().workoutGraphViewController())
        panelHost().workoutGraphViewController()->setLockViewUpdate(true);
    if (_ibMapView)
        _ibMapView->setLockScroll(true);
    // Nothing is assigned between the two calls: the list is built on request, and the pair tells
    // observers to ask for it again.
    willChangeValueForKey(ArrangedRoutePointsForActiveRouteKey);
    didChangeValueForKey(ArrangedRoutePointsForActiveRouteKey);
    updateActiveTrackControllerContent();
    // The graph is unlocked before the selection is put back, the map only afterwards, so that
    // restoring the selection does not scroll the map.
    if (panelHost().workoutGraphViewController())
        panelHost().workoutGraphViewController()->setLockViewUpdate(false);
    // New points reset the track's selection; the user's selection stays where it was.
    if (_ibActiveTrackController) {
        _ibActiveTrackController->setSelectionIndexes(selectionIndexes);
        _ibActiveTrackController->setSelectionPercent(selectionPercent);
    }
    if (_ibMapView)
        _ibMapView->setLockScroll(false);
    if (panelHost().workoutGraphViewController()) {
        panelHost().workoutGraphViewController()->reloadData();
        panelHost().workoutGraphViewController()->setRepresentedObject(activeRoutePointsTrackContainer());
        panelHost().workoutGraphViewController()->conditionallyShowSplitView();
    }
}

void MyDocument::updateActiveTrackControllerContent()
{
    // Until the content is bound the points are not even collected.
    if (!_activeTrackContentBound || !_ibActiveTrackController || _ibActiveTrackController->isDisposed())
        return;
    const auto &points = arrangedRoutePointsForActiveRoute();
    _ibActiveTrackController->setContent(platform::ObjectList(points.begin(), points.end()));
}

void MyDocument::delayedUpdateDisplayTrackFromActiveSource()
{
    if (isClosedOrCanceled())
        return;
    // The work runs later on the queue, so the closed state is tested both now and when the task
    // starts.
    queueOnMainTaskQueue(QStringLiteral("updateArrangedRoutePointsForActiveRoute"), [](MyDocument &document) {
        if (!document.isClosedOrCanceled())
            document.updateArrangedRoutePointsForActiveRoute();
    });
}

void MyDocument::updateDisplayTrackFromActiveSource()
{
    // Uses the setter without zoom, so the map keeps its position and no history state is saved. A
    // null route clears the preview.
    setPreviewRoute(activeRouteFromTrackContainer());
}

// ---- Diary selections ----

std::shared_ptr<ASActivity> MyDocument::selectedActivity() const
{
    if (panelHost().sourceController()) {
        if (const auto browser = panelHost().sourceController()->diaryBrowser())
            return browser->selectedActivity();
    }
    return nullptr;
}

std::shared_ptr<MRWorkout> MyDocument::selectedWorkout() const
{
    if (panelHost().sourceController()) {
        if (const auto browser = panelHost().sourceController()->diaryBrowser())
            return browser->selectedWorkout();
    }
    return nullptr;
}

void MyDocument::removeWorkoutForRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    route->detachWorkout();
    // The route's points may have changed with the workout, so they are collected again.
    updateArrangedRoutePointsForActiveRoute();
}

// ---- Playback and redundant way points ----

void MyDocument::playbackRoute(QObject *)
{
    auto route = activeRouteFromTrackContainer();
    if (!route) {
        // Reached when there is no active track, for example with an empty route selected and the
        // diary hidden. The workout's own route is preferred, and one is made from the workout
        // only if it has none.
        if (const auto workout = selectedWorkout()) {
            route = std::dynamic_pointer_cast<MRRoute>(workout->route());
            if (!route)
                route = MRRoute::routeWithWorkout(workout);
        }
    }
    if (route && _ibMapView)
        _ibMapView->animateAlongRoute(route);
}

void MyDocument::playbackCourse(QObject *)
{
    if (!_ibActiveTrackController || !_ibMapView)
        return;
    MapView::AnimationContext context;
    context.routeSliderProgress = true;
    context.progress = 0.0f;
    _ibMapView->animateAlongTrack(_ibActiveTrackController->contentTrack(), context);
}

void MyDocument::removeRedundant(QObject *)
{
    if (!_ibModelController)
        return;
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    // Only the first selection found counts: a selected route without way points ends at the empty
    // check and does not fall back to the section or the single way point.
    if (const auto route = activeSelectedRoute())
        wayPoints = route->arrangedWayPoints();
    else if (const auto section = selectedSection())
        wayPoints = section->arrangedWayPoints();
    else if (const auto wayPoint = selectedWayPoint())
        wayPoints.append(wayPoint);
    if (wayPoints.isEmpty())
        return;
    const auto merger = std::make_shared<MRModelMergeController>(_ibModelController);
    merger->joinSectionsAtWayPoints(wayPoints);
}
