#pragma once

#include "GeoUtils.h"

#include <functional>
#include <memory>

class MapView;
class MRRoute;
class MRSection;
class QInputEvent;

// Lays out a new section (mode 1) or a route (mode 2) from the clicks on a map view. The map
// view in its layout modes owns one and forwards its pointer events; the side panels provide
// the implementation through the factory.
class MRLayoutElementController
{
public:
    enum Mode : unsigned long {
        SectionLayoutMode = 1,
        RouteLayoutMode = 2,
    };
    using Factory = std::function<std::shared_ptr<MRLayoutElementController>(MapView *mapView, unsigned long mode)>;

    virtual ~MRLayoutElementController() = default;

    // A controller made by the installed factory; none without factory.
    static std::shared_ptr<MRLayoutElementController> layoutElementControllerWithMapView(MapView *mapView,
                                                                                        unsigned long mode);
    static void setFactory(Factory factory);

    virtual unsigned long mode() const = 0;
    virtual std::shared_ptr<MRSection> layoutSection() const = 0;
    virtual bool hasLayoutSection() const { return layoutSection() != nullptr; }
    // The route laid out so far in the route layout mode; none in the section layout mode.
    virtual std::shared_ptr<MRRoute> layoutRoute() const { return nullptr; }
    virtual void cancel() = 0;
    virtual void closeView(MapView *mapView) = 0;
    virtual void removeLast() = 0;
    virtual void mouseDown(QInputEvent *event, const GeoPoint &location) = 0;
    virtual void mouseMoved(QInputEvent *event, const GeoPoint &location) = 0;
};
