#pragma once

#include <QList>

#include <memory>
#include <utility>

class HVKeyValueObserver;
class MapView;
class MRRoute;

// Keeps the map on the route the document selects: brings the route into view, marks its
// sections as the selected route's and redraws them, and follows changes of its section
// sequence. The view owns this object; the route is the view's preview route.
class MapViewRouteFollower
{
public:
    explicit MapViewRouteFollower(MapView &view)
        : _view(view)
    {
    }
    MapViewRouteFollower(const MapViewRouteFollower &) = delete;
    MapViewRouteFollower &operator=(const MapViewRouteFollower &) = delete;

    // Scrolls to the selected way point when the route has it, else to the route; zooms to fit
    // the route when the view is asked to and no route is being laid out.
    void focusOnRoute(const std::shared_ptr<MRRoute> &route);
    // Takes the preview route as the selected one; without force only while the view updates on
    // observing.
    void updateForSelectedRoute(bool force);
    void observeRoute(const std::shared_ptr<MRRoute> &route);
    // Also drops the observers of routes that are gone.
    void unobserveRoute(const std::shared_ptr<MRRoute> &route);
    const std::shared_ptr<MRRoute> &currentSelectedRoute() const { return _currentSelectedRoute; }
    // The view's dispose.
    void unobserveAllRoutes();

private:
    MapView &_view;
    std::shared_ptr<MRRoute> _currentSelectedRoute;
    // Routes whose section sequence is observed, with their observers.
    QList<std::pair<std::weak_ptr<MRRoute>, std::shared_ptr<HVKeyValueObserver>>> _observedRoutes;
};
