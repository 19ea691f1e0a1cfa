#pragma once

#include <functional>
#include <memory>

class MapView;
class QWidget;

// The place search over the map: a search field pinned to the top of the map view.
class MRLocationSearchControlling
{
public:
    using Factory = std::function<std::shared_ptr<MRLocationSearchControlling>()>;

    virtual ~MRLocationSearchControlling() = default;

    // Builds the controller's view, runs the block, then wakes the controller.
    virtual void configureForAwake(const std::function<void()> &block) = 0;
    virtual void setMapView(MapView *mapView) = 0;
    virtual void installInView(QWidget *view) = 0;
    virtual void dispose() = 0;

    static std::shared_ptr<MRLocationSearchControlling> make();
    static void setFactory(Factory factory);
};
