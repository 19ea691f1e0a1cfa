#pragma once

#include <QList>
#include <QVariantMap>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

class MapView;
class MRRoute;
class MRTrack;

namespace platform {
class Animation;
}

// The context of a running track animation, handed to the end handler.
struct MapViewAnimationContext
{
    std::shared_ptr<MRTrack> track;
    platform::Animation *animation = nullptr;
    long sourceZoomLevel = 0;
    long destinationZoomLevel = 0;
    std::optional<float> progress;
    std::shared_ptr<MRRoute> route;
    std::optional<double> startDistance;
    // The animation drives the route slider directly.
    bool routeSliderProgress = false;
    // Runs with the context when the animation ends or is cancelled.
    std::function<void(MapViewAnimationContext &)> endHandler;
    // Whatever else the caller carries through.
    QVariantMap userInfo;
};

// The timed runs along a track: the map follows the run, which moves the route slider (for a
// route or when asked) or a marker of its own, and the caller's end handler runs when it ends or
// is cancelled. The view owns this object and hands it itself: the view is the animations'
// delegate and passes their progress marks and ends on to here.
class MapViewTrackAnimations
{
public:
    using Context = MapViewAnimationContext;
    // A running animation with its context.
    using Entry = std::pair<std::unique_ptr<platform::Animation>, Context>;

    explicit MapViewTrackAnimations(MapView &view);
    ~MapViewTrackAnimations();
    MapViewTrackAnimations(const MapViewTrackAnimations &) = delete;
    MapViewTrackAnimations &operator=(const MapViewTrackAnimations &) = delete;

    void animateAlongRoute(const std::shared_ptr<MRRoute> &route);
    void animateAlongTrack(const std::shared_ptr<MRTrack> &track);
    void animateAlongTrack(const std::shared_ptr<MRTrack> &track, std::optional<Context> context);
    std::unique_ptr<platform::Animation> animationForTrack(const std::shared_ptr<MRTrack> &track) const;
    // Ends every running track animation (with its end handler).
    void cancelTrackAnimation();

    std::size_t runningAnimationCount() const { return _animations.size(); }
    QList<platform::Animation *> runningAnimations() const;
    bool isRunning(const platform::Animation *animation) const { return _animations.count(animation) != 0; }
    const Context *contextForAnimation(const platform::Animation *animation) const;
    // While a run writes the bound progress or runs its end handler: the view's own reaction to
    // a new progress (cancelling the runs) stays out of it.
    bool duringBindingUpdate() const { return _duringBindingUpdateForAnimation; }

    // Moves the slider or the run's marker to the mark; nothing for an animation not held here.
    void reachProgressMark(platform::Animation &animation, float progress);
    // Takes the animation out, runs its end handler and stops it; nothing for one not held here.
    std::optional<Entry> finishAnimation(platform::Animation *animation);

    void drawAnimationTrackCurrentProgress();

private:
    MapView &_view;
    std::unordered_map<const platform::Animation *, Entry> _animations;
    bool _duringBindingUpdateForAnimation = false;
};
