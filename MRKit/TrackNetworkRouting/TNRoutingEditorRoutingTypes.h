#pragma once

#include <QVariant>

#include <cstdint>

// The routing type of a routing request is one activity bit of the track network (TNActivityType);
// the geo kit's route finder takes a network type number (GeoFindRouteNetworkType). The two map
// one to one: walking 1 ↔ 0, hiking 8 ↔ 1, biking 16 ↔ 2, bikingMTB 32 ↔ 3, bikingRace 64 ↔ 4,
// motorbike 256 ↔ 5, driving 128 ↔ 6. Anything outside the table maps to 0 either way, so an
// unset type, a combination of bits or an unknown value is routed on foot.

// Builds the table once; safe from any thread.
void TNRoutingEditorInitGeoRoutingTypeToActivityTypeMapping();
std::uint64_t TNRoutingEditorMappedGeoRoutingTypeToActivityType(std::uint64_t networkType);
std::uint64_t TNRoutingEditorMappedActivityTypeToGeoRoutingType(std::uint64_t activityType);
// The activity bit as a number (0 when unmapped).
QVariant TNRoutingEditorMappedGeoRoutingTypeToActivityTypeValue(std::uint64_t networkType);
// A number is expected (reported otherwise, and answered as for 0).
std::uint64_t TNRoutingEditorMappedActivityTypeValueToGeoRoutingType(const QVariant &activityTypeValue);
