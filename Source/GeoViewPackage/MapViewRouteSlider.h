#pragma once

#include "GeoUtils.h"
#include "HUDSlider.h"

#include <QPointer>

#include <memory>
#include <mutex>

class MapView;
class MRRoute;
class MRTrack;

// The position along the track the map follows (the active route's), its slider over the map and
// the marker drawn where it stands. Moving the slider writes the bound progress, or sets it
// directly without a binding; a new progress centres the map on its place on the track and
// selects the route's section there. The view owns this object and hands it itself: the slider is
// its subview, and the bindings, scrolling and selection are the view's.
class MapViewRouteSlider
{
public:
    // The slider is an integer slider: its range 0 … 1 is cut into this many steps.
    static constexpr int RouteSliderSteps = 10000;
    // The value that stands for "no value" in progress and direction.
    static constexpr double NoValue = -9999999.999999;
    static bool isNoValue(double value);

    explicit MapViewRouteSlider(MapView &view)
        : _view(view)
    {
    }
    MapViewRouteSlider(const MapViewRouteSlider &) = delete;
    MapViewRouteSlider &operator=(const MapViewRouteSlider &) = delete;

    // Creates the slider the first time, then places it.
    void installRouteSlider();
    HUDSlider *slider() const { return _slider; }
    // Under the scale bracket, the view's width less 20 on each side.
    void updateSliderFrame();
    void updateSliderWidth();

    bool displaysRouteSlider() const { return _displaysRouteSlider; }
    void setDisplaysRouteSlider(bool displays) { _displaysRouteSlider = displays; }
    std::shared_ptr<MRTrack> routeSliderTrack() const;
    void setRouteSliderTrack(const std::shared_ptr<MRTrack> &track);
    double routeSliderProgress() const { return _routeSliderProgress; }
    // A NaN is refused (reported, nothing stored).
    void setRouteSliderProgress(double progress);

    void updateForRouteSliderTrackObservationContext();
    void updateForRouteSliderProgressObservationContext();

    void selectSectionForRoute(const std::shared_ptr<MRRoute> &route, double progress);
    static GeoPoint locationOnTrack(const std::shared_ptr<MRTrack> &track, double progress);
    // Centres the map on the place of the progress on the track (unless scrolling is locked).
    void updateMarkerForTrack(const std::shared_ptr<MRTrack> &track, double progress);

    void drawRouteSliderCurrentProgress();
    void drawMarkerForTrack(const std::shared_ptr<MRTrack> &track, double progress);
    void drawTrackMarkerAtGeoPoint(const GeoPoint &geoPoint, double direction);

private:
    // The slider's value written to the bound progress (or applied directly without binding).
    void routeSliderMoved(int value);

    MapView &_view;
    bool _displaysRouteSlider = true;
    std::shared_ptr<MRTrack> _routeSliderTrack;
    mutable std::mutex _routeSliderTrackMutex;
    double _routeSliderProgress = 0;
    QPointer<HUDSlider> _slider;
};
