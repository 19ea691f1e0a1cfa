#pragma once

#include "GeoLocationCoordinate2D.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class GeoFindRouteTransitLocation;
using GeoFindRouteTransitLocationPtr = std::shared_ptr<GeoFindRouteTransitLocation>;

// A via point of a route request: a location and whether the route reaches it across country.
// Between two off-road via points the route is a straight line; with one off-road end the
// route runs straight from this point to the routed end on the other side. Only the
// location's coordinate counts for routing.
class GeoFindRouteTransitLocation : public platform::Object
{
public:
    GeoFindRouteTransitLocation() = default;

    // A via point at the coordinate, its location taken now.
    static GeoFindRouteTransitLocationPtr transitLocationWithCoordinate2D(CLLocationCoordinate2D coordinate,
                                                                          bool offRoad);

    bool isOffRoad() const { return _offRoad; }
    void setOffRoad(bool offRoad) { _offRoad = offRoad; }
    // Read and written from any thread.
    std::optional<platform::Location> location() const;
    void setLocation(const std::optional<platform::Location> &location);
    // The location's coordinate, or GeoLocationCoordinate2DZero without a location.
    CLLocationCoordinate2D coordinate() const;

    // Drops the location.
    void dispose();
    QString description() const override;

    // The metres along great circles from via point to via point; a via point that is the very
    // object before it adds nothing.
    static double linearDistanceForTransitLocations(const QList<GeoFindRouteTransitLocationPtr> &transitLocations);

private:
    bool _offRoad = false;
    mutable std::mutex _locationMutex;
    std::optional<platform::Location> _location;
};
