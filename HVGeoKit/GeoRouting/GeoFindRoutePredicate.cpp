/*
 * Builds shortest-distance criteria and folds a set of criteria into the one number that request
 * signatures carry.
 */
#include "GeoFindRoutePredicate.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>

namespace GeoFindRoutePredicateRegistry {
const auto registration = platform::ClassRegistration<GeoFindRoutePredicate>(QStringLiteral("GeoFindRoutePredicate"));
}

GeoFindRoutePredicatePtr GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(std::uint64_t networkType)
{
    auto predicate = std::make_shared<GeoFindRoutePredicate>();
    predicate->setNetworkType(networkType);
    return predicate;
}

std::size_t GeoFindRoutePredicate::hash() const
{
    // A car route (5) with offline 0 and distance 0 gives (0 * 4 + 5) * 8 + 0 = 40.
    const double value = (double(_offline) * 4 + double(_networkType)) * 8 + _distance;
    // A negative or non-finite distance would make the conversion undefined.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    // As a double this literal rounds to 2^64, the first value past the 64-bit range, so the
    // conversion below stays defined.
    if (value >= 18446744073709551615.0)
        return std::size_t(-1);
    return std::size_t(value);
}

QString GeoFindRoutePredicate::description() const
{
    return platform::Object::description()
        + QStringLiteral(" networkType: %1 distance: %2 offline: %3").arg(_networkType).arg(_distance).arg(_offline);
}
