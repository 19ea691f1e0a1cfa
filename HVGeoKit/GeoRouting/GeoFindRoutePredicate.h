#pragma once

#include "Platform/Foundation/Object.h"

#include <cstdint>
#include <memory>

class GeoFindRoutePredicate;
using GeoFindRoutePredicatePtr = std::shared_ptr<GeoFindRoutePredicate>;

// Traveller kinds of a route request.
enum GeoFindRouteNetworkType : std::uint64_t {
    GeoFindRouteNetworkTypeFoot = 0,
    GeoFindRouteNetworkTypeHike = 1,
    GeoFindRouteNetworkTypeBike = 2,
    GeoFindRouteNetworkTypeMountainBike = 3,
    GeoFindRouteNetworkTypeRacingBike = 4,
    GeoFindRouteNetworkTypeCar = 5,
    GeoFindRouteNetworkTypeCar2 = 6,
};

// The criteria of a route request: what kind of traveller the route is for, a distance value
// whose 0 asks for the shortest route, and whether only offline routing may answer (1).
// Copying hands out the same object, so a request shares the criteria it was given.
class GeoFindRoutePredicate : public platform::Object
{
public:
    GeoFindRoutePredicate() = default;

    // Distance 0, the network type, offline 0.
    static GeoFindRoutePredicatePtr shorestDistancePredicateWithNetworkType(std::uint64_t networkType);

    double distance() const { return _distance; }
    void setDistance(double distance) { _distance = distance; }
    std::uint64_t networkType() const { return _networkType; }
    void setNetworkType(std::uint64_t networkType) { _networkType = networkType; }
    std::uint64_t offline() const { return _offline; }
    void setOffline(std::uint64_t offline) { _offline = offline; }

    bool isShorestDistance() const { return _distance == 0; }

    // The whole part of ((offline * 4 + networkType) * 8 + distance), computed in doubles; it
    // goes into request signatures, which key the route cache.
    std::size_t hash() const override;
    QString description() const override;

    // The object itself.
    static GeoFindRoutePredicatePtr copy(const GeoFindRoutePredicatePtr &predicate) { return predicate; }

private:
    double _distance = 0;
    std::uint64_t _networkType = 0;
    std::uint64_t _offline = 0;
};
