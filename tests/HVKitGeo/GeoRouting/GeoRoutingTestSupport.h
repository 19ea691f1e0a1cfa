#pragma once

#include "CLLocation+CLLocationAdditions.h"
#include "GeoFindRoutePredicate.h"
#include "GeoFindRouteRequest.h"
#include "GeoFindRouteTransitLocation.h"
#include "GeoLocationTrack.h"

#include <QList>

#include <initializer_list>
#include <utility>

// Via points, requests and tracks for the routing tests.
namespace GeoRoutingTestSupport {

inline GeoFindRouteTransitLocationPtr via(double latitude, double longitude, bool offRoad = false)
{
    return GeoFindRouteTransitLocation::transitLocationWithCoordinate2D({latitude, longitude}, offRoad);
}

// A root request of the network type over the via points.
inline GeoFindRouteRequestPtr rootRequest(const QList<GeoFindRouteTransitLocationPtr> &transitLocations,
                                          std::uint64_t networkType = 2)
{
    auto request = GeoFindRouteRequest::routeFinderRequestWithPredicate(
        GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(networkType));
    request->setTransitLocations(transitLocations);
    return request;
}

// A track through the coordinates, altitude 0, no times.
inline GeoLocationTrackPtr track(std::initializer_list<std::pair<double, double>> coordinates)
{
    QList<platform::Location> locations;
    for (const auto &[latitude, longitude] : coordinates)
        locations.append(CLLocationAdditions::locationWithCoordinate2D({latitude, longitude}, 0.0));
    return GeoLocationTrack::trackWithLocations(locations);
}

} // namespace GeoRoutingTestSupport
