#pragma once

#include <memory>

class HVKeyValueObserver;
class MapView;
class MRRoute;
class MRTrack;

// The route a side panel shows on the map in its own colours, whether or not the track network
// is shown, and the stretch of a track the workout graph marks. A change of the route's path
// redraws it; a new route becomes the one the map follows. The view owns this object.
class MapViewPreviewRoute
{
public:
    explicit MapViewPreviewRoute(MapView &view)
        : _view(view)
    {
    }
    MapViewPreviewRoute(const MapViewPreviewRoute &) = delete;
    MapViewPreviewRoute &operator=(const MapViewPreviewRoute &) = delete;

    // Read by the painter several times in every paint, hence kept beside its observer.
    std::shared_ptr<MRRoute> previewRoute() const { return _previewRoute; }
    // The route must have coordinates and be consistent (failed assertions otherwise); a new one
    // drops the highlighted section and is followed as the selected route.
    void setPreviewRoute(const std::shared_ptr<MRRoute> &route);
    // The view's teardown and dispose stop observing the route before anything else.
    void disposePreviewRouteObserver();

    const std::shared_ptr<MRTrack> &hiliteTrack() const { return _hiliteTrack; }
    void setHiliteTrack(const std::shared_ptr<MRTrack> &track) { _hiliteTrack = track; }
    // The bound track; a new one drops the sketch of the old.
    void updateHiliteTrackWithTrack(const std::shared_ptr<MRTrack> &track);

private:
    MapView &_view;
    std::shared_ptr<MRTrack> _hiliteTrack;
    // The preview route is the observed object; nothing without an observer.
    std::shared_ptr<HVKeyValueObserver> _previewRouteObserver;
    std::shared_ptr<MRRoute> _previewRoute;
};
