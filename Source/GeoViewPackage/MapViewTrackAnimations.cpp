/*
 * Runs animations along tracks and turns their progress into slider positions or track markers.
 * Each start ends the running animations, stores the new one with its Context in _animations under
 * its own address, and hands it to the view, which is also its delegate. reachProgressMark and
 * finishAnimation look the entry up by that address and ignore an animation they do not find.
 */
#include "MapViewTrackAnimations.h"

#include "GeoUtils.h"
#include "HVDebug.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MapView.h"

#include "Platform/AppKit/Animation.h"

MapViewTrackAnimations::MapViewTrackAnimations(MapView &view)
    : _view(view)
{
}

// Out of line: the entries own their animations, whose type the header only names.
MapViewTrackAnimations::~MapViewTrackAnimations() = default;

std::unique_ptr<platform::Animation> MapViewTrackAnimations::animationForTrack(const std::shared_ptr<MRTrack> &track) const
{
    // Time grows with distance and shrinks as the view zooms out: a distance of 5000 at level 4
    // gives 5000 / (100 · 5) = 10. A null track gives 0.
    const double duration = (track ? track->distance() : 0) / (100.0 * double(_view.zoomLevel() + 1));
    auto animation = std::make_unique<platform::Animation>(duration, platform::Animation::EaseInOut);
    animation->setFrameRate(12.0f);
    // One mark per frame at 12 frames a second: a duration of 10 gives n = 120 and 121 marks from
    // 0 to 1. Below 1/12 the cast yields 0, which the loop could not divide by.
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

void MapViewTrackAnimations::animateAlongRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route || !route->track())
        return;
    Context context;
    // With a route but no startDistance, progress goes to the slider unscaled.
    context.route = route;
    animateAlongTrack(route->track(), context);
}

void MapViewTrackAnimations::animateAlongTrack(const std::shared_ptr<MRTrack> &track)
{
    animateAlongTrack(track, std::nullopt);
}

void MapViewTrackAnimations::animateAlongTrack(const std::shared_ptr<MRTrack> &track, std::optional<Context> givenContext)
{
    if (!track || !track->hasCoordinates())
        return;
    GeoRect bounds = track->geoBounds();
    if (HVIsValidWGSGeoPoint(bounds.botLeft) && HVIsValidWGSGeoPoint(bounds.topRight)) {
        // The margin gives a track running straight north or east a rect with some width and
        // height.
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
    _view.reloadLocalCachedLowresMapsSynchronousForGeoRect(bounds);

    Context context = givenContext ? std::move(*givenContext) : Context();
    // Must come before the new entry is stored, because it ends everything in _animations.
    cancelTrackAnimation();
    context.track = track;
    if (const auto first = track->trackPointAtIndex(0))
        _view.scrollGeoPointToVisible(first->geoPosition(), false);

    auto animation = animationForTrack(track);
    animation->setDelegate(&_view);
    // Moving the unique_ptr into the map leaves the object where it is, so this address stays good
    // as key and as argument to the view.
    platform::Animation *key = animation.get();
    context.animation = key;
    context.sourceZoomLevel = context.destinationZoomLevel = _view.zoomLevel();
    _animations.emplace(key, std::make_pair(std::move(animation), std::move(context)));

    const CGRect rect = CGRectStandardize(_view.screenRectForGeoRect(track->geoBounds()));
    // A track of at most 80 by 80 on screen skips the run and goes straight to the end mark; 60 by
    // 81 is animated.
    if (rect.size.width <= 80 && rect.size.height <= 80)
        _view.animationDidReachProgressMark(*key, 1.0f);
    else
        _view.startAnimation(key);
}

const MapViewTrackAnimations::Context *MapViewTrackAnimations::contextForAnimation(const platform::Animation *animation) const
{
    const auto found = _animations.find(animation);
    return found == _animations.end() ? nullptr : &found->second.second;
}

void MapViewTrackAnimations::cancelTrackAnimation()
{
    // The pointers are collected first because finishAnimation erases from _animations, which
    // would break a loop over the map if ending an animation leads there.
    QList<platform::Animation *> running;
    for (const auto &[key, entry] : _animations)
        running.append(entry.first.get());
    while (!running.isEmpty())
        _view.endAnimation(running.takeLast());
}

void MapViewTrackAnimations::drawAnimationTrackCurrentProgress()
{
    // Animations with a route move the slider itself and get no marker; before the first mark a
    // marker stands at 0.
    for (const auto &[key, entry] : _animations)
        if (!entry.second.route)
            _view.routeSlider().drawMarkerForTrack(entry.second.track, double(entry.second.progress.value_or(0)));
}

QList<platform::Animation *> MapViewTrackAnimations::runningAnimations() const
{
    QList<platform::Animation *> running;
    for (const auto &[key, entry] : _animations)
        running.append(entry.first.get());
    return running;
}

void MapViewTrackAnimations::reachProgressMark(platform::Animation &animation, float progress)
{
    const auto found = _animations.find(&animation);
    if (found == _animations.end())
        return;
    Context &context = found->second.second;
    _duringBindingUpdateForAnimation = true;
    // Writes through the binding when it has a controller, otherwise directly to the slider.
    const auto writeProgress = [this](double value) {
        if (_view.controllerForBinding(MapView::RouteSliderProgressBinding))
            _view.setValueForBinding(value, MapView::RouteSliderProgressBinding);
        else
            _view.routeSlider().setRouteSliderProgress(value);
    };
    // The track is a section of the route here, so progress is scaled to the whole: start 2000,
    // track 1000, progress 0.5 and route 10000 give 0.25. A route of almost no length gives 0
    // instead of a division by zero.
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
        _view.routeSlider().updateMarkerForTrack(context.track, double(progress));
    }
    _view.setNeedsDisplay();
    _duringBindingUpdateForAnimation = false;
}

// Ownership of the animation passes to the caller with the entry; a second call for the same
// animation returns nullopt.
std::optional<MapViewTrackAnimations::Entry> MapViewTrackAnimations::finishAnimation(platform::Animation *animation)
{
    const auto found = _animations.find(animation);
    if (found == _animations.end())
        return std::nullopt;
    // Taken out first, so a handler that starts a new animation finds this one gone.
    std::optional<Entry> entry(std::move(found->second));
    _animations.erase(found);
    _duringBindingUpdateForAnimation = true;
    if (entry->second.endHandler)
        entry->second.endHandler(entry->second);
    // The delegate is cleared before stopping, so that the stop does not call back into the view.
    entry->first->setDelegate(nullptr);
    entry->first->stopAnimation();
    _duringBindingUpdateForAnimation = false;
    return entry;
}
