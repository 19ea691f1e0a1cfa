// What follows a route or a track over the map: the preview route (drawn in its own colours,
// part of the visible elements) and the timed animation along a track with its caller's end
// handler, which moves the route slider (MapViewRouteSlider) or a marker of its own.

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
    _hiliteSection.reset();
    updateForSelectedRoute(false);
}

void MapView::updateHiliteTrackWithTrack(const std::shared_ptr<MRTrack> &track)
{
    if (track == _hiliteTrack)
        return;
    _sketches.setCachedBezierPath(nullptr, _hiliteTrack);
    _hiliteTrack = track;
}

// ---- Animation ----

std::unique_ptr<platform::Animation> MapView::animationForTrack(const std::shared_ptr<MRTrack> &track) const
{
    const double duration = (track ? track->distance() : 0) / (100.0 * double(_zoomLevel + 1));
    auto animation = std::make_unique<platform::Animation>(duration, platform::Animation::EaseInOut);
    animation->setFrameRate(12.0f);
    const int n = int(duration * 12);
    QList<float> marks;
    // A run too short for a mark of its own gets the one at its end.
    if (n <= 0) {
        marks.append(1.0f);
    } else {
        for (int i = 0; i <= n; ++i)
            marks.append(i == n ? 1.0f : float(double(i) / double(n)));
    }
    animation->setProgressMarks(marks);
    return animation;
}

void MapView::animateAlongRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route || !route->track())
        return;
    AnimationContext context;
    context.route = route;
    animateAlongTrack(route->track(), context);
}

void MapView::animateAlongTrack(const std::shared_ptr<MRTrack> &track)
{
    animateAlongTrack(track, std::nullopt);
}

void MapView::animateAlongTrack(const std::shared_ptr<MRTrack> &track, std::optional<AnimationContext> givenContext)
{
    if (!track || !track->hasCoordinates())
        return;
    GeoRect bounds = track->geoBounds();
    if (HVIsValidWGSGeoPoint(bounds.botLeft) && HVIsValidWGSGeoPoint(bounds.topRight)) {
        bounds.botLeft.lon -= 0.0001;
        bounds.botLeft.lat -= 0.0001;
        bounds.topRight.lon += 0.0001;
        bounds.topRight.lat += 0.0001;
        bounds = HVCappedGeoRect(bounds);
    }
    if (bounds.topRight.x != 0 && bounds.topRight.y != 0) {
        bounds.botLeft.x -= 10;
        bounds.botLeft.y -= 10;
        bounds.topRight.x += 10;
        bounds.topRight.y += 10;
    }
    reloadLocalCachedLowresMapsSynchronousForGeoRect(bounds);

    AnimationContext context = givenContext ? std::move(*givenContext) : AnimationContext();
    cancelTrackAnimation();
    context.track = track;
    if (const auto first = track->trackPointAtIndex(0))
        scrollGeoPointToVisible(first->geoPosition(), false);

    auto animation = animationForTrack(track);
    animation->setDelegate(this);
    platform::Animation *key = animation.get();
    context.animation = key;
    context.sourceZoomLevel = context.destinationZoomLevel = _zoomLevel;
    _animations.emplace(key, std::make_pair(std::move(animation), std::move(context)));

    const CGRect rect = CGRectStandardize(screenRectForGeoRect(track->geoBounds()));
    if (rect.size.width <= 80 && rect.size.height <= 80)
        animationDidReachProgressMark(*key, 1.0f);
    else
        startAnimation(key);
}

const MapView::AnimationContext *MapView::contextForAnimation(const platform::Animation *animation) const
{
    const auto found = _animations.find(animation);
    return found == _animations.end() ? nullptr : &found->second.second;
}

void MapView::startAnimation(platform::Animation *animation)
{
    // A drag in progress keeps the map where the user holds it.
    if (_duringDragMouseMode || _mayDragElementMode)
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
    const auto found = _animations.find(&animation);
    if (found != _animations.end()) {
        AnimationContext &context = found->second.second;
        _duringBindingUpdateForAnimation = true;
        const auto writeProgress = [this](double value) {
            if (controllerForBinding(RouteSliderProgressBinding))
                setValueForBinding(value, RouteSliderProgressBinding);
            else
                _routeSlider.setRouteSliderProgress(value);
        };
        if (context.route && context.startDistance) {
            const double routeDistance = context.route->distance();
            const double value = std::fabs(routeDistance) < 1e-5
                                     ? 0
                                     : (*context.startDistance + context.track->distance() * double(progress)) / routeDistance;
            writeProgress(value);
        } else if (context.route || context.routeSliderProgress) {
            writeProgress(double(progress));
        } else {
            context.progress = progress;
            _routeSlider.updateMarkerForTrack(context.track, double(progress));
        }
        setNeedsDisplay();
        _duringBindingUpdateForAnimation = false;
    }
    GeoView::animationDidReachProgressMark(animation, progress);
    if (progress == 1.0f && _animations.count(&animation))
        endAnimation(&animation);
}

void MapView::endAnimation(platform::Animation *animation)
{
    const auto found = _animations.find(animation);
    if (found != _animations.end()) {
        // Taken out first, so a handler that starts a new animation finds this one gone.
        auto entry = std::move(found->second);
        _animations.erase(found);
        _duringBindingUpdateForAnimation = true;
        if (entry.second.endHandler)
            entry.second.endHandler(entry.second);
        entry.first->setDelegate(nullptr);
        entry.first->stopAnimation();
        _duringBindingUpdateForAnimation = false;
        GeoView::endAnimation(entry.first.get());
        return;
    }
    GeoView::endAnimation(animation);
}

void MapView::cancelTrackAnimation()
{
    QList<platform::Animation *> running;
    for (const auto &[key, entry] : _animations)
        running.append(entry.first.get());
    while (!running.isEmpty())
        endAnimation(running.takeLast());
}

void MapView::cancelAnimation()
{
    cancelTrackAnimation();
    GeoView::cancelAnimation();
}

// ---- Marker ----

void MapView::drawAnimationTrackCurrentProgress()
{
    for (const auto &[key, entry] : _animations)
        if (!entry.second.route)
            _routeSlider.drawMarkerForTrack(entry.second.track, double(entry.second.progress.value_or(0)));
}
