// The preview route (drawn in its own colours, part of the visible elements) and the view's side
// of the animations it delegates: a drag holds the map still, and the track animations
// (MapViewTrackAnimations) get their progress marks and ends.

#include "MapView.h"

#include "HUDSlider.h"

#include "Color+HVLabelColor.h"
#include "GeoUtils.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "MRWayPoint.h"
#include "MapViewEditor.h"

#include "Platform/AppKit/Animation.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/Color.h"

#include <cmath>

// ---- Preview route ----

std::shared_ptr<MRRoute> MapView::previewRoute() const
{
    return _previewRouteObserver ? std::dynamic_pointer_cast<MRRoute>(_previewRouteObserver->observedObject()) : nullptr;
}

void MapView::setPreviewRoute(const std::shared_ptr<MRRoute> &route)
{
    if (route == previewRoute())
        return;
    if (route && !route->hasCoordinates()) {
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("newPreviewRoute"), QString::asprintf("%p", static_cast<void *>(route.get())),
                         route->name()));
        hvdebug::fail(HV_CHECK_SITE(true),
                      "#ensure failed for newPreviewRoute == ((void *)0) || [newPreviewRoute hasCoordinates]");
    }
    if (_previewRouteObserver) {
        _previewRouteObserver->dispose();
        _previewRouteObserver.reset();
    }
    if (route) {
        if (!route->validateForConsistency())
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [newPreviewRoute validateForConsistency]");
        _previewRouteObserver = HVKeyValueObserver::observerOnObject(route);
        QPointer<MapView> weakSelf(this);
        std::weak_ptr<MRRoute> weakRoute = route;
        // Every change of the route's path announces its bounds: a new sequence of sections
        // (an undoable replacement of the route among them), a changed workout or check point.
        _previewRouteObserver->observeKeyPath(QStringLiteral("geoBounds"), 3, [weakSelf, weakRoute](auto &&...) {
            if (weakSelf)
                weakSelf->setNeedsDisplayRoute(weakRoute.lock());
        });
    }
    _elementSelection.setHiliteSection(nullptr);
    _routeFollower.updateForSelectedRoute(false);
}

void MapView::updateHiliteTrackWithTrack(const std::shared_ptr<MRTrack> &track)
{
    if (track == _hiliteTrack)
        return;
    _sketches.setCachedBezierPath(nullptr, _hiliteTrack);
    _hiliteTrack = track;
}

// ---- Animation ----

void MapView::startAnimation(platform::Animation *animation)
{
    // A drag in progress keeps the map where the user holds it.
    if (_editor->duringDragMouseMode() || _editor->mayDragElementMode())
        return;
    HVTrace(QString::asprintf("started animation %p", static_cast<void *>(animation)));
    GeoView::startAnimation(animation);
}

void MapView::animationDidReachProgressMark(platform::Animation &animation, float progress)
{
    if (!HVEnsure(!std::isnan(progress)))
        return;
    if (isDisposed()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !([self isDisposed])");
        return;
    }
    _trackAnimations.reachProgressMark(animation, progress);
    GeoView::animationDidReachProgressMark(animation, progress);
    if (progress == 1.0f && _trackAnimations.isRunning(&animation))
        endAnimation(&animation);
}

void MapView::endAnimation(platform::Animation *animation)
{
    if (auto entry = _trackAnimations.finishAnimation(animation)) {
        GeoView::endAnimation(entry->first.get());
        return;
    }
    GeoView::endAnimation(animation);
}

void MapView::cancelAnimation()
{
    _trackAnimations.cancelTrackAnimation();
    GeoView::cancelAnimation();
}
