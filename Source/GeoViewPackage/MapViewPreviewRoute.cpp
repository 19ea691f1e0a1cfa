/*
 * Holds the previewed route with its observer, and the highlighted track. Setting a route swaps
 * the observer, then tells the route follower, which reads the route back from this object.
 */
#include "MapViewPreviewRoute.h"

#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVTraceLog.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MapView.h"

#include "Platform/Foundation/Exception.h"

#include <QPointer>

void MapViewPreviewRoute::setPreviewRoute(const std::shared_ptr<MRRoute> &route)
{
    // Compares pointers, so setting the same route again does nothing; changes inside it arrive
    // through the observer instead.
    if (route == previewRoute())
        return;
    if (route && !route->hasCoordinates()) {
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("newPreviewRoute"), QString::asprintf("%p", static_cast<void *>(route.get())),
                         route->name()));
        hvdebug::fail(HV_CHECK_SITE(true),
                      "#ensure failed for newPreviewRoute == ((void *)0) || [newPreviewRoute hasCoordinates]");
    }
    // The old route's observer is disposed before a new one exists, so one route at most triggers
    // redraws from here.
    if (_previewRouteObserver) {
        _previewRouteObserver->dispose();
        _previewRouteObserver.reset();
        _previewRoute.reset();
    }
    if (route) {
        if (!route->validateForConsistency())
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [newPreviewRoute validateForConsistency]");
        _previewRouteObserver = HVKeyValueObserver::observerOnObject(route);
        _previewRoute = route;
        // The callback holds both weakly, so it neither keeps the route alive nor touches a
        // destroyed view.
        QPointer<MapView> weakView(&_view);
        std::weak_ptr<MRRoute> weakRoute = route;
        // Every change of the route's path announces its bounds: a new sequence of sections
        // (an undoable replacement of the route among them), a changed workout or check point.
        _previewRouteObserver->observeKeyPath(QStringLiteral("geoBounds"), 3, [weakView, weakRoute](auto &&...) {
            if (weakView)
                weakView->setNeedsDisplayRoute(weakRoute.lock());
        });
    }
    _view.elementSelection().setHiliteSection(nullptr);
    // Must come after _previewRoute is updated, also when it became null: the follower compares it
    // with its own current route.
    _view.routeFollower().updateForSelectedRoute(false);
}

void MapViewPreviewRoute::disposePreviewRouteObserver()
{
    if (_previewRouteObserver)
        _previewRouteObserver->dispose();
    _previewRouteObserver.reset();
    _previewRoute.reset();
}

void MapViewPreviewRoute::updateHiliteTrackWithTrack(const std::shared_ptr<MRTrack> &track)
{
    if (track == _hiliteTrack)
        return;
    // The sketch is filed under the old track, so it is cleared before the member is overwritten.
    _view.sketches().setCachedBezierPath(nullptr, _hiliteTrack);
    _hiliteTrack = track;
}
