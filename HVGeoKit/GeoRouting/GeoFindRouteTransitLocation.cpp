#include "GeoFindRouteTransitLocation.h"

#include "CLLocation+CLLocationAdditions.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace GeoFindRouteTransitLocationRegistry {
const auto registration
    = platform::ClassRegistration<GeoFindRouteTransitLocation>(QStringLiteral("GeoFindRouteTransitLocation"));
}

GeoFindRouteTransitLocationPtr GeoFindRouteTransitLocation::transitLocationWithCoordinate2D(
    CLLocationCoordinate2D coordinate, bool offRoad)
{
    auto transitLocation = std::make_shared<GeoFindRouteTransitLocation>();
    transitLocation->setLocation(CLLocationAdditions::locationWithCoordinate2D(coordinate));
    transitLocation->setOffRoad(offRoad);
    return transitLocation;
}

std::optional<platform::Location> GeoFindRouteTransitLocation::location() const
{
    std::lock_guard guard(_locationMutex);
    return _location;
}

void GeoFindRouteTransitLocation::setLocation(const std::optional<platform::Location> &location)
{
    std::lock_guard guard(_locationMutex);
    _location = location;
}

CLLocationCoordinate2D GeoFindRouteTransitLocation::coordinate() const
{
    const std::optional<platform::Location> current = location();
    return current ? current->coordinate() : GeoLocationCoordinate2DZero;
}

void GeoFindRouteTransitLocation::dispose()
{
    setLocation(std::nullopt);
}

QString GeoFindRouteTransitLocation::description() const
{
    return platform::Object::description()
        + QStringLiteral(" coordinate: %1 offRoad: %2")
              .arg(GeoLocationCoordinate2DGetString(coordinate()))
              .arg(int(_offRoad));
}

double GeoFindRouteTransitLocation::linearDistanceForTransitLocations(
    const QList<GeoFindRouteTransitLocationPtr> &transitLocations)
{
    double distance = 0;
    for (qsizetype i = 1; i < transitLocations.size(); ++i) {
        const auto &previous = transitLocations[i - 1];
        const auto &current = transitLocations[i];
        if (!previous || !current || previous == current)
            continue;
        distance += GeoLocationCoordinate2DStepDistance(previous->coordinate(), current->coordinate());
    }
    return distance;
}
