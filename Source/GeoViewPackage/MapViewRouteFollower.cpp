/*
 * Compares the preview route with the route followed last and moves section states, redraws and
 * observation from the old one to the new. updateForSelectedRoute is the centre: it is called when
 * the preview route is set and again by the observers that observeRoute installs, so a changed
 * section sequence runs through the same path.
 */
#include "MapViewRouteFollower.h"

#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVKeyValueObserverHelper.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"
#include "MapView.h"

#include "Platform/Foundation/Exception.h"

#include <QPointer>

void MapViewRouteFollower::focusOnRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    // While a route is being laid out the map only scrolls, even if zooming to fit is switched on.
    if (!_view.settings().useZoomToFitSelectedRoute() || _view.modeState().duringLayoutRouteOperation()) {
        const auto wayPoint = _view.elementSelection().anySelectedWayPoint();
        if (wayPoint && route->arrangedWayPoints().contains(wayPoint))
            _view.scrollTrackPointToVisible(wayPoint.get());
        else
            _view.scrollRouteToVisible(route, true);
    } else {
        _view.zoomToFitRoute(route, false);
    }
}

void MapViewRouteFollower::updateForSelectedRoute(bool force)
{
    // A disposed view stops the update even with force; force only overrides the updateOnObserve
    // setting.
    if (_view.isDisposed() || (!force && !_view.bindings().updateOnObserve()))
        return;
    // A copy of the shared pointer, so the old route stays usable below after the member is
    // reassigned.
    const auto oldRoute = _currentSelectedRoute;
    if (oldRoute)
        HVEnsure(oldRoute->validateForConsistency());
    const auto newRoute = _view.preview().previewRoute();
    // The old route is cleaned up before the new one is marked, so a section that belongs to both
    // ends with the state the new route gives it.
    if (oldRoute && oldRoute != newRoute) {
        if (const auto &model = _view.modelController())
            model->setSectionsToState(oldRoute->sections(), 1);
        _view.setNeedsDisplaySections(oldRoute->sections());
        unobserveRoute(oldRoute);
    }
    if (newRoute && newRoute != oldRoute) {
        if (const auto &model = _view.modelController())
            model->setSectionsStateForRoute(newRoute);
        observeRoute(newRoute);
        _view.setNeedsDisplay();
        _view.elementSelection().setSelectedSection(nullptr);
        _currentSelectedRoute = newRoute;
    } else {
        _currentSelectedRoute = newRoute;
    }
    // Runs even when the route is unchanged, because a change of its section sequence also arrives
    // here and the cached check point images may show the old path.
    _view.clearDirectionsMapImageCache();
}

void MapViewRouteFollower::observeRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    // Each route is observed once; a second observer would run the callback twice for every
    // change.
    for (const auto &[observed, observer] : std::as_const(_observedRoutes))
        if (observed.lock() == route)
            return;
    auto observer = HVKeyValueObserver::observerOnObject(route);
    QPointer<MapView> weakView(&_view);
    observer->observeKeyPath(MRSectionSequenceKeyPath, HVKeyValueObserverTriggerChange,
                             [weakView](const platform::ObjectPtr &, const QString &, const QVariant &oldValue,
                                        const QVariant &newValue) {
                                 if (!weakView)
                                     return;
                                 const bool bothPresent = oldValue.isValid() && !oldValue.isNull() && newValue.isValid()
                                                          && !newValue.isNull();
                                 // Old sections are reset only when the change carries both an old
                                 // and a new value; in the other cases only the update below runs.
                                 if (bothPresent) {
                                     if (HVEnsure(platform::isList(oldValue))) {
                                         const auto old = platform::objectListFromVariant<MRSection>(oldValue);
                                         // The previous sections come from the change itself,
                                         // since the route may no longer contain them.
                                         if (!old.isEmpty()) {
                                             if (const auto &model = weakView->modelController())
                                                 model->setSectionsToState(old, 1);
                                             weakView->setNeedsDisplaySections(old);
                                         }
                                     }
                                 }
                                 // Called without force, so changes are ignored here while the
                                 // view does not update on observing.
                                 weakView->routeFollower().updateForSelectedRoute(false);
                             });
    _observedRoutes.append({route, observer});
}

void MapViewRouteFollower::unobserveRoute(const std::shared_ptr<MRRoute> &route)
{
    // Runs backwards so that a removal shifts only entries already visited: with three entries,
    // removing index 1 moves index 2 down after it has been checked.
    for (qsizetype i = _observedRoutes.size() - 1; i >= 0; --i) {
        const auto observed = _observedRoutes.at(i).first.lock();
        // An expired entry locks to null and is dropped along the way, whichever route was asked
        // for.
        if (observed == route || !observed) {
            if (const auto &observer = _observedRoutes.at(i).second)
                observer->dispose();
            _observedRoutes.removeAt(i);
        }
    }
}

void MapViewRouteFollower::unobserveAllRoutes()
{
    for (const auto &[route, observer] : std::as_const(_observedRoutes))
        if (observer)
            observer->dispose();
    _observedRoutes.clear();
}
